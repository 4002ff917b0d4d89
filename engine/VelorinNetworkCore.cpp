// VelorinAudioProcessor: the network core. One UDP socket, the endpoint registry, the send,
// receive, event, client and server threads, the routing of every datagram, the peer list's
// additions and removals.
//
// Threads: initializeOvo, cleanupOvo, startOvoServer, setUseSpecificUdpPort on the message
// thread; runSendPass on "VelorinSendThread" (its datagrams batched, see DatagramSendBatch);
// runRecvPass on "VelorinRecvThread" (a batch of datagrams a read); runEventPass on
// "VelorinEventThread"; the client's loop on "VelorinClientThread", the built-in server's on
// "VelorinServerThread"; processBlock's peer stage on the audio thread.
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"
#include "SystemThreadName.h"
#include "DatagramReceiveBatch.h"
#include "DatagramSendBatch.h"
#include "ovo_codec_class.h"
#include "ovo_protocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>

namespace
{
constexpr int socketBufferBytes = 1048576;
constexpr int pollIntervalMs = 20;
constexpr int bindAttempts = 100;
constexpr int pingIntervalMs = 2000;
/** How often an invitation is repeated while the invited stream has not sent a block. */
constexpr int inviteRepeatMs = 500;
/** Blocks of an invited stream that show it came (a stream sends dozens in that time). */
constexpr int streamArrivedBlocks = 16;
// A sweep repeats while a stream still had something to send; bursts drain in a few sweeps.
// The bound keeps a stream that always reports work from holding the read side for ever.
constexpr int maxSweepsPerPass = 32;

std::vector<sockaddr_in> resolveIPv4 (const juce::String& host, int port)
{
    std::vector<sockaddr_in> result;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    const auto service = juce::String (port);
    if (getaddrinfo (host.toRawUTF8(), service.toRawUTF8(), &hints, &list) != 0 || list == nullptr)
        return result;
    for (auto* a = list; a != nullptr; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addrlen >= (socklen_t) sizeof (sockaddr_in))
        {
            sockaddr_in sin;
            std::memcpy (&sin, a->ai_addr, sizeof (sin));
            result.push_back (sin);
        }
    freeaddrinfo (list);
    return result;
}

/** An IPv4 address (host order) and a port as one number; bit 48 marks a number that is set,
    so 0 stands for none. */
juce::uint64 addressKey (juce::uint32 address, juce::uint16 port) noexcept
{
    return (juce::uint64) 1 << 48 | (juce::uint64) address << 16 | port;
}

juce::uint64 addressKey (const sockaddr_in& a) noexcept
{
    return addressKey (ntohl (a.sin_addr.s_addr), ntohs (a.sin_port));
}

/** The key of a datagram's sender that the host text and port stand for, 0 for none. A sender
    is known by its address's canonical dotted quad, the text inet_ntop writes: a host text
    matches it only when it is that very text. A host name ("localhost") or another form of an
    address ("127.1", "127.000.000.001") names no sender. */
juce::uint64 senderKeyOf (const juce::String& host, int port)
{
    in_addr a {};
    char canonical[INET_ADDRSTRLEN] = {};
    if (port < 0 || port > 65535 || inet_pton (AF_INET, host.toRawUTF8(), &a) != 1
        || inet_ntop (AF_INET, &a, canonical, sizeof (canonical)) == nullptr
        || std::strcmp (canonical, host.toRawUTF8()) != 0)
        return 0;
    return addressKey (ntohl (a.s_addr), (juce::uint16) port);
}
} // namespace

//==============================================================================
// The threads: each holds the engine and runs one of its loops.

class VelorinAudioProcessor::SendThread : public juce::Thread
{
public:
    explicit SendThread (VelorinAudioProcessor& e) : juce::Thread ("VelorinSendThread"), engine (e) {}
    void run() override
    {
        SystemThreadName::set ("VelorinSend");
        bool waitFirst = false;
        bool keepsTime = true;
        while (! threadShouldExit())
        {
            // Nothing on a clock of its own (no peer, no connection): asleep until woken, or
            // until a pending temporary receive mute is due.
            if (waitFirst)
            {
                // Asleep first, then a look at the peers: a peer added meanwhile either is seen
                // here or finds the flag set and wakes us (wakeNetworkThreadsIfAsleep).
                engine.sendThreadAsleep = ! keepsTime;
                if (! keepsTime && engine.numRemotePeers.load() > 0)
                    keepsTime = true;
                engine.sendWakeEvent.wait (engine.sendThreadSleepMs (keepsTime));
                engine.sendThreadAsleep = false;
            }
            if (threadShouldExit())
                break;
            const int before = engine.sendWakeCount.load();
            keepsTime = engine.runSendPass (batch);
            waitFirst = engine.sendWakeCount.load() == before;
        }
    }
private:
    VelorinAudioProcessor& engine;
    DatagramSendBatch batch { engine.sendBatchCounters, engine.sendBatchFunction };   // made on the message thread
};

