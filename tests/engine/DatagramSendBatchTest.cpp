// Tests of the send thread's datagram batch: the order every destination sees through real
// sockets on 127.0.0.1, and, with a stand-in for the system call, that a flush never waits and
// counts what it could not send.
#include "DatagramSendBatch.h"
#include "EngineNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

using namespace engine_net;

namespace
{
/** A receive buffer that holds a whole burst even when its reader is slow to run. */
void enlargeReceiveBuffer (const RawUdp& socket)
{
    const int bytes = 8 << 20;
    if (::setsockopt (socket.fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof (bytes)) != 0)
        ::setsockopt (socket.fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof (bytes));
}

/** Reads datagrams from the socket until `expected` came or nothing came for a second. */
std::vector<std::string> readDatagrams (const RawUdp& socket, size_t expected)
{
    std::vector<std::string> got;
    std::vector<char> buffer (70000);
    pollfd pfd { socket.fd, POLLIN, 0 };
    while (got.size() < expected && ::poll (&pfd, 1, 1000 * sanitizer_build::slowdown) > 0)
    {
        const auto n = ::recv (socket.fd, buffer.data(), buffer.size(), 0);
        if (n >= 0)
            got.emplace_back (buffer.data(), (size_t) n);
    }
    return got;
}

/** A datagram that names its destination and its place in that destination's sequence, filled
    up to the size. */
std::string datagram (int destination, int sequence, size_t size)
{
    auto text = "to " + std::to_string (destination) + " #" + std::to_string (sequence) + " ";
    text.resize (std::max (size, text.size()), (char) ('a' + sequence % 26));
    return text;
}
} // namespace

TEST (DatagramSendBatch, EachDestinationGetsItsOwnDatagramsInTheOrderSent)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    RawUdp first, second;
    enlargeReceiveBuffer (first);
    enlargeReceiveBuffer (second);
    VelorinAudioProcessor::EndpointState* endpoints[] = { engine->findOrAddEndpoint ("127.0.0.1", first.port),
                                                          engine->findOrAddEndpoint ("127.0.0.1", second.port) };

    // Bursts to one, then the other, then alternating; sizes from a few bytes to 20000, so that
    // the batch flushes when its datagram count is full and when its storage is.
    std::vector<int> order;
    for (int i = 0; i < 90; ++i) order.push_back (0);
    for (int i = 0; i < 70; ++i) order.push_back (1);
    for (int i = 0; i < 140; ++i) order.push_back (i % 3 == 0 ? 0 : 1);
    std::vector<std::string> expected[2];
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto size = i % 40 == 7 ? 20000 : 12 + (i * 37) % 1400;
        expected[order[i]].push_back (datagram (order[i], (int) expected[order[i]].size(), size));
    }

    auto readFirst = std::async (std::launch::async, [&] { return readDatagrams (first, expected[0].size()); });
    auto readSecond = std::async (std::launch::async, [&] { return readDatagrams (second, expected[1].size()); });

    DatagramSendBatch::Counters counters;
    DatagramSendBatch batch (counters);
    {
        const DatagramSendBatch::Use use (batch);
        size_t next[2] = { 0, 0 };
        for (int d : order)
        {
            const auto& bytes = expected[d][next[d]++];
            EXPECT_EQ (VelorinAudioProcessor::endpoint_send (endpoints[d], bytes.data(), (int32_t) bytes.size()),
                       (int32_t) bytes.size()) << "a queued datagram counts as sent";
        }
        EXPECT_GT (batch.pending(), 0) << "nothing goes before the flush";
    }
    EXPECT_EQ (batch.pending(), 0);
    EXPECT_EQ (DatagramSendBatch::inUse(), nullptr);

    const auto gotFirst = readFirst.get();
    const auto gotSecond = readSecond.get();
    EXPECT_EQ (gotFirst, expected[0]);
    EXPECT_EQ (gotSecond, expected[1]);

    juce::int64 bytes[2] = { 0, 0 };
    for (int d : { 0, 1 })
        for (auto& e : expected[d])
            bytes[d] += (juce::int64) e.size();
    EXPECT_EQ (endpoints[0]->sentBytes.load(), bytes[0]);
    EXPECT_EQ (endpoints[1]->sentBytes.load(), bytes[1]);
    EXPECT_EQ (counters.queued.load(), (juce::int64) order.size());
    EXPECT_EQ (counters.dropped.load(), 0);
    EXPECT_LT (counters.calls.load(), (juce::int64) order.size() / 8) << "many datagrams a call";

    // Without a batch in use the same function sends at once.
    const auto single = datagram (0, 999, 40);
    EXPECT_EQ (VelorinAudioProcessor::endpoint_send (endpoints[0], single.data(), (int32_t) single.size()), 40);
    EXPECT_EQ (readDatagrams (first, 1), std::vector<std::string> { single });
    EXPECT_EQ (counters.queued.load(), (juce::int64) order.size());
}

