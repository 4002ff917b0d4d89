// Tests of the SLIP framing of the TCP stream: the decoder against a table of byte streams
// (split reads, leading and doubled ENDs, escapes, over-long frames, a sender that never ends a
// frame), the encoder against the decoder for every byte value, and the send ring's
// whole-or-nothing queuing and its behaviour against a socket that would block or has gone.

#include "send_ring.h"
#include "slip.h"
#include "slip_decoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using ovo::net::send_ring;
using ovo::net::slip_decoder;

// These are std::string objects, not literals, so that END + "abcd" concatenates into one stream.
const std::string END = "\xC0";
const std::string ESC = "\xDB";

struct frame
{
    std::string bytes;
    // The default lets a table row write { "abcd" } for a frame that arrived uncut.
    bool truncated = false;
    bool operator==(const frame& o) const { return bytes == o.bytes && truncated == o.truncated; }
};

// gtest prints through this when a comparison fails; giving the size instead of the content keeps
// 4096-byte frames out of the log.
std::ostream& operator<<(std::ostream& os, const frame& f)
{
    return os << f.bytes.size() << " bytes" << (f.truncated ? " (cut)" : "");
}

/** Feeds the chunks in order to one decoder and collects its frames. */
std::vector<frame> decode(const std::vector<std::string>& chunks)
{
    // One decoder serves every chunk, so a frame or an escape left open by one chunk carries on
    // into the next. A frame still open after the last chunk is not reported.
    slip_decoder d;
    std::vector<frame> out;
    for (const std::string& c : chunks)
        d.feed(c.data(), c.size(), [&](const char* data, size_t size, bool truncated) {
            // The bytes are copied, so the collected frames do not depend on the decoder's memory
            // once the handler returns.
            out.push_back(frame { std::string(data, size), truncated });
        });
    return out;
}

TEST(SlipDecoder, DecodesTheTable)
{
    const std::string long_frame(5000, 'x');
    // The row using this feeds it twice, 140000 bytes with no END between them, and expects a
    // single cut frame of 4096.
    const std::string endless(70000, 'y');  // more than a 64 KiB receive buffer could hold
    struct row
    {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<frame> expected;
    };
    // Literals such as "a\xC0" "b\xDB" "c" are split on purpose: b and c are hex digits, and a hex
    // escape would swallow them. The length limit counts decoded bytes, so 4095 plain bytes plus
    // one escape pair take 4097 bytes on the wire yet still make an uncut frame of 4096.
    const row rows[] = {
        { "one frame", { END + "abcd" + END }, { { "abcd" } } },
        { "no leading END", { "abcd" + END }, { { "abcd" } } },
        { "leading ENDs", { END + END + END + "abcd" + END }, { { "abcd" } } },
        { "doubled END between frames", { END + "ab" + END + END + "cd" + END }, { { "ab" }, { "cd" } } },
        { "only ENDs", { END + END + END }, {} },
        { "escaped END and ESC", { END + "a" + ESC + "\xDC" + "b" + ESC + "\xDD" + "c" + END },
          { { "a\xC0" "b\xDB" "c" } } },
        { "ESC before END ends the frame", { END + "ab" + ESC + END + "cd" + END }, { { "ab" }, { "cd" } } },
        { "ESC before another byte gives that byte", { END + "a" + ESC + "q" + END }, { { "aq" } } },
        { "lone ESC frame is empty", { END + ESC + END + "z" + END }, { { "z" } } },
        { "frame split in three reads", { END + "ab", "cd", "ef" + END }, { { "abcdef" } } },
        { "split between ESC and its code", { END + "a" + ESC, "\xDC" + END }, { { "a\xC0" } } },
        { "unfinished frame waits", { END + "abc" }, {} },
        { "two frames in one read", { END + "ab" + END + END + "cd" + END }, { { "ab" }, { "cd" } } },
        { "over-long frame is cut, the next one is whole", { END + long_frame + END + "next" + END },
          { { long_frame.substr(0, 4096), true }, { "next" } } },
        { "exactly 4096 bytes is not cut", { END + long_frame.substr(0, 4096) + END },
          { { long_frame.substr(0, 4096), false } } },
        { "escapes count as one decoded byte",
          { END + std::string(4095, 'e') + ESC + "\xDD" + END }, { { std::string(4095, 'e') + "\xDB" } } },
        // A sender that never ends its frame cannot wedge the stream: the excess is dropped up
        // to the next END and decoding resumes there.
        { "endless frame resynchronises at the next END", { END + endless, endless, END + "ok" + END },
          { { endless.substr(0, 4096), true }, { "ok" } } },
    };
    for (const row& r : rows)
        EXPECT_EQ(decode(r.chunks), r.expected) << r.name;
}

