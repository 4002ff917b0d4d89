// Tests of the remote peers: two engines meeting through a connection server and streaming to
// each other, send formats and format requests, direct connections, removal and the send
// matrix, allow and mute rules, out-of-range accessors, the peer state cache and the
// jitter-buffer automation driven by synthetic stream events and an injected clock.
#include "EngineNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <poll.h>
#include <thread>

using TA = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;
using namespace engine_net;

namespace
{
/** What a failed meeting needs told: each peer's ids and packets, and which of the streams
    it may know its sink has a format for (read through the sink's own locked getters). */
std::string describeStreams (P& e)
{
    std::string out;
    const auto& c = e.getRoutingCounters();
    out += "routed source " + std::to_string (c.sourceMessages.load()) + " sink " + std::to_string (c.sinkMessages.load())
         + " unrouted " + std::to_string (c.unroutedStreamMessages.load());
    for (int i = 0; i < e.getNumberRemotePeers(); ++i)
        TA::withPeer (e, i, [&] (P::RemotePeer& peer) {
            out += "; peer " + std::to_string (i) + " ourId " + std::to_string (peer.ourId) + " remoteSink "
                 + std::to_string (peer.remoteSinkId.load()) + " remoteSource " + std::to_string (peer.remoteSourceId.load())
                 + " data " + std::to_string (peer.dataPacketsReceived.load());
            for (int id : { peer.remoteSourceId.load(), 0, 1, INT_MIN })
            {
                ovo_format_storage f {};
                if (peer.oursink->get_sourceoption (peer.endpoint, id, ovo_option_format, &f, sizeof (f)) > 0)
                    out += " [format of " + std::to_string (id) + "]";
            }
        });
    return out;
}

int streamId (ovo::isink* s) { int32_t id = -1; s->get_option (ovo_option_id, &id, sizeof (id)); return id; }
int streamId (ovo::isource* s) { int32_t id = -1; s->get_option (ovo_option_id, &id, sizeof (id)); return id; }
int bufferTime (ovo::isink* s) { int32_t v = -1; s->get_option (ovo_option_buffer_time, &v, sizeof (v)); return v; }
int bufferTime (ovo::isource* s) { int32_t v = -1; s->get_option (ovo_option_buffer_time, &v, sizeof (v)); return v; }

/** The format a source is set up with: codec name and channels (an empty name without one). */
struct SourceFormat
{
    std::string codec;
    int channels = 0;
    int bitrate = 0;
};
SourceFormat formatOf (ovo::isource* s)
{
    ovo_format_storage f {};
    if (! s->get_option (ovo_option_format, &f, sizeof (f)) || f.header.codec == nullptr)
        return {};
    SourceFormat r { f.header.codec, f.header.nchannels, 0 };
    if (r.codec == "opus")
        r.bitrate = reinterpret_cast<const ovo_format_opus&> (f).bitrate;
    return r;
}

int formatIndexOf (P& p, int codec, int bitDepth, int bitrate)
{
    for (int i = 0; i < p.getNumberAudioCodecFormats(); ++i)
    {
        const auto f = p.getAudioCodecFormatInfo (i);
        if (f.codec == codec && (codec == 1 ? f.bitrate == bitrate : f.bitDepth == bitDepth))
            return i;
    }
    return -1;
}

} // namespace

//==============================================================================
// Two engines through a connection server

class TwoEngines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.start());
        a = preparedEngine (home.dir.getChildFile ("a"));
        b = preparedEngine (home.dir.getChildFile ("b"));
        a->addClientListener (&ra);
        b->addClientListener (&rb);
    }
    void TearDown() override
    {
        pump.reset();
        if (a) a->removeClientListener (&ra);
        if (b) b->removeClientListener (&rb);
        a.reset();
        b.reset();
        server.stop();
    }
    void join (P& e, Recorder& r, const juce::String& user)
    {
        ASSERT_TRUE (e.connectToServer ("127.0.0.1", server.port, user, "pw-" + user));
        ASSERT_TRUE (pumpUntil ([&] { return r.has ("connected:1"); }, 5000)) << r.copy().joinIntoString (" ");
        e.joinServerGroup ("g", "gp", false);
    }
    void meet()
    {
        join (*a, ra, "alice");
        join (*b, rb, "bob");
        pump = std::make_unique<StreamPump> (std::vector<P*> { a.get(), b.get() });
        // The partner's stream id is learned on the event thread, and a received packet marks
        // the peer receiving on the receive thread: a meeting is complete with both.
        auto knowsPartnersStream = [] (P& e) {
            int id = -1;
            TA::withPeer (e, 0, [&] (P::RemotePeer& peer) { id = peer.remoteSourceId.load(); });
            return id > 0;
        };
        ASSERT_TRUE (pumpUntil ([&] {
            return a->getNumberRemotePeers() == 1 && b->getNumberRemotePeers() == 1
                && a->getRemotePeerConnected (0) && b->getRemotePeerConnected (0)
                && a->getRemotePeerSendActive (0) && b->getRemotePeerSendActive (0)
                && a->getRemotePeerRecvActive (0) && b->getRemotePeerRecvActive (0)
                && knowsPartnersStream (*a) && knowsPartnersStream (*b);
        }, 10000)) << ra.copy().joinIntoString (" ") << " | " << rb.copy().joinIntoString (" ") << "\n"
                   << "peers " << a->getNumberRemotePeers() << "/" << b->getNumberRemotePeers()
                   << ", connected " << a->getRemotePeerConnected (0) << "/" << b->getRemotePeerConnected (0)
                   << ", sending " << a->getRemotePeerSendActive (0) << "/" << b->getRemotePeerSendActive (0)
                   << ", receiving " << a->getRemotePeerRecvActive (0) << "/" << b->getRemotePeerRecvActive (0)
                   << "\na: " << describeStreams (*a) << "\nb: " << describeStreams (*b);
    }

    TempHome home;
    TestServer server;
    std::unique_ptr<P> a, b;
    Recorder ra, rb;
    std::unique_ptr<StreamPump> pump;
};

TEST_F (TwoEngines, MeetWithTheRightStreamIdsAndFormatsAndStreamBothWays)
{
    meet();
    EXPECT_EQ (a->getRemotePeerUserName (0), "bob");
    EXPECT_EQ (b->getRemotePeerUserName (0), "alice");

    for (auto* e : { a.get(), b.get() })
    {
        TA::withPeer (*e, 0, [&] (P::RemotePeer& peer) {
            EXPECT_EQ (peer.ourId, 1);
            EXPECT_EQ (streamId (peer.oursink.get()), 1);
            EXPECT_EQ (streamId (peer.oursource.get()), 1);
            EXPECT_EQ (streamId (peer.latencysink.get()), 20001);
            EXPECT_EQ (streamId (peer.latencysource.get()), 20001);
            EXPECT_EQ (streamId (peer.echosink.get()), 40001);
            EXPECT_EQ (streamId (peer.echosource.get()), 40001);
            // The partner's main ids, learned from its invitation and its stream.
            EXPECT_EQ (peer.remoteSinkId.load(), 1);
            EXPECT_EQ (peer.remoteSourceId.load(), 1);
            // At 48000 Hz and 256 samples: two blocks (10.67 ms) for the main source, one for
            // the echo source, both truncated.
            EXPECT_EQ (bufferTime (peer.oursource.get()), 10);
            EXPECT_EQ (bufferTime (peer.echosource.get()), 5);
            const auto main = formatOf (peer.oursource.get());
            EXPECT_EQ (main.channels, peer.sendChannels.load());
            EXPECT_EQ (formatOf (peer.latencysource.get()).channels, 1);
            EXPECT_EQ (formatOf (peer.echosource.get()).channels, 1);
        });
        const auto def = e->getAudioCodecFormatInfo (e->getDefaultAudioCodecFormat());
        TA::withPeer (*e, 0, [&] (P::RemotePeer& peer) {
            EXPECT_EQ (formatOf (peer.oursource.get()).codec, def.codec == 1 ? "opus" : "pcm");
        });
    }

    // Each side sees what the other sends: its stream's format (and its layout) arrive.
    ASSERT_TRUE (pumpUntil ([&] { return a->getRemotePeerRecvChannelCount (0) >= 1 && b->getRemotePeerRecvChannelCount (0) >= 1; }, 5000));
    // The listeners hear of it on the message thread, after the engine has the layout.
    EXPECT_TRUE (pumpUntil ([&] { return rb.has ("state:format") && ra.has ("state:format"); }, 2000));
    EXPECT_GT (TA::peerPacketsReceived (*a, 0), 0);
    EXPECT_GT (TA::peerPacketsReceived (*b, 0), 0);
}

