// The suggest-new-group view on "me", with "bob" and "cat" met through a real connection server
// on 127.0.0.1: its controls and layout, the checks before anything goes out, the suggestion as
// each member's engine reports it, the connect half a second later with the fields of that
// moment, the call-out box closing, the public toggle, chosen names outliving a member, and the
// rows following members who leave and join while the view shows.
#include "SuggestNewGroupView.h"
#include "TeskCallOutBox.h"

#include "PeersContainerViewTestSupport.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace
{
using P = VelorinAudioProcessor;
using Clock = std::chrono::steady_clock;

/** A suggestion as a receiving engine reports it. */
struct Heard
{
    // The sender's name as the receiver sees it, with the group fields exactly as they travelled.
    // The tests compare these with what stood in the editors at the press, not at the later
    // connect.
    juce::String user, group, password;
    bool isPublic = false;
    // The ticked members in sorted order, with the receiver among them: bob ticked alone hears the
    // list "bob", not an empty one.
    juce::StringArray others;
};

/** Every suggestion one engine reports (on its receive thread). */
struct SuggestionRecorder : P::ClientListener
{
    // The engine argument is ignored because each recorder is registered with one engine only, so
    // the recorder itself tells who heard the suggestion.
    void peerSuggestedNewGroup (P*, const juce::String& user, const juce::String& group, const juce::String& password,
                                bool isPublic, const juce::StringArray& others) override
    {
        // The receive thread appends while the test thread polls through copy() and count(), so
        // each access to the list takes this lock.
        const std::lock_guard<std::mutex> l (mutex);
        heard.push_back ({ user, group, password, isPublic, others });
    }
    std::vector<Heard> copy() const
    {
        // Returns a snapshot by value. A reference would let the test read the vector after the
        // lock is released, while a new entry may be moving its storage.
        const std::lock_guard<std::mutex> l (mutex);
        return heard;
    }
    // Leaves the locking to copy(). The mutex is not recursive, so this must not be called with
    // the lock already held.
    size_t count() const { return copy().size(); }

    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<Heard> heard;
};

/** What the view handed to its connect callback, and when. */
struct Connect
{
    juce::String group, password;
    bool isPublic = false;
    // Taken from the steady clock, so a change of the system time cannot distort the measured
    // delay.
    Clock::time_point at;
};

/** "me", "bob" and "cat" met in group "g"; the view on me, shown in a window of its own at the
    size the main window gives it, with the owner's call at showing. */
struct SuggestNewGroupViewTest : ::testing::Test
{
    // Declared first and so destroyed last: the engines outlive the view and the recorders that
    // refer to them.
    peers_test::Group group;
    // Entry i belongs to group.engines[i]. heardBy() and TearDown() rely on this, so each engine
    // added needs exactly one listen() call, in the same order.
    std::vector<std::unique_ptr<SuggestionRecorder>> heard;
    juce::Component host;
    std::unique_ptr<SuggestNewGroupView> view;
    // One entry for each run of the callback, so its size shows a connect that ran twice. It stays
    // empty unless the test calls recordConnects().
    std::vector<Connect> connects;

    void SetUp() override
    {
        // The order fixes the indices: me is 0, bob 1 and cat 2. A later test takes cat as
        // engines[2] and adds dan as 3. Listening starts before the members meet, so no report can
        // come too early to be recorded.
        for (auto* name : { "me", "bob", "cat" })
            listen (group.add (name));
        ASSERT_TRUE (group.meet());

        view = std::make_unique<SuggestNewGroupView> (group.me());
        // The layout test's expected rectangles are worked out from this size; changing it means
        // working them out again.
        view->setBounds (0, 0, 260, 360);
        // Much larger than the view, which leaves room beside it for the call-out box that one
        // test opens at x = 300.
        host.setSize (800, 700);
        host.addAndMakeVisible (*view);
        ASSERT_TRUE (x11_input::showAndFocus (host));
        // Comes after the window is showing, as the owner would call it. The rows' timer runs only
        // while the view shows, and the tests expect it running with bob's and cat's rows in
        // place.
        view->updatePeerRows (true);
    }

    void TearDown() override
    {
        // The view goes first, so none of its timers can call back into the fixture. Pumping then
        // lets messages already queued run out while the engines still exist.
        view.reset();
        pumpMessages (50);
        // The recorders are destroyed before the engines, so they have to be unregistered here or
        // an engine could report to a deleted listener.
        for (size_t i = 0; i < heard.size(); ++i)
            group.engines[i]->removeClientListener (heard[i].get());
    }

    void listen (P& engine)
    {
        // Held by pointer so that the address given to the engine stays valid when the vector
        // grows, as it does when dan is added in the middle of a test.
        heard.push_back (std::make_unique<SuggestionRecorder>());
        engine.addClientListener (heard.back().get());
    }

    SuggestionRecorder& heardBy (const juce::String& user)
    {
        // Finds the engine by its current user name and uses the same index for its recorder.
        for (size_t i = 0; i < group.engines.size(); ++i)
            if (group.engines[i]->getCurrentUsername() == user)
                return *heard[i];
        // A non-fatal failure, since the fatal assertions cannot be used in a function that
        // returns a value. The first recorder is returned only to give the caller a valid
        // reference; the test has failed by then.
        ADD_FAILURE() << "no engine " << user;
        return *heard.front();
    }

    void recordConnects()
    {
        // Has to be installed before the press whose connect is to be seen. It captures the
        // fixture, which is why TearDown() destroys the view before anything else.
        view->connectToGroup = [this] (const juce::String& g, const juce::String& p, bool isPublic) {
            connects.push_back ({ g, p, isPublic, Clock::now() });
        };
    }

    juce::ToggleButton* toggleOf (const juce::String& user)
    {
        // Compares the whole text, so a row whose name has not arrived yet is not found. Null is a
        // normal answer here: tests poll for a row to appear by waiting until it is not null.
        for (auto* t : view->peerToggles)
            if (t->getButtonText() == user)
                return t;
        return nullptr;
    }

    /** Ticks or unticks a member's toggle with the real pointer. */
    void clickToggle (const juce::String& user)
    {
        auto* toggle = toggleOf (user);
        ASSERT_NE (toggle, nullptr) << user;
        // The state is noted before the click and the wait is for any change from it, so the same
        // helper both ticks and unticks. A failed assertion leaves only this helper; the calling
        // test carries on, marked as failed.
        const bool before = toggle->getToggleState();
        // Near the left edge and at half height, (12, 11) for a row 22 high.
        ASSERT_TRUE (x11_input::click (*toggle, { 12, toggle->getHeight() / 2 }));
        ASSERT_TRUE (pumpUntil ([&] { return toggle->getToggleState() != before; }, 3000)) << user;
    }

    void fill (const juce::String& name, const juce::String& password = {})
    {
        // False suppresses the editor's change notification, so the tests depend only on the text
        // the view reads at the press and again at the connect.
        view->groupEditor->setText (name, false);
        // Without a second argument this empties the field, so a password from an earlier fill()
        // does not linger.
        view->passwordEditor->setText (password, false);
    }

    // The field's background is the view's only sign of a refused press that the tests read: red
    // for refused, black for accepted.
    juce::Colour nameFieldColour() const { return view->groupEditor->findColour (juce::TextEditor::backgroundColourId); }

    /** Long enough for a suggestion to arrive and for the connect step to have run. */
    static void waitPastTheConnectStep() { pumpMessages (1200); }

    /** The members' engines see all others again, with the named one back or new. */
    bool meHasPeers (int n)
    {
        // Waits for exactly n peers, so it serves for leaving as well as joining. It looks at the
        // engine alone; the view's rows follow later on their timer and need a wait of their own.
        return pumpUntil ([&] {
            if (group.me().getNumberRemotePeers() != n)
                return false;
            // A peer can be counted before its name has arrived, and a toggle looked up by name
            // would then be missing.
            for (int i = 0; i < n; ++i)
                if (group.me().getRemotePeerUserName (i).isEmpty())
                    return false;
            return true;
        }, 15000);
    }
};

const juce::Colour red (0xffff0000), black (0xff000000);

TEST_F (SuggestNewGroupViewTest, ControlsTextsAndLayoutAtTheMainWindowsSize)
{
    auto& v = *view;
    EXPECT_EQ (v.titleLabel->getText(), "Suggest New Group");
    EXPECT_TRUE (v.titleLabel->getFont().isBold());
    EXPECT_FLOAT_EQ (v.titleLabel->getFont().getHeight(), 16.0f);
    EXPECT_EQ (v.groupLabel->getText(), "Group");
    EXPECT_FLOAT_EQ (v.groupLabel->getFont().getHeight(), 14.0f);
    EXPECT_EQ (v.passwordLabel->getText(), "Password");
    EXPECT_FLOAT_EQ (v.passwordLabel->getFont().getHeight(), 16.0f);
    for (auto* label : { v.titleLabel.get(), v.groupLabel.get(), v.passwordLabel.get() })
    {
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xeeffffff)) << label->getText();
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred)) << label->getText();
    }
    EXPECT_TRUE (v.groupEditor->isEmpty()) << "no generated name";
    EXPECT_FALSE (v.groupEditor->isMultiLine());
    EXPECT_FLOAT_EQ (v.groupEditor->getFont().getHeight(), 16.0f);
    EXPECT_EQ (v.groupEditor->getLeftIndent(), 8);
    EXPECT_EQ (v.groupEditor->getTopIndent(), 8);
    EXPECT_FLOAT_EQ (v.passwordEditor->getFont().getHeight(), 14.0f);
    EXPECT_EQ (v.passwordEditor->getTextToShowWhenEmpty(), "optional");
    EXPECT_EQ (v.publicToggle->getButtonText(), "Public");
    EXPECT_FALSE (v.publicToggle->getToggleState());
    EXPECT_EQ (v.closeButton->getName(), "x");
    EXPECT_EQ (v.closeButton->getTitle(), "Close");
    EXPECT_EQ (v.closeButton->findColour (juce::DrawableButton::backgroundColourId), juce::Colours::transparentBlack);
    // Not null means the button's picture was really loaded.
    EXPECT_NE (v.closeButton->getNormalImage(), nullptr);
    EXPECT_EQ (v.suggestButton->getButtonText(), "Suggest and Connect to Group");
    EXPECT_EQ (v.suggestButton->findColour (juce::TextButton::buttonColourId), juce::Colour (0x991a6699));
    for (auto [button, text] : { std::pair { v.selectAllButton.get(), "Select All" }, std::pair { v.selectNoneButton.get(), "Select None" } })
    {
        EXPECT_EQ (button->getButtonText(), text);
        EXPECT_EQ (button->getTitle(), text);
        // Compares addresses: both buttons must use the view's own look-and-feel object, not
        // merely one with the same settings.
        EXPECT_EQ (&button->getLookAndFeel(), &v.selectButtonLookAndFeel);
    }
    EXPECT_FLOAT_EQ (v.selectButtonLookAndFeel.maxTextSize, 14.0f);

    // The background lies behind the list, on its bounds, black with rounded corners.
    EXPECT_LT (v.getIndexOfChildComponent (v.peerListBackground.get()), v.getIndexOfChildComponent (v.peerViewport.get()));
    EXPECT_EQ (v.peerListBackground->getFill().colour, black);
    EXPECT_EQ (v.peerListBackground->getCornerSize(), juce::Point<float> (8.0f, 8.0f));

    // 360 high, inset by 2: the fixed rows take 182 of 356, the list the rest.
    EXPECT_EQ (v.peerViewport->getBounds(), juce::Rectangle<int> (2, 148, 256, 174));
    // The expected list ends at 148 + 174 = 322. The suggest button, 32 high and ending at 358,
    // starts at 326, which leaves a gap of 4.
    EXPECT_EQ (v.peerListBackground->getBounds(), v.peerViewport->getBounds());
    // Spans 42 to 218, so its middle is 130, half of 260. Centring it in the space right of the
    // close button would shift it.
    EXPECT_EQ (v.titleLabel->getBounds(), juce::Rectangle<int> (42, 2, 176, 32)) << "centred over the whole width";
    EXPECT_EQ (v.closeButton->getBounds(), juce::Rectangle<int> (6, 2, 36, 32));
    EXPECT_EQ (v.groupLabel->getBounds(), juce::Rectangle<int> (4, 40, 70, 32));
    // Starts 4 after the label's right edge at 74 and takes the rest of the row up to 256.
    EXPECT_EQ (v.groupEditor->getBounds(), juce::Rectangle<int> (78, 40, 178, 32));
    // The password row's minimum widths (262) exceed the 256 it has: the field keeps its minimum.
    EXPECT_EQ (v.passwordEditor->getBounds(), juce::Rectangle<int> (78, 76, 90, 32));
    EXPECT_EQ (v.publicToggle->getBounds(), juce::Rectangle<int> (172, 76, 90, 32));
    EXPECT_EQ (v.suggestButton->getBounds().getBottom(), 358);
    EXPECT_EQ (v.suggestButton->getHeight(), 32);
    EXPECT_EQ (v.selectAllButton->getWidth(), v.selectNoneButton->getWidth());

    // One toggle per member, named, unticked, 26 apart in a container 10 narrower than the list.
    ASSERT_EQ (v.peerToggles.size(), 2);
    // Row i belongs to the engine's peer i, whatever order bob and cat arrived in, so the names
    // are compared by index and not with fixed texts.
    for (int i = 0; i < 2; ++i)
    {
        auto* t = v.peerToggles[i];
        EXPECT_EQ (t->getButtonText(), group.me().getRemotePeerUserName (i));
        EXPECT_FALSE (t->getToggleState());
        EXPECT_TRUE (t->isVisible());
        EXPECT_EQ (t->getParentComponent(), v.peerContainer.get());
        // The rows start at 4 and 30. The second ends at 30 + 22 = 52, which is the container's
        // height, 26 for each member.
        EXPECT_EQ (t->getBounds(), juce::Rectangle<int> (4, 4 + 26 * i, 238, 22));
    }
    EXPECT_EQ (v.peerContainer->getBounds(), juce::Rectangle<int> (0, 0, 246, 52));
    EXPECT_TRUE (v.isTimerRunning (SuggestNewGroupView::peerRowsTimerId));
    pumpMessages (200);   // painted
    test_artefacts::screenshot (host, "suggest-new-group-view");
}

