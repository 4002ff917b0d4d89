// UdpImpairmentRelay: see the header for the world it stands for.
#include "UdpImpairmentRelay.h"

#include "ipv4_endpoint.h"
#include "net_protocol.h"
#include "slip.h"
#include "slip_decoder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Asked for on every UDP socket here, in both directions. The setsockopt results are ignored: the
// kernel may grant less, and the relay still runs with the smaller buffers.
constexpr int socketBufferBytes = 1 << 20;
// Larger than any UDP payload over IPv4, so recvfrom never cuts a datagram short.
constexpr size_t maxDatagram = 65536;
// Caps how long one busy socket can hold up the others in a pass. What is left stays readable, so
// the next ppoll reports it again.
constexpr int datagramsPerRead = 64;
/** Bytes waiting for one side of a TCP connection before the other side is no longer read. */
constexpr size_t tcpBacklogLimit = 1 << 20;

sockaddr_in loopback (int port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    a.sin_port = htons ((uint16_t) port);
    return a;
}

// The identity of an endpoint: members and the server are recognised by comparing these values,
// not the sockaddr_in structures.
uint64_t keyOf (const sockaddr_in& a) { return ovo::net::ipv4_endpoint::from_sockaddr (&a, sizeof (a)).packed(); }

// Returns the port in host byte order, or 0 when getsockname fails. The constructor takes 0 as a
// failed attempt.
int boundPort (int fd)
{
    sockaddr_in a {};
    socklen_t length = sizeof (a);
    return ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &length) == 0 ? ntohs (a.sin_port) : 0;
}

/** A non-blocking UDP socket on 127.0.0.1:port (0: the system's choice), or -1. */
int openUdp (int port)
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &socketBufferBytes, sizeof (socketBufferBytes));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDBUF, &socketBufferBytes, sizeof (socketBufferBytes));
    const auto a = loopback (port);
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

void setNonBlocking (int fd) { ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK); }

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The result
// is at least 0 and strictly below 1, so a share of 100 % always hits and one of 0 % never does.
double uniform01 (std::mt19937_64& random) { return (double) (random() >> 11) * (1.0 / 9007199254740992.0); }

/** The frame as the server should get it: a login names its public address as its local one
    too; every other frame as it is. */
std::string frameForServer (const char* data, size_t size)
{
    namespace protocol = ovo::net::protocol;
    // Frames that are empty or start with '#' skip the parsing. Any later step that fails also
    // falls through to the last line, which sends the frame on unchanged.
    if (size > 0 && data[0] != '#')
        if (const auto m = protocol::open_message (data, (int32_t) size))
            if (protocol::type_of (m->address()) == protocol::message_type::login)
            {
                protocol::login_request login;
                // A null result is the success case here.
                if (protocol::parse (*m, login) == nullptr)
                {
                    login.local_ip = login.public_ip;
                    login.local_port = login.public_port;
                    char built[protocol::max_packet_size];
                    const int32_t n = protocol::build (built, (int32_t) sizeof (built), login);
                    if (n > 0)
                        return ovo::net::slip::encode (built, (size_t) n);
                }
            }
    // The decoder hands over frames without their SLIP framing, so it has to be put back before
    // the bytes join the stream to the server.
    return ovo::net::slip::encode (data, size);
}
} // namespace

//==============================================================================

struct UdpImpairmentRelay::Member
{
    // Position in the members vector. Members are only ever appended while the relay lives, so an
    // index kept in a Direction stays valid.
    int index = 0;
    sockaddr_in engine {};   // a_M
    // Open from the moment the member exists until the relay's destructor closes it. Directions
    // borrow it as their sendFd.
    int worldFd = -1;        // R_M
    int worldPort = 0;
};