TEST_F (TwoEngines, SendFormatBufferTimeAndFormatRequestReachTheOtherSide)
{
    meet();
    const int opus128 = formatIndexOf (*a, 1, 0, 128000);
    const int pcm24 = formatIndexOf (*a, 0, 3, 0);
    ASSERT_GE (opus128, 0);
    ASSERT_GE (pcm24, 0);

    // Our send format toward the peer reaches the peer as the format it receives.
    a->setRemotePeerAudioCodecFormat (0, opus128);
    EXPECT_EQ (a->getRemotePeerAudioCodecFormat (0), opus128);
    ASSERT_TRUE (pumpUntil ([&] {
        const auto f = b->getRemotePeerReceiveAudioCodecFormat (0);
        return f.codec == 1 && f.bitrate == 128000;
    }, 5000)) << b->getRemotePeerReceiveAudioCodecFormat (0).name;
    EXPECT_EQ (b->getRemotePeerReceiveAudioCodecFormat (0).name, "128 kbps/ch");

    // The buffer time goes to the peer's three sinks.
    a->setRemotePeerBufferTime (0, 40.0f);
    TA::withPeer (*a, 0, [&] (P::RemotePeer& peer) {
        EXPECT_EQ (bufferTime (peer.oursink.get()), 40);
        EXPECT_EQ (bufferTime (peer.echosink.get()), 40);
        EXPECT_EQ (bufferTime (peer.latencysink.get()), 40);
    });
    EXPECT_FLOAT_EQ (a->getRemotePeerBufferTime (0), 40.0f);

    // B asks A to send it 24-bit PCM: A's source switches and A's send format follows.
    b->setRequestRemotePeerSendAudioCodecFormat (0, pcm24);
    EXPECT_EQ (b->getRequestRemotePeerSendAudioCodecFormat (0), pcm24);
    ASSERT_TRUE (pumpUntil ([&] { return a->getRemotePeerAudioCodecFormat (0) == pcm24; }, 5000))
        << a->getRemotePeerAudioCodecFormat (0);
    ASSERT_TRUE (pumpUntil ([&] { return b->getRemotePeerReceiveAudioCodecFormat (0).bitDepth == 3; }, 5000));
    EXPECT_EQ (b->getRemotePeerReceiveAudioCodecFormat (0).name, "PCM 24 bit");
    TA::withPeer (*a, 0, [&] (P::RemotePeer& peer) {
        // The auxiliary sources follow the codec with their single channel.
        EXPECT_EQ (formatOf (peer.latencysource.get()).codec, "pcm");
        EXPECT_EQ (formatOf (peer.latencysource.get()).channels, 1);
    });

    // A request naming no entry changes nothing; -1 clears the stored request only.
    b->setRequestRemotePeerSendAudioCodecFormat (0, b->getNumberAudioCodecFormats());
    EXPECT_EQ (b->getRequestRemotePeerSendAudioCodecFormat (0), pcm24);
    b->setRequestRemotePeerSendAudioCodecFormat (0, -1);
    EXPECT_EQ (b->getRequestRemotePeerSendAudioCodecFormat (0), -1);
}

/** Runs `send` while the receiver's network threads stand still and its socket is full, so
    that what `send` makes the other engine send is dropped, as a loaded machine drops
    datagrams. */
void dropWhatReaches (P& receiver, const std::function<void()>& send)
{
    auto stopped = TA::holdCore (receiver);
    RawUdp flood;
    const std::vector<char> junk (1200, 'x');
    for (int i = 0; i < 20000; ++i)
        flood.sendTo (receiver.getUdpLocalPort(), junk);
    send();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    for (int i = 0; i < 2000; ++i)
        flood.sendTo (receiver.getUdpLocalPort(), junk);
}

juce::int64 blocksFromPeer (P& e)
{
    juce::int64 n = 0;
    TA::withPeer (e, 0, [&] (P::RemotePeer& peer) { n = peer.dataPacketsReceived.load(); });
    return n;
}

TEST_F (TwoEngines, ARequestForTheSendFormatThatWasDroppedIsRepeated)
{
    meet();
    const int pcm24 = formatIndexOf (*a, 0, 3, 0);
    ASSERT_GE (pcm24, 0);
    ASSERT_NE (a->getRemotePeerAudioCodecFormat (0), pcm24);
    dropWhatReaches (*a, [&] { b->setRequestRemotePeerSendAudioCodecFormat (0, pcm24); });
    EXPECT_TRUE (pumpUntil ([&] { return a->getRemotePeerAudioCodecFormat (0) == pcm24; }, 5000))
        << a->getRemotePeerAudioCodecFormat (0);
    EXPECT_TRUE (pumpUntil ([&] { return b->getRemotePeerReceiveAudioCodecFormat (0).bitDepth == 3; }, 5000));
}

TEST_F (TwoEngines, APauseAndReceivingAgainSurviveDroppedRequests)
{
    meet();
    // The stream runs steadily (past the engines' first block-size settling) before A pauses
    // it; the uninvitation is dropped, then the invitation that ends the pause.
    ASSERT_TRUE (pumpUntil ([&] { return blocksFromPeer (*a) > 300; }, 10000)) << blocksFromPeer (*a) << " blocks";
    dropWhatReaches (*b, [&] { a->setRemotePeerRecvAllow (0, false, false); });
    ASSERT_TRUE (pumpUntil ([&] { return ! b->getRemotePeerSendActive (0); }, 5000)) << "B stops streaming to A";
    pumpMessages (300);
    const auto before = blocksFromPeer (*a);
    dropWhatReaches (*b, [&] { a->setRemotePeerRecvActive (0, true); });
    EXPECT_TRUE (pumpUntil ([&] { return blocksFromPeer (*a) > before + 100; }, 5000))
        << "A hears B again: " << blocksFromPeer (*a) - before << " blocks\na: " << describeStreams (*a);
    EXPECT_TRUE (b->getRemotePeerSendActive (0));
}

