// Tests of the engine's network core: ports, datagram routing (the sender found by its own
// address, datagrams read and routed in batches, the send thread's wake-ups, a full socket under
// the send thread), the server connection with two engines and a connection server on
// 127.0.0.1, recent connections, reconnection, and the core lock under concurrent peer changes.
#include "EngineNetworkTestSupport.h"
#include "sanitizer_build.h"

#include "iserver.h"

#include "tcp_probe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using TA = VelorinAudioProcessorTestAccess;
using namespace engine_net;

namespace
{
/** An engine that records what reaches its handler of other messages. */
struct RecordingEngine : public VelorinAudioProcessor
{
    explicit RecordingEngine (const ConstructionOptions& o) : VelorinAudioProcessor (o) {}
    ~RecordingEngine() override { cleanupOvo(); }   // the receive thread calls our override
    void handleOtherMessage (EndpointState* endpoint, const char* data, int size) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        others.push_back ({ juce::String (data, (size_t) juce::jmin (size, (int) strnlen (data, (size_t) size))), endpoint->port });
        otherEndpoints.push_back (endpoint);
    }
    std::vector<std::pair<juce::String, int>> othersCopy()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return others;
    }
    /** The endpoint the last message from the port was routed to, or null. */
    EndpointState* lastEndpointFrom (int port)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (size_t i = others.size(); i-- > 0;)
            if (others[i].second == port)
                return otherEndpoints[i];
        return nullptr;
    }
    std::mutex mutex;
    std::vector<std::pair<juce::String, int>> others;
    std::vector<EndpointState*> otherEndpoints;
};

VelorinAudioProcessor::ConstructionOptions appOptions (const TempHome& home)
{
    VelorinAudioProcessor::ConstructionOptions o;
    o.deliverable = Deliverable::application;
    o.supportDirectory = home.supportDir();
    return o;
}

OvoServerConnectionInfo info (const juce::String& user, const juce::String& group, const juce::String& host, int port,
                              juce::int64 timestamp, bool isPublic = false)
{
    OvoServerConnectionInfo i;
    i.userName = user;
    i.userPassword = "pw-" + user;
    i.groupName = group;
    i.groupPassword = "gp";
    i.groupIsPublic = isPublic;
    i.serverHost = host;
    i.serverPort = port;
    i.timestamp = timestamp;
    return i;
}
} // namespace

//==============================================================================

TEST (NetworkCore, BindsAnyPortStartsNamedThreadsAndRestartsOnlyOnANewFixedPort)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    const int first = engine->getUdpLocalPort();
    ASSERT_GT (first, 0);
    EXPECT_TRUE (TA::threadsRunning (*engine));
    EXPECT_EQ (TA::threadNames (*engine), "VelorinSendThread,VelorinRecvThread,VelorinEventThread,VelorinClientThread");

    engine->setUseSpecificUdpPort (0);   // stored only
    EXPECT_EQ (engine->getUseSpecificUdpPort(), 0);
    EXPECT_EQ (engine->getUdpLocalPort(), first);

    engine->setUseSpecificUdpPort (first);   // the bound port: nothing restarts
    EXPECT_EQ (engine->getUdpLocalPort(), first);

    const int wanted = freeUdpPort();
    engine->setUseSpecificUdpPort (wanted);
    EXPECT_EQ (engine->getUdpLocalPort(), wanted);
    EXPECT_TRUE (TA::threadsRunning (*engine));

    engine->cleanupOvo();
    engine->cleanupOvo();   // harmless when repeated
    EXPECT_EQ (engine->getNumberRemotePeers(), 0);
}

TEST (NetworkCore, ANewUdpPortBringsTheBuiltInServerBackOnItsPort)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    ASSERT_TRUE (engine->startOvoServer (0));   // a port of the system's choice, never 10999
    const int serverPort = engine->getOvoServerPort();
    ASSERT_GT (serverPort, 0);
    ASSERT_NE (serverPort, 10999);
    ASSERT_TRUE (tcp_probe::acceptsConnection (serverPort));

    const int wanted = freeUdpPort();
    engine->setUseSpecificUdpPort (wanted);
    EXPECT_EQ (engine->getUdpLocalPort(), wanted);
    EXPECT_EQ (engine->getOvoServerPort(), serverPort);
    EXPECT_TRUE (tcp_probe::acceptsConnection (serverPort)) << "the restart left the built-in server stopped";
}

TEST (NetworkCore, ANewUdpPortStartsNoServerWhereNoneRan)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    engine->setUseSpecificUdpPort (freeUdpPort());
    EXPECT_EQ (engine->getOvoServerPort(), 0);
}

