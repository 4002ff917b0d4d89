// The peer list's refresh: what a row shows of its peer (send and receive status with rates,
// drops and resends, colours, jitter-buffer time and mode, the slider a user holds), the
// pending rows' messages, the latency message, and the legacy latency test on real engines.
// The list reads time from a clock of the test's own.
#include "PeersContainerViewTestSupport.h"
#include "InMemoryCredentialStore.h"
#include "PeerMessage.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <functional>

using namespace peers_test;

namespace
{
juce::Colour textColourOf (juce::Label& label)
{
    return label.findColour (juce::Label::textColourId);
}

/** A list on an engine whose peers are added as the network core adds them, on made-up
    endpoints nobody listens on, so that every figure a row shows is the test's. The list is
    made before any peer, so that its rows' first refresh runs on the test's clock. */
struct ListOfMadeUpPeers : ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> engine = preparedEngine (home.dir.getChildFile ("me"), 48000.0, 128);
    juce::uint32 clock = 500000;
    std::unique_ptr<PeersContainerView> list;

    void SetUp() override
    {
        list = std::make_unique<PeersContainerView> (*engine);
        list->millisecondCounter = [this] { return clock; };
    }

    /** A peer sending us a two-channel stream in PCM 16 bit; its index. */
    int addPeer (int port, const juce::String& name)
    {
        engine->doAddRemotePeerIfNecessary (engine->findOrAddEndpoint ("127.0.0.1", port), 0, name, "g");
        const int index = engine->getNumberRemotePeers() - 1;
        auto format = formatNamed ("PCM 16 bit");
        with (index, [&] (P::RemotePeer& r) {
            r.recvChannels = 2;
            const std::lock_guard<std::mutex> hold (r.stateLock);
            r.recvFormat = format;
        });
        return index;
    }

    P::AudioCodecFormatInfo formatNamed (const juce::String& name)
    {
        for (int i = 0; i < engine->getNumberAudioCodecFormats(); ++i)
            if (engine->getAudioCodecFormatInfo (i).name == name)
                return engine->getAudioCodecFormatInfo (i);
        ADD_FAILURE() << "no format " << name;
        return {};
    }

    void with (int peer, const std::function<void (P::RemotePeer&)>& change)
    {
        ASSERT_TRUE (TA::withPeer (*engine, peer, change));
    }

    /** The endpoint's byte counters, set just before a refresh reads them. */
    void setBytes (int peer, juce::int64 sent, juce::int64 received)
    {
        with (peer, [&] (P::RemotePeer& r) {
            r.endpoint->sentBytes = sent;
            r.endpoint->recvBytes = received;
        });
    }

    PeerViewInfo& row (int i) { return *list->peerViews[i]; }

    void refreshAt (juce::uint32 now, int peer = -1)
    {
        clock = now;
        list->updatePeerViews (peer);
    }

    /** A refresh one second on, the peer's counters grown by 1536 kbit each way. */
    void refreshOneSecondLater (int peer)
    {
        sentTotal += 192000;
        receivedTotal += 192000;
        setBytes (peer, sentTotal, receivedTotal);
        refreshAt (clock + 1000);
    }
    juce::int64 sentTotal = 0, receivedTotal = 0;
};
} // namespace

TEST_F (ListOfMadeUpPeers, SendStatusFirstMatchWins)
{
    const int peer = addPeer (42501, "ann");
    list->rebuildPeerViews();
    ASSERT_EQ (list->getNumPeerRows(), 1);

    struct Case
    {
        bool blockedUs, sendActive, sendAllow;
        const char* text;
        bool alert;
    };
    const Case cases[] = {
        { true, true, true, "Other end BLOCKED us", true },   // even while our stream to it runs
        { false, true, true, " 1536 kb/s", false },
        { false, false, true, "Other end muted us", true },
        { false, false, false, "SEND DISABLED", true },
    };
    for (const auto& c : cases)
    {
        with (peer, [&] (P::RemotePeer& r) {
            r.blockedUs = c.blockedUs;
            r.sendActive = c.sendActive;
            r.sendAllow = c.sendAllow;
        });
        refreshOneSecondLater (peer);
        auto& label = *row (0).sendStatusLabel;
        EXPECT_EQ (label.getText(), c.text);
        EXPECT_EQ (textColourOf (label), c.alert ? list->statusAlertColour : list->statusTextColour) << c.text;
    }

    // A peer on the engine's default send format (index -1) shows that format.
    with (peer, [] (P::RemotePeer& r) { r.formatIndex = -1; r.sendChannels = 2; });
    refreshAt (clock + 1000);
    const int standard = engine->getDefaultAudioCodecFormat();
    EXPECT_EQ (row (0).sendQualityLabel->getText(), "2ch " + engine->getAudioCodecFormatInfo (standard).name);
    EXPECT_EQ (row (0).sendQualityChoice->getSelectedItemIndex(), standard);
}

