// The input mixer: slider text forms, the strips it makes for the engine's input groups on
// devices of 1, 2 and 8 inputs, what each strip shows, and name editing (sending the layout to
// the peers only when the name changed, Escape putting the stored name back).
#include "ChannelGroupsViewTestSupport.h"
#include "SoundboardChannelProcessor.h"
#include "EngineNetworkTestSupport.h"
#include "message_pump.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace strips_test;
using engine_net::RawUdp;

//==============================================================================
// Text forms

TEST (ChannelGroupsText, LevelTextsByModeAndSlider)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    setInputGroups (*p, { { 0, 1 } });
    const int peer = addPeer (*p, 41401, "ann", 1, { { 0, 1 } });

    // The input view makes its strips in its constructor, so the groups must be in the engine
    // before this line. The peer view has to be told its peer first and is then rebuilt
    // explicitly.
    ChannelGroupsView input (*p, false);
    ChannelGroupsView peerView (*p, true);
    peerView.setPeerMode (true, peer);
    peerView.rebuildChannelViews (false);

    auto& inLevel = *input.channelViews[0]->levelSlider;
    auto& inMonitor = *input.channelViews[0]->monitorSlider;
    auto& peerLevel = *peerView.mainChannelView->levelSlider;

    // The slider value is a linear gain shown as decibels, 20 * log10 (gain): 2.0 is +6.02 and
    // shows as +6.0, 0.5 shows as -6.0, and zero has no finite value and shows as -INF. The sign
    // is written even for +0.0.
    struct Case
    {
        juce::Slider* slider;
        double value;
        const char* text;
    } cases[] = {
        { &inLevel, 0.0, "Pre Level: -INF dB" },   { &inLevel, 1.0, "Pre Level: +0.0 dB" },
        { &inLevel, 2.0, "Pre Level: +6.0 dB" },   { &inLevel, 0.5, "Pre Level: -6.0 dB" },
        { &inMonitor, 1.0, "Monitor: +0.0 dB" },   { &peerLevel, 0.0, "Level: -INF dB" },
        { &peerLevel, 1.0, "Level: +0.0 dB" },     { &peerLevel, 2.0, "Level: +6.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.slider->getTextFromValue (c.value), c.text) << c.value;

    // JUCE's decibel conversion treats -100 dB as silence by default, so it gives a gain of
    // exactly 0, the same as the -INF text.
    EXPECT_EQ (inLevel.getValueFromText ("-100"), 0.0);
    EXPECT_EQ (inLevel.getValueFromText ("-INF dB"), 0.0);
    // Text and value do not round-trip exactly: 2.0 shows as +6.0, but 6 dB read back is
    // 10^(6/20), about 1.995.
    EXPECT_NEAR (inLevel.getValueFromText ("6"), 1.995, 0.001);
    EXPECT_NEAR (inLevel.getValueFromText ("Pre Level: -6.0 dB"), 0.501, 0.001);

    // A typed value goes through the slider's range: at most 2 on a level slider.
    inLevel.setValue (inLevel.getValueFromText ("12"), juce::dontSendNotification);
    // 12 dB is a gain of about 3.98, which the slider cuts to its maximum.
    EXPECT_EQ (inLevel.getValue(), 2.0);

    // A level slider can boost up to a gain of 2, about +6 dB, while a monitor slider can only
    // lower. A double click takes either one back to unity.
    EXPECT_EQ (inLevel.getMaximum(), 2.0);
    EXPECT_EQ (inMonitor.getMaximum(), 1.0);
    EXPECT_EQ (inLevel.getDoubleClickReturnValue(), 1.0);
    EXPECT_EQ (inMonitor.getDoubleClickReturnValue(), 1.0);
}

TEST (ChannelGroupsText, PanTextsAndRanges)
{
    // The text shows a whole percentage without its sign, and the side as a letter: -0.5 becomes
    // 50% L. Half a percent to either side still counts as centre, while -0.014 is far enough out
    // to show 1% L.
    struct PanCase
    {
        double value;
        const char* text;
    } panCases[] = { { 0.005, "Pan: Center" }, { -0.005, "Pan: Center" }, { -0.5, "Pan: 50% L" },
                     { 0.25, "Pan: 25% R" },   { 1.0, "Pan: 100% R" },    { -0.014, "Pan: 1% L" } };
    for (const auto& c : panCases)
        EXPECT_EQ (ChannelGroupsView::panToText (c.value), c.text) << c.value;

    // The typed number is a percentage, so 25 becomes 0.25, and a minus sign puts it on the left.
    // Text without a number gives 0, the centre.
    EXPECT_DOUBLE_EQ (ChannelGroupsView::panFromText ("25"), 0.25);
    EXPECT_DOUBLE_EQ (ChannelGroupsView::panFromText ("-40"), -0.4);
    EXPECT_DOUBLE_EQ (ChannelGroupsView::panFromText ("Pan: 40% L"), 0.4);   // the letters are not read
    EXPECT_DOUBLE_EQ (ChannelGroupsView::panFromText ("nothing"), 0.0);

    // Starts count from 0 but the text counts from 1: start 2 with three channels is channels 2, 3
    // and 4, shown as 3-5. A single channel has no dash.
    struct RangeCase
    {
        int start, count;
        const char* text;
    } ranges[] = { { 0, 1, "1" }, { 0, 2, "1-2" }, { 2, 3, "3-5" }, { 7, 1, "8" } };
    for (const auto& c : ranges)
        EXPECT_EQ (ChannelGroupsView::rangeText (c.start, c.count), c.text);
}

//==============================================================================
// The input mixer's strips

TEST (ChannelGroupsInput, NoGroupsShowsHeaderFixedStripsAndBackdrop)
{
    TempHome home;
    auto p = engineWithChannels (1, 2);
    setInputGroups (*p, {});
    ChannelGroupsView view (*p, false);
    view.rebuildChannelViews (false);

    EXPECT_EQ (view.getName(), "pcv");
    EXPECT_EQ (view.channelViews.size(), 0);
    for (auto* b : { view.addButton.get(), view.clearButton.get(), view.inReverbButton.get(), view.monDelayButton.get() })
        EXPECT_TRUE (b->isVisible()) << b->getButtonText();
    EXPECT_TRUE (view.specialStripsBackdrop->isVisible());
    EXPECT_EQ (view.metChannelView->nameLabel->getText(), "Metronome");
    EXPECT_EQ (view.filePlaybackChannelView->nameLabel->getText(), "File Playback");
    EXPECT_EQ (view.soundboardChannelView->nameLabel->getText(), "Soundboard");
    // The fixed strips are of the same class as the channel strips, so the controls that do not
    // apply to them have to be hidden explicitly.
    for (auto* s : { view.metChannelView.get(), view.filePlaybackChannelView.get(), view.soundboardChannelView.get() })
    {
        EXPECT_EQ (s->getParentComponent(), &view);
        EXPECT_FALSE (s->muteButton->isVisible());
        EXPECT_FALSE (s->soloButton->isVisible());
        EXPECT_FALSE (s->fxButton->isVisible());
        EXPECT_TRUE (s->monitorSlider->isVisible());
        EXPECT_TRUE (s->drawTopLine);
    }
    // Of the two checked here, the metronome's strip offers pan and the file playback's does not.
    EXPECT_TRUE (view.metChannelView->panSlider->isVisible());
    EXPECT_FALSE (view.filePlaybackChannelView->panSlider->isVisible());

    // "Monitor Delay" follows the fixed strips when there is no group.
    EXPECT_FALSE (view.monDelayButton->getToggleState());
    TeskAudio::DelayParams delay;
    // The current parameters are read first and one field is changed, so the rest of the delay
    // settings go back as they were.
    p->getMetronomeMonitorDelayParams (delay);
    delay.enabled = true;
    p->setMetronomeMonitorDelayParams (delay);
    // The engine was changed behind the view's back, so the buttons take on the new state at this
    // refresh.
    view.updateChannelViews();
    EXPECT_TRUE (view.monDelayButton->getToggleState());
    EXPECT_TRUE (view.metChannelView->monFxButton->getToggleState());
}

TEST (ChannelGroupsInput, InputButtonTextsByDevice)
{
    TempHome home;
    // The texts are listed per strip, not per group. The first strip shows the range of the whole
    // group and the following ones their own channel, so { 2, 3 } gives 3-5, 4 and 5. On two
    // inputs a group starting at channel 4 has nothing to show and gives dashes.
    struct Case
    {
        int inputs;
        std::vector<std::pair<int, int>> groups;
        std::vector<const char*> texts;
    } cases[] = {
        { 1, { { 0, 1 } }, { "1" } },
        { 2, { { 0, 2 } }, { "1-2", "2" } },
        { 2, { { 4, 1 } }, { "--" } },
        { 8, { { 2, 3 }, { 7, 1 } }, { "3-5", "4", "5", "8" } },
    };
    for (const auto& c : cases)
    {
        auto p = engineWithChannels (c.inputs, 2);
        setInputGroups (*p, c.groups);
        ChannelGroupsView view (*p, false);
        // One strip per channel is expected, the sum of the group counts. It is a fatal check
        // because the loop below indexes by the expected texts.
        ASSERT_EQ (view.channelViews.size(), (int) c.texts.size()) << c.inputs;
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ (view.channelViews[(int) i]->inputButton->getButtonText(), c.texts[i]) << c.inputs << " strip " << i;
    }
}

TEST (ChannelGroupsInput, FirstInputOfAGroupBeyondTheDeviceIsShownAsDashes)
{
    TempHome home;
    auto p = engineWithChannels (1, 2);
    // The group is one channel wider than the device, and a strip is still made for the missing
    // channel.
    setInputGroups (*p, { { 0, 2 } });
    ChannelGroupsView view (*p, false);
    ASSERT_EQ (view.channelViews.size(), 2);
    // channel 1 of the device exists, so the group's range is shown; the second lies beyond it
    EXPECT_EQ (view.channelViews[0]->inputButton->getButtonText(), "1-2");
    EXPECT_EQ (view.channelViews[1]->inputButton->getButtonText(), "--");
}

TEST (ChannelGroupsInput, StripControlsFollowTheGroups)
{
    TempHome home;
    auto p = engineWithChannels (8, 2);
    // Three channels and then one give strips 0 to 2 for group 0 and strip 3 for group 1, so the
    // first strips of the groups are 0 and 3.
    setInputGroups (*p, { { 0, 3 }, { 3, 1 } });
    p->setInputGroupName (0, "Keys");
    p->setInputGroupMuted (0, true);
    p->setInputGroupGain (1, 0.5f);
    ChannelGroupsView view (*p, false);
    ASSERT_EQ (view.channelViews.size(), 4);

    const auto strips = stripsOf (view);
    for (int i = 0; i < 4; ++i)
    {
        const bool first = i == 0 || i == 3;
        auto& s = *strips[(size_t) i];
        EXPECT_EQ (s.groupIndex, i < 3 ? 0 : 1);
        // The channel index counts within the group, not on the device: strip 3 sits on device
        // channel 3 but is channel 0 of its group.
        EXPECT_EQ (s.channelIndex, i < 3 ? i : 0);
        EXPECT_EQ (s.groupChannelCount, i < 3 ? 3 : 1);
        EXPECT_EQ (s.drawTopLine, first);
        // These controls act on the whole group, so they show on its first strip and are hidden on
        // the others. The casts give the braced list one common element type, which the loop needs
        // to deduce it.
        for (juce::Component* c : { (juce::Component*) s.levelSlider.get(), (juce::Component*) s.muteButton.get(),
                                    (juce::Component*) s.soloButton.get(), (juce::Component*) s.destButton.get(),
                                    (juce::Component*) s.monFxButton.get(), (juce::Component*) s.nameEditor.get(),
                                    (juce::Component*) s.inputButton.get() })
            EXPECT_EQ (c->isVisible(), first) << "strip " << i << " " << c->getName();
        // An input group's name is edited in place, so the editor takes the spot of the plain
        // label. The meter is checked on all four strips because each channel has its own signal.
        EXPECT_FALSE (s.nameLabel->isVisible());
        EXPECT_FALSE (s.monoButton->isVisible());
        EXPECT_TRUE (s.meter->isVisible());
    }
    // FX only for groups of one or two channels
    EXPECT_FALSE (strips[0]->fxButton->isVisible());
    EXPECT_TRUE (strips[3]->fxButton->isVisible());
    EXPECT_EQ (strips[0]->nameEditor->getText(), "Keys");
    EXPECT_TRUE (strips[0]->muteButton->getToggleState());
    EXPECT_FALSE (strips[3]->muteButton->getToggleState());
    EXPECT_FLOAT_EQ ((float) strips[3]->levelSlider->getValue(), 0.5f);
    EXPECT_EQ (strips[0]->panSlider->getName(), "firstpan1");
    EXPECT_EQ (strips[1]->panSlider->getName(), "pan1");

    // effects light FX
    EXPECT_FALSE (strips[3]->fxButton->getToggleState());
    // Inverting the polarity counts as an effect in use, which is enough to light the button at
    // the next refresh.
    p->setInputGroupPolarityInvert (1, true);
    view.updateChannelViews();
    EXPECT_TRUE (strips[3]->fxButton->getToggleState());
}

TEST (ChannelGroupsInput, PanShownAndHiddenByDestinationAndSendChannels)
{
    TempHome home;
    // In these cases pan shows when the monitor destination is stereo, or when exactly two
    // channels are sent. Sending eight hides it just as sending one does, so more channels do not
    // mean that pan applies.
    struct Case
    {
        int inputs;
        std::vector<std::pair<int, int>> groups;
        int destCount;
        int sendChoice;   // 0 match inputs, 1 mono, 2 stereo
        bool shown;
    } cases[] = {
        { 8, { { 0, 2 } }, 2, 0, true },    // stereo monitor destination
        { 8, { { 0, 1 } }, 1, 0, false },   // mono destination, eight send channels
        { 8, { { 0, 1 } }, 1, 2, true },    // sending stereo
        { 1, { { 0, 1 } }, 1, 0, false },   // one input: one send channel
        { 2, { { 0, 1 } }, 1, 0, true },    // two inputs: two send channels
    };
    for (const auto& c : cases)
    {
        auto p = engineWithChannels (c.inputs, 2);
        setInputGroups (*p, c.groups, c.destCount);
        // The send choice is set before the view is made, so the strips are built with it and no
        // refresh is needed.
        setParam (*p, P::paramSendChannels, (float) c.sendChoice);
        ChannelGroupsView view (*p, false);
        for (auto* s : view.channelViews)
        {
            EXPECT_EQ (s->panSlider->isVisible(), c.shown) << c.inputs << " inputs, dest " << c.destCount;
            EXPECT_EQ (s->panLabel->isVisible(), c.shown);
        }
    }
}

TEST (ChannelGroupsInput, PanDoubleClickValuesAndChannelPans)
{
    TempHome home;
    auto p = engineWithChannels (8, 2);
    setInputGroups (*p, { { 0, 1 }, { 1, 2 }, { 3, 3 } });
    p->setInputChannelPan (1, 0, -0.75f);
    p->setInputChannelPan (1, 1, 0.5f);
    // Group 2 comes after one strip and then two, so its third channel is strip 1 + 2 + 2 = 5.
    p->setInputChannelPan (2, 2, 0.25f);
    ChannelGroupsView view (*p, false);
    ASSERT_EQ (view.channelViews.size(), 6);

    // A double click returns a single channel to the centre. In wider groups the channels
    // alternate between hard left and hard right, so strips 1 and 2 give -1 and 1, and the group
    // of three gives -1, 1 and -1.
    const double returns[] = { 0.0, -1.0, 1.0, -1.0, 1.0, -1.0 };
    for (int i = 0; i < 6; ++i)
    {
        auto& pan = *view.channelViews[i]->panSlider;
        EXPECT_TRUE (pan.isDoubleClickReturnEnabled());
        EXPECT_EQ (pan.getDoubleClickReturnValue(), returns[i]) << "strip " << i;
        EXPECT_EQ (pan.getSliderStyle(), juce::Slider::LinearHorizontal);
    }
    EXPECT_FLOAT_EQ ((float) view.channelViews[1]->panSlider->getValue(), -0.75f);
    EXPECT_FLOAT_EQ ((float) view.channelViews[2]->panSlider->getValue(), 0.5f);
    EXPECT_FLOAT_EQ ((float) view.channelViews[5]->panSlider->getValue(), 0.25f);
}

TEST (ChannelGroupsInput, DestinationIsClampedToTheOutputs)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    // The group asks for four monitor channels from an engine with two outputs, so the button must
    // show the two that exist. The metronome's destination fits as it is and serves as the
    // comparison.
    setInputGroups (*p, { { 0, 1 } }, 4);
    p->setMetronomeMonitorDestStartAndCount (0, 2);
    ChannelGroupsView view (*p, false);
    EXPECT_EQ (view.channelViews[0]->destButton->getButtonText(), "1-2");
    EXPECT_EQ (view.metChannelView->destButton->getButtonText(), "1-2");
}

