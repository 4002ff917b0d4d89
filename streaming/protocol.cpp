// Builders and parsers of the streaming protocol; see protocol.h for the contract.
// Threads: builders on the send thread, parsers on the receive thread; no shared state.
//
// Wire layout. Each datagram holds exactly one OSC 1.0 message:
//
//   address   zero-terminated, zero-padded to a multiple of 4 bytes
//   tags      "," + one letter per argument, zero-terminated, zero-padded to a multiple of 4
//   arguments in tag order; all big-endian:
//             i int32 (4)   d IEEE double (8)   t time tag, NTP seconds.fraction (8)
//             s zero-terminated string, zero-padded to a multiple of 4
//             b int32 byte count n, then n bytes zero-padded to a multiple of 4
//
// The address is "/ovo" + ("/sink" | "/src") + "/" + decimal id + suffix, at most 26
// characters for any int32 id ("/ovo/sink/-2147483648/data", 28 bytes padded). A source
// addresses a wildcard sink entry as "/ovo/sink/*/<suffix>". Only "/d" carries no id.
//
// Version word (int32):   byte 0: 02   byte 1: 00   byte 2: 00   byte 3: protocol flags
//                         (bit 0: the sender accepts "/d"). A source sends 02 00 00 01.
//
// Argument offsets below count from the first argument byte.
//
// Source to sink:
//
//   /ovo/sink/<id>/format   ",iiiiiisb" (12 bytes) or ",iiiiiisbb" (12 bytes)
//      0  i  source id
//      4  i  version word
//      8  i  salt (0 .. 2^31-1, new with every reconfiguration)
//     12  i  channels
//     16  i  sample rate (Hz)
//     20  i  block size (samples per channel)
//     24  s  codec name                           ("pcm\0" 4 bytes, "opus\0" 8 bytes)
//      c  b  codec settings: n (<= 256), bytes    (c = 24 + padded name)
//      u  b  user data: m, bytes                  (present exactly when m > 0)
//
//   /ovo/sink/<id>/data     ",iiidiiiib" (12 bytes)
//      0  i  source id
//      4  i  salt
//      8  i  sequence (counts blocks from 0 within one salt)
//     12  d  sample rate the source measured for this block
//     20  i  channel onset at the sink
//     24  i  total bytes of the encoded block
//     28  i  frame count (1 .. 64)
//     32  i  frame index (0 .. count-1)
//     36  b  n, frame bytes (frames 0 .. count-2 are equal; the last one holds the rest)
//   With a 28-byte address the fixed part is 28 + 12 + 40 = 80 bytes, so a frame of
//   packet size - 80 bytes makes a datagram of exactly the packet size.
//
//   /d                      ",iib" (4 bytes) or ",iidb" (8 bytes)
//      0  i  salt
//      4  i  sequence
//      8  d  sample rate            (only when it moved more than 0.1 Hz)
//   8|16  b  n, the whole encoded block (one frame, channel onset 0)
//
//   /ovo/sink/<id>/ping     ",it" (4 bytes)
//      0  i  source id
//      4  t  time tag of the source's latest audio block
//
// Sink to source:
//
//   /ovo/src/<id>/format    ",ii" (4 bytes)              a format request
//      0  i  sink id
//      4  i  version word (02 00 00 sink flags)
//
//   /ovo/src/<id>/data      ",ii" + "ii" x k             a resend request
//      0  i  sink id
//      4  i  salt of the stream
//  8+8j   i  sequence  \  pair j; frame -1 asks for the whole block
// 12+8j   i  frame     /  k <= (packet size - 45) / 10, so that the message fits:
//                          28 + (2k + 4 rounded up to 4) + 8 + 8k <= 43 + 10k bytes
//
//   /ovo/src/<id>/ping      ",itti" (8 bytes)            a ping reply
//      0  i  sink id
//      4  t  the ping's time tag, echoed
//     12  t  the sink's system time when the ping arrived
//     20  i  the sink's count (blocks lost since the last reply)
//
//   /ovo/src/<id>/invite    ",ii" (4 bytes); ",i" is accepted too (flags 0)
//      0  i  sink id
//      4  i  the sink's protocol flags
//
//   /ovo/src/<id>/uninvite  ",i" (4 bytes)
//      0  i  sink id
//
//   /ovo/src/<id>/codecchange  ",iiiisb" (8 bytes)
//      0  i  sink id
//      4  i  channels
//      8  i  sample rate
//     12  i  block size
//     16  s  codec name
//      c  b  codec settings: n (<= 256), bytes

