#pragma once
// ovo::sink: the receiving end of the streaming protocol. Keeps one source descriptor per
// remote source (keyed by the sender's endpoint and the source id), routes every datagram to
// the descriptor it belongs to, emits the sink's own messages on the send pass and mixes
// every stream into its output on each audio block.
//
// Threads:
//   receive thread  handle_message (adds descriptors under the add mutex)
//   send thread     send
//   audio thread    process; get_sourceoption for the fill ratio (both walk the descriptor
//                   list without a lock and only try a descriptor's lock)
//   event thread    events_available, handle_events
//   control thread  setup, invitations, options (a descriptor's write lock for updates)
// The descriptor list only grows: a descriptor is pushed at its head under the add mutex
// (which only the threads that add take) and published with a release store; readers walk it
// without a lock. Descriptors are destroyed with the sink.
// Owner: created by ovo_sink_new, destroyed by ovo_sink_free (see isink.h).

#include "dll_filter.h"
#include "isink.h"
#include "source_desc.h"
#include "timer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ovo {

class sink final : public isink
{
public:
    /** Sources a sink keeps by default (ovo_option_max_sources). */
    static constexpr int32_t default_max_sources = 64;
    static constexpr int32_t max_max_sources = 4096;
    /** Limits of setup(). */
    static constexpr int32_t max_blocksize = 65536;
    static constexpr int32_t max_channels = 1024;
    /** Formats a sink accepts from the network (the codec checks its own limits too). */
    static constexpr int32_t min_format_samplerate = 8000;
    static constexpr int32_t max_format_samplerate = 192000;
    static constexpr int32_t max_format_blocksize = 8192;

    explicit sink(int32_t id);
    ~sink();
    sink(const sink&) = delete;
    sink& operator=(const sink&) = delete;

    int32_t setup(int32_t samplerate, int32_t blocksize, int32_t nchannels) override;
    int32_t invite_source(void* endpoint, int32_t id, ovo_send_fn fn) override;
    int32_t uninvite_source(void* endpoint, int32_t id, ovo_send_fn fn) override;
    int32_t uninvite_all() override;
    int32_t handle_message(const char* data, int32_t size, void* endpoint, ovo_send_fn fn) override;
    int32_t send() override;
    int32_t process(float* const* data, int32_t nsamples, time_tag t) override;
    int32_t events_available() override;
    int32_t handle_events(ovo_eventhandler fn, void* user) override;
    int32_t set_option(int32_t option, void* ptr, int32_t size) override;
    int32_t get_option(int32_t option, void* ptr, int32_t size) override;
    int32_t request_source_codec_change(void* endpoint, int32_t id, ovo_format& format) override;
    int32_t set_sourceoption(void* endpoint, int32_t id, int32_t option, void* ptr, int32_t size) override;
    int32_t get_sourceoption(void* endpoint, int32_t id, int32_t option, void* ptr, int32_t size) override;

    // Settings the descriptors read (atomics; any thread).
    int32_t id() const { return id_.load(std::memory_order_relaxed); }
    int32_t samplerate() const { return samplerate_.load(std::memory_order_acquire); }
    int32_t blocksize() const { return blocksize_.load(std::memory_order_acquire); }
    int32_t nchannels() const { return nchannels_.load(std::memory_order_acquire); }
    int32_t buffer_ms() const { return buffer_ms_.load(std::memory_order_relaxed); }
    int32_t packet_size() const { return packet_size_.load(std::memory_order_relaxed); }
    int32_t resend_limit() const { return resend_limit_.load(std::memory_order_relaxed); }
    float resend_interval() const { return resend_interval_.load(std::memory_order_relaxed); }
    int32_t resend_max_frames() const { return resend_max_frames_.load(std::memory_order_relaxed); }
    int32_t protocol_flags() const { return protocol_flags_.load(std::memory_order_relaxed); }
    /** Seconds of audio time since the last timer reset (the resend clock). */
    double elapsed_time() const { return timer_.get_elapsed(); }
    int32_t source_count() const { return source_count_.load(std::memory_order_acquire); }

    //==== tests ====
    /** Every descriptor's state, in list order. Only while no other thread uses the sink. */
    std::vector<source_desc::snapshot> snapshot() const;
    /** The descriptor of endpoint and id, or null. */
    source_desc* find_source_for_test(void* endpoint, int32_t id) const { return find_source(endpoint, id); }

private:
    source_desc* find_source(void* endpoint, int32_t id) const;
    source_desc* find_source_by_salt(void* endpoint, int32_t salt) const;
    /** The descriptor for endpoint and id, created (and flagged with `format_request`) when
        there is none and the limit allows; `created` tells which. Null when refused. */
    source_desc* find_or_add_source(void* endpoint, int32_t id, ovo_send_fn fn, int32_t salt, bool format_request,
                                    bool* created);
    void update_all_sources();

    int32_t handle_format_message(const char* data, int32_t size, void* endpoint, ovo_send_fn fn);
    int32_t handle_data_message(const char* data, int32_t size, void* endpoint, ovo_send_fn fn);
    int32_t handle_compact_message(const char* data, int32_t size, void* endpoint);
    int32_t handle_ping_message(const char* data, int32_t size, void* endpoint);

    std::atomic<int32_t> id_;
    std::atomic<int32_t> nchannels_{0};
    std::atomic<int32_t> samplerate_{0};
    std::atomic<int32_t> blocksize_{0};
    std::vector<float> output_buffer_;  // channel-major; setup and process only
    std::atomic<int32_t> buffer_ms_{100};
    std::atomic<int32_t> packet_size_{512};
    std::atomic<int32_t> resend_limit_{5};
    std::atomic<float> resend_interval_{0.01f};
    std::atomic<int32_t> resend_max_frames_{16};
    std::atomic<int32_t> protocol_flags_{0};
    std::atomic<source_desc*> sources_{nullptr};
    std::atomic<int32_t> source_count_{0};
    std::atomic<int32_t> dynamic_resampling_{1};
    std::atomic<float> dll_bandwidth_{0.008f};
    std::atomic<int32_t> max_sources_{default_max_sources};

    // audio thread
    dll_filter dll_;
    bool use_nominal_rate_ = false;
    timer timer_;

    std::mutex add_mutex_;                       // serialises adding descriptors
    std::atomic<bool> refused_logged_{false};    // the source limit was reported
};

} // namespace ovo
