// The choice button: what it shows and tells, where its label goes, the popup it opens (row
// height, current row, the document window it opens in), its accessibility handler, and that a
// button destroyed with its popup open, or just after a choice, is never reached again.
#include "TeskChoiceButton.h"

#include "message_pump.h"
#include "popup_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
/** Logs the calls of one listener: "A:empty" or "A:index:ident". */
struct ChoiceRecorder : TeskChoiceButton::Listener
{
    // Recorders write into one shared log, so a test can check the order in which several
    // listeners are told as well as the calls themselves.
    ChoiceRecorder (std::vector<std::string>& log, std::string listenerName) : calls (log), name (std::move (listenerName)) {}
    void choiceButtonEmptyClick (TeskChoiceButton*) override { calls.push_back (name + ":empty"); }
    void choiceButtonSelected (TeskChoiceButton*, int index, int ident) override
    {
        calls.push_back (name + ":" + std::to_string (index) + ":" + std::to_string (ident));
        // Runs after the call is logged, so a hook that destroys the button still leaves its
        // entry. Nothing here uses the button afterwards.
        if (onSelected)
            onSelected();
    }
    std::vector<std::string>& calls;
    std::string name;
    std::function<void()> onSelected;
};



/** A window of ours on the X server with a choice button at (20, 20), 160 x 30. */
class ChoiceButtonInAWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setSize (420, 360);
        button = std::make_unique<TeskChoiceButton>();
        button->setBounds (20, 20, 160, 30);
        window.addAndMakeVisible (*button);
        // The popup tests need a window that is really showing, so a failure here ends the test
        // before its body runs.
        ASSERT_TRUE (popup_test::showOnDesktop (window, { 60, 60 }));
    }

    void TearDown() override
    {
        // A box closes asynchronously after dismiss(), so messages are pumped until it is gone.
        // Only then is the button destroyed, which keeps this cleanup apart from the tests that
        // destroy the button under an open popup.
        if (auto* open = popup_test::openBox (window))
            open->dismiss();
        pumpUntil ([this] { return popup_test::openBox (window) == nullptr; }, 2000);
        button = nullptr;
        // Gives messages still queued by the test or by the button's end a chance to run while the
        // window exists.
        pumpMessages (50);
    }

    void addTripItems()
    {
        // Here the ident equals the index, so a logged choice of the second item reads "A:1:1".
        button->addItem ("One-way", 0);
        button->addItem ("Round-trip", 1);
    }

    /** Opens the popup; its box and chooser. */
    void open()
    {
        button->showPopup();
        // Read straight after showPopup(), which puts the box into the window before it returns.
        box = popup_test::openBox (window);
        chooser = popup_test::chooserIn (box);
    }

    juce::Component window;
    // Held by pointer so that a test can destroy the button early. It is declared after the window
    // and so goes before it.
    std::unique_ptr<TeskChoiceButton> button;
    // Becomes null when the box is deleted, and this is what the tests wait for after a dismissal
    // or a choice.
    juce::Component::SafePointer<juce::CallOutBox> box;
    juce::Component::SafePointer<GenericItemChooser> chooser;
    std::vector<std::string> calls;
};
} // namespace

TEST_F (ChoiceButtonInAWindow, AClickWithoutItemsTellsEveryListenerAndOpensNothing)
{
    ChoiceRecorder a (calls, "A"), b (calls, "B");
    button->addChoiceButtonListener (&a);
    button->addChoiceButtonListener (&b);
    button->addChoiceButtonListener (&a);   // once only
    button->triggerClick();
    // triggerClick() only posts a message, so nothing is logged until messages are pumped.
    ASSERT_TRUE (pumpUntil ([this] { return calls.size() >= 2; }, 2000));
    // Waits a little longer, so that a third call from adding A twice would show up in the log.
    pumpMessages (100);
    // The listener added last is told first.
    EXPECT_EQ (calls, (std::vector<std::string> { "B:empty", "A:empty" }));
    EXPECT_EQ (popup_test::openBox (window), nullptr);

    button->removeChoiceButtonListener (&b);
    calls.clear();
    button->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! calls.empty(); }, 2000));
    EXPECT_EQ (calls, (std::vector<std::string> { "A:empty" }));
}

