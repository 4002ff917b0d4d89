#pragma once
// Helpers of the source tests: a capture network whose send function records every datagram
// with the address it was sent to, readers that decode what was captured with the protocol's
// parsers, builders of the sink-to-source messages, and a feeder that drives `process` with
// time tags of its own (so no test depends on the wall clock).

#include "protocol.h"
#include "source.h"
#include "source_test_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace source_test {

using access = ovo::source_test_access;
using ovo::protocol::message_kind;

class network;

/** One address as a source sees it: the opaque pointer it is given is a peer. */
struct peer
{
    network* net = nullptr;
};

/** What a source sent, where to, and what it is. */
struct datagram
{
    void* address = nullptr;
    std::string bytes;
    bool compact = false;          // "/d"
    message_kind kind = message_kind::unknown;
    int32_t addressee = 0;          // the sink id of the address; -1 for "*"

    const char* data() const { return bytes.data(); }
    int32_t size() const { return int32_t(bytes.size()); }
};

/** Records every datagram sent to any of its peers (from any thread). */
class network
{
public:
    network() = default;
    network(const network&) = delete;
    network& operator=(const network&) = delete;

    /** The send function sources are given: `address` is a peer of some network. */
    static int32_t send(void* address, const char* data, int32_t size)
    {
        auto* p = static_cast<peer*>(address);
        datagram d;
        d.address = address;
        d.bytes.assign(data, size_t(size));
        int32_t type = 0, id = 0;
        const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
        d.compact = offset == 2 && id == ovo_id_compact;
        if (offset > 0 && !d.compact)
        {
            d.kind = ovo::protocol::kind_of(data, size, offset);
            d.addressee = id;
        }
        std::lock_guard<std::mutex> lock(p->net->mutex_);
        p->net->sent_.push_back(std::move(d));
        return size;
    }

    /** Whether a datagram of this kind was captured since the last take(). */
    bool has(message_kind kind)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& d : sent_)
            if (d.kind == kind)
                return true;
        return false;
    }

    /** Everything captured so far; the capture starts empty again. */
    std::vector<datagram> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<datagram> out;
        out.swap(sent_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<datagram> sent_;
};

//==== reading what was sent ====================================================================

inline std::vector<const datagram*> only(const std::vector<datagram>& all, message_kind kind, const void* to = nullptr)
{
    std::vector<const datagram*> out;
    for (const auto& d : all)
        if (!d.compact && d.kind == kind && (to == nullptr || d.address == to))
            out.push_back(&d);
    return out;
}

// The pointers point into `all`: a temporary would leave them dangling.
std::vector<const datagram*> only(std::vector<datagram>&& all, message_kind kind, const void* to = nullptr) = delete;

/** How many datagrams of a kind `all` holds. */
inline size_t count_of(const std::vector<datagram>& all, message_kind kind, const void* to = nullptr)
{
    return only(all, kind, to).size();
}

inline std::vector<const datagram*> compacts(const std::vector<datagram>& all, const void* to = nullptr)
{
    std::vector<const datagram*> out;
    for (const auto& d : all)
        if (d.compact && (to == nullptr || d.address == to))
            out.push_back(&d);
    return out;
}

std::vector<const datagram*> compacts(std::vector<datagram>&& all, const void* to = nullptr) = delete;

inline ovo::protocol::data_message as_data(const datagram& d)
{
    const auto r = ovo::protocol::parse_data(d.data(), d.size());
    EXPECT_TRUE(r.ok()) << r.text;
    return r.value;
}

inline ovo::protocol::format_message as_format(const datagram& d)
{
    const auto r = ovo::protocol::parse_format(d.data(), d.size());
    EXPECT_TRUE(r.ok()) << r.text;
    return r.value;
}

inline ovo::protocol::compact_message as_compact(const datagram& d)
{
    const auto r = ovo::protocol::parse_compact(d.data(), d.size());
    EXPECT_TRUE(r.ok()) << r.text;
    return r.value;
}

