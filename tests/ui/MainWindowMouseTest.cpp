// The main window's own mouse handling on the real window under Xvfb: the title opening the
// settings panel on release and not reopening it within a second of its closing, the Settings
// button's press remembering an open (or just closed) panel, a meter click clearing every
// meter's clip and peak hold, a disabled push-to-talk button doing nothing, the "Reverb" label
// switching the main reverb, and the slider-snap option on sliders wider than 60 pixels.
#include "VelorinPluginEditor.h"

#include "focused_main_window.h"

#include <gtest/gtest.h>

namespace {

using Editor = VelorinAudioProcessorEditor;

// Fixture for two kinds of test. Some send real presses through the X server and pump messages
// until the window reacts. Others call mouseDown and mouseUp directly with an event from eventOn
// and set the clock by hand, so limits of a single millisecond can be checked without waiting.
struct MainWindowMouse : FocusedMainWindow
{
    // Unsigned 32 bits like the real counter, so sums and differences wrap at 2^32 just as they do
    // in the window.
    juce::uint32 now = 50000;   ///< what the window's millisecond counter reads

    void SetUp() override
    {
        FocusedMainWindow::SetUp();
        // The lambda reads the member at each call, so a test moves the window's clock by
        // assigning now.
        window->millisecondCounter = [this] { return now; };
    }

    /** A press or release the framework would hand the window for the component. */
    static juce::MouseEvent eventOn (juce::Component& component)
    {
        // The event position is relative to the component, which is passed as both the event's
        // component and its originator. The window's handlers can therefore tell what was pressed
        // although the test calls them directly.
        const auto centre = component.getLocalBounds().getCentre().toFloat();
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, t, centre, t, 1, false);
    }

    // Values are normalised to 0 to 1, so a switch reads 0 or 1. The id must name an existing
    // parameter, because the pointer is used without a check.
    float parameter (const juce::String& id) const
    {
        return engine->getValueTreeState().getParameter (id)->getValue();
    }

    void setParameter (const juce::String& id, float value)
    {
        engine->getValueTreeState().getParameter (id)->setValueNotifyingHost (value);
    }

    /** A loud block into a meter source, so that it shows a clip and a held peak. */
    static void overload (foleys::LevelMeterSource& source)
    {
        // A source that was never sized has no channels, and the block built below would be empty.
        // The row sources in the meter test start that way.
        if (source.getNumChannels() == 0)
            source.resize (2, 8);
        juce::AudioBuffer<float> loud (source.getNumChannels(), 64);
        for (int c = 0; c < loud.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (loud.getWritePointer (c), 1.5f, loud.getNumSamples());
        // Samples of 1.5 lie above full scale at 1.0, so one block sets both the clip flag and a
        // peak above 1. The assertions below prove there is something to clear.
        source.measureBlock (loud);
        ASSERT_TRUE (source.getClipFlag (0));
        ASSERT_GT (source.getMaxOverallLevel (0), 1.0f);
    }

    // Checks each channel the source has. A source without channels would pass unexamined, so
    // overload must have run on it first.
    static void expectCleared (const foleys::LevelMeterSource& source, const char* which)
    {
        for (int c = 0; c < source.getNumChannels(); ++c)
        {
            EXPECT_FALSE (source.getClipFlag (c)) << which << " channel " << c;
            // The limit sits just above -100 dB, where decibelsToGain returns exactly 0. With a
            // limit of 0 the comparison could not hold even for a fully cleared peak.
            EXPECT_LT (source.getMaxOverallLevel (c), juce::Decibels::decibelsToGain (-99.0f)) << which << " channel " << c;
        }
    }
};

//==============================================================================
TEST_F (MainWindowMouse, ATitleClickOpensTheSettingsOnReleaseAndAClickWhileOpenClosesItForGood)
{
    auto& w = *window;
    // Real clicks take real time, so the fixture's standing clock is replaced by the system's
    // counter.
    window->millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };
    auto& title = *w.titleLabel;
    const auto point = title.getLocalBounds().getCentre();
    // Makes sure no other component covers the title at this point, or the click would test
    // something else.
    ASSERT_EQ (w.getComponentAt (w.getLocalPoint (&title, point)), &title);

    // The press alone opens nothing; the release does.
    ASSERT_TRUE (x11_input::moveTo (title, point));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    // Time for a panel wrongly opened by the press to appear before the check.
    pumpMessages (200);
    EXPECT_EQ (w.settingsCalloutBox, nullptr);
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (pumpUntil ([&w] { return w.settingsCalloutBox != nullptr; }, 3000));