#include "protocol.h"

#include "log.h"
#include "ovo_codec_class.h"

#include <osc/OscOutboundPacketStream.h>
#include <osc/OscReceivedElements.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t round_up4(int32_t n) { return (n + 3) & ~3; }

/** Bytes an OSC string of `length` characters takes, terminator and padding included. */
constexpr int32_t osc_string_size(size_t length) { return round_up4(int32_t(length) + 1); }

/** Bytes an OSC blob of `size` bytes takes. */
constexpr int32_t osc_blob_size(int32_t size) { return 4 + round_up4(size); }

/** Bytes of the type tag string for `count` arguments. */
constexpr int32_t osc_tags_size(int32_t count) { return round_up4(count + 2); }

/** Longest suffix is "/codecchange"; the whole address is well under this. */
constexpr int32_t address_capacity = 48;

/** Printable form of the rest of an address for a diagnostic: bounded, one line. */
std::string printable(const char* text, int32_t length)
{
    constexpr int32_t max_shown = 128;
    std::string out;
    const int32_t n = std::min(length, max_shown);
    out.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    return out;
}

/** Length of the zero-terminated text at `p` within `available` bytes (or `available`). */
int32_t bounded_length(const char* p, int32_t available)
{
    if (available <= 0)
        return 0;
    const void* zero = std::memchr(p, 0, size_t(available));
    return zero ? int32_t(static_cast<const char*>(zero) - p) : available;
}

/** Parses "/" + optional sign + decimal digits of an int32 at msg[offset..size).
    The digit run must end before the end of the datagram. Returns the characters read, or 0. */
int32_t parse_decimal_id(const char* msg, int32_t size, int32_t offset, int32_t* id)
{
    int32_t pos = offset;
    if (pos >= size || msg[pos] != '/')
        return 0;
    ++pos;
    bool negative = false;
    if (pos < size && (msg[pos] == '-' || msg[pos] == '+'))
    {
        negative = msg[pos] == '-';
        ++pos;
    }
    const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
    int64_t value = 0;
    const int32_t digits_begin = pos;
    while (pos < size && msg[pos] >= '0' && msg[pos] <= '9')
    {
        value = value * 10 + (msg[pos] - '0');
        if (value > limit)
            return 0;  // beyond int32
        ++pos;
    }
    if (pos == digits_begin || pos >= size)
        return 0;  // no digits, or the datagram ends inside the id
    *id = int32_t(negative ? -value : value);
    return pos - offset;
}

uint32_t read_be32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

/** End of the padded OSC string at `p` as oscpack sees it, or null when it is not terminated
    before `end`. oscpack looks for the terminator only in the last byte of each 4-byte word
    (a zero first byte ends the string at once), so a string whose padding is not zero runs on
    into the next words; the blob check must walk the arguments exactly as oscpack will.
    `p` lies at a multiple of 4 from the message start and the size is a multiple of 4. */
const char* string_end(const char* p, const char* end)
{
    if (p >= end)
        return nullptr;
    if (p[0] == '\0')
        return end - p >= 4 ? p + 4 : nullptr;
    for (p += 3; p < end; p += 4)
        if (*p == '\0')
            return p + 1;
    return nullptr;
}

/** oscpack 1.1.0 does not refuse a blob whose byte count runs past the end of the message (it
    builds the exception without throwing it) and reads the count of a blob that starts at the
    end, so blob extents are checked here before oscpack sees the message. Every other fault
    (size, unterminated address or tags, short arguments, unknown tags) is left to oscpack,
    which rejects it before it reaches any later argument. Returns null or the reason. */