//==============================================================================

namespace
{
/** A socket as the batch's system call sees it, scripted by the test. */
struct ScriptedSocket
{
    int acceptPerCall = 64;        // the most one call takes
    int acceptBeforeFull = 1000;   // then it would block
    int fullError = EAGAIN;
    int interruptions = 0;         // calls that end interrupted before any other
    std::string refused;           // a datagram with this text is refused (EINVAL)
    int calls = 0;
    bool everyCallWithoutWaiting = true;
    std::vector<std::string> taken;

    static inline ScriptedSocket* current = nullptr;

    static int send (int, mmsghdr* messages, unsigned int count, int flags)
    {
        auto& s = *current;
        ++s.calls;
        s.everyCallWithoutWaiting &= (flags & MSG_DONTWAIT) != 0;
        if (s.interruptions > 0)
        {
            --s.interruptions;
            errno = EINTR;
            return -1;
        }
        int n = 0;
        for (; n < (int) count && n < s.acceptPerCall; ++n)
        {
            const auto& v = *messages[n].msg_hdr.msg_iov;
            std::string text (static_cast<const char*> (v.iov_base), v.iov_len);
            if ((int) s.taken.size() >= s.acceptBeforeFull || text == s.refused)
            {
                if (n > 0)
                    break;   // the system reports the first failure in the next call
                errno = text == s.refused ? EINVAL : s.fullError;
                return -1;
            }
            s.taken.push_back (text);
            messages[n].msg_len = (unsigned int) v.iov_len;
        }
        return n;
    }
};
} // namespace