    // A click on the title while it is open closes it, and the release does not reopen it.
    letTheBoxSettle();
    ASSERT_TRUE (x11_input::click (title, point));
    EXPECT_TRUE (gone (w.settingsCalloutBox));
    // A reopening could arrive late through the message loop, so the box is checked again after a
    // while.
    pumpMessages (600);
    EXPECT_EQ (w.settingsCalloutBox, nullptr);
    EXPECT_NE (w.settingsClosedTime, 0u);
}

TEST_F (MainWindowMouse, AReleaseOnTheTitleReopensTheSettingsOnlyMoreThanASecondAfterTheyClosed)
{
    auto& w = *window;
    struct Case { juce::uint32 closedAt, releasedAfter; bool reopens; };
    // The limit is strict: 1000 ms is still too soon, 1001 is enough. In the wrapping rows the
    // closing is 256 ms before the counter returns to 0, so a release 500 ms later reads 244, and
    // only the unsigned difference 244 - 0xffffff00 gives 500 again.
    const Case cases[] = {
        { 50000, 0, false },
        { 50000, 1000, false },
        { 50000, 1001, true },
        { 50000, 5000, true },
        { 0xffffff00u, 500, false },    // the counter wraps in between
        { 0xffffff00u, 1001, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("closed at " + juce::String (c.closedAt) + ", released " + juce::String (c.releasedAfter) + " ms later");
        // Set before the press, since the closing is stamped with this clock.
        now = c.closedAt;
        w.showSettings();
        ASSERT_NE (w.settingsCalloutBox, nullptr);

        // The press on the title closes the open panel.
        w.mouseDown (eventOn (*w.titleLabel));
        EXPECT_TRUE (w.settingsWasShowing);
        EXPECT_EQ (w.settingsCalloutBox, nullptr);
        // The box pointer is already null here, but the options view leaves its call-out later,
        // and that is the moment the closing is timed. Moving the clock before then would stamp
        // the wrong time.
        ASSERT_TRUE (pumpUntil ([&w] { return w.optionsView->getParentComponent() == nullptr; }, 3000));

        now = c.closedAt + c.releasedAfter;
        w.mouseUp (eventOn (*w.titleLabel));
        EXPECT_EQ (w.settingsCalloutBox != nullptr, c.reopens);
        // showSettings closes a panel that is open, so the next case starts without one.
        if (w.settingsCalloutBox != nullptr)
            w.showSettings();
        ASSERT_TRUE (gone (w.settingsCalloutBox));
        pumpMessages (30);
    }

    // With no panel open, the press forgets the last closing and the release opens it.
    now = 90000;
    // One millisecond before the press: if the press kept this time, the release would count as
    // too soon and open nothing.
    w.settingsClosedTime = 89999;
    w.mouseDown (eventOn (*w.titleLabel));
    EXPECT_FALSE (w.settingsWasShowing);
    EXPECT_EQ (w.settingsClosedTime, 0u);
    w.mouseUp (eventOn (*w.titleLabel));
    EXPECT_NE (w.settingsCalloutBox, nullptr);
}

TEST_F (MainWindowMouse, APressOnTheSettingsButtonNotesAnOpenPanelOrOneClosedLessThanHalfASecondAgo)
{
    auto& w = *window;
    struct Case { const char* name; juce::uint32 closedAt, pressedAt; bool open, wasShowing; };
    // Zero stands for no closing, so a press at 100 does not count as 100 ms after one. Across the
    // wrap, 0xffffff80 is 128 ms before zero and 0x100 is 256 ms after it, 384 ms in all and under
    // the limit of 500. The last row is over a million milliseconds apart.
    const Case cases[] = {
        { "open", 0, 1000, true, true },
        { "never closed", 0, 100, false, false },
        { "closed 499 ms before", 40000, 40499, false, true },
        { "closed 500 ms before", 40000, 40500, false, false },
        { "closed across the wrap", 0xffffff80u, 0x00000100u, false, true },
        { "closed long before the wrap", 0xfff00000u, 0x00000100u, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.open)
        {
            w.showSettings();
            ASSERT_NE (w.settingsCalloutBox, nullptr);
        }
        // Written after the panel is opened, and over whatever time an earlier case's closing
        // left.
        w.settingsClosedTime = c.closedAt;
        // Starts at the opposite of the expected value, so the press has to write the flag in both
        // directions.
        w.settingsWasShowing = ! c.wasShowing;
        now = c.pressedAt;
        w.mouseDown (eventOn (*w.settingsButton));
        EXPECT_EQ (w.settingsWasShowing, c.wasShowing);
        if (c.open)
        {
            EXPECT_NE (w.settingsCalloutBox, nullptr) << "the button's press leaves the panel to its click";
            w.showSettings();
            ASSERT_TRUE (gone (w.settingsCalloutBox));
        }
    }
}

//==============================================================================
TEST_F (MainWindowMouse, AClickOnEitherMainMeterClearsEveryMetersClipAndPeakHold)
{
    auto& w = *window;
    auto& peers = *neighbours->peers;
    peers.engine = nullptr;   // keeps its two rows through the window's refreshes
    peers.rows = 2;
    // Declared before the meters that point at them, so they are destroyed after them.
    foleys::LevelMeterSource rowSources[2];
    foleys::LevelMeter rowMeters[2];
    RecordingChannelGroupsView rowStrips[2];
    for (int r = 0; r < 2; ++r)
    {
        rowMeters[r].setMeterSource (&rowSources[r]);
        peers.rowMeters.push_back (&rowMeters[r]);
        peers.rowStrips.push_back (&rowStrips[r]);
    }

    auto& send = engine->getSendMeterSource();
    auto& output = engine->getOutputMeterSource();
    int clears = 0;
    for (auto* meter : { w.inputMeter.get(), w.outputMeter.get() })
    {
        SCOPED_TRACE (meter == w.inputMeter.get() ? "input meter" : "output meter");
        // Loaded afresh for each meter, so the second click cannot pass on what the first one
        // cleared.
        for (auto* source : { &send, &output, &rowSources[0], &rowSources[1] })
            overload (*source);

        ASSERT_TRUE (meter->isShowing());
        const auto point = meter->getLocalBounds().getCentre();
        ASSERT_EQ (w.getComponentAt (w.getLocalPoint (meter, point)), meter);
        ASSERT_TRUE (x11_input::click (*meter, point));
        ++clears;
        // The click arrives through the X server, so the mixer's counter is awaited. It then
        // equals the number of clicks so far, one clearing for each.
        ASSERT_TRUE (pumpUntil ([&] { return neighbours->inputMixer->clipClears == clears; }, 3000));

        expectCleared (send, "send meter");
        expectCleared (output, "output meter");
        expectCleared (rowSources[0], "first row");
        expectCleared (rowSources[1], "second row");
        EXPECT_EQ (rowStrips[0].clipClears, clears);
        EXPECT_EQ (rowStrips[1].clipClears, clears);
    }
    // The neighbour holds pointers to this test's local meters and strips and outlives them, so
    // the lists are emptied before they go.
    peers.rowMeters.clear();
    peers.rowStrips.clear();
    peers.rows = 0;
}

TEST_F (MainWindowMouse, ADisabledPushToTalkButtonLeavesSendingAndReceivingAsTheyAre)
{
    auto& w = *window;
    auto& button = *w.pushToTalkButton;
    auto* parent = button.getParentComponent();
    ASSERT_NE (parent, nullptr);
    // With sending muted, a press that wrongly started a talk would show at once, as talking turns
    // this mute off.
    setParameter ("mastsendmute", 1.0f);
    setParameter ("mastrecvmute", 1.0f);

    // A JUCE component also counts as disabled when its parent is, so both ways are tried. The
    // cast gives the list a single pointer type.
    for (auto* disabled : { (juce::Component*) &button, parent })
    {
        SCOPED_TRACE (disabled == &button ? "button disabled" : "enclosing component disabled");
        disabled->setEnabled (false);
        ASSERT_FALSE (button.isEnabled());

        w.mouseDown (eventOn (button));
        EXPECT_EQ (parameter ("mastsendmute"), 1.0f);
        EXPECT_EQ (parameter ("mastrecvmute"), 1.0f);
        EXPECT_FALSE (w.pushToTalkKeyActive);
        w.mouseUp (eventOn (button));
        EXPECT_EQ (parameter ("mastsendmute"), 1.0f);
        EXPECT_EQ (parameter ("mastrecvmute"), 1.0f);

        // Enabled again, so that in the second round only the parent is disabled.
        disabled->setEnabled (true);
    }
}

TEST_F (MainWindowMouse, HoldingThePushToTalkButtonTalksAndTheReleasePutsTheMutesBack)
{
    // The button shows while sending is muted.
    auto& w = *window;
    auto& button = *w.pushToTalkButton;
    setParameter ("mastsendmute", 1.0f);
    // The opposite of the send mute, so a talk must flip both parameters and the release must flip
    // both back.
    setParameter ("mastrecvmute", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return button.isShowing(); }, 3000));

    // A real press held on the button: the others muted, our sound sent, the button kept.
    ASSERT_TRUE (x11_input::moveTo (button, button.getLocalBounds().getCentre()));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return parameter ("mastrecvmute") > 0.5f && parameter ("mastsendmute") < 0.5f; }, 3000));
    // Long enough for the window to notice that sending is on, which would normally hide the
    // button.
    pumpMessages (300);
    EXPECT_TRUE (button.isShowing()) << "held, it stays although sending is on";

    // Released: the mutes from before the talk.
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return parameter ("mastrecvmute") < 0.5f && parameter ("mastsendmute") > 0.5f; }, 3000));
}

