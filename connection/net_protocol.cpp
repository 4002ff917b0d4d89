// Builders and parsers of the connection protocol; see net_protocol.h for the contract.
//
// Wire layout. Every message is one OSC 1.0 message, all numbers big-endian:
//
//   address   zero-terminated, zero-padded to a multiple of 4 bytes
//   tags      "," + one letter per argument, zero-terminated, zero-padded to a multiple of 4
//   arguments in tag order:
//             i int32 (4)   h int64 (8)   T true, F false (no bytes)
//             s zero-terminated string, zero-padded to a multiple of 4
//
// On TCP each message travels as one SLIP frame (slip.h); a frame may instead hold a bundle:
//   "#bundle\0" (8), time tag (8, ignored), then elements: int32 size n (a multiple of 4),
//   n bytes holding a message or a nested bundle.
// On UDP each datagram holds exactly one message.
//
// Sizes below are address bytes + tag bytes + argument bytes; s(x) is the padded size of a
// string of x bytes (x + 1 rounded up to 4). Names are at most max_name_size bytes on the
// server's side; dotted IPv4 text is at most 15 bytes (16 padded).
//
// TCP, client to server
//   /ovo/server/login         20 + ",sssisih" 12     (",sssisi" 8 without the token)
//                               s user, s password hash (32 hex digits: s = 36),
//                               s public IP, i public port, s local IP, i local port, h token
//   /ovo/server/group/join    24 + ",ssT"/",ssF" 8   (",ss" 4 without the flag)
//                               s group, s password hash, T|F public
//   /ovo/server/group/leave   24 + ",s" 4            s group
//   /ovo/server/group/public  28 + ",T"/",F" 4       watch on or off
//   /ovo/server/ping          20 + "," 4             (also on UDP)
//
// TCP, server to client
//   /ovo/client/login         20 + ",is" 4           i result (1 or 0), s error text
//                                                    (",i" 4 without the text)
//   /ovo/client/group/join    24 + ",sis" 8          s group, i result, s error text
//   /ovo/client/group/leave   24 + ",sis" 8          (both ",si" 4 without the text)
//   /ovo/client/group/public  28 + ",Tis"/",Fis" 8   echo, i 0, s error text
//   /ovo/client/group/public/add  32 + ",si" 4       s group, i member count
//   /ovo/client/group/public/del  32 + ",s" 4        s group
//   /ovo/client/peer/join     24 + ",sssisih" 12     (",sssisi" 8 without the token)
//                               s group, s user, s public IP, i public port, s local IP,
//                               i local port, h token; a peer join with two names of
//                               1024 bytes is 24 + 12 + 1028 + 1028 + 16 + 4 + 16 + 4 + 8
//                               = 2140 bytes
//   /ovo/client/peer/leave    24 + ",ss" 4           s group, s user
//   /ovo/client/ping          20 + "," 4             (also on UDP)
//
// UDP
//   /ovo/server/request       20 + "," 4             client to server
//   /ovo/client/reply         20 + ",si" 4           s IP, i port  (at most 44 bytes)
//   /ovo/peer/ping            16 + ",h" 4 + 8        hole punching, the sender's token
//                             16 + "," 4             keep-alive

#include "net_protocol.h"

#include <osc/OscOutboundPacketStream.h>

#include <cstring>