TEST (NetworkCore, FixedPortTriesTheNextPortsWhenTaken)
{
    TempHome home;
    RawUdp taken;   // holds its port; the engine must move on to the next free one
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    engine->setUseSpecificUdpPort (taken.port);
    EXPECT_GT (engine->getUdpLocalPort(), taken.port);
    EXPECT_LE (engine->getUdpLocalPort(), taken.port + 100);
}

TEST (NetworkCore, EveryDatagramReachesItsHandlerAndStrangersReachNoPeer)
{
    TempHome home;
    RecordingEngine engine (appOptions (home));
    const int port = engine.getUdpLocalPort();
    ASSERT_GT (port, 0);

    RawUdp peerSocket, stranger;
    auto* endpoint = engine.findOrAddEndpoint ("127.0.0.1", peerSocket.port);
    auto* peer = engine.doAddRemotePeerIfNecessary (endpoint, 0, "bob", "g");
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (engine.doAddRemotePeerIfNecessary (endpoint, 0, "bob", "g"), peer);   // found, not added
    ASSERT_EQ (engine.getNumberRemotePeers(), 1);
    const auto& c = engine.getRoutingCounters();

    // A stranger's messages for the peer's sink and source, and compact data: no peer's stream.
    stranger.sendTo (port, osc ("/ovo/sink/1/ping"));
    stranger.sendTo (port, osc ("/ovo/src/1/invite"));
    stranger.sendTo (port, osc ("/d"));
    ASSERT_TRUE (pumpUntil ([&] { return c.unroutedStreamMessages.load() >= 3; }, 2000));
    EXPECT_EQ (c.sinkMessages.load(), 0);
    EXPECT_EQ (c.sourceMessages.load(), 0);
    EXPECT_EQ (TA::peerPacketsReceived (engine, 0), 0);

    // The same from the peer's own endpoint reaches its streams; id 0 reaches the dummy source
    // from anyone.
    peerSocket.sendTo (port, osc ("/ovo/sink/1/ping"));
    peerSocket.sendTo (port, osc ("/ovo/src/1/invite"));
    peerSocket.sendTo (port, osc ("/ovo/src/20001/invite"));   // the latency source
    stranger.sendTo (port, osc ("/ovo/src/0/invite"));
    ASSERT_TRUE (pumpUntil ([&] { return c.sinkMessages.load() >= 1 && c.sourceMessages.load() >= 3; }, 2000));
    EXPECT_EQ (c.dummySourceMessages.load(), 1);
    EXPECT_EQ (c.unroutedStreamMessages.load(), 3);

    // Connection traffic goes to the client; "/vl/" and strays to the engine's handler.
    peerSocket.sendTo (port, osc ("/ovo/client/ping"));
    peerSocket.sendTo (port, osc ("/ovo/peer/ping"));
    peerSocket.sendTo (port, osc ("/vl/ping"));
    peerSocket.sendTo (port, { 'x', 'y' });
    ASSERT_TRUE (pumpUntil ([&] { return c.clientMessages.load() >= 2 && engine.othersCopy().size() >= 2; }, 2000));
    const auto others = engine.othersCopy();
    EXPECT_EQ (others[0].first, "/vl/ping");
    EXPECT_EQ (others[0].second, peerSocket.port);
    EXPECT_EQ (c.sinkMessages.load(), 1);   // nothing of this reached a stream

    // The send thread pings the peer ("/vl/ping") through its endpoint.
    pollfd pfd { peerSocket.fd, POLLIN, 0 };
    bool gotPing = false;
    for (int i = 0; i < 50 && ! gotPing; ++i)
        if (::poll (&pfd, 1, 50) > 0)
        {
            char buf[256];
            const auto n = ::recv (peerSocket.fd, buf, sizeof (buf), 0);
            gotPing = n == 24 && std::memcmp (buf, "/vl/ping", 8) == 0;
        }
    EXPECT_TRUE (gotPing);
    // Counted once the send returns, which may be after the datagram arrived here.
    EXPECT_TRUE (pumpUntil ([&] { return endpoint->sentBytes.load() > 0; }, 2000));
    EXPECT_GT (endpoint->recvBytes.load(), 0);
}

TEST (NetworkCore, NewSendersBeyondTheRegistryLimitAreDropped)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    const int port = engine->getUdpLocalPort();
    const auto& c = engine->getRoutingCounters();
    std::vector<std::unique_ptr<RawUdp>> senders;
    for (int i = 0; i < 300; ++i)
    {
        senders.push_back (std::make_unique<RawUdp>());
        senders.back()->sendTo (port, osc ("/ovo/sink/7/ping"));
    }
    ASSERT_TRUE (pumpUntil ([&] { return c.unroutedStreamMessages.load() + c.droppedStrangers.load() >= 300; }, 5000));
    EXPECT_EQ (c.unroutedStreamMessages.load(), 256);
    EXPECT_EQ (c.droppedStrangers.load(), 44);
}