TEST_F (TwoEngines, BeingToldWeAreNotBlockedLeavesOurStreamRunningAndUnblockingLetsItIn)
{
    // Every engine tells a peer it meets that it does not block it; on a loaded machine that
    // word can come after the peer's invitation has started our stream. The stream runs on.
    meet();
    ASSERT_TRUE (pumpUntil ([&] { return blocksFromPeer (*b) > 300; }, 10000)) << blocksFromPeer (*b) << " blocks";
    // B tells A it does not block it, again while the word has not arrived (it is one
    // datagram beside the audio). The words are counted from before: B's own word from the
    // meeting can still be on its way.
    const auto sayNotBlocked = [&] {
        const int words = ra.count ("blockedinfo:bob:0");
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            TA::sendBlockedInfo (*b, 0, false);
            if (pumpUntil ([&] { return ra.count ("blockedinfo:bob:0") > words; }, 1000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE (sayNotBlocked()) << "the word reaches A";
    EXPECT_FALSE (a->getRemotePeerBlockedUs (0));
    auto before = blocksFromPeer (*b);
    EXPECT_TRUE (pumpUntil ([&] { return blocksFromPeer (*b) > before + 100; }, 5000))
        << "B still hears A: " << blocksFromPeer (*b) - before << " blocks\na: " << describeStreams (*a);
    EXPECT_TRUE (a->getRemotePeerSendActive (0));

    // Blocked, A stops; once B invites A again, A's stream comes back.
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && ! stopped; ++attempt)
    {
        TA::sendBlockedInfo (*b, 0, true);
        stopped = pumpUntil ([&] { return a->getRemotePeerBlockedUs (0) && ! a->getRemotePeerSendActive (0); }, 1000);
    }
    ASSERT_TRUE (stopped);
    ASSERT_TRUE (sayNotBlocked());
    b->setRemotePeerRecvActive (0, true);
    before = blocksFromPeer (*b);
    EXPECT_TRUE (pumpUntil ([&] { return blocksFromPeer (*b) > before + 100; }, 5000))
        << "B hears A again: " << blocksFromPeer (*b) - before << " blocks\na: " << describeStreams (*a);
    EXPECT_TRUE (a->getRemotePeerSendActive (0));
}

TEST_F (TwoEngines, SendLayoutAndChannelCountSetTheReceiversGroups)
{
    meet();
    b->setRemotePeerViewExpanded (0, true);

    // Six mono rows sent as they are: six channels in six groups of one.
    a->setInputGroupCount (6);
    for (int i = 0; i < 6; ++i)
        a->setInputGroupChannelStartAndCount (i, i, 1);
    struct Case { int sendChannelsMode; int channels; int groups; int lastGroupChannels; };
    for (const auto c : { Case { 0, 6, 6, 1 }, Case { 2, 2, 1, 2 }, Case { 1, 1, 1, 1 } })
    {
        setParam (*a, P::paramSendChannels, (float) c.sendChannelsMode);
        ASSERT_TRUE (pumpUntil ([&] {
            return b->getRemotePeerRecvChannelCount (0) == c.channels && b->getRemotePeerChannelGroupCount (0) == c.groups;
        }, 5000)) << c.channels << " channels, got " << b->getRemotePeerRecvChannelCount (0) << " in "
                  << b->getRemotePeerChannelGroupCount (0) << " groups";
        int start = -1, count = -1;
        ASSERT_TRUE (b->getRemotePeerChannelGroupStartAndCount (0, c.groups - 1, start, count));
        EXPECT_EQ (count, c.lastGroupChannels) << c.channels;
        EXPECT_EQ (start, c.groups - 1) << c.channels;
    }
    EXPECT_FALSE (b->getRemotePeerViewExpanded (0)) << "a single channel collapses the strip";
}

TEST_F (TwoEngines, LatencyTestUsesThePeersEchoPair)
{
    meet();
    auto* aAtB = TA::peerEndpoint (*b, 0);
    auto* bAtA = TA::peerEndpoint (*a, 0);
    auto echoAddedAtB = [&] {
        bool added = false;
        TA::withPeer (*b, 0, [&] (P::RemotePeer& peer) {
            int32_t v = 0;
            added = peer.echosource->get_sinkoption (aAtB, 20001, ovo_option_channel_onset, &v, sizeof (v));
        });
        return added;
    };
    auto echoHeardAtA = [&] {
        bool heard = false;
        TA::withPeer (*a, 0, [&] (P::RemotePeer& peer) {
            ovo_format_storage f {};
            heard = peer.latencysink->get_sourceoption (bAtA, 40001, ovo_option_format, &f, sizeof (f)) > 0;
        });
        return heard;
    };

    a->startRemotePeerLatencyTest (0);
    EXPECT_TRUE (a->isRemotePeerLatencyTestActive (0));
    // Our latency sink invited the peer's echo source (its id + 40000), which now streams the
    // test signal back to us; our latency source streams to the peer's echo sink.
    ASSERT_TRUE (pumpUntil ([&] { return echoAddedAtB(); }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return echoHeardAtA(); }, 5000));

    a->stopRemotePeerLatencyTest (0);
    EXPECT_FALSE (a->isRemotePeerLatencyTestActive (0));
    EXPECT_TRUE (pumpUntil ([&] { return ! echoAddedAtB(); }, 5000)) << "the peer's echo source lets our sink go";
}

//==============================================================================
// Direct connections

TEST (DirectConnection, AnEngineThatInvitesUsBecomesAPeerUnlessItsAddressIsBlocked)
{
    TempHome home;
    auto a = preparedEngine (home.dir.getChildFile ("a"));
    auto b = preparedEngine (home.dir.getChildFile ("b"));
    Recorder ra;
    a->addClientListener (&ra);
    StreamPump pump ({ a.get(), b.get() });

    ASSERT_TRUE (b->connectRemotePeer ("127.0.0.1", a->getUdpLocalPort(), "alice", ""));
    ASSERT_TRUE (pumpUntil ([&] { return a->getNumberRemotePeers() == 1 && a->getRemotePeerConnected (0)
                                       && b->getRemotePeerConnected (0); }, 5000));
    EXPECT_TRUE (ra.has ("state:added")) << "the listeners learn of the new peer at once";
    ASSERT_TRUE (pumpUntil ([&] { return a->getRemotePeerRecvActive (0) && b->getRemotePeerRecvActive (0); }, 5000))
        << "a: " << describeStreams (*a) << "\nb: " << describeStreams (*b);
    a->removeClientListener (&ra);

    // A third engine whose address the first one blocks gets no peer there.
    auto c = preparedEngine (home.dir.getChildFile ("c"));
    TA::block (*c, "127.0.0.1");
    ASSERT_TRUE (b->connectRemotePeer ("127.0.0.1", c->getUdpLocalPort()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (c->getNumberRemotePeers(), 0);
}

TEST (DirectConnection, TwoEnginesNeverShareAPort)
{
    // Asked for a port another engine has, an engine takes the next one; a plain socket
    // cannot bind a port an engine has either.
    TempHome home;
    auto a = preparedEngine (home.dir.getChildFile ("a"));
    auto b = preparedEngine (home.dir.getChildFile ("b"));
    const int taken = a->getUdpLocalPort();
    ASSERT_GT (taken, 0);
    b->setUseSpecificUdpPort (taken);
    EXPECT_NE (b->getUdpLocalPort(), taken);
    EXPECT_GT (b->getUdpLocalPort(), 0);

    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    const int yes = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons ((uint16_t) taken);
    EXPECT_NE (::bind (fd, reinterpret_cast<sockaddr*> (&at), sizeof (at)), 0) << "a reusable socket got the engine's port";
    ::close (fd);
}

TEST (DirectConnection, AnInvitationThatWasDroppedIsRepeatedUntilTheEnginesMeet)
{
    // The first invitations are dropped, as a loaded machine's socket drops datagrams: the
    // engines still meet and stream both ways once they get through.
    TempHome home;
    auto a = preparedEngine (home.dir.getChildFile ("a"));
    auto b = preparedEngine (home.dir.getChildFile ("b"));
    StreamPump pump ({ a.get(), b.get() });
    TA::block (*a, "127.0.0.1");
    ASSERT_TRUE (b->connectRemotePeer ("127.0.0.1", a->getUdpLocalPort(), "alice", ""));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);
    ASSERT_EQ (a->getNumberRemotePeers(), 0);
    TA::unblock (*a, "127.0.0.1");
    ASSERT_TRUE (pumpUntil ([&] { return a->getNumberRemotePeers() == 1 && a->getRemotePeerRecvActive (0)
                                       && b->getRemotePeerRecvActive (0); }, 5000))
        << "peers " << a->getNumberRemotePeers() << ", receiving " << a->getRemotePeerRecvActive (0) << "/"
        << b->getRemotePeerRecvActive (0);
}

TEST (DirectConnection, ReceivingTurnedOnBeforeThePeersStreamIsKnownInvitesItsFirstContact)
{
    // A peer that has not answered yet: we know no id of its stream. Turning receiving on
    // then invites its first contact, source 0, never a stream of no id.
    TempHome home;
    auto b = preparedEngine (home.dir.getChildFile ("b"));
    StreamPump pump ({ b.get() });
    RawUdp silent;
    ASSERT_TRUE (b->connectRemotePeer ("127.0.0.1", silent.port, "quiet", ""));
    b->setRemotePeerRecvActive (0, true);
    EXPECT_EQ (TA::peerRemoteSourceId (*b, 0), INT_MIN);

    int firstContactInvites = 0;
    std::vector<std::string> others;
    const auto end = Clock::now() + std::chrono::milliseconds (1500 * sanitizer_build::slowdown);
    while (Clock::now() < end)
    {
        pollfd p { silent.fd, POLLIN, 0 };
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        if (::poll (&p, 1, 20) <= 0)
            continue;
        char buf[2048];
        const auto n = ::recv (silent.fd, buf, sizeof (buf), 0);
        if (n <= 0)
            continue;
        const std::string address (buf, ::strnlen (buf, (size_t) n));
        if (address == "/ovo/src/0/invite")
            ++firstContactInvites;
        else if (address.rfind ("/ovo/src/", 0) == 0)
            others.push_back (address);
    }
    EXPECT_GE (firstContactInvites, 2) << "the first invitation, then again while the peer stays silent";
    EXPECT_TRUE (others.empty()) << others.front();
    EXPECT_EQ (TA::peerRemoteSourceId (*b, 0), INT_MIN);
}

//==============================================================================
// Adding, removing, the send matrix

class PeerList : public ::testing::Test
{
protected:
    void SetUp() override { engine = preparedEngine (home.supportDir()); }
    P::EndpointState* endpoint (int port) { return engine->findOrAddEndpoint ("127.0.0.1", port); }
    TempHome home;
    std::unique_ptr<P> engine;
};

TEST_F (PeerList, RemovingTheFirstOfThreeShiftsRecordsAndMatrixAndFreesItsId)
{
    for (int i = 0; i < 3; ++i)
        engine->doAddRemotePeerIfNecessary (endpoint (40001 + i), 0, "user" + juce::String (i), "g");
    ASSERT_EQ (engine->getNumberRemotePeers(), 3);
    // Every cell of the 3 x 3 corner tells its own row and column.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            TA::setSendMatrix (*engine, r, c, ((r * 3 + c) % 2) == 1);
    const bool before[3][3] = { { false, true, false }, { true, false, true }, { false, true, false } };
    engine->setRemotePeerLevel (0, 0.25f);

    engine->removeRemotePeer (0);
    ASSERT_EQ (engine->getNumberRemotePeers(), 2);
    EXPECT_EQ (engine->getRemotePeerUserName (0), "user1");
    EXPECT_EQ (engine->getRemotePeerUserName (1), "user2");
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (TA::sendMatrix (*engine, r, c), before[r + 1][c + 1]) << r << "," << c;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FALSE (TA::sendMatrix (*engine, 2, k)) << "the freed row starts empty";
        EXPECT_FALSE (TA::sendMatrix (*engine, k, 2)) << "the freed column starts empty";
    }

    // The removed peer's settings are in the cache; the freed id 1 goes to the next peer.
    const auto cache = engine->getPeerStateCacheEntries();
    ASSERT_EQ (cache.size(), 1u);
    EXPECT_EQ (cache[0].name, "user0");
    EXPECT_FLOAT_EQ (cache[0].level, 0.25f);
    engine->doAddRemotePeerIfNecessary (endpoint (40010), 0, "other", "g");
    TA::withPeer (*engine, 2, [] (P::RemotePeer& peer) {
        EXPECT_EQ (peer.ourId, 1);
        EXPECT_EQ (streamId (peer.oursink.get()), 1);
        EXPECT_EQ (streamId (peer.latencysource.get()), 20001);
        EXPECT_EQ (streamId (peer.echosink.get()), 40001);
    });
}

TEST_F (PeerList, AddingAgainFindsThePeerAndNamesItOnce)
{
    auto* e = endpoint (40020);
    auto* first = engine->doAddRemotePeerIfNecessary (e, 0, "", "");
    EXPECT_EQ (engine->doAddRemotePeerIfNecessary (e, 0, "", ""), first);
    EXPECT_EQ (engine->getRemotePeerUserName (0), "");
    engine->doAddRemotePeerIfNecessary (e, 0, "dana", "g1");
    engine->doAddRemotePeerIfNecessary (e, 0, "erin", "g2");
    EXPECT_EQ (engine->getNumberRemotePeers(), 1);
    EXPECT_EQ (engine->getRemotePeerUserName (0), "dana");
    EXPECT_EQ (engine->getRemotePeerGroupName (0), "g1");
}

TEST_F (PeerList, ANameGivenWhileAnotherThreadAddsThePeerUnnamedIsKept)
{
    // A direct connection names the peer while the peer's own invitation, on the event
    // thread, adds it without a name: whichever wins, the one record ends up named.
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE (round);
        auto* e = endpoint (40100 + round);
        std::atomic<bool> go { false };
        std::thread unnamed ([&] {
            while (! go.load()) {}
            engine->doAddRemotePeerIfNecessary (e, 0, "", "");
        });
        go = true;
        engine->doAddRemotePeerIfNecessary (e, 0, "dana", "g1");
        unnamed.join();
        ASSERT_EQ (engine->getNumberRemotePeers(), 1);
        ASSERT_EQ (engine->getRemotePeerUserName (0), "dana");
        engine->removeAllRemotePeers();
    }
}

