// The input mixer in the real main window under Xvfb, worked with the real pointer and keys: the
// "+" chooser's "Stereo" adds a row that a peer engine on 127.0.0.1 receives, a name typed into
// a row and confirmed with Return reaches the peer in one layout, the monitor-delay command
// turns every monitoring delay on and off again, a row added after CLEAR or REMOVE starts from
// a new row's settings (none of a removed row's hidden effect settings), a click on an effect's
// name in the effects panel does what a click on its header strip does, and screenshots of three
// rows beside an expanded peer's strips and of the effects panel are kept.
#include "VelorinPluginEditor.h"
#include "SoundboardChannelProcessor.h"

#include "ChannelGroupEffectsView.h"
#include "ChannelGroupKeys.h"
#include "ChannelGroupsView.h"
#include "EngineNetworkTestSupport.h"
#include "GenericItemChooser.h"
#include "component_search.h"
#include "focused_main_window.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using P = VelorinAudioProcessor;

/** The recording doubles, except that the input mixer is the real channel strips view. */
struct RealMixerNeighbours : RecordingNeighbourFactory
{
    std::unique_ptr<ChannelGroupsViewBase> createInputMixerView (VelorinAudioProcessor& engine) override
    {
        auto view = std::make_unique<ChannelGroupsView> (engine, false);
        mixer = view.get();
        return view;
    }
    ChannelGroupsView* mixer = nullptr;
};


struct MainWindowInputMixer : FocusedMainWindowWith<RealMixerNeighbours>
{
    std::unique_ptr<P> peer;
    engine_net::Recorder peerEvents;

    void SetUp() override
    {
        FocusedMainWindowWith::SetUp();
        window->setSize (1000, 700);
        ASSERT_NE (neighbours->mixer, nullptr);
    }

    void TearDown() override
    {
        if (peer != nullptr)
            peer->removeClientListener (&peerEvents);
        FocusedMainWindowWith::TearDown();
        engine->removeAllRemotePeers();
        peer.reset();
        pumpMessages (20);
    }

    ChannelGroupsView& mixer() { return *neighbours->mixer; }

    /** Another engine on 127.0.0.1 as a direct peer of the window's engine, each seeing the
        other's layout. */
    void addPeer()
    {
        // The window's engine sends its rows as they are (not folded to mono or stereo), so
        // that the peer sees their names and channels.
        setParam (*engine, P::paramSendChannels, 0.0f);
        peer = makeEngine (Deliverable::application, home.dir.getChildFile ("peer"));
        peer->addClientListener (&peerEvents);
        ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", peer->getUdpLocalPort(), "peer", ""));
        ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 1 && peer->getNumberRemotePeers() == 1; }, 8000));
    }

    /** A mono row on input 0 after the rows there are, and the strips made for it. */
    void addMonoRow()
    {
        const int g = engine->getInputGroupCount();
        ASSERT_TRUE (engine->insertInputChannelGroup (g, 0, 1));
        engine->setInputGroupCount (g + 1);
        mixer().rebuildChannelViews (true);
    }

    /** Opens the input mixer through its button in the window, as a person does. */
    void showMixer()
    {
        if (! mixer().isVisible())
        {
            auto& button = *window->inputMixerButton;
            ASSERT_TRUE (x11_input::click (button, button.getLocalBounds().getCentre()));
            ASSERT_TRUE (pumpUntil ([&] { return mixer().isShowing(); }, 3000));
        }
        pumpMessages (100);
    }

    /** Clicks the row of the open chooser whose text is the given one. */
    void chooseRow (const juce::String& text)
    {
        GenericItemChooser* chooser = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (chooser = findBelow<GenericItemChooser> (*window)) != nullptr && chooser->isShowing(); }, 3000));
        letTheBoxSettle();
        // Found again: the box may have been replaced while it settled.
        chooser = findBelow<GenericItemChooser> (*window);
        ASSERT_NE (chooser, nullptr);
        auto* list = findBelow<juce::ListBox> (*chooser);
        ASSERT_NE (list, nullptr);
        const int rows = chooser->getItems().size();
        int row = -1;
        for (int r = 0; r < rows; ++r)
            if (chooser->getItems()[r].name == text)
                row = r;
        ASSERT_GE (row, 0) << "no row " << text;
        list->scrollToEnsureRowIsOnscreen (row);
        const auto bounds = list->getRowPosition (row, true);
        ASSERT_TRUE (x11_input::click (*list, bounds.getCentre()));
    }

    /** Opens the effects panel of the strip through its FX button; the panel once it shows. */
    ChannelGroupEffectsView* openEffects (int strip)
    {
        auto& fx = *mixer().channelViews[strip]->fxButton;
        if (! fx.isShowing() || ! x11_input::click (fx, fx.getLocalBounds().getCentre()))
            return nullptr;
        if (! pumpUntil ([&] { return mixer().effectsCallout != nullptr && mixer().effectsCallout->isShowing(); }, 5000))
            return nullptr;
        letTheBoxSettle();
        return mixer().effectsView.get();
    }
};

