// Fuzz target: one datagram per input, handed to a streaming source's handle_message from three
// senders in turn (an address with sinks 5 and 6, an address with a wildcard sink entry, and a
// stranger). The source is set up, started and allows codec changes. Before and after every
// delivery the source's queue counts, sink flags, options and format are compared with what the
// message may change, worked out here from the protocol's own parsers:
//   - a message the parser or the source's checks reject changes nothing;
//   - a format request from a sink adds one request and sets that entry's protocol flags;
//   - a resend request from a sink adds one data request per pair;
//   - a ping reply, an invitation from a stranger, an uninvitation from a sink add one event;
//   - a codec change from a sink either changes nothing (refused) or starts a new stream
//     instance (options and sink entries kept, every sink due a format) and adds one event.
// Between inputs the source streams one block and sends, so its queues stay drained, and it is
// built again every few hundred inputs, so each input's work stays bounded. Every datagram the
// source sends must fit 4096 bytes and parse.

#include "fuzz_target.h"

#include "../streaming/source_test_access.h"

#include "codec.h"
#include "protocol.h"
#include "source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using access = ovo::source_test_access;
using snapshot = access::snapshot;

constexpr int32_t source_id = 1;
constexpr int32_t fixed_salt = 12345;
constexpr int inputs_per_source = 300;

char address_a = 'a';  // sinks 5 and 6
char address_w = 'w';  // every sink (wildcard entry)
char address_x = 'x';  // not a sink