TEST_F (ListOfMadeUpPeers, ReceiveStatusWithDropsAndResends)
{
    const int peer = addPeer (42502, "ann");
    list->rebuildPeerViews();

    struct Case
    {
        bool recvActive, recvAllow;
        juce::int64 dropped, resent;
        const char* text;
        juce::Colour colour;
    };
    const Case cases[] = {
        { true, true, 0, 0, "2ch PCM 16 bit | 1536 kb/s", list->statusTextColour },
        { true, true, 0, 5, "2ch PCM 16 bit | 1536 kb/s | 5 resent", list->statusTextColour },
        { true, true, 3, 5, "2ch PCM 16 bit | 1536 kb/s | 3 drop | 5 resent", list->dropColour },
        { false, true, 3, 5, "Other side is muted", list->statusAlertColour },
        { false, false, 3, 5, "You muted them", list->statusAlertColour },
    };
    for (const auto& c : cases)
    {
        with (peer, [&] (P::RemotePeer& r) {
            r.recvActive = c.recvActive;
            r.recvAllow = c.recvAllow;
            r.dataPacketsDropped = c.dropped;
            r.dataPacketsResent = c.resent;
        });
        refreshOneSecondLater (peer);
        auto& label = *row (0).recvStatusLabel;
        EXPECT_EQ (label.getText(), c.text);
        EXPECT_EQ (textColourOf (label), c.colour) << c.text;
    }
    EXPECT_TRUE (row (0).recvMuteButton->getToggleState()) << "receiving not allowed shows as muted";
}

TEST_F (ListOfMadeUpPeers, DropColourLastsUnder1500MsAlsoAcrossTheCounterWrap)
{
    const int peer = addPeer (42503, "ann");
    with (peer, [] (P::RemotePeer& r) { r.recvActive = true; });
    clock = 0xfffff000u;
    list->rebuildPeerViews();
    auto& label = *row (0).recvStatusLabel;
    EXPECT_EQ (textColourOf (label), list->statusTextColour);

    const juce::uint32 dropAt = 0xfffffc00u;
    with (peer, [] (P::RemotePeer& r) { r.dataPacketsDropped = 1; });
    refreshAt (dropAt);
    EXPECT_EQ (textColourOf (label), list->dropColour);
    refreshAt (dropAt + 1499);   // past the wrap of the 32-bit counter
    EXPECT_EQ (textColourOf (label), list->dropColour) << "1499 ms after the drop";
    refreshAt (dropAt + 1500);
    EXPECT_EQ (textColourOf (label), list->statusTextColour) << "1500 ms after the drop";

    with (peer, [] (P::RemotePeer& r) { r.dataPacketsDropped = 2; });
    refreshAt (dropAt + 2000);
    EXPECT_EQ (textColourOf (label), list->dropColour) << "a new drop starts again";
}

TEST_F (ListOfMadeUpPeers, JitterBufferTimeModeSuffixAndResetButtons)
{
    const int peer = addPeer (42504, "ann");
    list->rebuildPeerViews();

    struct Case
    {
        int mode;
        bool initialDone;
        float bufferMs;
        const char* text;
    };
    // 48 kHz, 128 frames: one block is 2.67 ms, the least a buffer time reads.
    const Case cases[] = {
        { 3, false, 12.4f, "12 ms (IA-Auto)" },
        { 3, true, 12.4f, "12 ms (IA-Man)" },
        { 1, false, 12.4f, "12 ms (Auto+)" },
        { 2, false, 12.4f, "12 ms (Auto)" },
        { 0, false, 12.4f, "12 ms" },
        { 2, false, 1.0f, "3 ms (Auto)" },
    };
    for (const auto& c : cases)
    {
        with (peer, [&] (P::RemotePeer& r) {
            r.autoNetbufMode = c.mode;
            r.bufferTimeMs = c.bufferMs;
            const std::lock_guard<std::mutex> hold (r.stateLock);
            r.initialAutoNetbufDone = c.initialDone;
        });
        refreshAt (clock + 1000);
        auto& v = row (0);
        EXPECT_EQ (v.recvJitterBufferLabel->getText(), c.text);
        EXPECT_EQ (v.autoBufferModeChoice->getItemIdent (v.autoBufferModeChoice->getSelectedItemIndex()), c.mode) << c.text;
        EXPECT_EQ (v.resetBufferButton->isEnabled(), c.mode != 0) << c.text;
        EXPECT_EQ (v.optionsResetBufferButton->isEnabled(), c.mode != 0) << c.text;
        EXPECT_NEAR (v.bufferTimeSlider->getValue(), engine->getRemotePeerBufferTime (peer), 0.51) << c.text;
    }
}

