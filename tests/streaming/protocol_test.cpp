// Tests of the streaming protocol's wire format: address matching, every message built and
// parsed back, size limits, and rows of truncated and hostile bytes. Hostile bytes are placed
// so that they end right before an unreadable page: any read beyond a datagram crashes.

#include "guarded_bytes.h"
#include "protocol.h"

#include <gtest/gtest.h>
#include <osc/OscOutboundPacketStream.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace ovo::protocol;
using bytes = std::vector<char>;

using test_support::guarded;

/** An OSC message written by oscpack directly, independent of the builders under test. */
template <class Args>
bytes osc_message(const char* address, Args&& args)
{
    // Leaves room for the longest blobs written here, a little over 4000 bytes plus address, tags
    // and numbers; oscpack throws when its buffer runs out. The result is copied into a vector
    // because the buffer ends with the call.
    char buf[8192];
    osc::OutboundPacketStream s(buf, sizeof buf);
    s << osc::BeginMessage(address);
    args(s);
    s << osc::EndMessage;
    return bytes(buf, buf + s.Size());
}

/** Blob contents for hand-made messages. */
const char zeros[5000] = {};

// Copies the message out, so a test can reuse its one buffer for the next build while it still
// holds the earlier message. A builder that gave up with 0 yields an empty vector.
bytes built(const char* buf, int32_t size) { return bytes(buf, buf + size); }

// Reads up to the first zero byte, so the message must not be empty and its address must be
// terminated, as it is in whatever the builders and osc_message produce.
std::string address_of(const bytes& m) { return std::string(m.data()); }

/** The type tags of a message, without the comma. */
std::string tags_of(const bytes& m)
{
    // An OSC string ends with at least one zero and is padded to a multiple of 4. The length plus
    // 4, rounded down, is the start of what follows: "/d" gives 6, rounded to 4; the 18 characters
    // of "/ovo/sink/7/format" give 22, rounded to 20.
    const size_t at = (std::strlen(m.data()) + 4) & ~size_t(3);
    return std::string(m.data() + at + 1);
}

/** Offset of the first argument byte. */
size_t arguments_at(const bytes& m)
{
    // The padding rule is applied twice, first to the address, then to the tag string including
    // its comma. For "/d" with ",iib" the tags start at 4 and the arguments at 4 + 8 = 12.
    const size_t tags = (std::strlen(m.data()) + 4) & ~size_t(3);
    return tags + ((std::strlen(m.data() + tags) + 4) & ~size_t(3));
}

// Everything one call of ovo_parse_pattern produces, stderr output included, so that a table row
// can be compared with it field by field.
struct pattern_result
{
    int32_t offset, type, id;
    std::string log;
};

// Runs the matcher with stderr captured. googletest allows one stderr capture at a time, so this
// must not be called between another CaptureStderr and its GetCapturedStderr.
pattern_result match(const guarded& g)
{
    // Type and id start at -99, a value no successful row expects, so a matcher that reported
    // success without setting them would fail the comparison.
    pattern_result r{ 0, -99, -99, {} };
    testing::internal::CaptureStderr();
    r.offset = ovo_parse_pattern(g.data(), g.size(), &r.type, &r.id);
    r.log = testing::internal::GetCapturedStderr();
    return r;
}

//==== ovo_parse_pattern =========================================================================

TEST(ProtocolPattern, Table)
{
    struct row
    {
        const char* name;
        // A std::string rather than a C string, because the rows contain zero bytes and their
        // exact length is part of the test.
        std::string bytes;  // exactly the datagram; no terminator unless written
        int32_t offset, type, id;
        const char* log;    // expected stderr, "" for none
    };
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // first zero and be empty.
    const std::string z("\0\0\0\0", 4);
    // The offset is where the rest of the address begins. "/ovo/src" has 8 characters and "/42"
    // has 3, hence 11; "/ovo/sink" with "/-2147483648" gives 9 + 12 = 21. A number must be
    // followed by a slash inside the datagram, so "/ovo/sink/12" is refused, while the wildcard
    // may be the last byte. Addresses that are not ours give 0 silently; a known prefix with an
    // unusable id gives 0 and one line on stderr.
    const row rows[] = {
        { "source id", "/ovo/src/42/data" + z, 11, ovo_type_source, 42, "" },
        { "sink wildcard", "/ovo/sink/*/ping" + z, 11, ovo_type_sink, ovo_id_wildcard, "" },
        { "compact alone", "/d", 2, ovo_type_sink, ovo_id_compact, "" },
        { "compact message", std::string("/d\0\0,iib\0\0\0\0", 12), 2, ovo_type_sink, ovo_id_compact, "" },
        { "compact: two bytes only", "/data", 2, ovo_type_sink, ovo_id_compact, "" },
        { "bad id", "/ovo/sink/x/data" + z, 0, -99, -99, "ovo_parsepattern: bad ID /x/data\n" },
        { "not ours", "/ovo/snk/1/data" + z, 0, -99, -99, "" },
        { "other domain", "/abc/src/1/data" + z, 0, -99, -99, "" },
        { "empty", "", 0, -99, -99, "" },
        { "one byte", "/", 0, -99, -99, "" },
        { "seven bytes", "/ovo/sr", 0, -99, -99, "" },
        { "/ovo/sin: eight bytes, sink needs nine", "/ovo/sin", 0, -99, -99, "" },
        { "source, nothing after", "/ovo/src", 0, ovo_type_source, -99, "ovo_parsepattern: bad ID \n" },
        { "sink, nothing after", "/ovo/sink", 0, ovo_type_sink, -99, "ovo_parsepattern: bad ID \n" },
        { "wildcard at the very end", "/ovo/sink/*", 11, ovo_type_sink, ovo_id_wildcard, "" },
        { "id runs into the end", "/ovo/sink/12", 0, ovo_type_sink, -99, "ovo_parsepattern: bad ID /12\n" },
        { "id then slash at the end", "/ovo/sink/12/", 12, ovo_type_sink, 12, "" },
        { "negative id", "/ovo/src/-5/data" + z, 11, ovo_type_source, -5, "" },
        { "plus sign", "/ovo/src/+5/data" + z, 11, ovo_type_source, 5, "" },
        { "int32 max", "/ovo/src/2147483647/data" + z, 19, ovo_type_source, INT32_MAX, "" },
        { "int32 min", "/ovo/sink/-2147483648/data" + z, 21, ovo_type_sink, INT32_MIN, "" },
        { "int32 max + 1", "/ovo/src/2147483648/data" + z, 0, ovo_type_source, -99,
          "ovo_parsepattern: bad ID /2147483648/data\n" },
        { "int32 min - 1", "/ovo/src/-2147483649/data" + z, 0, ovo_type_source, -99,
          "ovo_parsepattern: bad ID /-2147483649/data\n" },
        { "twenty digits", "/ovo/src/99999999999999999999/data" + z, 0, ovo_type_source, -99,
          "ovo_parsepattern: bad ID /99999999999999999999/data\n" },
        { "sign without digits", "/ovo/src/-/data" + z, 0, ovo_type_source, -99,
          "ovo_parsepattern: bad ID /-/data\n" },
        { "no digits", "/ovo/src//data" + z, 0, ovo_type_source, -99, "ovo_parsepattern: bad ID //data\n" },
        { "no slash before the id", "/ovo/srcx/1" + z, 0, ovo_type_source, -99, "ovo_parsepattern: bad ID x/1\n" },
        { "line break stays one line", "/ovo/sink/\n/data" + z, 0, ovo_type_sink, -99,
          "ovo_parsepattern: bad ID /?/data\n" },
        { "rest ends at the datagram", "/ovo/sink/abc", 0, ovo_type_sink, -99, "ovo_parsepattern: bad ID /abc\n" },
    };
    for (const row& r : rows)
    {
        // The copy ends at the guard page, so a matcher that looked for a terminator in the rows
        // without one would crash here.
        const guarded g(r.bytes);
        const pattern_result got = match(g);
        EXPECT_EQ(got.offset, r.offset) << r.name;
        EXPECT_EQ(got.log, r.log) << r.name;
        // With offset 0 the outputs carry no meaning for a caller, so the type and id columns of
        // such rows are not compared.
        if (r.offset != 0)
        {
            EXPECT_EQ(got.type, r.type) << r.name;
            EXPECT_EQ(got.id, r.id) << r.name;
        }
    }
}