TEST (NetworkCore, ADatagramIsTheEndpointsWhoseHostIsItsSendersOwnDottedQuad)
{
    TempHome home;
    RecordingEngine engine (appOptions (home));
    const int port = engine.getUdpLocalPort();
    ASSERT_GT (port, 0);

    // An endpoint's host text matches a sender only where it is the address as inet_ntop writes
    // it; a host name or another spelling of the address names a different endpoint.
    struct Row { const char* host; int portOffset; bool matches; };
    const Row rows[] = {
        { "127.0.0.1", 0, true },
        { "127.0.0.1", 1, false },   // the right address, another port
        { "localhost", 0, false },
        { "127.1", 0, false },
        { "127.000.000.001", 0, false },
        { "0x7f.0.0.1", 0, false },
        { "127.0.0.1 ", 0, false },
    };
    for (const auto& r : rows)
    {
        RawUdp sender;
        auto* named = engine.findOrAddEndpoint (r.host, sender.port + r.portOffset);
        for (int i = 0; i < 2; ++i)   // the second datagram finds what the first did
        {
            sender.sendTo (port, osc ("/vl/row" + std::to_string (i)));
            ASSERT_TRUE (pumpUntil ([&] {
                const auto got = engine.othersCopy();
                return ! got.empty() && got.back() == std::make_pair (juce::String ("/vl/row" + std::to_string (i)), sender.port);
            }, 2000)) << r.host;
        }
        auto* routed = engine.lastEndpointFrom (sender.port);
        ASSERT_NE (routed, nullptr) << r.host;
        if (r.matches)
        {
            EXPECT_EQ (routed, named) << r.host;
        }
        else
        {
            EXPECT_NE (routed, named) << r.host;
            EXPECT_EQ (routed->ipaddr, "127.0.0.1") << r.host;
            EXPECT_EQ (named->recvBytes.load(), 0) << r.host;
        }
        EXPECT_EQ (engine.findOrAddEndpoint ("127.0.0.1", sender.port), routed) << r.host << ": one endpoint per sender";
    }
}

TEST (NetworkCore, AFullRegistryStillRoutesTheSendersItKnows)
{
    TempHome home;
    RecordingEngine engine (appOptions (home));
    const int port = engine.getUdpLocalPort();
    const auto& c = engine.getRoutingCounters();
    RawUdp known;
    auto* knownEndpoint = engine.findOrAddEndpoint ("127.0.0.1", known.port);

    std::vector<std::unique_ptr<RawUdp>> strangers;
    for (int i = 0; i < 300; ++i)
    {
        strangers.push_back (std::make_unique<RawUdp>());
        strangers.back()->sendTo (port, osc ("/ovo/sink/7/ping"));
    }
    ASSERT_TRUE (pumpUntil ([&] { return c.unroutedStreamMessages.load() + c.droppedStrangers.load() >= 300; }, 5000));
    EXPECT_EQ (c.droppedStrangers.load(), 45);   // 256 endpoints: the known one and 255 strangers

    known.sendTo (port, osc ("/vl/known"));
    strangers.back()->sendTo (port, osc ("/vl/stranger"));   // was dropped, is dropped again
    ASSERT_TRUE (pumpUntil ([&] { return engine.lastEndpointFrom (known.port) != nullptr; }, 2000));
    EXPECT_EQ (engine.lastEndpointFrom (known.port), knownEndpoint);
    ASSERT_TRUE (pumpUntil ([&] { return c.droppedStrangers.load() == 46; }, 2000));
    EXPECT_EQ (engine.lastEndpointFrom (strangers.back()->port), nullptr);
}