TEST_F (MainWindowMouse, AClickOnTheReverbLabelSwitchesTheMainReverbLikeItsPowerButton)
{
    auto& w = *window;
    w.showEffectsConfig (true);
    ASSERT_NE (w.effectsCalloutBox, nullptr);
    auto& label = *w.reverbTitleLabel;
    ASSERT_TRUE (label.isShowing());
    const auto point = label.getLocalBounds().getCentre();

    const float start = parameter ("mainreverbenabled");
    // Two clicks, there and back: from 0 the parameter goes to 1 and then to 0, which also leaves
    // it as it was found.
    for (const float expected : { 1.0f - start, start })
    {
        ASSERT_TRUE (x11_input::click (label, point));
        EXPECT_TRUE (pumpUntil ([&] { return parameter ("mainreverbenabled") == expected; }, 3000));
        EXPECT_EQ (w.reverbEnableButton->getToggleState(), expected > 0.5f);
    }
    EXPECT_NE (w.effectsCalloutBox, nullptr) << "a click inside the panel leaves it open";
}

//==============================================================================
TEST_F (MainWindowMouse, SliderSnapTakesTheOptionOnSlidersWiderThanSixtyPixelsOnly)
{
    auto& w = *window;
    auto& peers = *neighbours->peers;
    peers.engine = nullptr;
    peers.rows = 1;
    RecordingChannelGroupsView rowStrips;
    peers.rowStrips.push_back (&rowStrips);
    juce::Slider mixerSlider, rowSlider;
    // These sliders belong to the test and are not in the window, so updateSliderSnap can reach
    // them only through its neighbours.
    neighbours->inputMixer->sliders.push_back (&mixerSlider);
    rowStrips.sliders.push_back (&rowSlider);

    struct Case { bool option; int width; bool snaps; };
    const Case cases[] = { { true, 60, false }, { true, 61, true }, { false, 60, false }, { false, 61, false },
                           { true, 0, false }, { true, 400, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("option ") + (c.option ? "on" : "off") + ", " + juce::String (c.width) + " px");
        engine->setSliderSnapToMouse (c.option);
        for (auto* slider : { w.outLevelSlider.get(), w.monitorLevelSlider.get(), &mixerSlider, &rowSlider })
        {
            slider->setSize (c.width, 20);
            // Preset to the wrong answer, so a slider that updateSliderSnap skips fails the check.
            slider->setSliderSnapsToMousePosition (! c.snaps);
        }
        w.updateSliderSnap();
        EXPECT_EQ (w.outLevelSlider->getSliderSnapsToMousePosition(), c.snaps);
        EXPECT_EQ (w.monitorLevelSlider->getSliderSnapsToMousePosition(), c.snaps);
        EXPECT_EQ (mixerSlider.getSliderSnapsToMousePosition(), c.snaps) << "input mixer";
        EXPECT_EQ (rowSlider.getSliderSnapsToMousePosition(), c.snaps) << "peer row";
    }

    // Every layout applies it to the widths it gave.
    engine->setSliderSnapToMouse (true);
    w.outLevelSlider->setSliderSnapsToMousePosition (false);
    w.setSize (900, 640);
    // setSize lays out only when the size changes, so this call ensures a layout even if the
    // window already had that size.
    w.resized();
    EXPECT_EQ (w.outLevelSlider->getSliderSnapsToMousePosition(), w.outLevelSlider->getWidth() > 60)
        << w.outLevelSlider->getWidth();
    // Rules out the case where the slider is narrow and the comparison above holds with both sides
    // false.
    EXPECT_TRUE (w.outLevelSlider->getWidth() > 60);

    // The sliders and the strip are locals, so the neighbours must let go of them before the test
    // returns.
    neighbours->inputMixer->sliders.clear();
    peers.rowStrips.clear();
    peers.rows = 0;
}

} // namespace