TEST(ProtocolPattern, LongAddressLineIsBounded)
{
    // The id part is 3000 letters, so the matcher refuses it and has about 3000 bytes it could
    // print.
    const std::string address = "/ovo/src/" + std::string(3000, 'x');
    const guarded g(address);
    const pattern_result got = match(g);
    EXPECT_EQ(got.offset, 0);
    // The log line must be cut: one datagram may not write its whole length to stderr.
    EXPECT_LT(got.log.size(), 200u);
    EXPECT_EQ(got.log.find("ovo_parsepattern: bad ID /xxx"), 0u);
    // Exactly one line break, so the cut line is still ended and the next report starts on a line
    // of its own.
    EXPECT_EQ(std::count(got.log.begin(), got.log.end(), '\n'), 1);
}

TEST(ProtocolPattern, KindOfSuffix)
{
    struct row
    {
        std::string bytes;
        message_kind kind;
    };
    const std::string z("\0\0\0\0", 4);
    // The suffix must match as a whole, up to and including its terminator: "/form" is too short,
    // "/formatx" too long, "/Data" has the wrong case. In the last row the name is right but the
    // datagram ends before a zero byte, so the kind stays unknown.
    const row rows[] = {
        { "/ovo/src/1/format" + z, message_kind::format },
        { "/ovo/sink/1/data" + z, message_kind::data },
        { "/ovo/sink/*/ping" + z, message_kind::ping },
        { "/ovo/src/77/invite" + z, message_kind::invite },
        { "/ovo/src/7/uninvite" + z, message_kind::uninvite },
        { "/ovo/src/7/codecchange" + z, message_kind::codecchange },
        { "/ovo/src/1/formatx" + z, message_kind::unknown },
        { "/ovo/src/1/form" + z, message_kind::unknown },
        { "/ovo/src/1/Data" + z, message_kind::unknown },
        { "/ovo/src/1" + z, message_kind::unknown },
        { "/ovo/src/1/data", message_kind::unknown },  // no terminator inside the datagram
    };
    for (const row& r : rows)
    {
        const guarded g(r.bytes);
        int32_t type = 0, id = 0;
        // The kind is read from the offset the matcher returns, which is the order a receiver
        // needs: first the address, then the suffix. A row with offset 0 would test nothing, hence
        // the assertion below.
        const int32_t offset = ovo_parse_pattern(g.data(), g.size(), &type, &id);
        ASSERT_GT(offset, 0) << r.bytes;
        EXPECT_EQ(kind_of(g.data(), g.size(), offset), r.kind) << r.bytes;
    }
    const std::string m = "/ovo/src/1/bogus" + z;
    EXPECT_EQ(address_rest(m.data(), int32_t(m.size()), 10), "/bogus");
    // The message has 20 bytes, so offset 99 lies past its end and must give an empty string
    // instead of a read outside.
    EXPECT_EQ(address_rest(m.data(), int32_t(m.size()), 99), "");
    // The text after the escape is appended as a separate string, because a hex escape takes in
    // every hex digit that follows and 'c' is one.
    const std::string hostile = std::string("/ovo/src/1/a\nb\x1b") + std::string(300, 'c');
    const std::string shown = printable_rest(hostile.data(), int32_t(hostile.size()), 10);
    // The line break and the escape character are each replaced by '?', so a received address
    // cannot start a new log line or send control codes to a terminal.
    EXPECT_EQ(shown.substr(0, 6), "/a?b?c");
    // 305 bytes follow offset 10; the printable form is cut to 128.
    EXPECT_EQ(shown.size(), 128u);
}

//==== version word ==============================================================================

TEST(ProtocolVersion, WordAndChecks)
{
    // The word is compared as unsigned because it is passed around as int32_t. The major version
    // sits in the top byte and the flags in the lowest.
    EXPECT_EQ(uint32_t(ovo_source_version), 0x02000001u);
    EXPECT_EQ(uint32_t(ovo_make_version(0)), 0x02000000u);
    // Flags wider than a byte are masked. If 0x1ff were merged in whole, its bit 8 would change
    // the byte above the flags.
    EXPECT_EQ(uint32_t(ovo_make_version(0x1ff)), 0x020000ffu);  // only the flag byte
    EXPECT_TRUE(ovo_check_version(0x02000001));
    EXPECT_TRUE(ovo_check_version(0x02ffff00));                 // only the first byte counts
    EXPECT_FALSE(ovo_check_version(0x03000001));
    EXPECT_FALSE(ovo_check_version(0x01000001));
    // The top byte is 0x82 and the word is negative as an int32_t. A check that dropped the sign
    // bit would see 2 and accept it.
    EXPECT_FALSE(ovo_check_version(int32_t(0x82000001u)));
    EXPECT_EQ(ovo_version_flags(0x02000001), 1);
    // Flags come back as 0 to 255: 0xfe is 254, not -2 from a sign-extended byte.
    EXPECT_EQ(ovo_version_flags(int32_t(0x020000feu)), 0xfe);
}

TEST(ProtocolVersion, BytesOnTheWire)
{
    char buf[ovo_message_buffer_size];
    const char settings[4] = { 0, 0, 0, 1 };
    const ovo_format head{ "pcm", 2, 48000, 256 };
    const bytes f = built(buf, build_format(buf, sizeof buf, 3, 4, 5, head, settings, 4));
    // Skips the 4 bytes of the id, the first argument. OSC integers are big-endian, so the major
    // version is the first byte on the wire.
    const size_t at = arguments_at(f) + 4;  // second argument
    EXPECT_EQ(std::string(f.data() + at, 4), std::string("\x02\x00\x00\x01", 4));

    const bytes r = built(buf, build_format_request(buf, sizeof buf, 4, 3, 0));
    // A format request has the version word as its second argument too; with flags 0 its last byte
    // is zero. Both strings need the length 4, since they contain zero bytes.
    EXPECT_EQ(std::string(r.data() + arguments_at(r) + 4, 4), std::string("\x02\x00\x00\x00", 4));

    // A sink refuses a source whose version word is 03 00 00 01; the rest of the message is fine.
    const bytes f3 = osc_message("/ovo/sink/3/format", [](auto& s) {
        s << 4 << int32_t(0x03000001) << 5 << 2 << 48000 << 256 << "pcm" << osc::Blob(zeros, 4);
    });
    // Parsing succeeds although the version is not accepted. The parser only reports the word; the
    // receiver has to call ovo_check_version itself before it uses the rest.
    const auto parsed_format = parse_format(f3.data(), int32_t(f3.size()));
    ASSERT_TRUE(parsed_format) << parsed_format.text;
    EXPECT_EQ(uint32_t(parsed_format->version), 0x03000001u);
    EXPECT_FALSE(ovo_check_version(parsed_format->version));

    // A source refuses a sink whose version word starts with 3.
    const bytes v3 = osc_message("/ovo/src/4/format", [](auto& s) { s << 3 << int32_t(0x03000001); });
    // The same division of work for requests: a parsed record says nothing about whether the
    // version fits.
    const auto parsed = parse_format_request(v3.data(), int32_t(v3.size()));
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(ovo_check_version(parsed->version));
}

//==== round trips ===============================================================================