TEST (NetworkCore, DatagramsThatArriveTogetherAreReadTogetherRoutedInOrderAndWakeTheSendThreadOnce)
{
    TempHome home;
    RecordingEngine engine (appOptions (home));
    const int port = engine.getUdpLocalPort();
    ASSERT_GT (port, 0);
    const auto& c = engine.getRoutingCounters();
    RawUdp senders[2];
    for (auto& s : senders)
        engine.findOrAddEndpoint ("127.0.0.1", s.port);

    auto routed = [&] { return c.unroutedStreamMessages.load() + c.clientMessages.load() + c.otherMessages.load(); };

    // While the test holds the registry's lock the receive thread stops at its first datagram
    // and the rest wait in the socket; released, it reads them up to 32 at a time.
    struct Row { const char* name; bool audioPaces; std::string address; int count; bool wakes; };
    const Row rows[] = {
        { "stream traffic without audio", false, "/ovo/sink/9/ping", 60, true },
        { "stream traffic while the audio callback paces the send thread", true, "/ovo/sink/9/ping", 60, false },
        { "the engines' own messages", false, "/vl/seq/", 60, false },
        { "connection traffic while the audio callback paces", true, "/ovo/client/ping", 4, true },
    };
    for (const auto& r : rows)
    {
        const auto othersBefore = engine.othersCopy().size();
        const auto routedBefore = routed();
        int wakesBefore = 0;
        juce::int64 batchesBefore = 0;
        {
            const juce::ScopedLock hold (TA::endpointLock (engine));
            // Counted while the receive thread is held: its wake-up for what it reads comes
            // after the release (and may come before this thread looks again).
            wakesBefore = TA::sendWakeCount (engine);
            batchesBefore = (juce::int64) c.receiveBatches.load();
            for (int i = 0; i < r.count; ++i)
                senders[i % 2].sendTo (port, osc (r.address + (r.address.back() == '/' ? std::to_string (i / 2) : "")));
            TA::paceSendThreadFor (engine, r.audioPaces ? 600000.0 : -1.0);
        }
        ASSERT_TRUE (pumpUntil ([&] { return routed() - routedBefore >= r.count; }, 3000)) << r.name;
        pumpUntil ([] { return false; }, 50);
        EXPECT_EQ (routed() - routedBefore, r.count) << r.name;
        EXPECT_LE ((juce::int64) c.receiveBatches.load() - batchesBefore, 3) << r.name << ": up to 32 datagrams a read";
        const int wakes = TA::sendWakeCount (engine) - wakesBefore;
        if (r.wakes)
        {
            EXPECT_GE (wakes, 1) << r.name;
            EXPECT_LE (wakes, 3) << r.name << ": at most one wake-up a read";
        }
        else
        {
            EXPECT_EQ (wakes, 0) << r.name;
        }

        // Each sender's messages reach the handler in the order sent.
        const auto others = engine.othersCopy();
        int next[2] = { 0, 0 };
        for (size_t i = othersBefore; i < others.size(); ++i)
        {
            const int from = others[i].second == senders[0].port ? 0 : 1;
            EXPECT_EQ (others[i].first, juce::String (r.address + std::to_string (next[from]++))) << r.name;
        }
    }
    TA::paceSendThreadFor (engine, -1.0);
}

TEST (NetworkCore, TheSendThreadNeverWaitsForAFullSocketAndSendsAgainOnceItHasRoom)
{
    // The socket as the send thread's batches see it: full while the test says so (the system
    // would answer that the call would block).
    static std::atomic<bool> full { false };
    static std::atomic<bool> askedToWait { false };
    struct Socket
    {
        static int send (int fd, mmsghdr* messages, unsigned int count, int flags)
        {
            if ((flags & MSG_DONTWAIT) == 0)
                askedToWait = true;
            if (full.load())
            {
                errno = EAGAIN;
                return -1;
            }
            return ::sendmmsg (fd, messages, count, flags);
        }
    };

    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    TA::restartNetworkWithSendFunction (*engine, &Socket::send);
    const auto& c = engine->getSendBatchCounters();
    RawUdp peer;
    full = true;
    ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", peer.port, "peer", "g"));   // the send thread invites and pings it

    ASSERT_TRUE (pumpUntil ([&] { return c.dropped.load() >= 1; }, 3000));
    const auto dropped = c.dropped.load();
    EXPECT_TRUE (pumpUntil ([&] { return c.dropped.load() > dropped; }, 3000)) << "the passes after a full socket run on";

    // What the message thread sent itself went at once; the socket has room again: the send
    // thread's next datagrams arrive.
    char buffer[4096];
    while (::recv (peer.fd, buffer, sizeof (buffer), MSG_DONTWAIT) > 0) {}
    full = false;
    pollfd pfd { peer.fd, POLLIN, 0 };
    EXPECT_GT (::poll (&pfd, 1, 3000 * sanitizer_build::slowdown), 0);
    EXPECT_FALSE (askedToWait.load());
}

