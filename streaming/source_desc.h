#pragma once
// ovo::source_desc: a sink's record of one remote source. It turns the data frames that
// arrive on the receive thread into a continuous stream for the audio thread: reassembles
// frames into blocks, orders the blocks by sequence number in a bounded jitter queue, asks
// the source to resend what is missing, gives up on what does not come in time and conceals
// it, decodes complete blocks in order into a lock-free audio queue, and on the audio thread
// resamples that queue against the measured rate ratio and adds it into the sink's output.
// It also keeps the loss counters and raises the events the owner sizes its buffers from.
//
// Threads:
//   receive thread  apply_format (write lock), handle_data (read lock), handle_ping; the only
//                   producer of the audio, info and resend queues and of the event queue
//   audio thread    process: only *tries* the read lock (a busy descriptor stays silent for
//                   that block); the only consumer of the audio and info queues and the only
//                   producer of the audio event queue; fill_ratio (an atomic)
//   send thread     send: the request flags, ping times and counters (atomics), the salt and
//                   the resend queue (its only consumer) under the read lock
//   event thread    events_available, handle_events: consumer of both event queues
//   control thread  update and the source options (write or read lock), invitation and
//                   codec-change requests (atomics; the stored codec change has its own mutex)
// The write lock is held only by a format, a set-up or an update option; everything
// do_update rebuilds is touched by the other threads only under the read lock.
// Fields that the receive and the audio thread both read are atomics or travel through the
// info queue: each side keeps its own rate and channel onset.
//
// Owner: the sink that created it; it lives until the sink is freed.

#include "block_ack_list.h"
#include "block_queue.h"
#include "codec.h"
#include "data_packet.h"
#include "dynamic_resampler.h"
#include "lockfree_queue.h"
#include "ovo_stream.h"
#include "protocol.h"
#include "shared_mutex.h"
#include "time_tag.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ovo {

class sink;

class source_desc
{
public:
    /** Requests the resend queue holds (frame -1 = a whole block). */
    static constexpr int32_t resend_queue_size = 256;
    /** Records each event queue holds. */
    static constexpr int32_t event_queue_size = 64;
    /** Data frames without a format between two requests for it. */
    static constexpr int32_t format_retry_blocks = 64;
    /** Extra jitter-queue blocks beyond the audio queue's. */
    static constexpr int32_t jitter_queue_extra = 8;
    /** Most audio-queue blocks and most samples in the audio queue (network formats are
        bounded, but the buffer time is not). */
    static constexpr int32_t max_buffers = 8192;
    static constexpr int64_t max_audio_samples = int64_t(1) << 22;

    /** What the invitation request asks for on the next send. */
    enum invite_state : int32_t { invite_none = 0, invite_request = 1, uninvite_request = 2 };

    /** A new descriptor without decoder; queues its ovo_event_source_added event. */
    source_desc(void* endpoint, ovo_send_fn fn, int32_t id, int32_t salt);
    ~source_desc();
    source_desc(const source_desc&) = delete;
    source_desc& operator=(const source_desc&) = delete;

    void* endpoint() const { return endpoint_; }
    ovo_send_fn reply_fn() const { return reply_fn_; }
    int32_t id() const { return id_; }
    int32_t salt() const { return salt_.load(std::memory_order_acquire); }
    bool matches(void* endpoint, int32_t id) const { return endpoint_ == endpoint && id_ == id; }

    //==== receive thread ====

    /** Installs a decoder that already holds the new format (made and read by the caller, so
        that a refused format changes nothing), with the stream's salt, the source's protocol
        flags and the format's user data (null when the message had none); then rebuilds the
        stream (do_update) and queues ovo_event_source_format. Write lock. */
    void apply_format(const sink& owner, int32_t salt, int32_t protocol_flags, std::unique_ptr<decoder> dec,
                      const char* userdata, int32_t userdata_size);

    /** One received frame (read lock): 1 when it was taken into the jitter queue, else 0.
        Frames whose figures no conforming source sends are refused without any change. */
    int32_t handle_data(const sink& owner, int32_t salt, const data_packet& packet);

    /** A source ping with its time tag, arriving at `arrival`: stored for the reply and
        queued as an event, only while the stream plays (1); else ignored (0). */
    int32_t handle_ping(time_tag source_time, time_tag arrival);

