#pragma once
// The one place where the connection protocol's messages are built and parsed.
//
// Every message, on TCP (SLIP-framed, see slip.h) and on UDP, is one OSC 1.0 message. Each has
// a record below whose `address` names it; for each record there is
//   int32_t build(char* buf, int32_t capacity, const RECORD&)     -> size, 0 when it fails
//   const char* parse(const message&, RECORD& out)                 -> null, or the reason
// Builders never throw: they return 0 when a text holds a zero byte or the message does not
// fit (a TCP message is built in max_packet_size bytes). Parsers read the arguments in order,
// so a missing or mistyped argument fails before anything is stored; the reasons are the OSC
// library's ("missing argument", "wrong argument type", ...). Arguments past the ones a record
// knows are ignored; optional trailing arguments are read only when the message has them
// (std::optional fields, absent = std::nullopt).
//
// Received bytes are first checked as a whole: open_message() for one datagram,
// for_each_message() for a TCP frame (a message or a bundle, nested bundles in order). Both
// check sizes, terminators and every argument's extent (blobs included) before the OSC library
// reads anything, and report a fault as a static reason text; no exception leaves this file.
// A `message` points into the caller's bytes and is valid only as long as they are.
//
// Threads: all functions are stateless and may run on any thread at once.

#include <osc/OscReceivedElements.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace ovo::net::protocol {

//==== sizes ====================================================================================

/** A TCP message is built in this many bytes; a receiver keeps at most this many bytes of a
    frame or datagram. */
constexpr int32_t max_packet_size = 4096;

/** The server builds its UDP replies in this many bytes. */
constexpr int32_t udp_reply_size = 512;

/** The longest user or group name (bytes) the server accepts: with two such names every
    notice still fits max_packet_size. */
constexpr size_t max_name_size = 1024;

//==== addresses ================================================================================

inline constexpr std::string_view server_prefix = "/ovo/server";  // to the server
inline constexpr std::string_view client_prefix = "/ovo/client";  // from the server to a client
inline constexpr std::string_view peer_prefix = "/ovo/peer";      // between two clients

/** Every address the protocol knows. */
enum class message_type
{
    unknown,
    // "/ovo/server" + ...
    login,            // "/login"          TCP
    group_join,       // "/group/join"     TCP
    group_leave,      // "/group/leave"    TCP
    group_watch,      // "/group/public"   TCP
    server_ping,      // "/ping"           TCP and UDP
    address_request,  // "/request"        UDP
    // "/ovo/client" + ...
    login_reply,       // "/login"
    group_join_reply,  // "/group/join"
    group_leave_reply, // "/group/leave"
    group_watch_reply, // "/group/public"
    public_group_add,  // "/group/public/add"
    public_group_del,  // "/group/public/del"
    peer_join,         // "/peer/join"
    peer_leave,        // "/peer/leave"
    client_ping,       // "/ping"          TCP and UDP
    address_reply,     // "/reply"         UDP
    // "/ovo/peer" + ...
    peer_ping          // "/ping"          UDP between clients
};

/** The message an address names (exact, byte-wise comparison). */
message_type type_of(std::string_view address);

/** Who a datagram is meant for, by its first bytes: "/ovo" then "/server" or "/client"
    (datagram of at least 11 bytes) or "/peer" (at least 9 bytes). */
enum class origin
{
    to_server,  // "/ovo/server..."
    to_client,  // "/ovo/client..."
    to_peer,    // "/ovo/peer..."
    unknown
};
origin classify(const char* data, int32_t size);

/** The address after `prefix`, or nothing when `address` does not begin with it. */
std::optional<std::string_view> address_rest(std::string_view address, std::string_view prefix);

/** The address at the start of a built or received packet (up to its zero byte, within
    `size`), e.g. for "couldn't send " + address. */
std::string_view address_of(const char* packet, int32_t size);

/** `text` made safe for one diagnostic line: at most 128 bytes, control bytes shown as '?'. */
std::string printable(std::string_view text);

//==== error texts ==============================================================================

namespace errors {
// Sent by the server in failed replies (exact texts).
inline constexpr const char* not_logged_in = "not logged in";
inline constexpr const char* already_logged_in = "already logged in";
inline constexpr const char* access_denied = "access denied";
inline constexpr const char* wrong_password = "wrong password";
inline constexpr const char* permission_denied = "permission denied";
inline constexpr const char* already_member = "already a group member";
inline constexpr const char* group_not_found = "couldn't find group";
inline constexpr const char* not_member = "not a group member";
// What a client shows when a failed reply carries no text.
inline constexpr const char* unknown_error = "unknown error";
} // namespace errors

//==== received messages ========================================================================