TEST(ProtocolRoundTrip, FormatWithAndWithoutUserData)
{
    char buf[ovo_message_buffer_size];
    // Five bytes are not a multiple of 4, so the blob is padded by three. The parsed size must
    // still be 5, not 8.
    const char settings[] = { 1, 2, 3, 4, 5 };
    // The array has five bytes with its terminator, but only four are sent: user data is a counted
    // blob, not a string.
    const char userdata[] = "user";
    const ovo_format head{ "opus", 2, 48000, 480 };

    for (const bool with_user : { false, true })
    {
        const int32_t size = build_format(buf, sizeof buf, 7, 9, 123456, head, settings, 5,
                                          with_user ? userdata : nullptr, with_user ? 4 : 0);
        ASSERT_GT(size, 0);
        const bytes m = built(buf, size);
        EXPECT_EQ(address_of(m), "/ovo/sink/7/format");
        // The six integers are id, version, salt, channels, sample rate and block size; then come
        // the codec name and the settings. User data adds a second blob at the end.
        EXPECT_EQ(tags_of(m), with_user ? "iiiiiisbb" : "iiiiiisb");

        int32_t type, id;
        const int32_t offset = ovo_parse_pattern(m.data(), size, &type, &id);
        EXPECT_EQ(type, ovo_type_sink);
        EXPECT_EQ(id, 7);
        EXPECT_EQ(kind_of(m.data(), size, offset), message_kind::format);

        // The record does not own its codec name, settings and user data: they point into the
        // message, so m has to outlive f.
        const auto f = parse_format(m.data(), size);
        ASSERT_TRUE(f) << f.text;
        EXPECT_EQ(f->id, 9);
        EXPECT_EQ(f->version, ovo_source_version);
        EXPECT_EQ(f->salt, 123456);
        EXPECT_STREQ(f->head.codec, "opus");
        EXPECT_EQ(f->head.nchannels, 2);
        EXPECT_EQ(f->head.samplerate, 48000);
        EXPECT_EQ(f->head.blocksize, 480);
        ASSERT_EQ(f->settings_size, 5);
        EXPECT_EQ(std::memcmp(f->settings, settings, 5), 0);
        if (with_user)
        {
            ASSERT_EQ(f->userdata_size, 4);
            EXPECT_EQ(std::string(f->userdata, 4), "user");
        }
        else
        {
            // Absent user data is reported as a null pointer with size 0, so a receiver can test
            // either.
            EXPECT_EQ(f->userdata, nullptr);
            EXPECT_EQ(f->userdata_size, 0);
        }
    }
    // An empty user-data pointer with size 0 writes no ninth argument; a wildcard sink gets "*".
    const bytes w = built(buf, build_format(buf, sizeof buf, ovo_id_wildcard, 9, 1, head, settings, 5, userdata, 0));
    EXPECT_EQ(address_of(w), "/ovo/sink/*/format");
    EXPECT_EQ(tags_of(w), "iiiiiisb");
}

TEST(ProtocolRoundTrip, DataAndCompact)
{
    char buf[ovo_message_buffer_size];
    char frame[432];
    // Steps of 7 run through all 256 byte values before repeating, so a payload copied from the
    // wrong offset differs from the original.
    for (size_t i = 0; i < sizeof frame; ++i)
        frame[i] = char(i * 7);

    // The middle frame of a block of 1000 bytes cut into frames of 432: 432 + 432 + 136. The
    // parser checks these fields against each other, so arbitrary numbers would be refused.
    ovo::data_packet p;
    p.sequence = 17;
    // The fraction is exact in binary, so the comparison after the round trip can be exact, and it
    // would be lost if the rate travelled as an integer.
    p.samplerate = 48000.25;
    p.channel = 2;
    p.totalsize = 1000;
    p.nframes = 3;
    p.frame = 1;
    p.data = frame;
    p.size = 432;
    const bytes m = built(buf, build_data(buf, sizeof buf, 5, 6, 99, p));
    EXPECT_EQ(address_of(m), "/ovo/sink/5/data");
    // In order: id, salt, sequence, rate as a double, channel, total size, frame count, frame
    // index and the frame's bytes.
    EXPECT_EQ(tags_of(m), "iiidiiiib");
    const auto d = parse_data(m.data(), int32_t(m.size()));
    ASSERT_TRUE(d) << d.text;
    EXPECT_EQ(d->id, 6);
    EXPECT_EQ(d->salt, 99);
    EXPECT_EQ(d->packet.sequence, 17);
    EXPECT_EQ(d->packet.samplerate, 48000.25);
    EXPECT_EQ(d->packet.channel, 2);
    EXPECT_EQ(d->packet.totalsize, 1000);
    EXPECT_EQ(d->packet.nframes, 3);
    EXPECT_EQ(d->packet.frame, 1);
    ASSERT_EQ(d->packet.size, 432);
    EXPECT_EQ(std::memcmp(d->packet.data, frame, 432), 0);
    EXPECT_EQ(address_of(built(buf, build_data(buf, sizeof buf, ovo_id_wildcard, 6, 99, p))), "/ovo/sink/*/data");

    // Compact: the rate is written only when given.
    for (const bool with_rate : { false, true })
    {
        // An empty optional is different from a rate of 0: it removes the argument and its 'd' tag
        // from the message.
        const std::optional<double> rate = with_rate ? std::optional<double>(44100.5) : std::nullopt;
        const bytes c = built(buf, build_compact(buf, sizeof buf, 42, 8, rate, frame, 300));
        EXPECT_EQ(address_of(c), "/d");
        EXPECT_EQ(tags_of(c), with_rate ? "iidb" : "iib");
        int32_t type, id;
        // The compact address has no id, so the matcher reports ovo_id_compact and an offset of 2,
        // just behind "/d". A receiver has to find the stream by the salt instead.
        EXPECT_EQ(ovo_parse_pattern(c.data(), int32_t(c.size()), &type, &id), 2);
        EXPECT_EQ(id, ovo_id_compact);
        const auto k = parse_compact(c.data(), int32_t(c.size()));
        ASSERT_TRUE(k) << k.text;
        EXPECT_EQ(k->salt, 42);
        EXPECT_EQ(k->has_samplerate, with_rate);
        // Without a rate the field is 0, so has_samplerate tells whether the number was sent.
        EXPECT_EQ(k->packet.samplerate, with_rate ? 44100.5 : 0.0);
        EXPECT_EQ(k->packet.sequence, 8);
        // Channel, frame count, frame index and total size are not in a compact message. The
        // parser fills them in for a block that consists of one frame, so later code can treat
        // both kinds of packet alike.
        EXPECT_EQ(k->packet.channel, 0);
        EXPECT_EQ(k->packet.nframes, 1);
        EXPECT_EQ(k->packet.frame, 0);
        EXPECT_EQ(k->packet.totalsize, 300);
        ASSERT_EQ(k->packet.size, 300);
        EXPECT_EQ(std::memcmp(k->packet.data, frame, 300), 0);
    }
}

TEST(ProtocolRoundTrip, PingAndPingReply)
{
    char buf[ovo_message_buffer_size];
    // The two halves differ, so a builder or parser that swapped them would fail the comparison.
    const ovo::time_tag t(0x12345678u, 0x9abcdef0u);
    // The builders take the receiver's id first and the sender's second. The receiver, 3, goes
    // into the address; the sender, 4, becomes the first argument and is what the parser returns
    // as id.
    const bytes p = built(buf, build_ping(buf, sizeof buf, 3, 4, t));
    EXPECT_EQ(address_of(p), "/ovo/sink/3/ping");
    EXPECT_EQ(tags_of(p), "it");
    const auto ping = parse_ping(p.data(), int32_t(p.size()));
    ASSERT_TRUE(ping) << ping.text;
    EXPECT_EQ(ping->id, 4);
    EXPECT_EQ(ping->time, t);
    EXPECT_EQ(address_of(built(buf, build_ping(buf, sizeof buf, ovo_id_wildcard, 4, t))), "/ovo/sink/*/ping");

    const ovo::time_tag arrival(0x12345679u, 1u);
    // The reply travels the other way, so the ids change places: to source 4, from sink 3. It
    // returns the ping's own time unchanged, followed by the arrival time and a count.
    const bytes r = built(buf, build_ping_reply(buf, sizeof buf, 4, 3, t, arrival, 5));
    EXPECT_EQ(address_of(r), "/ovo/src/4/ping");
    EXPECT_EQ(tags_of(r), "itti");
    const auto reply = parse_ping_reply(r.data(), int32_t(r.size()));
    ASSERT_TRUE(reply) << reply.text;
    EXPECT_EQ(reply->id, 3);
    EXPECT_EQ(reply->echoed, t);
    EXPECT_EQ(reply->arrival, arrival);
    EXPECT_EQ(reply->count, 5);
}