TEST_F (ChoiceButtonInAWindow, ShowsTheChosenItemAndTellsItsIndexAndIdent)
{
    addTripItems();
    ASSERT_EQ (button->getNumItems(), 2);
    EXPECT_EQ (button->getItemName (1), "Round-trip");
    EXPECT_EQ (button->getItemIdent (1), 1);
    // An index outside the items gives an empty name and ident 0 instead of failing.
    EXPECT_EQ (button->getItemName (2), "");
    EXPECT_EQ (button->getItemIdent (-1), 0);
    EXPECT_EQ (popup_test::shownText (*button), "") << "adding items shows nothing yet";
    EXPECT_EQ (button->getButtonText(), "");

    button->setSelectedItemIndex (0);
    EXPECT_EQ (popup_test::shownText (*button), "One-way");

    ChoiceRecorder a (calls, "A");
    button->addChoiceButtonListener (&a);
    button->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return popup_test::openBox (window) != nullptr; }, 2000)) << "a click opened nothing";
    box = popup_test::openBox (window);
    chooser = popup_test::chooserIn (box);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getCurrentRow(), 0);
    EXPECT_EQ (popup_test::listOf (*chooser)->getSelectedRow(), 0);

    // Stands for the return key on row 1. The listener is told before this call returns, so the
    // log can be checked without pumping, while the popup itself goes away later.
    chooser->returnKeyPressed (1);
    EXPECT_EQ (calls, (std::vector<std::string> { "A:1:1" }));
    EXPECT_EQ (popup_test::shownText (*button), "Round-trip");
    EXPECT_EQ (button->getSelectedItemIndex(), 1);
    EXPECT_TRUE (pumpUntil ([this] { return box == nullptr && chooser == nullptr; }, 2000)) << "the popup stayed";

    // A row without an ident (past the end) reports ident 0.
    calls.clear();
    open();
    ASSERT_NE (chooser, nullptr);
    // Calls the chooser's callback directly with row 7 of two items. The index is passed on as it
    // is, and the ident falls back to 0.
    button->genericItemChooserSelected (chooser, 7);
    EXPECT_EQ (calls, (std::vector<std::string> { "A:7:0" }));
}

TEST_F (ChoiceButtonInAWindow, SelectingInCodeNeverTellsTheListeners)
{
    addTripItems();
    button->addItem ("Open jaw", 1);   // the same ident as "Round-trip"
    ChoiceRecorder a (calls, "A");
    button->addChoiceButtonListener (&a);

    struct Case
    {
        int index;
        const char* shown;
    };
    // The order of these cases matters. Index 5 is past the end and is stored, but the text stays
    // at "Round-trip" from the case before it, whereas -1 empties the text.
    for (const auto& c : std::vector<Case> { { 0, "One-way" }, { 1, "Round-trip" }, { 5, "Round-trip" }, { -1, "" }, { 2, "Open jaw" } })
    {
        // Even an explicit request for a synchronous notification must not reach the listener.
        button->setSelectedItemIndex (c.index, juce::sendNotificationSync);
        EXPECT_EQ (button->getSelectedItemIndex(), c.index);
        EXPECT_EQ (popup_test::shownText (*button), c.shown) << "index " << c.index;
    }

    // The selection was index 2, which has the same ident, so moving to 1 shows that the search
    // starts from the first item.
    button->setSelectedId (1);
    EXPECT_EQ (button->getSelectedItemIndex(), 1) << "the first item with the ident";
    EXPECT_EQ (popup_test::shownText (*button), "Round-trip");
    button->setSelectedId (42);
    EXPECT_EQ (button->getSelectedItemIndex(), 1) << "a missing ident changed the selection";
    EXPECT_EQ (popup_test::shownText (*button), "Round-trip");

    button->clearItems();
    EXPECT_EQ (button->getNumItems(), 0);
    EXPECT_EQ (popup_test::shownText (*button), "");
    // The index now points at nothing. It is kept as it was, so code that fills the list again
    // finds the old index still set.
    EXPECT_EQ (button->getSelectedItemIndex(), 1) << "clearing keeps the index";
    // Lets a notification that was posted and not sent at once arrive before the log is checked.
    pumpMessages (50);
    EXPECT_TRUE (calls.empty());
}

TEST_F (ChoiceButtonInAWindow, KeepsTheLabelClearOfTheArrowAndHidesItWhenTooNarrow)
{
    addTripItems();
    button->setSelectedItemIndex (1);
    struct Case
    {
        int width;
        juce::Rectangle<int> label;
    };
    // The label starts at (4, 2) and is 22 pixels narrower and 4 lower in height than the button:
    // 200 gives 178 and 65 gives 43. At 64 it would have 42, which is too narrow, so it gets no
    // size. That makes 65 the smallest width with a label.
    for (const auto& c : std::vector<Case> { { 200, { 4, 2, 178, 26 } }, { 65, { 4, 2, 43, 26 } }, { 60, { 4, 2, 0, 0 } },
                                             { 64, { 4, 2, 0, 0 } } })
    {
        button->setSize (c.width, 30);
        EXPECT_EQ (popup_test::labelOf (*button)->getBounds(), c.label) << "width " << c.width;
    }
}