const char* check_blob_extents(const char* msg, int32_t size)
{
    if (size <= 0 || size % 4 != 0)
        return nullptr;  // oscpack refuses the packet
    const char* end = msg + size;
    const char* tags = string_end(msg, end);
    if (!tags || tags == end || *tags != ',')
        return nullptr;
    const char* arg = string_end(tags, end);
    if (!arg)
        return nullptr;
    for (const char* t = tags + 1; *t != 0; ++t)  // terminated before `end` (string_end)
    {
        const int64_t left = end - arg;
        switch (*t)
        {
        case 'i': case 'f': case 'c': case 'r': case 'm':
            if (left < 4)
                return nullptr;
            arg += 4;
            break;
        case 'h': case 't': case 'd':
            if (left < 8)
                return nullptr;
            arg += 8;
            break;
        case 's': case 'S':
            arg = string_end(arg, end);
            if (!arg)
                return nullptr;
            break;
        case 'b':
        {
            if (left < 4)
                return "arguments exceed message size";
            const uint64_t count = read_be32(arg);
            if (4 + ((count + 3) & ~uint64_t(3)) > uint64_t(left))
                return "arguments exceed message size";
            arg += 4 + ((count + 3) & ~uint64_t(3));
            break;
        }
        case 'T': case 'F': case 'N': case 'I': case '[': case ']':
            break;
        default:
            return nullptr;  // oscpack: unknown type tag
        }
    }
    return nullptr;
}

/** Start of the argument bytes of a message that passed oscpack's checks. */
const char* arguments_begin(const char* msg, int32_t size)
{
    const char* end = msg + size;
    return string_end(string_end(msg, end), end);
}

//---- building ---------------------------------------------------------------------------------

/** A finished address and the OSC size of everything the message will hold. */
struct message_plan
{
    char address[address_capacity];
    int32_t size = 0;  // bytes of address + tags + arguments

    bool begin(int32_t type, int32_t id, const char* suffix, int32_t argument_count)
    {
        const int32_t length = ovo::protocol::format_address(address, address_capacity, type, id, suffix);
        if (length == 0)
            return false;
        size = osc_string_size(size_t(length)) + osc_tags_size(argument_count);
        return true;
    }
};

bool blob_ok(const char* data, int32_t size) { return size >= 0 && (data != nullptr || size == 0); }

osc::Blob make_blob(const char* data, int32_t size)
{
    static const char nothing = 0;
    return osc::Blob(data ? data : &nothing, size);
}

/** Runs `write` on an oscpack stream over `buf` once the planned size is known to fit, so the
    stream never runs out of room (which it reports by throwing). Returns the message size. */
template <class Write>
int32_t emit(char* buf, int32_t capacity, const message_plan& plan, Write&& write)
{
    if (buf == nullptr || capacity < plan.size)
        return 0;
    try
    {
        osc::OutboundPacketStream stream(buf, size_t(capacity & ~3));
        stream << osc::BeginMessage(plan.address);
        write(stream);
        stream << osc::EndMessage;
        // The plan must be exact, or a message near the limit could make oscpack throw,
        // which allocates; a wrong plan fails every build so that tests see it.
        return int32_t(stream.Size()) == plan.size ? plan.size : 0;
    }
    catch (const osc::Exception&)
    {
        return 0;  // not reached while the plan is exact
    }
}

bool head_ok(const ovo_format& head) { return head.codec != nullptr; }

//---- parsing ----------------------------------------------------------------------------------

using ovo::protocol::parse_error;
using ovo::protocol::parse_result;

/** Runs `body` (message, record) -> null or a range failure over a message that oscpack
    accepted; collects oscpack's and the range checks' verdicts into a parse_result. */
template <class T, class Body>
parse_result<T> parse_with(const char* msg, int32_t size, Body&& body)
{
    parse_result<T> result;
    if (msg == nullptr || size <= 0)
    {
        result.error = parse_error::malformed;
        result.text = "empty message";
        return result;
    }
    if (const char* fault = check_blob_extents(msg, size))
    {
        result.error = parse_error::malformed;
        result.text = fault;
        return result;
    }
    try
    {
        const osc::ReceivedPacket packet(msg, osc::osc_bundle_element_size_t(size));
        const osc::ReceivedMessage message(packet);
        if (const char* range = body(message, result.value))
        {
            result.error = parse_error::out_of_range;
            result.text = range;
        }
    }
    catch (const osc::Exception& e)
    {
        result.error = parse_error::malformed;
        result.text = e.what();
    }
    return result;
}

void read_blob(osc::ReceivedMessageArgumentStream& args, const char*& data, int32_t& size)
{
    osc::Blob blob;
    args >> blob;
    data = static_cast<const char*>(blob.data);
    size = blob.size;
}

