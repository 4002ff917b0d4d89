// The wire form of the engine's peer messages ("/vl/..."): the exact bytes the writers give,
// round trips through the reader, the datagrams the reader must refuse, the recognition of the
// address by its leading characters, the time tags and the size limits of the writers.
#include "PeerMessage.h"

#include "guarded_bytes.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = PeerMessage::Bytes;
using Kind = PeerMessage::Kind;

/** Composes expected datagrams by the OSC rules, independently of the writers: strings
    NUL-terminated and padded with NULs to four bytes, numbers big-endian, blobs as a length and
    the bytes padded to four. */
struct Wire
{
    // Writes at least one NUL even when the text already fills its four bytes, so "abc" takes 4
    // bytes, "abcd" takes 8 and an empty string is four NULs. Padding is measured on the whole
    // buffer, not on this string, so the result is right only if what was appended before ended on
    // a multiple of four.
    Wire& str (std::string_view s)
    {
        b.insert (b.end(), s.begin(), s.end());
        // A do loop rather than a while: the terminator is part of the format, and a while loop
        // would leave it out for texts of 4, 8 or 12 letters.
        do b.push_back ('\0'); while (b.size() % 4 != 0);
        return *this;
    }
    // Shifts instead of copying memory, so the bytes come out most significant first on a host of
    // either byte order: 0x42f10000 gives 42 f1 00 00.
    Wire& u32 (uint32_t v)
    {
        // The counter is signed because the loop ends when it falls below zero, after the shifts
        // 24, 16, 8 and 0.
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back ((char) (unsigned char) (v >> shift));
        return *this;
    }
    // The high half goes first, which makes the eight bytes big-endian as a whole. A time tag
    // therefore has its seconds before its fraction.
    Wire& u64 (uint64_t v) { return u32 ((uint32_t) (v >> 32)).u32 ((uint32_t) v); }
    // Sends the bit pattern of the float, not its value converted to an integer: 120.5 becomes
    // 0x42f10000, not 120.
    Wire& f32 (float f)
    {
        uint32_t v = 0;
        // Copying the bytes is the defined way to see the bits of a float; reading it through a
        // uint32_t pointer would break the aliasing rules.
        std::memcpy (&v, &f, sizeof (v));
        return u32 (v);
    }
    // The length counts the bytes without their padding, so a reader can tell content from filler.
    // An empty blob is just the four zero bytes of its length.
    Wire& blob (std::string_view s)
    {
        u32 ((uint32_t) s.size());
        b.insert (b.end(), s.begin(), s.end());
        // Unlike a string, a blob has no terminator, so this loop may run zero times: 7 bytes get
        // one NUL, 4 bytes get none.
        while (b.size() % 4 != 0)
            b.push_back ('\0');
        return *this;
    }
    /** Bytes as they are, no padding. */
    Wire& raw (std::string_view s)
    {
        // May leave the buffer off the four byte grid, which is how the tables below make
        // datagrams of a wrong size or strings that end without a NUL.
        b.insert (b.end(), s.begin(), s.end());
        return *this;
    }
    // The appending methods return a reference to the same object, so a chain that starts at a
    // temporary ends in this member. It must be copied or compared within the same expression,
    // before the temporary goes.
    Bytes b;
};

// Takes the length from the view. A plain literal ends at its first NUL, so callers whose bytes
// contain NULs build the view with an explicit length.
Bytes bytesOf (std::string_view s) { return Bytes (s.begin(), s.end()); }

// Makes a datagram legible in a failure message: letters stay as they are, and NULs and high bytes
// appear as \x00 or \xf1. A backslash in the data is not escaped, so the text is for reading and
// can't be turned back into bytes with certainty.
std::string printable (const Bytes& b)
{
    std::string out;
    for (char c : b)
    {
        // Where char is signed, a byte such as 0xf1 is negative; without this conversion it would
        // be printed as fffffff1 instead of f1.
        const auto u = (unsigned char) c;
        if (u >= 32 && u < 127)
            out += c;
        else
        {
            // Four characters and the terminator are needed, since an unsigned char never takes
            // more than two hex digits.
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02x", u);
            out += hex;
        }
    }
    return out;
}

/** The reader on a copy whose last byte is the last readable one: a read past the end crashes.
    Only for the answer's presence: its texts pointed into the copy, which is gone. */
std::optional<PeerMessage::Parsed> parseGuarded (const Bytes& b)
{
    test_support::guarded g (b);
    return PeerMessage::parse (g.data(), g.size());
}