TEST (DatagramSendBatch, AFlushNeverWaitsAndCountsWhatItDrops)
{
    struct Row
    {
        const char* name;
        ScriptedSocket socket;
        std::vector<int> expectTaken;   // indices of the 20 datagrams that went, in order
        int expectDropped;
    };
    auto range = [] (int from, int to) { std::vector<int> v; for (int i = from; i < to; ++i) v.push_back (i); return v; };
    auto without = [&] (int index) { auto v = range (0, 20); v.erase (v.begin() + index); return v; };
    auto script = [] (auto&& change) { ScriptedSocket s; change (s); return s; };

    const Row rows[] = {
        { "takes everything", {}, range (0, 20), 0 },
        { "takes five a call", script ([] (ScriptedSocket& s) { s.acceptPerCall = 5; }), range (0, 20), 0 },
        { "full after seven", script ([] (ScriptedSocket& s) { s.acceptBeforeFull = 7; }), range (0, 7), 13 },
        { "full at once", script ([] (ScriptedSocket& s) { s.acceptBeforeFull = 0; }), {}, 20 },
        { "no buffer space after three", script ([] (ScriptedSocket& s) { s.acceptBeforeFull = 3; s.fullError = ENOBUFS; }),
          range (0, 3), 17 },
        { "one refused", script ([] (ScriptedSocket& s) { s.refused = "datagram 4"; }), without (4), 1 },
        { "interrupted twice", script ([] (ScriptedSocket& s) { s.interruptions = 2; }), range (0, 20), 0 },
        { "interrupted for ever", script ([] (ScriptedSocket& s) { s.interruptions = 1000000; }), {}, 20 },
    };
    for (const auto& r : rows)
    {
        ScriptedSocket socket = r.socket;
        ScriptedSocket::current = &socket;
        DatagramSendBatch::Counters counters;
        DatagramSendBatch batch (counters, &ScriptedSocket::send);
        std::atomic<juce::int64> sentBytes { 0 };
        sockaddr_in to {};
        to.sin_family = AF_INET;
        std::vector<std::string> sent;
        for (int i = 0; i < 20; ++i)
        {
            sent.push_back ("datagram " + std::to_string (i));
            ASSERT_TRUE (batch.add (3, to, sent.back().data(), (int) sent.back().size(), &sentBytes)) << r.name;
        }
        batch.flush();

        std::vector<std::string> expectTaken;
        juce::int64 expectBytes = 0;
        for (int i : r.expectTaken)
        {
            expectTaken.push_back (sent[(size_t) i]);
            expectBytes += (juce::int64) sent[(size_t) i].size();
        }
        EXPECT_EQ (socket.taken, expectTaken) << r.name;
        EXPECT_EQ (counters.dropped.load(), r.expectDropped) << r.name;
        EXPECT_EQ (counters.queued.load(), 20) << r.name;
        EXPECT_EQ (counters.calls.load(), socket.calls) << r.name;
        EXPECT_EQ (sentBytes.load(), expectBytes) << r.name << ": only what went is counted";
        EXPECT_TRUE (socket.everyCallWithoutWaiting) << r.name;
        EXPECT_LT (socket.calls, 100) << r.name;
        EXPECT_EQ (batch.pending(), 0) << r.name;

        // The socket has room again: the next flush sends all of its datagrams.
        socket = {};
        batch.add (3, to, "after", 5, &sentBytes);
        batch.flush();
        EXPECT_EQ (socket.taken, std::vector<std::string> { "after" }) << r.name;
        EXPECT_EQ (counters.dropped.load(), r.expectDropped) << r.name;
    }
    ScriptedSocket::current = nullptr;
}

TEST (DatagramSendBatch, FlushesWhenFullForAnotherSocketAndRefusesWhatItCannotHold)
{
    ScriptedSocket socket;
    ScriptedSocket::current = &socket;
    DatagramSendBatch::Counters counters;
    DatagramSendBatch batch (counters, &ScriptedSocket::send);
    sockaddr_in to {};
    const std::string small = "x";
    for (int i = 0; i < DatagramSendBatch::capacity; ++i)
        batch.add (3, to, small.data(), 1, nullptr);
    EXPECT_EQ (socket.calls, 0);
    batch.add (3, to, small.data(), 1, nullptr);   // one more than it holds: the full batch goes first
    EXPECT_EQ (socket.calls, 1);
    EXPECT_EQ (batch.pending(), 1);

    batch.add (4, to, small.data(), 1, nullptr);   // another socket: what was queued for the first goes
    EXPECT_EQ (socket.calls, 2);
    EXPECT_EQ (batch.pending(), 1);

    const std::string large (DatagramSendBatch::storageBytes - 100, 'y');
    batch.add (4, to, large.data(), (int) large.size(), nullptr);
    EXPECT_EQ (batch.pending(), 2);
    batch.add (4, to, large.data(), (int) large.size(), nullptr);   // no room left beside it
    EXPECT_EQ (socket.calls, 3);
    EXPECT_EQ (batch.pending(), 1);

    const std::string tooLarge (DatagramSendBatch::storageBytes + 1, 'z');
    EXPECT_FALSE (batch.add (4, to, tooLarge.data(), (int) tooLarge.size(), nullptr));
    EXPECT_FALSE (batch.add (4, to, small.data(), 0, nullptr));
    EXPECT_EQ (batch.pending(), 1);
    batch.flush();
    EXPECT_EQ (socket.taken.size(), (size_t) DatagramSendBatch::capacity + 4);
    EXPECT_EQ (counters.dropped.load(), 0);
    ScriptedSocket::current = nullptr;
}