TEST (ChannelGroupsInput, ShrinkingAGroupDropsOnlyTheLastStrip)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    setInputGroups (*p, { { 0, 2 }, { 1, 1 } });
    ChannelGroupsView view (*p, false);
    ASSERT_EQ (view.channelViews.size(), 3);
    // Keeps the addresses of the strips and of some of their controls, so the test can tell a
    // strip that was kept from a new one that looks the same.
    const auto before = stripsOf (view);
    const auto* firstLevel = before[0]->levelSlider.get();
    const auto* secondMeter = before[1]->meter.get();
    const auto* met = view.metChannelView.get();

    // Before the change the strips are group 0 channel 0, group 0 channel 1, and group 1. Dropping
    // one channel leaves two, and strips are reused by position: the middle one passes to group 1
    // and the last is removed.
    p->setInputGroupChannelStartAndCount (0, 0, 1);
    view.rebuildChannelViews (true);

    ASSERT_EQ (view.channelViews.size(), 2);
    EXPECT_EQ (view.channelViews[0], before[0]);
    EXPECT_EQ (view.channelViews[1], before[1]);
    EXPECT_EQ (view.channelViews[0]->levelSlider.get(), firstLevel);
    EXPECT_EQ (view.channelViews[1]->meter.get(), secondMeter);
    EXPECT_EQ (view.metChannelView.get(), met);
    // the second strip now starts group 1
    EXPECT_EQ (view.channelViews[1]->groupIndex, 1);
    // As the second channel of group 0 this strip had its level slider hidden. In its new role as
    // a first strip it has to show it.
    EXPECT_TRUE (view.channelViews[1]->levelSlider->isVisible());
}

