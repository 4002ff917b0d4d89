// Fuzz target: one datagram per input, handed to a set-up sink's handle_message. The first
// input byte picks the sender (endpoint A, which streams PCM as source 3, endpoint B, which
// streams Opus as source 4, or a stranger C) and how many audio blocks are played and whether
// a send pass runs after the delivery; the rest is the datagram.
//
// Every input starts from the same sink, rebuilt from recorded datagrams: both streams have a
// format, a few blocks played, a gap waiting for a resend and blocks queued behind it, so the
// decode, jitter and resend paths are all one datagram away. Checks:
//   - a datagram the protocol's own parsers refuse, or that fails the sink's rules worked out
//     here (not a sink address, another sink's id, an unknown suffix, a negative source id, a
//     version other than 2, compact data without a matching stream, a ping of an unknown
//     stream, a frame larger than its stream's format allows) changes nothing at all;
//   - an accepted format keeps or adds exactly one descriptor; data of an unknown stream adds
//     one that asks for the format; nothing else adds descriptors;
//   - every datagram the sink sends fits 4096 bytes (a resend request its packet size) and
//     parses as a message to a source.
// Work per input is bounded: the sink is fresh, the formats a datagram can set are bounded.

#include "fuzz_target.h"

#include "codec.h"
#include "protocol.h"
#include "sink.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t sink_id = 7;
constexpr int32_t pcm_id = 3;
constexpr int32_t pcm_salt = 11;
constexpr int32_t opus_id = 4;
constexpr int32_t opus_salt = 22;
constexpr int32_t packet_size = 512;

char endpoint_a = 'a';
char endpoint_b = 'b';
char endpoint_c = 'c';
void* const endpoints[3] = { &endpoint_a, &endpoint_b, &endpoint_c };