TEST (NetworkCore, ReceiveHoldEndsAcrossTheCounterWrapAndLeavesTheUsersMuteAlone)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    auto held = [&] { return TA::temporaryRecvMutePending (*engine); };

    // An end time already past (even when the counter wrapped meanwhile, the difference
    // decides): the send thread ends the hold.
    TA::armTemporaryRecvMute (*engine, juce::Time::getMillisecondCounter() - 5);
    EXPECT_TRUE (pumpUntil ([&] { return ! held(); }, 1000));

    // An end time far ahead (as a naive comparison would see one just before the wrap): kept,
    // and the peers get a muted receive side meanwhile.
    TA::armTemporaryRecvMute (*engine, juce::Time::getMillisecondCounter() + 0x7fff0000u);
    pumpUntil ([] { return false; }, 100);
    EXPECT_TRUE (held());
    EXPECT_TRUE (TA::receivingMuted (*engine));

    // The user mutes and unmutes during a hold: the parameter is theirs throughout, and once
    // the hold ends receiving follows what they set last.
    for (const float userValue : { 1.0f, 0.0f })
    {
        TA::armTemporaryRecvMute (*engine, juce::Time::getMillisecondCounter() + 100);
        setParam (*engine, VelorinAudioProcessor::paramMainRecvMute, userValue);
        EXPECT_TRUE (pumpUntil ([&] { return ! held(); }, 1000));
        pumpUntil ([] { return false; }, 100);
        EXPECT_EQ (paramValue (*engine, VelorinAudioProcessor::paramMainRecvMute), userValue);
        EXPECT_EQ (TA::receivingMuted (*engine), userValue > 0.5f);
    }
}

TEST (NetworkCore, AnIdleEngineStillEndsItsReceiveMuteAndConnectsWhenAsked)
{
    // Without a peer, a connection or audio the send and event threads sleep until woken: what
    // is asked of them after a long sleep must still happen.
    TempHome home;
    TestServer server;
    ASSERT_TRUE (server.start());
    Recorder recorder;
    auto engine = makePrepared (48000.0, 128);
    engine->addClientListener (&recorder);
    auto held = [&] { return TA::temporaryRecvMutePending (*engine); };
    ASSERT_TRUE (pumpUntil ([&] { return ! held(); }, 2000)) << "the first preparation's hold ends";

    pumpMessages (300);
    // A new block size holds receiving off for 250 ms: the sleeping send thread ends it.
    engine->setRateAndBufferSizeDetails (48000.0, 256);
    engine->prepareToPlay (48000.0, 256);
    EXPECT_TRUE (held());
    EXPECT_TRUE (pumpUntil ([&] { return ! held(); }, 2000));
    EXPECT_FALSE (TA::receivingMuted (*engine));

    pumpMessages (300);
    // A connection: the handshake's address requests go out from the send thread, and the
    // event thread reports the login.
    ASSERT_TRUE (engine->connectToServer ("127.0.0.1", server.port, "idler", "pw"));
    EXPECT_TRUE (pumpUntil ([&] { return recorder.has ("connected:1"); }, 4000)) << recorder.copy().joinIntoString (" ");
    engine->disconnectFromServer();
    engine->removeClientListener (&recorder);
}

//==============================================================================

TEST (RecentConnections, KeepsOneEntryPerTargetNewestFirstAtMostTen)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    juce::Array<OvoServerConnectionInfo> list;

    struct Row { const char* name; std::vector<OvoServerConnectionInfo> adds; int expectSize; juce::int64 expectFirstTimestamp; };
    const Row rows[] = {
        { "identical twice", { info ("a", "g", "h", 1, 100), info ("a", "g", "h", 1, 200) }, 1, 200 },
        { "public flag only differs", { info ("a", "g", "h", 1, 100), info ("a", "g", "h", 1, 300, true) }, 1, 300 },
        { "port differs", { info ("a", "g", "h", 1, 100), info ("a", "g", "h", 2, 50) }, 2, 100 },
        { "host case differs", { info ("a", "g", "h", 1, 100), info ("a", "g", "H", 1, 150) }, 2, 150 },
    };
    for (auto& r : rows)
    {
        engine->clearRecentServerConnectionInfos();
        for (auto& i : r.adds)
            engine->addRecentServerConnectionInfo (i);
        engine->getRecentServerConnectionInfos (list);
        ASSERT_EQ (list.size(), r.expectSize) << r.name;
        EXPECT_EQ (list[0].timestamp, r.expectFirstTimestamp) << r.name;
    }

    engine->clearRecentServerConnectionInfos();
    for (int i = 0; i < 11; ++i)
        engine->addRecentServerConnectionInfo (info ("u" + juce::String (i), "g", "h", 1, 1000 + i));
    engine->getRecentServerConnectionInfos (list);
    ASSERT_EQ (list.size(), 10);
    EXPECT_EQ (list[0].userName, "u10");
    EXPECT_EQ (list[9].userName, "u1");   // the oldest, u0, is gone

    engine->removeRecentServerConnectionInfo (10);   // outside: nothing
    engine->removeRecentServerConnectionInfo (-1);
    engine->getRecentServerConnectionInfos (list);
    EXPECT_EQ (list.size(), 10);
    engine->removeRecentServerConnectionInfo (0);
    engine->getRecentServerConnectionInfos (list);
    ASSERT_EQ (list.size(), 9);
    EXPECT_EQ (list[0].userName, "u9");

    // Reconnecting with an unusable newest entry does nothing.
    engine->clearRecentServerConnectionInfos();
    engine->reconnectToMostRecent();
    engine->addRecentServerConnectionInfo (info ("", "g", "127.0.0.1", 1, 5));
    engine->reconnectToMostRecent();
    EXPECT_FALSE (pumpUntil ([&] { return engine->isConnectedToServer(); }, 100));
}