inline ovo::protocol::ping_message as_ping(const datagram& d)
{
    const auto r = ovo::protocol::parse_ping(d.data(), d.size());
    EXPECT_TRUE(r.ok()) << r.text;
    return r.value;
}

/** Big-endian float32 samples. */
inline std::vector<float> float32_samples(const char* bytes, int32_t size)
{
    std::vector<float> out;
    for (int32_t i = 0; i + 4 <= size; i += 4)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes + i);
        const uint32_t bits = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        float f;
        std::memcpy(&f, &bits, 4);
        out.push_back(f);
    }
    return out;
}

/** The whole encoded blocks of the data messages in `all` (first copy of every frame),
    by sequence, for one salt. */
inline std::vector<std::string> blocks_of(const std::vector<datagram>& all, int32_t salt, const void* to = nullptr)
{
    std::vector<std::string> blocks;
    for (const datagram* d : only(all, message_kind::data, to))
    {
        const auto m = as_data(*d);
        if (m.salt != salt)
            continue;
        const auto& p = m.packet;
        if (size_t(p.sequence) >= blocks.size())
            blocks.resize(size_t(p.sequence) + 1);
        std::string& b = blocks[size_t(p.sequence)];
        if (b.size() != size_t(p.totalsize))
            b.assign(size_t(p.totalsize), '\0');
        const int32_t framesize = p.frame == p.nframes - 1 ? -1 : p.size;
        const size_t offset = framesize < 0 ? size_t(p.totalsize - p.size) : size_t(p.frame) * size_t(p.size);
        b.replace(offset, size_t(p.size), p.data, size_t(p.size));
    }
    return blocks;
}

//==== messages a sink sends ====================================================================

inline std::string message(const char* buf, int32_t size)
{
    EXPECT_GT(size, 0);
    return std::string(buf, size_t(size > 0 ? size : 0));
}

inline std::string format_request(int32_t source_id, int32_t sink_id, int32_t flags = 0)
{
    char buf[ovo_message_buffer_size];
    return message(buf, ovo::protocol::build_format_request(buf, sizeof buf, source_id, sink_id, flags));
}

inline std::string resend_request(int32_t source_id, int32_t sink_id, int32_t salt,
                                  const std::vector<ovo::protocol::resend_pair>& pairs)
{
    char buf[ovo_message_buffer_size];
    return message(buf, ovo::protocol::build_resend_request(buf, sizeof buf, source_id, sink_id, salt, pairs.data(),
                                                            int32_t(pairs.size())));
}

inline std::string ping_reply(int32_t source_id, int32_t sink_id, ovo::time_tag echoed, ovo::time_tag arrival,
                              int32_t count)
{
    char buf[ovo_message_buffer_size];
    return message(buf, ovo::protocol::build_ping_reply(buf, sizeof buf, source_id, sink_id, echoed, arrival, count));
}

inline std::string invite(int32_t source_id, int32_t sink_id, int32_t flags)
{
    char buf[ovo_message_buffer_size];
    return message(buf, ovo::protocol::build_invite(buf, sizeof buf, source_id, sink_id, flags));
}

inline std::string uninvite(int32_t source_id, int32_t sink_id)
{
    char buf[ovo_message_buffer_size];
    return message(buf, ovo::protocol::build_uninvite(buf, sizeof buf, source_id, sink_id));
}

inline std::string codec_change(int32_t source_id, int32_t sink_id, const ovo_format& head, const char* settings,
                                int32_t settings_size)
{
    char buf[ovo_message_buffer_size];
    return message(buf, ovo::protocol::build_codecchange(buf, sizeof buf, source_id, sink_id, head, settings,
                                                         settings_size));
}

/** The settings blob a sink sends for this format record (no encoder involved). */
inline std::vector<char> settings_of(ovo_format& format)
{
    std::vector<char> blob(ovo_max_settings_size);
    const ovo::codec* c = ovo::find_codec(format.codec);
    EXPECT_NE(c, nullptr);
    const int32_t n = c ? c->write_format(format, blob.data(), int32_t(blob.size())) : -1;
    EXPECT_GT(n, 0);
    blob.resize(size_t(n > 0 ? n : 0));
    return blob;
}