/** Channels, rate and block size of a format head; the codec checks its own limits later. */
const char* check_head(const ovo_format& head)
{
    if (head.nchannels < 1 || head.nchannels > 255)
        return "channel count out of range";
    if (head.samplerate <= 0)
        return "sample rate out of range";
    if (head.blocksize <= 0)
        return "block size out of range";
    return nullptr;
}

const char* check_settings(int32_t size)
{
    return size <= ovo_max_settings_size ? nullptr : "codec settings too large";
}

const char* check_samplerate(double rate)
{
    return (std::isfinite(rate) && rate >= 0) ? nullptr : "sample rate out of range";
}

/** The frame fields a conforming source can send; what keeps a sink's block copy in bounds. */
const char* check_frame(const ovo::data_packet& p)
{
    if (p.sequence < 0)
        return "sequence out of range";
    if (const char* fault = check_samplerate(p.samplerate))
        return fault;
    if (p.channel < INT16_MIN || p.channel > INT16_MAX)
        return "channel onset out of range";
    if (p.nframes < 1 || p.nframes > ovo_max_block_frames)
        return "frame count out of range";
    if (p.frame < 0 || p.frame >= p.nframes)
        return "frame index out of range";
    if (p.size > ovo_max_frame_bytes)
        return "frame size out of range";
    if (p.totalsize == 0)
        // A block of no bytes is the empty marker that restarts a stream: no frame bytes.
        return p.size == 0 ? nullptr : "frame size out of range";
    if (p.totalsize < 0 || int64_t(p.totalsize) > int64_t(p.nframes) * ovo_max_frame_bytes)
        return "total size out of range";
    if (p.size > p.totalsize)
        return "frame size out of range";
    // Frames before the last sit at index x size; they must end inside the block.
    if (p.frame < p.nframes - 1 && (int64_t(p.frame) + 1) * p.size > p.totalsize)
        return "frame outside its block";
    return nullptr;
}

} // namespace

//==== address matching =========================================================================

extern "C" int32_t ovo_parse_pattern(const char* msg, int32_t size, int32_t* type, int32_t* id)
{
    if (msg == nullptr || type == nullptr || id == nullptr || size < 2)
        return 0;
    if (msg[0] == '/' && msg[1] == 'd')
    {
        *type = ovo_type_sink;
        *id = ovo_id_compact;
        return ovo_msg_compact_len;
    }
    if (size < 8 || std::memcmp(msg, ovo_msg_domain, ovo_msg_domain_len) != 0)
        return 0;

    int32_t offset = ovo_msg_domain_len;
    if (std::memcmp(msg + offset, ovo_msg_source, ovo_msg_source_len) == 0)
    {
        *type = ovo_type_source;
        offset += ovo_msg_source_len;
    }
    else if (size >= 9 && std::memcmp(msg + offset, ovo_msg_sink, ovo_msg_sink_len) == 0)
    {
        *type = ovo_type_sink;
        offset += ovo_msg_sink_len;
    }
    else
        return 0;

    if (offset + 2 <= size && msg[offset] == '/' && msg[offset + 1] == '*')
    {
        *id = ovo_id_wildcard;
        return offset + 2;
    }
    if (const int32_t read = parse_decimal_id(msg, size, offset, id))
        return offset + read;

    try
    {
        ovo::log_line("ovo_parsepattern: bad ID " + ovo::protocol::printable_rest(msg, size, offset));
    }
    catch (...)
    {
        // no memory for the line: the message is dropped all the same
    }
    return 0;
}