// Same guarded copy as above, but the answer is a plain value that points nowhere, so it may be
// used after the copy is gone.
std::optional<Kind> kindGuarded (const Bytes& b)
{
    test_support::guarded g (b);
    return PeerMessage::kindOf (g.data(), g.size());
}

// Eight different bytes with the top bit set, so a swapped byte order, exchanged halves or a sign
// extension changes the result.
constexpr uint64_t someTag = 0xe8f1a2b3c4d5e6f7ull;
// Differs from the other tag in both halves, so a message that exchanges its two times can't pass.
constexpr uint64_t otherTag = 0x0000000100000002ull;

// The first byte is a literal of its own because the C after it is a hex digit and would be drawn
// into the escape. The 19 bytes include the NUL that ends the literal. They hold NULs inside,
// which shows that the length is used and not a terminator, and as a blob they need one byte of
// padding.
const std::string layoutBytes ("\x0e" "ChannelLayouts\0\x01\x00", 19);   // arbitrary bytes for a blob
const std::string pinfoJson = R"({"inlat":2.666667,"outlat":2.666667,"rec":false,"jitbuf":30.0})";
const std::string latinfoJson = R"([{"srcname":"bob","destname":"alice","latms":12.5}])";
const std::string groupJson = R"({"user":"alice","group":"room","group_pass":"pw","public":true,"others":["bob"]})";
} // namespace

//==============================================================================
// The byte layouts the messages have on the wire.

TEST (PeerMessageLayout, RequestForLatencyInfoIsTwentyBytes)
{
    const auto m = PeerMessage::reqlatinfo();
    ASSERT_TRUE (m.has_value());
    // The address has 14 letters and is padded to 16. A message without arguments still carries a
    // type tag string, a lone comma padded to 4, which gives 20.
    EXPECT_EQ (*m, bytesOf (std::string_view ("/vl/reqlatinfo\0\0,\0\0\0", 20)));
}

TEST (PeerMessageLayout, ChatOfFiveStringsIsTwelvePlusEightPlusFourEach)
{
    const auto m = PeerMessage::chat ("g", "me", "", "", "hi");
    ASSERT_TRUE (m.has_value());
    ASSERT_EQ (m->size(), 40u);
    // The size is given by hand because the view would otherwise stop at the first NUL of the
    // address. The empty strings still take four bytes each, so 12 + 8 + 5 × 4 = 40.
    const std::string_view expected ("/vl/chat\0\0\0\0"   // address, 12
                                     ",sssss\0\0"         // type tags, 8
                                     "g\0\0\0"
                                     "me\0\0"
                                     "\0\0\0\0"
                                     "\0\0\0\0"
                                     "hi\0\0", 40);
    EXPECT_EQ (*m, bytesOf (expected)) << printable (*m);
}

TEST (PeerMessageLayout, LatencySuggestionHasTheUserPaddedThenABigEndianFloat)
{
    // 120.5 is 0x42f10000 as an IEEE float.
    const auto m = PeerMessage::suggestlat ("alice", 120.5f);
    ASSERT_TRUE (m.has_value());
    // 16 bytes of address, 4 of type tags, 8 for "alice" with its NUL and padding, and 4 for the
    // float make 32.
    EXPECT_EQ (*m, bytesOf (std::string_view ("/vl/suggestlat\0\0" ",sf\0" "alice\0\0\0" "\x42\xf1\x00\x00", 32)))
        << printable (*m);

    // The user name always has its NUL, so four letters take eight bytes.
    struct Case { const char* user; size_t size; };
    // The fixed part is 16 + 4 + 4 = 24 bytes. The name adds 4 for zero to three letters, 8 for
    // four to seven and 12 for eight, so the rows stand on both sides of each step.
    for (const auto& c : { Case { "", 28 }, Case { "abc", 28 }, Case { "abcd", 32 }, Case { "abcdefg", 32 }, Case { "abcdefgh", 36 } })
    {
        const auto s = PeerMessage::suggestlat (c.user, 1.0f);
        ASSERT_TRUE (s.has_value());
        EXPECT_EQ (s->size(), c.size) << "user \"" << c.user << "\"";
        EXPECT_EQ (*s, Wire().str ("/vl/suggestlat").str (",sf").str (c.user).f32 (1.0f).b) << printable (*s);
    }
}

