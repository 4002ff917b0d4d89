#pragma once
// The one place where the streaming protocol's messages are built and parsed.
//
// Builders write one complete OSC message into a caller's buffer (normally
// ovo_message_buffer_size bytes on the stack) and return its size, or 0 when the arguments are
// invalid or the message would not fit; they never allocate and never throw. Every builder takes
// the addressee's id first (it goes into the address), then the sender's id (the first argument).
//
// Parsers decode one received datagram into a plain record whose pointers (codec name, blobs,
// resend pairs) point into the datagram's bytes and stay valid only as long as those bytes do.
// A truncated, malformed or mistyped message, or one whose fields fail the range checks that
// need no stream context, yields an error value with a static text; no exception escapes.
// Callers check ids, versions and everything that needs their own state, and then report a
// malformed message as "...: exception in handle_message: " + text.
//
// Threads: builders run on the send thread, parsers on the receive thread; all functions are
// stateless and may run on any thread at once.

#include "data_packet.h"
#include "ovo_format.h"
#include "ovo_protocol.h"
#include "time_tag.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovo::protocol {

//==== addresses ================================================================================

/** The six suffixes; compact data is recognised by ovo_parse_pattern's offset 2, not here. */
enum class message_kind { unknown, format, data, ping, invite, uninvite, codecchange };

/** The kind of the suffix that starts at `offset` (from ovo_parse_pattern): the rest of the
    address, up to its terminating zero within `size`, compared exactly. */
message_kind kind_of(const char* msg, int32_t size, int32_t offset);

/** The rest of the address from `offset`, up to its terminating zero or the end of the
    datagram; empty when `offset` is outside. For lines like "unknown message " + suffix. */
std::string_view address_rest(const char* msg, int32_t size, int32_t offset);

/** address_rest made safe for one diagnostic line: at most 128 bytes, control characters
    shown as '?'. Allocates; for the rare error line only. */
std::string printable_rest(const char* msg, int32_t size, int32_t offset);

// Writes the zero-terminated address "/ovo" + "/src" or "/sink" + "/" + id + suffix into `out`
// (type ovo_type_source or ovo_type_sink); an id of ovo_id_wildcard to a sink gives "*" in
// place of the number ("/ovo/sink/*/data"). Returns the length, 0 when it does not fit.
int32_t format_address(char* out, int32_t capacity, int32_t type, int32_t id, const char* suffix);

//==== source to sink ===========================================================================

/** "/format" iiiiiisb[b]: source id, version (always ovo_source_version), salt, channels, rate,
    block size, codec name, settings (at most ovo_max_settings_size bytes) and the user data
    blob, which is written exactly when `userdata_size` is above 0. */
int32_t build_format(char* buf, int32_t capacity, int32_t sink_id, int32_t source_id,
                     int32_t salt, const ovo_format& head, const char* settings,
                     int32_t settings_size, const char* userdata = nullptr,
                     int32_t userdata_size = 0);

/** "/data" iiidiiiib: source id, salt, then the packet's sequence, sample rate, channel onset,
    total size, frame count, frame index and frame bytes. */
int32_t build_data(char* buf, int32_t capacity, int32_t sink_id, int32_t source_id,
                   int32_t salt, const data_packet& packet);

/** "/d" iib, or iidb when `samplerate` is given: salt, sequence, [rate], the whole block. */
int32_t build_compact(char* buf, int32_t capacity, int32_t salt, int32_t sequence,
                      std::optional<double> samplerate, const char* data, int32_t size);

/** "/ping" it: source id, time tag of the latest audio block. */
int32_t build_ping(char* buf, int32_t capacity, int32_t sink_id, int32_t source_id, time_tag t);

//==== sink to source ===========================================================================

/** "/format" ii: sink id, version word 02 00 00 `protocol_flags` (a format request). */
int32_t build_format_request(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                             int32_t protocol_flags);

/** One resend request entry; frame -1 asks for every frame of the block. */
struct resend_pair
{
    int32_t sequence = 0;
    int32_t frame = -1;
};

/** "/data" ii + count x ii: sink id, salt, then the pairs (a resend request). */
int32_t build_resend_request(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                             int32_t salt, const resend_pair* pairs, int32_t count);

/** Pairs one resend request may carry at this packet size: (packet size - 45) / 10, at least 1;
    packet sizes above ovo_message_buffer_size count as that size. */
constexpr int32_t resend_pairs_per_message(int32_t packet_size)
{
    const int32_t p = std::min(packet_size, ovo_message_buffer_size);
    return std::max<int32_t>(1, (p - 45) / 10);
}

/** Splits `count` pairs into resend requests of at most resend_pairs_per_message(packet_size)
    pairs each (all full but the last), builds each in `buf` and calls send(buf, size) for it.
    Returns the number of messages sent; none when `count` is 0. */
template <class Send>
int32_t build_resend_requests(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                              int32_t salt, const resend_pair* pairs, int32_t count,
                              int32_t packet_size, Send&& send)
{
    const int32_t per_message = resend_pairs_per_message(packet_size);
    int32_t messages = 0;
    for (int32_t start = 0; start < count; start += per_message)
    {
        const int32_t n = std::min(per_message, count - start);
        const int32_t size =
            build_resend_request(buf, capacity, source_id, sink_id, salt, pairs + start, n);
        if (size == 0)
            break;  // only with a buffer smaller than ovo_message_buffer_size
        send(static_cast<const char*>(buf), size);
        ++messages;
    }
    return messages;
}