struct UdpImpairmentRelay::Direction
{
    int from = -1, to = -1;     // member indices, -1 the server
    // Borrowed from a Member or from the relay's udpFd, never closed through the Direction.
    int sendFd = -1;            // the socket it leaves from
    sockaddr_in destination {};
    bool impaired = false;
    Impairment impairment;
    std::mt19937_64 random;
    // Because of that order, looking at the front is enough to know what is due next.
    std::deque<Queued> queue;   // due times never decrease: the order is kept
    // At most one datagram at a time. It counts towards queueLimit, and its due time is the start
    // of its hold period.
    std::optional<Queued> held; // held back for reordering
    // Due time of the last datagram put in the queue, the lower bound for the next one. A held
    // datagram doesn't move it until it is queued.
    Clock::time_point lastDue {};
    DirectionCounters counters;
};

struct UdpImpairmentRelay::TcpPair
{
    int client = -1, server = -1;
    // Once one of these reaches tcpBacklogLimit, run() stops asking for input from the side that
    // fills it.
    std::string toServer, toClient;   // bytes not yet taken by the socket
    // Lives as long as the connection, since a frame may be spread over several reads.
    ovo::net::slip_decoder fromClient;
    bool clientEnded = false, serverEnded = false;
    // Set by closeTcp; pass() removes the pair only after its loop, so that the indices still
    // match the poll entries.
    bool closed = false;
};

// Parts that are zero are left out, but jitter without a delay still shows the delay: 0 and 5 give
// "0 +- 5 ms".
std::string UdpImpairmentRelay::Impairment::describe() const
{
    if (none())
        return "none";
    std::string text;
    char part[64];
    auto add = [&] (const char* p) { text += (text.empty() ? "" : ", ") + std::string (p); };
    if (lossPercent > 0.0)
        std::snprintf (part, sizeof (part), "%g %% loss", lossPercent), add (part);
    if (delayMs > 0.0 || jitterMs > 0.0)
    {
        if (jitterMs > 0.0)
            std::snprintf (part, sizeof (part), "%g +- %g ms", delayMs, jitterMs);
        else
            std::snprintf (part, sizeof (part), "%g ms", delayMs);
        add (part);
    }
    if (reorderPercent > 0.0)
        std::snprintf (part, sizeof (part), "%g %% reordering", reorderPercent), add (part);
    return text;
}

//==============================================================================

UdpImpairmentRelay::UdpImpairmentRelay (int serverPort, Settings s)
    : settings (s), serverAddress (loopback (serverPort)), datagramBuffer (maxDatagram)
{
    // One port for both, as the server has: a UDP port of the system's choice, then TCP on it.
    for (int attempt = 0; attempt < 50 && relayPort == 0; ++attempt)
    {
        // The system picks a free UDP port, but the same number may be taken for TCP. Then both
        // sockets are closed and another port is tried, up to 50 times.
        udpFd = openUdp (0);
        if (udpFd < 0)
            break;
        const int port = boundPort (udpFd);
        listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const auto a = loopback (port);
        if (listenFd >= 0 && port > 0 && ::bind (listenFd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)) == 0
            && ::listen (listenFd, 16) == 0)
        {
            relayPort = port;
            break;
        }
        if (listenFd >= 0)
            ::close (listenFd);
        ::close (udpFd);
        // Marks them as closed, so that the destructor doesn't close the same numbers again if no
        // attempt succeeds.
        listenFd = udpFd = -1;
    }
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    // No thread is started and isRunning() stays false. The destructor closes whatever was opened.
    if (relayPort == 0 || wakeFd < 0)
        return;
    // Written before the thread starts and not changed afterwards, so isRunning() needs no lock.
    running = true;
    thread = std::thread ([this] { run(); });
}

UdpImpairmentRelay::UdpImpairmentRelay (int serverPort) : UdpImpairmentRelay (serverPort, Settings {}) {}