TEST (ChannelGroupsInput, GroupBoundsHoldOneRectanglePerGroup)
{
    TempHome home;
    auto p = engineWithChannels (8, 2);
    setInputGroups (*p, { { 0, 2 }, { 2, 1 }, { 3, 3 } });
    ChannelGroupsView view (*p, false);
    // The view works out the size its contents need while building the strips. Giving it that size
    // before the layout leaves room for all six.
    view.setBounds (0, 0, view.contentWidth, view.contentHeight);
    view.resized();

    ASSERT_EQ (view.groupBounds.size(), 3u);
    // A group's rectangle runs from the top of its first strip to the bottom of its last: strips 0
    // and 1 for the first group, 3 to 5 for the third.
    EXPECT_EQ (view.groupBounds[0].getY(), view.channelViews[0]->getY());
    EXPECT_EQ (view.groupBounds[0].getBottom(), view.channelViews[1]->getBottom());
    EXPECT_EQ (view.groupBounds[2].getBottom(), view.channelViews[5]->getBottom());
    EXPECT_GT (view.channelViews[0]->levelSlider->getWidth(), 0);
    // the backdrop spans the three fixed strips
    const auto backdrop = view.specialStripsBackdrop->getDrawableBounds();
    EXPECT_NEAR (backdrop.getY(), (float) view.metChannelView->getY(), 0.5f);
    // The backdrop starts level with the metronome strip but reaches 4 pixels past the bottom of
    // the soundboard strip.
    EXPECT_NEAR (backdrop.getBottom(), (float) view.soundboardChannelView->getBottom() + 4.0f, 0.5f);
}