namespace ovo::net::protocol {

namespace {

//---- structure checks -------------------------------------------------------------------------

uint32_t read_be32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

/** The OSC library's string scan, as offsets: from an offset that is a multiple of 4, the
    offset after the padded string, or -1 when it is not terminated before `size`. The
    library looks for the terminator only in the last byte of each group of four (and takes a
    string whose first byte is zero as four bytes long); this mirrors it exactly so that the
    checks below see the arguments where the library will look for them. */
int64_t str4_end(const char* msg, int64_t p, int64_t size)
{
    if (p >= size)
        return -1;
    if (msg[p] == '\0')
        return p + 4;
    p += 3;
    while (p < size && msg[p] != '\0')
        p += 4;
    if (p >= size)
        return -1;
    return p + 1;
}

/** oscpack 1.1.0 does not refuse a blob whose byte count runs past the end of the message (it
    builds the exception without throwing it), and later reads use that count. This walks the
    arguments as the library does and refuses such a blob; every other fault is left to the
    library, which rejects it itself. Returns null or the reason. `size` is a positive
    multiple of 4. */
const char* check_blob_extents(const char* msg, int64_t size)
{
    const int64_t tags = str4_end(msg, 0, size);
    if (tags < 0 || tags == size || msg[tags] != ',' || msg[tags + 1] == '\0')
        return nullptr;
    int64_t arg = str4_end(msg, tags, size);
    if (arg < 0)
        return nullptr;
    for (int64_t t = tags + 1; msg[t] != '\0'; ++t)  // terminated before `arg`
    {
        switch (msg[t])
        {
        case 'i': case 'f': case 'c': case 'r': case 'm':
            if (size - arg < 4)
                return nullptr;
            arg += 4;
            break;
        case 'h': case 't': case 'd':
            if (size - arg < 8)
                return nullptr;
            arg += 8;
            break;
        case 's': case 'S':
            arg = str4_end(msg, arg, size);
            if (arg < 0)
                return nullptr;
            break;
        case 'b':
        {
            if (size - arg < 4)
                return "arguments exceed message size";
            const int64_t count = int64_t(read_be32(msg + arg));
            const int64_t extent = 4 + ((count + 3) & ~int64_t(3));
            if (extent > size - arg)
                return "arguments exceed message size";
            arg += extent;
            break;
        }
        case 'T': case 'F': case 'N': case 'I': case '[': case ']':
            break;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

/** The OSC library's checks of a packet or element size, with its texts. */
const char* size_fault(int64_t size)
{
    if (size < 0 || size > 0x7FFFFFFC)
        return "invalid packet size";
    if (size == 0)
        return "zero length elements not permitted";
    if (size % 4 != 0)
        return "element size must be multiple of four";
    return nullptr;
}

/** Bundles nest at most this deep; a 4096-byte frame could not hold many more levels anyway. */
constexpr int max_bundle_depth = 32;

const char* walk(const char* data, int32_t size, message_callback callback, void* context,
                 int depth, bool& stopped)
{
    if (const char* fault = size_fault(size))
        return fault;
    if (data[0] != '#')
    {
        parse_result<message> m = open_message(data, size);
        if (!m)
            return m.error;
        if (!callback(context, *m))
            stopped = true;
        return nullptr;
    }
    if (depth >= max_bundle_depth)
        return "bundle nested too deeply";
    if (size < 16)
        return "packet too short for bundle";
    if (std::memcmp(data, "#bundle\0", 8) != 0)
        return "bad bundle address pattern";
    // The whole bundle is checked before its first element is handled.
    for (int32_t pos = 16; pos < size;)
    {
        if (size - pos < 4)
            return "packet too short for elementSize";
        const int64_t n = int32_t(read_be32(data + pos));
        if (n < 0 || n % 4 != 0)
            return "bundle element size must be multiple of four";
        if (n > int64_t(size - pos - 4))
            return "packet too short for bundle element";
        pos += 4 + int32_t(n);
    }
    for (int32_t pos = 16; pos < size;)
    {
        const int32_t n = int32_t(read_be32(data + pos));
        if (const char* fault = walk(data + pos + 4, n, callback, context, depth + 1, stopped))
            return fault;
        if (stopped)
            return nullptr;
        pos += 4 + n;
    }
    return nullptr;
}

//---- building ---------------------------------------------------------------------------------

/** Writes one message with `write(stream)` (false = refuse); 0 when it fails. */
template <class Write>
int32_t emit(char* buf, int32_t capacity, const char* address, Write&& write)
{
    if (buf == nullptr || capacity < 4)
        return 0;
    try
    {
        osc::OutboundPacketStream stream(buf, size_t(capacity) & ~size_t(3));
        stream << osc::BeginMessage(address);
        if (!write(stream))
            return 0;
        stream << osc::EndMessage;
        return int32_t(stream.Size());
    }
    catch (const osc::Exception&)
    {
        return 0;  // out of buffer memory
    }
}

/** An OSC string cannot hold a zero byte. */
bool put(osc::OutboundPacketStream& s, const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        return false;
    s << text.c_str();
    return true;
}

void put(osc::OutboundPacketStream& s, int32_t v) { s << osc::int32(v); }
void put(osc::OutboundPacketStream& s, int64_t v) { s << osc::int64(v); }
void put(osc::OutboundPacketStream& s, bool v) { s << v; }

//---- parsing ----------------------------------------------------------------------------------

/** Reads arguments in order; throws the OSC library's exceptions, caught by `read`. */
class reader
{
public:
    explicit reader(const message& m) : count_(m.argument_count()), s_(m.osc().ArgumentStream()) {}

    int32_t count() const { return count_; }

    std::string text()
    {
        const char* v = nullptr;
        s_ >> v;
        return std::string(v);
    }
    int32_t int32()
    {
        osc::int32 v = 0;
        s_ >> v;
        return int32_t(v);
    }
    int64_t int64()
    {
        osc::int64 v = 0;
        s_ >> v;
        return int64_t(v);
    }
    bool boolean()
    {
        bool v = false;
        s_ >> v;
        return v;
    }

private:
    int32_t count_;
    osc::ReceivedMessageArgumentStream s_;
};

/** Runs `body(reader&, T&)` into a scratch record; `out` changes only on success. */
template <class T, class Body>
const char* read(const message& m, T& out, Body&& body)
{
    try
    {
        reader r(m);
        T record;
        body(r, record);
        out = std::move(record);
        return nullptr;
    }
    catch (const osc::Exception& e)
    {
        return e.what();  // the library's texts are static
    }
}

} // namespace

//==== addresses ================================================================================

message_type type_of(std::string_view address)
{
    struct entry
    {
        std::string_view address;
        message_type type;
    };
    static const entry table[] = {
        { login_request::address, message_type::login },
        { group_join_request::address, message_type::group_join },
        { group_leave_request::address, message_type::group_leave },
        { group_watch_request::address, message_type::group_watch },
        { server_ping::address, message_type::server_ping },
        { address_request::address, message_type::address_request },
        { login_reply::address, message_type::login_reply },
        { group_join_reply::address, message_type::group_join_reply },
        { group_leave_reply::address, message_type::group_leave_reply },
        { group_watch_reply::address, message_type::group_watch_reply },
        { public_group_add::address, message_type::public_group_add },
        { public_group_del::address, message_type::public_group_del },
        { peer_join_notice::address, message_type::peer_join },
        { peer_leave_notice::address, message_type::peer_leave },
        { client_ping::address, message_type::client_ping },
        { address_reply::address, message_type::address_reply },
        { peer_ping::address, message_type::peer_ping },
    };
    for (const entry& e : table)
        if (e.address == address)
            return e.type;
    return message_type::unknown;
}

origin classify(const char* data, int32_t size)
{
    if (data == nullptr || size < 9 || std::memcmp(data, "/ovo", 4) != 0)
        return origin::unknown;
    if (size >= 11 && std::memcmp(data + 4, "/server", 7) == 0)
        return origin::to_server;
    if (size >= 11 && std::memcmp(data + 4, "/client", 7) == 0)
        return origin::to_client;
    if (std::memcmp(data + 4, "/peer", 5) == 0)
        return origin::to_peer;
    return origin::unknown;
}

std::optional<std::string_view> address_rest(std::string_view address, std::string_view prefix)
{
    if (address.size() < prefix.size() || address.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return address.substr(prefix.size());
}

std::string_view address_of(const char* packet, int32_t size)
{
    if (packet == nullptr || size <= 0)
        return {};
    const void* zero = std::memchr(packet, 0, size_t(size));
    return std::string_view(packet, zero ? size_t(static_cast<const char*>(zero) - packet) : size_t(size));
}

std::string printable(std::string_view text)
{
    constexpr size_t max_shown = 128;
    std::string out;
    const size_t n = std::min(text.size(), max_shown);
    out.reserve(n + 3);
    for (size_t i = 0; i < n; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    if (text.size() > max_shown)
        out += "...";
    return out;
}

//==== received messages ========================================================================

message::message(const osc::ReceivedMessage& m) : m_(m), address_(m.AddressPattern()) {}

parse_result<message> open_message(const char* data, int32_t size)
{
    parse_result<message> result;
    if (data == nullptr && size > 0)
    {
        result.error = "invalid packet size";
        return result;
    }
    if (const char* fault = size_fault(size))
    {
        result.error = fault;
        return result;
    }
    if (const char* fault = check_blob_extents(data, size))
    {
        result.error = fault;
        return result;
    }
    try
    {
        osc::ReceivedPacket packet(data, osc::osc_bundle_element_size_t(size));
        result.value.emplace(osc::ReceivedMessage(packet));
    }
    catch (const osc::Exception& e)
    {
        result.error = e.what();
    }
    return result;
}

const char* for_each_message(const char* data, int32_t size, message_callback callback, void* context)
{
    if (data == nullptr && size > 0)
        return "invalid packet size";
    bool stopped = false;
    return walk(data, size, callback, context, 0, stopped);
}

//==== building =================================================================================

int32_t build(char* buf, int32_t capacity, const login_request& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        if (!put(s, r.user_name) || !put(s, r.password_hash) || !put(s, r.public_ip))
            return false;
        put(s, r.public_port);
        if (!put(s, r.local_ip))
            return false;
        put(s, r.local_port);
        if (r.token)
            put(s, *r.token);
        return true;
    });
}

int32_t build(char* buf, int32_t capacity, const group_join_request& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        if (!put(s, r.group_name) || !put(s, r.password_hash))
            return false;
        if (r.is_public)
            put(s, *r.is_public);
        return true;
    });
}

int32_t build(char* buf, int32_t capacity, const group_leave_request& r)
{
    return emit(buf, capacity, r.address,
                [&](osc::OutboundPacketStream& s) { return put(s, r.group_name); });
}

int32_t build(char* buf, int32_t capacity, const group_watch_request& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        put(s, r.watch);
        return true;
    });
}