TEST_F (SuggestNewGroupViewTest, AnEmptyNameTurnsTheFieldRedAndNothingGoesOutEvenWithTicks)
{
    recordConnects();
    view->selectAllPressed();
    // The set is sorted, so the order of ticking does not matter. The assertion is fatal because
    // the test means nothing unless members are ticked while the name is empty.
    ASSERT_EQ (view->chosenNames, (std::set<juce::String> { "bob", "cat" }));

    view->suggestPressed();
    EXPECT_EQ (nameFieldColour(), red);
    // That nothing was sent can only be shown by waiting past the time when it would have arrived.
    waitPastTheConnectStep();
    EXPECT_EQ (heardBy ("bob").count(), 0u);
    EXPECT_EQ (heardBy ("cat").count(), 0u);
    EXPECT_TRUE (connects.empty());
    EXPECT_TRUE (view->isVisible()) << "the view stays open";

    // The next press with a name restores the black field (nothing ticked: still nothing sent).
    view->selectNonePressed();
    EXPECT_TRUE (view->chosenNames.empty());
    EXPECT_FALSE (view->peerToggles[0]->getToggleState());
    fill ("jam");
    view->suggestPressed();
    // The name is judged before the ticks: a usable name clears the mark even though nobody is
    // ticked and nothing follows.
    EXPECT_EQ (nameFieldColour(), black);
    EXPECT_FALSE (view->isTimerRunning (SuggestNewGroupView::delayedConnectTimerId)) << "no ticks: nothing scheduled";
    waitPastTheConnectStep();
    EXPECT_EQ (heardBy ("bob").count() + heardBy ("cat").count(), 0u);
    EXPECT_TRUE (connects.empty());
    EXPECT_TRUE (view->isVisible());
}