TEST (ChannelGroupsInput, SlidersAreReachedByApplyToAllSliders)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    setInputGroups (*p, { { 0, 2 } });
    ChannelGroupsView view (*p, false);
    int count = 0;
    view.applyToAllSliders ([&count] (juce::Slider* s) {
        ASSERT_NE (s, nullptr);
        s->setSliderSnapsToMousePosition (true);
        ++count;
    });
    // Two channel strips and three fixed strips with three sliders each (level, monitor and pan)
    // make 15. Hidden sliders count too, such as the level slider of a group's second strip, so
    // they are set up correctly if they are shown later.
    EXPECT_EQ (count, 3 * 2 + 3 * 3);
    EXPECT_TRUE (view.soundboardChannelView->monitorSlider->getSliderSnapsToMousePosition());
}

//==============================================================================
// Name editing

namespace
{
/** The layout messages the socket has received since the last call. */
int layoutMessagesAt (const RawUdp& socket)
{
    // Empties the socket and counts the layout messages among what it held. Other datagrams are
    // read and dropped, so a call also clears what came before.
    int count = 0;
    char buffer[4096];
    for (;;)
    {
        // MSG_DONTWAIT makes recv return an error at once when nothing is waiting, which ends the
        // loop. Otherwise the test would block here and stop pumping messages.
        const auto got = ::recv (socket.fd, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (got <= 0)
            return count;
        // An OSC packet starts with its address, and this one is 12 characters long. The length is
        // checked first because a shorter packet would leave bytes of an earlier one in the buffer
        // and could match by accident.
        if (got >= 12 && std::memcmp (buffer, "/vl/clayinfo", 12) == 0)
            ++count;
    }
}

/** Waits a while for layout messages to arrive and returns how many did. */
int layoutMessagesWithin (const RawUdp& socket, int ms)
{
    // The condition is never true, so the wait always lasts its full time. Stopping at the first
    // message would hide a second one, and for an expected count of zero there is nothing to stop
    // at.
    int count = 0;
    pumpUntil ([&] {
        count += layoutMessagesAt (socket);
        return false;
    }, ms);
    return count;
}
} // namespace

TEST (ChannelGroupsNames, ANewNameSendsTheLayoutOnceAndTheSameNameNothing)
{
    TempHome home;
    auto p = makePrepared (48000.0, 128);
    RawUdp peerSocket;
    p->doAddRemotePeerIfNecessary (p->findOrAddEndpoint ("127.0.0.1", peerSocket.port), 0, "bob", "g");
    setInputGroups (*p, { { 0, 1 } });
    p->setInputGroupName (0, "Vox");
    ChannelGroupsView view (*p, false);
    auto& editor = *view.channelViews[0]->nameEditor;
    layoutMessagesWithin (peerSocket, 300);   // whatever meeting the peer sent

    editor.setText ("Vox", juce::dontSendNotification);
    // Return commits the text. The name equals the stored one, so the full wait must pass without
    // a message.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (layoutMessagesWithin (peerSocket, 400), 0);

    editor.setText ("Lead Vox", juce::dontSendNotification);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));   // handled through the message queue
    // Waits for the engine to hold the new name before counting, so that a slow message queue is
    // not mistaken for a layout that was never sent.
    EXPECT_TRUE (pumpUntil ([&] { return p->getInputGroupName (0) == "Lead Vox"; }, 2000));
    EXPECT_EQ (layoutMessagesWithin (peerSocket, 600), 1);
}