TEST_F (ListOfMadeUpPeers, RatesPerRowFromItsOwnLastReading)
{
    const int a = addPeer (42505, "ann");
    const int b = addPeer (42506, "bob");
    for (int p : { a, b })
        with (p, [] (P::RemotePeer& r) { r.sendActive = true; r.recvActive = true; });
    // Everything the endpoints ever counted is not rated on a row's first refresh.
    setBytes (a, 1000000, 2000000);
    setBytes (b, 5000000000LL, 6000000000LL);
    const juce::uint32 t0 = clock;
    list->rebuildPeerViews();
    ASSERT_EQ (list->getNumPeerRows(), 2);
    list->peerOrder = { 0, 1 };

    auto expectRates = [&] (int rowIndex, const juce::String& send, const juce::String& recvRate, const char* when) {
        EXPECT_EQ (row (rowIndex).sendStatusLabel->getText(), send) << when;
        EXPECT_EQ (row (rowIndex).recvStatusLabel->getText(), "2ch PCM 16 bit | " + recvRate) << when;
    };
    // " %.d kb/s" prints no digits for 0: the leading space, then " kb/s".
    const juce::String noRate ("  kb/s");
    expectRates (0, noRate, "0 kb/s", "first refresh");
    expectRates (1, noRate, "0 kb/s", "first refresh");

    // No time elapsed: rate 0 again, never a division by 0.
    setBytes (a, 1001000, 2001000);
    refreshAt (t0);
    expectRates (0, noRate, "0 kb/s", "same millisecond");

    // One row refreshed on its own half-way does not shorten the other row's interval.
    setBytes (b, 5000096000LL, 6000048000LL);
    refreshAt (t0 + 500, b);
    expectRates (1, " 1536 kb/s", "768 kb/s", "bob after 500 ms");
    setBytes (a, 1193000, 2097000);
    setBytes (b, 5000192000LL, 6000096000LL);
    refreshAt (t0 + 1000);
    expectRates (0, " 1536 kb/s", "768 kb/s", "ann after 1000 ms");
    expectRates (1, " 1536 kb/s", "768 kb/s", "bob after another 500 ms");

    // Rows that come to show other peers start again from a baseline.
    list->peerOrder = { 1, 0 };
    refreshAt (t0 + 2000);
    expectRates (0, noRate, "0 kb/s", "row 0 now shows bob");
    expectRates (1, noRate, "0 kb/s", "row 1 now shows ann");
    for (int i : { 0, 1 })
        for (auto* label : { row (i).sendStatusLabel.get(), row (i).recvStatusLabel.get() })
        {
            EXPECT_FALSE (label->getText().containsIgnoreCase ("inf"));
            EXPECT_FALSE (label->getText().containsIgnoreCase ("nan"));
        }
    EXPECT_EQ (row (0).remoteAddressEditor->getText(), "<Press to show>");
    row (0).addressRevealed = true;
    refreshAt (t0 + 3000);
    EXPECT_EQ (row (0).remoteAddressEditor->getText(), "127.0.0.1 : 42506");
    EXPECT_EQ (row (0).shownUserName, "bob");
    EXPECT_EQ (row (0).shownAddress, "127.0.0.1");
    EXPECT_EQ (row (0).shownPort, 42506);
}