TEST_F (ChoiceButtonInAWindow, OpensRowsAsHighAsTheButtonUpToForty)
{
    addTripItems();
    button->setSelectedItemIndex (1);
    // A row takes the button's height up to 40, and each row adds 2 pixels to the list. Two items
    // give 2 x 32 = 64 for a height of 30, and 2 x 42 = 84 for a height of 60.
    for (const auto& [height, row] : std::vector<std::pair<int, int>> { { 30, 30 }, { 60, 40 } })
    {
        button->setSize (160, height);
        open();
        ASSERT_NE (chooser, nullptr) << "height " << height;
        EXPECT_EQ (chooser->getRowHeight(), row);
        EXPECT_EQ (chooser->getHeight(), 2 * (row + 2));
        EXPECT_EQ (chooser->getWidth(), chooser->getAutoWidth());
        EXPECT_EQ (chooser->getCurrentRow(), 1);
        EXPECT_EQ (box->getParentComponent(), &window) << "without a document window: the button's parent";
        EXPECT_TRUE (box->hasKeyboardFocus (true));
        box->dismiss();
        // The old box has to be gone before the next turn, or open() could find it in place of the
        // new one.
        ASSERT_TRUE (pumpUntil ([this] { return box == nullptr; }, 2000));
    }
}

TEST_F (ChoiceButtonInAWindow, TakesTheFocusBackAfterAChoiceButNotFromAPopupOpenedMeanwhile)
{
    addTripItems();
    open();
    ASSERT_NE (chooser, nullptr);
    chooser->returnKeyPressed (1);
    // Twice the 200 ms delay, so the refocus has had time to run.
    pumpMessages (400);
    EXPECT_TRUE (button->hasKeyboardFocus (false)) << "no focus 200 ms after the choice";

    // Chosen, then opened again at once: the popup keeps the focus past the 200 ms.
    open();
    ASSERT_NE (chooser, nullptr);
    chooser->returnKeyPressed (0);
    // Well inside the 200 ms, so the refocus from the choice is still pending when the next popup
    // opens.
    pumpMessages (20);
    open();
    ASSERT_NE (box, nullptr);
    pumpMessages (400);
    EXPECT_TRUE (box->hasKeyboardFocus (true)) << "the refocus took the focus from the new popup";
}

TEST (TeskChoiceButton, OpensItsPopupInTheEnclosingDocumentWindowWithinItsSize)
{
    juce::DocumentWindow documentWindow ("Choices", juce::Colours::black, 0, true);
    documentWindow.setUsingNativeTitleBar (false);
    juce::Component content, panel;
    TeskChoiceButton button;
    // Forty rows of 30 + 2 pixels would need 1280 pixels, far more than the window has, so the
    // limit has to apply.
    for (int i = 0; i < 40; ++i)
        button.addItem ("Item " + juce::String (i), i);
    button.setBounds (10, 5, 120, 30);
    panel.setBounds (30, 40, 150, 40);   // a small panel: the popup must not open in it
    panel.addAndMakeVisible (button);
    content.setSize (360, 300);
    content.addAndMakeVisible (panel);
    documentWindow.setContentNonOwned (&content, true);
    documentWindow.setTopLeftPosition (50, 50);
    documentWindow.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return documentWindow.isShowing(); }, 5000));

    button.showPopup();
    auto* box = popup_test::openBox (documentWindow);
    ASSERT_NE (box, nullptr) << "no popup in the document window";
    EXPECT_EQ (popup_test::openBox (panel), nullptr);
    auto* chooser = popup_test::chooserIn (box);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getHeight(), documentWindow.getHeight() - 20) << "40 rows are limited to the window";
    EXPECT_LE (chooser->getWidth(), documentWindow.getWidth() - 16);
    // The plain pointer cannot show that the box was deleted, so this one is used for the wait.
    juce::Component::SafePointer<juce::CallOutBox> safeBox (box);
    box->dismiss();
    ASSERT_TRUE (pumpUntil ([&] { return safeBox == nullptr; }, 2000));
    // The window does not own the content, and the content is declared after it and so is
    // destroyed first. The window lets go of it beforehand.
    documentWindow.clearContentComponent();
}

