#pragma once
// UdpImpairmentRelay: a network between the members of a group and their connection server,
// all on 127.0.0.1, with loss, delay, jitter and reordering on the way.
//
// The relay listens on one port P for TCP and UDP, as the connection server does; members are
// told that the server is at 127.0.0.1:P. It stands for a "full-cone" world:
//   - TCP to P is forwarded to the real server's port. Server to member byte for byte; member
//     to server frame by frame (SLIP), each frame as it came except the login, whose local
//     address is made the member's public one (see below).
//   - Each member M, known by its engine's UDP address a_M, gets a UDP socket R_M of its own
//     on 127.0.0.1 that stands for M towards the world. M is learned from its first datagram
//     to P (its address request to the server, which comes before its login), or registered
//     by the caller beforehand (addMember).
//   - A datagram from a_M to P goes to the server from R_M, so the server reports R_M as M's
//     public address; one the server sends to R_M goes to a_M from P.
//   - A datagram from a_M arriving on R_X (another member, which M was told is at R_X) goes to
//     a_X from R_M, so X sees it come from M's announced address.
//
// Why the login is rewritten: a client logs in with two addresses, its public one (what the
// server's UDP reply saw: R_M) and its local one (the IP of its TCP socket with its engine's
// UDP port: 127.0.0.1 and a_M's port). Members ping both and keep whichever answers first, and
// on one machine the local address reaches the engine directly, past the relay. Members behind
// the relay are on networks of their own, where the other's local address is no way to it:
// here the login names R_M twice, so every datagram between members crosses the relay.
//
// Impairment: every direction between two members (and, with Settings::impairServer, the
// server's UDP both ways) has a stage of its own with its own seeded random numbers, so a run
// with the same datagrams makes the same choices: loss (a share dropped at random), a fixed
// delay, jitter (uniform within +- the given milliseconds; a datagram never leaves before the
// one before it on the same direction) and reordering (a share held back and sent right after
// the next datagram of its direction, or alone after Settings::reorderHoldMs when none
// follows). Queues are bounded (Settings::queueLimit datagrams a direction; more are dropped
// and counted as overflowed). Counters per direction.
//
// Threads: one thread of its own, "ImpairRelay", owns every socket and queue from the
// constructor to the destructor, which stops and joins it. The public functions may be
// called from any thread (they take the relay's mutex, which the relay thread holds while it
// handles a poll pass, never while it waits). Owner: the test or bench that made it.
// No JUCE: links the connection library for the protocol's framing and login record.

#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

class UdpImpairmentRelay
{
public:
    /** What one direction does to its datagrams. */
    struct Impairment
    {
        double lossPercent = 0.0;     ///< datagrams dropped at random, in %
        double delayMs = 0.0;         ///< fixed delay
        double jitterMs = 0.0;        ///< uniform within +- this around the delay, order kept
        double reorderPercent = 0.0;  ///< datagrams held back and sent after the next one, in %

        bool none() const { return lossPercent <= 0.0 && delayMs <= 0.0 && jitterMs <= 0.0 && reorderPercent <= 0.0; }
        /** "5 % loss, 20 +- 5 ms, 1 % reordering", "none". */
        std::string describe() const;
    };

    struct Settings
    {
        Impairment peers;             ///< every direction between two members
        Impairment server;            ///< the server's UDP, both ways, when impairServer
        bool impairServer = false;
        uint64_t seed = 1;
        size_t queueLimit = 4096;     ///< datagrams waiting in one direction at most
        int maxMembers = 64;          ///< members beyond it are not learned
        int maxTcpConnections = 64;
        double reorderHoldMs = 20.0;  ///< a held-back datagram with no follower leaves this late
    };

    /** What one direction did. from/to are member indices (in the order the members became
        known), -1 for the server. */
    struct DirectionCounters
    {
        int from = -1, to = -1;
        long passed = 0;      ///< sent on
        long lost = 0;        ///< dropped by the loss setting
        long reordered = 0;   ///< sent after a datagram that came later
        long overflowed = 0;  ///< dropped because the direction's queue was full
    };

    /** Listens on a port of the system's choice on 127.0.0.1 for a connection server at
        127.0.0.1:serverPort (TCP and UDP) and starts the relay thread. Without settings: no
        impairment. */
    UdpImpairmentRelay (int serverPort, Settings settings);
    explicit UdpImpairmentRelay (int serverPort);
    ~UdpImpairmentRelay();

    UdpImpairmentRelay (const UdpImpairmentRelay&) = delete;
    UdpImpairmentRelay& operator= (const UdpImpairmentRelay&) = delete;

    /** Sockets bound and the thread running. */
    bool isRunning() const { return running; }
    /** P: where members find "the server" (TCP and UDP). */
    int port() const { return relayPort; }

    /** Registers the member whose engine's UDP socket is at 127.0.0.1:enginePort, before it
        sends anything (a member is otherwise learned from its first datagram to P). Returns
        the port of its world socket R_M, 0 when no more members are allowed. */
    int addMember (int enginePort);
    /** The port of R_M for the member at 127.0.0.1:enginePort, 0 when unknown. */
    int worldPortOf (int enginePort) const;
    int memberCount() const;

    /** Every direction that has carried or dropped something. */
    std::vector<DirectionCounters> counters() const;
    /** The sums over the directions between members. */
    DirectionCounters peerTotals() const;
    /** Datagrams that came from nowhere the relay knows (dropped). */
    long unknownDatagrams() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Member;
    struct Direction;
    struct TcpPair;
    struct Queued
    {
        Clock::time_point due;
        std::vector<char> bytes;
        bool overtook = false;   // sent after a datagram that came later
    };

    void run();
    void pass (const std::vector<pollfd>& fds, size_t polledMembers, size_t polledPairs);
    Member* learnMember (const sockaddr_in& engine);
    Direction& direction (int from, int to);
    void arrive (Direction& d, const char* data, size_t size, Clock::time_point now);
    void sendDue (Clock::time_point now);
    Clock::time_point nextDue() const;
    void transmit (Direction& d, const char* data, size_t size);
    void acceptTcp();
    void pumpTcp (TcpPair& t, short clientEvents, short serverEvents);
    void forwardToServer (TcpPair& t, const char* data, size_t size);
    void closeTcp (TcpPair& t);

    Settings settings;
    sockaddr_in serverAddress {};
    std::vector<char> datagramBuffer;   // the relay thread's
    int relayPort = 0;
    int udpFd = -1;          // P, UDP
    int listenFd = -1;       // P, TCP
    int wakeFd = -1;         // eventfd: stop, a member registered
    bool running = false;
    std::atomic<bool> stopping { false };

    mutable std::mutex mutex;   // everything below; the relay thread holds it while handling
    std::vector<std::unique_ptr<Member>> members;
    std::vector<std::unique_ptr<Direction>> directions;
    std::vector<std::unique_ptr<TcpPair>> tcpPairs;
    long unknown = 0;

    std::thread thread;
};