TEST (PeerMessageLayout, BlockedInfoCarriesTheFlagAsTypeTagTOrF)
{
    struct Case { bool blocked; std::string_view expected; };
    // In OSC the tags T and F have no argument bytes: the value is the tag itself. Both messages
    // are thus 16 + 4 + 4 = 24 bytes long and differ in a single byte.
    for (const auto& c : { Case { true, std::string_view ("/vl/blockedinfo\0" ",sT\0" "bob\0", 24) },
                           Case { false, std::string_view ("/vl/blockedinfo\0" ",sF\0" "bob\0", 24) } })
    {
        const auto m = PeerMessage::blockedinfo ("bob", c.blocked);
        ASSERT_TRUE (m.has_value());
        EXPECT_EQ (*m, bytesOf (c.expected)) << printable (*m);
    }
}

TEST (PeerMessageLayout, GroupSuggestionIsABlobOfBigEndianLengthAndPaddedJson)
{
    const auto m = PeerMessage::suggestgroup (R"({"a":1})");
    ASSERT_TRUE (m.has_value());
    // The length field says 7, the size of the JSON, although 8 bytes follow it: the last one is
    // padding and not part of the content.
    EXPECT_EQ (*m, bytesOf (std::string_view ("/vl/suggestgroup\0\0\0\0"   // 20
                                              ",b\0\0"                      // 4
                                              "\0\0\0\x07"                  // length 7
                                              "{\"a\":1}\0", 36)))
        << printable (*m);

    // A length that is a multiple of four gets no padding at all.
    const auto four = PeerMessage::suggestgroup ("[12]");
    ASSERT_TRUE (four.has_value());
    // 20 + 4 + 4 + 4: address, type tags, length and the four bytes of content.
    EXPECT_EQ (four->size(), 32u);
}

// Compares the writers with datagrams composed separately by Wire, so a mistake in the padding or
// byte order of the writers is not repeated in the expectation.
TEST (PeerMessageLayout, EveryOtherWriterFollowsTheOscRules)
{
    struct Case { const char* name; std::optional<Bytes> written; Bytes expected; };
    // The stream ids are negative on purpose: -5 must go out in two's complement as fffffffb, and
    // the smallest value as 80000000. The last row also has an empty blob, of which only the zero
    // length is written.
    const Case cases[] = {
        { "ping", PeerMessage::ping (someTag), Wire().str ("/vl/ping").str (",t").u64 (someTag).b },
        { "pngack", PeerMessage::pngack (someTag, otherTag), Wire().str ("/vl/pngack").str (",tt").u64 (someTag).u64 (otherTag).b },
        { "pinfo", PeerMessage::pinfo (pinfoJson), Wire().str ("/vl/pinfo").str (",b").blob (pinfoJson).b },
        { "latinfo", PeerMessage::latinfo (latinfoJson), Wire().str ("/vl/latinfo").str (",b").blob (latinfoJson).b },
        { "clayinfo", PeerMessage::clayinfo (-5, layoutBytes.data(), layoutBytes.size()),
          Wire().str ("/vl/clayinfo").str (",ib").u32 ((uint32_t) -5).blob (layoutBytes).b },
        { "clayinfo min", PeerMessage::clayinfo (std::numeric_limits<int32_t>::min(), "", 0),
          Wire().str ("/vl/clayinfo").str (",ib").u32 (0x80000000u).u32 (0).b },
    };
    for (const auto& c : cases)
    {
        // Must come before the comparisons, which dereference the optional. It leaves the test at
        // the first writer that returns nothing.
        ASSERT_TRUE (c.written.has_value()) << c.name;
        EXPECT_EQ (*c.written, c.expected) << c.name << ": " << printable (*c.written);
        EXPECT_EQ (c.written->size() % 4, 0u) << c.name;
    }
}

//==============================================================================
// Round trips: what every writer writes, the reader reads back.