TEST_F (PeerList, APeerRemovedOffTheMessageThreadFreesItsMeterSourcesOnIt)
{
    // A view's meter holds a weak reference to a peer's meter source and reads it on the
    // message thread; a peer that goes on another thread must not clear that reference there.
    engine->doAddRemotePeerIfNecessary (endpoint (40200), 0, "dana", "g");
    const juce::WeakReference<foleys::LevelMeterSource> recv (engine->getRemotePeerRecvMeterSource (0));
    const juce::WeakReference<foleys::LevelMeterSource> send (engine->getRemotePeerSendMeterSource (0));
    ASSERT_NE (recv.get(), nullptr);
    ASSERT_NE (send.get(), nullptr);

    std::thread other ([&] { engine->removeRemotePeer (0); });
    other.join();
    ASSERT_EQ (engine->getNumberRemotePeers(), 0);
    EXPECT_NE (recv.get(), nullptr) << "still there until the message thread frees it";
    EXPECT_NE (send.get(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return recv.get() == nullptr && send.get() == nullptr; }, 3000));

    // On the message thread itself they go at once.
    engine->doAddRemotePeerIfNecessary (endpoint (40201), 0, "erin", "g");
    const juce::WeakReference<foleys::LevelMeterSource> here (engine->getRemotePeerRecvMeterSource (0));
    engine->removeRemotePeer (0);
    EXPECT_EQ (here.get(), nullptr);
}

TEST_F (PeerList, RemoveAllCommitsEveryNamedPeerAndClearsTheMatrix)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40030), 0, "x", "g");
    engine->doAddRemotePeerIfNecessary (endpoint (40031), 0, "", "g");
    engine->doAddRemotePeerIfNecessary (endpoint (40032), 0, "y", "g");
    TA::setSendMatrix (*engine, 0, 2, true);
    TA::setSendMatrix (*engine, 2, 1, true);
    engine->removeAllRemotePeers();
    EXPECT_EQ (engine->getNumberRemotePeers(), 0);
    for (int r = 0; r < P::sendMatrixSize; ++r)
        for (int c = 0; c < P::sendMatrixSize; ++c)
            ASSERT_FALSE (TA::sendMatrix (*engine, r, c));
    const auto cache = engine->getPeerStateCacheEntries();
    ASSERT_EQ (cache.size(), 2u) << "a peer without a name is not cached";
    EXPECT_EQ (cache[0].name, "x");
    EXPECT_EQ (cache[1].name, "y");
}

TEST_F (PeerList, SendChannelsFollowOverridePatchbayAndNominalCount)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40040), 0, "p0", "g");
    engine->doAddRemotePeerIfNecessary (endpoint (40041), 0, "p1", "g");
    const int outs = engine->getMainBusNumOutputChannels();
    ASSERT_EQ (outs, 2);

    engine->setRemotePeerSendChannelsOverride (0, 8);
    EXPECT_EQ (engine->getRemotePeerSendChannelCount (0), 2) << "the override is capped by the main output";
    engine->setRemotePeerSendChannelsOverride (0, -1);
    engine->setRemotePeerNominalSendChannelCount (1);
    EXPECT_EQ (engine->getRemotePeerSendChannelCount (0), 1);

    // Patched to receive what peer 1 sends: as many channels as the main output has.
    engine->setRemotePeerSendMatrixEntry (1, 0, true);
    EXPECT_EQ (engine->getRemotePeerSendChannelCount (0), outs);
    TA::withPeer (*engine, 0, [&] (P::RemotePeer& peer) { EXPECT_EQ (formatOf (peer.oursource.get()).channels, outs); });
    engine->setRemotePeerSendMatrixEntry (1, 0, false);
    EXPECT_EQ (engine->getRemotePeerSendChannelCount (0), 1);
}

TEST_F (PeerList, MainMutesRememberWhoWasAllowed)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40050), 0, "on", "g");
    engine->doAddRemotePeerIfNecessary (endpoint (40051), 0, "off", "g");
    engine->setRemotePeerSendActive (0, true);
    engine->setRemotePeerSendAllow (1, false);
    engine->setRemotePeerSendAllow (1, true);    // allowing alone does not start the stream
    EXPECT_FALSE (engine->getRemotePeerSendActive (1));
    engine->setRemotePeerSendAllow (1, false);

    setParam (*engine, P::paramMainSendMute, 1.0f);
    pumpMessages (60);
    EXPECT_FALSE (engine->getRemotePeerSendActive (0));
    EXPECT_FALSE (engine->getRemotePeerSendAllow (0));
    EXPECT_TRUE (engine->getRemotePeerSendAllow (0, true));

    setParam (*engine, P::paramMainSendMute, 0.0f);
    pumpMessages (60);
    EXPECT_TRUE (engine->getRemotePeerSendActive (0)) << "allowed before the mute: streams again";
    EXPECT_FALSE (engine->getRemotePeerSendActive (1)) << "not allowed before: stays stopped";
    EXPECT_FALSE (engine->getRemotePeerSendAllow (1));
}

