// The main window's call-out panels, pop tips and tooltip window on the real window under
// Xvfb: the metronome and main-effects panels opening and closing, their viewports in small
// windows, the closing click outside that reaches nothing beneath, the settings panel's size,
// making and focus, the group menu's items and its copy-link tip, pop tips replacing one
// another, and no tooltip while a pop tip shows.
#include "VelorinPluginEditor.h"

#include "focused_main_window.h"
#include "GenericItemChooser.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

/** The focused window, with the helpers below. */
struct MainWindowCallouts : FocusedMainWindow
{

    /** The open group menu's chooser, a child of a box over the window. */
    GenericItemChooser* openChooser()
    {
        // A call-out box opened inside the window is one of its direct children, and its content
        // is a direct child of the box, so two levels are enough. A box holding one of the panels
        // has no chooser inside and is passed over.
        for (auto* child : window->getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                for (auto* inner : box->getChildren())
                    if (auto* chooser = dynamic_cast<GenericItemChooser*> (inner))
                        return chooser;
        // Null means no group menu is open. The copy-link test polls for this to know that the
        // menu has closed.
        return nullptr;
    }

    /** The pop tip's bubbles among the window's children. */
    int bubblesOnWindow() const
    {
        // Hidden bubbles count too, since visibility isn't asked. A count of 1 after a second tip
        // therefore means the first bubble was reused, not hidden and left behind.
        int n = 0;
        for (auto* child : window->getChildren())
            n += dynamic_cast<juce::BubbleMessageComponent*> (child) != nullptr ? 1 : 0;
        return n;
    }
};

/** A panel of the window shown in a call-out box, with what opens it. */
struct PanelCase
{
    const char* name;
    // Works as a toggle when given true: it opens a closed panel and closes an open one. False
    // only closes.
    std::function<void (bool)> show;
    juce::Component* panel;
    // Points at the window's own SafePointer instead of copying it. Each read then sees the box
    // open at that moment, or null once it has been deleted; a copy taken before opening would
    // stay null.
    juce::Component::SafePointer<juce::CallOutBox>* box;
    juce::Component* anchor;
    // The control inside the panel that must hold the keyboard focus once the panel is open.
    juce::Component* focus;
    int width, height;
};

// The cases hold raw pointers into the window and closures that refer to it, so they must not
// outlive it. The last two numbers of each case are the panel's full size, which a small window
// must not change.
std::vector<PanelCase> panelCases (Editor& w)
{
    return {
        { "metronome", [&w] (bool s) { w.showMetConfig (s); }, &w.metronomePanel, &w.metronomeCalloutBox,
          w.metronomeConfigButton.get(), w.metronomeTempoSlider.get(), 230, 86 },
        { "main effects", [&w] (bool s) { w.showEffectsConfig (s); }, &w.mainEffectsPanel, &w.effectsCalloutBox,
          w.mainEffectsButton.get(), w.reverbEnableButton.get(), 260, 135 },
    };
}

//==============================================================================
TEST_F (MainWindowCallouts, APanelOpensAtItsButtonAndASecondPressClosesItWhatShowSays)
{
    auto& w = *window;
    for (const auto& c : panelCases (w))
    {
        SCOPED_TRACE (c.name);
        c.show (false);
        pumpMessages (50);
        EXPECT_EQ (*c.box, nullptr) << "show false opens nothing";

        c.show (true);
        ASSERT_NE (*c.box, nullptr);
        auto* box = c.box->getComponent();
        // Found by walking up from the panel, because a viewport belongs to one opening and there
        // is no lasting member to ask.
        auto* viewport = c.panel->findParentComponentOfClass<juce::Viewport>();
        ASSERT_NE (viewport, nullptr);
        EXPECT_EQ (viewport->findParentComponentOfClass<juce::CallOutBox>(), box);
        EXPECT_EQ (box->getParentComponent(), &w);
        EXPECT_EQ (c.panel->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (viewport->getWidth(), c.width);
        EXPECT_EQ (viewport->getHeight(), c.height);
        EXPECT_TRUE (c.panel->isShowing());
        // False asks for the focus on the control itself, so focus on a child of it would not
        // pass.
        EXPECT_TRUE (c.focus->hasKeyboardFocus (false));

        // The box hangs at its button, the arrow at the button's centre.
        const auto anchor = w.getLocalArea (c.anchor, c.anchor->getLocalBounds());
        EXPECT_NEAR (box->getBounds().getCentreX(), anchor.getCentreX(), 2) << box->getBounds().toString();
        // The box has to lie wholly above or wholly below the button's centre line; which side
        // depends on the room available.
        EXPECT_TRUE (box->getBottom() <= anchor.getCentreY() || box->getY() >= anchor.getCentreY())
            << box->getBounds().toString() << " at " << anchor.toString();

        // The second press closes it (with show set or not); the window keeps the panel.
        letTheBoxSettle();
        c.show (true);
        EXPECT_TRUE (gone (*c.box));
        pumpMessages (50);
        // The panel belongs to the window and outlives the box. Were it still attached to the old
        // viewport, the next opening would start from a stale parent.
        EXPECT_EQ (c.panel->getParentComponent(), nullptr);

        // And it opens again in a new viewport.
        c.show (true);
        ASSERT_NE (*c.box, nullptr);
        EXPECT_TRUE (c.panel->isShowing());
        // Closes with false this time, so both ways of closing an open panel are exercised.
        c.show (false);
        EXPECT_TRUE (gone (*c.box));
    }
}

TEST_F (MainWindowCallouts, TheEffectsBackgroundFramesTheReverbTitleRow)
{
    auto& w = *window;
    w.showEffectsConfig (true);
    ASSERT_NE (w.effectsCalloutBox, nullptr);
    // Both bounds are relative to the parent the two controls share, so they can be combined
    // without conversion.
    const auto enable = w.reverbEnableButton->getBounds();
    const auto style = w.reverbStyleChoice->getBounds();
    ASSERT_GT (style.getRight(), enable.getX());
    // Two pixels of margin on each side, hence 4 more in width and height. With the button at x 10
    // and the style choice ending at 200, the frame starts at 8 and is 194 wide, ending at 202.
    const juce::Rectangle<float> expected ((float) enable.getX() - 2, (float) enable.getY() - 2,
                                           (float) (style.getRight() - enable.getX() + 4), (float) enable.getHeight() + 4);
    EXPECT_EQ (w.mainEffectsBackground->getRectangle().getBoundingBox(), expected);
}

TEST_F (MainWindowCallouts, InASmallWindowThePanelKeepsItsSizeInsideASmallerViewportThatScrolls)
{
    auto& w = *window;
    struct Size { int width, height; };
    // The sizes limit different things. At 240 x 100 the viewport gets 220 x 76, less than either
    // panel. At 270 x 150 the room is 250 x 126: the metronome's 230 x 86 fits, the effects
    // panel's 260 x 135 doesn't. At 800 x 600 both fit.
    for (const auto& [ww, wh] : { Size { 240, 100 }, Size { 270, 150 }, Size { 800, 600 } })
    {
        w.setSize (ww, wh);
        // The expected viewport sizes are worked out from the requested size, so a window that
        // refused it would make them meaningless.
        ASSERT_EQ (w.getWidth(), ww);
        ASSERT_EQ (w.getHeight(), wh);
        for (const auto& c : panelCases (w))
        {
            SCOPED_TRACE (juce::String (c.name) + " in " + juce::String (ww) + " x " + juce::String (wh));
            c.show (true);
            ASSERT_NE (*c.box, nullptr);
            auto* viewport = c.panel->findParentComponentOfClass<juce::Viewport>();
            ASSERT_NE (viewport, nullptr);
            EXPECT_EQ (viewport->getWidth(), juce::jmin (ww - 20, c.width));
            EXPECT_EQ (viewport->getHeight(), juce::jmin (wh - 24, c.height));
            EXPECT_EQ (c.panel->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
            // Checks the formula against a plain number: 240 - 20 = 220 is narrower than both
            // panels (230 and 260), so each must scroll sideways.
            if (ww == 240)
            {
                EXPECT_EQ (viewport->getWidth(), 220);
                EXPECT_TRUE (viewport->canScrollHorizontally());
            }
            // Closes by toggling. A box left open would turn the next opening of the same panel
            // into a closing.
            c.show (true);
            ASSERT_TRUE (gone (*c.box));
        }
    }
}

TEST_F (MainWindowCallouts, ARealClickOutsideClosesThePanelAndReachesNothingBeneath)
{
    auto& w = *window;
    auto& button = *w.inMuteButton;
    ASSERT_TRUE (button.isShowing());
    const auto point = button.getLocalBounds().getCentre();
    // The button must be the topmost component at the point. If something covered it, the click
    // could never toggle it and the test would pass for the wrong reason.
    ASSERT_EQ (w.getComponentAt (w.getLocalPoint (&button, point)), &button);

    for (const auto& c : panelCases (w))
    {
        SCOPED_TRACE (c.name);
        const bool before = button.getToggleState();
        c.show (true);
        ASSERT_NE (*c.box, nullptr);
        // A click inside the box would go to the panel and leave it open, so the point has to be
        // clear of it.
        ASSERT_FALSE (c.box->getComponent()->getBounds().contains (w.getLocalPoint (&button, point)));
        letTheBoxSettle();

        ASSERT_TRUE (x11_input::click (button, point));
        EXPECT_TRUE (gone (*c.box));
        // There is no event to wait for when nothing should happen, so a fixed time is given for a
        // click that leaked through to arrive.
        pumpMessages (150);
        EXPECT_EQ (button.getToggleState(), before) << "the closing click toggled the button beneath";
    }

    // With no box open the same click does toggle it: the check above can fail.
    const bool before = button.getToggleState();
    ASSERT_TRUE (x11_input::click (button, point));
    EXPECT_TRUE (pumpUntil ([&] { return button.getToggleState() != before; }, 3000));
}

//==============================================================================
TEST_F (MainWindowCallouts, TheSettingsPanelIsSizedForTheWindowAndItsPreferredHeight)
{
    struct Case { int width, height, preferred, expectedWidth, expectedHeight; };
    // Width is 348 or the window's width less 30, whichever is smaller; height is the preferred
    // height plus 8 or the window's less 90. In the last case 370 - 30 = 340 limits the width,
    // while 308 is still below 610.
    const Case cases[] = {
        { 900, 700, 2000, 348, 610 },   // limited by the window: 700 - 90
        { 900, 700, 300, 348, 308 },    // the panel's own height plus 8
        { 370, 700, 300, 340, 308 },    // narrower than 378: 30 less than the window
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", preferred " + juce::String (c.preferred));
        window->setSize (c.width, c.height);
        neighbours->optionsPreferredHeight = c.preferred;
        // The panel is made only at the first opening, so there is none to update in the first
        // round. Later rounds reuse it and must change its height directly.
        if (neighbours->options != nullptr)
            neighbours->options->preferredHeight = c.preferred;

        window->showSettings();
        ASSERT_NE (window->settingsCalloutBox, nullptr);
        auto* options = neighbours->options;
        ASSERT_NE (options, nullptr);
        EXPECT_EQ (options->getBounds(), juce::Rectangle<int> (0, 0, c.expectedWidth, c.expectedHeight));
        // The parent is exactly as large as the panel: here the panel itself is cut down to the
        // room, unlike the metronome and effects panels, which keep their size and scroll.
        EXPECT_EQ (options->getParentComponent()->getBounds().getWidth(), c.expectedWidth);
        EXPECT_EQ (options->getParentComponent()->getBounds().getHeight(), c.expectedHeight);
        EXPECT_TRUE (options->isShowing());

        window->showSettings();
        ASSERT_TRUE (gone (window->settingsCalloutBox));
    }
    EXPECT_EQ (neighbours->optionsViewsMade, 1) << "the panel is made once and shown again";
}

TEST_F (MainWindowCallouts, TheSettingsPanelIsMadeOnceWithTheHooksAndCallbacksAndFocusesItsTab)
{
    auto& w = *window;
    w.setSize (900, 700);
    bool saved = false;
    juce::Value overrideRate;
    // Set before the first opening, because the panel is made then and the checks below look at
    // the callbacks it was given.
    w.overrideSampleRateValueHook = [&overrideRate] { return &overrideRate; };
    w.saveAppStateHook = [&saved] { saved = true; };

    w.showSettings();
    ASSERT_NE (w.settingsCalloutBox, nullptr);
    auto* options = neighbours->options;
    ASSERT_NE (options, nullptr);
    EXPECT_EQ (options, w.optionsView.get());
    // Each opening adds one entry, so the reopening at the end of the test must make it two.
    EXPECT_EQ (options->updates, std::vector<bool> { false });

    // The panel points at the title from below.
    const auto title = w.getLocalArea (w.titleLabel.get(), w.titleLabel->getLocalBounds());
    EXPECT_GE (w.settingsCalloutBox->getY(), title.getY() + 10);

    // The current tab's page holds the keyboard focus.
    options->tabs.setCurrentTabIndex (0);
    auto* page = options->tabs.getCurrentContentComponent();
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (pumpUntil ([page] { return page->hasKeyboardFocus (false); }, 2000));

    // The callbacks reach the window and the application.
    ASSERT_TRUE (options->getSampleRateOverrideValue);
    EXPECT_EQ (options->getSampleRateOverrideValue(), &overrideRate);
    EXPECT_FALSE (options->getCheckForNewVersionValue) << "an empty hook stays empty";
    ASSERT_TRUE (options->saveSettings);
    options->saveSettings();
    EXPECT_TRUE (saved);
    ASSERT_TRUE (options->languageChosen);
    EXPECT_TRUE (options->languageChosen ("de"));
    EXPECT_EQ (w.languageCode, "de");
    ASSERT_NE (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_NE (TRANS ("Connect"), "Connect");
    // The mappings are global to the process; without this reset, later tests would find
    // translated text where they expect English.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ASSERT_TRUE (options->keyShortcutsChanged);
    // Only has to return; no result is checked.
    options->keyShortcutsChanged();

    // Slider snap: the option now on reaches the window's wide faders at once.
    engine->setSliderSnapToMouse (true);
    // The engine has the option on and the fader has it off, so only the callback can bring them
    // into line.
    w.outLevelSlider->setSliderSnapsToMousePosition (false);
    ASSERT_GT (w.outLevelSlider->getWidth(), 60);
    ASSERT_TRUE (options->sliderSnapChanged);
    options->sliderSnapChanged();
    EXPECT_TRUE (w.outLevelSlider->getSliderSnapsToMousePosition());

    pumpMessages (200);
    const auto shot = test_artefacts::screenshot (w, "main-window-settings-open");
    EXPECT_TRUE (shot.existsAsFile());

    // Closing it times the closing; opening it again resets that.
    w.showSettings();
    ASSERT_TRUE (gone (w.settingsCalloutBox));
    // The closing time may be noted only after the box has gone, so it is waited for. The reset on
    // reopening is checked straight away.
    EXPECT_TRUE (pumpUntil ([&w] { return w.settingsClosedTime != 0; }, 2000));
    w.showSettings();
    EXPECT_EQ (w.settingsClosedTime, 0u);
    EXPECT_EQ (neighbours->optionsViewsMade, 1);
    EXPECT_EQ (options->updates, (std::vector<bool> { false, false }));
}

//==============================================================================
TEST_F (MainWindowCallouts, GroupMenuListsItsThreeActionsAtTheMenuButton)
{
    auto& w = *window;
    w.showGroupMenu();
    auto* chooser = openChooser();
    ASSERT_NE (chooser, nullptr);
    const auto& items = chooser->getItems();
    ASSERT_EQ (items.size(), 3);
    EXPECT_EQ (items[0].name, "Copy Group Link");
    EXPECT_FALSE (items[0].separator);
    EXPECT_EQ (items[1].name, "Group Latency Match...");
    EXPECT_TRUE (items[1].separator);
    EXPECT_EQ (items[2].name, "Suggest New Group...");
    EXPECT_TRUE (items[2].separator);
    // No row is selected beforehand.
    EXPECT_EQ (chooser->getCurrentRow(), -1);
    EXPECT_EQ (chooser->getMaxHeight(), w.getHeight() - 30);

    // The other two choices open the group call-outs.
    ASSERT_TRUE (chooser->onSelected);
    // The handler is called directly, and no messages are pumped between the calls, so the chooser
    // isn't deleted by a posted dismissal while still in use.
    chooser->onSelected (chooser, 1);
    EXPECT_NE (w.latencyMatchCalloutBox, nullptr);
    chooser->onSelected (chooser, 2);
    EXPECT_NE (w.suggestGroupCalloutBox, nullptr);
    chooser->onSelected (chooser, 7);   // nothing
}

TEST_F (MainWindowCallouts, CopyGroupLinkShowsItsTipOnlyWhenTheConnectPanelCopiedALink)
{
    auto& w = *window;
    for (const bool copied : { false, true })
    {
        SCOPED_TRACE (copied ? "copied" : "not copied");
        neighbours->connect->copyResult = copied;
        neighbours->connect->copies.clear();
        // A tip left visible from before would be mistaken for one shown in this round.
        if (w.popTip != nullptr)
            w.popTip->setVisible (false);

        w.showGroupMenu();
        auto* chooser = openChooser();
        ASSERT_NE (chooser, nullptr);
        letTheBoxSettle();

        // A real click on the first row.
        juce::ListBox* list = nullptr;
        for (auto* child : chooser->getChildren())
            if (auto* l = dynamic_cast<juce::ListBox*> (child))
                list = l;
        ASSERT_NE (list, nullptr);
        // True gives the row's position relative to the list itself, the coordinates the click
        // takes.
        const auto row = list->getRowPosition (0, true);
        ASSERT_TRUE (x11_input::click (*list, row.getCentre()));
        ASSERT_TRUE (pumpUntil ([this] { return ! neighbours->connect->copies.empty(); }, 3000));
        EXPECT_EQ (neighbours->connect->copies, (std::vector<std::pair<bool, bool>> { { true, false } }));
        // Lets the tip appear after the copy, or gives an unwanted one the chance to show itself.
        pumpMessages (100);

        const bool tipShows = w.popTip != nullptr && w.popTip->isVisible();
        EXPECT_EQ (tipShows, copied);
        if (copied)
        {
            const auto button = w.getLocalArea (w.groupMenuButton.get(), w.groupMenuButton->getLocalBounds());
            const auto tip = w.popTip->getBounds();
            // Above or below the button, pointing at it.
            EXPECT_TRUE (tip.getCentreY() <= button.getY() || tip.getCentreY() >= button.getBottom())
                << tip.toString() << " at " << button.toString();
            // The tip's centre must fall within the button's width, give or take 2 pixels: a
            // button 40 wide allows 22 either way.
            EXPECT_NEAR (tip.getCentreX(), button.getCentreX(), button.getWidth() / 2 + 2) << tip.toString();
        }
        // A menu still closing would be found by the next round's search in place of the new one.
        ASSERT_TRUE (pumpUntil ([this] { return openChooser() == nullptr; }, 3000));
    }
}

//==============================================================================
TEST_F (MainWindowCallouts, ANewPopTipReplacesTheOneShowingAndATimeOutEndsIt)
{
    auto& w = *window;
    // A time of 0 means no time-out, so this tip stays until something replaces or hides it.
    w.showPopTip ("Short", 0, w.settingsButton.get());
    ASSERT_NE (w.popTip, nullptr);
    auto* first = w.popTip.get();
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getParentComponent(), &w);
    const auto firstBounds = first->getBounds();

    // A second tip at another place: the same bubble moves there with the new, longer text.
    w.showPopTip ("A much longer message than the first one, to make the bubble wider", 0, w.groupMenuButton.get());
    EXPECT_EQ (w.popTip.get(), first);
    EXPECT_EQ (bubblesOnWindow(), 1);
    EXPECT_TRUE (first->isVisible());
    EXPECT_NE (first->getBounds(), firstBounds);
    EXPECT_GT (first->getWidth(), firstBounds.getWidth());
    EXPECT_LE (first->getWidth(), 256 + 100) << "the text wraps at 256 pixels";

    // Without a target: the window's top centre.
    w.showPopTip ("Top", 0, nullptr);
    EXPECT_NEAR (first->getBounds().getCentreX(), w.getWidth() / 2, 3);
    EXPECT_LE (first->getY(), 40);

    // A time-out fades it away on its own.
    w.showPopTip ("Soon gone", 300, w.settingsButton.get());
    EXPECT_TRUE (first->isVisible());
    EXPECT_TRUE (pumpUntil ([first] { return ! first->isVisible(); }, 5000));
}

TEST_F (MainWindowCallouts, TheTooltipWindowKeepsQuietWhilePopTipShows)
{
    auto& w = *window;
    auto& control = *w.inMuteButton;
    // With an empty tooltip, the silenced and the normal answer would be the same.
    ASSERT_TRUE (control.getTooltip().isNotEmpty());

    w.tooltipWindow = std::make_unique<Editor::CustomTooltipWindow> (&w, &w);
    auto& tips = *w.tooltipWindow;
    EXPECT_EQ (tips.getTipFor (control), control.getTooltip()) << "no pop tip made yet";

    w.showPopTip ("Hello", 0, w.settingsButton.get());
    EXPECT_EQ (tips.getTipFor (control), "");

    // The pop tip is hidden but still exists, so it is its visibility that silences tooltips.
    w.popTip->setVisible (false);
    EXPECT_EQ (tips.getTipFor (control), control.getTooltip());

    // Hovering the control: no tooltip while the pop tip shows, the control's once it is gone.
    const auto shows = [&tips] { return tips.isVisible() && tips.getParentComponent() != nullptr; };
    w.showPopTip ("Hello again", 0, w.settingsButton.get());
    ASSERT_TRUE (x11_input::moveTo (control, control.getLocalBounds().getCentre()));
    pumpMessages (1500);
    EXPECT_FALSE (shows()) << "a tooltip over the pop tip";
    w.popTip->setVisible (false);
    // One pixel to the side, since moving the pointer to where it already is produces no mouse
    // movement.
    ASSERT_TRUE (x11_input::moveTo (control, control.getLocalBounds().getCentre() + juce::Point<int> (1, 0)));
    EXPECT_TRUE (pumpUntil (shows, 4000)) << "no tooltip once the pop tip is gone";

    // A tooltip window that is not the window's own leaves the window's alone when it goes.
    {
        Editor::CustomTooltipWindow other (&w, &w);
    }
    EXPECT_EQ (w.tooltipWindow.get(), &tips);
    // Ends the life of what tips refers to, so it comes after the last use.
    w.tooltipWindow.reset();
}

} // namespace
