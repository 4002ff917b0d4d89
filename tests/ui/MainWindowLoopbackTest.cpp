// Two plug-in engines with their main windows meet through a connection server on 127.0.0.1:
// the windows join from their connection info once the engine reports the connection, show
// each other's arrival and departure, and a latency-match request from one peer, approved in
// the other's prompt, raises that window's buffer for the peer.
#include "VelorinPluginEditor.h"

#include "../engine/EngineNetworkTestSupport.h"
#include "as_plugin.h"
#include "recording_neighbours.h"

#include <gtest/gtest.h>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;

/** An engine as a host prepares it, with its main window. */
struct Member
{
    Member (const juce::File& home, const juce::String& name, int serverPort)
    {
        engine = makeEngine (Deliverable::plugin, home.getChildFile (name));
        engine->setRateAndBufferSizeDetails (48000.0, 256);
        engine->prepareToPlay (48000.0, 256);
        window = std::make_unique<Editor> (*engine, neighbours);

        // What the connect panel's form holds before its Connect is pressed.
        auto& info = window->currentConnectionInfo;
        info.userName = name;
        info.userPassword = {};
        info.groupName = "band";
        info.groupPassword = "gp";
        info.groupIsPublic = false;
        info.serverHost = "127.0.0.1";
        info.serverPort = serverPort;
        info.timestamp = 0;
    }

    ~Member()
    {
        window.reset();
        engine->disconnectFromServer();
        pumpMessages (50);
    }

    /** What the connect panel does once its checks pass: the engine connects; the window joins
        the group when the engine reports the connection. */
    bool connect()
    {
        const auto& info = window->currentConnectionInfo;
        return engine->connectToServer (info.serverHost, info.serverPort, info.userName, info.userPassword);
    }

    bool inGroup() const { return engine->getCurrentJoinedGroup() == "band"; }

    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<P> engine;
    std::unique_ptr<Editor> window;
};

bool peerInfoArrived (P& engine)
{
    if (engine.getNumberRemotePeers() != 1 || ! engine.getRemotePeerConnected (0))
        return false;
    bool has = false;
    TA::withPeer (engine, 0, [&] (P::RemotePeer& p) { has = p.hasRemoteInfo.load(); });
    return has;
}

TEST (MainWindowLoopback, TwoPluginWindowsMeetInAGroupAndMatchLatencyOnRequest)
{
    TempHome home;
    const AsPlugin plugin;
    engine_net::TestServer server;
    ASSERT_TRUE (server.start());

    Member alice (home.dir, "alice", server.port);
    ASSERT_FALSE (Editor::runsAsApplication());

    // Alice's window joins from its connection info and keeps it as a recent connection.
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (alice.connect());
    ASSERT_TRUE (pumpUntil ([&] { return alice.inGroup(); }, 10000)) << "the window joins after the connect";
    juce::Array<OvoServerConnectionInfo> recents;
    alice.engine->getRecentServerConnectionInfos (recents);
    ASSERT_FALSE (recents.isEmpty());
    EXPECT_EQ (recents[0].groupName, "band");
    EXPECT_EQ (recents[0].userName, "alice");
    EXPECT_GE (recents[0].timestamp, before);

    auto& a = *alice.window;
    ASSERT_TRUE (pumpUntil ([&] { return a.userCountLabel->getText() == "1" && a.mainMessageLabel->isVisible(); }, 5000));
    EXPECT_EQ (a.mainMessageLabel->getText(), "Waiting for other users to join group \"band\"...");
    EXPECT_EQ (a.connectButton->getButtonText(), "Disconnect");

    // Bob arrives: Alice's window counts two and the waiting message goes.
    Member bob (home.dir, "bob", server.port);
    ASSERT_TRUE (bob.connect());
    ASSERT_TRUE (pumpUntil ([&] { return bob.inGroup(); }, 10000));
    ASSERT_TRUE (pumpUntil ([&] { return a.userCountLabel->getText() == "2"; }, 10000));
    EXPECT_EQ (a.connectButton->getButtonText(), "Disconnect");
    EXPECT_FALSE (a.mainMessageLabel->isVisible());
    EXPECT_TRUE (a.mainMessageLabel->getText().isEmpty());

    // Bob asks the group to match a latency; Alice approves in her prompt.
    ASSERT_TRUE (pumpUntil ([&] { return peerInfoArrived (*alice.engine) && peerInfoArrived (*bob.engine); }, 10000));
    const float bufferBefore = alice.engine->getRemotePeerBufferTime (0);
    bob.engine->broadcastLatencyMatchRequest (bufferBefore + 150.0f);
    ASSERT_TRUE (pumpUntil ([&] { return a.latencyMatchCalloutBox != nullptr; }, 10000)) << "the prompt opens";
    ASSERT_NE (a.latencyMatchPrompt, nullptr);
    EXPECT_TRUE (a.latencyMatchPrompt->messageLabel.getText().startsWith ("bob requests to use a matched group latency of: "));
    a.latencyMatchPrompt->approveButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return alice.engine->getRemotePeerBufferTime (0) > bufferBefore + 50.0f; }, 5000))
        << alice.engine->getRemotePeerBufferTime (0) << " from " << bufferBefore;
    EXPECT_TRUE (pumpUntil ([&] { return a.latencyMatchCalloutBox == nullptr; }, 3000)) << "approving closes the prompt";

    // Bob leaves: one again, and the waiting message is back.
    bob.engine->leaveServerGroup ("band");
    ASSERT_TRUE (pumpUntil ([&] { return a.userCountLabel->getText() == "1"; }, 10000));
    EXPECT_TRUE (pumpUntil ([&] { return a.mainMessageLabel->isVisible(); }, 3000));
    EXPECT_EQ (a.mainMessageLabel->getText(), "Waiting for other users to join group \"band\"...");
}

} // namespace