    /** Largest encoded block the current format can produce, in bytes (0 without format). */
    int32_t max_block_bytes() const { return max_block_bytes_.load(std::memory_order_relaxed); }

    //==== control and receive thread ====

    /** Rebuilds the stream for the decoder's format and the sink's settings (write lock). */
    void update(const sink& owner);

    /** A data block that came before any format: asks for the format again now and then
        (receive thread). */
    void note_undecodable_block();
    /** Asks for the source's format on the next send. */
    void request_format() { format_request_.store(true, std::memory_order_release); }
    /** invite_request or uninvite_request on the next send. */
    void request_invitation(invite_state state) { invite_request_.store(state, std::memory_order_release); }
    /** Copies the sink's flags as ours until a format brings the source's. */
    void set_protocol_flags(int32_t flags) { protocol_flags_.store(flags, std::memory_order_relaxed); }
    int32_t protocol_flags() const { return protocol_flags_.load(std::memory_order_relaxed); }

    /** Stores a codec change (head and settings blob) for the next send. */
    void request_codec_change(const ovo_format& head, const char* settings, int32_t size);

    /** The decoder's format into `out`; false without a decoder or format (read lock). */
    bool get_format(ovo_format_storage& out);
    /** The format's user data: 0 when none, its size when it fits `size`, else minus its
        size (read lock). */
    int32_t get_userdata(char* out, int32_t size);

    //==== send thread ====

    /** One send pass for this source, building messages in `buffer` (ovo_message_buffer_size
        bytes). True when a format request, codec change, ping reply or invitation went out
        (resend requests alone do not count). */
    bool send(const sink& owner, char* buffer);

    //==== event thread ====

    bool events_available() const;
    /** Moves every queued event out and calls fn once with them; returns the count (0, and
        no call, when none). */
    int32_t handle_events(ovo_eventhandler fn, void* user);

    //==== audio thread: no allocation, no logging, no waiting ====

    /** Adds `nsamples` frames of this stream into `buffer` (channel-major, `stride` samples
        per channel, `nchannels` channels), resampled to `sink_rate`. True when audio was
        added; false (nothing added) without a format, when the stream runs dry, or when the
        descriptor is busy with a format or an update. */
    bool process(float* buffer, int32_t stride, int32_t nchannels, int32_t nsamples, double sink_rate);

    /** Audio buffered for this stream (decoded, in the resampler and complete blocks waiting
        in the jitter queue) over the nominal buffer of nbuffers blocks; 1 is the buffer
        time. Updated by process; any thread may read it. */
    float fill_ratio() const { return fill_ratio_.load(std::memory_order_relaxed); }

    //==== the sink's list ====

    /** The next descriptor of the sink's list; set once before the descriptor is published. */
    source_desc* next_in_list = nullptr;

    //==== tests ====

    /** Everything a message can change, for comparisons before and after. Read it only while
        no other thread uses the descriptor. */
    struct snapshot
    {
        int32_t id = 0;
        void* endpoint = nullptr;
        int32_t salt = 0;
        bool has_decoder = false;
        int32_t nchannels = 0, samplerate = 0, blocksize = 0;
        int32_t next = 0, newest = 0, fadein_sequence = 0;
        int32_t jitter_blocks = 0, ack_entries = 0;
        int32_t audio_blocks = 0, resend_requests = 0, events = 0;
        int32_t lost = 0, reordered = 0, resent = 0, gaps = 0, lost_since_ping = 0;
        int32_t stream_state = 0, invite = 0;
        bool underrun = false, updated = false, format_request = false, codec_change_request = false;
        uint64_t ping_arrival = 0;
        size_t userdata_size = 0;
        int32_t protocol_flags = 0;

        bool operator==(const snapshot& o) const;
        bool operator!=(const snapshot& o) const { return !(*this == o); }
    };
    snapshot get_snapshot() const;
    /** The descriptor's lock, for tests that hold it to see the audio thread pass by. */
    shared_mutex& lock_for_test() { return lock_; }

private:
    /** Rate and channel onset of one decoded block, handed to the audio thread. */
    struct block_info
    {
        double samplerate = 0;
        int32_t channel = 0;
    };