class VelorinAudioProcessor::RecvThread : public juce::Thread, private juce::Thread::Listener
{
public:
    explicit RecvThread (VelorinAudioProcessor& e)
        : juce::Thread ("VelorinRecvThread"), engine (e), stopDescriptor (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        addListener (this);
    }
    ~RecvThread() override
    {
        removeListener (this);
        if (stopDescriptor >= 0)
            ::close (stopDescriptor);
    }
    void run() override
    {
        SystemThreadName::set ("VelorinRecv");
        while (! threadShouldExit())
            engine.runRecvPass (*this, batch, stopDescriptor);
    }
private:
    // The thread sleeps in poll until a datagram comes; asked to stop, it finds this readable.
    void exitSignalSent() override
    {
        const std::uint64_t one = 1;
        if (stopDescriptor >= 0)
            [[maybe_unused]] const auto n = ::write (stopDescriptor, &one, sizeof (one));
    }
    VelorinAudioProcessor& engine;
    DatagramReceiveBatch batch;   // made here, on the message thread: receiving allocates nothing
    const int stopDescriptor;     // an event descriptor; without one the thread looks every 20 ms
};

class VelorinAudioProcessor::EventThread : public juce::Thread
{
public:
    explicit EventThread (VelorinAudioProcessor& e) : juce::Thread ("VelorinEventThread"), engine (e) {}
    void run() override
    {
        SystemThreadName::set ("VelorinEvent");
        bool keepsTime = true;
        while (! threadShouldExit())
        {
            // Events that come of their own accord (streams, a connection) are looked for every
            // 20 ms; without them the thread sleeps until woken.
            engine.eventThreadAsleep = ! keepsTime;
            if (! keepsTime && engine.numRemotePeers.load() > 0)
                keepsTime = true;   // a peer added since the pass: its streams' events come by themselves
            engine.eventWakeEvent.wait (keepsTime ? pollIntervalMs : -1);
            if (threadShouldExit())
                break;
            keepsTime = engine.runEventPass();
        }
    }
private:
    VelorinAudioProcessor& engine;
};

class VelorinAudioProcessor::ClientThread : public juce::Thread
{
public:
    ClientThread (VelorinAudioProcessor& e) : juce::Thread ("VelorinClientThread"), engine (e) {}
    void run() override
    {
        SystemThreadName::set ("VelorinClient");
        if (engine.ovoClient != nullptr)
            engine.ovoClient->run();
    }
private:
    VelorinAudioProcessor& engine;
};

class VelorinAudioProcessor::ServerThread : public juce::Thread
{
public:
    ServerThread (VelorinAudioProcessor& e) : juce::Thread ("VelorinServerThread"), engine (e) {}
    void run() override
    {
        SystemThreadName::set ("VelorinServer");
        if (engine.ovoServer != nullptr)
            engine.ovoServer->run();
    }
private:
    VelorinAudioProcessor& engine;
};

void VelorinAudioProcessor::stopAndWait (juce::Thread* thread)
{
    // juce::Thread::stopThread kills a thread that overruns its time-out, possibly while it
    // holds the core lock; asking and waiting is the only safe stop. Every loop here ends as
    // soon as asked and woken (the send and event threads by their wake events, the receive
    // thread by its stop descriptor; the client and server loops once told to quit).
    if (thread == nullptr)
        return;
    thread->signalThreadShouldExit();
    thread->notify();
    thread->waitForThreadToExit (-1);
}

//==============================================================================
// Set-up and tear-down