TEST(SlipDecoder, SplitAtEveryPositionGivesTheSameFrames)
{
    // The 20 bytes hold a doubled END at both ends, both escape pairs, and an ESC directly before
    // an END, so the cuts below fall inside each of these.
    const std::string stream = END + END + "us" + ESC + "\xDC" + "er" + ESC + "\xDD" + END + "second" + ESC + END + END;
    const std::vector<frame> whole = decode({ stream });
    // Pins the unsplit result to a literal first; otherwise the splits could all agree with a
    // wrong answer.
    ASSERT_EQ(whole, (std::vector<frame> { { "us\xC0" "er\xDB" }, { "second" } }));
    // Cuts the stream into three chunks at every pair a <= b, 231 in total. Where a equals b, or a
    // cut lies at either end, a chunk is empty, so feeding zero bytes is covered too.
    for (size_t a = 0; a <= stream.size(); ++a)
        for (size_t b = a; b <= stream.size(); ++b)
            EXPECT_EQ(decode({ stream.substr(0, a), stream.substr(a, b - a), stream.substr(b) }), whole)
                << "split at " << a << " and " << b;
}

TEST(SlipDecoder, HandlerCanStopDecoding)
{
    slip_decoder d;
    const std::string stream = END + "a" + END + "b" + END;
    int frames = 0;
    // This handler returns bool where the one in decode() returns nothing; feed() accepts both,
    // and false makes it stop.
    const size_t consumed = d.feed(stream.data(), stream.size(), [&](const char*, size_t, bool) {
        ++frames;
        return false;  // the connection closed
    });
    EXPECT_EQ(frames, 1);
    // The count includes the END that closed the frame: END, 'a', END. The bytes of "b" stay
    // unconsumed.
    EXPECT_EQ(consumed, 3u);
}

TEST(SlipEncoder, EveryByteValueSurvivesARoundTrip)
{
    std::string packet;
    for (int i = 0; i < 256; ++i)
        packet += char(i);
    const std::string encoded = ovo::net::slip::encode(packet.data(), packet.size());
    EXPECT_EQ(encoded.size(), packet.size() + 2 + 2);  // two ENDs, two escaped bytes
    EXPECT_EQ(encoded.front(), '\xC0');
    EXPECT_EQ(encoded.back(), '\xC0');
    // The search starts at 1 to skip the opening END, so the first hit must be the closing one.
    EXPECT_EQ(encoded.find('\xC0', 1), encoded.size() - 1) << "no bare END inside the frame";
    // The size computed up front has to match what encode() really produces, escapes included.
    EXPECT_EQ(ovo::net::slip::encoded_size(packet.data(), packet.size()), encoded.size());
    EXPECT_EQ(decode({ encoded }), (std::vector<frame> { { packet } }));
}

//==== send ring ================================================================================

/** Reads everything available from `fd` (non-blocking). */
std::string drain(int fd)
{
    std::string out;
    char buf[65536];
    for (;;)
    {
        // MSG_DONTWAIT is needed because socket_pair makes only its own end, `ours`, non-blocking;
        // without it an empty socket would hang the test.
        const ssize_t n = ::recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        // End of stream, an empty socket and an error all end the read alike, returning what was
        // gathered so far.
        if (n <= 0)
            return out;
        out.append(buf, size_t(n));
    }
}

