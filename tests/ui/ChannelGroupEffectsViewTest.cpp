// The effect panels on a prepared engine: each edit reaches the engine record of the group being
// edited (an input group or a peer's group) with its changed flag, the ratio and automatic
// makeup are worked out before storing, the listeners hear exactly the switches of the group's
// effects, header clicks first arrange and then toggle, linked delay times reach every strip,
// and out-of-range targets store nothing.
#include "ChannelGroupEffectsView.h"
#include "SoundboardChannelProcessor.h"
#include "ChannelGroupMonitorEffectsView.h"
#include "ChannelGroupsViewTestSupport.h"
#include "message_pump.h"

#include <gtest/gtest.h>

using namespace strips_test;

namespace
{
// One object registers with both kinds of panel, so a test can tell an effects notification from a
// monitoring one. It counts calls and ignores which panel sent them. Tests that loop set the
// counter back to 0 at the start of a pass.
struct CountingListener : ChannelGroupEffectsView::Listener, ChannelGroupMonitorEffectsView::Listener
{
    int effects = 0, monitor = 0;
    void effectsEnableChanged (ChannelGroupEffectsView*) override { ++effects; }
    void monitorEffectsEnableChanged (ChannelGroupMonitorEffectsView*) override { ++monitor; }
};

/** The panel at the size the strips give it (300 x 382), refreshed for its target. */
void showPanel (ChannelGroupEffectsView& panel)
{
    // The size comes before the refresh, so the panel has its real area when the update arranges
    // its sections. Tests read section heights straight after this, without pumping messages.
    panel.setBounds (0, 0, 300, 382);
    if (panel.peerMode)
        panel.updateStateForRemotePeer();
    else
        panel.updateStateForInput();
}

// The address is taken inside the callback and used after it has returned. The peer must therefore
// exist, and must stay in the engine for as long as a test holds the reference.
TeskAudio::ChannelGroup& peerGroup (P& p, int peer, int group)
{
    TeskAudio::ChannelGroup* found = nullptr;
    TA::withPeer (p, peer, [&] (P::RemotePeer& r) { found = &r.chanGroups[group]; });
    return *found;
}

/** A prepared engine with two input groups and one peer of two groups. */
struct EffectPanels : ::testing::Test
{
    // Members are built in this order and destroyed in reverse, so the temporary home is there
    // before the engine is made and outlasts it. The panels are locals of the tests and go before
    // the engine and the listener they refer to.
    TempHome home;
    std::unique_ptr<P> p = makePrepared (48000.0, 128);
    int peer = -1;
    CountingListener heard;

    void SetUp() override
    {
        // The pairs read as first channel and channel count, so { 0, 1 }, { 1, 1 } makes two mono
        // groups. The peer gets the same layout, which lets a test use group 0 or 1 in either
        // mode.
        setInputGroups (*p, { { 0, 1 }, { 1, 1 } });
        peer = addPeer (*p, 41801, "Ann", 2, { { 0, 1 }, { 1, 1 } });
    }

    /** The panel for the target: a peer's group in peer mode, else an input group. */
    std::unique_ptr<ChannelGroupEffectsView> panelFor (bool peerMode, int group)
    {
        // The target fields are set before the refresh because the refresh reads them. The
        // listener is also added before it, so a refresh that wrongly notified would show up in
        // the counters.
        auto panel = std::make_unique<ChannelGroupEffectsView> (*p, peerMode);
        panel->peerMode = peerMode;
        panel->peerIndex = peer;
        panel->groupIndex = group;
        panel->addListener (&heard);
        showPanel (*panel);
        return panel;
    }

    // Gives the live engine record, not a copy, so tests can clear a changed flag here and see the
    // panel raise it again.
    TeskAudio::ChannelGroup& target (bool peerMode, int group)
    {
        return peerMode ? peerGroup (*p, peer, group) : TA::inputGroup (*p, group);
    }
};
} // namespace