int32_t build(char* buf, int32_t capacity, const server_ping& r)
{
    return emit(buf, capacity, r.address, [](osc::OutboundPacketStream&) { return true; });
}

int32_t build(char* buf, int32_t capacity, const address_request& r)
{
    return emit(buf, capacity, r.address, [](osc::OutboundPacketStream&) { return true; });
}

int32_t build(char* buf, int32_t capacity, const login_reply& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        put(s, r.result);
        return !r.error || put(s, *r.error);
    });
}

namespace {

template <class Reply>
int32_t build_group_reply(char* buf, int32_t capacity, const Reply& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        if (!put(s, r.group_name))
            return false;
        put(s, r.result);
        return !r.error || put(s, *r.error);
    });
}

} // namespace

int32_t build(char* buf, int32_t capacity, const group_join_reply& r)
{
    return build_group_reply(buf, capacity, r);
}

int32_t build(char* buf, int32_t capacity, const group_leave_reply& r)
{
    return build_group_reply(buf, capacity, r);
}

int32_t build(char* buf, int32_t capacity, const group_watch_reply& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        put(s, r.watch);
        put(s, r.result);
        return put(s, r.error);
    });
}

int32_t build(char* buf, int32_t capacity, const public_group_add& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        if (!put(s, r.group_name))
            return false;
        put(s, r.count);
        return true;
    });
}