UdpImpairmentRelay::~UdpImpairmentRelay()
{
    // Set before the wake-up, so that the thread finds it when ppoll returns. Without the write it
    // would notice only at its next timeout, up to 50 ms later.
    stopping = true;
    if (wakeFd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write (wakeFd, &one, sizeof (one));
    }
    if (thread.joinable())
        thread.join();
    // The thread has been joined (or never started), so the sockets can be closed without the
    // mutex and nobody is polling them.
    for (auto& t : tcpPairs)
        closeTcp (*t);
    for (auto& m : members)
        ::close (m->worldFd);
    for (int fd : { udpFd, listenFd, wakeFd })
        if (fd >= 0)
            ::close (fd);
}

int UdpImpairmentRelay::addMember (int enginePort)
{
    const std::lock_guard<std::mutex> hold (mutex);
    // A port that is already registered gives back the existing member, so calling this twice is
    // harmless and returns the same world port.
    auto* m = learnMember (loopback (enginePort));
    if (m != nullptr && wakeFd >= 0)
    {
        const uint64_t one = 1;   // the relay thread polls the new socket from its next pass
        [[maybe_unused]] const auto n = ::write (wakeFd, &one, sizeof (one));
    }
    return m != nullptr ? m->worldPort : 0;
}

int UdpImpairmentRelay::worldPortOf (int enginePort) const
{
    const std::lock_guard<std::mutex> hold (mutex);
    const auto key = keyOf (loopback (enginePort));
    for (auto& m : members)
        if (keyOf (m->engine) == key)
            return m->worldPort;
    return 0;
}

int UdpImpairmentRelay::memberCount() const
{
    const std::lock_guard<std::mutex> hold (mutex);
    return (int) members.size();
}

std::vector<UdpImpairmentRelay::DirectionCounters> UdpImpairmentRelay::counters() const
{
    // The result is a copy taken under the lock; it doesn't change while the caller reads it.
    const std::lock_guard<std::mutex> hold (mutex);
    std::vector<DirectionCounters> out;
    for (auto& d : directions)
        out.push_back (d->counters);
    return out;
}

UdpImpairmentRelay::DirectionCounters UdpImpairmentRelay::peerTotals() const
{
    DirectionCounters sum;
    // counters() takes the mutex itself. Taking it here as well would deadlock, as std::mutex is
    // not recursive. Directions with the server at one end (-1) are left out, and from and to of
    // the sum stay -1.
    for (const auto& c : counters())
        if (c.from >= 0 && c.to >= 0)
        {
            sum.passed += c.passed;
            sum.lost += c.lost;
            sum.reordered += c.reordered;
            sum.overflowed += c.overflowed;
        }
    return sum;
}

long UdpImpairmentRelay::unknownDatagrams() const
{
    const std::lock_guard<std::mutex> hold (mutex);
    return unknown;
}

//==== relay thread ============================================================================

