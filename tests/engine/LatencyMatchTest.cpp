// The latency match between three engines joined through a connection server: each collects
// every member's view of every other member (n × (n + 1) paths for n peers), asks the others
// to match a target, and commits the target by raising its own jitter buffers.
#include "EngineNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using TA = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;
using namespace engine_net;

namespace
{
struct MatchRecorder : public Recorder
{
    void peerRequestedLatencyMatch (P*, const juce::String& user, float latencyMs) override
    {
        add ("suggestlat:" + user + ":" + juce::String (juce::roundToInt (latencyMs)));
    }
};
} // namespace

TEST (LatencyMatch, ThreeEnginesCollectEveryPathAndCommitATarget)
{
    TempHome home;
    TestServer server;
    ASSERT_TRUE (server.start());
    const char* names[] = { "alice", "bob", "carol" };
    std::vector<std::unique_ptr<P>> engines;
    std::vector<std::unique_ptr<MatchRecorder>> recorders;
    for (auto* name : names)
    {
        auto e = makeEngine (Deliverable::application, home.dir.getChildFile (name));
        e->setRateAndBufferSizeDetails (48000.0, 256);
        e->prepareToPlay (48000.0, 256);
        recorders.push_back (std::make_unique<MatchRecorder>());
        e->addClientListener (recorders.back().get());
        engines.push_back (std::move (e));
    }
    for (size_t i = 0; i < engines.size(); ++i)
    {
        ASSERT_TRUE (engines[i]->connectToServer ("127.0.0.1", server.port, names[i], "pw"));
        ASSERT_TRUE (pumpUntil ([&] { return recorders[i]->has ("connected:1"); }, 5000));
        engines[i]->joinServerGroup ("g", "gp", false);
    }
    auto everyoneConnected = [&] {
        for (auto& e : engines)
        {
            if (e->getNumberRemotePeers() != 2)
                return false;
            for (int k = 0; k < 2; ++k)
                if (! e->getRemotePeerConnected (k) || e->getRemotePeerUserName (k).isEmpty())
                    return false;
        }
        return true;
    };
    ASSERT_TRUE (pumpUntil (everyoneConnected, 10000));
    // The peers' info ("/vl/pinfo", sent with the first ping) gives the real incoming figures.
    ASSERT_TRUE (pumpUntil ([&] {
        for (auto& e : engines)
            for (int k = 0; k < 2; ++k)
            {
                bool has = false;
                TA::withPeer (*e, k, [&] (P::RemotePeer& p) { has = p.hasRemoteInfo.load(); });
                if (! has)
                    return false;
            }
        return true;
    }, 5000));

    // Each collects its own two paths and the two of each peer: 2 × 3 = 6.
    constexpr int peers = 2;
    for (auto& e : engines)
        e->beginLatencyMatchProcedure();
    ASSERT_TRUE (pumpUntil ([&] {
        for (auto& e : engines)
            if (e->getNumberLatInfos() != peers * (peers + 1))
                return false;
        return true;
    }, 5000)) << engines[0]->getNumberLatInfos() << " " << engines[1]->getNumberLatInfos() << " "
              << engines[2]->getNumberLatInfos();
    for (size_t i = 0; i < engines.size(); ++i)
    {
        juce::Array<P::LatInfo> list;
        engines[i]->getLatInfoList (list);
        // Every ordered pair of distinct members appears exactly once.
        for (auto* from : names)
            for (auto* to : names)
            {
                int found = 0;
                for (auto& path : list)
                    found += (path.sourceName == from && path.destName == to) ? 1 : 0;
                EXPECT_EQ (found, juce::String (from) == to ? 0 : 1) << "at " << names[i] << ": " << from << " -> " << to;
            }
        for (auto& path : list)
            EXPECT_TRUE (std::isfinite (path.latencyMs) && path.latencyMs >= 0.0f);
    }

    // A repeated procedure starts over: the same count, not twice as many.
    engines[0]->beginLatencyMatchProcedure();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (engines[0]->getNumberLatInfos(), peers * (peers + 1));

    // Alice asks the others to match 120 ms; each is told by name.
    engines[0]->broadcastLatencyMatchRequest (120.0f);
    ASSERT_TRUE (pumpUntil ([&] { return recorders[1]->has ("suggestlat:alice:120") && recorders[2]->has ("suggestlat:alice:120"); }, 5000));
    EXPECT_FALSE (recorders[0]->has ("suggestlat:alice:120"));

    // Everyone commits: every incoming path reaches the target, and the buffers hold.
    for (auto& e : engines)
        e->commitLatencyMatch (120.0f);
    for (size_t i = 0; i < engines.size(); ++i)
        for (int k = 0; k < peers; ++k)
        {
            P::LatencyInfo info;
            ASSERT_TRUE (engines[i]->getRemotePeerLatencyInfo (k, info));
            EXPECT_TRUE (info.isReal && ! info.legacy);
            EXPECT_NEAR (info.incomingMs, 120.0f, 1.0f) << names[i] << " peer " << k;
            EXPECT_GT (engines[i]->getRemotePeerBufferTime (k), 60.0f) << names[i] << " peer " << k;
            bool held = false;
            TA::withPeer (*engines[i], k, [&] (P::RemotePeer& p) { held = p.latencyMatchHold.load(); });
            EXPECT_TRUE (held);
        }

    // Targets that are no time at all change nothing.
    const float before = engines[0]->getRemotePeerBufferTime (0);
    engines[0]->commitLatencyMatch (std::nanf (""));
    engines[0]->commitLatencyMatch (-5.0f);
    EXPECT_FLOAT_EQ (engines[0]->getRemotePeerBufferTime (0), before);
    // A target below every incoming latency changes no buffer but still holds them.
    engines[0]->commitLatencyMatch (1.0f);
    EXPECT_FLOAT_EQ (engines[0]->getRemotePeerBufferTime (0), before);

    for (size_t i = 0; i < engines.size(); ++i)
        engines[i]->removeClientListener (recorders[i].get());
}