//==============================================================================

/** Two engines in one process and a connection server on 127.0.0.1. */
class ServerConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.startRestartable());
        a = makeEngine (Deliverable::application, home.supportDir());
        b = makeEngine (Deliverable::application, home.supportDir());
        a->addClientListener (&ra);
        b->addClientListener (&rb);
    }
    void TearDown() override
    {
        if (a) a->removeClientListener (&ra);
        if (b) b->removeClientListener (&rb);
        a.reset();
        b.reset();
        server.stop();
    }

    /** Connects and joins as the main window does, adding the recent connection. */
    void connectAndJoin (VelorinAudioProcessor& e, Recorder& r, const juce::String& user, const juce::String& groupPassword = "gp")
    {
        ASSERT_TRUE (e.connectToServer ("127.0.0.1", server.port, user, "pw-" + user));
        ASSERT_TRUE (pumpUntil ([&] { return r.has ("connected:1"); }, 5000)) << r.copy().joinIntoString (" ");
        auto i = info (user, "g", "127.0.0.1", server.port, juce::Time::currentTimeMillis());
        i.groupPassword = groupPassword;
        e.addRecentServerConnectionInfo (i);
        e.joinServerGroup ("g", groupPassword, false);
    }

    TempHome home;
    TestServer server;
    std::unique_ptr<VelorinAudioProcessor> a, b;
    Recorder ra, rb;
};

TEST_F (ServerConnection, TwoEnginesMeetReconnectAfterServerRestartAndPart)
{
    connectAndJoin (*a, ra, "alice");
    connectAndJoin (*b, rb, "bob");
    ASSERT_TRUE (pumpUntil ([&] { return ra.has ("peerjoined:g:bob") && rb.has ("peerjoined:g:alice"); }, 8000))
        << ra.copy().joinIntoString (" ") << " | " << rb.copy().joinIntoString (" ");
    EXPECT_LT (ra.indexOf ("connected:1"), ra.indexOf ("joined:1:g"));
    EXPECT_LT (ra.indexOf ("joined:1:g"), ra.indexOf ("peerjoined:g:bob"));
    EXPECT_EQ (a->getCurrentJoinedGroup(), "g");
    EXPECT_EQ (a->getNumberRemotePeers(), 1);
    EXPECT_EQ (b->getNumberRemotePeers(), 1);
    EXPECT_EQ (a->getRemotePeerUserName (0), "bob");
    EXPECT_EQ (b->getRemotePeerUserName (0), "alice");
    auto* peerEndpointBefore = TA::peerEndpoint (*a, 0);

    // The server goes away and comes back on the same port: both reconnect and rejoin by
    // themselves within 2 s, and the peers stay.
    const int port = server.port;
    server.stop();
    ASSERT_TRUE (pumpUntil ([&] { return ra.has ("disconnected:0") && rb.has ("disconnected:0"); }, 3000));
    EXPECT_TRUE (a->isReconnectTimerRunning());
    EXPECT_EQ (a->getNumberRemotePeers(), 1);
    ASSERT_TRUE (server.start (port));
    const auto restarted = Clock::now();
    ASSERT_TRUE (pumpUntil ([&] { return ra.count ("joined:1:g") == 2 && rb.count ("joined:1:g") == 2; }, 5000))
        << ra.copy().joinIntoString (" ") << " | " << rb.copy().joinIntoString (" ");
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - restarted).count(), 2000);
    EXPECT_TRUE (a->isConnectedToServer());
    EXPECT_TRUE (pumpUntil ([&] { return ! a->isReconnectTimerRunning() && ! b->isReconnectTimerRunning(); }, 2000));
    EXPECT_EQ (a->getNumberRemotePeers(), 1);
    EXPECT_EQ (b->getNumberRemotePeers(), 1);
    EXPECT_EQ (TA::peerEndpoint (*a, 0), peerEndpointBefore);   // the same peer, kept

    // Leaving: the leaver hears its answer, the other sees it go.
    b->leaveServerGroup ("g");
    ASSERT_TRUE (pumpUntil ([&] { return rb.has ("left:1:g") && ra.has ("peerleft:g:bob"); }, 5000));
    EXPECT_EQ (b->getCurrentJoinedGroup(), "");
    EXPECT_EQ (b->getNumberRemotePeers(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return a->getNumberRemotePeers() == 0; }, 1000));

    // Disconnecting, asked for: no retry.
    b->disconnectFromServer();
    ASSERT_TRUE (pumpUntil ([&] { return rb.has ("disconnected:1"); }, 3000));
    EXPECT_FALSE (b->isConnectedToServer());
    EXPECT_FALSE (b->isReconnectTimerRunning());
}