TEST_F (PeerList, AccessorsAnswerOutOfRangeIndicesWithDefaults)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40060), 0, "only", "g");
    const int defaultFormat = engine->getDefaultAudioCodecFormat();
    for (int index : { -1, 1, 7, INT_MAX, INT_MIN })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (engine->getRemotePeerUserName (index), "");
        EXPECT_FALSE (engine->getRemotePeerConnected (index));
        EXPECT_FALSE (engine->getRemotePeerSendActive (index));
        EXPECT_FALSE (engine->getRemotePeerRecvActive (index));
        EXPECT_FALSE (engine->getRemotePeerSendAllow (index, false));
        EXPECT_FLOAT_EQ (engine->getRemotePeerBufferTime (index), 30.0f);
        EXPECT_EQ (engine->getRemotePeerAudioCodecFormat (index), defaultFormat);
        EXPECT_EQ (engine->getRequestRemotePeerSendAudioCodecFormat (index), -1);
        EXPECT_EQ (engine->getRemotePeerSendChannelCount (index), 0);
        EXPECT_EQ (engine->getRemotePeerChannelGroupCount (index), 0);
        EXPECT_EQ (engine->getRemotePeerRecvMeterSource (index), nullptr);
        EXPECT_EQ (engine->getRemotePeerPacketsDropped (index), 0);
        juce::String address = "unchanged";
        int port = -7;
        EXPECT_FALSE (engine->getRemotePeerAddressInfo (index, address, port));
        EXPECT_EQ (address, "unchanged");
        P::AudioCodecFormatInfo info;
        info.name = "kept";
        EXPECT_FALSE (engine->getRemotePeerReceiveAudioCodecFormat (index, info));
        EXPECT_EQ (info.name, "kept");

        // Setters do nothing (and the one peer is untouched).
        engine->setRemotePeerLevel (index, 0.1f);
        engine->setRemotePeerBufferTime (index, 99.0f);
        engine->setRemotePeerAutoNetbufMode (index, 3);
        engine->setRemotePeerAudioCodecFormat (index, 0);
        engine->setRequestRemotePeerSendAudioCodecFormat (index, 0);
        engine->setRemotePeerChannelGroupGain (index, 0, 0.5f);
        engine->setRemotePeerSoloed (index, true);
        engine->startRemotePeerLatencyTest (index);
        engine->removeRemotePeer (index);
        engine->disconnectRemotePeer (index);
    }
    // Groups outside 0..63 of a real peer are refused alike.
    for (int group : { -1, 64, 1000 })
    {
        int start = -5, count = -5;
        EXPECT_FALSE (engine->getRemotePeerChannelGroupStartAndCount (0, group, start, count));
        EXPECT_EQ (start, -5);
        engine->setRemotePeerChannelGroupGain (0, group, 0.5f);
        engine->insertRemotePeerChannelGroup (0, group, 0, 1);
        EXPECT_FLOAT_EQ (engine->getRemotePeerChannelPan (0, group, 0), 0.0f);
    }
    EXPECT_EQ (engine->getNumberRemotePeers(), 1);
    EXPECT_FLOAT_EQ (engine->getRemotePeerLevel (0), 1.0f);
    EXPECT_FALSE (engine->getRemotePeerSoloed (0));
    EXPECT_FALSE (engine->isRemotePeerLatencyTestActive (0));
    // A send format beyond the list is refused for a real peer too.
    const int before = engine->getRemotePeerAudioCodecFormat (0);
    engine->setRemotePeerAudioCodecFormat (0, engine->getNumberAudioCodecFormats());
    EXPECT_EQ (engine->getRemotePeerAudioCodecFormat (0), before);
}

TEST_F (PeerList, NewPeerDefaultsBufferMutingAndModeThree)
{
    // Default buffer 20 ms: not held silent. Mode 3: starts at 0 ms and silent.
    setParam (*engine, P::paramDefaultNetbufMs, 0.020f);
    engine->doAddRemotePeerIfNecessary (endpoint (40070), 0, "a", "g");
    EXPECT_FALSE (engine->getRemotePeerBufferResetMuted (0));
    engine->setDefaultAutoNetbufMode (3);
    engine->doAddRemotePeerIfNecessary (endpoint (40071), 0, "b", "g");
    EXPECT_TRUE (engine->getRemotePeerBufferResetMuted (1));
    EXPECT_EQ (engine->getRemotePeerAutoNetbufMode (1), 3);
    // A buffer of 0 reads as one audio block: 256 samples at 48000 Hz.
    EXPECT_NEAR (engine->getRemotePeerBufferTime (1), 5.333f, 0.001f);
}

TEST_F (PeerList, ChannelPansAndInsertedGroups)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40080), 0, "a", "g");
    engine->setRemotePeerChannelGroupStartAndCount (0, 0, 0, 2);
    engine->setRemotePeerChannelPan (0, 0, 1, 0.25f);
    EXPECT_FLOAT_EQ (engine->getRemotePeerChannelPan (0, 0, 1), 0.25f);
    TA::withPeer (*engine, 0, [] (P::RemotePeer& peer) { EXPECT_FLOAT_EQ (peer.chanGroups[0].params.pan2, 0.25f); });
    EXPECT_TRUE (engine->getRemotePeerModifiedChanGroups (0));

    engine->setRemotePeerChannelGroupStartAndCount (0, 1, 2, 500);   // count clamped to 64
    int start = 0, count = 0;
    engine->getRemotePeerChannelGroupStartAndCount (0, 1, start, count);
    EXPECT_EQ (count, 64);

    // Inserting at 0 moves group 0 up to slot 1; inserting at 63 moves nothing.
    engine->insertRemotePeerChannelGroup (0, 0, 5, 1);
    engine->getRemotePeerChannelGroupStartAndCount (0, 1, start, count);
    EXPECT_EQ (start, 0);
    EXPECT_EQ (count, 2);
    engine->getRemotePeerChannelGroupStartAndCount (0, 0, start, count);
    EXPECT_EQ (start, 5);
    EXPECT_EQ (count, 1);
    engine->insertRemotePeerChannelGroup (0, 63, 7, 3);
    engine->getRemotePeerChannelGroupStartAndCount (0, 63, start, count);
    EXPECT_EQ (start, 7);
    EXPECT_EQ (count, 3);
    engine->getRemotePeerChannelGroupStartAndCount (0, 62, start, count);
    EXPECT_EQ (start, 0) << "slot 62 unchanged";
}

namespace
{
/** A peer's layout as the strips see it: the count, the modified mark, then for the first
    slots name, channels and destination. */
std::string layoutText (P& e, int index, int slots = 8)
{
    std::string out = "count " + std::to_string (e.getRemotePeerChannelGroupCount (index))
                    + (e.getRemotePeerModifiedChanGroups (index) ? " modified" : "");
    for (int g = 0; g < slots; ++g)
    {
        int start = -1, count = -1, destStart = -1, destCount = -1;
        e.getRemotePeerChannelGroupStartAndCount (index, g, start, count);
        e.getRemotePeerChannelGroupDestStartAndCount (index, g, destStart, destCount);
        out += " [" + e.getRemotePeerChannelGroupName (index, g).toStdString() + " " + std::to_string (start) + "+"
             + std::to_string (count) + " to " + std::to_string (destStart) + "+" + std::to_string (destCount) + "]";
    }
    return out;
}

/** Four named groups of channels 0, 1-2, 3, 4-6, the layout not marked modified. */
void fourGroups (P& e, int index)
{
    const char* names[] = { "kick", "keys", "bass", "pads" };
    const int starts[] = { 0, 1, 3, 4 };
    const int counts[] = { 1, 2, 1, 3 };
    e.setRemotePeerChannelGroupCount (index, 4);
    for (int g = 0; g < 4; ++g)
    {
        e.setRemotePeerChannelGroupStartAndCount (index, g, starts[g], counts[g]);
        e.setRemotePeerChannelGroupName (index, g, names[g]);
        e.setRemotePeerChannelGroupDestStartAndCount (index, g, g % 2, 2);
    }
    e.setRemotePeerModifiedChanGroups (index, false);
}
} // namespace