[[noreturn]] void fail(const char* what, const std::string& detail = std::string())
{
    std::fprintf(stderr, "source_handle_message_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

/** The send function: every datagram must fit the message buffer and be one of ours. */
int32_t check_sent(void*, const char* data, int32_t size)
{
    if (size <= 0 || size > ovo_message_buffer_size)
        fail("sent a datagram of bad size", std::to_string(size));
    int32_t type = 0, id = 0;
    const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
    if (offset == 0 || type != ovo_type_sink)
        fail("sent a datagram that is not a sink message");
    if (offset == 2)
    {
        if (!ovo::protocol::parse_compact(data, size))
            fail("sent a bad compact message");
        return size;
    }
    switch (ovo::protocol::kind_of(data, size, offset))
    {
        case ovo::protocol::message_kind::format:
            if (!ovo::protocol::parse_format(data, size))
                fail("sent a bad format message");
            break;
        case ovo::protocol::message_kind::data:
            if (!ovo::protocol::parse_data(data, size))
                fail("sent a bad data message");
            break;
        case ovo::protocol::message_kind::ping:
            if (!ovo::protocol::parse_ping(data, size))
                fail("sent a bad ping");
            break;
        default:
            fail("sent an unknown message");
    }
    return size;
}

int32_t ignore_events(void*, const ovo_event**, int32_t) { return 1; }

/** The source under test and its audio. */
struct world
{
    world()
    {
        ovo_initialize();
        handle = ovo::make_source(source_id);
        src = static_cast<ovo::source*>(handle.get());
        src->setup(48000, 256, 2);
        ovo_format_pcm f{ { "pcm", 2, 48000, 256 }, pcm_int16 };
        src->set_option(ovo_option_format, &f, sizeof f);
        int32_t on = 1;
        src->set_option(ovo_option_allow_codec_change, &on, sizeof on);
        int32_t ping = 5;
        src->set_option(ovo_option_ping_interval, &ping, sizeof ping);
        src->add_sink(&address_a, 5, &check_sent);
        src->add_sink(&address_a, 6, &check_sent);
        src->add_sink(&address_w, ovo_id_wildcard, &check_sent);
        src->set_sinkoption(&address_a, 5, ovo_option_protocol_flags, &on, sizeof on);
        src->set_option(ovo_option_start, nullptr, 0);
        for (int i = 0; i < 4; ++i)
            stream();
        access::set_salt(*src, fixed_salt);  // the seeds' resend requests name it
    }

    /** One audio block in, everything queued out. */
    void stream()
    {
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 256; ++j)
                audio[k][j] = 0.25f * float((frames + j) % 64) / 64.0f;
        const float* channels[2] = { audio[0], audio[1] };
        src->process(channels, 256, ovo::time_tag(base + uint64_t(double(frames) / 48000.0 * 4294967296.0)));
        frames += 256;
        src->send();
        src->handle_events(&ignore_events, nullptr);
    }

    ovo::source_ptr handle;
    ovo::source* src = nullptr;
    float audio[2][256] = {};
    int64_t frames = 0;
    static constexpr uint64_t base = uint64_t(3900000000u) << 32;
};

std::unique_ptr<world> the_world;
int inputs = 0;

const access::sink_state* find_sink(const snapshot& s, const void* address, int32_t id)
{
    for (const auto& e : s.sinks)
        if (e.address == address && (e.id == id || e.id == ovo_id_wildcard))
            return &e;
    return nullptr;
}

/** The options and sink entries a codec change keeps. */
bool same_setup(const snapshot& a, const snapshot& b)
{
    if (a.sinks.size() != b.sinks.size())
        return false;
    for (size_t i = 0; i < a.sinks.size(); ++i)
    {
        const auto& x = a.sinks[i];
        const auto& y = b.sinks[i];
        if (x.address != y.address || x.id != y.id || x.channel_onset != y.channel_onset
            || x.protocol_flags != y.protocol_flags)
            return false;
    }
    return a.id == b.id && a.buffertime == b.buffertime && a.dynamic_resampling == b.dynamic_resampling
        && a.dll_bandwidth == b.dll_bandwidth && a.packetsize == b.packetsize && a.ping_interval == b.ping_interval
        && a.resend_buffertime == b.resend_buffertime && a.redundancy == b.redundancy
        && a.allow_codec_change == b.allow_codec_change && a.userdata_size == b.userdata_size
        && a.playing == b.playing && a.format_requests == b.format_requests && a.data_requests == b.data_requests;
}

/** Delivers one datagram from `address` and checks what changed. */
void deliver(ovo::source& src, const char* data, int32_t size, void* address)
{
    const snapshot before = access::take(src);
    src.handle_message(data, size, address, &check_sent);
    const snapshot after = access::take(src);

    snapshot expected = before;  // what a rejected message leaves
    int32_t type = 0, id = 0;
    const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
    const bool ours = offset > 0 && type == ovo_type_source && id != ovo_id_wildcard && id == before.id;
    const auto kind = ours ? ovo::protocol::kind_of(data, size, offset) : ovo::protocol::message_kind::unknown;
    auto one_more_event = [&] { expected.events = std::min(before.events + 1, 64); };

    switch (kind)
    {
        case ovo::protocol::message_kind::format:
        {
            const auto r = ovo::protocol::parse_format_request(data, size);
            if (r && ovo_check_version(r->version))
                if (const auto* sink = find_sink(before, address, r->id))
                {
                    expected.format_requests = std::min(before.format_requests + 1, 64);
                    expected.sinks[size_t(sink - before.sinks.data())].protocol_flags = ovo_version_flags(r->version);
                }
            break;
        }
        case ovo::protocol::message_kind::data:
        {
            const auto r = ovo::protocol::parse_resend_request(data, size);
            if (r && find_sink(before, address, r->id))
                expected.data_requests = std::min(before.data_requests + r->pairs.size(), 1024);
            break;
        }
        case ovo::protocol::message_kind::ping:
        {
            const auto r = ovo::protocol::parse_ping_reply(data, size);
            if (r && find_sink(before, address, r->id))
                one_more_event();
            break;
        }
        case ovo::protocol::message_kind::invite:
        {
            const auto r = ovo::protocol::parse_invite(data, size);
            if (r && !find_sink(before, address, r->id))
                one_more_event();
            break;
        }
        case ovo::protocol::message_kind::uninvite:
        {
            const auto r = ovo::protocol::parse_uninvite(data, size);
            if (r && find_sink(before, address, r->id))
                one_more_event();
            break;
        }
        case ovo::protocol::message_kind::codecchange:
        {
            const auto r = ovo::protocol::parse_codecchange(data, size);
            const bool acceptable = r && r->id >= 0 && find_sink(before, address, r->id)
                                 && r->head.blocksize <= ovo::source::max_blocksize && ovo::find_codec(r->head.codec);
            if (acceptable && after != before)
            {
                // Switched: a new stream instance in the new format, same set-up, one event.
                bool ok = same_setup(before, after) && after.events == std::min(before.events + 1, 64)
                       && after.sequence == 0 && after.format_changed && after.ready
                       && after.audio_blocks == 0 && after.rate_blocks == 0
                       && after.codec == r->head.codec && after.nchannels == 2;
                for (const auto& e : after.sinks)
                    ok = ok && e.format_request;
                if (!ok)
                    fail("codec change left an unexpected state");
                return;
            }
            break;  // refused: nothing may change
        }
        case ovo::protocol::message_kind::unknown:
            break;
    }
    if (after != expected)
        fail("message changed the source beyond what it may");
}

std::string built(int32_t size, const char* buf)
{
    return size > 0 ? std::string(buf, size_t(size)) : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(ovo_message_buffer_size) * 2)
        return 0;  // no datagram is larger
    if (!the_world || ++inputs % inputs_per_source == 0)
        the_world = std::make_unique<world>();
    world& w = *the_world;
    // A copy of exactly `size` bytes, so that a read beyond the datagram is caught by ASan.
    std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    const char* p = bytes.empty() ? nullptr : bytes.data();
    for (void* from : { static_cast<void*>(&address_a), static_cast<void*>(&address_w), static_cast<void*>(&address_x) })
    {
        deliver(*w.src, p, int32_t(size), from);
        w.stream();
    }
    return 0;
}