/** Where a label draws its text: the middle of the text's run, at the label's mid-height. */
juce::Point<int> middleOfText (juce::Label& label)
{
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const int width = juce::jmin (area.getWidth(), label.getFont().getStringWidth (label.getText()));
    const auto justification = label.getJustificationType();
    int x = area.getX() + width / 2;
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX();
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - width / 2;
    return { x, area.getCentreY() };
}

/** A row's settings as the engine state keeps them, without what places the row (its channels
    and destinations): the effects, sends, levels, pans, polarity, mute and name. */
juce::String settingsOf (const TeskAudio::ChannelGroupParams& params)
{
    auto tree = params.getValueTree();
    for (const auto& placing : { TeskAudio::channelStartIndexKey, TeskAudio::numChannelsKey, TeskAudio::monDestStartKey,
                                 TeskAudio::monDestChannelsKey, TeskAudio::panDestStartKey, TeskAudio::panDestChannelsKey })
        tree.removeProperty (placing, nullptr);
    return tree.toXmlString();
}

/** Effect settings that no one would start a row with, all hidden behind switched-off effects
    apart from the monitoring delay: a compressor at -60 dB with 15 dB makeup, a gate at 0 dB,
    equaliser gains, a limiter at -20 dB, sends, a monitor level, inverted polarity, a 40 ms
    monitoring delay that is on, a gain and a name. */
void giveUnusualSettings (P& engine, int row)
{
    TeskAudio::CompressorParams compressor;
    compressor.thresholdDb = -60.0f;
    compressor.ratio = 8.0f;
    compressor.attackMs = 50.0f;
    compressor.releaseMs = 400.0f;
    compressor.automakeupGain = false;
    compressor.makeupGainDb = 15.0f;
    engine.setInputGroupCompressorParams (row, compressor);
    TeskAudio::CompressorParams gate;
    gate.thresholdDb = 0.0f;
    gate.ratio = 10.0f;
    gate.attackMs = 30.0f;
    gate.releaseMs = 900.0f;
    engine.setInputGroupExpanderParams (row, gate);
    TeskAudio::CompressorParams limiter;
    limiter.enabled = false;
    limiter.thresholdDb = -20.0f;
    limiter.ratio = 20.0f;
    engine.setInputGroupLimiterParams (row, limiter);
    TeskAudio::ParametricEqParams eq;
    eq.lowShelfGain = 12.0f;
    eq.para1Gain = -9.0f;
    eq.para2Freq = 2500.0f;
    eq.highShelfGain = 6.0f;
    engine.setInputGroupEqParams (row, eq);
    TeskAudio::DelayParams delay;
    delay.enabled = true;
    delay.delayTimeMs = 40.0f;
    engine.setInputGroupMonitorDelayParams (row, delay);
    engine.setInputGroupReverbSend (row, 0.5f);
    engine.setInputGroupMonReverbSend (row, 0.3f);
    engine.setInputGroupMonitorLevel (row, 0.25f);
    engine.setInputGroupPolarityInvert (row, true);
    engine.setInputGroupGain (row, 2.0f);
    engine.setInputGroupName (row, "Old " + juce::String (row));
}

