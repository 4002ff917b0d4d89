#pragma once
// Helpers of the sink tests: a send function that records what the sink sends, the datagrams a
// source would send (built with the protocol builders, audio encoded with the real codecs),
// and a fixture of one set-up sink whose played blocks can be read back as tokens.

#include "codec.h"
#include "isink.h"
#include "ovo_protocol.h"
#include "protocol.h"
#include "sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sink_test {

/** One datagram the sink handed to a send function. */
struct sent_message
{
    void* endpoint = nullptr;
    std::string bytes;

    const char* data() const { return bytes.data(); }
    int32_t size() const { return int32_t(bytes.size()); }
    /** The address up to its terminating zero. */
    std::string address() const { return std::string(bytes.c_str()); }
};

/** Everything any recording send function received, in order. */
inline std::vector<sent_message>& sent()
{
    static std::vector<sent_message> log;
    return log;
}

inline int32_t record_send(void* endpoint, const char* data, int32_t size)
{
    sent().push_back(sent_message{ endpoint, std::string(data, size_t(size)) });
    return size;
}

/** The messages sent to `address` (all when empty) whose address ends with `suffix`. */
inline std::vector<sent_message> sent_with(const std::string& suffix, void* endpoint = nullptr)
{
    std::vector<sent_message> out;
    for (const auto& m : sent())
    {
        const std::string a = m.address();
        if ((endpoint == nullptr || m.endpoint == endpoint) && a.size() >= suffix.size()
            && a.compare(a.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(m);
    }
    return out;
}

/** Distinct endpoints: only their addresses matter. */
inline void* endpoint_a() { static int a; return &a; }
inline void* endpoint_b() { static int b; return &b; }
inline void* endpoint_c() { static int c; return &c; }

inline std::string as_string(const char* buf, int32_t size)
{
    EXPECT_GT(size, 0);
    return std::string(buf, size_t(size > 0 ? size : 0));
}

inline ovo_format_pcm pcm_format(int32_t nchannels, int32_t samplerate, int32_t blocksize, int32_t bitdepth)
{
    return ovo_format_pcm{ { "pcm", nchannels, samplerate, blocksize }, bitdepth };
}

inline ovo_format_opus opus_format(int32_t nchannels, int32_t samplerate, int32_t blocksize)
{
    return ovo_format_opus{ { "opus", nchannels, samplerate, blocksize }, 64000 * nchannels, 5, -1000, 2051 };
}

/** "/format" as a source sends it: the codec writes the settings of `format`. */
inline std::string format_message(int32_t sink_id, int32_t source_id, int32_t salt, ovo_format& format,
                                  const std::string& userdata = std::string())
{
    char settings[ovo_max_settings_size];
    const ovo::codec* c = ovo::find_codec(format.codec);
    EXPECT_NE(c, nullptr);
    const int32_t n = c->write_format(format, settings, sizeof settings);
    char buf[ovo_message_buffer_size];
    return as_string(buf, ovo::protocol::build_format(buf, sizeof buf, sink_id, source_id, salt, format, settings, n,
                                                      userdata.data(), int32_t(userdata.size())));
}

inline std::string data_message(int32_t sink_id, int32_t source_id, int32_t salt, const ovo::data_packet& p)
{
    char buf[ovo_message_buffer_size];
    return as_string(buf, ovo::protocol::build_data(buf, sizeof buf, sink_id, source_id, salt, p));
}

inline std::string compact_message(int32_t salt, int32_t sequence, const std::string& block,
                                   std::optional<double> rate = std::nullopt)
{
    char buf[ovo_message_buffer_size];
    return as_string(buf, ovo::protocol::build_compact(buf, sizeof buf, salt, sequence, rate, block.data(),
                                                       int32_t(block.size())));
}

inline std::string ping_message(int32_t sink_id, int32_t source_id, ovo::time_tag t)
{
    char buf[ovo_message_buffer_size];
    return as_string(buf, ovo::protocol::build_ping(buf, sizeof buf, sink_id, source_id, t));
}

/** Encodes blocks with a real encoder of one format. */
class block_encoder
{
public:
    explicit block_encoder(ovo_format& format)
    {
        const ovo::codec* c = ovo::find_codec(format.codec);
        enc_ = c->create_encoder();
        EXPECT_TRUE(enc_->set_format(format));
    }
    /** `samples`: interleaved, one codec block. */
    std::string encode(const std::vector<float>& samples)
    {
        std::vector<char> out(samples.size() * 8 + 64);
        const int32_t n = enc_->encode(samples.data(), int32_t(samples.size()), out.data(), int32_t(out.size()));
        EXPECT_GT(n, 0);
        return std::string(out.data(), size_t(n > 0 ? n : 0));
    }
    int32_t nchannels() const { return enc_->nchannels(); }
    int32_t blocksize() const { return enc_->blocksize(); }

private:
    std::unique_ptr<ovo::encoder> enc_;
};

/** Frames of an encoded block cut at `frame_bytes` (as a source with packet size
    frame_bytes + 80 would). */
inline std::vector<ovo::data_packet> cut(const std::string& block, int32_t sequence, int32_t frame_bytes,
                                         double rate = 48000, int32_t channel = 0)
{
    std::vector<ovo::data_packet> frames;
    const int32_t total = int32_t(block.size());
    const int32_t n = (total + frame_bytes - 1) / frame_bytes;
    for (int32_t i = 0; i < n; ++i)
    {
        ovo::data_packet p;
        p.sequence = sequence;
        p.samplerate = rate;
        p.channel = channel;
        p.totalsize = total;
        p.nframes = n;
        p.frame = i;
        p.data = block.data() + size_t(i) * size_t(frame_bytes);
        p.size = std::min(frame_bytes, total - i * frame_bytes);
        frames.push_back(p);
    }
    return frames;
}

/** The frames point into `block`: a temporary would leave them dangling. */
std::vector<ovo::data_packet> cut(std::string&&, int32_t, int32_t, double = 48000, int32_t = 0) = delete;

/** "/data" carrying frame `index` of `block` cut at `frame_bytes`. */
inline std::string frame_message(int32_t sink_id, int32_t source_id, int32_t salt, const std::string& block,
                                 int32_t sequence, int32_t frame_bytes = 2048, int32_t index = 0, double rate = 48000,
                                 int32_t channel = 0)
{
    return data_message(sink_id, source_id, salt, cut(block, sequence, frame_bytes, rate, channel).at(size_t(index)));
}

/** Time tag of audio block `k` (128 samples at 48 kHz apart), from a fixed start. */
inline ovo::time_tag block_time(int64_t k, int32_t blocksize = 128, double rate = 48000)
{
    const uint64_t start = uint64_t(3900000000u) << 32;
    const double seconds = double(k) * blocksize / rate;
    return ovo::time_tag(start + uint64_t(seconds * 4294967296.0));
}

/** Sum of event counts per type, and the events themselves, drained from a sink. */
struct event_log
{
    std::map<int32_t, int32_t> counts;       // blocks lost etc.: summed counts; others: number
    std::vector<ovo_event> events;

    static int32_t collect(void* user, const ovo_event** events, int32_t n)
    {
        auto* self = static_cast<event_log*>(user);
        for (int32_t i = 0; i < n; ++i)
        {
            const ovo_event& e = *events[i];
            self->events.push_back(e);
            if (e.type >= ovo_event_blocks_lost && e.type <= ovo_event_blocks_gap)
                self->counts[e.type] += e.block.count;
            else
                self->counts[e.type] += 1;
        }
        return n;
    }
    void drain(ovo::isink& s) { s.handle_events(&event_log::collect, this); }
    int32_t count(int32_t type) const
    {
        auto it = counts.find(type);
        return it == counts.end() ? 0 : it->second;
    }
    std::vector<ovo_event> of_type(int32_t type) const
    {
        std::vector<ovo_event> out;
        for (const auto& e : events)
            if (e.type == type)
                out.push_back(e);
        return out;
    }
};

/** A sink with id 7 set up for 48 kHz, 128-sample blocks and two channels, fed by one PCM
    float32 source (id 3 at endpoint A, salt 1) whose block k holds the constant (k + 1) / 256
    on channel 0 and minus that on channel 1. Buffer time 10 ms: 4 audio blocks, a jitter
    queue of 12. Dynamic resampling off, so played samples are exact copies. */
class sink_fixture : public ::testing::Test
{
protected:
    static constexpr int32_t sink_id = 7;
    static constexpr int32_t source_id = 3;
    static constexpr int32_t salt = 1;
    static constexpr int32_t blocksize = 128;
    static constexpr int32_t nchannels = 2;

    void SetUp() override
    {
        ovo_initialize();
        sent().clear();
        sink_ = ovo::make_sink(sink_id);
        set_int(ovo_option_buffer_time, 10);
        set_int(ovo_option_dynamic_resampling, 0);
        ASSERT_EQ(sink_->setup(48000, blocksize, nchannels), 1);
    }

    ovo::sink& impl() { return static_cast<ovo::sink&>(*sink_); }

    void set_int(int32_t option, int32_t value) { ASSERT_EQ(sink_->set_option(option, &value, sizeof value), 1); }

    int32_t deliver(const std::string& message, void* endpoint = endpoint_a())
    {
        return sink_->handle_message(message.data(), int32_t(message.size()), endpoint, &record_send);
    }

    ovo_format_pcm format_ = pcm_format(nchannels, 48000, blocksize, pcm_float32);

    int32_t announce(int32_t s = salt, void* endpoint = endpoint_a(), int32_t id = source_id)
    {
        return deliver(format_message(sink_id, id, s, format_.header), endpoint);
    }

    static float value_of(int32_t k) { return float(k + 1) / 256.0f; }

    /** The encoded bytes of block k (1024 bytes). */
    std::string block_bytes(int32_t k)
    {
        block_encoder enc(format_.header);
        std::vector<float> samples(size_t(blocksize) * nchannels);
        for (int32_t j = 0; j < blocksize; ++j)
        {
            samples[size_t(j) * 2] = value_of(k);
            samples[size_t(j) * 2 + 1] = -value_of(k);
        }
        return enc.encode(samples);
    }

    /** Sends block k in frames of `frame_bytes` (all of them, or only those listed). */
    int32_t send_block(int32_t k, int32_t frame_bytes = 2048, std::vector<int32_t> only = {},
                       double rate = 48000, int32_t s = salt)
    {
        const std::string bytes = block_bytes(k);
        int32_t taken = 0;
        const auto frames = cut(bytes, k, frame_bytes, rate);
        for (const auto& p : frames)
        {
            if (!only.empty() && std::find(only.begin(), only.end(), p.frame) == only.end())
                continue;
            taken += deliver(data_message(sink_id, source_id, s, p));
        }
        return taken;
    }

    int32_t send_marker(int32_t k)
    {
        ovo::data_packet p;
        p.sequence = k;
        p.samplerate = 48000;
        p.channel = 0;
        p.totalsize = 0;
        p.nframes = 1;
        p.frame = 0;
        return deliver(data_message(sink_id, source_id, salt, p));
    }

    /** Runs one audio block; returns both channels (channel-major), prefilled with 9. */
    std::vector<float> play_raw(int32_t* result = nullptr)
    {
        std::vector<float> out(size_t(blocksize) * nchannels, 9.0f);
        float* channels[nchannels] = { out.data(), out.data() + blocksize };
        const int32_t r = sink_->process(channels, blocksize, block_time(clock_++));
        if (result)
            *result = r;
        return out;
    }

    /** Runs one audio block and names what channel 0 played: "x" nothing (process returned
        0), "-" silence, "k" block k, "k/" block k faded in, "?" anything else. */
    std::string play()
    {
        int32_t r = 0;
        const std::vector<float> out = play_raw(&r);
        if (r == 0)
            return "x";
        bool silent = true;
        for (int32_t j = 0; j < blocksize; ++j)
            silent = silent && out[size_t(j)] == 0.0f;
        if (silent)
            return "-";
        const float last = out[size_t(blocksize - 1)];
        // Block k faded in ends at gain 127/128.
        for (bool faded : { false, true })
        {
            const float gain = faded ? float(blocksize - 1) / float(blocksize) : 1.0f;
            const int32_t k = int32_t(std::lround(last / gain * 256.0f)) - 1;
            if (k < 0)
                continue;
            bool match = true;
            for (int32_t j = 0; j < blocksize && match; ++j)
            {
                const float g = faded ? float(j) / float(blocksize) : 1.0f;
                match = out[size_t(j)] == value_of(k) * g && out[size_t(blocksize + j)] == -value_of(k) * g;
            }
            if (match)
                return std::to_string(k) + (faded ? "/" : "");
        }
        return "?";
    }

    ovo::sink_ptr sink_;
    int64_t clock_ = 0;
};

} // namespace sink_test