/** Hands a message to the source as if it came from `from`. */
inline int32_t deliver(ovo::isource& s, const std::string& m, peer& from)
{
    return s.handle_message(m.data(), int32_t(m.size()), &from, &network::send);
}

//==== set-up and audio =========================================================================

inline ovo_format_pcm pcm(int32_t nchannels, int32_t samplerate, int32_t blocksize, int32_t bitdepth)
{
    return ovo_format_pcm{ { "pcm", nchannels, samplerate, blocksize }, bitdepth };
}

inline ovo_format_opus opus(int32_t nchannels, int32_t samplerate, int32_t blocksize, int32_t bitrate = 64000)
{
    return ovo_format_opus{ { "opus", nchannels, samplerate, blocksize }, bitrate, 10, 3002, 2049 };
}

template <class Format>
bool set_format(ovo::isource& s, Format f)
{
    return s.set_option(ovo_option_format, &f, sizeof f);
}

inline bool set_int(ovo::isource& s, int32_t option, int32_t value)
{
    return s.set_option(option, &value, sizeof value);
}

inline int32_t get_int(ovo::isource& s, int32_t option)
{
    int32_t value = -12345;
    EXPECT_TRUE(s.get_option(option, &value, sizeof value)) << "option " << option;
    return value;
}

/** Drives `process` with blocks of constant or generated samples and with time tags that
    advance by exactly one block at `clock_rate` frames per second. */
class feeder
{
public:
    feeder(int32_t nchannels, int32_t frames, double clock_rate)
        : frames_(frames), clock_rate_(clock_rate), buffers_(size_t(nchannels), std::vector<float>(size_t(frames)))
    {
        for (auto& b : buffers_)
            pointers_.push_back(b.data());
    }

    /** One block of `value` on every channel. */
    bool block(ovo::isource& s, float value = 0.5f)
    {
        for (auto& b : buffers_)
            std::fill(b.begin(), b.end(), value);
        return run(s);
    }

    /** One block where channel k, frame j holds f(k, frame number since the start). */
    template <class F>
    bool block_of(ovo::isource& s, F&& f)
    {
        for (size_t k = 0; k < buffers_.size(); ++k)
            for (int32_t j = 0; j < frames_; ++j)
                buffers_[k][size_t(j)] = f(int32_t(k), total_ + j);
        return run(s);
    }

    ovo::time_tag now() const { return tag(total_); }
    ovo::time_tag tag(int64_t frames) const
    {
        const double seconds = double(frames) / clock_rate_;
        return ovo::time_tag(base_ + uint64_t(std::llround(seconds * 4294967296.0)));
    }

private:
    bool run(ovo::isource& s)
    {
        const bool result = s.process(pointers_.data(), frames_, tag(total_));
        total_ += frames_;
        return result;
    }

    static constexpr uint64_t base_ = uint64_t(3900000000u) << 32;  // some day in 2023
    int32_t frames_;
    double clock_rate_;
    int64_t total_ = 0;
    std::vector<std::vector<float>> buffers_;
    std::vector<const float*> pointers_;
};

/** A source made by the C entry point, ready for the given PCM stream and started. */
struct streaming_source
{
    explicit streaming_source(int32_t id = 1) : handle(ovo::make_source(id)), src(static_cast<ovo::source&>(*handle))
    {
        ovo_initialize();
    }

    void start(int32_t nchannels = 2, int32_t samplerate = 48000, int32_t blocksize = 256,
               int32_t bitdepth = pcm_int16)
    {
        ASSERT_TRUE(src.setup(samplerate, blocksize, nchannels));
        ASSERT_TRUE(set_format(src, pcm(nchannels, samplerate, blocksize, bitdepth)));
        ASSERT_TRUE(src.set_option(ovo_option_start, nullptr, 0));
    }

    ovo::source_ptr handle;
    ovo::source& src;
};

/** Runs `f` and returns what it wrote on standard error. */
template <class F>
std::string stderr_of(F&& f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

} // namespace source_test