TEST (ChannelGroupsNames, EscapeRestoresTheStoredName)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    setInputGroups (*p, { { 0, 1 }, { 1, 1 } });
    p->setInputGroupName (1, "Guitar");
    ChannelGroupsView view (*p, false);
    auto& editor = *view.channelViews[1]->nameEditor;

    // The text is changed without a notification and not committed, so the engine still holds the
    // old name when Escape is pressed.
    editor.setText ("Gtr typo", juce::dontSendNotification);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));   // handled through the message queue
    EXPECT_TRUE (pumpUntil ([&] { return editor.getText() == "Guitar"; }, 2000));
    EXPECT_EQ (p->getInputGroupName (1), "Guitar");
}

//==============================================================================
// The fixed strips' controls and the meters

TEST (ChannelGroupsFixed, SlidersAndSendTogglesReachTheEngine)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    // The fixed strips do not depend on input groups, so the test runs without one.
    setInputGroups (*p, {});
    ChannelGroupsView view (*p, false);
    auto& met = *view.metChannelView;
    auto& file = *view.filePlaybackChannelView;
    auto& board = *view.soundboardChannelView;
    // The soundboard keeps its gain and monitor level in its own processor, so these two are read
    // there and not from the engine.
    auto* sb = p->getSoundboardChannelProcessor();

    met.panSlider->setValue (-0.5, juce::sendNotificationSync);
    met.monitorSlider->setValue (0.25, juce::sendNotificationSync);
    met.levelSlider->setValue (0.75, juce::sendNotificationSync);
    file.levelSlider->setValue (1.5, juce::sendNotificationSync);
    file.monitorSlider->setValue (0.4, juce::sendNotificationSync);
    board.levelSlider->setValue (0.6, juce::sendNotificationSync);
    board.monitorSlider->setValue (0.3, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (p->getMetronomePan(), -0.5f);
    EXPECT_FLOAT_EQ (p->getMetronomeMonitorLevel(), 0.25f);
    EXPECT_NEAR (paramValue (*p, P::paramMetGain), 0.75f, 1e-4f);   // through the "metgain" attachment
    EXPECT_FLOAT_EQ (p->getFilePlaybackGain(), 1.5f);
    EXPECT_FLOAT_EQ (p->getFilePlaybackMonitorLevel(), 0.4f);
    EXPECT_FLOAT_EQ (sb->getGain(), 0.6f);
    EXPECT_FLOAT_EQ (sb->getMonitorLevel(), 0.3f);

    // On a fixed strip the input button is not a channel choice but a switch for sending that
    // source to the peers, bound to the parameter named here.
    struct Toggle
    {
        ChannelGroupView* strip;
        const char* parameter;
        const char* title;
    } toggles[] = { { &met, "sendmetaudio", "Send Metronome" },
                    { &file, "sendfileaudio", "Send File Playback" },
                    { &board, "sendsoundboardaudio", "Send Soundboard" } };
    for (const auto& t : toggles)
    {
        EXPECT_EQ (t.strip->inputButton->getTitle(), t.title);
        // The test compares with the value before the click, so it holds whether the parameter
        // starts on or off.
        const bool before = paramValue (*p, t.parameter) > 0.5f;
        t.strip->inputButton->triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return (paramValue (*p, t.parameter) > 0.5f) != before; }, 2000)) << t.parameter;
    }

    // the values come back from the engine on a refresh
    p->setFilePlaybackGain (0.2f);
    view.updateChannelViews();
    EXPECT_FLOAT_EQ ((float) file.levelSlider->getValue(), 0.2f);
}