    void do_update(const sink& owner);
    void push_event(const ovo_event& e);        // receive (or creating) thread
    void push_audio_event(const ovo_event& e);  // audio thread
    ovo_event make_event(int32_t type) const;

    bool frame_acceptable(const data_packet& d, const block* existing) const;
    double packet_rate(const data_packet& d) const;
    void add_lost(int32_t n);
    /** Writes concealment blocks while both queues keep two free slots; true when any. */
    bool fill_with_concealment(bool report_errors);
    /** Decodes `data` (null: conceal) into the audio queue's next slot with its info; the
        slot is zeroed first. `fade` fades the block in. False when the decoder failed (the
        slot is then silent). */
    bool write_block(const char* data, int32_t size, double rate, int32_t channel, bool fade, bool report_errors);
    void reset_jitter_queue();
    void mark_requested(int32_t sequence);
    /** Requests that went out for `sequence` since it was last reset. */
    int32_t requests_sent(int32_t sequence) const;
    /** Whether `sequence` may still be asked for: ack entry, budget of the stream. */
    bool may_request(const block_ack* ack, int32_t sequence) const;
    void request_resends(const sink& owner);

    // identity
    void* const endpoint_;
    const ovo_send_fn reply_fn_;
    const int32_t id_;
    std::atomic<int32_t> salt_;

    // guarded by lock_ (write: format, update; read: everything else)
    shared_mutex lock_;
    std::unique_ptr<decoder> decoder_;
    int32_t nbuffers_ = 0;
    int32_t slot_size_ = 0;       // decoder block size x channels
    int32_t dec_channels_ = 0, dec_blocksize_ = 0, dec_samplerate_ = 0;
    std::vector<char> user_format_;
    std::atomic<int32_t> max_block_bytes_{0};

    // receive thread (read lock)
    int32_t newest_ = 0;
    int32_t next_ = -1;
    int32_t fadein_sequence_ = -1;
    int32_t recv_channel_ = 0;       // channel onset of the most recent block
    double recv_samplerate_ = 0;     // rate of the most recent block that carried one
    block_queue jitter_queue_;
    block_ack_list ack_list_;
    // The resend requests that went out per sequence, by sequence modulo its size: a late
    // block counts as resent only when it was asked for, and a block is asked for at most
    // resend_limit times. Kept apart from the ack list, whose growth starts its counts and
    // request times afresh.
    struct request_record
    {
        int32_t sequence = -1;
        int32_t rounds = 0;
    };
    std::vector<request_record> requested_;
    std::atomic<int32_t> waiting_blocks_{0};  // complete blocks in the jitter queue

    // audio thread (read lock)
    int32_t play_channel_ = 0;
    double play_samplerate_ = 0;
    dynamic_resampler resampler_;
    std::vector<float> process_buffer_;
    std::atomic<float> fill_ratio_{0.0f};

    // receive -> audio
    lockfree::queue<float> audio_queue_;
    lockfree::queue<block_info> info_queue_;
    // receive -> send
    lockfree::queue<protocol::resend_pair> resend_queue_;
    // -> event thread
    lockfree::queue<ovo_event> events_;        // receive thread (and the creating thread)
    lockfree::queue<ovo_event> audio_events_;  // audio thread

    // shared flags and counters
    std::atomic<int32_t> protocol_flags_{0};
    std::atomic<int32_t> lost_since_ping_{0};
    std::atomic<int32_t> lost_{0}, reordered_{0}, resent_{0}, gaps_{0};
    std::atomic<int32_t> stream_state_{0};
    std::atomic<int32_t> invite_request_{invite_none};
    std::atomic<bool> underrun_{false};
    std::atomic<bool> updated_{false};
    std::atomic<bool> format_request_{false};
    std::atomic<int32_t> undecodable_blocks_{0};  // data frames that came before any format
    std::atomic<bool> codec_change_request_{false};
    std::atomic<uint64_t> ping_source_time_{0};
    std::atomic<uint64_t> ping_arrival_time_{0};

    // pending codec change (control thread writes, send thread reads)
    std::mutex codec_change_mutex_;
    ovo_format codec_change_format_{};
    char codec_change_settings_[ovo_max_settings_size] = {};
    int32_t codec_change_size_ = 0;
};

} // namespace ovo