void VelorinAudioProcessor::initializeOvo (int port)
{
    // Replacing a running network core under its threads would free what they use: a second
    // set-up tears the first down completely before building again.
    if (udpSocket != nullptr || sendThread != nullptr)
        cleanupOvo();

    ovo_initialize();   // the codec registry; later calls do nothing

    {
        const CoreWriteLock write (coreLock);

        dummySource = ovo::make_source (0);
        dummySourceSettings = {};
        if (preparedSampleRate.load() > 0.0)
        {
            // Audio was prepared before networking (re)started: the new dummy source takes the
            // default send format at once, as a preparation would have given it.
            const int rate = streamSampleRate();
            const int block = juce::jmax (1, currentSamplesPerBlock.load());
            const int totalIns = getTotalNumInputChannels();
            setupSourceFormat (nullptr, dummySource.get(), false);
            dummySource->setup (rate, block, totalIns);
            dummySourceSettings = { rate, block, totalIns, mainInputChannels(), defaultAudioCodecFormatIndex.load() };
        }

        udpSocket = std::make_unique<juce::DatagramSocket> (false);
        const int fd = udpSocket->getRawSocketHandle();
        if (fd >= 0)
        {
            // The framework makes its datagram sockets reusable, and on Linux that lets a second
            // program (another instance, the plug-in beside the application) bind a port that
            // ours already has, or get it as its "free" port, and take our datagrams. The port
            // is ours alone.
            const int no = 0;
            setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &no, sizeof (no));
            setsockopt (fd, SOL_SOCKET, SO_SNDBUF, &socketBufferBytes, sizeof (socketBufferBytes));
            setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &socketBufferBytes, sizeof (socketBufferBytes));
        }

        auto boundPort = [this] {
            const int p = udpSocket->getBoundPort();
            return (udpSocket->getRawSocketHandle() >= 0 && p > 0) ? p : -1;
        };
        if (port > 0)
        {
            udpLocalPort = 0;
            for (int i = 0; i < bindAttempts && port + i <= 65535; ++i)
                if (udpSocket->bindToPort (port + i))
                {
                    udpLocalPort = boundPort();
                    break;
                }
        }
        else
        {
            udpLocalPort = udpSocket->bindToPort (0) ? boundPort() : port;
        }

        for (auto& a : juce::IPAddress::getAllAddresses (true))
            if (a.toString() != "127.0.0.1" && ! a.isNull())
            {
                localIPAddress = a;
                break;
            }

        serverEndpoint = std::make_unique<EndpointState>();
        serverEndpoint->owner = udpSocket.get();

        ovoClient.reset();
        if (udpLocalPort.load() > 0)
        {
            // The client's events wake the event thread, which sleeps while nothing is connected.
            ovo::net::client_settings clientSettings;
            clientSettings.event_queued = [this] { wakeEventThreadIfAsleep(); };
            ovoClient.reset (ovonet_client_new (serverEndpoint.get(), &VelorinAudioProcessor::client_send,
                                                udpLocalPort.load(), clientSettings));
        }

        ++networkGeneration;

        sendThread = std::make_unique<SendThread> (*this);
        recvThread = std::make_unique<RecvThread> (*this);
        eventThread = std::make_unique<EventThread> (*this);
        clientThread.reset();
        if (ovoClient != nullptr)
            clientThread = std::make_unique<ClientThread> (*this);
    }

    // Real time where the system allows, else the highest normal priority.
    const juce::Thread::RealtimeOptions realtime { 1, 10 };
    for (auto* t : { sendThread.get(), recvThread.get() })
        if (! t->startRealtimeThread (realtime))
            t->startThread (juce::Thread::Priority::highest);
    eventThread->startThread();
    if (clientThread != nullptr)
        clientThread->startThread();
}

void VelorinAudioProcessor::cleanupOvo()
{
    disconnectFromServer();

    // The threads stop before anything they use is freed, so none meets a freed endpoint.
    stopAndWait (recvThread.get());
    if (sendThread != nullptr)
    {
        sendThread->signalThreadShouldExit();
        sendWakeEvent.signal();
        stopAndWait (sendThread.get());
    }
    if (eventThread != nullptr)
    {
        eventThread->signalThreadShouldExit();
        eventWakeEvent.signal();
        stopAndWait (eventThread.get());
    }
    if (ovoClient != nullptr)
    {
        // (disconnectFromServer above has asked the client to disconnect.)
        ovoClient->quit();
        stopAndWait (clientThread.get());
    }

    std::vector<std::unique_ptr<RemotePeer>> peers;
    std::vector<std::unique_ptr<EndpointState>> oldEndpoints;
    {
        const CoreWriteLock write (coreLock);
        // Peers (whose streams may still send through their endpoints) go before the socket.
        peers.swap (remotePeers);
        numRemotePeers = 0;
        ovoClient.reset();
        dummySource.reset();
        const juce::ScopedLock sl (endpointLock);
        oldEndpoints.swap (endpoints);
    }
    while (! peers.empty())
        peers.pop_back();   // last to first
    {
        const CoreWriteLock write (coreLock);
        while (! oldEndpoints.empty())
            oldEndpoints.pop_back();
        udpSocket.reset();
        if (serverEndpoint != nullptr)
            serverEndpoint->owner = nullptr;
    }

    stopOvoServer();
}

void VelorinAudioProcessor::setUseSpecificUdpPort (int port)
{
    if (port < 0 || port > 65535)
        return;
    useSpecificUdpPort = port;
    if (port != 0 && port != udpLocalPort.load())
    {
        // The restart stops the built-in connection server with the rest of the network; it
        // comes back on the port it had (the one it was given, or the one the system chose).
        const int serverPort = getOvoServerPort();
        cleanupOvo();
        initializeOvo (port);
        if (serverPort > 0)
            startOvoServer (serverPort);
    }
}

