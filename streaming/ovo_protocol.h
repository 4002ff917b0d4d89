#pragma once
// Constants of the streaming wire protocol and the address matcher every receiver runs first.
// Messages are OSC 1.0, one per UDP datagram. Source-to-sink messages are addressed
// "/ovo/sink/<id><suffix>", sink-to-source messages "/ovo/src/<id><suffix>"; the compact data
// message "/d" carries no ids. The builders and parsers of the messages themselves live in
// protocol.h; no other code touches the bytes.
// Threads: everything here is stateless; ovo_parse_pattern runs on the receive thread.

#include <cstdint>

/** Receiver kinds as reported by ovo_parse_pattern. */
constexpr int32_t ovo_type_source = 0;  // a message for a source (sent by a sink)
constexpr int32_t ovo_type_sink = 1;    // a message for a sink (sent by a source)

/** Every sink (or source) at an endpoint; addressed as "*". */
constexpr int32_t ovo_id_wildcard = -1;
/** Reported for the compact data message "/d", which carries no id. */
constexpr int32_t ovo_id_compact = int32_t(0x80000000u);

/** Every message is built in a buffer of this many bytes. */
constexpr int32_t ovo_message_buffer_size = 4096;
/** Largest codec settings blob in a format or codec-change message. */
constexpr int32_t ovo_max_settings_size = 256;

/** Address pieces. */
constexpr char ovo_msg_domain[] = "/ovo";
constexpr char ovo_msg_source[] = "/src";
constexpr char ovo_msg_sink[] = "/sink";
constexpr char ovo_msg_compact[] = "/d";
constexpr int32_t ovo_msg_domain_len = 4;
constexpr int32_t ovo_msg_source_len = 4;
constexpr int32_t ovo_msg_sink_len = 5;
constexpr int32_t ovo_msg_compact_len = 2;

/** Suffixes after "/ovo" + "/src" or "/sink" + "/" + id. */
constexpr char ovo_msg_format[] = "/format";
constexpr char ovo_msg_data[] = "/data";
constexpr char ovo_msg_ping[] = "/ping";
constexpr char ovo_msg_invite[] = "/invite";
constexpr char ovo_msg_uninvite[] = "/uninvite";
constexpr char ovo_msg_codecchange[] = "/codecchange";

/** Version word: an int32 argument whose bytes in wire order are 2, 0, 0, protocol flags. */
constexpr int32_t ovo_version_major = 2;
/** Protocol flag bit 0: the sender accepts compact data messages. */
constexpr int32_t ovo_protocol_flag_compact = 0x01;

/** The version word carrying `flags` (only its low byte is used). */
constexpr int32_t ovo_make_version(int32_t flags)
{
    return int32_t((uint32_t(ovo_version_major) << 24) | (uint32_t(flags) & 0xffu));
}
/** A receiver checks only the first byte: it must be the major version. */
constexpr bool ovo_check_version(int32_t version)
{
    return (uint32_t(version) >> 24) == uint32_t(ovo_version_major);
}
/** The sender's protocol flags: the fourth byte. */
constexpr int32_t ovo_version_flags(int32_t version)
{
    return int32_t(uint32_t(version) & 0xffu);
}
/** What every source sends: 02 00 00 01 (it accepts compact data). */
constexpr int32_t ovo_source_version = ovo_make_version(ovo_protocol_flag_compact);

extern "C" {

// Matches the address at the start of a datagram of `size` bytes.
// Returns the offset of the suffix within the address and sets `type` and `id`, or returns 0
// (type and id then unspecified) when it is not an address of this protocol:
// - "/d..." (only two bytes compared): ovo_type_sink, ovo_id_compact, offset 2;
// - "/ovo/src" then "/*" or "/" + decimal int32: ovo_type_source, offset after the id;
// - "/ovo/sink" likewise: ovo_type_sink.
// An id that is not "*" nor a decimal int32 gives one line "ovo_parsepattern: bad ID " + the
// rest of the address (from the "/" before the id) and 0. Never reads beyond `size` bytes.
// An address id of INT32_MIN also reports ovo_id_compact: the compact form is the one with
// offset 2.
int32_t ovo_parse_pattern(const char* msg, int32_t size, int32_t* type, int32_t* id);

} // extern "C"