TEST_F (SuggestNewGroupViewTest, OnlyTheTickedMemberHearsItOnceAndTheConnectFollowsHalfASecondLater)
{
    recordConnects();
    clickToggle ("bob");
    EXPECT_EQ (view->chosenNames, (std::set<juce::String> { "bob" }));
    fill ("jam", "pw");

    // Taken before the press, so the measured time cannot come out shorter than the view's real
    // delay.
    const auto pressed = Clock::now();
    view->suggestPressed();
    EXPECT_EQ (nameFieldColour(), black);
    ASSERT_TRUE (pumpUntil ([&] { return heardBy ("bob").count() > 0; }, 8000));
    ASSERT_TRUE (pumpUntil ([&] { return ! connects.empty(); }, 5000));
    // Gives a second suggestion or a second connect time to turn up; without this wait the counts
    // of one below would prove little.
    waitPastTheConnectStep();

    const auto got = heardBy ("bob").copy();
    ASSERT_EQ (got.size(), 1u) << "once per member";
    EXPECT_EQ (got[0].user, "me");
    EXPECT_EQ (got[0].group, "jam");
    EXPECT_EQ (got[0].password, "pw");
    EXPECT_FALSE (got[0].isPublic);
    EXPECT_EQ (got[0].others, juce::StringArray ("bob"));
    EXPECT_EQ (heardBy ("cat").count(), 0u) << "not ticked";
    // The sender does not hear its own suggestion.
    EXPECT_EQ (heardBy ("me").count(), 0u);

    ASSERT_EQ (connects.size(), 1u);
    // 490 and not 500 allows for the rounding of a millisecond timer. There is no upper bound,
    // since a busy machine may fire it late.
    EXPECT_GE (std::chrono::duration_cast<std::chrono::milliseconds> (connects[0].at - pressed).count(), 490);
    EXPECT_EQ (connects[0].group, "jam");
    EXPECT_EQ (connects[0].password, "pw");
    EXPECT_FALSE (view->isVisible()) << "no call-out box: the view hides itself";
}