std::vector<std::string> fuzz_seed_corpus()
{
    ovo_initialize();
    namespace proto = ovo::protocol;
    char buf[ovo_message_buffer_size];
    const int32_t cap = int32_t(sizeof buf);
    std::vector<std::string> seeds;
    auto add = [&](int32_t n) {
        if (n > 0)
            seeds.push_back(built(n, buf));
    };
    for (int32_t sink : { 5, 6, 7, 9 })
    {
        add(proto::build_format_request(buf, cap, source_id, sink, 0));
        add(proto::build_format_request(buf, cap, source_id, sink, 1));
        const proto::resend_pair pairs[] = { { 0, -1 }, { 1, 0 }, { 2, 2 }, { 3, 1 }, { 1000, -1 } };
        add(proto::build_resend_request(buf, cap, source_id, sink, fixed_salt, pairs, 5));
        add(proto::build_resend_request(buf, cap, source_id, sink, fixed_salt, pairs, 1));
        add(proto::build_resend_request(buf, cap, source_id, sink, fixed_salt, nullptr, 0));
        add(proto::build_ping_reply(buf, cap, source_id, sink, ovo::time_tag(3900000000u, 5u),
                                    ovo::time_tag(3900000000u, 99u), 2));
        add(proto::build_invite(buf, cap, source_id, sink, 1));
        add(proto::build_uninvite(buf, cap, source_id, sink));
    }
    // Codec changes: PCM of another width and block size, Opus at two block sizes.
    const int32_t widths[] = { pcm_int16, pcm_int24, pcm_float32, pcm_float64 };
    for (int32_t width : widths)
    {
        ovo_format_pcm f{ { "pcm", 2, 48000, width == pcm_float64 ? 128 : 512 }, width };
        char blob[ovo_max_settings_size];
        const int32_t n = ovo::find_codec("pcm")->write_format(f.header, blob, int32_t(sizeof blob));
        add(proto::build_codecchange(buf, cap, source_id, 5, f.header, blob, n));
    }
    for (int32_t block : { 240, 480, 960 })
    {
        ovo_format_opus f{ { "opus", 2, 48000, block }, 64000, 5, 3002, 2049 };
        char blob[ovo_max_settings_size];
        const int32_t n = ovo::find_codec("opus")->write_format(f.header, blob, int32_t(sizeof blob));
        add(proto::build_codecchange(buf, cap, source_id, 9, f.header, blob, n));
    }
    // A few that the source refuses whole: another source, the wildcard source, a sink message.
    add(proto::build_format_request(buf, cap, 2, 5, 1));
    add(proto::build_format_request(buf, cap, ovo_id_wildcard, 5, 1));
    add(proto::build_ping(buf, cap, 5, source_id, ovo::time_tag(1)));
    return seeds;
}