namespace ovo::protocol {

message_kind kind_of(const char* msg, int32_t size, int32_t offset)
{
    const std::string_view suffix = address_rest(msg, size, offset);
    if (msg == nullptr || offset + int32_t(suffix.size()) >= size)
        return message_kind::unknown;  // no terminator inside the datagram
    if (suffix == ovo_msg_format) return message_kind::format;
    if (suffix == ovo_msg_data) return message_kind::data;
    if (suffix == ovo_msg_ping) return message_kind::ping;
    if (suffix == ovo_msg_invite) return message_kind::invite;
    if (suffix == ovo_msg_uninvite) return message_kind::uninvite;
    if (suffix == ovo_msg_codecchange) return message_kind::codecchange;
    return message_kind::unknown;
}

std::string_view address_rest(const char* msg, int32_t size, int32_t offset)
{
    if (msg == nullptr || offset < 0 || offset >= size)
        return {};
    return std::string_view(msg + offset, size_t(bounded_length(msg + offset, size - offset)));
}

std::string printable_rest(const char* msg, int32_t size, int32_t offset)
{
    const std::string_view rest = address_rest(msg, size, offset);
    return printable(rest.data(), int32_t(rest.size()));
}

int32_t format_address(char* out, int32_t capacity, int32_t type, int32_t id, const char* suffix)
{
    if (out == nullptr || capacity <= 0 || suffix == nullptr)
        return 0;
    int n;
    if (type == ovo_type_sink)
    {
        n = id == ovo_id_wildcard
                ? std::snprintf(out, size_t(capacity), "%s%s/*%s", ovo_msg_domain, ovo_msg_sink, suffix)
                : std::snprintf(out, size_t(capacity), "%s%s/%d%s", ovo_msg_domain, ovo_msg_sink, int(id), suffix);
    }
    else if (type == ovo_type_source)
        n = std::snprintf(out, size_t(capacity), "%s%s/%d%s", ovo_msg_domain, ovo_msg_source, int(id), suffix);
    else
        return 0;
    return (n > 0 && n < capacity) ? n : 0;
}

//==== source to sink ===========================================================================

int32_t build_format(char* buf, int32_t capacity, int32_t sink_id, int32_t source_id,
                     int32_t salt, const ovo_format& head, const char* settings,
                     int32_t settings_size, const char* userdata, int32_t userdata_size)
{
    const bool with_userdata = userdata_size > 0;
    if (!head_ok(head) || !blob_ok(settings, settings_size) || settings_size > ovo_max_settings_size
        || (with_userdata && userdata == nullptr))
        return 0;
    if (userdata_size > capacity)
        return 0;  // keeps the size sum below from overflowing
    message_plan plan;
    if (!plan.begin(ovo_type_sink, sink_id, ovo_msg_format, with_userdata ? 9 : 8))
        return 0;
    plan.size += 6 * 4 + osc_string_size(std::strlen(head.codec)) + osc_blob_size(settings_size);
    if (with_userdata)
        plan.size += osc_blob_size(userdata_size);
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << source_id << ovo_source_version << salt << head.nchannels << head.samplerate
          << head.blocksize << head.codec << make_blob(settings, settings_size);
        if (with_userdata)
            s << make_blob(userdata, userdata_size);
    });
}

int32_t build_data(char* buf, int32_t capacity, int32_t sink_id, int32_t source_id,
                   int32_t salt, const data_packet& p)
{
    if (!blob_ok(p.data, p.size) || p.size > capacity)
        return 0;
    message_plan plan;
    if (!plan.begin(ovo_type_sink, sink_id, ovo_msg_data, 9))
        return 0;
    plan.size += 7 * 4 + 8 + osc_blob_size(p.size);
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << source_id << salt << p.sequence << p.samplerate << p.channel << p.totalsize
          << p.nframes << p.frame << make_blob(p.data, p.size);
    });
}

int32_t build_compact(char* buf, int32_t capacity, int32_t salt, int32_t sequence,
                      std::optional<double> samplerate, const char* data, int32_t size)
{
    if (!blob_ok(data, size) || size > capacity)
        return 0;
    message_plan plan;
    std::memcpy(plan.address, ovo_msg_compact, sizeof ovo_msg_compact);
    plan.size = osc_string_size(ovo_msg_compact_len) + osc_tags_size(samplerate ? 4 : 3) + 2 * 4
                + (samplerate ? 8 : 0) + osc_blob_size(size);
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << salt << sequence;
        if (samplerate)
            s << *samplerate;
        s << make_blob(data, size);
    });
}

int32_t build_ping(char* buf, int32_t capacity, int32_t sink_id, int32_t source_id, time_tag t)
{
    message_plan plan;
    if (!plan.begin(ovo_type_sink, sink_id, ovo_msg_ping, 2))
        return 0;
    plan.size += 4 + 8;
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << source_id << osc::TimeTag(t.to_uint64());
    });
}

//==== sink to source ===========================================================================