TEST_F (SuggestNewGroupViewTest, InACallOutTheCallbackGetsTheFieldsOfThatMomentAndTheBoxCloses)
{
    recordConnects();
    // The main window shows the view inside a viewport in a call-out box, keeping the view.
    host.removeChildComponent (view.get());
    auto holder = std::make_unique<juce::Viewport>();
    // False leaves the ownership with the fixture: the viewport is deleted with the box and must
    // not take the view along.
    holder->setViewedComponent (view.get(), false);
    holder->setSize (260, 360);
    // The pointer turns null when the box is deleted, which is how the test sees it close. The box
    // owns the viewport moved into it.
    juce::Component::SafePointer<juce::CallOutBox> box =
        &TeskCallOutBox::launchAsynchronously (std::move (holder), { 300, 10, 20, 20 }, &host, false, {});
    view->updatePeerRows (true);
    ASSERT_TRUE (pumpUntil ([&] { return view->isShowing(); }, 3000));
    pumpMessages (300);   // the box's opening animation

    // Ticked in reverse order; the list goes out sorted.
    clickToggle ("cat");
    clickToggle ("bob");
    fill ("jam", "pw1");
    pumpMessages (200);   // painted
    test_artefacts::screenshot (host, "suggest-new-group-in-callout");
    ASSERT_TRUE (x11_input::click (*view->suggestButton, view->suggestButton->getLocalBounds().getCentre()));
    // The click goes through the window system and is handled some time later. The running timer
    // proves that the suggestion was made from the old fields, so they may be changed from here
    // on.
    ASSERT_TRUE (pumpUntil ([&] { return view->isTimerRunning (SuggestNewGroupView::delayedConnectTimerId); }, 3000));
    // Later than the real press by the time the wait took to notice the timer, which is why the
    // lower bound below is 300 and not 490.
    const auto pressed = Clock::now();
    // Changed within the half second: the connect takes these.
    fill ("jam2", "pw2");
    // Sends the notification so that the view reacts as it would to a user's click.
    view->publicToggle->setToggleState (true, juce::sendNotification);

    ASSERT_TRUE (pumpUntil ([&] { return heardBy ("bob").count() > 0 && heardBy ("cat").count() > 0; }, 8000));
    ASSERT_TRUE (pumpUntil ([&] { return ! connects.empty(); }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return box == nullptr; }, 5000)) << "the call-out box closes";
    EXPECT_NE (view, nullptr);
    // No parent is left, so the view can be put into a new box at the next showing.
    EXPECT_EQ (view->getParentComponent(), nullptr) << "the view stays with its owner";
    waitPastTheConnectStep();

    for (auto* user : { "bob", "cat" })
    {
        SCOPED_TRACE (user);
        const auto got = heardBy (user).copy();
        ASSERT_EQ (got.size(), 1u);
        EXPECT_EQ (got[0].user, "me");
        EXPECT_EQ (got[0].group, "jam");
        EXPECT_EQ (got[0].password, "pw1");
        EXPECT_FALSE (got[0].isPublic);
        // Cat was ticked first, yet bob leads: the list follows the sorted set of chosen names.
        EXPECT_EQ (got[0].others, juce::StringArray ("bob", "cat"));
    }
    ASSERT_EQ (connects.size(), 1u);
    EXPECT_GE (std::chrono::duration_cast<std::chrono::milliseconds> (connects[0].at - pressed).count(), 300);
    EXPECT_EQ (connects[0].group, "jam2");
    EXPECT_EQ (connects[0].password, "pw2");
    EXPECT_TRUE (connects[0].isPublic);
    EXPECT_EQ (view->chosenNames, (std::set<juce::String> { "bob", "cat" })) << "kept for the next showing";
}