// Runs twelve passes: input and peer, compressor and gate, and three ratios. 0.5 is raised to 1,
// 200 is cut to 120, and 4 lies inside the limits and passes unchanged.
TEST_F (EffectPanels, DynamicsRatioIsLimitedBeforeStoring)
{
    struct Case
    {
        float given, stored;
    };
    for (bool peerMode : { false, true })
        for (bool compressor : { true, false })
            for (Case c : { Case { 0.5f, 1.0f }, Case { 200.0f, 120.0f }, Case { 4.0f, 4.0f } })
            {
                // The panel is new in each pass, but the engine is shared by all twelve. Edits go
                // to group 1 throughout, so group 0 must still be untouched in the last pass.
                auto panel = panelFor (peerMode, 1);
                auto& g = target (peerMode, 1);
                // Cleared after the panel has been shown, so a raised flag below can only come
                // from the edit itself.
                g.compressorParamsChanged = false;
                g.expanderParamsChanged = false;

                TeskAudio::CompressorParams set;
                set.enabled = true;
                set.ratio = c.given;
                // With automatic makeup off, the ratio is the one value the panel has to correct
                // in this record.
                set.automakeupGain = false;
                if (compressor)
                    panel->compressorParamsChanged (panel->compressorView.get(), set);
                else
                    panel->expanderParamsChanged (panel->expanderView.get(), set);

                const auto what = juce::String (peerMode ? "peer " : "input ") + (compressor ? "compressor " : "gate ")
                                + juce::String (c.given);
                // The gate is described by the same parameter type as the compressor, so one
                // reference can stand for either. It refers to the engine's record, not to what
                // was passed in.
                const auto& stored = compressor ? g.params.compressorParams : g.params.expanderParams;
                EXPECT_FLOAT_EQ (stored.ratio, c.stored) << what;
                // The handler corrects the caller's struct as well. Without that the editor would
                // go on holding 200 while the engine runs at 120.
                EXPECT_FLOAT_EQ (set.ratio, c.stored) << what << " (the editor's copy)";
                EXPECT_TRUE (stored.enabled) << what;
                EXPECT_TRUE (compressor ? g.compressorParamsChanged.load() : g.expanderParamsChanged.load()) << what;
                // the other group is left alone
                EXPECT_FALSE (target (peerMode, 0).params.compressorParams.enabled) << what;
                // Group 0 has the neighbouring index, so an edit sent to the wrong group would
                // appear here.
                EXPECT_FALSE (target (peerMode, 0).params.expanderParams.enabled) << what;
            }
}

// Edits travel the whole way here: slider, editor, panel, engine record, and back to the editor
// with the makeup gain filled in.
TEST_F (EffectPanels, AutoMakeupIsWorkedOutForEngineAndEditor)
{
    for (bool peerMode : { false, true })
    {
        auto panel = panelFor (peerMode, 0);
        auto& view = *panel->compressorView;
        TeskAudio::CompressorParams shown;
        // The starting values differ from the ones set below, so both slider calls are real
        // changes. A JUCE slider sends no notification when it is set to the value it already has.
        shown.thresholdDb = -30.0f;
        shown.ratio = 3.0f;
        shown.automakeupGain = true;
        view.updateParams (shown);

        // the user sets -16 dB and 2 : 1 with Auto on
        view.thresholdSlider.setValue (-16.0, juce::sendNotificationSync);
        // Synchronous notification means the record is complete when the call returns, so no
        // message pumping is needed. The makeup must follow the second edit too: -16 dB at 2 : 1
        // gives 4 dB.
        view.ratioSlider.setValue (2.0, juce::sendNotificationSync);

        const auto& stored = target (peerMode, 0).params.compressorParams;
        EXPECT_FLOAT_EQ (stored.thresholdDb, -16.0f) << peerMode;
        EXPECT_FLOAT_EQ (stored.ratio, 2.0f) << peerMode;
        EXPECT_FLOAT_EQ (stored.makeupGainDb, 4.0f) << peerMode;
        // The result has to reach the slider and the editor's own parameters as well as the
        // engine. Otherwise the next edit would send back an outdated makeup gain.
        EXPECT_NEAR (view.makeupGainSlider.getValue(), 4.0, 1.0e-6) << peerMode;
        EXPECT_FLOAT_EQ (view.getParams().makeupGainDb, 4.0f) << peerMode;
    }
}