int32_t build_format_request(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                             int32_t protocol_flags)
{
    message_plan plan;
    if (!plan.begin(ovo_type_source, source_id, ovo_msg_format, 2))
        return 0;
    plan.size += 2 * 4;
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << sink_id << ovo_make_version(protocol_flags);
    });
}

int32_t build_resend_request(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                             int32_t salt, const resend_pair* pairs, int32_t count)
{
    if (count < 0 || (count > 0 && pairs == nullptr) || count > capacity / 8)
        return 0;
    message_plan plan;
    if (!plan.begin(ovo_type_source, source_id, ovo_msg_data, 2 + 2 * count))
        return 0;
    plan.size += 2 * 4 + count * 8;
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << sink_id << salt;
        for (int32_t i = 0; i < count; ++i)
            s << pairs[i].sequence << pairs[i].frame;
    });
}

int32_t build_ping_reply(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                         time_tag echoed, time_tag arrival, int32_t count)
{
    message_plan plan;
    if (!plan.begin(ovo_type_source, source_id, ovo_msg_ping, 4))
        return 0;
    plan.size += 4 + 8 + 8 + 4;
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << sink_id << osc::TimeTag(echoed.to_uint64()) << osc::TimeTag(arrival.to_uint64()) << count;
    });
}

int32_t build_invite(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                     int32_t protocol_flags)
{
    message_plan plan;
    if (!plan.begin(ovo_type_source, source_id, ovo_msg_invite, 2))
        return 0;
    plan.size += 2 * 4;
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << sink_id << protocol_flags;
    });
}

int32_t build_uninvite(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id)
{
    message_plan plan;
    if (!plan.begin(ovo_type_source, source_id, ovo_msg_uninvite, 1))
        return 0;
    plan.size += 4;
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) { s << sink_id; });
}

int32_t build_codecchange(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                          const ovo_format& head, const char* settings, int32_t settings_size)
{
    if (!head_ok(head) || !blob_ok(settings, settings_size) || settings_size > ovo_max_settings_size)
        return 0;
    message_plan plan;
    if (!plan.begin(ovo_type_source, source_id, ovo_msg_codecchange, 6))
        return 0;
    plan.size += 4 * 4 + osc_string_size(std::strlen(head.codec)) + osc_blob_size(settings_size);
    return emit(buf, capacity, plan, [&](osc::OutboundPacketStream& s) {
        s << sink_id << head.nchannels << head.samplerate << head.blocksize << head.codec
          << make_blob(settings, settings_size);
    });
}

//==== parsing ==================================================================================

resend_pair resend_pairs::operator[](int32_t index) const
{
    const char* p = bytes_ + size_t(index) * 8;
    return resend_pair{ int32_t(read_be32(p)), int32_t(read_be32(p + 4)) };
}

parse_result<format_message> parse_format(const char* msg, int32_t size)
{
    return parse_with<format_message>(msg, size, [](const osc::ReceivedMessage& m, format_message& f) -> const char* {
        auto args = m.ArgumentStream();
        const char* codec = nullptr;
        args >> f.id >> f.version >> f.salt >> f.head.nchannels >> f.head.samplerate
             >> f.head.blocksize >> codec;
        f.head.codec = codec;
        read_blob(args, f.settings, f.settings_size);
        if (m.ArgumentCount() >= 9)
            read_blob(args, f.userdata, f.userdata_size);
        if (f.salt < 0)
            return "salt out of range";
        if (const char* fault = check_head(f.head))
            return fault;
        return check_settings(f.settings_size);
    });
}

parse_result<data_message> parse_data(const char* msg, int32_t size)
{
    return parse_with<data_message>(msg, size, [](const osc::ReceivedMessage& m, data_message& d) -> const char* {
        auto args = m.ArgumentStream();
        data_packet& p = d.packet;
        args >> d.id >> d.salt >> p.sequence >> p.samplerate >> p.channel >> p.totalsize
             >> p.nframes >> p.frame;
        read_blob(args, p.data, p.size);
        if (d.salt < 0)
            return "salt out of range";
        return check_frame(p);
    });
}