TEST_F (ChoiceButtonInAWindow, SpeaksAsAComboBoxWithItsTitleAndShownItem)
{
    button->addItem ("Send Mono", 1);
    button->addItem ("Send Stereo", 2);
    button->setSelectedItemIndex (0);
    button->setTitle ("Send Channels");
    auto* handler = button->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    // The title joins the button's own title and the shown item with a comma. The comma stays when
    // the title is empty, as the check below shows.
    EXPECT_EQ (handler->getTitle(), "Send Channels, Send Mono");
    button->setTitle ({});
    EXPECT_EQ (handler->getTitle(), ", Send Mono");

    // A snapshot of the state, so it has to be fetched again after the popup opens or closes.
    auto state = handler->getCurrentState();
    EXPECT_TRUE (state.isExpandable());
    EXPECT_TRUE (state.isCollapsed());
    EXPECT_FALSE (state.isExpanded());

    // Press and show-menu both open the popup.
    for (const auto action : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::showMenu })
    {
        ASSERT_TRUE (handler->getActions().invoke (action));
        box = popup_test::openBox (window);
        ASSERT_NE (box, nullptr);
        state = handler->getCurrentState();
        EXPECT_TRUE (state.isExpanded());
        EXPECT_FALSE (state.isCollapsed());
        box->dismiss();
        ASSERT_TRUE (pumpUntil ([this] { return box == nullptr; }, 2000));
        EXPECT_TRUE (handler->getCurrentState().isCollapsed()) << "collapsed once the box is gone";
    }

    // Without items, the actions open an empty popup (a click tells the listeners instead).
    button->clearItems();
    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    box = popup_test::openBox (window);
    chooser = popup_test::chooserIn (box);
    ASSERT_NE (chooser, nullptr);
    // This popup is left open, and TearDown dismisses it.
    EXPECT_EQ (chooser->getNumRows(), 0);
}

//==============================================================================
// A button destroyed while its popup can still reach it.

namespace
{
/** Records every component that gets the keyboard focus. */
struct FocusLog : juce::FocusChangeListener
{
    // The desktop outlives the test, so the log registers itself for exactly its own lifetime.
    FocusLog() { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~FocusLog() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }
    // The pointers are kept only to be compared. The component behind one may be deleted by the
    // time the log is read.
    void globalFocusChanged (juce::Component* focused) override { focusedComponents.push_back (focused); }
    std::vector<juce::Component*> focusedComponents;
};

using TeskChoiceButtonLifetime = ChoiceButtonInAWindow;
} // namespace

TEST_F (TeskChoiceButtonLifetime, DestroyedWithItsPopupOpenItIsNeverTold)
{
    addTripItems();
    ChoiceRecorder a (calls, "A");
    button->addChoiceButtonListener (&a);
    open();
    ASSERT_NE (chooser, nullptr);

    button = nullptr;
    // The box goes away asynchronously: its chooser is still there, and a choice in it now
    // must not reach the destroyed button.
    ASSERT_NE (chooser, nullptr);
    // The chooser still handles the choice, but it must find that its button is gone and tell
    // neither it nor the listener.
    chooser->returnKeyPressed (1);
    EXPECT_TRUE (calls.empty());
    // No one dismisses the box here: losing its button is enough to close it.
    EXPECT_TRUE (pumpUntil ([this] { return box == nullptr && chooser == nullptr; }, 2000))
        << "the destroyed button's popup stayed open";
    EXPECT_TRUE (calls.empty());
}

TEST_F (TeskChoiceButtonLifetime, DestroyedWithin200msOfAChoiceNothingReachesIt)
{
    addTripItems();
    ChoiceRecorder a (calls, "A");
    button->addChoiceButtonListener (&a);
    open();
    ASSERT_NE (chooser, nullptr);
    // Created once the popup is open, so it records only the focus changes from the choice
    // onwards.
    FocusLog focus;

    chooser->returnKeyPressed (1);
    ASSERT_EQ (calls, (std::vector<std::string> { "A:1:1" }));
    // Only the address is kept, for the comparison below. It is not dereferenced after the button
    // is gone.
    auto* destroyed = button.get();
    button = nullptr;   // before the 200 ms refocus
    pumpMessages (600);
    EXPECT_EQ (calls.size(), 1u);
    for (auto* focused : focus.focusedComponents)
        EXPECT_NE (focused, destroyed) << "the destroyed button was given the focus";
    EXPECT_TRUE (pumpUntil ([this] { return box == nullptr; }, 2000));
}

TEST_F (TeskChoiceButtonLifetime, AListenerThatDestroysTheButtonEndsTheChoiceThere)
{
    addTripItems();
    ChoiceRecorder a (calls, "A"), b (calls, "B");
    // B is added last and so is told first. It destroys the button in the middle of the
    // notification, before A's turn.
    b.onSelected = [this] { button = nullptr; };
    button->addChoiceButtonListener (&a);
    button->addChoiceButtonListener (&b);
    open();
    ASSERT_NE (chooser, nullptr);

    chooser->returnKeyPressed (0);
    // A must not be told any more, and the code that runs after the listeners return must not
    // touch the button.
    EXPECT_EQ (calls, (std::vector<std::string> { "B:0:0" }));
    EXPECT_TRUE (pumpUntil ([this] { return box == nullptr; }, 2000)) << "the popup stayed open";
    // A refocus still pending for the destroyed button would run within this time.
    pumpMessages (300);   // past the refocus
}