namespace
{
// One valid message with what the reader should find in it. The bytes stay optional so that a
// writer's failure is reported under the row's name rather than dereferenced while the table is
// built.
struct RoundTrip
{
    const char* name;
    std::optional<Bytes> bytes;
    Kind kind;
    // Must be called while the datagram that was parsed still exists, because the texts it
    // compares are views into it.
    std::function<void (const PeerMessage::Parsed&)> check;
};

// Feeds two tests: the one that reads each message back and the one that cuts each message at
// every length. A new row is therefore also a claim that no shorter piece of it parses.
std::vector<RoundTrip> roundTrips()
{
    // The check for the long chat captures this by copy, since it runs after this function has
    // returned.
    const std::string longText (3000, 'x');
    return {
        { "ping", PeerMessage::ping (someTag), Kind::ping, [] (auto& p) { EXPECT_EQ (p.time1, someTag); } },
        { "pngack", PeerMessage::pngack (someTag, otherTag), Kind::pngack, [] (auto& p) {
              EXPECT_EQ (p.time1, someTag);
              EXPECT_EQ (p.time2, otherTag);
          } },
        { "pinfo", PeerMessage::pinfo (pinfoJson), Kind::pinfo, [] (auto& p) { EXPECT_EQ (p.blob, pinfoJson); } },
        { "pinfo empty", PeerMessage::pinfo (""), Kind::pinfo, [] (auto& p) { EXPECT_TRUE (p.blob.empty()); } },
        { "clayinfo", PeerMessage::clayinfo (7, layoutBytes.data(), layoutBytes.size()), Kind::clayinfo, [] (auto& p) {
              EXPECT_EQ (p.streamId, 7);
              EXPECT_EQ (p.blob, layoutBytes);
          } },
        { "clayinfo negative", PeerMessage::clayinfo (std::numeric_limits<int32_t>::min(), "ab", 2), Kind::clayinfo, [] (auto& p) {
              // The smallest value uses the sign bit, so an id read as unsigned or cut to fewer
              // bits would not compare equal.
              EXPECT_EQ (p.streamId, std::numeric_limits<int32_t>::min());
              EXPECT_EQ (p.blob, "ab");
          } },
        { "chat", PeerMessage::chat ("g", "me", "bob|carol", "t", "hi there"), Kind::chat, [] (auto& p) {
              EXPECT_EQ (p.strings[0], "g");
              EXPECT_EQ (p.strings[1], "me");
              // The separator inside the text comes back untouched: the reader hands over the
              // whole string and doesn't split it.
              EXPECT_EQ (p.strings[2], "bob|carol");
              EXPECT_EQ (p.strings[3], "t");
              EXPECT_EQ (p.strings[4], "hi there");
          } },
        { "chat empty strings", PeerMessage::chat ("", "", "", "", ""), Kind::chat, [] (auto& p) {
              // Five empty strings leave only NULs after the type tags. Each must use up its own
              // four bytes, or the later ones would be read from the wrong place.
              for (auto& s : p.strings)
                  EXPECT_TRUE (s.empty());
          } },
        { "chat long", PeerMessage::chat ("grp", "me", "", "", longText), Kind::chat, [longText] (auto& p) {
              EXPECT_EQ (p.strings[4], longText);
          } },
        { "chat utf8", PeerMessage::chat ("B\xc3\xbchne", "J\xc3\xb6rg", "", "", "\xe2\x99\xab"), Kind::chat, [] (auto& p) {
              // Bytes above 0x7f must pass unchanged, also where char is signed.
              EXPECT_EQ (p.strings[0], "B\xc3\xbchne");
              EXPECT_EQ (p.strings[1], "J\xc3\xb6rg");
              EXPECT_EQ (p.strings[4], "\xe2\x99\xab");
          } },
        { "reqlatinfo", PeerMessage::reqlatinfo(), Kind::reqlatinfo, [] (auto&) {} },
        { "latinfo", PeerMessage::latinfo (latinfoJson), Kind::latinfo, [] (auto& p) { EXPECT_EQ (p.blob, latinfoJson); } },
        { "suggestlat", PeerMessage::suggestlat ("alice", 87.25f), Kind::suggestlat, [] (auto& p) {
              EXPECT_EQ (p.strings[0], "alice");
              // 87.25 has an exact binary form and the bits travel unchanged, so exact equality is
              // right here.
              EXPECT_EQ (p.latencyMs, 87.25f);
          } },
        { "suggestlat nan", PeerMessage::suggestlat ("a", std::nanf ("")), Kind::suggestlat, [] (auto& p) {
              // A NaN is unequal even to itself, so the equality used in the row above would fail.
              EXPECT_TRUE (std::isnan (p.latencyMs));   // read as written; the handler decides
          } },
        { "blockedinfo T", PeerMessage::blockedinfo ("bob", true), Kind::blockedinfo, [] (auto& p) {
              EXPECT_EQ (p.strings[0], "bob");
              EXPECT_TRUE (p.flag);
          } },
        { "blockedinfo F", PeerMessage::blockedinfo ("bob", false), Kind::blockedinfo, [] (auto& p) {
              EXPECT_EQ (p.strings[0], "bob");
              EXPECT_FALSE (p.flag);
          } },
        { "suggestgroup", PeerMessage::suggestgroup (groupJson), Kind::suggestgroup, [] (auto& p) { EXPECT_EQ (p.blob, groupJson); } },
    };
}
} // namespace