TEST_F (MainWindowInputMixer, PlusThenStereoAddsARowThatThePeerReceives)
{
    addPeer();
    showMixer();
    ASSERT_GE (engine->getTotalNumInputChannels(), 2) << "the test engine needs two inputs";
    const int before = engine->getInputGroupCount();
    ASSERT_TRUE (pumpUntil ([&] { return peer->getRemotePeerChannelGroupCount (0) >= before; }, 5000));

    auto& plus = *mixer().addButton;
    ASSERT_TRUE (plus.isShowing());
    ASSERT_TRUE (x11_input::click (plus, plus.getLocalBounds().getCentre()));
    chooseRow (TRANS ("Stereo"));

    ASSERT_TRUE (pumpUntil ([&] { return engine->getInputGroupCount() == before + 1; }, 3000));
    int start = -1, count = -1;
    ASSERT_TRUE (engine->getInputGroupChannelStartAndCount (before, start, count));
    EXPECT_EQ (count, 2);
    // The strips follow: two more in the mixer.
    EXPECT_TRUE (pumpUntil ([&] {
        int channels = 0;
        for (int g = 0; g < engine->getInputGroupCount(); ++g)
            if (engine->getInputGroupChannelStartAndCount (g, start, count))
                channels += count;
        return mixer().channelViews.size() == channels;
    }, 2000));
    // The peer hears of the new layout.
    EXPECT_TRUE (pumpUntil ([&] { return peer->getRemotePeerChannelGroupCount (0) == before + 1; }, 5000))
        << peer->getRemotePeerChannelGroupCount (0);
    int peerStart = -1, peerCount = -1;
    EXPECT_TRUE (peer->getRemotePeerChannelGroupStartAndCount (0, before, peerStart, peerCount));
    EXPECT_EQ (peerCount, 2);
}

TEST_F (MainWindowInputMixer, ANameTypedWithReturnIsSentOnce)
{
    addMonoRow();
    addPeer();
    showMixer();
    ASSERT_EQ (engine->getInputGroupCount(), 1);
    ASSERT_FALSE (mixer().channelViews.isEmpty());
    auto& editor = *mixer().channelViews[0]->nameEditor;
    ASSERT_TRUE (editor.isShowing());
    pumpMessages (500);   // the peer's first layouts have come
    const int formatsBefore = peerEvents.count ("state:format");

    ASSERT_TRUE (x11_input::click (editor, editor.getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return editor.hasKeyboardFocus (true); }, 2000));
    ASSERT_TRUE (x11_input::keys ({ "ctrl+a", "V", "o", "x", "Return" }));
    ASSERT_TRUE (pumpUntil ([&] { return engine->getInputGroupName (0) == "Vox"; }, 3000)) << engine->getInputGroupName (0);
    EXPECT_TRUE (pumpUntil ([&] { return peer->getRemotePeerChannelGroupName (0, 0) == "Vox"; }, 5000)) << peer->getRemotePeerChannelGroupName (0, 0) << " groups " << peer->getRemotePeerChannelGroupCount (0) << " formats " << peerEvents.count ("state:format") - formatsBefore;
    pumpMessages (500);
    EXPECT_EQ (peerEvents.count ("state:format") - formatsBefore, 1);
    EXPECT_FALSE (editor.hasKeyboardFocus (true));   // Return gives the focus away

    // The same name again sends nothing.
    ASSERT_TRUE (x11_input::click (editor, editor.getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return editor.hasKeyboardFocus (true); }, 2000));
    ASSERT_TRUE (x11_input::keys ({ "Return" }));
    pumpMessages (500);
    EXPECT_EQ (peerEvents.count ("state:format") - formatsBefore, 1);
}

TEST_F (MainWindowInputMixer, TheMonitorDelayCommandTogglesEveryDelayKeepingTheirTimes)
{
    addMonoRow();
    showMixer();
    TeskAudio::DelayParams d;
    d.enabled = false;
    d.delayTimeMs = 35.0f;
    engine->setInputGroupMonitorDelayParams (0, d);
    d.delayTimeMs = 12.0f;
    engine->setMetronomeMonitorDelayParams (d);

    auto allDelays = [&] (bool on)
    {
        TeskAudio::DelayParams q;
        engine->getMetronomeMonitorDelayParams (q);
        bool all = q.enabled == on;
        engine->getFilePlaybackMonitorDelayParams (q);
        all = all && q.enabled == on;
        all = all && engine->getSoundboardChannelProcessor()->getMonitorDelayParams().enabled == on;
        for (int g = 0; g < engine->getInputGroupCount(); ++g)
            all = all && engine->getInputGroupMonitorDelayParams (g, q) && q.enabled == on;
        return all;
    };
    ASSERT_TRUE (allDelays (false));
    // Ctrl+B, the command's key, with the keyboard focus in the window.
    ASSERT_TRUE (x11_input::keys ({ "ctrl+b" }));
    ASSERT_TRUE (pumpUntil ([&] { return allDelays (true); }, 3000));
    EXPECT_TRUE (mixer().monDelayButton->getToggleState());
    TeskAudio::DelayParams q;
    engine->getInputGroupMonitorDelayParams (0, q);
    EXPECT_FLOAT_EQ (q.delayTimeMs, 35.0f);
    engine->getMetronomeMonitorDelayParams (q);
    EXPECT_FLOAT_EQ (q.delayTimeMs, 12.0f);

    ASSERT_TRUE (x11_input::keys ({ "ctrl+b" }));
    ASSERT_TRUE (pumpUntil ([&] { return allDelays (false); }, 3000));
    EXPECT_FALSE (mixer().monDelayButton->getToggleState());
}