TEST_F (ServerConnection, WrongGroupPasswordIsReported)
{
    connectAndJoin (*a, ra, "alice", "right");
    ASSERT_TRUE (pumpUntil ([&] { return ra.has ("joined:1:g"); }, 5000));
    connectAndJoin (*b, rb, "bob", "wrong");
    ASSERT_TRUE (pumpUntil ([&] { return rb.lastWith ("joined:").isNotEmpty(); }, 5000));
    const auto joined = rb.lastWith ("joined:");
    EXPECT_TRUE (joined.startsWith ("joined:0:g:")) << joined;
    EXPECT_GT (joined.length(), juce::String ("joined:0:g:").length()) << "an error text";
    EXPECT_EQ (b->getCurrentJoinedGroup(), "");
    EXPECT_EQ (b->getNumberRemotePeers(), 0);
}

TEST_F (ServerConnection, DisconnectFromServerStopsTheRetries)
{
    connectAndJoin (*a, ra, "alice");
    ASSERT_TRUE (pumpUntil ([&] { return ra.has ("joined:1:g"); }, 5000));
    const int port = server.port;
    server.stop();
    ASSERT_TRUE (pumpUntil ([&] { return ra.has ("disconnected:0"); }, 3000));
    EXPECT_TRUE (a->isReconnectTimerRunning());
    pumpUntil ([] { return false; }, 1200);   // at least one failed retry
    a->disconnectFromServer();
    EXPECT_FALSE (a->isReconnectTimerRunning());
    ASSERT_TRUE (server.start (port));
    EXPECT_FALSE (pumpUntil ([&] { return a->isConnectedToServer(); }, 2500));
    EXPECT_EQ (ra.count ("connected:1"), 1);
}

TEST_F (ServerConnection, ABlockedMemberIsNotAddedAndLearnsItAfterAMoment)
{
    // Alice's engine blocks 127.0.0.1, where Bob's engine is.
    a->removeClientListener (&ra);
    a.reset();
    const auto aliceDir = home.dir.getChildFile ("alice-support");
    ASSERT_TRUE (aliceDir.createDirectory());
    ASSERT_TRUE (aliceDir.getChildFile ("GlobalState.xml").replaceWithText (
        "<VelorinGlobalState><BlockedAddresses><Address value=\"127.0.0.1\"/></BlockedAddresses></VelorinGlobalState>"));
    a = makeEngine (Deliverable::application, aliceDir);
    a->addClientListener (&ra);
    EXPECT_TRUE (a->isAddressBlocked ("127.0.0.1"));

    connectAndJoin (*a, ra, "alice");
    connectAndJoin (*b, rb, "bob");
    ASSERT_TRUE (pumpUntil ([&] { return ra.has ("peerblocked:g:bob:127.0.0.1") && rb.has ("peerjoined:g:alice"); }, 8000))
        << ra.copy().joinIntoString (" ") << " | " << rb.copy().joinIntoString (" ");
    EXPECT_FALSE (ra.has ("peerjoined:g:bob"));
    EXPECT_EQ (a->getNumberRemotePeers(), 0);
    // Bob's engine hears from Alice's only by the blocked information, about 400 ms later.
    EXPECT_TRUE (pumpUntil ([&] { return b->getRoutingCounters().otherMessages.load() >= 1; }, 2000));
    EXPECT_EQ (a->getNumberRemotePeers(), 0);
}

TEST (BuiltInServer, StartsOnTheGivenPortAndAcceptsALogin)
{
    TempHome home;
    auto host = makeEngine (Deliverable::application, home.supportDir());
    auto guest = makeEngine (Deliverable::application, home.supportDir());
    ASSERT_TRUE (host->startOvoServer (0));   // tests never take the default port
    const int port = host->getOvoServerPort();
    ASSERT_GT (port, 0);
    Recorder r;
    guest->addClientListener (&r);
    ASSERT_TRUE (guest->connectToServer ("127.0.0.1", port, "guest", ""));
    EXPECT_TRUE (pumpUntil ([&] { return r.has ("connected:1"); }, 5000)) << r.copy().joinIntoString (" ");
    guest->removeClientListener (&r);
    host->cleanupOvo();   // frees the server too
    EXPECT_EQ (host->getOvoServerPort(), 0);
}