/** One received OSC message that passed the structural checks. */
class message
{
public:
    explicit message(const osc::ReceivedMessage& m);

    std::string_view address() const { return address_; }
    int32_t argument_count() const { return int32_t(m_.ArgumentCount()); }
    const osc::ReceivedMessage& osc() const { return m_; }

private:
    osc::ReceivedMessage m_;
    std::string_view address_;
};

/** A value, or the static reason why there is none. */
template <class T>
struct parse_result
{
    std::optional<T> value;
    const char* error = nullptr;

    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};

/** Checks `size` bytes as one OSC message (a datagram). */
parse_result<message> open_message(const char* data, int32_t size);

/** Called for every message of a packet; false stops the walk. */
using message_callback = bool (*)(void* context, const message& m);

/** Walks one packet (a TCP frame): a plain message, or a bundle ('#' first) whose elements are
    taken in order, nested bundles recursively. Each bundle is checked as a whole before its
    first element is handled; a malformed message stops the walk there. Returns null, or the
    reason of the first fault. */
const char* for_each_message(const char* data, int32_t size, message_callback callback, void* context);

/** The same with any callable `handle(const message&)` returning void or bool. */
template <class Handler>
const char* for_each_message(const char* data, int32_t size, Handler&& handle)
{
    using H = std::remove_reference_t<Handler>;
    auto thunk = [](void* context, const message& m) -> bool {
        H& h = *static_cast<H*>(context);
        if constexpr (std::is_same_v<decltype(h(m)), bool>)
            return h(m);
        else
        {
            h(m);
            return true;
        }
    };
    return for_each_message(data, size, static_cast<message_callback>(thunk),
                            const_cast<void*>(static_cast<const void*>(&handle)));
}

//==== TCP, client to server ====================================================================

/** s user, s password hash, s public IP, i public port, s local IP, i local port [, h token] */
struct login_request
{
    static constexpr const char* address = "/ovo/server/login";
    std::string user_name;
    std::string password_hash;
    std::string public_ip;
    int32_t public_port = -1;
    std::string local_ip;
    int32_t local_port = -1;
    std::optional<int64_t> token;  // sent by every client; absent in older ones (then 0)
};

/** s group, s password hash [, T|F public] (absent = not public) */
struct group_join_request
{
    static constexpr const char* address = "/ovo/server/group/join";
    std::string group_name;
    std::string password_hash;
    std::optional<bool> is_public;
};

/** s group */
struct group_leave_request
{
    static constexpr const char* address = "/ovo/server/group/leave";
    std::string group_name;
};

/** T|F: start or stop watching the public groups */
struct group_watch_request
{
    static constexpr const char* address = "/ovo/server/group/public";
    bool watch = false;
};

/** no arguments; TCP and UDP keep-alive */
struct server_ping
{
    static constexpr const char* address = "/ovo/server/ping";
};

/** no arguments; UDP, asks for the sender's public address */
struct address_request
{
    static constexpr const char* address = "/ovo/server/request";
};

//==== TCP, server to client ====================================================================

/** i result [, s error text] ("" on success) */
struct login_reply
{
    static constexpr const char* address = "/ovo/client/login";
    int32_t result = 0;
    std::optional<std::string> error;
};

/** s group (as requested), i result [, s error text] */
struct group_join_reply
{
    static constexpr const char* address = "/ovo/client/group/join";
    std::string group_name;
    int32_t result = 0;
    std::optional<std::string> error;
};

/** s group, i result [, s error text] */
struct group_leave_reply
{
    static constexpr const char* address = "/ovo/client/group/leave";
    std::string group_name;
    int32_t result = 0;
    std::optional<std::string> error;
};

/** T|F (echo), i 0 (always), s error text; clients ignore it */
struct group_watch_reply
{
    static constexpr const char* address = "/ovo/client/group/public";
    bool watch = false;
    int32_t result = 0;
    std::string error;
};

/** s group, i member count (may be 0) */
struct public_group_add
{
    static constexpr const char* address = "/ovo/client/group/public/add";
    std::string group_name;
    int32_t count = 0;
};

/** s group */
struct public_group_del
{
    static constexpr const char* address = "/ovo/client/group/public/del";
    std::string group_name;
};

/** s group, s user, s public IP, i public port, s local IP, i local port [, h token]
    ("" and -1 for an address that is not IPv4; absent token = 0) */
struct peer_join_notice
{
    static constexpr const char* address = "/ovo/client/peer/join";
    std::string group_name;
    std::string user_name;
    std::string public_ip;
    int32_t public_port = -1;
    std::string local_ip;
    int32_t local_port = -1;
    std::optional<int64_t> token;
};

/** s group, s user */
struct peer_leave_notice
{
    static constexpr const char* address = "/ovo/client/peer/leave";
    std::string group_name;
    std::string user_name;
};