TEST(ProtocolRoundTrip, SinkRequests)
{
    char buf[ovo_message_buffer_size];

    const bytes f = built(buf, build_format_request(buf, sizeof buf, 12, 3, 1));
    EXPECT_EQ(address_of(f), "/ovo/src/12/format");
    EXPECT_EQ(tags_of(f), "ii");
    const auto fr = parse_format_request(f.data(), int32_t(f.size()));
    ASSERT_TRUE(fr) << fr.text;
    EXPECT_EQ(fr->id, 3);
    EXPECT_TRUE(ovo_check_version(fr->version));
    // The flags have no argument of their own in a format request: they travel in the low byte of
    // the version word. An invitation sends them as a plain integer.
    EXPECT_EQ(ovo_version_flags(fr->version), 1);

    const bytes i = built(buf, build_invite(buf, sizeof buf, 12, 3, 1));
    EXPECT_EQ(address_of(i), "/ovo/src/12/invite");
    EXPECT_EQ(tags_of(i), "ii");
    const auto inv = parse_invite(i.data(), int32_t(i.size()));
    ASSERT_TRUE(inv) << inv.text;
    EXPECT_EQ(inv->id, 3);
    EXPECT_EQ(inv->flags, 1);
    // An invitation without flags means flags 0.
    const bytes bare = osc_message("/ovo/src/12/invite", [](auto& s) { s << 3; });
    const auto inv0 = parse_invite(bare.data(), int32_t(bare.size()));
    ASSERT_TRUE(inv0) << inv0.text;
    EXPECT_EQ(inv0->id, 3);
    EXPECT_EQ(inv0->flags, 0);

    const bytes u = built(buf, build_uninvite(buf, sizeof buf, 12, 3));
    EXPECT_EQ(address_of(u), "/ovo/src/12/uninvite");
    EXPECT_EQ(tags_of(u), "i");
    const auto un = parse_uninvite(u.data(), int32_t(u.size()));
    ASSERT_TRUE(un) << un.text;
    EXPECT_EQ(un->id, 3);

    const char settings[] = { 9, 8, 7 };
    const ovo_format head{ "pcm", 1, 44100, 128 };
    const bytes c = built(buf, build_codecchange(buf, sizeof buf, 12, 3, head, settings, 3));
    EXPECT_EQ(address_of(c), "/ovo/src/12/codecchange");
    // A codec change has neither version nor salt: id, channels, sample rate, block size, codec
    // name and settings.
    EXPECT_EQ(tags_of(c), "iiiisb");
    const auto cc = parse_codecchange(c.data(), int32_t(c.size()));
    ASSERT_TRUE(cc) << cc.text;
    EXPECT_EQ(cc->id, 3);
    EXPECT_STREQ(cc->head.codec, "pcm");
    EXPECT_EQ(cc->head.nchannels, 1);
    EXPECT_EQ(cc->head.samplerate, 44100);
    EXPECT_EQ(cc->head.blocksize, 128);
    ASSERT_EQ(cc->settings_size, 3);
    EXPECT_EQ(std::memcmp(cc->settings, settings, 3), 0);

    // The ends of the ranges the parser accepts: frame -1 is the lowest and 63 the highest, and
    // the last sequence is INT32_MAX.
    const resend_pair pairs[] = { { 10, -1 }, { 11, 0 }, { 2147483647, 63 } };
    const bytes r = built(buf, build_resend_request(buf, sizeof buf, 12, 3, 77, pairs, 3));
    EXPECT_EQ(address_of(r), "/ovo/src/12/data");
    // Id and salt, then two integers for each of the three pairs.
    EXPECT_EQ(tags_of(r), "iiiiiiii");
    const auto rr = parse_resend_request(r.data(), int32_t(r.size()));
    ASSERT_TRUE(rr) << rr.text;
    EXPECT_EQ(rr->id, 3);
    EXPECT_EQ(rr->salt, 77);
    ASSERT_EQ(rr->pairs.size(), 3);
    // Counts the steps of the loop, so that the range's iterators are checked against its size()
    // as well as its contents.
    int n = 0;
    for (const resend_pair q : rr->pairs)
    {
        EXPECT_EQ(q.sequence, pairs[n].sequence);
        EXPECT_EQ(q.frame, pairs[n].frame);
        ++n;
    }
    EXPECT_EQ(n, 3);

    // "ii" alone requests nothing and is accepted.
    const bytes none = built(buf, build_resend_request(buf, sizeof buf, 12, 3, 77, nullptr, 0));
    EXPECT_EQ(tags_of(none), "ii");
    const auto rn = parse_resend_request(none.data(), int32_t(none.size()));
    ASSERT_TRUE(rn) << rn.text;
    EXPECT_TRUE(rn->pairs.empty());
}

TEST(ProtocolRoundTrip, ExtraArgumentsAreIgnored)
{
    // A string and a double follow the two arguments a ping has. The parser reads those it needs
    // and accepts the message, so a sender may append arguments without breaking this receiver.
    const bytes m = osc_message("/ovo/sink/1/ping", [](auto& s) { s << 4 << osc::TimeTag(5) << "more" << 1.5; });
    const auto p = parse_ping(m.data(), int32_t(m.size()));
    ASSERT_TRUE(p) << p.text;
    EXPECT_EQ(p->id, 4);
    EXPECT_EQ(p->time.to_uint64(), 5u);
}

//==== sizes =====================================================================================

TEST(ProtocolSize, DataFrameFitsThePacketForEveryId)
{
    char buf[ovo_message_buffer_size];
    // 4016 bytes is the largest frame: 4096 minus the 80 bytes a data message needs around it.
    std::vector<char> frame(4016, 'f');
    ovo::data_packet p;
    p.sequence = INT32_MAX;
    p.samplerate = 48000;
    p.channel = 0;
    p.nframes = 64;
    p.frame = 63;
    p.data = frame.data();
    for (const int32_t packet_size : { 144, 512, 1400, 4096 })
    {
        // The 80 bytes are the worst case: 28 for the longest address with its padding, 12 for the
        // tags, 36 for seven integers and a double, and 4 for the blob's count. A packet size of
        // 144 therefore leaves 64 bytes for the frame.
        p.size = packet_size - 80;
        // The total has to fit the 64 frames claimed, all of the same size.
        p.totalsize = p.size * 64;
        // The id is written as decimal text in the address, so its length changes the message
        // size: one digit for 0, eleven characters for INT32_MIN.
        for (const int32_t id : { 0, INT32_MAX, INT32_MIN, -1 })
        {
            const int32_t size = build_data(buf, sizeof buf, id, id, INT32_MAX, p);
            ASSERT_GT(size, 0) << packet_size << " " << id;
            EXPECT_LE(size, packet_size) << packet_size << " " << id;
        }
    }
    // The bound is tight: INT32_MIN as sink id fills 512 bytes exactly.
    p.size = 432;
    p.totalsize = 432 * 64;
    // 80 + 432 = 512. If the fixed part grew by a single word, frames cut for this packet size
    // would no longer fit.
    EXPECT_EQ(build_data(buf, sizeof buf, INT32_MIN, INT32_MIN, 0, p), 512);
}

TEST(ProtocolSize, TooLargeMeansZero)
{
    char buf[ovo_message_buffer_size];
    std::vector<char> big(5000, 'u');
    // One byte more than the limit, so the calls that exceed it still name memory that exists.
    const char settings[ovo_max_settings_size + 1] = {};
    const ovo_format head{ "pcm", 2, 48000, 256 };

    // User data that does not fit the message buffer: not sent.
    EXPECT_EQ(build_format(buf, sizeof buf, 1, 2, 3, head, settings, 4, big.data(), 4060), 0);
    // The same call with less user data succeeds, which shows that the size alone caused the
    // refusal before it.
    EXPECT_GT(build_format(buf, sizeof buf, 1, 2, 3, head, settings, 4, big.data(), 3000), 0);
    // Settings beyond 256 bytes are refused by both builders.
    EXPECT_GT(build_format(buf, sizeof buf, 1, 2, 3, head, settings, ovo_max_settings_size), 0);
    EXPECT_EQ(build_format(buf, sizeof buf, 1, 2, 3, head, settings, ovo_max_settings_size + 1), 0);
    // The limit is tested in the builder too, so a sender learns of oversized settings at once
    // instead of having each receiver drop the message.
    EXPECT_EQ(build_codecchange(buf, sizeof buf, 1, 2, head, settings, ovo_max_settings_size + 1), 0);
    // A small caller buffer.
    ovo::data_packet p;
    p.nframes = 1;
    p.totalsize = 432;
    p.size = 432;
    p.data = big.data();
    // The frame alone is larger than the 100 bytes offered.
    EXPECT_EQ(build_data(buf, 100, 1, 2, 3, p), 0);
    // A compact message carries the whole block, which may not exceed 4016 bytes.
    EXPECT_EQ(build_compact(buf, sizeof buf, 1, 2, std::nullopt, big.data(), 5000), 0);
    // Eight bytes do not even hold the address. The builder has to report this as 0 and not let an
    // exception from the OSC writer escape.
    EXPECT_EQ(build_ping(buf, 8, 1, 2, ovo::time_tag(1)), 0);
    // Bad arguments.
    p.size = -1;
    // A negative size must be refused before it is used as a length; converted to an unsigned type
    // it would become huge.
    EXPECT_EQ(build_data(buf, sizeof buf, 1, 2, 3, p), 0);
    const ovo_format no_codec{ nullptr, 2, 48000, 256 };
    // A null codec name gives 0 as well, without being read as a string.
    EXPECT_EQ(build_format(buf, sizeof buf, 1, 2, 3, no_codec, settings, 4), 0);
}