int32_t build(char* buf, int32_t capacity, const public_group_del& r)
{
    return emit(buf, capacity, r.address,
                [&](osc::OutboundPacketStream& s) { return put(s, r.group_name); });
}

int32_t build(char* buf, int32_t capacity, const peer_join_notice& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        if (!put(s, r.group_name) || !put(s, r.user_name) || !put(s, r.public_ip))
            return false;
        put(s, r.public_port);
        if (!put(s, r.local_ip))
            return false;
        put(s, r.local_port);
        if (r.token)
            put(s, *r.token);
        return true;
    });
}

int32_t build(char* buf, int32_t capacity, const peer_leave_notice& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        return put(s, r.group_name) && put(s, r.user_name);
    });
}

int32_t build(char* buf, int32_t capacity, const client_ping& r)
{
    return emit(buf, capacity, r.address, [](osc::OutboundPacketStream&) { return true; });
}

int32_t build(char* buf, int32_t capacity, const address_reply& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        if (!put(s, r.ip))
            return false;
        put(s, r.port);
        return true;
    });
}

int32_t build(char* buf, int32_t capacity, const peer_ping& r)
{
    return emit(buf, capacity, r.address, [&](osc::OutboundPacketStream& s) {
        if (r.token)
            put(s, *r.token);
        return true;
    });
}

//==== parsing ==================================================================================

const char* parse(const message& m, login_request& out)
{
    return read(m, out, [](reader& r, login_request& v) {
        v.user_name = r.text();
        v.password_hash = r.text();
        v.public_ip = r.text();
        v.public_port = r.int32();
        v.local_ip = r.text();
        v.local_port = r.int32();
        if (r.count() >= 7)
            v.token = r.int64();
    });
}

const char* parse(const message& m, group_join_request& out)
{
    return read(m, out, [](reader& r, group_join_request& v) {
        v.group_name = r.text();
        v.password_hash = r.text();
        if (r.count() >= 3)
            v.is_public = r.boolean();
    });
}

const char* parse(const message& m, group_leave_request& out)
{
    return read(m, out, [](reader& r, group_leave_request& v) { v.group_name = r.text(); });
}

const char* parse(const message& m, group_watch_request& out)
{
    return read(m, out, [](reader& r, group_watch_request& v) { v.watch = r.boolean(); });
}

const char* parse(const message&, server_ping&) { return nullptr; }
const char* parse(const message&, address_request&) { return nullptr; }
const char* parse(const message&, client_ping&) { return nullptr; }

