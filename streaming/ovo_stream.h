#pragma once
// What sources and sinks share: the option numbers, the send function of an endpoint and
// the event records their owners drain.

#include "ovo_format.h"

#include <cstdint>

extern "C" {

/** Stream options, one numbering for sources and sinks; each object accepts only its own. */
enum ovo_option : int32_t
{
    ovo_option_id = 0,
    ovo_option_format = 1,
    ovo_option_reset = 2,
    ovo_option_start = 3,
    ovo_option_stop = 4,
    ovo_option_buffer_time = 5,
    ovo_option_dynamic_resampling = 6,
    ovo_option_dll_bandwidth = 7,
    ovo_option_channel_onset = 8,
    ovo_option_packet_size = 9,
    ovo_option_ping_interval = 10,
    ovo_option_resend_buffer_time = 11,
    ovo_option_resend_limit = 12,
    ovo_option_resend_interval = 13,
    ovo_option_resend_max_frames = 14,
    ovo_option_redundancy = 15,
    ovo_option_buffer_fill_ratio = 16,
    ovo_option_protocol_flags = 17,
    ovo_option_allow_codec_change = 18,
    ovo_option_format_userdata = 19,
    // Sink only: the most source descriptors a sink keeps (int32, 1..4096, default 64); a
    // new source beyond it is refused.
    ovo_option_max_sources = 20,
    // Source only, set only: the encoding share the source takes part in (see
    // encoding_share.h), as a pointer to a std::shared_ptr<ovo::encoding_share> (size: that of
    // the shared pointer); an empty pointer leaves it. Not a message on the wire.
    ovo_option_encoding_share = 21
};

/** Transmits one datagram to `address` (the owner's opaque endpoint); the result is ignored. */
typedef int32_t (*ovo_send_fn)(void* address, const char* data, int32_t size);

/** Event types: 0 to 3 come from sources, 0 and 4 to 11 from sinks. */
enum ovo_event_type : int32_t
{
    ovo_event_ping = 0,
    ovo_event_invite = 1,
    ovo_event_uninvite = 2,
    ovo_event_codec_changed = 3,
    ovo_event_source_added = 4,
    ovo_event_source_format = 6,
    ovo_event_source_state = 7,
    ovo_event_blocks_lost = 8,
    ovo_event_blocks_reordered = 9,
    ovo_event_blocks_resent = 10,
    ovo_event_blocks_gap = 11
};

/** Head of every event record: its type, the id of the other side and its endpoint. */
struct ovo_event_header
{
    int32_t type;
    int32_t id;
    void* endpoint;
};

/** Type 0. At a source: a sink's reply to our ping (round trip = reply_time - send_time).
    At a sink: a source's ping, send_time = the source's tag, sink_time = its arrival,
    reply_time = 0. Time tags in NTP form (see ovo::time_tag). */
struct ovo_ping_event
{
    ovo_event_header header;
    uint64_t send_time;
    uint64_t sink_time;
    uint64_t reply_time;
    int32_t count;
};

/** Type 1: a sink that we don't stream to asks us to. */
struct ovo_invite_event
{
    ovo_event_header header;
    int32_t flags;  // the sink's protocol flags
};

/** Type 6: the format a sink applied for a source (codec points to a static name). */
struct ovo_source_format_event
{
    ovo_event_header header;
    ovo_format format;
};

/** Type 7: 1 the stream plays, 0 it ran dry. */
struct ovo_source_state_event
{
    ovo_event_header header;
    int32_t state;
};

/** Types 8 to 11: blocks lost, reordered, resent, gaps. */
struct ovo_block_event
{
    ovo_event_header header;
    int32_t count;
};

/** Any event; the first field is always the type. Types 2, 3 and 4 carry only the head. */
union ovo_event
{
    int32_t type;
    ovo_event_header header;
    ovo_ping_event ping;
    ovo_invite_event invite;
    ovo_source_format_event source_format;
    ovo_source_state_event source_state;
    ovo_block_event block;
};

/** Receives a batch of events; the records are valid only during the call. */
typedef int32_t (*ovo_eventhandler)(void* user, const ovo_event** events, int32_t count);

} // extern "C"