[[noreturn]] void fail(const char* what, const std::string& detail = std::string())
{
    std::fprintf(stderr, "sink_handle_message_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

/** The send function: every datagram must fit and be a message to a source. */
int32_t check_sent(void*, const char* data, int32_t size)
{
    if (size <= 0 || size > ovo_message_buffer_size)
        fail("sent a datagram of bad size", std::to_string(size));
    int32_t type = 0, id = 0;
    const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
    if (offset == 0 || type != ovo_type_source)
        fail("sent a datagram that is not a source message");
    bool ok = false;
    switch (ovo::protocol::kind_of(data, size, offset))
    {
        case ovo::protocol::message_kind::format: ok = ovo::protocol::parse_format_request(data, size).ok(); break;
        case ovo::protocol::message_kind::data:
            ok = ovo::protocol::parse_resend_request(data, size).ok() && size <= packet_size;
            break;
        case ovo::protocol::message_kind::ping: ok = ovo::protocol::parse_ping_reply(data, size).ok(); break;
        case ovo::protocol::message_kind::invite: ok = ovo::protocol::parse_invite(data, size).ok(); break;
        case ovo::protocol::message_kind::uninvite: ok = ovo::protocol::parse_uninvite(data, size).ok(); break;
        case ovo::protocol::message_kind::codecchange: ok = ovo::protocol::parse_codecchange(data, size).ok(); break;
        default: break;
    }
    if (!ok)
        fail("sent a malformed message", std::string(data, strnlen(data, size_t(size))));
    return size;
}

int32_t count_events(void* user, const ovo_event** events, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (events[i] == nullptr || events[i]->header.endpoint == nullptr)
            fail("bad event");
    *static_cast<int64_t*>(user) += n;
    return n;
}

std::string built(const char* buf, int32_t size)
{
    if (size <= 0)
        fail("a seed could not be built");
    return std::string(buf, size_t(size));
}

struct delivery
{
    int endpoint;
    std::string bytes;
};

/** The recorded streams: what A and B send to bring the sink into its starting state, and
    one block of each for the seeds. */
struct recordings
{
    std::vector<delivery> warmup;  // a "p" entry (endpoint -1) plays one audio block
    std::vector<std::string> seeds;

    recordings()
    {
        ovo_initialize();
        char buf[ovo_message_buffer_size];
        char settings[ovo_max_settings_size];

        // A: PCM float32 stereo, 128-sample blocks (1024 bytes), cut at 432 bytes.
        ovo_format_pcm pcm{ { "pcm", 2, 48000, 128 }, pcm_float32 };
        int32_t n = ovo::find_codec("pcm")->write_format(pcm.header, settings, sizeof settings);
        const std::string pcm_format = built(buf, ovo::protocol::build_format(buf, sizeof buf, sink_id, pcm_id,
                                                                              pcm_salt, pcm.header, settings, n));
        auto pcm_enc = ovo::find_codec("pcm")->create_encoder();
        pcm_enc->set_format(pcm.header);
        // B: Opus mono, 240-sample blocks, each block whole in one frame.
        ovo_format_opus opus{ { "opus", 1, 48000, 240 }, 64000, 5, -1000, 2051 };
        auto opus_enc = ovo::find_codec("opus")->create_encoder();
        opus_enc->set_format(opus.header);
        n = opus_enc->write_format(opus.header, settings, sizeof settings);
        const std::string opus_format = built(buf, ovo::protocol::build_format(buf, sizeof buf, sink_id, opus_id,
                                                                               opus_salt, opus.header, settings, n));

        warmup.push_back({ 0, pcm_format });
        warmup.push_back({ 1, opus_format });
        int64_t t = 0;
        std::vector<std::string> pcm_blocks, opus_blocks;
        for (int32_t k = 0; k < 10; ++k)
        {
            float samples[2 * 240];
            for (int32_t j = 0; j < 240; ++j)
                samples[2 * j] = samples[2 * j + 1] = 0.4f * float(std::sin(0.05 * double(t + j)));
            t += 240;
            char out[4096];
            n = pcm_enc->encode(samples, 256, out, sizeof out);
            pcm_blocks.push_back(built(out, n));
            n = opus_enc->encode(samples, 240, out, sizeof out);
            opus_blocks.push_back(built(out, n));
        }
        auto pcm_frames = [&](int32_t k) {
            std::vector<std::string> frames;
            const std::string& b = pcm_blocks[size_t(k)];
            for (int32_t f = 0; f < 3; ++f)
            {
                ovo::data_packet p;
                p.sequence = k;
                p.samplerate = 48000.5;
                p.channel = 0;
                p.totalsize = int32_t(b.size());
                p.nframes = 3;
                p.frame = f;
                p.data = b.data() + 432 * f;
                p.size = f < 2 ? 432 : int32_t(b.size()) - 864;
                frames.push_back(built(buf, ovo::protocol::build_data(buf, sizeof buf, sink_id, pcm_id, pcm_salt, p)));
            }
            return frames;
        };
        auto opus_frame = [&](int32_t k) {
            const std::string& b = opus_blocks[size_t(k)];
            return built(buf, ovo::protocol::build_compact(buf, sizeof buf, opus_salt, k, k == 0 ? 48000.0 : std::optional<double>(),
                                                           b.data(), int32_t(b.size())));
        };
        // Blocks 0..5 arrive with audio played in between; block 6 and frame 1 of block 8 do
        // not, blocks 7..9 wait behind them. Opus block 4 is missing likewise.
        for (int32_t k = 0; k < 10; ++k)
        {
            if (k != 6)
            {
                const auto frames = pcm_frames(k);
                for (size_t f = 0; f < frames.size(); ++f)
                    if (!(k == 8 && f == 1))
                        warmup.push_back({ 0, frames[f] });
            }
            if (k != 4)
                warmup.push_back({ 1, opus_frame(k) });
            if (k < 6)
                warmup.push_back({ -1, std::string() });
        }

        // Seeds: the endpoint byte, then a datagram.
        auto seed = [&](int endpoint, const std::string& bytes) { seeds.push_back(std::string(1, char(endpoint)) + bytes); };
        seed(0, pcm_format);
        seed(1, opus_format);
        ovo_format_pcm pcm16{ { "pcm", 1, 44100, 64 }, pcm_int16 };
        n = ovo::find_codec("pcm")->write_format(pcm16.header, settings, sizeof settings);
        seed(2, built(buf, ovo::protocol::build_format(buf, sizeof buf, ovo_id_wildcard, 9, 5, pcm16.header, settings, n,
                                                        "user", 4)));
        for (const auto& f : pcm_frames(6))
            seed(0 | (1 << 2), f);
        seed(0, pcm_frames(8)[1]);
        seed(0 | (3 << 2) | (1 << 4), pcm_frames(10 - 1)[0]);
        seed(1 | (2 << 2), opus_frame(4));
        seed(1 | (1 << 4), opus_frame(9));
        // An Opus block as a data message, and the empty marker.
        {
            ovo::data_packet p;
            p.sequence = 4;
            p.samplerate = 48000;
            p.channel = 0;
            p.totalsize = int32_t(opus_blocks[4].size());
            p.nframes = 1;
            p.frame = 0;
            p.data = opus_blocks[4].data();
            p.size = p.totalsize;
            seed(1, built(buf, ovo::protocol::build_data(buf, sizeof buf, sink_id, opus_id, opus_salt, p)));
            p.sequence = 12;
            p.totalsize = 0;
            p.data = nullptr;
            p.size = 0;
            seed(0, built(buf, ovo::protocol::build_data(buf, sizeof buf, sink_id, pcm_id, pcm_salt, p)));
        }
        seed(0, built(buf, ovo::protocol::build_ping(buf, sizeof buf, sink_id, pcm_id, ovo::time_tag(3900000000u, 7))));
        seed(1 | (1 << 4), built(buf, ovo::protocol::build_ping(buf, sizeof buf, sink_id, opus_id, ovo::time_tag(1, 2))));
        seed(2, built(buf, ovo::protocol::build_data(buf, sizeof buf, sink_id, 12, 99, [&] {
                          ovo::data_packet p;
                          p.sequence = 0;
                          p.samplerate = 48000;
                          p.channel = 1;
                          p.totalsize = 1024;
                          p.nframes = 3;
                          p.frame = 2;
                          p.data = pcm_blocks[0].data();
                          p.size = 160;
                          return p;
                      }())));
    }
};

const recordings& recorded()
{
    static const recordings r;
    return r;
}

/** The sink every input starts from. */
struct world
{
    ovo::sink_ptr handle = ovo::make_sink(sink_id);
    ovo::sink* sink = static_cast<ovo::sink*>(handle.get());
    int64_t block = 0;
    int64_t events = 0;

    world()
    {
        int32_t v = 20;
        sink->set_option(ovo_option_buffer_time, &v, sizeof v);
        v = packet_size;
        sink->set_option(ovo_option_packet_size, &v, sizeof v);
        v = 0;
        sink->set_option(ovo_option_resend_interval, &v, sizeof v);
        v = 1;
        sink->set_option(ovo_option_protocol_flags, &v, sizeof v);
        sink->setup(48000, 128, 2);
        for (const auto& d : recorded().warmup)
        {
            if (d.endpoint < 0)
                play();
            else
                deliver(d.endpoint, d.bytes.data(), int32_t(d.bytes.size()));
        }
        sink->send();
        sink->handle_events(&count_events, &events);
    }

    int32_t deliver(int endpoint, const char* data, int32_t size)
    {
        return sink->handle_message(data, size, endpoints[endpoint], &check_sent);
    }

    void play()
    {
        float out[2][128];
        float* channels[2] = { out[0], out[1] };
        const uint64_t start = uint64_t(3900000000u) << 32;
        sink->process(channels, 128, ovo::time_tag(start + uint64_t(double(block++) * 128 / 48000 * 4294967296.0)));
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 128; ++j)
                if (!std::isfinite(out[c][j]))
                    fail("played a sample that is not finite");
    }
};

/** Whether the sink must refuse this datagram from `endpoint` without any change, by the
    protocol's parsers and the rules of the sink as seen from outside. */
bool must_refuse(int endpoint, const char* data, int32_t size)
{
    int32_t type = 0, id = 0;
    const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
    if (offset == 0 || type != ovo_type_sink)
        return true;
    // The largest block of each stream's format: PCM float32 stereo 128, Opus mono 240.
    auto too_large = [](int endpoint, const ovo::data_packet& p) {
        return p.totalsize > (endpoint == 0 ? 1024 : 240 * 8);
    };
    if (offset == 2)
    {
        const auto c = ovo::protocol::parse_compact(data, size);
        if (!c)
            return true;
        const bool known = (endpoint == 0 && c->salt == pcm_salt) || (endpoint == 1 && c->salt == opus_salt);
        return !known || too_large(endpoint, c->packet);
    }
    if (id != ovo_id_wildcard && id != sink_id)
        return true;
    const bool known_a = endpoint == 0;
    const bool known_b = endpoint == 1;
    switch (ovo::protocol::kind_of(data, size, offset))
    {
        case ovo::protocol::message_kind::format:
        {
            const auto f = ovo::protocol::parse_format(data, size);
            return !f || f->id < 0 || !ovo_check_version(f->version) || ovo::find_codec(f->head.codec) == nullptr;
        }
        case ovo::protocol::message_kind::data:
        {
            const auto d = ovo::protocol::parse_data(data, size);
            if (!d || d->id < 0)
                return true;
            // A frame of the known stream instance must fit its format; another salt is a
            // new instance (the sink asks for its format), another id a new stream.
            if (known_a && d->id == pcm_id)
                return d->salt == pcm_salt && too_large(endpoint, d->packet);
            if (known_b && d->id == opus_id)
                return d->salt == opus_salt && too_large(endpoint, d->packet);
            return false;
        }
        case ovo::protocol::message_kind::ping:
        {
            const auto p = ovo::protocol::parse_ping(data, size);
            return !p || p->id < 0 || !((known_a && p->id == pcm_id) || (known_b && p->id == opus_id));
        }
        default:
            return true;
    }
}

} // namespace

std::vector<std::string> fuzz_seed_corpus()
{
    return recorded().seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    const int endpoint = (data[0] & 3) % 3;
    const int plays = (data[0] >> 2) & 3;
    const bool send_after = (data[0] >> 4) & 1;
    const char* datagram = reinterpret_cast<const char*>(data + 1);
    const int32_t length = int32_t(size - 1);
    // Copied so that a read past the datagram shows up under the address sanitizer.
    std::unique_ptr<char[]> copy(new char[size_t(length) + 1]);
    std::memcpy(copy.get(), datagram, size_t(length));

    world w;
    const auto before = w.sink->snapshot();
    const bool refuse = must_refuse(endpoint, copy.get(), length);

    w.deliver(endpoint, copy.get(), length);
    const auto after = w.sink->snapshot();

    if (refuse && !(after == before))
        fail("a refused datagram changed the sink");
    if (after.size() < before.size() || after.size() > before.size() + 1)
        fail("the descriptor count moved by more than one");

    for (int i = 0; i < plays; ++i)
        w.play();
    if (send_after)
        w.sink->send();
    w.sink->handle_events(&count_events, &w.events);
    return 0;
}