void UdpImpairmentRelay::run()
{
    pthread_setname_np (pthread_self(), "ImpairRelay");
    std::vector<pollfd> fds;
    while (! stopping.load())
    {
        // How many members and pairs this poll covers. Both lists may grow between filling fds and
        // handling it, and the entries must be matched to the lists as they were.
        size_t polledMembers = 0, polledPairs = 0;
        timespec timeout { 0, 50 * 1000 * 1000 };   // at most 50 ms: held datagrams are checked each round
        {
            const std::lock_guard<std::mutex> hold (mutex);
            fds.clear();
            // The order is fixed and pass() relies on it: wake, UDP, listener, then one entry for
            // each member, then client and server of each pair. With two members and one pair, the
            // members are at 3 and 4, the client at 5 and the server at 6.
            fds.push_back ({ wakeFd, POLLIN, 0 });
            fds.push_back ({ udpFd, POLLIN, 0 });
            fds.push_back ({ listenFd, POLLIN, 0 });
            for (auto& m : members)
                fds.push_back ({ m->worldFd, POLLIN, 0 });
            polledMembers = members.size();
            polledPairs = tcpPairs.size();
            for (auto& t : tcpPairs)
            {
                // A side whose bytes the other side has not taken is not read until it has.
                const short clientWants = (short) ((t->toServer.size() < tcpBacklogLimit && ! t->clientEnded ? POLLIN : 0)
                                                   | (t->toClient.empty() ? 0 : POLLOUT));
                // With neither flag set the entry still reports POLLHUP and POLLERR, which poll
                // delivers unasked.
                const short serverWants = (short) ((t->toClient.size() < tcpBacklogLimit && ! t->serverEnded ? POLLIN : 0)
                                                   | (t->toServer.empty() ? 0 : POLLOUT));
                fds.push_back ({ t->client, clientWants, 0 });
                fds.push_back ({ t->server, serverWants, 0 });
            }
            const auto due = nextDue();
            if (due != Clock::time_point::max())
            {
                // A datagram already overdue gives zero, not a negative timeout, which ppoll would
                // reject.
                const auto wait = std::max (Clock::duration::zero(), due - Clock::now());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (wait).count();
                // Due in 3 ms is 3,000,000 ns, less than the 50,000,000 of the default, so the
                // wait shrinks to 3 ms. The nanosecond timeout is why ppoll is used: poll would
                // round to whole milliseconds.
                if (ns < (long long) timeout.tv_nsec)
                    timeout = { 0, (long) ns };
            }
        }
        // Waits without the mutex, so the public functions aren't blocked meanwhile.
        const int ready = ::ppoll (fds.data(), (nfds_t) fds.size(), &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            break;
        const std::lock_guard<std::mutex> hold (mutex);
        if (fds[0].revents & POLLIN)
        {
            // Reading resets the eventfd's count. Otherwise it would stay readable and the loop
            // would spin.
            uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read (wakeFd, &count, sizeof (count));
        }
        if (ready > 0)
            pass (fds, polledMembers, polledPairs);
        // Runs after a timeout too, and after pass(), so that a datagram that arrived just now
        // with no delay left to wait leaves in the same round.
        sendDue (Clock::now());
    }
}

void UdpImpairmentRelay::pass (const std::vector<pollfd>& fds, size_t polledMembers, size_t polledPairs)
{
    // One buffer for every read: its bytes are valid only until the next recvfrom. arrive()
    // therefore sends them at once or copies them into the queue.
    auto& buffer = datagramBuffer;
    auto readAll = [&] (int fd, auto&& handle) {
        for (int k = 0; k < datagramsPerRead; ++k)
        {
            sockaddr_in from {};
            socklen_t length = sizeof (from);
            const auto n = ::recvfrom (fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*> (&from), &length);
            // Usually just that nothing is left to read. Zero is not an end here: an empty
            // datagram is legal and is handled like the others.
            if (n < 0)
                return;
            handle (from, (size_t) n, Clock::now());
        }
    };

    // From a member to "the server" at P: on to the server, from the member's world socket.
    if (fds[1].revents & POLLIN)
        readAll (udpFd, [&] (const sockaddr_in& from, size_t n, Clock::time_point now) {
            // Null when the member limit is reached or no socket could be opened. The datagram is
            // then dropped and counted as unknown.
            auto* m = learnMember (from);
            if (m == nullptr)
            {
                ++unknown;
                return;
            }
            arrive (direction (m->index, -1), buffer.data(), n, now);
        });
    if (fds[2].revents & POLLIN)
        acceptTcp();

    // On a member's world socket: from the server, or from another member who was told it is
    // there. Members and connections added since the poll began come after the polled ones.
    for (size_t i = 0; i < polledMembers; ++i)
    {
        if (! (fds[3 + i].revents & POLLIN))
            continue;
        auto& to = *members[i];
        readAll (to.worldFd, [&] (const sockaddr_in& from, size_t n, Clock::time_point now) {
            const auto key = keyOf (from);
            // Tested first, as the server is not in the members list.
            if (key == keyOf (serverAddress))
            {
                arrive (direction (-1, to.index), buffer.data(), n, now);
                return;
            }
            // The sender must already be known by its engine address; a world socket doesn't teach
            // the relay new members. A member sending to its own world socket is not matched and
            // counts as unknown.
            for (auto& m : members)
                if (keyOf (m->engine) == key && m.get() != &to)
                {
                    arrive (direction (m->index, to.index), buffer.data(), n, now);
                    return;
                }
            ++unknown;
        });
    }

    // Uses the count from the poll, not members.size(), which learnMember may have raised earlier
    // in this pass.
    const size_t tcpStart = 3 + polledMembers;
    for (size_t i = 0; i < polledPairs; ++i)
        pumpTcp (*tcpPairs[i], fds[tcpStart + 2 * i].revents, fds[tcpStart + 2 * i + 1].revents);
    tcpPairs.erase (std::remove_if (tcpPairs.begin(), tcpPairs.end(), [] (auto& t) { return t->closed; }), tcpPairs.end());
}

// The caller holds the mutex. Finds the member with this engine address or creates it with a world
// socket of its own. The pointer stays valid as the vector grows, because each Member is allocated
// separately.
UdpImpairmentRelay::Member* UdpImpairmentRelay::learnMember (const sockaddr_in& engine)
{
    const auto key = keyOf (engine);
    for (auto& m : members)
        if (keyOf (m->engine) == key)
            return m.get();
    if ((int) members.size() >= settings.maxMembers)
        return nullptr;
    const int fd = openUdp (0);
    if (fd < 0)
        return nullptr;
    auto m = std::make_unique<Member>();
    // Must be taken before the push_back, so that it equals the member's position.
    m->index = (int) members.size();
    m->engine = engine;
    m->worldFd = fd;
    m->worldPort = boundPort (fd);
    members.push_back (std::move (m));
    return members.back().get();
}

// Finds the direction or sets it up on first use, which is why counters() lists only directions
// that were used. The settings are copied in at that point. The two ways between a pair of members
// are separate directions with their own queue, counters and random numbers.
UdpImpairmentRelay::Direction& UdpImpairmentRelay::direction (int from, int to)
{
    for (auto& d : directions)
        if (d->from == from && d->to == to)
            return *d;
    auto d = std::make_unique<Direction>();
    d->from = from;
    d->to = to;
    d->counters.from = from;
    d->counters.to = to;
    if (to < 0)
    {
        // The sending socket decides which source address the receiver sees. For member 0 to
        // member 1, the datagram leaves member 0's world socket for member 1's engine.
        d->sendFd = members[(size_t) from]->worldFd;   // towards the server, as R_M
        d->destination = serverAddress;
    }
    else
    {
        // From the server: out of P. From another member: out of that member's world socket.
        d->sendFd = from < 0 ? udpFd : members[(size_t) from]->worldFd;
        d->destination = members[(size_t) to]->engine;
    }
    const bool server = from < 0 || to < 0;
    d->impairment = server ? settings.server : settings.peers;
    // Decided once: traffic with the server stays untouched unless impairServer is set, even if
    // settings.server holds values.
    d->impaired = (! server || settings.impairServer) && ! d->impairment.none();
    // A stream of its own for each direction, from the seed and the two ends.
    std::seed_seq seq { (uint32_t) settings.seed, (uint32_t) (settings.seed >> 32), (uint32_t) (from + 2), (uint32_t) (to + 2) };
    // The +2 keeps the ends positive: the server (-1) becomes 1, member 0 becomes 2, member 1
    // becomes 3. So 0 to 1 is seeded with 2, 3 and 1 to 0 with 3, 2, which gives them different
    // streams.
    d->random.seed (seq);
    directions.push_back (std::move (d));
    return *directions.back();
}

void UdpImpairmentRelay::arrive (Direction& d, const char* data, size_t size, Clock::time_point now)
{
    // Sent on within the same pass, without queue or random draws.
    if (! d.impaired)
    {
        transmit (d, data, size);
        return;
    }
    const auto& imp = d.impairment;
    // The same draws for every datagram, whatever the settings, so that a run's choices
    // depend only on the seed and the datagrams.
    const double lossDraw = uniform01 (d.random), jitterDraw = uniform01 (d.random), reorderDraw = uniform01 (d.random);
    // With 5 % loss, a draw of 0.03 gives 3 and is lost, while 0.07 gives 7 and goes on.
    if (lossDraw * 100.0 < imp.lossPercent)
    {
        ++d.counters.lost;
        return;
    }
    // Maps the draw from 0..1 to -1..1. With a delay of 20, jitter of 5 and a draw of 0.75 this is
    // 20 + 5 * 0.5 = 22.5 ms. Jitter larger than the delay could go below zero, hence the max.
    const double delayMs = std::max (0.0, imp.delayMs + imp.jitterMs * (2.0 * jitterDraw - 1.0));
    // Never earlier than the one before. If that is due at 25 ms and this one would be at 20 ms,
    // it waits until 25 ms, so jitter alone doesn't change the order.
    const auto due = std::max (now + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (delayMs)),
                               d.lastDue);
    // The held datagram takes a place too: with a limit of 4, three queued and one held leave no
    // room.
    if (d.queue.size() + (d.held ? 1 : 0) >= settings.queueLimit)
    {
        ++d.counters.overflowed;
        return;
    }
    Queued q { due, std::vector<char> (data, data + size), false };
    // While one is held, the next is never held as well, whatever its reorder draw says; it
    // releases the first one instead.
    if (d.held)
    {
        // The one held back leaves right after this one.
        d.queue.push_back (std::move (q));
        // Same due time, but behind in the queue. If A arrives at 0 ms and is held, and B arrives
        // at 5 ms with a delay of 20, the queue becomes B at 25, then A at 25.
        d.held->due = due;
        d.held->overtook = true;
        d.queue.push_back (std::move (*d.held));
        // Moving from the contents leaves the optional filled, so it has to be emptied explicitly.
        d.held.reset();
        d.lastDue = due;
    }
    else if (reorderDraw * 100.0 < imp.reorderPercent)
    {
        d.held = std::move (q);
    }
    else
    {
        d.queue.push_back (std::move (q));
        d.lastDue = due;
    }
}

