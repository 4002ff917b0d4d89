// The strips' buttons and sliders: what reaches the engine from the input mixer's strips and
// from a peer's strips, and the rule that stops and restarts receiving a peer when its channel
// groups are muted and unmuted.
#include "ChannelGroupsViewTestSupport.h"
#include "message_pump.h"

#include <gtest/gtest.h>

using namespace strips_test;

namespace {

/** A click as the user makes it: through the button, its toggle flipped, handled by the view. */
void click (juce::Button& button)
{
    // JUCE's triggerClick only posts the click, so nothing has reached the view when it returns.
    // The pump's condition is never true, which lets the queue run for the given 30 ms whether or
    // not the click has been handled sooner.
    button.triggerClick();
    pumpUntil ([] { return false; }, 30);   // the click is delivered through the message queue
}

// The fixture's three groups lie on four strips, so strip and group numbers part ways after the
// first: strip 0 is group 0, strips 1 and 2 are the two channels of group 1, and strip 3 is group
// 2. Members are destroyed in reverse order, so the view goes before the engine it refers to, and
// the temporary home outlives both.
struct ChannelGroupsControlsInput : ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> p = engineWithChannels (4, 2);
    std::unique_ptr<ChannelGroupsView> view;

    void SetUp() override
    {
        // Each pair is a first channel and a channel count: { 1, 2 } takes channels 1 and 2, so
        // the three groups together use channels 0 to 3 of the four-input engine.
        setInputGroups (*p, { { 0, 1 }, { 1, 2 }, { 3, 1 } });
        view = std::make_unique<ChannelGroupsView> (*p, false);
        view->rebuildChannelViews (false);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // index strips that were not made.
        ASSERT_EQ (view->channelViews.size(), 4);   // group 0, group 1 (two strips), group 2
    }

    // Takes a strip's position from 0 to 3, not a group number. The result is dereferenced
    // unchecked, so the strip must exist.
    ChannelGroupView& strip (int i) { return *view->channelViews[i]; }
};

TEST_F (ChannelGroupsControlsInput, MuteAndSoloReachTheEngineAndTheStripsShowThem)
{
    click (*strip (1).muteButton);
    EXPECT_TRUE (p->getInputGroupMuted (1));
    EXPECT_FALSE (p->getInputGroupMuted (0));

    // Without a modifier solos add up: strip 3 turns on group 2, and group 0 stays soloed beside
    // it.
    click (*strip (0).soloButton);
    click (*strip (3).soloButton);
    EXPECT_TRUE (p->getInputGroupSoloed (0));
    EXPECT_TRUE (p->getInputGroupSoloed (2));
    EXPECT_TRUE (strip (3).soloButton->getToggleState());

    click (*strip (1).muteButton);
    EXPECT_FALSE (p->getInputGroupMuted (1));
}

TEST_F (ChannelGroupsControlsInput, AltSoloSolosOnlyThatGroupAndAltUnsoloClearsAll)
{
    // Plain clicks first leave groups 0 and 2 soloed, so the Alt click below has other solos to
    // clear.
    click (*strip (0).soloButton);
    click (*strip (3).soloButton);

    // The view asks this function for the modifiers, so replacing it holds Alt down without a
    // keyboard. It stays in force for the remaining clicks of this test.
    view->currentModifiers = [] { return juce::ModifierKeys (juce::ModifierKeys::altModifier); };
    click (*strip (1).soloButton);   // group 1 on, with Alt
    EXPECT_FALSE (p->getInputGroupSoloed (0));
    EXPECT_TRUE (p->getInputGroupSoloed (1));
    EXPECT_FALSE (p->getInputGroupSoloed (2));

    click (*strip (3).soloButton);   // group 2 was unsoloed above, so this turns it on: only it
    EXPECT_FALSE (p->getInputGroupSoloed (1));
    EXPECT_TRUE (p->getInputGroupSoloed (2));

    click (*strip (3).soloButton);   // off with Alt: every group off
    for (int g = 0; g < 3; ++g)
        EXPECT_FALSE (p->getInputGroupSoloed (g)) << g;
}