TEST_F (MainWindowInputMixer, ThreeRowsAndAnExpandedPeerAsAPersonSeesThem)
{
    addPeer();
    // Three rows: mono, stereo, mono on the engine's inputs.
    const int inputs = juce::jmax (1, engine->getTotalNumInputChannels());
    engine->setInputGroupCount (0);
    const int layout[][2] = { { 0, 1 }, { 0, 2 }, { 1, 1 } };
    for (int g = 0; g < 3; ++g)
    {
        ASSERT_TRUE (engine->insertInputChannelGroup (g, juce::jmin (layout[g][0], inputs - 1), juce::jmin (layout[g][1], inputs)));
        engine->setInputGroupCount (g + 1);
    }
    engine->setInputGroupName (0, "Vocal");
    engine->setInputGroupName (1, "Keys");
    engine->setInputGroupName (2, "Guitar");
    showMixer();
    mixer().rebuildChannelViews (true);
    pumpMessages (200);
    EXPECT_EQ (mixer().channelViews.size(), 1 + juce::jmin (2, inputs) + 1);

    // The peer's strips, expanded, in a window of their own beside the main window (the peer
    // list that holds them in the main window is built later).
    ChannelGroupsView peerStrips (*engine, true);
    peerStrips.setPeerMode (true, 0);
    engine->setRemotePeerViewExpanded (0, true);
    peerStrips.rebuildChannelViews (false);
    peerStrips.setSize (juce::jmax (300, peerStrips.contentWidth), juce::jmax (60, peerStrips.contentHeight));
    peerStrips.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    peerStrips.setTopLeftPosition (20, 720 - peerStrips.getHeight() / 2);
    peerStrips.setVisible (true);
    pumpMessages (300);
    EXPECT_GE (peerStrips.channelViews.size(), 1);
    EXPECT_TRUE (engine->getRemotePeerRecvAllow (0));
    EXPECT_FALSE (peerStrips.mainChannelView->muteButton->getToggleState()) << "reset-muted " << (int) engine->getRemotePeerBufferResetMuted (0);
    EXPECT_TRUE (peerStrips.channelViews[0]->isVisible());

    EXPECT_TRUE (test_artefacts::screenshot (*window, "input-mixer-three-rows").existsAsFile());
    EXPECT_TRUE (test_artefacts::screenshot (peerStrips, "peer-strips-expanded").existsAsFile());
    peerStrips.removeFromDesktop();
}