TEST_F (ListOfMadeUpPeers, StripsRebuiltOnlyWhenTheStreamWidthChanges)
{
    struct SizeCounter : PeersContainerViewBase::Listener
    {
        void internalSizesChanged (PeersContainerViewBase*) override { ++count; }
        int count = 0;
    } sizes;
    const int peer = addPeer (42508, "ann");
    with (peer, [] (P::RemotePeer& r) { r.recvChannels = 0; });   // nothing heard yet
    list->rebuildPeerViews();
    list->addListener (&sizes);
    auto& strips = *row (0).channelGroupsView;

    // The view keeps one strip for a peer that sends nothing: that is no change of width.
    for (int i = 0; i < 3; ++i)
        refreshAt (clock + 1000);
    EXPECT_EQ (sizes.count, 0);
    EXPECT_EQ (strips.channelViews.size(), 1);

    with (peer, [] (P::RemotePeer& r) { r.recvChannels = 4; });
    refreshAt (clock + 1000);
    EXPECT_EQ (strips.channelViews.size(), 4);
    EXPECT_EQ (sizes.count, 1) << "a wider stream rebuilds the strips and the list tells its listeners";
    refreshAt (clock + 1000);
    EXPECT_EQ (sizes.count, 1);
    list->removeListener (&sizes);
}

TEST_F (ListOfMadeUpPeers, SliderHeldByTheMouseIsLeftAlone)
{
    const int peer = addPeer (42507, "ann");
    with (peer, [] (P::RemotePeer& r) { r.autoNetbufMode = 0; r.bufferTimeMs = 20.0f; });
    list->rebuildPeerViews();
    auto& slider = *row (0).bufferTimeSlider;
    ASSERT_EQ (slider.getValue(), 20.0);

    // The receive panel on a window of its own, as its call-out shows it.
    juce::Component window;
    window.setSize (320, 170);
    auto& panel = *row (0).recvOptionsContainer;
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 300, 152);
    slider.setBounds (10, 40, 280, 40);
    ASSERT_TRUE (x11_input::showAndFocus (window));

    ASSERT_TRUE (x11_input::moveTo (slider, { 140, 20 }));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return slider.isMouseButtonDown (true); }, 3000));
    const double held = slider.getValue();
    with (peer, [] (P::RemotePeer& r) { r.bufferTimeMs = 80.0f; });
    refreshAt (clock + 1000);
    EXPECT_EQ (slider.getValue(), held) << "the refresh leaves the slider where the user holds it";
    EXPECT_EQ (row (0).recvJitterBufferLabel->getText(), "80 ms") << "the figure still follows the engine";

    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return ! slider.isMouseButtonDown (true); }, 3000));
    refreshAt (clock + 1000);
    EXPECT_EQ (slider.getValue(), 80.0);
    window.removeChildComponent (&panel);
}

TEST_F (ListOfMadeUpPeers, PendingRowsMessagesAndButtons)
{
    const auto firewall = juce::String ("Could not connect with user, one or both of you may need to configure your internal "
                                        "firewall or network router to allow Quorvane to work between you. Quorvane Help has "
                                        "the steps.");
    list->pendingUsers["ann"] = { "g", "ann", false, false, {}, 0 };
    list->pendingUsers["bob"] = { "g", "bob", true, true, "10.0.0.7", 10998 };
    list->pendingUsers["cat"] = { "g", "cat", true, false, {}, 0 };
    list->rebuildPeerViews();
    ASSERT_EQ (list->pendingPeerViews.size(), 3);

    struct Expected
    {
        const char* name;
        juce::String message;
        bool remove, unblock;
    };
    const Expected rows[] = {
        { "ann", "Connecting...", false, false },
        { "bob", "User BLOCKED from address: 10.0.0.7", true, true },
        { "cat", firewall, true, false },
    };
    for (int i = 0; i < 3; ++i)
    {
        auto& pending = *list->pendingPeerViews[i];
        EXPECT_EQ (pending.nameLabel.getText(), rows[i].name);
        EXPECT_EQ (pending.messageLabel.getText(), rows[i].message);
        EXPECT_EQ (pending.removeButton.isVisible(), rows[i].remove) << rows[i].name;
        EXPECT_EQ (pending.unblockButton.isVisible(), rows[i].unblock) << rows[i].name;
    }

    // The blocked user joins again: the window overwrites the entry. A refresh for a peer
    // without a row still refreshes the pending rows.
    list->pendingUsers["bob"] = { "g", "bob", false, false, {}, 0 };
    refreshAt (clock + 1000, 7);
    EXPECT_EQ (list->lastUpdateMs, clock);
    auto& bob = *list->pendingPeerViews[1];
    EXPECT_EQ (bob.messageLabel.getText(), "Connecting...");
    EXPECT_FALSE (bob.removeButton.isVisible());
    EXPECT_FALSE (bob.unblockButton.isVisible());
}