TEST_F (ChannelGroupsControlsInput, SlidersSetGainMonitorAndTheChannelsPan)
{
    // A synchronous notification runs the slider's callbacks before setValue returns, so the
    // engine can be read at once, without pumping messages as the button clicks need.
    strip (1).levelSlider->setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getInputGroupGain (1), 1.5f);
    EXPECT_FLOAT_EQ (p->getInputGroupGain (0), 1.0f);

    strip (3).monitorSlider->setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getInputGroupMonitorLevel (2), 0.25f);

    // The second channel of the stereo group pans that channel only.
    strip (2).panSlider->setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getInputChannelPan (1, 1), 0.75f);
    // The first strip of the same group writes channel 0, and the 0.75 set just before on channel
    // 1 has to survive it.
    strip (1).panSlider->setValue (-0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getInputChannelPan (1, 0), -0.5f);
    EXPECT_FLOAT_EQ (p->getInputChannelPan (1, 1), 0.75f);
}

TEST_F (ChannelGroupsControlsInput, ASecondFxPressClosesTheOpenPanel)
{
    // A call-out standing in for an open effects panel.
    auto content = std::make_unique<juce::Label> ("panel", "panel");
    content->setSize (100, 40);
    // The call-out is given the view as its parent, so it becomes one of the view's children, and
    // it deletes itself once dismissed. The test keeps a bare reference for the next line and does
    // not touch it after the click.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), { 10, 10, 20, 20 }, view.get());
    view->effectsCallout = &box;

    click (*strip (0).fxButton);
    // Two waits, because they check different things: first that the view has let go of its
    // pointer, then that the box itself has left the view's children. A cleared pointer alone
    // would not show that the panel is gone from the screen.
    EXPECT_TRUE (pumpUntil ([&] { return view->effectsCallout == nullptr; }, 1000));
    EXPECT_TRUE (pumpUntil ([&] {
        for (auto* c : view->getChildren())
            if (dynamic_cast<juce::CallOutBox*> (c) != nullptr)
                return false;
        return true;
    }, 2000));
}

//==============================================================================
struct ChannelGroupsControlsPeer : ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> p = makePrepared (48000.0, 128);
    std::unique_ptr<ChannelGroupsView> view;
    // Index of the peer in the engine. It is set by makeView, which has to run before the two
    // helpers below mean anything.
    int peer = 0;

    // The order matters: the peer must exist before its expanded state can be set, and the view
    // must be told which peer it shows before it builds strips for it. Passing expanded as false
    // gives the collapsed form, with the main strip alone to work on.
    void makeView (int channels, const std::vector<std::pair<int, int>>& groups, bool expanded = true)
    {
        peer = addPeer (*p, 41501, "ann", channels, groups);
        p->setRemotePeerViewExpanded (peer, expanded);
        view = std::make_unique<ChannelGroupsView> (*p, true);
        view->setPeerMode (true, peer);
        view->rebuildChannelViews (false);
    }

    // Sets the peer's recvActive flag directly, so a test can act as if the stream were running or
    // stopped without any audio arriving. This is a different flag from the permission that
    // allowed() reads: the first is what the rule looks at, the second is what it changes.
    void setReceiving (bool receiving)
    {
        TA::withPeer (*p, peer, [&] (P::RemotePeer& r) { r.recvActive = receiving; });
    }
    bool allowed() { return p->getRemotePeerRecvAllow (peer); }
};

TEST_F (ChannelGroupsControlsPeer, MutingEveryGroupStopsReceivingAndUnmutingOneRestartsIt)
{
    makeView (2, { { 0, 1 }, { 1, 1 } });
    ASSERT_EQ (view->channelViews.size(), 2);
    // With the stream running, the permission should fall only at the second mute: after the first
    // click group 1 is still heard, after the second no group is.
    setReceiving (true);
    ASSERT_TRUE (allowed());

    click (*view->channelViews[0]->muteButton);
    EXPECT_TRUE (p->getRemotePeerChannelGroupMuted (peer, 0));
    EXPECT_TRUE (allowed()) << "one group still heard";

    click (*view->channelViews[1]->muteButton);
    EXPECT_FALSE (allowed()) << "every group muted";

    setReceiving (false);   // the stream has stopped
    // The second click on the same button unmutes group 1. Group 0 is still muted, so this shows
    // that one heard group is enough to allow receiving again.
    click (*view->channelViews[1]->muteButton);
    EXPECT_FALSE (p->getRemotePeerChannelGroupMuted (peer, 1));
    EXPECT_TRUE (allowed()) << "a group heard again";
}