// The earliest moment sendDue() has something to do, or time_point::max() when nothing waits. The
// hold time must be worked out as in sendDue(), or the thread would wake too early or too late for
// a held datagram.
UdpImpairmentRelay::Clock::time_point UdpImpairmentRelay::nextDue() const
{
    const auto hold = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (settings.reorderHoldMs));
    auto next = Clock::time_point::max();
    for (auto& d : directions)
    {
        if (! d->queue.empty())
            next = std::min (next, d->queue.front().due);
        if (d->held)
            next = std::min (next, d->held->due + hold);
    }
    return next;
}

void UdpImpairmentRelay::sendDue (Clock::time_point now)
{
    const auto hold = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (settings.reorderHoldMs));
    for (auto& dp : directions)
    {
        auto& d = *dp;
        if (d.held && d.held->due + hold <= now)
        {
            // Nothing came after it in time: it goes on alone, in order.
            d.held->due = std::max (d.held->due, d.lastDue);
            // Keeps the order for those that arrive later. As the hold has already passed, the
            // datagram usually leaves in the loop just below.
            d.lastDue = d.held->due;
            d.queue.push_back (std::move (*d.held));
            d.held.reset();
        }
        while (! d.queue.empty() && d.queue.front().due <= now)
        {
            const auto& q = d.queue.front();
            // q refers to the front element, so it must be sent before pop_front destroys it.
            transmit (d, q.bytes.data(), q.bytes.size());
            if (q.overtook)
                ++d.counters.reordered;
            d.queue.pop_front();
        }
    }
}