struct socket_pair
{
    // Both stay -1 if socketpair() fails, which is why the tests assert on `ours` before going on.
    int ours = -1, theirs = -1;
    explicit socket_pair(int send_buffer = 0)
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0)
        {
            ours = fds[0];
            theirs = fds[1];
            fcntl(ours, F_SETFL, fcntl(ours, F_GETFL) | O_NONBLOCK);
            // Zero keeps the system's default buffer size.
            if (send_buffer > 0)
                setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof(send_buffer));
        }
    }
    ~socket_pair()
    {
        if (ours >= 0)
            ::close(ours);
        if (theirs >= 0)
            ::close(theirs);
    }
};

TEST(SendRing, QueuesAFrameWholeOrNotAtAll)
{
    send_ring ring(64);
    // 30 escaped bytes take 60, plus two ENDs, which leaves 2 of the ring's 64 free.
    const std::string packet(30, '\xC0');  // 30 bytes that each need an escape: 62 encoded
    EXPECT_TRUE(ring.push_frame(packet.data(), packet.size()));
    EXPECT_EQ(ring.size(), 62u);
    EXPECT_FALSE(ring.push_frame("abcd", 4)) << "6 bytes do not fit the 2 that are left";
    EXPECT_EQ(ring.size(), 62u) << "a refused frame leaves nothing behind";
    EXPECT_TRUE(ring.push_frame("", 0)) << "an empty frame is two ENDs";
    // The ring can be filled to its last byte; no slot is held back to tell full from empty.
    EXPECT_EQ(ring.free_space(), 0u);
}

TEST(SendRing, KeepsWhatTheSocketRefusesAndSendsItLaterUncut)
{
    socket_pair s(4096);
    ASSERT_GE(s.ours, 0);
    send_ring ring;
    std::string expected;
    // Frames of varied content, far more than the socket buffer takes; the ring wraps.
    for (int i = 0; i < 4000; ++i)
    {
        std::string packet = "frame " + std::to_string(i) + (i % 3 == 0 ? "\xC0\xDB" : "");
        // Stops at the first refused frame, so `expected` holds accepted frames only.
        if (!ring.push_frame(packet.data(), packet.size()))
            break;
        expected += ovo::net::slip::encode(packet.data(), packet.size());
        // Flushing along the way moves queued bytes out while more are pushed. Nobody reads the
        // other end yet, so would_block is an acceptable status here and only failed is an error.
        if (i % 50 == 0)
        {
            const auto status = ring.flush(s.ours);
            ASSERT_NE(status, send_ring::flush_status::failed);
        }
    }
    ASSERT_EQ(ring.flush(s.ours), send_ring::flush_status::would_block);
    EXPECT_TRUE(ring.has_queued());
    std::string got;
    // The round limit turns a ring that stops making progress into a failed check below instead of
    // an endless loop.
    for (int rounds = 0; rounds < 100000 && ring.has_queued(); ++rounds)
    {
        // Draining first makes room in the socket for the flush that follows.
        got += drain(s.theirs);
        ASSERT_NE(ring.flush(s.ours), send_ring::flush_status::failed);
    }
    // The flush that empties the ring leaves its last bytes in the socket, so one more read is
    // needed.
    got += drain(s.theirs);
    EXPECT_FALSE(ring.has_queued());
    EXPECT_EQ(got.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both long strings.
    EXPECT_TRUE(got == expected) << "every byte arrives once, in order";
}

TEST(SendRing, ReportsAGoneReaderWithoutRaisingSigpipe)
{
    socket_pair s;
    ASSERT_GE(s.ours, 0);
    ::close(s.theirs);
    // Keeps the destructor from closing the same descriptor number a second time.
    s.theirs = -1;
    send_ring ring;
    ASSERT_TRUE(ring.push_frame("ping", 4));
    int error = 0;
    // Without MSG_NOSIGNAL this send would kill the test process.
    EXPECT_EQ(ring.flush(s.ours, &error), send_ring::flush_status::failed);
    // The errno of the failed send reaches the caller through the optional second argument of
    // flush().
    EXPECT_EQ(error, EPIPE);
}

} // namespace