TEST_F (SuggestNewGroupViewTest, ASecondPressWhileTheConnectWaitsStartsTheWaitAgainAndConnectsOnce)
{
    recordConnects();
    clickToggle ("bob");
    fill ("jam");
    view->suggestPressed();
    // Half of the delay, so the first connect is still waiting when the second press comes.
    pumpMessages (250);
    ASSERT_TRUE (connects.empty());
    const auto second = Clock::now();
    view->suggestPressed();
    ASSERT_TRUE (pumpUntil ([&] { return ! connects.empty(); }, 5000));
    waitPastTheConnectStep();
    ASSERT_EQ (connects.size(), 1u);
    // If the second press did not restart the timer, the connect would come about 250 ms after it
    // and fail this bound.
    EXPECT_GE (std::chrono::duration_cast<std::chrono::milliseconds> (connects[0].at - second).count(), 490);
    EXPECT_TRUE (pumpUntil ([&] { return heardBy ("bob").count() == 2; }, 8000)) << "each press suggests";
}

TEST_F (SuggestNewGroupViewTest, PublicDimsThePasswordYetSendsItAndHandsItOn)
{
    recordConnects();
    fill ("open", "secret");
    ASSERT_TRUE (x11_input::click (*view->publicToggle, { 12, view->publicToggle->getHeight() / 2 }));
    ASSERT_TRUE (pumpUntil ([&] { return view->publicToggle->getToggleState(); }, 3000));
    EXPECT_FALSE (view->passwordEditor->isEnabled());
    // Half of 255 is not a whole number, so the stored value is a neighbour such as 128/255, about
    // 0.502.
    EXPECT_NEAR (view->passwordEditor->getAlpha(), 0.5f, 0.01f);   // kept in 8 bits
    EXPECT_NEAR (view->passwordLabel->getAlpha(), 0.5f, 0.01f);   // kept in 8 bits
    EXPECT_EQ (view->passwordEditor->getText(), "secret") << "the password stays";

    view->selectAllPressed();
    view->suggestPressed();
    ASSERT_TRUE (pumpUntil ([&] { return heardBy ("bob").count() == 1 && heardBy ("cat").count() == 1; }, 8000));
    ASSERT_TRUE (pumpUntil ([&] { return ! connects.empty(); }, 5000));
    for (auto* user : { "bob", "cat" })
    {
        // Reading the first entry is valid because the wait above has already required exactly one
        // report from each member.
        const auto got = heardBy (user).copy();
        EXPECT_TRUE (got[0].isPublic) << user;
        EXPECT_EQ (got[0].password, "secret") << user;
    }
    EXPECT_EQ (connects[0].password, "secret");
    EXPECT_TRUE (connects[0].isPublic);

    view->publicToggle->setToggleState (false, juce::sendNotification);
    EXPECT_TRUE (view->passwordEditor->isEnabled());
    // Full opacity is exact in 8 bits, 255/255, so this needs no tolerance.
    EXPECT_FLOAT_EQ (view->passwordEditor->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (view->passwordLabel->getAlpha(), 1.0f);
}

TEST_F (SuggestNewGroupViewTest, AnOversizeSuggestionNeitherGoesOutNorConnects)
{
    recordConnects();
    view->selectAllPressed();
    // Each case alone makes the text over 3996 bytes.
    const struct { const char* what; juce::String name, password; } cases[] = {
        { "long name", juce::String::repeatedString ("n", 4000), "" },
        { "long password", "jam", juce::String::repeatedString ("p", 3990) },
        { "multi-byte name", juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 2000), "" },
    };
    // The password case holds 3990 + 3 = 3993 bytes in its two fields, so it is the rest of the
    // text that takes it over the limit. The multi-byte name has only 2000 characters but 4000
    // bytes, which a check counting characters would let through.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without this reset, the red left by the previous case would let the next one pass
        // unchecked.
        view->groupEditor->setColour (juce::TextEditor::backgroundColourId, black);   // as after a good press
        fill (c.name, c.password);
        view->suggestPressed();
        EXPECT_EQ (nameFieldColour(), red) << "marked as not taken";
        EXPECT_FALSE (view->isTimerRunning (SuggestNewGroupView::delayedConnectTimerId));
    }
    // One wait serves all three cases, since none of them may leave anything under way.
    waitPastTheConnectStep();
    EXPECT_EQ (heardBy ("bob").count() + heardBy ("cat").count(), 0u);
    EXPECT_TRUE (connects.empty());
    EXPECT_TRUE (view->isVisible());

    // Just under the limit goes out.
    fill ("jam", juce::String::repeatedString ("p", 3850));
    // The fields hold 3850 + 3 = 3853 bytes, which leaves 143 below the limit for the rest of the
    // text.
    view->suggestPressed();
    EXPECT_EQ (nameFieldColour(), black);
    // Exactly one report also shows that none of the refused presses got through late.
    EXPECT_TRUE (pumpUntil ([&] { return heardBy ("bob").count() == 1 && ! connects.empty(); }, 8000));
}