TEST (PeersLatencyMessage, FiguresAndLegacyNote)
{
    struct Case
    {
        P::LatencyInfo info;
        const char* text;
    };
    P::LatencyInfo current;
    current.totalRoundtripMs = 52.4f;
    current.pingMs = 20.06f;
    current.outgoingMs = 30.04f;
    current.incomingMs = 22.36f;
    current.isReal = true;
    auto legacy = current;
    legacy.legacy = true;
    legacy.totalRoundtripMs = 52.6f;
    const Case cases[] = {
        { current, "Estimated Round-trip Latency: 52 ms\nRound-trip Network Ping: 20.1 ms\n"
                   "Est. Outgoing: 30.0 ms\nEst. Incoming: 22.4 ms" },
        { legacy, "Estimated Round-trip Latency: 53 ms\nRound-trip Network Ping: 20.1 ms\n"
                  "Est. Outgoing: 30.0 ms\nEst. Incoming: 22.4 ms\n-------------\n"
                  "Legacy-mode, ask them \n to install latest version" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PeersContainerView::generateLatencyMessage (c.info), c.text);
}

namespace
{
/** An engine that never hears the peers' own latency reports ("/vl/pinfo"): to it every peer
    is of an older version, whose latency only a test measures. */
struct PinfoDeafEngine : public P
{
    explicit PinfoDeafEngine (const ConstructionOptions& o) : P (o) {}
    ~PinfoDeafEngine() override { cleanupOvo(); }   // the receive thread calls our override

protected:
    void handleOtherMessage (EndpointState* endpoint, const char* data, int size) override
    {
        if (PeerMessage::kindOf (data, size) == PeerMessage::Kind::pinfo)
            return;
        P::handleOtherMessage (endpoint, data, size);
    }
};

/** Adds "me" to the group as a PinfoDeafEngine, as Group::add adds the others. */
P& addPinfoDeafMe (Group& group)
{
    P::ConstructionOptions options;
    options.deliverable = Deliverable::application;
    options.supportDirectory = group.home.dir.getChildFile ("me");
    options.credentialStore = std::make_shared<InMemoryCredentialStore>();
    auto engine = std::make_unique<PinfoDeafEngine> (options);
    engine->setRateAndBufferSizeDetails (48000.0, 256);
    engine->prepareToPlay (48000.0, 256);
    group.engines.push_back (std::move (engine));
    group.events.push_back (std::make_unique<engine_net::Recorder>());
    group.engines.back()->addClientListener (group.events.back().get());
    group.engines.back()->setCurrentUsername ("me");
    return *group.engines.back();
}

P::LatencyInfo latencyOf (P& engine, int peer)
{
    P::LatencyInfo info;
    engine.getRemotePeerLatencyInfo (peer, info);
    return info;
}
} // namespace

TEST (PeersLegacyLatencyTest, StartStopAndAFinishedTestAtItsOwnRow)
{
    Group group;
    auto& me = addPinfoDeafMe (group);
    group.add ("bob");
    group.add ("carol");
    ASSERT_TRUE (group.meet());
    const int bob = group.peerIndexOf ("bob");
    const int carol = group.peerIndexOf ("carol");
    ASSERT_GE (bob, 0);
    ASSERT_GE (carol, 0);
    // The others hear each other's reports; only me does not.
    auto& carolsEngine = *group.engines[2];
    ASSERT_TRUE (pumpUntil ([&] {
        for (int i = 0; i < carolsEngine.getNumberRemotePeers(); ++i)
            if (carolsEngine.getRemotePeerUserName (i) == "bob" && ! latencyOf (carolsEngine, i).legacy)
                return true;
        return false;
    }, 8000));
    EXPECT_TRUE (latencyOf (me, bob).legacy);
    EXPECT_TRUE (latencyOf (me, carol).legacy);

    PeersContainerView list (me);
    juce::uint32 clock = 700000;
    list.millisecondCounter = [&clock] { return clock; };
    // Whether this build's list shows pop tips at all (they belong to the controls' handling).
    list.showPopTip ("probe", 100, nullptr);
    const bool popTipsShown = list.popTip != nullptr;
    list.popTip.reset();
    ASSERT_EQ (list.getNumPeerRows(), 2);
    list.peerOrder = { 1, 0 };   // rows reordered by dragging
    list.updatePeerViews (-1);
    const int carolRow = list.peerOrder[0] == carol ? 0 : 1;
    const int bobRow = 1 - carolRow;
    auto& c = *list.peerViews[carolRow];
    auto& b = *list.peerViews[bobRow];
    EXPECT_EQ (c.outLatencyLabel->getText(), "PRESS");

    // Pressed: "***" in both figures while it runs; pressed again before a result: "PRESS".
    list.startLatencyTest (carolRow);
    EXPECT_EQ (c.outLatencyLabel->getText(), "***");
    EXPECT_EQ (c.inLatencyLabel->getText(), "***");
    EXPECT_TRUE (me.isRemotePeerLatencyTestActive (carol));
    EXPECT_FALSE (me.isRemotePeerLatencyTestActive (bob));
    clock += 1000;
    list.updatePeerViews (-1);
    EXPECT_EQ (c.outLatencyLabel->getText(), "***");
    EXPECT_EQ (c.inLatencyLabel->getText(), "***");
    EXPECT_TRUE (c.latencyButton->getToggleState());
    EXPECT_FALSE (b.latencyButton->getToggleState());
    list.stopLatencyTest (carolRow);
    EXPECT_EQ (c.outLatencyLabel->getText(), "PRESS");
    EXPECT_EQ (c.inLatencyLabel->getText(), "");
    EXPECT_FALSE (me.isRemotePeerLatencyTestActive (carol));

    // The list shown, its rows one under the other with room for a bubble above each.
    juce::Component window;
    window.setSize (900, 600);
    window.addAndMakeVisible (list);
    list.setBounds (window.getLocalBounds());
    for (int i = 0; i < 2; ++i)
        list.peerViews[i]->setBounds (0, 140 + i * 230, 900, 220);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }, 3000));

    // Both tests run; carol's measurement finishes (the engine's measured flag).
    clock += 1000;
    list.startLatencyTest (carolRow);
    list.startLatencyTest (bobRow);
    TA::withPeer (me, carol, [] (P::RemotePeer& r) {
        r.totalLatencyMs = 52.4f;
        r.hasMeasuredLatency = true;
    });
    ASSERT_TRUE (latencyOf (me, carol).isReal);
    list.updatePeerViews (-1);
    EXPECT_NE (c.latencyTestStartMs, 0u) << "a test started in this very millisecond is not finished yet";

    clock += 1;
    list.updatePeerViews (-1);
    EXPECT_EQ (c.latencyTestStartMs, 0u);
    EXPECT_FALSE (me.isRemotePeerLatencyTestActive (carol));
    EXPECT_FALSE (c.latencyButton->getToggleState());
    // The figures themselves move with the live ping and buffer: whole numbers are shown.
    for (auto* figure : { c.outLatencyLabel.get(), c.inLatencyLabel.get() })
        EXPECT_TRUE (figure->getText().isNotEmpty() && figure->getText().containsOnly ("-0123456789"))
            << figure->getText();

    EXPECT_NE (b.latencyTestStartMs, 0u) << "bob's test goes on";
    EXPECT_TRUE (me.isRemotePeerLatencyTestActive (bob));
    EXPECT_TRUE (b.latencyButton->getToggleState());
    EXPECT_EQ (b.outLatencyLabel->getText(), "***");

    list.stopLatencyTest (bobRow);
    if (! popTipsShown)
        GTEST_SKIP() << "the list shows no pop tips in this build: the bubble's place is not checked";
    ASSERT_NE (list.popTip, nullptr);
    EXPECT_TRUE (list.popTip->isVisible());
    const auto bubble = list.popTip->getScreenBounds().getCentre().toFloat();
    const auto atCarol = c.latencyButton->getScreenBounds().getCentre().toFloat();
    const auto atBob = b.latencyButton->getScreenBounds().getCentre().toFloat();
    EXPECT_LT (bubble.getDistanceFrom (atCarol), bubble.getDistanceFrom (atBob)) << "the bubble is at carol's row";
    EXPECT_LT (std::abs (bubble.y - atCarol.y), 120.0f);
    window.removeChildComponent (&list);
}