bool VelorinAudioProcessor::startOvoServer (int port)
{
    stopOvoServer();
    int error = 0;
    {
        const CoreWriteLock write (coreLock);
        ovoServer.reset (ovonet_server_new (port, ovo::net::server_settings {}, &error));
    }
    if (ovoServer == nullptr)
        return false;
    serverThread = std::make_unique<ServerThread> (*this);
    serverThread->startThread();
    wakeNetworkThreads();   // the event thread drains the server's events while it runs
    return true;
}

void VelorinAudioProcessor::stopOvoServer()
{
    if (ovoServer == nullptr)
        return;
    ovoServer->quit();
    stopAndWait (serverThread.get());
    const CoreWriteLock write (coreLock);
    ovoServer.reset();
}

int VelorinAudioProcessor::getOvoServerPort()
{
    const CoreReadLock read (coreLock);
    return ovoServer != nullptr ? ovoServer->get_port() : 0;
}

//==============================================================================
// Endpoints

VelorinAudioProcessor::EndpointState* VelorinAudioProcessor::findOrAddEndpoint (const juce::String& host, int port)
{
    return findOrAddEndpointLocked (host, port, false);
}

VelorinAudioProcessor::EndpointState* VelorinAudioProcessor::findOrAddEndpointLocked (const juce::String& host, int port,
                                                                                     bool fromStranger)
{
    auto find = [&]() -> EndpointState* {
        for (auto& e : endpoints)
            if (e->port == port && e->ipaddr == host)
                return e.get();
        return nullptr;
    };
    {
        const juce::ScopedLock sl (endpointLock);
        if (auto* e = find())
            return e;
        if (fromStranger && (int) endpoints.size() >= maxEndpoints)
            return nullptr;   // the registry is full: a flood of new senders cannot grow it
    }

    // The lookup (possibly a name lookup) runs outside the lock the receive thread takes.
    auto resolved = std::make_unique<EndpointState::ResolvedAddress>();
    resolved->host = host;
    resolved->port = port;
    resolved->addresses = resolveIPv4 (host, port);

    const juce::ScopedLock sl (endpointLock);
    if (auto* e = find())
        return e;
    auto e = std::make_unique<EndpointState>();
    e->owner = udpSocket.get();
    e->ipaddr = host;
    e->port = port;
    e->senderKey = senderKeyOf (host, port);
    e->peeraddr = std::move (resolved);
    endpoints.push_back (std::move (e));
    return endpoints.back().get();
}

VelorinAudioProcessor::EndpointState* VelorinAudioProcessor::findOrAddSenderEndpoint (const sockaddr_in& from)
{
    // Every datagram's sender: compared as a number, no text made, nothing allocated.
    const auto key = addressKey (from);
    {
        const juce::ScopedLock sl (endpointLock);
        for (auto& e : endpoints)
            if (e->senderKey == key)
                return e.get();
    }
    // A sender not seen before is registered under its text form, as a stranger.
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop (AF_INET, &from.sin_addr, text, sizeof (text)) == nullptr)
        return nullptr;
    return findOrAddEndpointLocked (juce::String (text), ntohs (from.sin_port), true);
}

VelorinAudioProcessor::EndpointState* VelorinAudioProcessor::findOrAddRawEndpoint (const sockaddr* address)
{
    if (address == nullptr || address->sa_family != AF_INET)
        return nullptr;
    const auto* sin = reinterpret_cast<const sockaddr_in*> (address);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop (AF_INET, &sin->sin_addr, text, sizeof (text)) == nullptr)
        return nullptr;
    return findOrAddEndpoint (juce::String (text), ntohs (sin->sin_port));
}