TEST (PeerMessageRoundTrip, EveryWriterIsReadBack)
{
    for (const auto& c : roundTrips())
    {
        // The expectations inside the checks carry no text of their own; this adds the row's name
        // to their failures.
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.bytes.has_value());
        // The kind found from the address alone must agree with the one the full parse gives
        // below.
        EXPECT_EQ (kindGuarded (*c.bytes), c.kind);
        // The parsed texts point into the datagram, which must outlive them.
        const test_support::guarded datagram (*c.bytes);
        // Parses in place rather than through parseGuarded, whose copy would be gone before the
        // check looks at the texts.
        const auto parsed = PeerMessage::parse (datagram.data(), datagram.size());
        ASSERT_TRUE (parsed.has_value()) << printable (*c.bytes);
        EXPECT_EQ (parsed->kind, c.kind);
        c.check (*parsed);
    }
}

TEST (PeerMessageRoundTrip, ArgumentsAfterTheExpectedOnesAreIgnored)
{
    // The time tag comes first and an int of 99 follows, both announced in the type tags. The
    // datagram is well formed, and a reader that demanded exactly ",t" would refuse it.
    const auto ping = Wire().str ("/vl/ping").str (",ti").u64 (someTag).u32 (99).b;
    const test_support::guarded datagram (ping);
    const auto parsed = PeerMessage::parse (datagram.data(), datagram.size());
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->time1, someTag);

    // The same for a message that expects no arguments at all: the extra string must not make it
    // invalid.
    const auto request = Wire().str ("/vl/reqlatinfo").str (",s").str ("extra").b;
    EXPECT_TRUE (parseGuarded (request).has_value());
}

//==============================================================================
// Datagrams the reader refuses.

TEST (PeerMessageMalformed, EveryTruncationOfAValidMessageIsRefused)
{
    for (const auto& c : roundTrips())
    {
        ASSERT_TRUE (c.bytes.has_value()) << c.name;
        // Stops one short of the full size, which is valid. Cuts off the four byte grid already
        // have a wrong size, so the telling ones are at multiples of four: a ping of 24 bytes cut
        // to 16 still has its address and type tags but has lost its time.
        for (size_t n = 0; n < c.bytes->size(); ++n)
        {
            // The piece is copied so that the guarded buffer ends right at the cut; reading the
            // bytes that used to follow would crash instead of going unnoticed.
            const Bytes cut (c.bytes->begin(), c.bytes->begin() + (std::ptrdiff_t) n);
            EXPECT_FALSE (parseGuarded (cut).has_value()) << c.name << " cut to " << n << " bytes: " << printable (cut);
        }
    }
}