TEST_F (ChannelGroupsControlsPeer, MutingWhileStoppedWithAnotherGroupHeardRestarts)
{
    makeView (2, { { 0, 1 }, { 1, 1 } });
    setReceiving (false);
    // Starts from a peer that is neither receiving nor allowed to, with both groups unmuted.
    p->setRemotePeerRecvAllow (peer, false, false);

    // The click mutes group 1, yet receiving is allowed again because group 0 remains heard. The
    // rule goes by which groups are heard after the click, not by whether the click was a mute or
    // an unmute.
    click (*view->channelViews[1]->muteButton);
    EXPECT_TRUE (allowed());
}

TEST_F (ChannelGroupsControlsPeer, APeerWithoutGroupsCountsAsAllMuted)
{
    makeView (1, {});
    setReceiving (true);
    // The rule is run directly here, not through a button. With no group to be heard the outcome
    // is the same as with all of them muted, so a running stream loses its permission.
    view->applyReceiveRule();
    EXPECT_FALSE (allowed());
}

TEST_F (ChannelGroupsControlsPeer, MainTwoValuePanWritesBothSidesAndMarksTheLayoutChanged)
{
    makeView (2, { { 0, 2 } }, false);   // a collapsed stereo peer offers the two-value pan
    ASSERT_NE (view->mainChannelView, nullptr);
    auto& pan = *view->mainChannelView->panSlider;
    ASSERT_FALSE (view->mainChannelView->panSingleValue);

    // The lower thumb belongs to channel 0 and the upper one to channel 1 of group 0, so -0.8 and
    // 0.6 arrive as two separate channel pans.
    pan.setMinAndMaxValues (-0.8, 0.6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getRemotePeerChannelPan (peer, 0, 0), -0.8f);
    EXPECT_FLOAT_EQ (p->getRemotePeerChannelPan (peer, 0, 1), 0.6f);
    EXPECT_TRUE (p->getRemotePeerModifiedChanGroups (peer));

    p->setRemotePeerViewExpanded (peer, true);
    // The view was built collapsed, so it needs this refresh after expanding before its channel
    // strips can be read. The leading star on the button is how a strip shows that the peer's
    // layout was changed here.
    view->updateChannelViews();
    ASSERT_FALSE (view->channelViews.isEmpty());
    EXPECT_EQ (view->channelViews[0]->inputButton->getButtonText(), "*1");
}

TEST_F (ChannelGroupsControlsPeer, ChannelSlidersAndTheIdleMonitorSlider)
{
    makeView (2, { { 0, 1 }, { 1, 1 } });
    auto& second = *view->channelViews[1];

    second.levelSlider->setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getRemotePeerChannelGroupGain (peer, 1), 0.5f);

    second.panSlider->setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getRemotePeerChannelPan (peer, 1, 0), 0.3f);

    // Clears the changed mark after the slider moves above, so the last check of this block
    // answers for the monitor slider alone.
    p->setRemotePeerModifiedChanGroups (peer, false);
    const float gains[] = { p->getRemotePeerChannelGroupGain (peer, 0), p->getRemotePeerChannelGroupGain (peer, 1) };
    const float inputMonitor = p->getInputGroupMonitorLevel (1);
    // On a peer's strip this slider must have no effect. The checks cover the places a stray write
    // could land: the gains of both peer groups, the monitor level of the input group with the
    // same index, and the changed mark. The values are compared exactly, since nothing should have
    // been written.
    second.monitorSlider->setValue (0.1, juce::sendNotificationSync);
    EXPECT_EQ (p->getRemotePeerChannelGroupGain (peer, 0), gains[0]);
    EXPECT_EQ (p->getRemotePeerChannelGroupGain (peer, 1), gains[1]);
    EXPECT_EQ (p->getInputGroupMonitorLevel (1), inputMonitor);
    EXPECT_FALSE (p->getRemotePeerModifiedChanGroups (peer));

    // The main strip stands for the whole peer, so its slider sets the peer's own level and not
    // the gain of a group.
    view->mainChannelView->levelSlider->setValue (1.7, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getRemotePeerLevel (peer), 1.7f);
}

} // namespace