TEST(ProtocolResend, SplitByPacketSize)
{
    // Each pair costs 8 bytes of arguments and 2 of tags. With the longest id, 46 pairs take 28
    // for the address, 96 for the tags and 8 + 368 for the arguments: 500 bytes.
    EXPECT_EQ(resend_pairs_per_message(512), 46);
    EXPECT_EQ(resend_pairs_per_message(64), 1);
    EXPECT_EQ(resend_pairs_per_message(4096), 405);
    // Even a packet size no message fits into gives 1, so the number can be used as a divisor and
    // splitting always moves forward.
    EXPECT_EQ(resend_pairs_per_message(10), 1);

    std::vector<resend_pair> pairs;
    // The frames stay within -1 to 63, since the parser refuses anything else and the messages are
    // parsed back below.
    for (int32_t i = 0; i < 1000; ++i)
        pairs.push_back({ i, i % 3 == 0 ? -1 : i % 64 });

    for (const int32_t packet_size : { 64, 144, 512, 1000, 4096 })
    {
        // Around the limit of 46 for packets of 512: nothing, one pair, exactly one message, one
        // pair more, exactly two messages, and a long list.
        for (const int32_t count : { 0, 1, 46, 47, 92, 1000 })
        {
            char buf[ovo_message_buffer_size];
            std::vector<int32_t> per_message;
            std::vector<resend_pair> seen;
            // INT32_MIN gives the longest address, so the size check in the callback covers the
            // worst case. The callback copies the pairs out while the message is still in the
            // buffer.
            const int32_t messages = build_resend_requests(
                buf, sizeof buf, INT32_MIN, INT32_MIN, 5, pairs.data(), count, packet_size,
                [&](const char* data, int32_t size) {
                    EXPECT_LE(size, packet_size);
                    int32_t type, id;
                    const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
                    EXPECT_EQ(kind_of(data, size, offset), message_kind::data);
                    const auto r = parse_resend_request(data, size);
                    // Inside a lambda this assertion leaves only the callback, not the test. The
                    // comparisons of message and pair counts below then report what is missing.
                    ASSERT_TRUE(r) << r.text;
                    EXPECT_EQ(r->salt, 5);
                    per_message.push_back(r->pairs.size());
                    for (const resend_pair q : r->pairs)
                        seen.push_back(q);
                });
            const int32_t per = resend_pairs_per_message(packet_size);
            // The quotient rounded up: 47 pairs at 46 each give (47 + 45) / 46 = 2, and no pairs
            // give 45 / 46 = 0, so the callback is not called at all.
            EXPECT_EQ(messages, (count + per - 1) / per) << packet_size << " " << count;
            ASSERT_EQ(int32_t(per_message.size()), messages);
            // Written as m + 1 < size() because size() - 1 would wrap around to a huge number when
            // no message was sent.
            for (size_t m = 0; m + 1 < per_message.size(); ++m)
                EXPECT_EQ(per_message[m], per);  // all full but the last
            ASSERT_EQ(int32_t(seen.size()), count);
            // Nothing is lost, doubled or reordered across the message borders.
            for (int32_t i = 0; i < count; ++i)
            {
                EXPECT_EQ(seen[i].sequence, pairs[i].sequence);
                EXPECT_EQ(seen[i].frame, pairs[i].frame);
            }
        }
    }
    // With packet size 512, 47 requests go out as 46 + 1.
    char buf[ovo_message_buffer_size];
    std::vector<int32_t> sizes;
    build_resend_requests(buf, sizeof buf, 1, 2, 3, pairs.data(), 47, 512,
                          [&](const char* data, int32_t size) { sizes.push_back(parse_resend_request(data, size)->pairs.size()); });
    EXPECT_EQ(sizes, (std::vector<int32_t>{ 46, 1 }));
}

//==== truncated and hostile input ===============================================================

/** Every parser over one datagram; none may crash or read outside it. A record that is
    returned as good must keep the range promises. */
void parse_everything(const guarded& g)
{
    const char* begin = g.data();
    const char* end = g.data() + g.size();
    // An empty range may have any pointer, null included, as with absent user data. The sign is
    // tested first: a negative n could otherwise satisfy p + n <= end.
    auto inside = [&](const char* p, int32_t n) { return n >= 0 && (n == 0 || (p >= begin && p + n <= end)); };

    // The condition is true only for a good record, so a refused datagram is skipped and an
    // accepted one has to keep every promise below.
    if (const auto f = parse_format(g.data(), g.size()))
    {
        EXPECT_TRUE(f->head.nchannels >= 1 && f->head.nchannels <= 255);
        EXPECT_TRUE(inside(f->settings, f->settings_size) && f->settings_size <= ovo_max_settings_size);
        EXPECT_TRUE(inside(f->userdata, f->userdata_size));
        // The codec name comes without a size, so the check is that it starts inside the datagram.
        EXPECT_TRUE(f->head.codec >= begin && f->head.codec < end);
    }
    if (const auto d = parse_data(g.data(), g.size()))
    {
        const ovo::data_packet& p = d->packet;
        EXPECT_TRUE(inside(p.data, p.size));
        EXPECT_TRUE(p.nframes >= 1 && p.nframes <= 64 && p.frame >= 0 && p.frame < p.nframes);
        // A frame is never larger than its block, and a block never larger than 64 frames of 4016
        // bytes, 257024 in all. A receiver may size its memory by these numbers.
        EXPECT_TRUE(p.size <= p.totalsize && p.totalsize <= 64 * 4016 && p.sequence >= 0 && d->salt >= 0);
    }
    if (const auto c = parse_compact(g.data(), g.size()))
    {
        // At least one byte: the empty block that a data message may announce has no compact form.
        EXPECT_TRUE(inside(c->packet.data, c->packet.size) && c->packet.size >= 1 && c->packet.size <= 4016);
    }
    (void)parse_ping(g.data(), g.size());
    (void)parse_format_request(g.data(), g.size());
    // A good request may still have no pairs; the loop then does nothing.
    if (const auto r = parse_resend_request(g.data(), g.size()))
    {
        for (const resend_pair q : r->pairs)
            EXPECT_TRUE(q.sequence >= 0 && q.frame >= -1 && q.frame < 64);
    }
    (void)parse_ping_reply(g.data(), g.size());
    (void)parse_invite(g.data(), g.size());
    (void)parse_uninvite(g.data(), g.size());
    if (const auto cc = parse_codecchange(g.data(), g.size()))
    {
        EXPECT_TRUE(inside(cc->settings, cc->settings_size) && cc->settings_size <= ovo_max_settings_size);
    }
    int32_t type, id;
    // The matcher writes a line to stderr for bad ids, so callers capture stderr around this
    // function. Its offset may be 0 here, and kind_of has to cope with that too.
    const int32_t offset = ovo_parse_pattern(g.data(), g.size(), &type, &id);
    (void)kind_of(g.data(), g.size(), offset);
}

/** Builds one well-formed message of every kind into (buffer, capacity). */
using builder = int32_t (*)(char*, int32_t);