TEST (PeerMessageMalformed, TableOfBrokenDatagrams)
{
    // As a blob in pinfo it gives 12 + 4 + 4 + 4100 = 4120 bytes, a multiple of four with a
    // correct length, so the size above 4096 is what is left to refuse.
    const std::string fourK (4100, 'x');
    struct Case { const char* what; Bytes bytes; };
    // Rows stay close to a valid message so that the named defect is what counts. "ping with int"
    // carries two ints, the eight bytes a time tag would take. "address unterminated" has 16 bytes
    // and starts with a known name, but no NUL. The blob lengths 0x7fffffff and 0xffffffff catch
    // arithmetic that overflows when rounding up to four, or that takes the length as -1.
    const Case cases[] = {
        // Shorter than 8 bytes or not "/vl".
        { "empty", {} },
        { "four bytes", bytesOf (std::string_view ("/vl\0", 4)) },
        { "seven bytes", bytesOf ("/vl/pin") },
        { "other prefix", Wire().str ("/vx/ping").str (",t").u64 (someTag).b },
        { "upper case prefix", Wire().str ("/VL/ping").str (",t").u64 (someTag).b },
        { "streaming prefix", Wire().str ("/ovo/ping").str (",t").u64 (someTag).b },
        { "unknown name", Wire().str ("/vl/pong").str (",t").u64 (someTag).b },
        { "name without its slash", Wire().str ("/vlping").str (",t").u64 (someTag).b },

        // Sizes: not a multiple of four, larger than a datagram.
        { "one byte more", Wire().str ("/vl/ping").str (",t").u64 (someTag).raw (std::string_view ("\0", 1)).b },
        { "three bytes more", Wire().str ("/vl/reqlatinfo").str (",").raw (std::string_view ("\0\0\0", 3)).b },
        { "larger than 4096", Wire().str ("/vl/pinfo").str (",b").blob (fourK).b },

        // Type tags: missing comma, too few, another type, unknown.
        { "no type tags", Wire().str ("/vl/ping").b },
        { "tags without comma", Wire().str ("/vl/ping").str ("t").u64 (someTag).b },
        { "ping with int", Wire().str ("/vl/ping").str (",i").u32 (1).u32 (2).b },
        { "ping without argument", Wire().str ("/vl/ping").str (",").b },
        { "pngack with one tag", Wire().str ("/vl/pngack").str (",t").u64 (someTag).u64 (otherTag).b },
        { "pinfo as string", Wire().str ("/vl/pinfo").str (",s").str ("{}").b },
        { "clayinfo swapped", Wire().str ("/vl/clayinfo").str (",bi").blob ("ab").u32 (1).b },
        { "clayinfo float id", Wire().str ("/vl/clayinfo").str (",fb").f32 (1.0f).blob ("ab").b },
        { "chat with four strings", Wire().str ("/vl/chat").str (",ssss").str ("g").str ("me").str ("").str ("").str ("hi").b },
        { "chat with a blob", Wire().str ("/vl/chat").str (",sssbs").str ("g").str ("me").str ("").blob ("").str ("hi").b },
        { "suggestlat with int", Wire().str ("/vl/suggestlat").str (",si").str ("a").u32 (100).b },
        { "suggestlat without latency", Wire().str ("/vl/suggestlat").str (",s").str ("a").b },
        { "blockedinfo with string flag", Wire().str ("/vl/blockedinfo").str (",ss").str ("a").str ("T").b },
        { "blockedinfo with int flag", Wire().str ("/vl/blockedinfo").str (",si").str ("a").u32 (1).b },
        { "blockedinfo with lower t", Wire().str ("/vl/blockedinfo").str (",st").str ("a").u64 (1).b },
        { "blockedinfo without flag", Wire().str ("/vl/blockedinfo").str (",s").str ("a").b },
        { "suggestgroup without blob", Wire().str ("/vl/suggestgroup").str (",").b },

        // Blob lengths beyond the end.
        { "blob one byte long", Wire().str ("/vl/pinfo").str (",b").u32 (5).raw ("{}  ").b },
        { "blob max int", Wire().str ("/vl/pinfo").str (",b").u32 (0x7fffffffu).raw ("{}  ").b },
        { "blob all ones", Wire().str ("/vl/latinfo").str (",b").u32 (0xffffffffu).raw ("[]  ").b },
        { "blob padding missing (odd size)", Wire().str ("/vl/suggestgroup").str (",b").u32 (6).raw ("{\"a\":").b },
        { "blob length missing", Wire().str ("/vl/pinfo").str (",b").b },
        { "clayinfo blob past end", Wire().str ("/vl/clayinfo").str (",ib").u32 (1).u32 (4016).raw ("abcd").b },

        // Strings without their terminator inside the datagram.
        { "address unterminated", bytesOf ("/vl/pingpingping") },
        { "tags unterminated", Wire().str ("/vl/ping").raw (",ttt").b },
        { "last chat string unterminated", Wire().str ("/vl/chat").str (",sssss").str ("g").str ("me").str ("").str ("").raw ("hiya").b },
        { "user unterminated", Wire().str ("/vl/blockedinfo").str (",sT").raw ("bobo").b },
        { "suggestlat user runs into the end", Wire().str ("/vl/suggestlat").str (",sf").raw ("alicealice12").b },
    };
    // Expects rather than asserts, so one accepted datagram doesn't hide the rows after it.
    for (const auto& c : cases)
        EXPECT_FALSE (parseGuarded (c.bytes).has_value()) << c.what << ": " << printable (c.bytes);
}