TEST_F (PeerList, GroupOperationsIgnoreBadGroupsAndPeersThatAreGone)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40090), 0, "a", "g");
    engine->doAddRemotePeerIfNecessary (endpoint (40091), 0, "gone", "g");
    fourGroups (*engine, 0);
    engine->removeRemotePeer (1);
    ASSERT_EQ (engine->getNumberRemotePeers(), 1);
    const auto before = layoutText (*engine, 0, 64);

    using Op = std::function<void (int peer, int group)>;
    struct Case { const char* what; Op op; };
    const Case cases[] = {
        { "insert", [&] (int p, int g) { engine->insertRemotePeerChannelGroup (p, g, 2, 2); } },
        { "remove", [&] (int p, int g) { engine->removeRemotePeerChannelGroup (p, g); } },
        { "rename", [&] (int p, int g) { engine->setRemotePeerChannelGroupName (p, g, "x"); } },
        { "channels", [&] (int p, int g) { engine->setRemotePeerChannelGroupStartAndCount (p, g, 1, 1); } },
        { "destination", [&] (int p, int g) { engine->setRemotePeerChannelGroupDestStartAndCount (p, g, 1, 1); } },
    };
    struct Target { int peer, group; };
    const Target targets[] = { { 0, -1 }, { 0, 64 }, { 0, 1000 }, { 0, INT_MIN }, { 0, INT_MAX },
                               { 1, 0 }, { 1, 2 }, { -1, 0 }, { 7, 1 }, { INT_MAX, 0 }, { INT_MIN, 0 } };
    for (const auto& c : cases)
        for (const auto& t : targets)
        {
            c.op (t.peer, t.group);
            EXPECT_EQ (layoutText (*engine, 0, 64), before) << c.what << " peer " << t.peer << " group " << t.group;
        }
    // A peer that is gone reads as none.
    for (int index : { 1, -1 })
    {
        int start = -3, count = -3;
        EXPECT_FALSE (engine->getRemotePeerChannelGroupDestStartAndCount (index, 0, start, count));
        EXPECT_EQ (start, -3);
        EXPECT_EQ (engine->getRemotePeerChannelGroupName (index, 0), "");
        engine->setRemotePeerChannelGroupCount (index, 5);
        EXPECT_EQ (engine->getRemotePeerChannelGroupCount (index), 0);
    }
}

TEST_F (PeerList, GroupDestinationIsLimitedToSixtyFourChannels)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40092), 0, "a", "g");
    struct Case { int start, count, expectedStart, expectedCount; };
    const Case cases[] = { { 2, 2, 2, 2 }, { 0, 0, 0, 1 }, { 1, 70, 1, 64 }, { -4, -1, 0, 1 }, { 70, 1, 63, 1 }, { 0, 64, 0, 64 } };
    for (const auto& c : cases)
    {
        engine->setRemotePeerModifiedChanGroups (0, false);
        engine->setRemotePeerChannelGroupDestStartAndCount (0, 0, c.start, c.count);
        int start = -1, count = -1;
        ASSERT_TRUE (engine->getRemotePeerChannelGroupDestStartAndCount (0, 0, start, count));
        EXPECT_EQ (start, c.expectedStart) << c.start << "+" << c.count;
        EXPECT_EQ (count, c.expectedCount) << c.start << "+" << c.count;
        EXPECT_TRUE (engine->getRemotePeerModifiedChanGroups (0)) << c.start << "+" << c.count;
    }
}

TEST_F (PeerList, RemovingAMiddleGroupMovesTheLaterOnesDownAndRecommitsThem)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40093), 0, "a", "g");
    fourGroups (*engine, 0);
    TA::withPeer (*engine, 0, [] (P::RemotePeer& peer) {
        for (auto& g : peer.chanGroups)
            g.compressorParamsChanged = g.expanderParamsChanged = g.eqParamsChanged = g.limiterParamsChanged = false;
        peer.chanGroups[3].params.gain = 0.25f;   // settings other than the layout move along
    });

    engine->removeRemotePeerChannelGroup (0, 1);
    // The count is left for the strips to set once their rearrangement is complete.
    EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 4);
    EXPECT_TRUE (engine->getRemotePeerModifiedChanGroups (0));
    const auto text = layoutText (*engine, 0, 3);
    EXPECT_EQ (text, "count 4 modified [kick 0+1 to 0+2] [bass 3+1 to 0+2] [pads 4+3 to 1+2]");
    EXPECT_FLOAT_EQ (engine->getRemotePeerChannelGroupGain (0, 2), 0.25f);
    TA::withPeer (*engine, 0, [] (P::RemotePeer& peer) {
        EXPECT_FALSE (peer.chanGroups[0].compressorParamsChanged.load()) << "the group before is untouched";
        for (int g = 1; g < 63; ++g)
        {
            const auto& group = peer.chanGroups[g];
            EXPECT_TRUE (group.compressorParamsChanged && group.expanderParamsChanged && group.eqParamsChanged
                         && group.limiterParamsChanged) << "slot " << g;
        }
    });

    // The strips then count one group fewer.
    engine->setRemotePeerChannelGroupCount (0, 3);
    EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 3);

    // The last slot has nothing after it: it stays, marked modified.
    engine->setRemotePeerChannelGroupName (0, 63, "last");
    engine->setRemotePeerModifiedChanGroups (0, false);
    engine->removeRemotePeerChannelGroup (0, 63);
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 63), "last");
    EXPECT_TRUE (engine->getRemotePeerModifiedChanGroups (0));
}

TEST_F (PeerList, RenamingAGroupMarksTheLayoutModifiedAndKeepsItsChannels)
{
    engine->doAddRemotePeerIfNecessary (endpoint (40094), 0, "a", "g");
    fourGroups (*engine, 0);
    engine->setRemotePeerChannelGroupName (0, 2, juce::String::fromUTF8 ("B\xc3\xa4ss"));
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 2), juce::String::fromUTF8 ("B\xc3\xa4ss"));
    EXPECT_EQ (layoutText (*engine, 0, 4),
               "count 4 modified [kick 0+1 to 0+2] [keys 1+2 to 1+2] [B\xc3\xa4ss 3+1 to 0+2] [pads 4+3 to 1+2]");
    engine->setRemotePeerChannelGroupName (0, 2, {});
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 2), "");
}

//==============================================================================
// Peer state cache

TEST_F (PeerList, CacheFindsTheExactNameOrTheFirstWithTheBaseName)
{
    struct Case { std::vector<const char*> cached; const char* joining; const char* expected; };
    const Case cases[] = {
        { { "Bass" }, "Bass", "Bass" },
        { { "Bass" }, "Bass 2", "Bass" },
        { { "Bassist", "Bass" }, "Bass 2", "Bass" },        // map order: Bass before Bassist
        { { "Keys Left" }, "Keys", "Keys Left" },
        { { "Drums" }, "Keys", nullptr },
        { { "Zed", "Amy" }, " Lead", "Amy" },                // the empty base name takes the first
        { { "Gtr  A" }, "Gtr  B", "Gtr  A" },                // words "Gtr", "", "B": base "Gtr"
    };
    int port = 41000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.joining);
        engine->removeAllRemotePeers();
        engine->clearPeerStateCache();
        float level = 0.1f;
        std::map<juce::String, float> levels;
        for (auto* name : c.cached)
        {
            engine->doAddRemotePeerIfNecessary (endpoint (port++), 0, name, "g");
            engine->setRemotePeerLevel (0, level);
            levels[name] = level;
            level += 0.1f;
            engine->removeRemotePeer (0);
        }
        engine->doAddRemotePeerIfNecessary (endpoint (port++), 0, c.joining, "g");
        const float got = engine->getRemotePeerLevel (0);
        if (c.expected == nullptr)
            EXPECT_FLOAT_EQ (got, 1.0f) << "nothing applied";
        else
            EXPECT_FLOAT_EQ (got, levels[c.expected]);
    }
}