TEST_F (SuggestNewGroupViewTest, ChosenNamesOutliveAMemberWhoLeavesAndTickItsToggleWhenItReturns)
{
    view->selectAllPressed();
    ASSERT_EQ (view->chosenNames, (std::set<juce::String> { "bob", "cat" }));
    EXPECT_TRUE (toggleOf ("bob")->getToggleState());
    EXPECT_TRUE (toggleOf ("cat")->getToggleState());

    auto& cat = *group.engines[2];
    cat.leaveServerGroup ("g");
    ASSERT_TRUE (meHasPeers (1));
    // The engine already knows that cat has left; this second wait is for the view to notice on
    // its own, with no call from the test.
    ASSERT_TRUE (pumpUntil ([&] { return view->peerToggles.size() == 1; }, 3000)) << "the rows' timer";
    EXPECT_EQ (view->peerToggles[0]->getButtonText(), "bob");
    EXPECT_EQ (view->peerContainer->getHeight(), 26);
    EXPECT_EQ (view->chosenNames, (std::set<juce::String> { "bob", "cat" }));

    fill ("jam");
    view->suggestPressed();
    ASSERT_TRUE (pumpUntil ([&] { return heardBy ("bob").count() == 1; }, 8000));
    // Cat is still named although its row is gone: the list comes from the chosen names, not from
    // the toggles on show.
    EXPECT_EQ (heardBy ("bob").copy()[0].others, juce::StringArray ("bob", "cat"));

    // Back in the group: a ticked row again, within about the timer's period.
    cat.joinServerGroup ("g", "gp", false);
    ASSERT_TRUE (meHasPeers (2));
    EXPECT_TRUE (pumpUntil ([&] { return toggleOf ("cat") != nullptr; }, 1500));
    ASSERT_NE (toggleOf ("cat"), nullptr);
    // Nothing ticked it in between; the new toggle takes its state from the chosen names.
    EXPECT_TRUE (toggleOf ("cat")->getToggleState());
    EXPECT_EQ (view->peerContainer->getHeight(), 52);
}