// Recognition looks at the address only. Most rows have no type tags, so kindOf names a ping that
// parse refuses in the table above, and a known kind doesn't mean a valid message.
TEST (PeerMessageMalformed, AddressIsRecognisedByItsLeadingCharacters)
{
    struct Case { const char* what; Bytes bytes; std::optional<Kind> kind; };
    // The match starts right after "/vl/" and needs the whole name, but ignores what follows it:
    // "pingpong" is a ping, while "xlatinfo" is nothing. Eight bytes without a NUL are enough for
    // "/vl/chat". "/vl/suggestgro" ends inside a name, so the comparison has to stop at the size
    // and not at a terminator.
    const Case cases[] = {
        { "ping", Wire().str ("/vl/ping").b, Kind::ping },
        { "ping with a suffix", Wire().str ("/vl/pingpong").b, Kind::ping },
        { "pngack", Wire().str ("/vl/pngack").b, Kind::pngack },
        { "pinfo", Wire().str ("/vl/pinfo").b, Kind::pinfo },
        { "pinfo with a suffix", Wire().str ("/vl/pinfoX").b, Kind::pinfo },
        { "clayinfo", Wire().str ("/vl/clayinfo").b, Kind::clayinfo },
        { "chat", Wire().str ("/vl/chat").b, Kind::chat },
        { "chat with a suffix", Wire().str ("/vl/chatroom").b, Kind::chat },
        { "reqlatinfo", Wire().str ("/vl/reqlatinfo").b, Kind::reqlatinfo },
        { "latinfo", Wire().str ("/vl/latinfo").b, Kind::latinfo },
        { "suggestlat", Wire().str ("/vl/suggestlat").b, Kind::suggestlat },
        { "blockedinfo", Wire().str ("/vl/blockedinfo").b, Kind::blockedinfo },
        { "suggestgroup", Wire().str ("/vl/suggestgroup").b, Kind::suggestgroup },
        { "exactly eight bytes, no NUL", bytesOf ("/vl/chat"), Kind::chat },
        { "seven bytes", bytesOf ("/vl/pin"), std::nullopt },
        { "a name cut short", Wire().str ("/vl/pin").b, std::nullopt },
        { "a prefix of a name", Wire().str ("/vl/suggest").b, std::nullopt },
        { "a name cut by the size", bytesOf ("/vl/suggestgro"), std::nullopt },
        { "no slash after /vl", Wire().str ("/vlx/ping").b, std::nullopt },
        { "another prefix", Wire().str ("/ovo/sink/1/ping").b, std::nullopt },
        { "latinfo inside another name", Wire().str ("/vl/xlatinfo").b, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kindGuarded (c.bytes), c.kind) << c.what << ": " << printable (c.bytes);
    // The size of 16 is plausible on its own, so the null pointer itself has to be noticed before
    // a byte is read.
    EXPECT_FALSE (PeerMessage::kindOf (nullptr, 16).has_value());
    EXPECT_FALSE (PeerMessage::parse (nullptr, 16).has_value());
}

//==============================================================================
// Size limits of the writers.

TEST (PeerMessageLimits, JsonLongerThan3996BytesIsNotWritten)
{
    using Writer = std::function<std::optional<Bytes> (std::string_view)>;
    // Brings the four writers that carry a blob under one signature; clayinfo takes a pointer and
    // a size besides its stream id, so its lambda takes the view apart.
    struct Case { const char* name; Writer write; };
    const Case cases[] = {
        { "pinfo", [] (std::string_view j) { return PeerMessage::pinfo (j); } },
        { "latinfo", [] (std::string_view j) { return PeerMessage::latinfo (j); } },
        { "suggestgroup", [] (std::string_view j) { return PeerMessage::suggestgroup (j); } },
        { "clayinfo", [] (std::string_view j) { return PeerMessage::clayinfo (1, j.data(), j.size()); } },
    };
    const std::string fits (PeerMessage::maxJsonBytes, 'a');
    // One byte over the limit for JSON would still fit a datagram. With the 3996 of the test's
    // name, suggestgroup has 20 + 4 + 4 bytes before its content, and 3997 padded to 4000 gives
    // 4028. The refusal thus comes from the JSON limit, not from the 4096.
    const std::string tooLong (PeerMessage::maxJsonBytes + 1, 'a');
    for (const auto& c : cases)
    {
        const auto ok = c.write (fits);
        ASSERT_TRUE (ok.has_value()) << c.name;
        EXPECT_LE (ok->size(), (size_t) PeerMessage::maxDatagramBytes) << c.name;
        // Reads directly from the written bytes, which live until the end of this pass of the
        // loop, so the blob's size may be looked at below.
        const auto parsed = PeerMessage::parse (ok->data(), (int) ok->size());
        ASSERT_TRUE (parsed.has_value()) << c.name;
        // The longest permitted content must come back whole: a writer that shortened it to fit
        // would pass the size check above.
        EXPECT_EQ (parsed->blob.size(), fits.size()) << c.name;
        EXPECT_FALSE (c.write (tooLong).has_value()) << c.name;
    }
}

TEST (PeerMessageLimits, MessagesThatDoNotFitADatagramAreNotWritten)
{
    // 12 + 8 + 4 × 4 + the message with its NUL and padding: 4059 letters fill the 4096 bytes
    // exactly, 4060 need 4100.
    EXPECT_TRUE (PeerMessage::chat ("", "", "", "", std::string (4059, 'm')).has_value());
    EXPECT_FALSE (PeerMessage::chat ("", "", "", "", std::string (4060, 'm')).has_value());
    // Neither name is too long alone. With NUL and padding each takes 2104 bytes, together 4208,
    // so the limit has to apply to the sum.
    EXPECT_FALSE (PeerMessage::chat (std::string (2100, 'g'), std::string (2100, 'f'), "", "", "hi").has_value());
    // Here a single string exceeds the datagram, in the two messages that carry a user name and no
    // JSON.
    EXPECT_FALSE (PeerMessage::suggestlat (std::string (4100, 'u'), 1.0f).has_value());
    EXPECT_FALSE (PeerMessage::blockedinfo (std::string (4100, 'u'), true).has_value());
    const auto fits = PeerMessage::chat ("", "", "", "", std::string (4059, 'm'));
    ASSERT_TRUE (fits.has_value());
    // Proves that the limit is inclusive: the largest accepted chat has exactly the maximum size,
    // with no byte kept in reserve.
    EXPECT_EQ (fits->size(), (size_t) PeerMessage::maxDatagramBytes);
}

//==============================================================================
// Time tags: the seconds since 1900 and the fraction, and signed differences between them.

TEST (PeerMessageTime, TagsFollowTheSystemClockAndDifferencesAreSigned)
{
    // The system clock read as precisely as the tag reads it (std::time may lag behind it by a
    // clock tick, and so still name the previous second).
    const auto secondsSince1900 = [] {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        // 2208988800 is the number of seconds from 1900 to 1970: 70 years with 17 leap days are
        // 25567 days of 86400 seconds. It moves the system clock's epoch to that of the time tags.
        return (uint64_t) std::chrono::duration_cast<std::chrono::seconds> (sinceEpoch).count() + 2208988800ull;
    };
    // The clock is read on both sides of the tag, because a second may begin between two readings.
    // The tag's seconds, its upper 32 bits, must lie between them, both ends included.
    const auto before = secondsSince1900();
    const auto tag = PeerMessage::timeTagNow();
    const auto after = secondsSince1900();
    EXPECT_GE (tag >> 32, before);
    EXPECT_LE (tag >> 32, after);

    // The expected value is b minus a: positive when the second tag is the later one.
    struct Case { uint64_t a, b; double seconds; };
    // The fraction counts in units of 1/2^32 second, so 2^31 is half a second.
    const uint64_t half = 0x80000000ull;
    // Most rows come in pairs with the tags exchanged, which must only change the sign: from 5.5
    // to 7.0 is 1.5. In the wrap rows the seconds run from 0xffffffff to 0. The 64 bit difference,
    // taken modulo 2^64, is 0x100000000, one second; the other way round it is -1 once read as
    // signed. A comparison of the tags as plain numbers would give about 136 years.
    const Case cases[] = {
        { 0x0000000100000000ull, 0x0000000100000000ull + (uint64_t) (0.65 * 4294967296.0), 0.65 },
        { 0x0000000100000000ull + (uint64_t) (0.65 * 4294967296.0), 0x0000000100000000ull, -0.65 },
        { (5ull << 32) | half, (7ull << 32), 1.5 },
        { (7ull << 32), (5ull << 32) | half, -1.5 },
        { (0xffffffffull << 32) | half, (0ull << 32) | half, 1.0 },   // across the era's wrap
        { (0ull << 32) | half, (0xffffffffull << 32) | half, -1.0 },
    };
    // The tolerance covers the fraction of 0.65, which the cast cuts to a whole unit, an error
    // below 1/2^32 second.
    for (const auto& c : cases)
        EXPECT_NEAR (PeerMessage::secondsBetween (c.a, c.b), c.seconds, 1e-6) << std::hex << c.a << " -> " << c.b;
}