// Listeners hear about the group's effects as a whole, not about each new value. Going from 0 to
// 0.3 turns them on (count 1), 0.6 and 0.2 leave them on, and 0 turns them off (count 2). This
// needs a group with no other effect on.
TEST_F (EffectPanels, ReverbSendNotifiesWhenTheGroupsEffectsGoOn)
{
    for (bool peerMode : { false, true })
    {
        // Both passes share one listener, so the count starts again. The second pass edits the
        // peer's group, whose send is still 0.
        heard.effects = 0;
        auto panel = panelFor (peerMode, 1);
        auto& slider = panel->reverbSendView->sendSlider;

        slider.setValue (0.3, juce::sendNotificationSync);
        EXPECT_EQ (heard.effects, 1) << peerMode;
        slider.setValue (0.6, juce::sendNotificationSync);
        slider.setValue (0.2, juce::sendNotificationSync);
        EXPECT_EQ (heard.effects, 1) << peerMode;

        // an input group's input-reverb send, a peer group's main-reverb send
        if (peerMode)
            EXPECT_NEAR (peerGroup (*p, peer, 1).params.monReverbSend, 0.2f, 1.0e-6f);
        else
        {
            EXPECT_NEAR (p->getInputGroupReverbSend (1), 0.2f, 1.0e-6f);
            // An input group has two sends. The second must stay at 0, which shows that the slider
            // did not write to the monitoring send.
            EXPECT_FLOAT_EQ (p->getInputGroupMonReverbSend (1), 0.0f);
        }
        slider.setValue (0.0, juce::sendNotificationSync);
        EXPECT_EQ (heard.effects, 2) << peerMode;
    }
}

// The EQ already keeps the group's effects on, so raising the send from 0 to 0.5 does not change
// their overall state and the count stays 0.
TEST_F (EffectPanels, ReverbSendWithAnotherEffectOnNotifiesNobody)
{
    TeskAudio::ParametricEqParams eq;
    eq.enabled = true;
    p->setInputGroupEqParams (0, eq);
    auto panel = panelFor (false, 0);
    panel->reverbSendView->sendSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (heard.effects, 0);
    // polarity tells the listeners every time, on or off
    panel->polarityInvertChanged (panel->polarityInvertView.get(), true);
    // The same value is sent twice on purpose. The count of 2 shows that polarity notifies without
    // comparing old and new state, unlike the send.
    panel->polarityInvertChanged (panel->polarityInvertView.get(), true);
    EXPECT_EQ (heard.effects, 2);
    EXPECT_TRUE (p->getInputGroupPolarityInvert (0));
}

TEST_F (EffectPanels, HeaderClickFirstArrangesThenToggles)
{
    // An EQ that is on alone opens the EQ at the first showing.
    TeskAudio::ParametricEqParams eq;
    // Stored before the panel exists, because the first showing picks the open section from the
    // engine record.
    eq.enabled = true;
    p->setInputGroupEqParams (0, eq);
    auto panel = panelFor (false, 0);
    EXPECT_GT (panel->eqView->getHeight(), 100);
    EXPECT_EQ (panel->compressorView->getHeight(), 0);

    auto& g = TA::inputGroup (*p, 0);
    // The flag is cleared once the panel is up, so the check after the first click shows that
    // arranging sent nothing to the engine.
    g.compressorParamsChanged = false;
    panel->effectsHeaderClicked (panel->compressorView.get());   // arranges only
    TeskAudio::CompressorParams comp;
    p->getInputGroupCompressorParams (0, comp);
    EXPECT_FALSE (comp.enabled);
    EXPECT_FALSE (g.compressorParamsChanged.load());
    EXPECT_EQ (heard.effects, 0);
    // the concertina animates the change
    EXPECT_TRUE (pumpUntil ([&] { return panel->eqView->getHeight() == 0; }, 3000));
    // The compressor section starts at height 0 and the EQ above 100. When the EQ has shrunk to 0,
    // the compressor must have taken up some of the room.
    EXPECT_GT (panel->compressorView->getHeight(), 0);

    // The EQ stays on, so the group's effects stay on: each toggle still notifies.
    for (bool expected : { true, false })
    {
        // The section is open now, so the same call that arranged before switches the compressor:
        // on in the first pass, off in the second.
        panel->effectsHeaderClicked (panel->compressorView.get());
        p->getInputGroupCompressorParams (0, comp);
        EXPECT_EQ ((bool) comp.enabled, expected);
        // Reading and clearing in one step makes the second pass depend on a flag raised by its
        // own click.
        EXPECT_TRUE (g.compressorParamsChanged.exchange (false));
        EXPECT_EQ ((bool) panel->compressorView->getParams().enabled, expected) << "the editor is refreshed";
    }
    EXPECT_EQ (heard.effects, 2);

    // the noise gate's header: already open, so it toggles; the reverb send's only opens
    panel->effectsHeaderClicked (panel->expanderView.get());
    // Opening the compressor opened the gate along with it, so this first click on the gate's
    // header already switches it.
    EXPECT_TRUE (panel->expanderView->getParams().enabled);
    EXPECT_EQ (heard.effects, 3);
    // Two clicks are sent to the send's header, because the second would toggle if that header
    // behaved like the compressor's. The polarity header must store nothing either, so the count
    // stays at 3.
    const float sendBefore = p->getInputGroupReverbSend (0);
    for (int i = 0; i < 2; ++i)
        panel->effectsHeaderClicked (panel->reverbSendView.get());
    panel->effectsHeaderClicked (panel->polarityInvertView.get());
    EXPECT_EQ (p->getInputGroupReverbSend (0), sendBefore);
    EXPECT_FALSE (p->getInputGroupPolarityInvert (0));
    EXPECT_EQ (heard.effects, 3);
}