/** "/ping" itti: sink id, the ping's tag echoed, the sink's arrival time, the sink's count. */
int32_t build_ping_reply(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                         time_tag echoed, time_tag arrival, int32_t count);

/** "/invite" ii: sink id, the sink's protocol flags. */
int32_t build_invite(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                     int32_t protocol_flags);

/** "/uninvite" i: sink id. */
int32_t build_uninvite(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id);

/** "/codecchange" iiiisb: sink id, channels, rate, block size, codec name, settings
    (at most ovo_max_settings_size bytes). */
int32_t build_codecchange(char* buf, int32_t capacity, int32_t source_id, int32_t sink_id,
                          const ovo_format& head, const char* settings, int32_t settings_size);

//==== parsing ==================================================================================

enum class parse_error
{
    none,
    malformed,     // not one complete OSC message, missing or mistyped arguments
    out_of_range,  // well formed, but a field no sound peer sends
};

/** A parser's answer: the record, or an error and a static text (never freed). */
template <class T>
struct parse_result
{
    T value{};
    parse_error error = parse_error::none;
    const char* text = "";

    bool ok() const { return error == parse_error::none; }
    explicit operator bool() const { return ok(); }
    const T& operator*() const { return value; }
    const T* operator->() const { return &value; }
};

/** Source-to-sink "/format". The codec name and both blobs point into the message. */
struct format_message
{
    int32_t id = 0;       // source id, unchecked (the sink reports negative ids)
    int32_t version = 0;  // version word, unchecked (see ovo_check_version)
    int32_t salt = 0;
    ovo_format head{};    // codec name, channels 1..255, rate > 0, block size > 0
    const char* settings = nullptr;
    int32_t settings_size = 0;  // 0..ovo_max_settings_size
    const char* userdata = nullptr;  // the optional ninth argument; null when absent
    int32_t userdata_size = 0;
};

/** Source-to-sink "/data": one frame of an encoded block. */
struct data_message
{
    int32_t id = 0;  // source id, unchecked
    int32_t salt = 0;
    data_packet packet;  // packet.data points into the message
};

/** "/d": a whole block in one frame, channel onset 0, frame 0 of 1, total size = its size. */
struct compact_message
{
    int32_t salt = 0;
    bool has_samplerate = false;  // false: packet.samplerate is 0 and the stream keeps its rate
    data_packet packet;
};

/** Source-to-sink "/ping". */
struct ping_message
{
    int32_t id = 0;
    time_tag time;
};

/** Sink-to-source "/format" (a format request). */
struct format_request
{
    int32_t id = 0;       // sink id
    int32_t version = 0;  // version word, unchecked
};

/** The pairs of a resend request, read in place from the message (all already checked). */
class resend_pairs
{
public:
    resend_pairs() = default;
    resend_pairs(const char* bytes, int32_t count) : bytes_(bytes), count_(count) {}

    int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    resend_pair operator[](int32_t index) const;

    class iterator
    {
    public:
        iterator(const resend_pairs* pairs, int32_t index) : pairs_(pairs), index_(index) {}
        resend_pair operator*() const { return (*pairs_)[index_]; }
        iterator& operator++() { ++index_; return *this; }
        bool operator==(const iterator& other) const { return index_ == other.index_; }
        bool operator!=(const iterator& other) const { return index_ != other.index_; }
    private:
        const resend_pairs* pairs_;
        int32_t index_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, count_); }

private:
    const char* bytes_ = nullptr;  // count_ x (int32 sequence, int32 frame), big-endian
    int32_t count_ = 0;
};

/** Sink-to-source "/data" (a resend request): sequences >= 0, frames -1..63. */
struct resend_request
{
    int32_t id = 0;  // sink id
    int32_t salt = 0;
    resend_pairs pairs;
};

/** Sink-to-source "/ping" (the reply to a ping). */
struct ping_reply
{
    int32_t id = 0;
    time_tag echoed;   // the source's tag sent back
    time_tag arrival;  // the sink's time when the ping arrived
    int32_t count = 0; // not negative
};

/** Sink-to-source "/invite"; flags 0 when the message has no second argument. */
struct invite_message
{
    int32_t id = 0;
    int32_t flags = 0;
};

/** Sink-to-source "/uninvite". */
struct uninvite_message
{
    int32_t id = 0;
};

/** Sink-to-source "/codecchange". The codec name and settings point into the message. */
struct codecchange_message
{
    int32_t id = 0;
    ovo_format head{};  // checked like the format message's
    const char* settings = nullptr;
    int32_t settings_size = 0;
};

// Each parser takes the whole datagram. Extra trailing arguments are ignored.
parse_result<format_message> parse_format(const char* msg, int32_t size);
parse_result<data_message> parse_data(const char* msg, int32_t size);
parse_result<compact_message> parse_compact(const char* msg, int32_t size);
parse_result<ping_message> parse_ping(const char* msg, int32_t size);
parse_result<format_request> parse_format_request(const char* msg, int32_t size);
parse_result<resend_request> parse_resend_request(const char* msg, int32_t size);
parse_result<ping_reply> parse_ping_reply(const char* msg, int32_t size);
parse_result<invite_message> parse_invite(const char* msg, int32_t size);
parse_result<uninvite_message> parse_uninvite(const char* msg, int32_t size);
parse_result<codecchange_message> parse_codecchange(const char* msg, int32_t size);

} // namespace ovo::protocol