TEST_F (PeerList, CacheRestoresLayoutModeAndUsesTheDefaultFormatForMinusOne)
{
    engine->doAddRemotePeerIfNecessary (endpoint (41100), 0, "Bass", "g");
    engine->setRemotePeerAutoNetbufMode (0, 1);
    engine->setRemotePeerChannelGroupCount (0, 2);
    engine->setRemotePeerChannelGroupStartAndCount (0, 1, 1, 1);
    engine->setRemotePeerOrderPriority (0, 4);
    engine->setRemotePeerAudioCodecFormat (0, -1);
    engine->removeRemotePeer (0);

    const int pcm24 = formatIndexOf (*engine, 0, 3, 0);
    engine->setDefaultAudioCodecFormat (pcm24);
    engine->doAddRemotePeerIfNecessary (endpoint (41101), 0, "Bass", "g");
    EXPECT_EQ (engine->getRemotePeerAutoNetbufMode (0), 1);
    EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 2);
    EXPECT_EQ (engine->getRemotePeerOrderPriority (0), 4);
    EXPECT_TRUE (engine->getRemotePeerModifiedChanGroups (0));
    EXPECT_EQ (engine->getRemotePeerAudioCodecFormat (0), pcm24) << "-1: the default at the moment of joining";
    TA::withPeer (*engine, 0, [&] (P::RemotePeer& peer) { EXPECT_EQ (formatOf (peer.oursource.get()).codec, "pcm"); });
}

//==============================================================================
// Jitter-buffer automation: synthetic events, injected clock

namespace
{
std::atomic<double> fakeNowMs { 0.0 };
double fakeClock() { return fakeNowMs.load(); }

ovo_event lost (int count)
{
    ovo_event e {};
    e.block.header.type = ovo_event_blocks_lost;
    e.block.count = count;
    return e;
}
ovo_event sinkPing()
{
    ovo_event e {};
    e.ping.header.type = ovo_event_ping;
    return e;
}
} // namespace

class JitterAutomation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeNowMs = 1000.0;
        engine = preparedEngine (home.supportDir(), 48000.0, 256);
        TA::setClock (*engine, &fakeClock);
        engine->doAddRemotePeerIfNecessary (engine->findOrAddEndpoint ("127.0.0.1", 40900), 0, "peer", "g");
    }
    void TearDown() override { TA::setClock (*engine, nullptr); }

    void at (double ms, const ovo_event& e)
    {
        fakeNowMs = ms;
        TA::sinkEvents (*engine, 0, { e });
    }
    float buffer() { float v = 0; TA::withPeer (*engine, 0, [&] (P::RemotePeer& p) { v = p.bufferTimeMs.load(); }); return v; }
    float dropSamples() { float v = 0; TA::withPeer (*engine, 0, [&] (P::RemotePeer& p) { v = p.dropRateStats.count; }); return v; }

    static constexpr float blockMs = 256.0f * 1000.0f / 48000.0f;
    TempHome home;
    std::unique_ptr<P> engine;
};

TEST_F (JitterAutomation, AutoUpRaisesOnlyForLossesCloseTogether)
{
    engine->setRemotePeerAutoNetbufMode (0, 1);
    const float b0 = buffer();
    at (1000, lost (1));   // first: only its time is recorded
    EXPECT_FLOAT_EQ (buffer(), b0);
    const float samples = dropSamples();
    at (1300, lost (1));   // 0.3 s later: counted, not sampled
    EXPECT_FLOAT_EQ (buffer(), b0);
    EXPECT_FLOAT_EQ (dropSamples(), samples);
    at (2500, lost (1));   // 1.5 s after the first: above 0.5 per second, one block more
    EXPECT_NEAR (buffer(), b0 + blockMs, 1e-3);
    at (5000, lost (1));   // 2.5 s later: sampled, no raise
    EXPECT_NEAR (buffer(), b0 + blockMs, 1e-3);
    EXPECT_FLOAT_EQ (dropSamples(), samples + 2.0f);
    EXPECT_EQ (engine->getRemotePeerPacketsDropped (0), 4);
    TA::withPeer (*engine, 0, [&] (P::RemotePeer& peer) { EXPECT_EQ (bufferTime (peer.oursink.get()), (int) (b0 + blockMs)); });
}

TEST_F (JitterAutomation, InitialAutoSearchesUntilTheSevenSecondRuleEndsIt)
{
    engine->setRemotePeerAutoNetbufMode (0, 3);   // buffer 0, silent, the clock's now as reference
    EXPECT_FLOAT_EQ (buffer(), 0.0f);
    EXPECT_TRUE (engine->getRemotePeerBufferResetMuted (0));
    at (1800, lost (1));   // 0.8 s: above 1 per second
    EXPECT_NEAR (buffer(), blockMs, 1e-3);
    at (3000, lost (1));   // 1.2 s: below
    EXPECT_NEAR (buffer(), blockMs, 1e-3);
    at (9000, sinkPing()); // 6 s after the last sample: not yet
    EXPECT_TRUE (engine->getRemotePeerBufferResetMuted (0));
    at (10100, sinkPing()); // more than 7 s: settled, unmuted, statistics restarted
    EXPECT_FALSE (engine->getRemotePeerBufferResetMuted (0));
    EXPECT_EQ (engine->getRemotePeerPacketsDropped (0), 0);
    at (10700, lost (1));
    at (11300, lost (1));  // close together, but the search is over
    EXPECT_NEAR (buffer(), blockMs, 1e-3);
}

TEST_F (JitterAutomation, AutoDecreasesAfterQuietTimeDownToTheMinimumAndRaisesTheMinimum)
{
    engine->setRemotePeerAutoNetbufMode (0, 2);
    fakeNowMs = 0.0;
    engine->setRemotePeerBufferTime (0, 20.0f);   // minimum one block, reference now
    std::vector<std::pair<double, float>> changes;
    float last = buffer();
    for (double t = 2000; t <= 60000; t += 2000)
    {
        at (t, sinkPing());
        if (buffer() != last)
            changes.push_back ({ t, last = buffer() });
    }
    ASSERT_EQ (changes.size(), 3u);
    EXPECT_EQ (changes[0].first, 14000.0);
    EXPECT_NEAR (changes[0].second, 20.0f - blockMs, 1e-3);
    EXPECT_EQ (changes[1].first, 26000.0);
    EXPECT_NEAR (changes[1].second, 20.0f - 2 * blockMs, 1e-3);
    EXPECT_NEAR (changes[2].second, blockMs, 1e-3) << "never below the minimum";
    EXPECT_NEAR (engine->getRemotePeerTotalLatencyMs (0), blockMs + 2 * blockMs, 1e-2);

    // Back up: losses close together within 2 s of the last decrease raise it and make the
    // raised value the new minimum, so it does not come down again.
    engine->setRemotePeerBufferTime (0, 20.0f);
    fakeNowMs = 100000.0;
    engine->setRemotePeerAutoNetbufMode (0, 2);
    for (double t = 102000; t <= 114000; t += 2000)
        at (t, sinkPing());
    const float lowered = buffer();
    ASSERT_LT (lowered, 20.0f);
    at (114500, lost (1));
    at (115500, lost (1));
    EXPECT_NEAR (buffer(), lowered + blockMs, 1e-3);
    for (double t = 116000; t <= 160000; t += 2000)
        at (t, sinkPing());
    EXPECT_NEAR (buffer(), lowered + blockMs, 1e-3);
}