parse_result<compact_message> parse_compact(const char* msg, int32_t size)
{
    return parse_with<compact_message>(msg, size, [](const osc::ReceivedMessage& m, compact_message& c) -> const char* {
        auto args = m.ArgumentStream();
        data_packet& p = c.packet;
        args >> c.salt >> p.sequence;
        c.has_samplerate = m.ArgumentCount() >= 4;
        p.samplerate = 0;
        if (c.has_samplerate)
            args >> p.samplerate;
        read_blob(args, p.data, p.size);
        p.channel = 0;
        p.totalsize = p.size;
        p.nframes = 1;
        p.frame = 0;
        if (c.salt < 0)
            return "salt out of range";
        if (p.size < 1)
            return "frame size out of range";  // a compact block is never empty
        return check_frame(p);
    });
}

parse_result<ping_message> parse_ping(const char* msg, int32_t size)
{
    return parse_with<ping_message>(msg, size, [](const osc::ReceivedMessage& m, ping_message& p) -> const char* {
        auto args = m.ArgumentStream();
        osc::TimeTag t;
        args >> p.id >> t;
        p.time = time_tag(uint64_t(t.value));
        return nullptr;
    });
}

parse_result<format_request> parse_format_request(const char* msg, int32_t size)
{
    return parse_with<format_request>(msg, size, [](const osc::ReceivedMessage& m, format_request& r) -> const char* {
        auto args = m.ArgumentStream();
        args >> r.id >> r.version;
        return nullptr;
    });
}

parse_result<resend_request> parse_resend_request(const char* msg, int32_t size)
{
    return parse_with<resend_request>(msg, size, [msg, size](const osc::ReceivedMessage& m, resend_request& r) -> const char* {
        auto args = m.ArgumentStream();
        args >> r.id >> r.salt;
        const int32_t pair_args = int32_t(m.ArgumentCount()) - 2;
        if (pair_args % 2 != 0)
            throw osc::MissingArgumentException("incomplete resend pair");
        // oscpack checks every pair argument's type; being all int32, the pairs then lie
        // packed right after the first two arguments.
        auto it = m.ArgumentsBegin();
        ++it;
        ++it;
        for (; it != m.ArgumentsEnd(); ++it)
            (void)it->AsInt32();
        r.pairs = resend_pairs(arguments_begin(msg, size) + 8, pair_args / 2);
        if (r.salt < 0)
            return "salt out of range";
        for (const resend_pair pair : r.pairs)
        {
            if (pair.sequence < 0)
                return "sequence out of range";
            if (pair.frame < -1 || pair.frame >= ovo_max_block_frames)
                return "frame index out of range";
        }
        return nullptr;
    });
}

parse_result<ping_reply> parse_ping_reply(const char* msg, int32_t size)
{
    return parse_with<ping_reply>(msg, size, [](const osc::ReceivedMessage& m, ping_reply& r) -> const char* {
        auto args = m.ArgumentStream();
        osc::TimeTag echoed, arrival;
        args >> r.id >> echoed >> arrival >> r.count;
        r.echoed = time_tag(uint64_t(echoed.value));
        r.arrival = time_tag(uint64_t(arrival.value));
        return r.count < 0 ? "count out of range" : nullptr;
    });
}

parse_result<invite_message> parse_invite(const char* msg, int32_t size)
{
    return parse_with<invite_message>(msg, size, [](const osc::ReceivedMessage& m, invite_message& r) -> const char* {
        auto args = m.ArgumentStream();
        args >> r.id;
        r.flags = 0;
        if (m.ArgumentCount() >= 2)
            args >> r.flags;
        return nullptr;
    });
}

parse_result<uninvite_message> parse_uninvite(const char* msg, int32_t size)
{
    return parse_with<uninvite_message>(msg, size, [](const osc::ReceivedMessage& m, uninvite_message& r) -> const char* {
        auto args = m.ArgumentStream();
        args >> r.id;
        return nullptr;
    });
}

parse_result<codecchange_message> parse_codecchange(const char* msg, int32_t size)
{
    return parse_with<codecchange_message>(msg, size, [](const osc::ReceivedMessage& m, codecchange_message& r) -> const char* {
        auto args = m.ArgumentStream();
        const char* codec = nullptr;
        args >> r.id >> r.head.nchannels >> r.head.samplerate >> r.head.blocksize >> codec;
        r.head.codec = codec;
        read_blob(args, r.settings, r.settings_size);
        if (const char* fault = check_head(r.head))
            return fault;
        return check_settings(r.settings_size);
    });
}

} // namespace ovo::protocol