TEST_F (SuggestNewGroupViewTest, OnASecondShowingAJoinerGetsAnUntickedToggleWithinTheTimersPeriod)
{
    clickToggle ("cat");

    // Hidden, the rows' timer stops; the owner's call at the next showing starts it again.
    view->setVisible (false);
    // Waited for and not expected at once, so the test allows the timer to stop some time after
    // the view is hidden.
    ASSERT_TRUE (pumpUntil ([&] { return ! view->isTimerRunning (SuggestNewGroupView::peerRowsTimerId); }, 3000));
    view->setVisible (true);
    view->updatePeerRows (true);
    EXPECT_TRUE (view->isTimerRunning (SuggestNewGroupView::peerRowsTimerId));

    // Becomes engine 3 with recorder 3, which keeps the two lists in step.
    listen (group.add ("dan"));
    ASSERT_TRUE (group.join (3));
    // The old pump goes before the new one is built. Assigning directly would construct the second
    // while the first still ran, and both would drive the same engines.
    group.pump.reset();
    std::vector<P*> all;
    for (auto& e : group.engines)
        all.push_back (e.get());
    group.pump = std::make_unique<peers_test::StreamPump> (all);

    ASSERT_TRUE (meHasPeers (3));
    EXPECT_TRUE (pumpUntil ([&] { return toggleOf ("dan") != nullptr; }, 1500));
    // Adding dan must keep the existing choices: of the three rows only cat's is ticked, as it was
    // before the view was hidden.
    ASSERT_EQ (view->peerToggles.size(), 3);
    EXPECT_FALSE (toggleOf ("dan")->getToggleState()) << "not among the chosen";
    EXPECT_TRUE (toggleOf ("cat")->getToggleState());
    EXPECT_FALSE (toggleOf ("bob")->getToggleState());
    // Three rows of 26.
    EXPECT_EQ (view->peerContainer->getHeight(), 78);
    EXPECT_TRUE (toggleOf ("dan")->isVisible());
    EXPECT_EQ (toggleOf ("dan")->getHeight(), 22);
}

TEST_F (SuggestNewGroupViewTest, ARowThatShowedUpBeforeItsMembersNameTakesTheNameWithinTheTimersPeriod)
{
    // A member's peer can exist before its name arrives; the count stays the same when it does.
    auto* row = view->peerToggles[0];
    const auto name = row->getButtonText();
    // Imitates a nameless row by clearing the text. The number of peers does not change, so a
    // refresh that acted only on a new count would leave the row blank.
    row->setButtonText ({});
    EXPECT_TRUE (pumpUntil ([&] { return row->getButtonText() == name; }, 1500));
    // The same pointer shows that the row was updated in place and not rebuilt.
    EXPECT_EQ (view->peerToggles[0], row) << "the same row, renamed";
}

TEST_F (SuggestNewGroupViewTest, TheCloseButtonHidesTheViewOutsideACallOut)
{
    auto& close = *view->closeButton;
    ASSERT_TRUE (x11_input::click (close, close.getLocalBounds().getCentre()));
    // The view is only hidden and not deleted, so the fixture can still read it here and destroy
    // it later.
    EXPECT_TRUE (pumpUntil ([&] { return ! view->isVisible(); }, 3000));
}
} // namespace