/** no arguments; the answer to a TCP or UDP "/ovo/server/ping" */
struct client_ping
{
    static constexpr const char* address = "/ovo/client/ping";
};

//==== UDP ======================================================================================

/** s IP, i port: the request's source as the server saw it ("" and -1 when not IPv4) */
struct address_reply
{
    static constexpr const char* address = "/ovo/client/reply";
    std::string ip;
    int32_t port = -1;
};

/** [h token]: with the sender's token for hole punching, without for keep-alive */
struct peer_ping
{
    static constexpr const char* address = "/ovo/peer/ping";
    std::optional<int64_t> token;
};

//==== building and parsing =====================================================================

int32_t build(char* buf, int32_t capacity, const login_request& r);
int32_t build(char* buf, int32_t capacity, const group_join_request& r);
int32_t build(char* buf, int32_t capacity, const group_leave_request& r);
int32_t build(char* buf, int32_t capacity, const group_watch_request& r);
int32_t build(char* buf, int32_t capacity, const server_ping& r);
int32_t build(char* buf, int32_t capacity, const address_request& r);
int32_t build(char* buf, int32_t capacity, const login_reply& r);
int32_t build(char* buf, int32_t capacity, const group_join_reply& r);
int32_t build(char* buf, int32_t capacity, const group_leave_reply& r);
int32_t build(char* buf, int32_t capacity, const group_watch_reply& r);
int32_t build(char* buf, int32_t capacity, const public_group_add& r);
int32_t build(char* buf, int32_t capacity, const public_group_del& r);
int32_t build(char* buf, int32_t capacity, const peer_join_notice& r);
int32_t build(char* buf, int32_t capacity, const peer_leave_notice& r);
int32_t build(char* buf, int32_t capacity, const client_ping& r);
int32_t build(char* buf, int32_t capacity, const address_reply& r);
int32_t build(char* buf, int32_t capacity, const peer_ping& r);

const char* parse(const message& m, login_request& out);
const char* parse(const message& m, group_join_request& out);
const char* parse(const message& m, group_leave_request& out);
const char* parse(const message& m, group_watch_request& out);
const char* parse(const message& m, server_ping& out);
const char* parse(const message& m, address_request& out);
const char* parse(const message& m, login_reply& out);
const char* parse(const message& m, group_join_reply& out);
const char* parse(const message& m, group_leave_reply& out);
const char* parse(const message& m, group_watch_reply& out);
const char* parse(const message& m, public_group_add& out);
const char* parse(const message& m, public_group_del& out);
const char* parse(const message& m, peer_join_notice& out);
const char* parse(const message& m, peer_leave_notice& out);
const char* parse(const message& m, client_ping& out);
const char* parse(const message& m, address_reply& out);
const char* parse(const message& m, peer_ping& out);

/** parse() into a fresh record. */
template <class T>
parse_result<T> parse_as(const message& m)
{
    parse_result<T> result;
    T record;
    if (const char* error = parse(m, record))
        result.error = error;
    else
        result.value = std::move(record);
    return result;
}

/** build() into a string of its own (empty when it fails); for tests and rare messages. */
template <class T>
std::string build_string(const T& record, int32_t capacity = max_packet_size)
{
    std::string out(size_t(capacity > 0 ? capacity : 0), '\0');
    const int32_t size = build(out.data(), capacity, record);
    out.resize(size_t(size > 0 ? size : 0));
    return out;
}

//==== comparisons (tests, and clients that compare records) ====================================

bool operator==(const login_request& a, const login_request& b);
bool operator==(const group_join_request& a, const group_join_request& b);
bool operator==(const group_leave_request& a, const group_leave_request& b);
bool operator==(const group_watch_request& a, const group_watch_request& b);
inline bool operator==(const server_ping&, const server_ping&) { return true; }
inline bool operator==(const address_request&, const address_request&) { return true; }
bool operator==(const login_reply& a, const login_reply& b);
bool operator==(const group_join_reply& a, const group_join_reply& b);
bool operator==(const group_leave_reply& a, const group_leave_reply& b);
bool operator==(const group_watch_reply& a, const group_watch_reply& b);
bool operator==(const public_group_add& a, const public_group_add& b);
bool operator==(const public_group_del& a, const public_group_del& b);
bool operator==(const peer_join_notice& a, const peer_join_notice& b);
bool operator==(const peer_leave_notice& a, const peer_leave_notice& b);
inline bool operator==(const client_ping&, const client_ping&) { return true; }
bool operator==(const address_reply& a, const address_reply& b);
bool operator==(const peer_ping& a, const peer_ping& b);

} // namespace ovo::net::protocol
