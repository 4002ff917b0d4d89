// Tests of the connection protocol's wire format: every message built and parsed back with its
// optional arguments present and absent, literal byte layouts, rows of truncated, mistyped and
// hostile bytes (placed right before an unreadable page, so that any read beyond them crashes),
// bundles, the datagram classification and the IPv4 address conversions.

#include "guarded_bytes.h"
#include "ip_address.h"
#include "md5.h"
#include "net_protocol.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace ovo::net::protocol;
using namespace std::string_literals;

using test_support::guarded;

// Feeds the protocol code two kinds of packet: those its own builders write, and those put
// together by hand from be32, str and bundle. round_trip takes a record through build_string,
// open_message and parse_as and compares it with the result. The other tests mostly run a table of
// rows through one call and name the failing row. Hand-made bytes enter at open_message,
// for_each_message or classify, from a guarded copy that stays in scope for as long as the message
// opened from it is used. No state is shared between tests.
std::string be32(uint32_t v)
{
    // Each shift brings one byte to the bottom and the cast to char drops the rest, highest byte
    // first as OSC wants it: 5000 (0x1388) becomes 00 00 13 88.
    return { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
}

/** An OSC string: the text, its terminator and padding to a multiple of 4. */
std::string str(const std::string& s)
{
    std::string out = s;
    // Adding 4 before rounding down leaves room for at least one zero byte. "g" gives 5 & ~3 = 4
    // bytes, "" also gives 4, and "abcd" gives 8, because a text that already fills its four bytes
    // still needs a terminator.
    out.resize((s.size() + 4) & ~size_t(3), '\0');
    return out;
}

//==== round trips ==============================================================================

template <class T>
void round_trip(const T& record, message_type type, int32_t arguments)
{
    // The trace names the record and argument count in every failure below, which would otherwise
    // point only at this shared function and not at the call that went wrong.
    SCOPED_TRACE(std::string(T::address) + " with " + std::to_string(arguments) + " arguments");
    const std::string bytes = build_string(record);
    // ASSERT returns from round_trip alone, so after one record fails the test still goes on with
    // the next.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % 4, 0u);
    const guarded g(bytes);
    const auto m = open_message(g.data(), g.size());
    ASSERT_TRUE(m) << m.error;
    EXPECT_EQ(m->address(), T::address);
    EXPECT_EQ(type_of(m->address()), type);
    // The count shows that an absent optional was really left out of the message, and not written
    // as some default value.
    EXPECT_EQ(m->argument_count(), arguments);
    const auto back = parse_as<T>(*m);
    ASSERT_TRUE(back) << back.error;
    EXPECT_TRUE(*back == record);
}

// Records with an optional last field appear with it set and with it absent, and the expected
// count differs by one: a login has 7 arguments with its token and 6 without.
TEST(NetProtocol, EveryMessageSurvivesARoundTrip)
{
    const std::string hash = ovo::net::encrypt("secret");
    // 0xC0 never occurs in valid UTF-8, so this name also shows that names travel as plain bytes
    // and are neither checked nor converted.
    const std::string odd_name = "n\xC3\xA4me \xC0\xDB/*";  // UTF-8 and the SLIP bytes
    // The largest value shows up any narrowing: cut to its low 32 bits it would come back as -1.
    const int64_t big_token = std::numeric_limits<int64_t>::max();

    // client to server
    round_trip(login_request { odd_name, hash, "203.0.113.7", 40000, "192.168.1.20", 50000, big_token },
               message_type::login, 7);
    // Unknown addresses are still written, as an empty string and -1. Only the token may be
    // missing, hence 6 arguments and not 2.
    round_trip(login_request { "u", hash, "", -1, "", -1, std::nullopt }, message_type::login, 6);
    round_trip(group_join_request { odd_name, hash, true }, message_type::group_join, 3);
    // False is not the same as absent: a false flag counts as the third argument, while the
    // nullopt below leaves two.
    round_trip(group_join_request { "g", hash, false }, message_type::group_join, 3);
    round_trip(group_join_request { "g", hash, std::nullopt }, message_type::group_join, 2);
    round_trip(group_leave_request { odd_name }, message_type::group_leave, 1);
    round_trip(group_watch_request { true }, message_type::group_watch, 1);
    round_trip(group_watch_request { false }, message_type::group_watch, 1);
    round_trip(server_ping {}, message_type::server_ping, 0);
    round_trip(address_request {}, message_type::address_request, 0);

    // server to client
    round_trip(login_reply { 1, ""s }, message_type::login_reply, 2);
    round_trip(login_reply { 0, "access denied"s }, message_type::login_reply, 2);
    // An empty text, as in the first login reply, is an argument of its own. Only nullopt drops it
    // and brings the count to 1.
    round_trip(login_reply { 0, std::nullopt }, message_type::login_reply, 1);
    round_trip(group_join_reply { odd_name, 0, "wrong password"s }, message_type::group_join_reply, 3);
    round_trip(group_join_reply { "g", 1, std::nullopt }, message_type::group_join_reply, 2);
    round_trip(group_leave_reply { "g", 0, "not a group member"s }, message_type::group_leave_reply, 3);
    round_trip(group_leave_reply { "g", -7, std::nullopt }, message_type::group_leave_reply, 2);
    round_trip(group_watch_reply { true, 0, "" }, message_type::group_watch_reply, 3);
    round_trip(group_watch_reply { false, 0, "not logged in" }, message_type::group_watch_reply, 3);
    round_trip(public_group_add { odd_name, 0 }, message_type::public_group_add, 2);
    round_trip(public_group_del { odd_name }, message_type::public_group_del, 1);
    round_trip(peer_join_notice { "g", odd_name, "203.0.113.7", 40000, "10.0.0.2", 50000, int64_t(1) },
               message_type::peer_join, 7);
    round_trip(peer_join_notice { "g", "u", "", -1, "", -1, std::nullopt }, message_type::peer_join, 6);
    round_trip(peer_leave_notice { "g", odd_name }, message_type::peer_leave, 2);
    round_trip(client_ping {}, message_type::client_ping, 0);

    // UDP
    round_trip(address_reply { "127.0.0.1", 65535 }, message_type::address_reply, 2);
    round_trip(address_reply { "", -1 }, message_type::address_reply, 2);
    round_trip(peer_ping { big_token }, message_type::peer_ping, 1);
    round_trip(peer_ping { std::nullopt }, message_type::peer_ping, 0);
}

// Compares with layouts written out by hand. A mistake that builder and parser share would cancel
// out in a round trip but shows here.
TEST(NetProtocol, WritesTheDocumentedBytes)
{
    struct row
    {
        const char* name;
        std::string built;
        std::string expected;
    };
    // Booleans live in the type tags alone: ",ssT" is followed by two strings and nothing more,
    // and ",Fis" by one int32 and one string. A message without arguments still carries its ","
    // padded to four bytes.
    const row rows[] = {
        { "leave request", build_string(group_leave_request { "g" }),
          str("/ovo/server/group/leave") + str(",s") + str("g") },
        { "public join request", build_string(group_join_request { "g", "H", true }),
          str("/ovo/server/group/join") + str(",ssT") + str("g") + str("H") },
        { "login reply", build_string(login_reply { 1, ""s }), str("/ovo/client/login") + str(",is") + be32(1) + str("") },
        { "address reply", build_string(address_reply { "127.0.0.1", 5000 }),
          str("/ovo/client/reply") + str(",si") + str("127.0.0.1") + be32(5000) },
        { "hole-punching ping", build_string(peer_ping { int64_t(0x0102030405060708) }),
          str("/ovo/peer/ping") + str(",h") + "\x01\x02\x03\x04\x05\x06\x07\x08"s },
        { "keep-alive ping", build_string(peer_ping {}), str("/ovo/peer/ping") + str(",") },
        { "watch reply", build_string(group_watch_reply { false, 0, "" }),
          str("/ovo/client/group/public") + str(",Fis") + be32(0) + str("") },
    };
    for (const row& r : rows)
        EXPECT_EQ(r.built, r.expected) << r.name;
}

// A return of 0 means that no message was built; on success build returns the size in bytes.
TEST(NetProtocol, BuildersRefuseWhatTheyCannotWrite)
{
    char buf[max_packet_size];
    // The s suffix matters: built from a plain literal the string would end at the zero and hold
    // just "a", which is a valid name.
    EXPECT_EQ(build(buf, sizeof(buf), group_leave_request { "a\0b"s }), 0) << "a string cannot hold a zero byte";
    EXPECT_EQ(build(buf, sizeof(buf), peer_join_notice { "g", "u\0"s, "", -1, "", -1, {} }), 0);
    const group_leave_request big { std::string(5000, 'g') };
    EXPECT_EQ(build(buf, sizeof(buf), big), 0) << "a TCP message is built in 4096 bytes";
    const std::string exact = build_string(group_leave_request { "g" });
    // The message takes 32 bytes: 23 characters of address padded to 24, 4 of tags and 4 for "g".
    // A buffer of exactly 32 is enough, while 28, still a multiple of four, is refused.
    EXPECT_EQ(build(buf, int32_t(exact.size()), group_leave_request { "g" }), int32_t(exact.size()));
    EXPECT_EQ(build(buf, int32_t(exact.size()) - 4, group_leave_request { "g" }), 0);
    EXPECT_EQ(build(nullptr, 64, server_ping {}), 0);

    // Two names of the longest size the server accepts still fit every notice.
    const std::string name(max_name_size, 'n');
    EXPECT_GT(build(buf, sizeof(buf), peer_join_notice { name, name, "255.255.255.255", 65535, "255.255.255.255",
                                                         65535, int64_t(1) }),
              0);
    EXPECT_GT(build(buf, sizeof(buf), group_join_reply { name, 0, "already a group member"s }), 0);
}

//==== hostile bytes ============================================================================

using parse_fn = const char* (*)(const message&);

// Hides the record type behind one plain function signature, so that a single table can hold
// parsers for different records. The parsed record is dropped and only the error text, null on
// success, is returned.
template <class T>
const char* parse_into(const message& m)
{
    T record;
    return parse(m, record);
}

// These messages are well formed and pass open_message. The fault shows only when parse compares
// the arguments with what the record expects.
TEST(NetProtocol, ArgumentFaultsAreRefusedWithTheLibrarysReason)
{
    const std::string login_head = str(login_request::address);
    struct row
    {
        const char* name;
        std::string bytes;
        parse_fn parse;
        const char* expected;  // null = parses
    };
    // A login is read as sssisi plus an optional h. Five arguments stop at the missing sixth. An
    // int32 where the token belongs is an error and is not taken as "no token". Arguments after
    // the token are ignored, and the two words be32(0) and be32(3) together are the int64 token 3.
    const row rows[] = {
        { "login with five arguments",
          login_head + str(",sssis") + str("u") + str("h") + str("1.2.3.4") + be32(1) + str("5.6.7.8"),
          parse_into<login_request>, "missing argument" },
        { "login with a number for the name",
          login_head + str(",isssisi") + be32(1) + str("h") + str("1.2.3.4") + be32(1) + str("5.6.7.8") + be32(2),
          parse_into<login_request>, "wrong argument type" },
        { "login with an int32 token",
          login_head + str(",sssisii") + str("u") + str("h") + str("1.2.3.4") + be32(1) + str("5.6.7.8") + be32(2)
              + be32(3),
          parse_into<login_request>, "wrong argument type" },
        { "login with extra arguments",
          login_head + str(",sssisihs") + str("u") + str("h") + str("1.2.3.4") + be32(1) + str("5.6.7.8") + be32(2)
              + be32(0) + be32(3) + str("x"),
          parse_into<login_request>, nullptr },
        { "join flag given as a number", str(group_join_request::address) + str(",ssi") + str("g") + str("h") + be32(1),
          parse_into<group_join_request>, "wrong argument type" },
        { "watch without its flag", str(group_watch_request::address) + str(","), parse_into<group_watch_request>,
          "missing argument" },
        { "watch without type tags", str(group_watch_request::address), parse_into<group_watch_request>,
          "missing argument" },
        { "peer ping with a text token", str(peer_ping::address) + str(",s") + str("1"), parse_into<peer_ping>,
          "wrong argument type" },
        { "reply with its port missing", str(address_reply::address) + str(",s") + str("1.2.3.4"),
          parse_into<address_reply>, "missing argument" },
    };
    for (const row& r : rows)
    {
        const guarded g(r.bytes);
        const auto m = open_message(g.data(), g.size());
        // A row that already fails here has broken bytes, which would be a mistake in the table
        // and not the case it is meant to test.
        ASSERT_TRUE(m) << r.name << ": " << m.error;
        const char* error = r.parse(*m);
        if (r.expected == nullptr)
            EXPECT_EQ(error, nullptr) << r.name << ": " << error;
        else
        {
            // Ends the test if the parser accepted the row, before its text is compared.
            ASSERT_NE(error, nullptr) << r.name;
            EXPECT_STREQ(error, r.expected) << r.name;
        }
    }
}

TEST(NetProtocol, ParseLeavesTheRecordAloneWhenItFails)
{
    // The first two arguments are good and only the flag has the wrong type, so the parser has
    // seen "new" and "h" before it fails. Neither may reach the record.
    const std::string bytes = str(group_join_request::address) + str(",ssi") + str("new") + str("h") + be32(1);
    const auto m = open_message(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(m);
    group_join_request r { "old", "old hash", true };
    EXPECT_NE(parse(*m, r), nullptr);
    EXPECT_TRUE(r == (group_join_request { "old", "old hash", true }));
}

// open_message must find these faults itself: they concern sizes, terminators and tags, before any
// record type is known.
TEST(NetProtocol, MalformedMessagesAreRefusedWithoutReadingPastThem)
{
    const std::string head = str("/ovo/server/x");
    struct row
    {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    // The rows are sized to get past the earlier checks. "/ovo/server/ping" is exactly 16 bytes,
    // so its length is fine and only the terminator is missing. A blob count of 0xFFFFFFFF rounded
    // up to a multiple of four would wrap to 0 in 32 bits and seem to fit.
    const row rows[] = {
        { "empty", "", "zero length elements not permitted" },
        { "size not a multiple of four", "/ovo/s", "element size must be multiple of four" },
        { "address without terminator", "/ovo/server/ping", "unterminated address pattern" },
        { "tags without terminator", str("/a") + ",iii", "type tags were not terminated before end of message" },
        { "tags without comma", str("/a") + str("iii"), "type tags not present" },
        { "int32 cut off", head + str(",ii") + be32(1), "arguments exceed message size" },
        { "int64 cut off", head + str(",h") + be32(1), "arguments exceed message size" },
        { "string not terminated", head + str(",s") + "abcd", "unterminated string argument" },
        { "blob longer than the message", head + str(",b") + be32(64) + "abcd", "arguments exceed message size" },
        { "blob of 4 GiB", head + str(",b") + be32(0xFFFFFFFFu), "arguments exceed message size" },
        { "blob count cut off", head + str(",b"), "arguments exceed message size" },
        { "blob then a string past the end", head + str(",bs") + be32(16) + "abcd", "arguments exceed message size" },
        { "unknown type tag", head + str(",x") + be32(1), "unknown type tag" },
        { "unclosed array", head + str(",[i") + be32(1), nullptr /* any reason */ },
    };
    for (const row& r : rows)
    {
        const guarded g(r.bytes);
        const auto m = open_message(g.data(), g.size());
        EXPECT_FALSE(m) << r.name;
        // A refusal must come with a reason, also in the row that accepts any text.
        ASSERT_NE(m.error, nullptr) << r.name;
        if (r.expected)
            EXPECT_STREQ(m.error, r.expected) << r.name;
    }
}

//==== bundles ==================================================================================

std::string bundle(const std::vector<std::string>& elements)
{
    // The header is 16 bytes: the tag with its zero, kept by the s suffix, and an 8-byte time tag.
    // Each element then follows its own 4-byte size, so one element adds 20 bytes to its own
    // length.
    std::string out = "#bundle\0"s + std::string(8, '\x01');
    for (const std::string& e : elements)
        out += be32(uint32_t(e.size())) + e;
    return out;
}

/** The addresses for_each_message hands over, and its verdict. */
std::pair<std::vector<std::string>, const char*> walk(const std::string& packet, int stop_after = -1)
{
    std::vector<std::string> seen;
    const guarded g(packet);
    const char* fault = for_each_message(g.data(), g.size(), [&](const message& m) {
        // Builds an owned string, because the guarded copy of the packet is gone when walk
        // returns.
        seen.emplace_back(m.address());
        // Returning false ends the walk. With stop_after 2 the first message gives 1 < 2 and goes
        // on, the second gives 2 < 2 and stops, so two are seen. A negative value means no limit.
        return stop_after < 0 || int(seen.size()) < stop_after;
    });
    return { seen, fault };
}

TEST(NetProtocol, BundlesAreWalkedInOrderAndCheckedWhole)
{
    const std::string a = build_string(group_watch_request { true });
    const std::string b = build_string(server_ping {});
    const std::string c = build_string(group_leave_request { "c" });
    using list = std::vector<std::string>;

    auto [plain, plain_fault] = walk(a);
    EXPECT_EQ(plain, list { group_watch_request::address });
    EXPECT_EQ(plain_fault, nullptr);

    // Inner bundles are walked where they stand, so the order is a, b, c, b, just as the messages
    // lie in the packet.
    auto [nested, nested_fault] = walk(bundle({ a, bundle({ b, bundle({ c }) }), b }));
    EXPECT_EQ(nested, (list { group_watch_request::address, server_ping::address, group_leave_request::address,
                              server_ping::address }));
    EXPECT_EQ(nested_fault, nullptr);

    // A bare header without elements is a valid bundle: nothing is handed over and nothing is
    // wrong.
    auto [empty, empty_fault] = walk(bundle({}));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty_fault, nullptr);

    auto [stopped, stopped_fault] = walk(bundle({ a, b, c }), 2);
    EXPECT_EQ(stopped.size(), 2u) << "the handler stops the walk";
    // Stopping early is the handler's choice and is not reported as a fault.
    EXPECT_EQ(stopped_fault, nullptr);

    std::string deep = a;
    // Forty levels add only 40 * 20 = 800 bytes, so it is the depth that is extreme here and not
    // the length.
    for (int i = 0; i < 40; ++i)
        deep = bundle({ deep });
    EXPECT_NE(walk(deep).second, nullptr) << "nesting is bounded";

    struct row
    {
        const char* name;
        std::string packet;
        size_t handled;  // messages handed over before the fault
    };
    std::string past_end = bundle({ a, b });
    // The size field of b lies after the header (16), the size field of a (4) and a itself. Adding
    // 4 keeps the size a multiple of four, so the only fault is that it reaches past the end.
    past_end.replace(16 + 4 + a.size(), 4, be32(uint32_t(b.size() + 4)));
    std::string negative = bundle({ a, b });
    // 0xFFFFFFFC is -4 as a signed number and still a multiple of four, so a check for alignment
    // alone would let it through.
    negative.replace(16 + 4 + a.size(), 4, be32(0xFFFFFFFCu));
    std::string unaligned = bundle({ a, b });
    unaligned.replace(16, 4, be32(uint32_t(a.size() - 1)));
    // The first two rows hand over nothing although a comes before the bad size, so the sizes are
    // checked before any message goes out. A fault inside an element, such as the unterminated
    // "/ovo/ser", is found only on reaching it: a has been handled by then, and b never is.
    const row rows[] = {
        { "element past the end", past_end, 0 },
        { "negative element size", negative, 0 },
        { "element size not a multiple of four", unaligned, 0 },
        { "too short for a bundle", "#bundle\0"s + "\0\0\0\0"s, 0 },
        { "wrong bundle tag", "#bundlX\0"s + std::string(8, '\0'), 0 },
        { "zero-size element", bundle({ a, "" }), 1 },
        { "malformed second message", bundle({ a, "/ovo/ser"s, b }), 1 },
    };
    for (const row& r : rows)
    {
        auto [seen, fault] = walk(r.packet);
        EXPECT_NE(fault, nullptr) << r.name;
        EXPECT_EQ(seen.size(), r.handled) << r.name;
    }
}

//==== addresses ================================================================================

TEST(NetProtocol, ClassifiesDatagramsByTheirFirstBytes)
{
    struct row
    {
        std::string bytes;
        origin expected;
    };
    // Rows without str have no terminator, since classify looks at the prefix only. "/ovo/serve"
    // is one byte short of a match, and its guarded copy would catch a comparison that ran on
    // regardless.
    const row rows[] = {
        { str("/ovo/server/request"), origin::to_server },
        { str("/ovo/server"), origin::to_server },
        { str("/ovo/client/reply"), origin::to_client },
        { str("/ovo/peer/ping"), origin::to_peer },
        { "/ovo/peer", origin::to_peer },        // 9 bytes are enough for "/peer"
        { "/ovo/server", origin::to_server },    // 11 for "/server"
        { "/ovo/serve", origin::unknown },
        { "/ovo/clien", origin::unknown },
        { str("/ovo/sink/1/data"), origin::unknown },
        { str("/aoo/server/ping"), origin::unknown },
        { "", origin::unknown },
    };
    for (const row& r : rows)
    {
        const guarded g(r.bytes);
        EXPECT_EQ(classify(g.data(), g.size()), r.expected) << r.bytes;
    }
}

// The same last word can name different messages, as login does for server and client, so type_of
// has to match the whole address, including its case and without a trailing slash.
TEST(NetProtocol, NamesMessagesByTheirWholeAddress)
{
    EXPECT_EQ(type_of("/ovo/server/login"), message_type::login);
    EXPECT_EQ(type_of("/ovo/client/login"), message_type::login_reply);
    EXPECT_EQ(type_of("/ovo/client/group/public/add"), message_type::public_group_add);
    EXPECT_EQ(type_of("/ovo/server/login/"), message_type::unknown);
    EXPECT_EQ(type_of("/ovo/server/LOGIN"), message_type::unknown);
    // The rest keeps its leading slash. An address shorter than the prefix gives nullopt and not
    // an empty rest.
    EXPECT_EQ(address_rest("/ovo/server/group/join", server_prefix), std::optional<std::string_view>("/group/join"));
    EXPECT_EQ(address_rest("/ovo/serve", server_prefix), std::nullopt);
    EXPECT_EQ(printable("a\nb\x7f"), "a?b?");
    // The result is shorter than the 200 characters put in, so long text is cut and cannot flood a
    // log line.
    EXPECT_EQ(printable(std::string(200, 'x')).size(), 131u);
}

TEST(IpAddress, ConvertsDottedTextAndPorts)
{
    using ovo::net::ip_address;
    struct row
    {
        const char* text;
        int32_t port;
        const char* ip;
        int32_t expected_port;
    };
    // Bad text still gives an IPv4 address, the all-ones one. Ports lose everything above 16 bits:
    // -1 becomes 65535 and 70000 becomes 4464.
    const row rows[] = {
        { "10.1.2.3", 5000, "10.1.2.3", 5000 },
        { "", -1, "255.255.255.255", 65535 },  // no valid address: all ones; the port keeps 16 bits
        { "1.2.3.4.5", 1, "255.255.255.255", 1 },
        { "example.org", 1, "255.255.255.255", 1 },
        { "0.0.0.0", 70000, "0.0.0.0", 70000 & 0xffff },
    };
    for (const row& r : rows)
    {
        const ip_address a = ip_address::from_ipv4_text(r.text, r.port);
        EXPECT_TRUE(a.is_ipv4());
        EXPECT_EQ(a.ip_text(), r.ip) << r.text;
        EXPECT_EQ(a.port(), r.expected_port) << r.text;
    }
    // A default address is not the same as one made from bad text: it has no text and port -1, and
    // it does not even equal itself.
    const ip_address none;
    EXPECT_EQ(none.ip_text(), "");
    EXPECT_EQ(none.port(), -1);
    EXPECT_FALSE(none == none) << "only IPv4 addresses are equal";

    sockaddr_in6 six {};
    six.sin6_family = AF_INET6;
    // With an IPv6 address the accessors answer as they do for an empty one.
    const ip_address v6(reinterpret_cast<const sockaddr*>(&six), sizeof(six));
    EXPECT_EQ(v6.ip_text(), "");
    EXPECT_EQ(v6.port(), -1);

    // Equality needs both the address and the port to match; the two lines below change one of
    // them at a time.
    EXPECT_TRUE(ip_address::from_ipv4_text("1.2.3.4", 5) == ip_address::from_ipv4_text("1.2.3.4", 5));
    EXPECT_FALSE(ip_address::from_ipv4_text("1.2.3.4", 5) == ip_address::from_ipv4_text("1.2.3.4", 6));
    EXPECT_FALSE(ip_address::from_ipv4_text("1.2.3.4", 5) == ip_address::from_ipv4_text("1.2.3.5", 5));
}

} // namespace