void UdpImpairmentRelay::transmit (Direction& d, const char* data, size_t size)
{
    // Must not block, as the relay thread holds the mutex here.
    if (::sendto (d.sendFd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*> (&d.destination),
                  sizeof (d.destination))
        >= 0)
        ++d.counters.passed;
    else
        ++d.counters.overflowed;   // the socket would not take it: as lost on the way
}

//==== TCP ======================================================================================

void UdpImpairmentRelay::acceptTcp()
{
    for (;;)
    {
        // On Linux an accepted socket doesn't inherit O_NONBLOCK from the listener, so the flags
        // are given again.
        const int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        // The connection is accepted and then closed, rather than left waiting. A waiting one
        // would keep the listener readable and ppoll returning at once.
        if ((int) tcpPairs.size() >= settings.maxTcpConnections)
        {
            ::close (client);
            continue;
        }
        // The server is on this machine: the connect is answered at once.
        const int server = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0 || ::connect (server, reinterpret_cast<const sockaddr*> (&serverAddress), sizeof (serverAddress)) != 0)
        {
            if (server >= 0)
                ::close (server);
            ::close (client);
            continue;
        }
        // Only after the connect, which on a non-blocking socket could return EINPROGRESS and be
        // taken for a failure above.
        setNonBlocking (server);
        const int on = 1;
        // Turns off Nagle's algorithm, so that small frames are passed on without an added wait.
        for (int fd : { client, server })
            ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));
        auto t = std::make_unique<TcpPair>();
        t->client = client;
        t->server = server;
        tcpPairs.push_back (std::move (t));
    }
}