// Checks that peer mode picks both the right peer group and the right side of the engine, for the
// switch and for the notification.
TEST_F (EffectPanels, PeerHeaderToggleSwitchesThatPeerGroupsCompressor)
{
    auto panel = panelFor (true, 1);
    // first showing with everything off: the dynamics open, so the first click toggles
    panel->effectsHeaderClicked (panel->compressorView.get());
    EXPECT_TRUE (peerGroup (*p, peer, 1).params.compressorParams.enabled);
    EXPECT_TRUE (peerGroup (*p, peer, 1).compressorParamsChanged.load());
    EXPECT_FALSE (peerGroup (*p, peer, 0).params.compressorParams.enabled);
    // Input group 1 has the same index as the edited peer group, so a panel that ignored its mode
    // would switch this one instead.
    TeskAudio::CompressorParams input;
    p->getInputGroupCompressorParams (1, input);
    EXPECT_FALSE (input.enabled);
    EXPECT_EQ (heard.effects, 1);
    EXPECT_TRUE (panel->compressorView->getParams().enabled);

    // The compressor was the only effect on in this group. Switching it off turns the group's
    // effects off, which makes the second notification.
    panel->effectsHeaderClicked (panel->compressorView.get());
    EXPECT_FALSE (peerGroup (*p, peer, 1).params.compressorParams.enabled);
    EXPECT_EQ (heard.effects, 2);
}

TEST_F (EffectPanels, TargetsOutOfRangeStoreNothing)
{
    // Group 0 gets values other than the defaults, so that a slider at 0 and a released polarity
    // button further down prove that the panel dropped what it showed before.
    p->setInputGroupReverbSend (0, 0.5f);
    p->setInputGroupPolarityInvert (0, true);

    struct Case
    {
        bool peerMode;
        int group, peerIndex;
    };
    // The cases are a group index beyond the end for an input and for a peer, a valid group of a
    // peer that does not exist, and a negative input group.
    for (Case c : { Case { false, 70, 0 }, Case { true, 70, 0 }, Case { true, 0, 5 }, Case { false, -1, 0 } })
    {
        const auto what = juce::String (c.peerMode ? "peer " : "input ") + juce::String (c.group) + " of peer "
                        + juce::String (c.peerIndex);
        heard.effects = 0;
        // The panel begins on a valid target and is moved afterwards, so the editors hold real
        // values when the target becomes invalid.
        auto panel = panelFor (c.peerMode, 0);   // shows group 0: send 0.5, polarity on
        // Polarity was set on the input group alone. The second half of the condition excuses the
        // peer passes, where the button is rightly off.
        EXPECT_TRUE (panel->polarityInvertView->enableButton.getToggleState() || c.peerMode) << what;
        panel->groupIndex = c.group;
        panel->peerIndex = c.peerMode ? c.peerIndex : 0;
        showPanel (*panel);
        EXPECT_EQ (panel->reverbSendView->sendSlider.getValue(), 0.0) << what;
        EXPECT_FALSE (panel->polarityInvertView->enableButton.getToggleState()) << what;

        TeskAudio::CompressorParams set;
        set.enabled = true;
        panel->compressorParamsChanged (panel->compressorView.get(), set);
        panel->expanderParamsChanged (panel->expanderView.get(), set);
        TeskAudio::ParametricEqParams eq;
        eq.enabled = true;
        panel->parametricEqParamsChanged (panel->eqView.get(), eq);
        panel->reverbSendLevelChanged (panel->reverbSendView.get(), 1.0f);
        panel->polarityInvertChanged (panel->polarityInvertView.get(), true);
        // Two clicks cover both meanings of a header click: if the first only arranges, the second
        // tries to toggle.
        for (int i = 0; i < 2; ++i)
            panel->effectsHeaderClicked (panel->compressorView.get());
        EXPECT_EQ (heard.effects, 0) << what;

        // All four real groups are checked, since an index clamped or redirected to a valid group
        // would leave its edit in one of them.
        for (int g = 0; g < 2; ++g)
            for (bool peerGroupToo : { false, true })
            {
                const auto& params = target (peerGroupToo, g).params;
                EXPECT_FALSE (params.compressorParams.enabled) << what;
                EXPECT_FALSE (params.expanderParams.enabled) << what;
                EXPECT_FALSE (params.eqParams.enabled) << what;
            }
        // The handler was given a send of 1.0, so 0.5 here shows that the edit did not fall
        // through to group 0.
        EXPECT_FLOAT_EQ (p->getInputGroupReverbSend (0), 0.5f) << what;
        EXPECT_FLOAT_EQ (peerGroup (*p, peer, 0).params.monReverbSend, 0.0f) << what;
    }
}