// One builder per kind of message, with a second one where an optional argument changes the
// layout. The order is fixed: EveryCutIsAnError pairs the entries with its parsers by index.
const std::vector<builder>& every_builder()
{
    // The values are static so that the lambdas can use them without a capture; only a lambda
    // without captures converts to the plain function pointer type.
    static char frame[600];
    static const char settings[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    static const ovo_format head{ "opus", 2, 48000, 480 };
    static const resend_pair pairs[] = { { 1, -1 }, { 2, 5 } };
    static const ovo::time_tag t(100, 200);
    static const std::vector<builder> builders = {
        [](char* b, int32_t n) { return build_format(b, n, 1, 2, 3, head, settings, 8); },
        [](char* b, int32_t n) { return build_format(b, n, 1, 2, 3, head, settings, 8, "userdata", 8); },
        [](char* b, int32_t n) {
            ovo::data_packet p;
            p.sequence = 3;
            p.samplerate = 48000;
            p.channel = 0;
            p.totalsize = 1000;
            p.nframes = 2;
            p.frame = 0;
            p.data = frame;
            // The first of two frames: 520 of 1000 bytes. It must not exceed the 600 bytes of the
            // array.
            p.size = 520;
            return build_data(b, n, 1, 2, 3, p);
        },
        [](char* b, int32_t n) { return build_compact(b, n, 3, 4, std::nullopt, frame, 77); },
        [](char* b, int32_t n) { return build_compact(b, n, 3, 4, 48000.0, frame, 77); },
        [](char* b, int32_t n) { return build_ping(b, n, 1, 2, t); },
        [](char* b, int32_t n) { return build_format_request(b, n, 1, 2, 1); },
        [](char* b, int32_t n) { return build_resend_request(b, n, 1, 2, 3, pairs, 2); },
        [](char* b, int32_t n) { return build_ping_reply(b, n, 1, 2, t, t, 0); },
        [](char* b, int32_t n) { return build_invite(b, n, 1, 2, 1); },
        [](char* b, int32_t n) { return build_uninvite(b, n, 1, 2); },
        [](char* b, int32_t n) { return build_codecchange(b, n, 1, 2, head, settings, 8); },
    };
    return builders;
}

std::vector<bytes> every_message()
{
    char buf[ovo_message_buffer_size];
    std::vector<bytes> out;
    // All builders write to the same buffer, so each message is copied out before the next one
    // overwrites it.
    for (const builder build : every_builder())
        out.push_back(built(buf, build(buf, sizeof buf)));
    return out;
}

TEST(ProtocolSize, BuildersKnowTheirExactSize)
{
    // Each message builds into a buffer of exactly its size and gives 0, untouched
    // bytes beyond the buffer and no exception, one byte short of it.
    char buf[ovo_message_buffer_size + 8];
    for (const builder build : every_builder())
    {
        // The first build has ample room and only finds out the exact size, which then serves as
        // the capacity.
        const int32_t size = build(buf, ovo_message_buffer_size);
        ASSERT_GT(size, 0);
        const bytes expected = built(buf, size);
        // The fill value removes the previous message. The comparison below then also shows that
        // the builder writes its padding zeros itself instead of relying on a cleared buffer.
        std::memset(buf, 0x5a, sizeof buf);
        EXPECT_EQ(build(buf, size), size);
        EXPECT_EQ(built(buf, size), expected);
        // The first byte past the stated capacity must keep the fill value. The buffer is 8 bytes
        // longer than a message can be, so this index always exists.
        EXPECT_EQ(buf[size], 0x5a);
        std::memset(buf, 0x5a, sizeof buf);
        EXPECT_EQ(build(buf, size - 1), 0) << address_of(expected);
        // OSC sizes are multiples of 4, so this is the next smaller size a message could have.
        EXPECT_EQ(build(buf, size - 4), 0) << address_of(expected);
        EXPECT_EQ(buf[size - 1], 0x5a);
    }
}

TEST(ProtocolHostile, EveryCutIsAnError)
{
    using parser = bool (*)(const char*, int32_t);
    // One parser per entry of every_builder, in the same order; format and compact appear twice
    // because they have two builders each. A new builder needs its parser at the same place here.
    const parser parsers[] = {
        [](const char* m, int32_t n) { return parse_format(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_format(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_data(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_compact(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_compact(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_ping(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_format_request(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_resend_request(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_ping_reply(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_invite(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_uninvite(m, n).ok(); },
        [](const char* m, int32_t n) { return parse_codecchange(m, n).ok(); },
    };
    const std::vector<bytes> messages = every_message();
    // Catches a builder without a parser, or the reverse. It cannot notice two entries in a
    // different order; the check of the whole message below does that where the layouts differ.
    ASSERT_EQ(messages.size(), std::size(parsers));
    testing::internal::CaptureStderr();  // ovo_parse_pattern reports cut ids
    for (size_t k = 0; k < messages.size(); ++k)
    {
        const bytes& m = messages[k];
        // An empty message would let the loop over the cuts run zero times and pass.
        ASSERT_GT(m.size(), 0u) << k;
        {
            const guarded whole(m);
            // The uncut message has to parse, otherwise the refusals that follow would prove
            // nothing.
            EXPECT_TRUE(parsers[k](whole.data(), whole.size())) << k;
        }
        // Every length from 0 to one byte short, multiples of 4 included, where the size alone
        // gives nothing away and the tags promise arguments that are no longer there.
        for (size_t cut = 0; cut < m.size(); ++cut)
        {
            const guarded g(m.data(), cut);
            EXPECT_FALSE(parsers[k](g.data(), g.size())) << address_of(m) << " " << tags_of(m) << " cut at " << cut;
            // The cut is also given to the parsers of the other kinds, since a receiver cannot
            // know that the address fits the arguments.
            parse_everything(g);
        }
    }
    // The parsers themselves stay quiet; only the address matcher may have spoken.
    const std::string log = testing::internal::GetCapturedStderr();
    // Walks the captured text line by line. Each must begin with the matcher's 25-character
    // prefix, so output from any parser fails; an empty log passes.
    size_t line = 0;
    while (line < log.size())
    {
        EXPECT_EQ(log.compare(line, 25, "ovo_parsepattern: bad ID "), 0) << log.substr(line, 80);
        line = log.find('\n', line);
        // Text without a closing line break ends the loop rather than searching from the same
        // place again.
        line = line == std::string::npos ? log.size() : line + 1;
    }
}

TEST(ProtocolHostile, SingleByteMutationsNeverBreakTheBounds)
{
    // Every byte of every message set to values that upset counts, signs, tags and terminators.
    testing::internal::CaptureStderr();  // ovo_parse_pattern reports bad ids
    for (const bytes& original : every_message())
    {
        for (size_t at = 0; at < original.size(); ++at)
        {
            // In the first byte of a big-endian number, 0xff and 0x80 make it negative and 0x7f
            // makes it huge. A zero ends a string early or cuts the tags, and the letters turn one
            // argument type into another.
            for (const char value : { char(0x00), char(0xff), char(0x80), char(0x7f), char(0x01), 'b', 's', 'd' })
            {
                // A fresh copy each time, so exactly one byte differs from a valid message.
                bytes m = original;
                m[at] = value;
                const guarded g(m);
                // Whether a changed message is accepted is left open, as many changes only alter a
                // value. What counts is that accepted records keep their ranges and no read leaves
                // the datagram.
                parse_everything(g);
            }
        }
    }
    // The text is dropped, but the call is needed: it ends the capture, and the next test could
    // not start its own otherwise.
    testing::internal::GetCapturedStderr();
}

TEST(ProtocolHostile, StringPaddingThatIsNotZero)
{
    // oscpack looks for a string's terminator only in the last byte of each word, so a string
    // whose padding is not zero runs on into the following arguments. A codec change whose
    // codec name "opus" has such padding, with a blob that then seemed to end past the datagram,
    // once let the settings point outside it (found by the source's fuzz target).
    const unsigned char row[] = {
        '/', 'o', 'v', 'o', '/', 's', 'r', 'c', '/', '1', '/', 'c', 'o', 'd', 'e', 'c',
        'c', 'h', 'a', 'n', 'g', 'e', 0, 0, ',', 'i', 'i', 'i', 'i', 's', 'b', 0,
        0, 0, 0, 9, 0, 0, 0, 2, 8, 0, 0xbb, 0x80, 0, 0, 3, 0xc0,
        'o', 'p', 'u', 's', 0, 0, 0, 0x10, 0, 0, 0, 0x10,
        0, 0, 0xfa, 0, 0, 0, 0, 0xfb, 0xe3, 0, 0x0b, 0xba, 0, 0, 8, 1 };
    const guarded g(reinterpret_cast<const char*>(row), sizeof row);
    testing::internal::CaptureStderr();
    // Refusing the message and accepting it with settings inside the datagram both pass; a range
    // that leaves it fails.
    parse_everything(g);
    testing::internal::GetCapturedStderr();
}

// The defaults are a valid middle frame, 432 bytes of a block of 1000 in three frames. A row
// changes only what it tests, so its result can be traced to that change.
struct data_fields
{
    int32_t id = 1, salt = 2, sequence = 3;
    double rate = 48000;
    int32_t channel = 0, total = 1000, nframes = 3, frame = 1;
    int32_t size = 432;
};

bytes data_message_bytes(const data_fields& f)
{
    // Written with oscpack directly, because build_data refuses some of these values and would
    // return 0 instead of the message needed here.
    return osc_message("/ovo/sink/1/data", [&](auto& s) {
        s << f.id << f.salt << f.sequence << f.rate << f.channel << f.total << f.nframes << f.frame
          << osc::Blob(zeros, f.size);
    });
}

TEST(ProtocolHostile, DataFrameFields)
{
    struct row
    {
        const char* name;
        data_fields fields;
        parse_error expect;
    };
    // Applies a change to a copy of the defaults and returns it. The change takes the fields by
    // reference; taken by value, it would have no effect.
    auto with = [](auto change) { data_fields f; change(f); return f; };
    // Rows keep the other fields consistent where they can. The last frame holds 1000 - 2 * 432 =
    // 136 bytes. With 65 frames the total is 65 * 400, so only the count is wrong. Frame 1 of size
    // 432 in a block of 600 would end at 864, past the block, although the size and the total are
    // each acceptable alone.
    const row rows[] = {
        { "middle frame", data_fields{}, parse_error::none },
        { "last frame holds the rest", with([](auto& f) { f.frame = 2; f.size = 136; }), parse_error::none },
        { "single frame of 4016", with([](auto& f) { f.nframes = 1; f.frame = 0; f.total = 4016; f.size = 4016; }), parse_error::none },
        { "64 frames", with([](auto& f) { f.nframes = 64; f.frame = 63; f.total = 64 * 4016; f.size = 4016; }), parse_error::none },
        { "empty marker", with([](auto& f) { f.nframes = 1; f.frame = 0; f.total = 0; f.size = 0; }), parse_error::none },
        { "negative id is the caller's to report", with([](auto& f) { f.id = -3; }), parse_error::none },
        { "no rate given", with([](auto& f) { f.rate = 0; }), parse_error::none },
        { "negative salt", with([](auto& f) { f.salt = -1; }), parse_error::out_of_range },
        { "negative sequence", with([](auto& f) { f.sequence = -1; }), parse_error::out_of_range },
        { "NaN rate", with([](auto& f) { f.rate = std::nan(""); }), parse_error::out_of_range },
        { "infinite rate", with([](auto& f) { f.rate = HUGE_VAL; }), parse_error::out_of_range },
        { "negative rate", with([](auto& f) { f.rate = -48000; }), parse_error::out_of_range },
        { "onset beyond int16", with([](auto& f) { f.channel = 40000; }), parse_error::out_of_range },
        { "onset INT32_MAX", with([](auto& f) { f.channel = INT32_MAX; }), parse_error::out_of_range },
        { "no frames", with([](auto& f) { f.nframes = 0; f.frame = 0; }), parse_error::out_of_range },
        { "65 frames", with([](auto& f) { f.nframes = 65; f.total = 65 * 400; f.size = 400; }), parse_error::out_of_range },
        { "frame index = count", with([](auto& f) { f.frame = 3; }), parse_error::out_of_range },
        { "frame index -1", with([](auto& f) { f.frame = -1; }), parse_error::out_of_range },
        { "negative total", with([](auto& f) { f.total = -1000; }), parse_error::out_of_range },
        { "total beyond frames x 4016", with([](auto& f) { f.total = 3 * 4016 + 1; }), parse_error::out_of_range },
        { "total beyond 64 x 4016", with([](auto& f) { f.nframes = 64; f.frame = 0; f.total = 64 * 4016 + 4; }), parse_error::out_of_range },
        { "frame larger than the block", with([](auto& f) { f.total = 400; f.frame = 2; }), parse_error::out_of_range },
        { "frame larger than 4016", with([](auto& f) { f.size = 4017; f.total = 3 * 4017; }), parse_error::out_of_range },
        { "middle frame past the block end", with([](auto& f) { f.total = 600; f.size = 432; f.frame = 1; }), parse_error::out_of_range },
        { "marker with bytes", with([](auto& f) { f.total = 0; f.size = 4; }), parse_error::out_of_range },
    };
    for (const row& r : rows)
    {
        const bytes m = data_message_bytes(r.fields);
        const guarded g(m);
        const auto d = parse_data(g.data(), g.size());
        // The error code and its text can be read without a good record; only the fields need one.
        EXPECT_EQ(d.error, r.expect) << r.name << ": " << d.text;
        if (r.expect != parse_error::none)
        {
            // Each refusal has to say why, as the text is what a receiver can put in its log.
            EXPECT_STRNE(d.text, "") << r.name;
        }
    }
}

TEST(ProtocolHostile, MalformedAndOutOfRangeRows)
{
    using parser = parse_error (*)(const char*, int32_t);
    // The parsers return different record types. Reducing each to its error code gives them one
    // signature, so a single table can hold them all.
    const parser format = [](const char* m, int32_t n) { return parse_format(m, n).error; };
    const parser data = [](const char* m, int32_t n) { return parse_data(m, n).error; };
    const parser compact = [](const char* m, int32_t n) { return parse_compact(m, n).error; };
    const parser resend = [](const char* m, int32_t n) { return parse_resend_request(m, n).error; };
    const parser reply = [](const char* m, int32_t n) { return parse_ping_reply(m, n).error; };
    const parser invite = [](const char* m, int32_t n) { return parse_invite(m, n).error; };
    const parser codecchange = [](const char* m, int32_t n) { return parse_codecchange(m, n).error; };
    const parser ping = [](const char* m, int32_t n) { return parse_ping(m, n).error; };

    auto fmt = [](int32_t channels, int32_t rate, int32_t block, int32_t settings) {
        return osc_message("/ovo/sink/1/format", [=](auto& s) {
            // The version and salt are valid constants, so a row built with this helper can fail
            // only by the four values passed in.
            s << 1 << ovo_source_version << 2 << channels << rate << block << "pcm" << osc::Blob(zeros, settings);
        });
    };
    auto cc = [](int32_t channels, int32_t settings) {
        return osc_message("/ovo/src/1/codecchange", [=](auto& s) {
            s << 1 << channels << 48000 << 256 << "pcm" << osc::Blob(zeros, settings);
        });
    };
    auto compact_of = [](int32_t salt, int32_t size) {
        return osc_message("/d", [=](auto& s) { s << salt << 1 << osc::Blob(zeros, size); });
    };
    // A valid data message whose frame blob claims more bytes than the datagram holds.
    auto lying_blob = [](uint32_t count) {
        bytes m = data_message_bytes(data_fields{});
        // Seven integers and a double come before the blob: 28 + 8 = 36 bytes, which is where its
        // count stands.
        const size_t at = arguments_at(m) + 36;
        // Big-endian, highest byte first. The largest counts test the arithmetic: 0xfffffffc plus
        // the 4 bytes of the count itself is 0 in 32 bits, so a sum of that width would seem to
        // fit.
        m[at] = char(count >> 24); m[at + 1] = char(count >> 16); m[at + 2] = char(count >> 8); m[at + 3] = char(count);
        return m;
    };
    // The settings blob of a format message with user data claims to swallow the user data.
    auto lying_settings = []() {
        bytes m = osc_message("/ovo/sink/1/format", [](auto& s) {
            s << 1 << ovo_source_version << 2 << 2 << 48000 << 256 << "pcm" << osc::Blob(zeros, 4) << osc::Blob(zeros, 4);
        });
        // Six integers and the padded "pcm" take 24 + 4 = 28 bytes, so the settings count starts
        // here; its lowest byte is at + 3.
        const size_t at = arguments_at(m) + 28;
        m[at + 3] = 16;  // 4 + 4 + 8 bytes would be needed, 12 remain
        return m;
    };

    bytes bundle;
    {
        char buf[256];
        osc::OutboundPacketStream s(buf, sizeof buf);
        // The invitation inside is well formed. It is refused because the datagram begins with the
        // bundle header and not with an address: the parsers take single messages only.
        s << osc::BeginBundle(1) << osc::BeginMessage("/ovo/src/1/invite") << 1 << 0 << osc::EndMessage << osc::EndBundle;
        bundle.assign(buf, buf + s.Size());
    }

    struct row
    {
        const char* name;
        bytes message;
        parser parse;
        parse_error expect;
    };
    // The two errors are kept apart: malformed means the bytes do not have the structure or
    // argument types expected, out_of_range that they do but a value is not allowed. A string for
    // the frame is malformed, frame 64 is out of range. Valid rows at the limits, such as 255
    // channels or 256 bytes of settings, show that a limit is not one too low.
    const row rows[] = {
        { "format ok", fmt(2, 48000, 256, 4), format, parse_error::none },
        { "format 255 channels", fmt(255, 48000, 256, 4), format, parse_error::none },
        { "format 0 channels", fmt(0, 48000, 256, 4), format, parse_error::out_of_range },
        { "format 256 channels", fmt(256, 48000, 256, 4), format, parse_error::out_of_range },
        { "format rate 0", fmt(2, 0, 256, 4), format, parse_error::out_of_range },
        { "format block 0", fmt(2, 48000, 0, 4), format, parse_error::out_of_range },
        { "format settings 256", fmt(2, 48000, 256, 256), format, parse_error::none },
        { "format settings 257", fmt(2, 48000, 256, 257), format, parse_error::out_of_range },
        { "format negative salt",
          osc_message("/ovo/sink/1/format", [](auto& s) { s << 1 << ovo_source_version << -2 << 2 << 48000 << 256 << "pcm" << osc::Blob(zeros, 4); }),
          format, parse_error::out_of_range },
        { "format codec as int",
          osc_message("/ovo/sink/1/format", [](auto& s) { s << 1 << ovo_source_version << 2 << 2 << 48000 << 256 << 7 << osc::Blob(zeros, 4); }),
          format, parse_error::malformed },
        { "format rate as float",
          osc_message("/ovo/sink/1/format", [](auto& s) { s << 1 << ovo_source_version << 2 << 2 << 48000.0f << 256 << "pcm" << osc::Blob(zeros, 4); }),
          format, parse_error::malformed },
        { "format without settings",
          osc_message("/ovo/sink/1/format", [](auto& s) { s << 1 << ovo_source_version << 2 << 2 << 48000 << 256 << "pcm"; }),
          format, parse_error::malformed },
        { "format settings blob swallows user data", lying_settings(), format, parse_error::malformed },
        { "data rate as int",
          osc_message("/ovo/sink/1/data", [](auto& s) { s << 1 << 2 << 3 << 48000 << 0 << 4 << 1 << 0 << osc::Blob(zeros, 4); }),
          data, parse_error::malformed },
        { "data blob count past the end", lying_blob(1000), data, parse_error::malformed },
        { "data blob count 0x7fffffff", lying_blob(0x7fffffffu), data, parse_error::malformed },
        { "data blob count 0x80000000", lying_blob(0x80000000u), data, parse_error::malformed },
        { "data blob count 0xfffffffc", lying_blob(0xfffffffcu), data, parse_error::malformed },
        { "data tags claim a blob with no bytes left", bytes{ '/', 'd', 0, 0, ',', 'i', 'i', 'b', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1 },
          compact, parse_error::malformed },
        { "compact ok", compact_of(1, 4016), compact, parse_error::none },
        { "compact empty", compact_of(1, 0), compact, parse_error::out_of_range },
        { "compact 4017 bytes", compact_of(1, 4017), compact, parse_error::out_of_range },
        { "compact negative salt", compact_of(-1, 4), compact, parse_error::out_of_range },
        { "compact rate as string",
          osc_message("/d", [](auto& s) { s << 1 << 2 << "fast" << osc::Blob(zeros, 4); }), compact, parse_error::malformed },
        { "compact NaN rate",
          osc_message("/d", [](auto& s) { s << 1 << 2 << std::nan("") << osc::Blob(zeros, 4); }), compact, parse_error::out_of_range },
        { "resend odd argument",
          osc_message("/ovo/src/1/data", [](auto& s) { s << 1 << 2 << 3 << -1 << 4; }), resend, parse_error::malformed },
        { "resend string pair",
          osc_message("/ovo/src/1/data", [](auto& s) { s << 1 << 2 << 3 << "x"; }), resend, parse_error::malformed },
        { "resend frame -2",
          osc_message("/ovo/src/1/data", [](auto& s) { s << 1 << 2 << 3 << -2; }), resend, parse_error::out_of_range },
        { "resend frame 64",
          osc_message("/ovo/src/1/data", [](auto& s) { s << 1 << 2 << 3 << 64; }), resend, parse_error::out_of_range },
        { "resend negative sequence",
          osc_message("/ovo/src/1/data", [](auto& s) { s << 1 << 2 << 3 << 0 << -3 << 0; }), resend, parse_error::out_of_range },
        { "resend negative salt",
          osc_message("/ovo/src/1/data", [](auto& s) { s << 1 << -2; }), resend, parse_error::out_of_range },
        { "ping reply negative count",
          osc_message("/ovo/src/1/ping", [](auto& s) { s << 1 << osc::TimeTag(1) << osc::TimeTag(2) << -1; }), reply, parse_error::out_of_range },
        { "ping reply int for tag",
          osc_message("/ovo/src/1/ping", [](auto& s) { s << 1 << 1 << osc::TimeTag(2) << 0; }), reply, parse_error::malformed },
        { "ping without tag", osc_message("/ovo/sink/1/ping", [](auto& s) { s << 1; }), ping, parse_error::malformed },
        { "ping no arguments", osc_message("/ovo/sink/1/ping", [](auto&) {}), ping, parse_error::malformed },
        { "invite string flags",
          osc_message("/ovo/src/1/invite", [](auto& s) { s << 1 << "x"; }), invite, parse_error::malformed },
        { "codecchange ok", cc(2, 4), codecchange, parse_error::none },
        { "codecchange 0 channels", cc(0, 4), codecchange, parse_error::out_of_range },
        { "codecchange settings 300", cc(2, 300), codecchange, parse_error::out_of_range },
        { "size not a multiple of 4", bytes{ '/', 'o', 'v', 'o', 0, 0, 0, 0, ',', 'i', 0, 0, 0, 0, 0, 1, 0 }, ping, parse_error::malformed },
        { "unterminated address", bytes{ '/', 'o', 'v', 'o', '/', 's', 'r', 'c' }, invite, parse_error::malformed },
        { "no type tags", bytes{ '/', 'a', 0, 0, 0, 0, 0, 1 }, invite, parse_error::malformed },
        { "unknown type tag", bytes{ '/', 'a', 0, 0, ',', 'i', 'Q', 0, 0, 0, 0, 1, 0, 0, 0, 1 }, invite, parse_error::malformed },
        { "a bundle", bundle, invite, parse_error::malformed },
    };
    testing::internal::CaptureStderr();  // the address matcher reports the cut address
    for (const row& r : rows)
    {
        const guarded g(r.message);
        EXPECT_EQ(r.parse(g.data(), g.size()), r.expect) << r.name;
        // Each row also goes to the parsers of the other kinds, including those whose address or
        // arguments do not match.
        parse_everything(g);
    }
    testing::internal::GetCapturedStderr();
}

TEST(ProtocolHostile, ErrorTextNamesTheFault)
{
    // The string stands where the sample rate belongs, and the later arguments are absent as well.
    // The fault met first, in argument order, decides the text.
    const bytes m = osc_message("/ovo/sink/1/format", [](auto& s) { s << 1 << ovo_source_version << 2 << 2 << "x"; });
    const auto f = parse_format(m.data(), int32_t(m.size()));
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error, parse_error::malformed);
    EXPECT_STREQ(f.text, "wrong argument type");

    const bytes short_msg = osc_message("/ovo/src/1/ping", [](auto& s) { s << 1; });
    const auto r = parse_ping_reply(short_msg.data(), int32_t(short_msg.size()));
    // Here the id is fine and the message simply ends, so the text differs from the one for a
    // wrong type. Both strings are compared in full; changing the wording means changing this
    // test.
    EXPECT_STREQ(r.text, "missing argument");
}

} // namespace
