// The input mixer in the real main window under Xvfb, worked with the real pointer and keys: the
// "+" chooser's "Stereo" adds a row that a peer engine on 127.0.0.1 receives, a name typed into
// a row and confirmed with Return reaches the peer in one layout, the monitor-delay command
// turns every monitoring delay on and off again, and a screenshot of three rows beside an
// expanded peer's strips is kept.
#include "VelorinPluginEditor.h"
#include "SoundboardChannelProcessor.h"

#include "ChannelGroupsView.h"
#include "EngineNetworkTestSupport.h"
#include "GenericItemChooser.h"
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

/** The first component of the type at or below the component, depth first. */
template <typename T>
T* findBelow (juce::Component& root)
{
    if (auto* found = dynamic_cast<T*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findBelow<T> (*child))
            return found;
    return nullptr;
}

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
};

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

} // namespace