TEST_F (EffectPanels, RefreshShowsTheEngineRecords)
{
    TeskAudio::CompressorParams comp;
    comp.enabled = true;
    comp.thresholdDb = -30.0f;
    // With automatic makeup off, the 6 dB has to be shown as stored and is not replaced by a
    // worked-out gain.
    comp.automakeupGain = false;
    comp.makeupGainDb = 6.0f;
    p->setRemotePeerChannelGroupCompressorParams (peer, 1, comp);
    p->setRemotePeerChannelGroupMonReverbSend (peer, 1, 0.25f);
    p->setRemotePeerChannelGroupPolarityInvert (peer, 1, true);

    auto panel = panelFor (true, 1);
    EXPECT_EQ (panel->compressorView->thresholdSlider.getValue(), -30.0);
    EXPECT_EQ (panel->compressorView->makeupGainSlider.getValue(), 6.0);
    EXPECT_NEAR (panel->reverbSendView->sendSlider.getValue(), 0.25, 1.0e-6);
    EXPECT_TRUE (panel->polarityInvertView->enableButton.getToggleState());
    EXPECT_EQ (heard.effects, 0) << "a refresh tells nobody";
}

//==============================================================================
// The monitoring-effects panel

namespace
{
// Reuses the engine, peer and listener, and hides the inherited panelFor with one that builds the
// monitoring panel. Its notifications land in the monitor counter.
struct MonitorPanel : EffectPanels
{
    std::unique_ptr<ChannelGroupMonitorEffectsView> panelFor (bool peerMode, int group)
    {
        auto panel = std::make_unique<ChannelGroupMonitorEffectsView> (*p, peerMode);
        panel->peerMode = peerMode;
        panel->peerIndex = peer;
        panel->groupIndex = group;
        panel->addListener (&heard);
        panel->setBounds (0, 0, 312, 299);
        // The same refresh is called in both modes here, unlike the effects panel, which has a
        // separate one for peers.
        panel->updateStateForInput();
        return panel;
    }

    static TeskAudio::DelayParams delay (bool on, float ms)
    {
        TeskAudio::DelayParams d;
        d.enabled = on;
        d.delayTimeMs = ms;
        return d;
    }
};
} // namespace