TEST_F (MainWindowInputMixer, ARowAddedAfterClearOrRemoveStartsFromANewRowsSettings)
{
    // Two rows whose switched-off effects hold settings of their own.
    engine->setInputGroupCount (0);
    for (int g = 0; g < 2; ++g)
    {
        ASSERT_TRUE (engine->insertInputChannelGroup (g, 0, 1));
        engine->setInputGroupCount (g + 1);
        giveUnusualSettings (*engine, g);
    }
    showMixer();
    mixer().rebuildChannelViews (true);
    pumpMessages (100);

    // A new row's settings: those of a row of an engine that has just started.
    const auto fresh = makeEngine (Deliverable::application, home.dir.getChildFile ("fresh"));
    const auto newRow = settingsOf (VelorinAudioProcessorTestAccess::inputGroup (*fresh, 0).params);
    ASSERT_NE (settingsOf (VelorinAudioProcessorTestAccess::inputGroup (*engine, 1).params), newRow);

    auto click = [] (juce::Component& c) { return c.isShowing() && x11_input::click (c, c.getLocalBounds().getCentre()); };
    struct Removal { const char* name; std::function<juce::Component&()> button; juce::String row; };
    const Removal removals[] = {
        // CLEAR and its confirmation take every row away ...
        { "CLEAR", [&]() -> juce::Component& { return *mixer().clearButton; }, TRANS ("Confirm Remove of All Inputs") },
        // ... REMOVE in the row's input chooser takes the one row away.
        { "REMOVE", [&]() -> juce::Component& { return *mixer().channelViews[0]->inputButton; }, TRANS ("REMOVE") },
    };
    for (const auto& r : removals)
    {
        SCOPED_TRACE (r.name);
        ASSERT_TRUE (click (r.button()));
        chooseRow (r.row);
        ASSERT_TRUE (pumpUntil ([&] { return engine->getInputGroupCount() == 0; }, 3000));

        ASSERT_TRUE (click (*mixer().addButton));
        chooseRow (TRANS ("Mono"));
        ASSERT_TRUE (pumpUntil ([&] { return engine->getInputGroupCount() == 1 && mixer().channelViews.size() == 1; }, 3000));
        EXPECT_EQ (settingsOf (VelorinAudioProcessorTestAccess::inputGroup (*engine, 0).params), newRow);
        TeskAudio::DelayParams delay;
        ASSERT_TRUE (engine->getInputGroupMonitorDelayParams (0, delay));
        EXPECT_FALSE (delay.enabled);
        EXPECT_EQ (engine->getInputGroupName (0), "");
    }

    // The new row's compressor switched on in its effects panel starts at a new row's level.
    auto* panel = openEffects (0);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (click (panel->compressorView->enableButton));
    TeskAudio::CompressorParams compressor;
    ASSERT_TRUE (pumpUntil ([&] { return engine->getInputGroupCompressorParams (0, compressor) && compressor.enabled; }, 3000));
    EXPECT_FLOAT_EQ (compressor.thresholdDb, -16.0f);
    EXPECT_FLOAT_EQ (compressor.ratio, 2.0f);
    EXPECT_TRUE (compressor.automakeupGain);
    EXPECT_FLOAT_EQ (compressor.makeupGainDb, 4.0f);
    EXPECT_EQ (panel->compressorView->thresholdSlider.getValue(), -16.0);
}

TEST_F (MainWindowInputMixer, AClickOnAnEffectsNameDoesWhatAClickOnItsHeaderStripDoes)
{
    addMonoRow();
    showMixer();
    auto* panel = openEffects (0);
    ASSERT_NE (panel, nullptr);

    auto eqOn = [&] { TeskAudio::ParametricEqParams q; return engine->getInputGroupEqParams (0, q) && q.enabled; };
    auto compressorOn = [&] { TeskAudio::CompressorParams q; return engine->getInputGroupCompressorParams (0, q) && q.enabled; };
    struct Header { EffectsBaseView* editor; juce::String name; std::function<bool()> on; };
    const Header headers[] = {
        { panel->eqView.get(), TRANS ("Parametric EQ"), eqOn },
        { panel->compressorView.get(), TRANS ("Compressor"), compressorOn },
    };
    // Clicks apart by more than a double-click's time: each is a click of its own.
    const int apart = juce::MouseEvent::getDoubleClickTimeout() + 200;
    for (const auto& h : headers)
    {
        SCOPED_TRACE (h.name.toStdString());
        auto& title = h.editor->titleLabel;
        ASSERT_EQ (title.getText(), h.name);
        ASSERT_TRUE (title.isShowing());
        const auto onTheName = middleOfText (title);
        ASSERT_TRUE (title.getLocalBounds().reduced (2).contains (onTheName));
        ASSERT_EQ (h.editor->getHeight(), 0) << "the editor is closed";
        ASSERT_FALSE (h.on());

        // The first click on the name opens the editor; the effect stays off.
        const int open = h.editor->getMinimumContentBounds().getHeight();
        ASSERT_GT (open, 50);
        ASSERT_TRUE (x11_input::click (title, onTheName));
        EXPECT_TRUE (pumpUntil ([&] { return h.editor->getHeight() >= open; }, 3000)) << h.editor->getHeight();
        pumpMessages (apart);
        EXPECT_FALSE (h.on());
        if (h.editor == panel->eqView.get())
            test_artefacts::screenshot (*window, "effects-panel-eq-opened-by-its-name");

        // On the open editor the name switches the effect on, then off again.
        for (const bool on : { true, false })
        {
            ASSERT_TRUE (x11_input::click (title, onTheName));
            EXPECT_TRUE (pumpUntil ([&] { return h.on() == on; }, 3000)) << (on ? "on" : "off");
            pumpMessages (apart);
            EXPECT_EQ (h.on(), on);
            EXPECT_GE (h.editor->getHeight(), open) << "the editor stays open";
        }
    }
}

} // namespace