const char* parse(const message& m, login_reply& out)
{
    return read(m, out, [](reader& r, login_reply& v) {
        v.result = r.int32();
        if (r.count() >= 2)
            v.error = r.text();
    });
}

namespace {

template <class Reply>
const char* parse_group_reply(const message& m, Reply& out)
{
    return read(m, out, [](reader& r, Reply& v) {
        v.group_name = r.text();
        v.result = r.int32();
        if (r.count() >= 3)
            v.error = r.text();
    });
}

} // namespace

const char* parse(const message& m, group_join_reply& out) { return parse_group_reply(m, out); }
const char* parse(const message& m, group_leave_reply& out) { return parse_group_reply(m, out); }

const char* parse(const message& m, group_watch_reply& out)
{
    return read(m, out, [](reader& r, group_watch_reply& v) {
        v.watch = r.boolean();
        v.result = r.int32();
        v.error = r.text();
    });
}

const char* parse(const message& m, public_group_add& out)
{
    return read(m, out, [](reader& r, public_group_add& v) {
        v.group_name = r.text();
        v.count = r.int32();
    });
}

const char* parse(const message& m, public_group_del& out)
{
    return read(m, out, [](reader& r, public_group_del& v) { v.group_name = r.text(); });
}

const char* parse(const message& m, peer_join_notice& out)
{
    return read(m, out, [](reader& r, peer_join_notice& v) {
        v.group_name = r.text();
        v.user_name = r.text();
        v.public_ip = r.text();
        v.public_port = r.int32();
        v.local_ip = r.text();
        v.local_port = r.int32();
        if (r.count() >= 7)
            v.token = r.int64();
    });
}

const char* parse(const message& m, peer_leave_notice& out)
{
    return read(m, out, [](reader& r, peer_leave_notice& v) {
        v.group_name = r.text();
        v.user_name = r.text();
    });
}

const char* parse(const message& m, address_reply& out)
{
    return read(m, out, [](reader& r, address_reply& v) {
        v.ip = r.text();
        v.port = r.int32();
    });
}

const char* parse(const message& m, peer_ping& out)
{
    return read(m, out, [](reader& r, peer_ping& v) {
        if (r.count() >= 1)
            v.token = r.int64();
    });
}

//==== comparisons ==============================================================================

bool operator==(const login_request& a, const login_request& b)
{
    return a.user_name == b.user_name && a.password_hash == b.password_hash && a.public_ip == b.public_ip
        && a.public_port == b.public_port && a.local_ip == b.local_ip && a.local_port == b.local_port
        && a.token == b.token;
}

bool operator==(const group_join_request& a, const group_join_request& b)
{
    return a.group_name == b.group_name && a.password_hash == b.password_hash && a.is_public == b.is_public;
}

bool operator==(const group_leave_request& a, const group_leave_request& b) { return a.group_name == b.group_name; }
bool operator==(const group_watch_request& a, const group_watch_request& b) { return a.watch == b.watch; }

bool operator==(const login_reply& a, const login_reply& b)
{
    return a.result == b.result && a.error == b.error;
}

bool operator==(const group_join_reply& a, const group_join_reply& b)
{
    return a.group_name == b.group_name && a.result == b.result && a.error == b.error;
}

bool operator==(const group_leave_reply& a, const group_leave_reply& b)
{
    return a.group_name == b.group_name && a.result == b.result && a.error == b.error;
}

bool operator==(const group_watch_reply& a, const group_watch_reply& b)
{
    return a.watch == b.watch && a.result == b.result && a.error == b.error;
}

bool operator==(const public_group_add& a, const public_group_add& b)
{
    return a.group_name == b.group_name && a.count == b.count;
}

bool operator==(const public_group_del& a, const public_group_del& b) { return a.group_name == b.group_name; }

bool operator==(const peer_join_notice& a, const peer_join_notice& b)
{
    return a.group_name == b.group_name && a.user_name == b.user_name && a.public_ip == b.public_ip
        && a.public_port == b.public_port && a.local_ip == b.local_ip && a.local_port == b.local_port
        && a.token == b.token;
}

bool operator==(const peer_leave_notice& a, const peer_leave_notice& b)
{
    return a.group_name == b.group_name && a.user_name == b.user_name;
}

bool operator==(const address_reply& a, const address_reply& b) { return a.ip == b.ip && a.port == b.port; }
bool operator==(const peer_ping& a, const peer_ping& b) { return a.token == b.token; }

} // namespace ovo::net::protocol