void UdpImpairmentRelay::forwardToServer (TcpPair& t, const char* data, size_t size)
{
    // One chunk may complete no frame, one or several. Each complete one is appended to toServer
    // in order; the rest waits in the decoder for the next chunk.
    t.fromClient.feed (data, size, [&t] (const char* frame, size_t length, bool) { t.toServer += frameForServer (frame, length); });
}

void UdpImpairmentRelay::pumpTcp (TcpPair& t, short clientEvents, short serverEvents)
{
    char chunk[16384];
    auto readSide = [&] (int fd, bool& ended, auto&& take) {
        for (;;)
        {
            const auto n = ::recv (fd, chunk, sizeof (chunk), MSG_DONTWAIT);
            if (n > 0)
            {
                take (chunk, (size_t) n);
                // A short read means the socket is most likely empty. If not, the next poll
                // reports it again.
                if ((size_t) n < sizeof (chunk))
                    return;
                continue;
            }
            // Zero is the peer's orderly close. Errors other than "nothing now" or an interruption
            // end the side too.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                ended = true;
            return;
        }
    };
    // Returns false only when the connection can't take data any more. A full socket buffer counts
    // as true: the rest stays pending, and run() asks for POLLOUT.
    auto writeSide = [] (int fd, std::string& pending) {
        while (! pending.empty())
        {
            const auto n = ::send (fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
            // send may take only part of the bytes, so just that part is removed.
            pending.erase (0, (size_t) n);
        }
        return true;
    };

    // POLLHUP and POLLERR count as readable, because it is recv that reveals the end or the error
    // and sets the flag.
    if (clientEvents & (POLLIN | POLLHUP | POLLERR))
        readSide (t.client, t.clientEnded, [&] (const char* d, size_t n) { forwardToServer (t, d, n); });
    if (serverEvents & (POLLIN | POLLHUP | POLLERR))
        readSide (t.server, t.serverEnded, [&] (const char* d, size_t n) { t.toClient.append (d, n); });
    // Tried without looking at POLLOUT, so that bytes read a moment ago can leave in the same
    // pass.
    const bool serverTakes = writeSide (t.server, t.toServer);
    const bool clientTakes = writeSide (t.client, t.toClient);
    // One side gone: what it sent still reaches the other, then both close (the protocol has
    // no half-open use).
    if (! serverTakes || ! clientTakes || (t.clientEnded && t.toServer.empty()) || (t.serverEnded && t.toClient.empty()))
        closeTcp (t);
}

void UdpImpairmentRelay::closeTcp (TcpPair& t)
{
    // Closing twice could hit an unrelated descriptor that has since been given the same number.
    if (t.closed)
        return;
    ::close (t.client);
    ::close (t.server);
    t.closed = true;
}