TEST_F (JitterAutomation, ArrivingBlocksReleaseThePeerOnceItsLossesSettle)
{
    // A peer held silent by a buffer reset is heard again from its own blocks, long before the
    // 7-second rule: each case resets the buffer to 0 at 1 s (the buffer may then have grown),
    // may lose blocks, then a block arrives every 10 ms. The peer must be released within the
    // window [from, to] of block times (0, 0: still held at the end).
    struct Loss { double at; int count; };
    struct Case { const char* what; int mode; float grownMs; std::vector<Loss> losses; double until, from, to; };
    const Case cases[] = {
        { "no loss: three quarters of a second of quiet", 2, 0.0f, {}, 3000, 1751, 1760 },
        { "no loss, Initial Auto", 3, 0.0f, {}, 3000, 1751, 1760 },
        { "a buffer grown past 15 ms: half a second", 2, 16.0f, {}, 3000, 1501, 1510 },
        // Two losses: their rate since the reset falls below two a second after 1 s, and the
        // short memory of the statistics follows it within half a second.
        { "losses settling below two a second", 2, 0.0f, { { 1100, 1 }, { 1300, 1 } }, 4000, 2001, 2500 },
        { "forty losses in a second keep it held", 2, 0.0f, { { 1100, 8 }, { 1300, 8 }, { 1500, 8 }, { 1700, 8 }, { 1900, 8 } }, 2000, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine->setRemotePeerAutoNetbufMode (0, c.mode);
        fakeNowMs = 1000.0;
        engine->setRemotePeerBufferTime (0, 0.0f);
        if (c.grownMs > 0.0f)
            TA::withPeer (*engine, 0, [&] (P::RemotePeer& p) { p.bufferTimeMs = c.grownMs; });
        ASSERT_TRUE (engine->getRemotePeerBufferResetMuted (0));
        size_t next = 0;
        double released = 0.0;
        for (double t = 1010.0; t <= c.until && released == 0.0; t += 10.0)
        {
            for (; next < c.losses.size() && c.losses[next].at <= t; ++next)
                at (c.losses[next].at, lost (c.losses[next].count));
            fakeNowMs = t;
            TA::blockAccepted (*engine, 0);
            if (! engine->getRemotePeerBufferResetMuted (0))
                released = t;
        }
        EXPECT_GE (released, c.from);
        EXPECT_LE (released, c.to);
    }
}

TEST_F (JitterAutomation, ResendRoundsSpanTheBufferSoALargerBufferWaitsLongerForAResend)
{
    // A missing block is given up after its last resend round: the rounds (one every resend
    // interval) must last as long as the buffer can wait, or a resend on a long round trip
    // comes too late at every buffer size. Never fewer than the sink's five rounds.
    auto option = [] (ovo::isink* s, int32_t o) { int32_t v = -1; s->get_option (o, &v, sizeof (v)); return v; };
    for (const float ms : { 0.0f, 1.0f, 28.0f, 60.0f, 100.0f, 250.0f })
    {
        SCOPED_TRACE (ms);
        engine->setRemotePeerBufferTime (0, ms);
        TA::withPeer (*engine, 0, [&] (P::RemotePeer& peer) {
            for (auto* sink : { peer.oursink.get(), peer.echosink.get(), peer.latencysink.get() })
            {
                const int rounds = option (sink, ovo_option_resend_limit);
                const int interval = option (sink, ovo_option_resend_interval);
                EXPECT_GE (rounds, 5);
                EXPECT_GE (rounds * interval, (int) ms);
                EXPECT_LT ((rounds - 1) * interval, juce::jmax (5 * interval, (int) ms)) << "no more rounds than the buffer waits for";
                EXPECT_EQ (bufferTime (sink), (int) ms);
            }
        });
    }
}

TEST_F (JitterAutomation, ManualOnlyCountsAndAPingUnmutes)
{
    engine->setRemotePeerAutoNetbufMode (0, 0);
    engine->setRemotePeerBufferTime (0, 0.0f);
    EXPECT_TRUE (engine->getRemotePeerBufferResetMuted (0));
    for (double t = 2000; t < 4000; t += 300)
        at (t, lost (2));
    EXPECT_FLOAT_EQ (buffer(), 0.0f);
    EXPECT_EQ (engine->getRemotePeerPacketsDropped (0), 14);
    at (5000, sinkPing());
    EXPECT_FALSE (engine->getRemotePeerBufferResetMuted (0));
}

TEST_F (JitterAutomation, LatencyMatchHoldStopsDecreasesAndRaisesStopAtTheLargestBuffer)
{
    engine->setRemotePeerAutoNetbufMode (0, 2);
    engine->setRemotePeerBufferTime (0, 20.0f);
    TA::withPeer (*engine, 0, [] (P::RemotePeer& p) { p.latencyMatchHold = true; });
    for (double t = 2000; t <= 60000; t += 2000)
        at (t, sinkPing());
    EXPECT_FLOAT_EQ (buffer(), 20.0f);

    engine->setRemotePeerAutoNetbufMode (0, 1);
    engine->setRemotePeerBufferTime (0, 998.0f);
    for (double t = 61000; t <= 70000; t += 1000)
        at (t, lost (1));
    EXPECT_LE (buffer(), 1000.0f);
    EXPECT_GT (buffer(), 998.0f);
}

TEST_F (JitterAutomation, PingRoundTripsAboveTheLimitAreNotAveraged)
{
    auto reply = [] (double roundTripMs) {
        ovo_event e {};
        e.ping.header.type = ovo_event_ping;
        const auto send = ovo::time_tag::now();
        e.ping.send_time = send.to_uint64();
        e.ping.reply_time = send.to_uint64() + (uint64_t) (roundTripMs / 1000.0 * 4294967296.0);
        return e;
    };
    TA::sourceEvents (*engine, 0, { reply (20.0) });
    EXPECT_NEAR (engine->getRemotePeerPingMs (0), 20.0f, 0.01f);
    const float total = engine->getRemotePeerTotalLatencyMs (0);
    TA::sourceEvents (*engine, 0, { reply (650.0) });
    EXPECT_NEAR (engine->getRemotePeerPingMs (0), 650.0f, 0.01f);
    EXPECT_FLOAT_EQ (engine->getRemotePeerTotalLatencyMs (0), total);
}

TEST_F (JitterAutomation, CodecChangeSelectsTheMatchingListEntry)
{
    TA::withPeer (*engine, 0, [] (P::RemotePeer& p) { p.remoteSinkId = 7; });
    struct Case { bool opus; int channels; int bitrateOrCode; int codec; int bitDepth; int perChannel; };
    for (const auto c : { Case { true, 2, 256000, 1, 0, 128000 }, Case { false, 2, pcm_int24, 0, 3, 0 } })
    {
        TA::withPeer (*engine, 0, [&] (P::RemotePeer& p) {
            ovo_format_storage f {};
            if (c.opus)
            {
                auto& o = reinterpret_cast<ovo_format_opus&> (f);
                o.header = { "opus", c.channels, 48000, 256 };
                o.bitrate = c.bitrateOrCode;
                o.complexity = 10;
                o.signal_type = 3002;
                o.application_type = 2051;
            }
            else
            {
                auto& pcm = reinterpret_cast<ovo_format_pcm&> (f);
                pcm.header = { "pcm", c.channels, 48000, 256 };
                pcm.bitdepth = c.bitrateOrCode;
            }
            ASSERT_TRUE (p.oursource->set_option (ovo_option_format, &f, sizeof (f)));
        });
        ovo_event e {};
        e.header.type = ovo_event_codec_changed;
        e.header.id = 7;
        TA::sourceEvents (*engine, 0, { e });
        EXPECT_EQ (engine->getRemotePeerAudioCodecFormat (0), formatIndexOf (*engine, c.codec, c.bitDepth, c.perChannel));
    }
}

TEST_F (PeerList, InitialAutoNetbufDoneFollowsTheSettledSearchPerPeer)
{
    fakeNowMs = 1000.0;
    TA::setClock (*engine, &fakeClock);
    engine->doAddRemotePeerIfNecessary (endpoint (40080), 0, "searching", "g");
    engine->doAddRemotePeerIfNecessary (endpoint (40081), 0, "other", "g");
    engine->setRemotePeerAutoNetbufMode (0, 3);   // the search starts now, at 1000 ms
    const auto ping = [this] (double ms) { fakeNowMs = ms; TA::sinkEvents (*engine, 0, { sinkPing() }); };

    // Each step, then what peer 0 and peer 1 report.
    struct Step { const char* what; std::function<void()> run; bool first; bool second; };
    const Step steps[] = {
        { "new peers", [] {}, false, false },
        { "ping before the search settled", [&] { ping (7500); }, false, false },
        { "ping more than 7 s after the start", [&] { ping (8100); }, true, false },
        { "a later ping keeps it", [&] { ping (20000); }, true, false },
        { "a buffer reset starts the search again", [&] { engine->setRemotePeerBufferTime (0, 0.0f); }, false, false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.run();
        EXPECT_EQ (engine->getRemotePeerInitialAutoNetbufDone (0), s.first);
        EXPECT_EQ (engine->getRemotePeerInitialAutoNetbufDone (1), s.second);
    }
    for (int index : { -1, 2, 64, INT_MAX, INT_MIN })
        EXPECT_FALSE (engine->getRemotePeerInitialAutoNetbufDone (index)) << index;
    TA::setClock (*engine, nullptr);
}