int32_t VelorinAudioProcessor::sendOrQueue (int fd, const sockaddr_in& to, const char* data, int32_t size,
                                             std::atomic<juce::int64>& sentBytes)
{
    int flags = MSG_NOSIGNAL;
    if (auto* batch = DatagramSendBatch::inUse())
    {
        // The send pass: the datagram goes with the others at the end of the sweep.
        if (batch->add (fd, to, data, size, &sentBytes))
            return size;
        batch->flush();          // what was queued before it goes first
        flags |= MSG_DONTWAIT;   // and the send thread never waits for the socket
    }
    const auto result = (int) ::sendto (fd, data, (size_t) size, flags, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
    if (result > 0)
        sentBytes += result;
    return result;
}

int32_t VelorinAudioProcessor::endpoint_send (void* address, const char* data, int32_t size)
{
    auto* e = static_cast<EndpointState*> (address);
    if (e == nullptr || e->owner == nullptr || data == nullptr || size <= 0)
        return -1;
    const int fd = e->owner->getRawSocketHandle();
    if (e->peeraddr != nullptr)
    {
        if (fd < 0 || e->peeraddr->addresses.empty())
            return -1;
        return sendOrQueue (fd, e->peeraddr->addresses.front(), data, size, e->sentBytes);
    }
    // An endpoint without a looked-up address (the server's): the framework looks it up.
    if (auto* batch = DatagramSendBatch::inUse())
        batch->flush();   // keeps this thread's datagrams in order
    const int result = e->owner->write (e->ipaddr, e->port, data, size);
    if (result > 0)
        e->sentBytes += result;
    return result;
}

int32_t VelorinAudioProcessor::client_send (void* user, const char* data, int32_t size, const sockaddr* address)
{
    auto* e = static_cast<EndpointState*> (user);
    if (e == nullptr || e->owner == nullptr || address == nullptr || address->sa_family != AF_INET || size <= 0)
        return -1;
    const int fd = e->owner->getRawSocketHandle();
    if (fd < 0)
        return -1;
    sockaddr_in to;
    std::memcpy (&to, address, sizeof (to));
    return sendOrQueue (fd, to, data, size, e->sentBytes);
}

//==============================================================================
// Send thread

void VelorinAudioProcessor::repeatInvitationIfUnmet (RemotePeer& peer, double now)
{
    // Invitations and uninvitations are single datagrams, and a loaded machine's socket drops
    // datagrams. Until a stream we invited sends a steady run of blocks, our invitation is
    // repeated, to that stream once its id is known, else to the peer's first contact, source
    // 0; a stream that already sends to us ignores it. While receiving from the peer is off,
    // blocks that keep coming mean our uninvitation was lost: it is repeated.
    const bool paused = ! peer.recvAllow.load();
    if (peer.oursink == nullptr || ! peer.connected.load() || ! (paused || peer.awaitingStream.load()))
    {
        peer.lastInviteRepeatTime = -1.0;
        return;
    }
    const auto count = peer.dataPacketsReceived.load();
    const int invitations = peer.streamInvitations.load();
    if (peer.lastInviteRepeatTime < 0.0 || invitations != peer.streamInvitationsSeen || paused != peer.pausedAtInvite)
    {
        // A new request has just gone (another invitation after an uninvitation, say): what
        // came before it shows nothing.
        peer.lastInviteRepeatTime = now;
        peer.dataCountAtInvite = count;
        peer.streamInvitationsSeen = invitations;
        peer.pausedAtInvite = paused;
        return;
    }
    if (now < peer.lastInviteRepeatTime + inviteRepeatMs)
        return;
    peer.lastInviteRepeatTime = now;
    // A stream, not a block or two still on their way from before the request.
    const bool streaming = count - peer.dataCountAtInvite >= streamArrivedBlocks;
    peer.dataCountAtInvite = count;
    if (paused)
    {
        if (streaming && peer.remoteSourceId.load() > 0)
            peer.oursink->uninvite_source (peer.endpoint, peer.remoteSourceId.load(), &VelorinAudioProcessor::endpoint_send);
        return;
    }
    if (streaming)
    {
        peer.awaitingStream = false;
        return;
    }
    peer.oursink->invite_source (peer.endpoint, peer.streamToInvite(), &VelorinAudioProcessor::endpoint_send);
}

int VelorinAudioProcessor::sendThreadSleepMs (bool keepsTime) const noexcept
{
    int timeout = keepsTime ? pollIntervalMs : -1;
    if (recvMutePending.load())
    {
        // The pass releases it once the counter is past the release time (on the difference,
        // as there): one millisecond after it.
        const auto left = (juce::int32) (recvMuteReleaseTime.load() - juce::Time::getMillisecondCounter());
        const int due = juce::jmax (0, (int) left) + 1;
        timeout = timeout < 0 ? due : juce::jmin (timeout, due);
    }
    return timeout;
}

void VelorinAudioProcessor::wakeNetworkThreads() noexcept
{
    sendWakeEvent.signal();
    eventWakeEvent.signal();
}

void VelorinAudioProcessor::wakeNetworkThreadsIfAsleep() noexcept
{
    // Threads that keep time come round within 20 ms anyway, and the order of their passes is
    // the one the meeting of two engines was made for (a wake-up at once here lets our first
    // invitation overtake the server's news of us at the partner).
    if (sendThreadAsleep.load())
        sendWakeEvent.signal();
    wakeEventThreadIfAsleep();
}

void VelorinAudioProcessor::wakeEventThreadIfAsleep() noexcept
{
    // While it keeps time its next pass comes within 20 ms anyway, and events are handled in
    // the order of the passes as they always were (a dummy source's invitation after the
    // client's news of the member it comes from).
    if (eventThreadAsleep.load())
        eventWakeEvent.signal();
}

bool VelorinAudioProcessor::runSendPass (DatagramSendBatch& batch)
{
    bool keepsTime = false;
    // What the pass sends is queued and goes out in one system call per sweep (the rest at the
    // end of the pass, when the batch is released).
    const DatagramSendBatch::Use queued (batch);
    {
        const CoreReadLock read (coreLock);
        const double now = juce::Time::getMillisecondCounterHiRes();
        // Peers are pinged and their invitations repeated on time; a connection (or an attempt)
        // has the client's requests and pings. Without either, only a wake-up brings work.
        keepsTime = ! remotePeers.empty() || (ovoClient != nullptr && ovoClient->idle() == 0);

        for (int sweep = 0; sweep < maxSweepsPerPass; ++sweep)
        {
            bool pending = dummySource != nullptr && dummySource->send();
            if (ovoClient != nullptr)
                ovoClient->send();   // its result never makes the sweep repeat

            for (auto& peer : remotePeers)
            {
                bool sent = false;
                if (peer->oursource != nullptr) sent |= peer->oursource->send();
                if (peer->oursink != nullptr)   sent |= peer->oursink->send() != 0;
                if (peer->latencysource != nullptr)
                {
                    sent |= peer->latencysource->send();
                    sent |= peer->latencysink->send() != 0;
                    sent |= peer->echosource->send();
                    sent |= peer->echosink->send() != 0;
                }
                if (sent)
                    ++peer->sendPassCount;
                pending |= sent;

                repeatInvitationIfUnmet (*peer, now);
                repeatCodecRequestIfUnmet (*peer, now);

                if (now > peer->lastPingSendTime + pingIntervalMs)
                {
                    sendPing (peer->endpoint);
                    peer->lastPingSendTime = now;
                    if (! peer->sentInitialInfo)
                    {
                        sendRemotePeerInfoUpdate (-1, peer.get());
                        peer->sentInitialInfo = true;
                    }
                }
            }
            batch.flush();
            if (! pending)
                break;
        }
    }

    // The receive hold after a format change ends once its time has passed; the peers follow on
    // the message thread.
    endReceivingHoldIfDue();

    if (blockSizeSettled.exchange (false))
    {
        // The block size the audio callback settled on: every peer's streams follow it, and
        // receiving is held off for 250 ms from now unless the user muted it.
        setupSourceFormatsForAll();
        if (recvMutePending.load() || ! mainRecvMute.load())
            holdReceiving();
    }

    if (peerSendChannelsUpdatePending.exchange (false))
        updateAllRemotePeerSendChannels();

    // Work handed to the message thread (parameter hand-overs, peer reactions) is announced to
    // it from here: the audio thread, which hands over some of it, may not post messages.
    if (messageThreadWorkPending())
        peerWorkTimer.triggerAsyncUpdate();
    return keepsTime;
}

//==============================================================================
// Receive thread

void VelorinAudioProcessor::runRecvPass (juce::Thread& thread, DatagramReceiveBatch& batch, int stopDescriptor)
{
    const int fd = udpSocket != nullptr ? udpSocket->getRawSocketHandle() : -1;
    if (fd < 0 || udpLocalPort.load() <= 0)
    {
        // No socket to read (it never comes later in this set-up): asleep until asked to stop.
        thread.wait (-1);
        return;
    }

    // Asleep until a datagram comes or the thread is asked to stop.
    pollfd fds[2] { { fd, POLLIN, 0 }, { stopDescriptor, POLLIN, 0 } };
    auto& pfd = fds[0];
    int ready = 0;
    do
        ready = ::poll (fds, stopDescriptor >= 0 ? 2 : 1, stopDescriptor >= 0 ? -1 : pollIntervalMs);
    while (ready < 0 && errno == EINTR && ! thread.threadShouldExit());
    if (ready <= 0 || thread.threadShouldExit() || pfd.revents == 0)
        return;
    if ((pfd.revents & (POLLERR | POLLNVAL)) != 0 && (pfd.revents & POLLIN) == 0)
    {
        thread.wait (pollIntervalMs);   // a socket in error: never spin on it
        return;
    }

    // Everything that has arrived, in one call; the send thread is woken once for all of it.
    const int count = batch.receive (fd);
    if (count > 0)
        ++routingCounters.receiveBatches;
    auto wake = SendWake::none;
    for (int i = 0; i < count; ++i)
        if (batch.size (i) > 0 && batch.fromIPv4 (i))
            wake = std::max (wake, routeDatagram (batch.data (i), batch.size (i), batch.sender (i)));

    // What the streams answer (acknowledgements, resends, formats) waits for the next pass,
    // which the audio callback starts after every block while audio runs; without audio (a
    // stopped device, an engine not yet prepared) the streams' traffic wakes the send thread.
    if (wake == SendWake::now || (wake == SendWake::unlessPaced && ! audioPacesSendThread()))
    {
        ++sendWakeCount;
        sendWakeEvent.signal();
    }
}

bool VelorinAudioProcessor::audioPacesSendThread() const noexcept
{
    return juce::Time::getMillisecondCounterHiRes() < sendPacedUntilMs.load (std::memory_order_relaxed);
}

VelorinAudioProcessor::SendWake VelorinAudioProcessor::routeDatagram (const char* buf, int size, const sockaddr_in& from)
{
    auto* endpoint = findOrAddSenderEndpoint (from);
    if (endpoint == nullptr)
    {
        ++routingCounters.droppedStrangers;
        return SendWake::none;
    }
    endpoint->recvBytes += size;

    int32_t type = 0, id = 0;
    if (ovo_parse_pattern (buf, size, &type, &id) > 0)
    {
        routeStreamMessage (type, id, endpoint, buf, size);
        return SendWake::unlessPaced;
    }
    if (size >= 4 && std::memcmp (buf, "/ovo", 4) == 0)
    {
        const bool isServer = size >= 11 && std::memcmp (buf + 4, "/server", 7) == 0;
        const bool isClient = size >= 11 && std::memcmp (buf + 4, "/client", 7) == 0;
        const bool isPeer = ! isServer && ! isClient && size >= 9 && std::memcmp (buf + 4, "/peer", 5) == 0;
        if (isClient || isPeer)
        {
            if (ovoClient != nullptr)
            {
                if (endpoint->rawAddr.sin_family == 0)
                    endpoint->rawAddr = from;   // the sender's address, already numeric
                ++routingCounters.clientMessages;
                ovoClient->handle_message (buf, size, &endpoint->rawAddr, (int32_t) sizeof (sockaddr_in));
            }
            return SendWake::now;   // the connection's answers go out at once
        }
        if (isServer)
            return SendWake::unlessPaced;
    }
    ++routingCounters.otherMessages;
    handleOtherMessage (endpoint, buf, size);
    return SendWake::none;
}

void VelorinAudioProcessor::releaseBufferResetMuteIfSettled (RemotePeer& peer)
{
    // A peer held silent after a jitter-buffer reset is heard again as soon as its blocks come
    // in with a settled loss rate: half a second after the reset, when the recent losses are
    // fewer than two a second, when none came for three quarters of a second, or when the
    // buffer has already grown past 15 ms. The 7-second rule of the event thread is only the
    // last resort. Each accepted block adds the loss rate since the last loss sample to the
    // statistics, with a short memory.
    constexpr double settledAfterResetS = 0.5;
    constexpr double quietForS = 0.75;
    constexpr float settledDropRate = 2.0f;
    constexpr float grownBufferMs = 15.0f;
    constexpr float dropRateDecay = 0.965f;

    const double now = nowMs();
    const std::lock_guard<std::mutex> hold (peer.stateLock);
    const double t2 = (now - peer.resetTimeMs) / 1000.0;
    const double t1 = peer.lastDropCheckMs > 0.0 ? (now - peer.lastDropCheckMs) / 1000.0 : t2;
    const float mean = peer.dropRateStats.mean;
    if (t2 > settledAfterResetS
        && ((mean > 0.0f && mean < settledDropRate) || (mean == 0.0f && t1 > quietForS)
            || peer.bufferTimeMs.load() > grownBufferMs))
        peer.bufferResetMuted = false;
    if (t1 > 0.0)
        peer.dropRateStats.pushWithDecay ((float) ((double) (peer.dataPacketsDropped.load() - peer.lastDroppedCount) / t1),
                                          dropRateDecay);
}

void VelorinAudioProcessor::routeStreamMessage (int type, int id, EndpointState* from, const char* data, int size)
{
    const CoreReadLock read (coreLock);
    auto fn = &VelorinAudioProcessor::endpoint_send;
    bool handled = false;

    if (type == ovo_type_source)
    {
        // The dummy source takes first invitations from anyone; a peer's streams take messages
        // only from that peer's endpoint.
        if (dummySource != nullptr && id == 0)
        {
            dummySource->handle_message (data, size, from, fn);
            wakeEventThreadIfAsleep();   // an invitation becomes a peer on the event thread
            ++routingCounters.dummySourceMessages;
            ++routingCounters.sourceMessages;
            return;
        }
        for (auto& peer : remotePeers)
        {
            if (peer->endpoint != from || peer->oursource == nullptr)
                continue;
            if (id == ovo_id_wildcard)
            {
                peer->oursource->handle_message (data, size, from, fn);
                handled = true;
                continue;
            }
            if (id == peer->ourId)
            {
                peer->oursource->handle_message (data, size, from, fn);
                handled = true;
                break;
            }
            if (id == peer->ourId + RemotePeer::echoIdOffset && peer->echosource != nullptr)
            {
                peer->echosource->handle_message (data, size, from, fn);
                handled = true;
                break;
            }
            if (id == peer->ourId + RemotePeer::latencyIdOffset && peer->latencysource != nullptr)
            {
                peer->latencysource->handle_message (data, size, from, fn);
                handled = true;
                break;
            }
        }
        if (handled)
            ++routingCounters.sourceMessages;
    }
    else
    {
        auto accepted = [&] (RemotePeer& peer) {
            ++peer.dataPacketsReceived;
            if (peer.recvAllow.load() && ! peer.recvActive.load())
                peer.recvActive = true;
            if (peer.bufferResetMuted.load (std::memory_order_relaxed))
                releaseBufferResetMuteIfSettled (peer);
        };
        for (auto& peer : remotePeers)
        {
            if (peer->endpoint != from || peer->oursink == nullptr)
                continue;
            if (id == ovo_id_compact)
            {
                if (peer->oursink->handle_message (data, size, from, fn) != 0)
                {
                    accepted (*peer);
                    handled = true;
                    break;
                }
                continue;
            }
            if (id == ovo_id_wildcard || id == peer->ourId)
            {
                if (peer->oursink->handle_message (data, size, from, fn) != 0)
                    accepted (*peer);
                handled = true;
                if (id != ovo_id_wildcard)
                    break;
                continue;
            }
            if (id == peer->ourId + RemotePeer::echoIdOffset && peer->echosink != nullptr)
            {
                peer->echosink->handle_message (data, size, from, fn);
                handled = true;
                break;
            }
            if (id == peer->ourId + RemotePeer::latencyIdOffset && peer->latencysink != nullptr)
            {
                peer->latencysink->handle_message (data, size, from, fn);
                handled = true;
                break;
            }
        }
        if (handled)
            ++routingCounters.sinkMessages;
    }
    if (! handled)
        ++routingCounters.unroutedStreamMessages;
}

//==============================================================================
// Event thread

int32_t VelorinAudioProcessor::gHandleServerEvents (void*, const ovo_event**, int32_t)
{
    return 1;
}

bool VelorinAudioProcessor::runEventPass()
{
    bool keepsTime = false;
    // The client's events come first and without the core lock: handling them adds and removes
    // peers (write side), and a thread that holds the read side must never wait for the write
    // side. The client itself exists for as long as this thread runs.
    if (ovoClient != nullptr)
    {
        EventContext context { this, 0 };
        ovoClient->handle_events (&VelorinAudioProcessor::gHandleClientEvents, &context);
    }

    {
        const CoreReadLock read (coreLock);
        // Peers' streams, a connection (or an attempt) and the built-in server make events of
        // their own accord; the client's events and the dummy source's invitations wake us.
        keepsTime = ! remotePeers.empty() || ovoServer != nullptr || (ovoClient != nullptr && ovoClient->idle() == 0);
        if (ovoServer != nullptr)
        {
            EventContext context { this, 0 };
            ovoServer->handle_events (&VelorinAudioProcessor::gHandleServerEvents, &context);
        }
        auto drainSource = [this] (ovo::isource* s) {
            if (s == nullptr || ! s->events_available()) return;
            EventContext context { this, 0 };
            s->get_option (ovo_option_id, &context.id, sizeof (context.id));
            s->handle_events (&VelorinAudioProcessor::gHandleSourceEvents, &context);
        };
        auto drainSink = [this] (ovo::isink* s) {
            if (s == nullptr || s->events_available() == 0) return;
            EventContext context { this, 0 };
            s->get_option (ovo_option_id, &context.id, sizeof (context.id));
            s->handle_events (&VelorinAudioProcessor::gHandleSinkEvents, &context);
        };
        drainSource (dummySource.get());
        for (auto& peer : remotePeers)
        {
            drainSource (peer->oursource.get());
            drainSink (peer->oursink.get());
            drainSink (peer->latencysink.get());
            drainSink (peer->echosink.get());
            drainSource (peer->latencysource.get());
            drainSource (peer->echosource.get());
        }
    }

    // Engines that invited our dummy source without a peer record here become peers now that
    // the read side is released (adding one takes the write side).
    addPendingDirectPeers();
    return keepsTime;
}
