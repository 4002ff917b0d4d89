// Two application engines with their default jitter-buffer settings (what a window's first
// join uses) join one group and must hear each other soon after joining: on a clean loopback
// within 2 s, and through a relay that loses, delays, jitters and reorders their datagrams
// within 10 s, by then no longer holding the peer muted. The limits are measured from the
// moment both have asked to join (TimeToAudioPair.h) and lengthened in sanitizer builds; the
// figures over many runs and harder networks are bench/time_to_audio's.
#include "TimeToAudioPair.h"
#include "UdpImpairmentRelay.h"

#include <gtest/gtest.h>

namespace
{
struct Network
{
    const char* name;
    bool throughRelay;
    UdpImpairmentRelay::Impairment impairment;   // loss %, delay ms, jitter +- ms, reordering %
    double limitSeconds;
};

const Network networks[] = {
    { "CleanLoopback", false, {}, 2.0 },
    { "ImpairedRelay", true, { 2.0, 10.0, 3.0, 1.0 }, 10.0 },
};

void PrintTo (const Network& network, std::ostream* out) { *out << network.name; }
} // namespace

class TimeToAudio : public ::testing::TestWithParam<Network>
{
protected:
    TempHome home;
    engine_net::TestServer server;
};

TEST_P (TimeToAudio, DefaultEnginesHearEachOtherSoonAfterJoining)
{
    const auto& network = GetParam();
    ASSERT_TRUE (server.start());
    std::unique_ptr<UdpImpairmentRelay> relay;
    int port = server.port;
    if (network.throughRelay)
    {
        UdpImpairmentRelay::Settings settings;
        settings.peers = network.impairment;
        relay = std::make_unique<UdpImpairmentRelay> (server.port, settings);
        ASSERT_TRUE (relay->isRunning());
        port = relay->port();
    }

    TimeToAudioPair pair (home.dir);
    if (relay != nullptr)
    {
        ASSERT_NE (relay->addMember (pair.udpPortA()), 0);
        ASSERT_NE (relay->addMember (pair.udpPortB()), 0);
    }
    std::string why;
    ASSERT_TRUE (pair.connect (port, 10000, why)) << why;
    pair.join();

    const double limit = network.limitSeconds * sanitizer_build::slowdown;
    const bool heard = pair.waitUntilBothHeard (limit);
    std::printf ("[ first audio ] %s: A hears B after %s s, B hears A after %s s (limit %.1f s)\n", network.name,
                 pair.aHeardB ? std::to_string (*pair.aHeardB).c_str() : "-",
                 pair.bHeardA ? std::to_string (*pair.bHeardA).c_str() : "-", limit);
    EXPECT_TRUE (heard) << pair.state();
    EXPECT_FALSE (pair.a().getRemotePeerBufferResetMuted (0)) << "A still holds B muted";
    EXPECT_FALSE (pair.b().getRemotePeerBufferResetMuted (0)) << "B still holds A muted";
    if (relay != nullptr)
    {
        // They heard each other across the relay's impairment, not past it.
        const auto totals = relay->peerTotals();
        EXPECT_GT (totals.passed, 0) << pair.state();
        EXPECT_GT (totals.lost, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Networks, TimeToAudio, ::testing::ValuesIn (networks),
                          [] (const ::testing::TestParamInfo<Network>& info) { return std::string (info.param.name); });