TEST (ChannelGroupsFixed, TheFileAndSoundboardStripsShowTheirLevelWhereverItChanges)
{
    // The file playback's and the soundboard's levels have knobs elsewhere in the window, which
    // set them through the engine; a loaded state sets them too. Without a rebuild or a
    // refresh, each strip shows the engine's level once the message loop has run.
    TempHome home;
    auto p = engineWithChannels (2, 2);
    setInputGroups (*p, {});
    auto* sb = p->getSoundboardChannelProcessor();
    ChannelGroupsView view (*p, false);
    // Pairs a strip's slider with the engine calls behind it, so both sources go through the same
    // steps. The slider is held by reference, so the view must outlive the table.
    struct Level
    {
        const char* what;
        juce::Slider& strip;
        std::function<void (float)> set;
        std::function<float()> get;
    };
    const Level levels[] = {
        { "file playback", *view.filePlaybackChannelView->levelSlider, [&] (float g) { p->setFilePlaybackGain (g); },
          [&] { return p->getFilePlaybackGain(); } },
        { "soundboard", *view.soundboardChannelView->levelSlider, [&] (float g) { sb->setGain (g); },
          [&] { return sb->getGain(); } },
    };
    for (const auto& level : levels)
    {
        SCOPED_TRACE (level.what);
        level.set (0.3f);   // as the knob sets it
        // The slider stores a double. Casting back to float gives exactly the 0.3f that was set,
        // so the comparison is exact and would also catch a slider that rounds to a step.
        EXPECT_TRUE (pumpUntil ([&] { return (float) level.strip.getValue() == 0.3f; }, 2000)) << level.strip.getValue();

        juce::MemoryBlock state;
        p->getStateInformation (state);
        // Moves the level away from the saved 0.3 and waits until the strip shows it. Without this
        // the strip would still read 0.3 after loading, and the last check would pass even if the
        // load never reached it.
        level.set (1.5f);
        ASSERT_TRUE (pumpUntil ([&] { return (float) level.strip.getValue() == 1.5f; }, 2000));
        p->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_EQ (level.get(), 0.3f) << "the state holds the level";
        EXPECT_TRUE (pumpUntil ([&] { return (float) level.strip.getValue() == 0.3f; }, 2000))
            << "a loaded state shows; the strip reads " << level.strip.getValue();
        // Gives late notifications time to run. If showing a value made the slider write back to
        // the engine, a changed level would turn up here.
        pumpMessages (50);
        EXPECT_EQ (level.get(), 0.3f) << "showing it changes nothing";
    }
}