TEST_F (MonitorPanel, LinkedDelayTimeReachesEveryStripKeepingItsState)
{
    // Replaces the fixture's two groups with three, so the linked time has to reach more than the
    // first pair.
    setInputGroups (*p, { { 0, 1 }, { 1, 1 }, { 0, 2 } });
    // Every strip gets its own time and a mix of on and off. Equal times with unchanged switches
    // afterwards then prove that the time was copied and the rest of the record was not.
    p->setInputGroupMonitorDelayParams (0, delay (true, 5.0f));
    p->setInputGroupMonitorDelayParams (1, delay (false, 7.0f));
    p->setInputGroupMonitorDelayParams (2, delay (true, 9.0f));
    p->setFilePlaybackMonitorDelayParams (delay (true, 11.0f));
    p->getSoundboardChannelProcessor()->setMonitorDelayParams (delay (false, 13.0f));
    p->setLinkMonitoringDelayTimes (true);

    // Group -1 stands for the metronome, whose delay is off. The edit sets 30 ms and leaves it
    // off.
    auto panel = panelFor (false, -1);
    auto record = delay (false, 30.0f);
    panel->monitorDelayParamsChanged (panel->monitorDelayView.get(), record);

    const bool inputOn[] = { true, false, true };
    for (int g = 0; g < 3; ++g)
    {
        TeskAudio::DelayParams d;
        p->getInputGroupMonitorDelayParams (g, d);
        EXPECT_FLOAT_EQ (d.delayTimeMs, 30.0f) << g;
        EXPECT_EQ ((bool) d.enabled, inputOn[g]) << g;
        // The delay the engine works with must follow as well: 30 ms at 48000 Hz is 0.030 x 48000
        // = 1440 samples, even for the group whose delay is off.
        EXPECT_NEAR (TA::inputGroup (*p, g).monitorDelaySamples, 1440.0, 1.0) << g;
    }
    // The metronome, the file playback and the soundboard are each checked at two channel groups,
    // and both must carry the new time.
    for (int i = 0; i < 2; ++i)
    {
        const auto& met = TA::metronomeGroup (*p, i).params.monitorDelayParams;
        const auto& file = TA::filePlaybackGroup (*p, i).params.monitorDelayParams;
        const auto& board = p->getSoundboardChannelProcessor()->channelGroups[i].params.monitorDelayParams;
        EXPECT_FLOAT_EQ (met.delayTimeMs, 30.0f) << i;
        EXPECT_FALSE (met.enabled) << i;
        EXPECT_FLOAT_EQ (file.delayTimeMs, 30.0f) << i;
        EXPECT_TRUE (file.enabled) << i;
        EXPECT_FLOAT_EQ (board.delayTimeMs, 30.0f) << i;
        EXPECT_FALSE (board.enabled) << i;
    }
    EXPECT_EQ (heard.monitor, 0) << "the metronome's delay stayed off";

    // unlinked, a time stays with its strip
    p->setLinkMonitoringDelayTimes (false);
    // The edit now changes the time and the switch together. The metronome takes 40 ms and goes
    // on, input group 0 keeps its 30 ms, and the off-to-on change gives the one notification.
    record = delay (true, 40.0f);
    panel->monitorDelayParamsChanged (panel->monitorDelayView.get(), record);
    TeskAudio::DelayParams d;
    p->getMetronomeMonitorDelayParams (d);
    EXPECT_FLOAT_EQ (d.delayTimeMs, 40.0f);
    EXPECT_TRUE (d.enabled);
    p->getInputGroupMonitorDelayParams (0, d);
    EXPECT_FLOAT_EQ (d.delayTimeMs, 30.0f);
    EXPECT_EQ (heard.monitor, 1);
}

TEST_F (MonitorPanel, PeerModeDelayEditStoresNothing)
{
    // Linking is on so that the edit would spread furthest if it were stored. The input groups and
    // the metronome must still read 0 ms.
    p->setLinkMonitoringDelayTimes (true);
    auto panel = panelFor (true, 0);
    auto record = delay (true, 30.0f);
    panel->monitorDelayParamsChanged (panel->monitorDelayView.get(), record);
    for (int g = 0; g < 2; ++g)
    {
        TeskAudio::DelayParams d;
        p->getInputGroupMonitorDelayParams (g, d);
        EXPECT_FALSE (d.enabled);
        EXPECT_FLOAT_EQ (d.delayTimeMs, 0.0f);
    }
    TeskAudio::DelayParams met;
    p->getMetronomeMonitorDelayParams (met);
    EXPECT_FLOAT_EQ (met.delayTimeMs, 0.0f);
    EXPECT_EQ (heard.monitor, 0);

    // the main-reverb send is the one thing it stores there
    panel->reverbSendLevelChanged (panel->reverbSendView.get(), 0.5f);
    EXPECT_FLOAT_EQ (peerGroup (*p, peer, 0).params.monReverbSend, 0.5f);
    // The send went from 0 to 0.5 with nothing else on, which turns the monitoring effects on and
    // notifies once.
    EXPECT_EQ (heard.monitor, 1);
}