//==============================================================================

TEST (CoreLockStress, PeersComeAndGoWhileTheAudioThreadOnlyTriesTheLock)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    const int port = engine->getUdpLocalPort();
    ASSERT_GT (port, 0);

    constexpr int numPeerSockets = 4;
    std::vector<std::unique_ptr<RawUdp>> sockets;
    std::vector<VelorinAudioProcessor::EndpointState*> endpoints;
    for (int i = 0; i < numPeerSockets; ++i)
    {
        sockets.push_back (std::make_unique<RawUdp>());
        endpoints.push_back (engine->findOrAddEndpoint ("127.0.0.1", sockets.back()->port));
    }

    std::atomic<bool> stop { false };
    std::atomic<long> audioBlocks { 0 };
    std::atomic<double> longestBlockMs { 0.0 };

    // The peers' traffic, which the receive thread routes under the read side.
    auto traffic = std::async (std::launch::async, [&] {
        const auto sinkPing = osc ("/ovo/sink/1/ping");
        const auto srcPing = osc ("/ovo/src/1/ping");
        while (! stop.load())
        {
            for (auto& s : sockets) { s->sendTo (port, sinkPing); s->sendTo (port, srcPing); }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // A simulated audio thread: blocks of 128 samples, about every 1.3 ms.
    auto audio = std::async (std::launch::async, [&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            const auto t0 = Clock::now();
            engine->processBlock (buffer, midi);
            const double ms = std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
            if (ms > longestBlockMs.load())
                longestBlockMs = ms;
            ++audioBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (1300));
        }
    });

    // Peer changes from a second thread, standing for the event thread.
    auto changer = std::async (std::launch::async, [&] {
        juce::Random rnd (7);
        while (! stop.load())
        {
            auto* e = endpoints[(size_t) (2 + rnd.nextInt (2))];
            if (rnd.nextBool())
                engine->doAddRemotePeerIfNecessary (e, 0, "ev", "g");
            else
                TA::removePeersAt (*engine, e);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // ... and from this thread, the message thread.
    // For 3 s, and on a loaded machine (or under a sanitizer) until each thread has done
    // enough work to mean something, for at most 30 s.
    constexpr int slow = sanitizer_build::slowdown;
    constexpr int minimumWork = 500 / slow;
    juce::Random rnd (11);
    const auto end = Clock::now() + std::chrono::seconds (3);
    const auto latest = Clock::now() + std::chrono::seconds (30);
    int changes = 0;
    while (Clock::now() < end
           || ((changes <= minimumWork || audioBlocks.load() <= minimumWork) && Clock::now() < latest))
    {
        auto* e = endpoints[(size_t) rnd.nextInt (2)];
        if (rnd.nextBool())
            engine->doAddRemotePeerIfNecessary (e, 0, "msg", "g");
        else
            TA::removePeersAt (*engine, e);
        if (++changes % 50 == 0)
            engine->removeAllRemotePeers();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    stop = true;

    // A deadlock would leave a thread running: every one must end within the limit.
    const auto limit = std::chrono::seconds (10);
    const bool ended = changer.wait_for (limit) == std::future_status::ready
                    && audio.wait_for (limit) == std::future_status::ready
                    && traffic.wait_for (limit) == std::future_status::ready;
    if (! ended)
    {
        ADD_FAILURE() << "a thread did not end: deadlock";
        std::abort();   // the threads cannot be joined; end the test program rather than hang
    }

    const long blocks = audioBlocks.load();
    const auto silent = engine->getPeerBlocksLeftSilent();
    std::printf ("[ stress ] %d peer changes here, %ld audio blocks, %lld left silent, longest block %.3f ms, "
                 "%lld sink and %lld source messages routed\n",
                 changes, blocks, (long long) silent, longestBlockMs.load(),
                 (long long) engine->getRoutingCounters().sinkMessages.load(),
                 (long long) engine->getRoutingCounters().sourceMessages.load());
    // Rates relaxed under a sanitizer, which slows every thread (and the write side's holders
    // most, as they allocate).
    EXPECT_GT (blocks, minimumWork);
    EXPECT_GT (changes, minimumWork);
    // Three threads change the peers thousands of times a second, so some blocks meet the
    // write side by chance: 20 to 25 % on an idle machine. A write side held across a peer's
    // making or freeing (a millisecond or more each) would silence most of them.
    EXPECT_LT (silent, sanitizer_build::active ? blocks * 3 / 4 : blocks / 3) << "the write side is held only briefly";
    EXPECT_LT (longestBlockMs.load(), 50.0 * slow) << "the audio thread never waits for the lock";
    EXPECT_GT (engine->getRoutingCounters().sinkMessages.load(), 0);
}