TEST (ChannelGroupsFixed, ClearClipIndicatorsClearsEveryMetersSource)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    setInputGroups (*p, { { 0, 2 } });
    ChannelGroupsView view (*p, false);

    // The samples alternate between 1.5 and -1.5, beyond full scale at 1.0, so a block of them
    // sets the clip flags.
    juce::AudioBuffer<float> loud (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            loud.setSample (c, i, (i % 2) == 0 ? 1.5f : -1.5f);
    auto& post = p->getPostInputMeterSource();
    auto& metronome = p->getMetronomeMeterSource();
    // The sources are sized by hand, two channels for the inputs and one for the metronome, and
    // then fed directly, so no audio has to run.
    post.resize (2, 4);
    metronome.resize (1, 4);
    post.measureBlock (loud);
    juce::AudioBuffer<float> mono (1, 256);
    mono.copyFrom (0, 0, loud, 0, 0, 256);
    metronome.measureBlock (mono);
    // Confirms that the flags are set before clearing, since otherwise the checks below would hold
    // without anything having been cleared.
    ASSERT_TRUE (post.getClipFlag (1));
    ASSERT_TRUE (metronome.getClipFlag (0));

    view.clearClipIndicators();
    EXPECT_FALSE (post.getClipFlag (0));
    EXPECT_FALSE (post.getClipFlag (1));
    EXPECT_FALSE (metronome.getClipFlag (0));
    // The held maximum has to go as well as the flag. The limit of -99 dB is a gain of about
    // 0.00001, so a floor value slightly above zero still counts as cleared.
    EXPECT_LE (post.getMaxOverallLevel (1), juce::Decibels::decibelsToGain (-99.0f));
}