TEST_F (MonitorPanel, InputGroupDelayAndSendSwitchTheMonitoringEffects)
{
    auto panel = panelFor (false, 1);
    EXPECT_TRUE (panel->reverbSendView->getHeaderComponent()->isVisible());

    // A new time is stored although the delay is off, but it does not change whether the group's
    // monitoring effects are on, so nobody is told.
    auto record = delay (false, 25.0f);
    panel->monitorDelayParamsChanged (panel->monitorDelayView.get(), record);
    EXPECT_EQ (heard.monitor, 0) << "a time while off";
    panel->effectsHeaderClicked (panel->monitorDelayView.get());   // on
    TeskAudio::DelayParams d;
    p->getInputGroupMonitorDelayParams (1, d);
    // The header click flips the switch and keeps the 25 ms entered before.
    EXPECT_TRUE (d.enabled);
    EXPECT_FLOAT_EQ (d.delayTimeMs, 25.0f);
    EXPECT_EQ (heard.monitor, 1);

    panel->reverbSendLevelChanged (panel->reverbSendView.get(), 0.5f);
    EXPECT_FLOAT_EQ (p->getInputGroupMonReverbSend (1), 0.5f);
    // In this panel the send is the monitoring one. The input-reverb send of the same group must
    // not move with it.
    EXPECT_FLOAT_EQ (p->getInputGroupReverbSend (1), 0.0f);
    EXPECT_EQ (heard.monitor, 1) << "the delay already had them on";
    panel->effectsHeaderClicked (panel->reverbSendView.get());
    EXPECT_EQ (heard.monitor, 1) << "the send's header counts for nothing";

    // a fixed strip hides the send; group 70 shows a send of 0 and stores nothing
    panel->groupIndex = -3;
    panel->updateStateForInput();
    EXPECT_FALSE (panel->reverbSendView->isVisible());
    EXPECT_FALSE (panel->reverbSendView->getHeaderComponent()->isVisible());
    // Moves straight from the hidden-send state to an index that no group has. The refresh must
    // replace the 0.5 shown for group 1.
    panel->groupIndex = 70;
    panel->updateStateForInput();
    EXPECT_EQ (panel->reverbSendView->sendSlider.getValue(), 0.0);
    panel->reverbSendLevelChanged (panel->reverbSendView.get(), 1.0f);
    record = delay (true, 50.0f);
    panel->monitorDelayParamsChanged (panel->monitorDelayView.get(), record);
    EXPECT_EQ (heard.monitor, 1);
}

TEST_F (EffectPanels, EqEnableClickWithTheEqOpenTogglesOnce)
{
    for (bool peerMode : { false, true })
    {
        heard.effects = 0;
        TeskAudio::ParametricEqParams eq;
        eq.enabled = true;
        // A gain that differs from the default shows whether the whole record goes through the
        // toggle intact or is replaced by a fresh one.
        eq.para1Gain = 3.0f;
        if (peerMode)
            p->setRemotePeerChannelGroupEqParams (peer, 0, eq);
        else
            p->setInputGroupEqParams (0, eq);
        auto panel = panelFor (peerMode, 0);   // the EQ alone on: it opens
        auto& g = target (peerMode, 0);

        // the power toggle both reaches the header listeners and sends the record
        for (bool expected : { false, true })
        {
            g.eqParamsChanged = false;
            // triggerClick posts a message and returns, so nothing has happened until the loop
            // below pumps.
            panel->eqView->enableButton.triggerClick();
            EXPECT_TRUE (pumpUntil ([&] { return g.eqParamsChanged.load(); }, 2000)) << peerMode;
            // One click arrives by two paths. The extra 50 ms lets the later one in, since a
            // second toggle would put the switch back and the next check would catch it.
            pumpMessages (50);
            EXPECT_EQ ((bool) g.params.eqParams.enabled, expected) << peerMode;
            EXPECT_FLOAT_EQ (g.params.eqParams.para1Gain, 3.0f) << peerMode;
            EXPECT_EQ (panel->eqView->enableButton.getToggleState(), expected) << peerMode;
        }
        // The EQ is the only effect on, so going off and then on again changes the group's overall
        // state twice.
        EXPECT_EQ (heard.effects, 2) << peerMode;
    }
}
