#pragma once
// The tests' window into an ovo::source: buffer sizes, stream counters and a snapshot of
// everything a message from a sink may change (request and event queues, sink flags, options,
// format). Shared by the source tests and the source's fuzz target. Call only while no other
// thread uses the source.

#include "source.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace ovo {

class source_test_access
{
public:
    struct sink_state
    {
        void* address = nullptr;
        int32_t id = 0;
        int32_t channel_onset = 0;
        bool format_request = false;
        int32_t protocol_flags = 0;

        auto tie() const { return std::tie(address, id, channel_onset, format_request, protocol_flags); }
        bool operator==(const sink_state& o) const { return tie() == o.tie(); }
    };

    struct snapshot
    {
        // queues
        int32_t format_requests = 0;
        int32_t data_requests = 0;
        int32_t events = 0;
        int32_t audio_blocks = 0;
        int32_t rate_blocks = 0;
        // sinks
        std::vector<sink_state> sinks;
        // options
        int32_t id = 0;
        int32_t buffertime = 0;
        int32_t dynamic_resampling = 0;
        float dll_bandwidth = 0;
        int32_t packetsize = 0;
        float ping_interval = 0;
        int32_t resend_buffertime = 0;
        int32_t redundancy = 0;
        int32_t allow_codec_change = 0;
        size_t userdata_size = 0;
        // format and stream instance
        std::string codec;
        int32_t nchannels = 0;
        int32_t samplerate = 0;
        int32_t blocksize = 0;
        int32_t salt = 0;
        int32_t sequence = 0;
        bool playing = false;
        bool ready = false;
        bool format_changed = false;

        auto tie() const
        {
            return std::tie(format_requests, data_requests, events, audio_blocks, rate_blocks, sinks, id, buffertime,
                            dynamic_resampling, dll_bandwidth, packetsize, ping_interval, resend_buffertime,
                            redundancy, allow_codec_change, userdata_size, codec, nchannels, samplerate, blocksize,
                            salt, sequence, playing, ready, format_changed);
        }
        bool operator==(const snapshot& o) const { return tie() == o.tie(); }
        bool operator!=(const snapshot& o) const { return !(*this == o); }
    };

    static snapshot take(source& s)
    {
        snapshot out;
        out.format_requests = s.format_requests_.read_available();
        out.data_requests = s.data_requests_.read_available();
        out.events = s.events_.read_available();
        out.audio_blocks = s.audio_queue_.read_available();
        out.rate_blocks = s.rate_queue_.read_available();
        for (const auto& d : s.sinks_)
            out.sinks.push_back(sink_state{ d.ep.address, d.ep.id, d.channel_onset.load(), d.format_request.load(),
                                            d.protocol_flags.load() });
        out.id = s.id_.load();
        out.buffertime = s.buffertime_.load();
        out.dynamic_resampling = s.dynamic_resampling_.load();
        out.dll_bandwidth = s.dll_bandwidth_.load();
        out.packetsize = s.packetsize_.load();
        out.ping_interval = s.ping_interval_.load();
        out.resend_buffertime = s.resend_buffertime_.load();
        out.redundancy = s.redundancy_.load();
        out.allow_codec_change = s.allow_codec_change_.load();
        out.userdata_size = s.userdata_.size();
        if (s.encoder_)
        {
            out.codec = s.encoder_->name();
            out.nchannels = s.encoder_->nchannels();
            out.samplerate = s.encoder_->samplerate();
            out.blocksize = s.encoder_->blocksize();
        }
        out.salt = s.salt_.load();
        out.sequence = s.sequence_;
        out.playing = s.playing_.load();
        out.ready = s.ready_;
        out.format_changed = s.format_changed_.load();
        return out;
    }

    static int32_t audio_queue_slots(const source& s) { return s.audio_queue_.slots(); }
    static int32_t audio_queue_blocksize(const source& s) { return s.audio_queue_.blocksize(); }
    static int32_t rate_queue_slots(const source& s) { return s.rate_queue_.slots(); }
    static int32_t resampler_buffer_size(const source& s) { return s.resampler_.buffer_size(); }
    static int32_t history_capacity(const source& s) { return s.history_.capacity(); }
    static int32_t interleave_capacity(const source& s) { return int32_t(s.interleave_.size()); }
    /** The packet size the source cuts frames for (at least the option). */
    static int32_t effective_packet_size(const source& s) { return std::max(s.packetsize_.load(), s.min_packet_size_); }
    static int32_t salt(const source& s) { return s.salt_.load(); }
    static int32_t sequence(const source& s) { return s.sequence_; }
    static bool active(const source& s) { return s.active_.load(); }

    /** Sets the number of the next block, as a reconfiguration would leave it. */
    static void set_sequence(source& s, int32_t sequence)
    {
        std::unique_lock<shared_mutex> lock(s.update_mutex_);
        s.sequence_ = sequence;
    }

    /** Sets the current salt (so that prepared resend requests match it). */
    static void set_salt(source& s, int32_t salt)
    {
        std::unique_lock<shared_mutex> lock(s.update_mutex_);
        s.salt_.store(salt);
    }

    /** The update lock, to hold it as a reconfiguration would. */
    static shared_mutex& update_mutex(source& s) { return s.update_mutex_; }
};

} // namespace ovo
