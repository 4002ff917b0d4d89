#pragma once
// ovo::source: the audio source. Takes audio blocks on the audio thread, fades them in and
// out, converts them to the codec's rate and queues whole codec blocks; the send thread encodes
// each block, cuts it into frames and sends them (or one compact message) to every sink, keeps
// it for resends, serves the sinks' resend and format requests and sends pings. Messages from
// sinks become queued requests and events.
//
// Threads:
//   audio thread    process (only tries the update lock for reading: a block that meets a
//                   reconfiguration is dropped, the stream restarts with a fade-in anyway)
//   send thread     send (update lock for reading; for writing only to draw a new salt when
//                   the sequence wraps)
//   receive thread  handle_message (sink lock for reading; update lock for writing only for a
//                   codec change); the only producer of the request and event queues
//   event thread    events_available, handle_events (the event queue's only consumer)
//   control thread  setup, sink list, options (update lock for writing where they reconfigure)
// Lock order: the update lock before the sink lock; the update lock is never taken while the
// sink lock is held.
// Owner: created by ovo_source_new, destroyed by ovo_source_free (see isource.h).

#include "codec.h"
#include "dll_filter.h"
#include "dynamic_resampler.h"
#include "encoding_share.h"
#include "history_buffer.h"
#include "isource.h"
#include "lockfree_queue.h"
#include "ovo_protocol.h"
#include "shared_mutex.h"
#include "sink_desc.h"
#include "timer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace ovo {

class source_test_access;

class source final : public isource
{
public:
    /** Largest block size a sink may ask for in a codec change. */
    static constexpr int32_t max_blocksize = 65536;
    /** Largest packet size; also the largest datagram the source ever writes. */
    static constexpr int32_t max_packet_size = ovo_message_buffer_size;
    static constexpr int32_t min_packet_size = 144;
    /** Bytes of a data message around its frame (address, tags, fixed arguments). */
    static constexpr int32_t packet_overhead = 80;
    /** Largest user data blob for the format message. */
    static constexpr int32_t max_userdata_size = 2048;
    /** Frames an audio callback block is interleaved in at a time (the interleave buffer
        holds this many frames of every channel). */
    static constexpr int32_t max_chunk_frames = 1024;

    explicit source(int32_t id);
    ~source();
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    bool setup(int32_t samplerate, int32_t blocksize, int32_t nchannels) override;
    bool add_sink(void* address, int32_t id, ovo_send_fn fn) override;
    bool remove_sink(void* address, int32_t id) override;
    void remove_all() override;
    int32_t handle_message(const char* data, int32_t size, void* address, ovo_send_fn fn) override;
    bool send() override;
    bool process(const float* const* data, int32_t nframes, time_tag t) override;
    bool events_available() override;
    int32_t handle_events(ovo_eventhandler fn, void* user) override;
    bool set_option(int32_t option, void* ptr, int32_t size) override;
    bool get_option(int32_t option, void* ptr, int32_t size) override;
    bool set_sinkoption(void* address, int32_t id, int32_t option, void* ptr, int32_t size) override;
    bool get_sinkoption(void* address, int32_t id, int32_t option, void* ptr, int32_t size) override;

    /** A stream salt, uniform in 0..2^31-1, from a per-thread generator seeded once per
        thread from the system's random device. */
    static int32_t make_salt();

    /** Largest encoded block that `enc` can produce for `nchannels` x its block size samples
        (the encoder is given exactly this much room, so the bound holds by construction):
        PCM: channels x block size x bytes per sample; Opus: per channel 1275 bytes per 20 ms
        (or shorter) frame plus 7 bytes of packet framing, at most channels x block size x 8;
        any other codec: channels x block size x 8. */
    static int64_t max_encoded_block(const encoder& enc, int32_t nchannels);

private:
    friend class source_test_access;

    /** A sink's request for our format. */
    struct format_request_record
    {
        void* address = nullptr;
        ovo_send_fn fn = nullptr;
        int32_t id = 0;
    };

    /** A sink's request for one frame (or, with frame -1, every frame) of a sent block. */
    struct data_request_record
    {
        void* address = nullptr;
        ovo_send_fn fn = nullptr;
        int32_t id = 0;
        int32_t salt = 0;
        int32_t sequence = 0;
        int32_t frame = 0;
        uint32_t message = 0;  // which request message it came in (for diagnostics)
    };

    /** What the send thread keeps of a sink entry while it sends without the sink lock. */
    struct sink_copy
    {
        endpoint ep;
        int16_t channel_onset = 0;
        uint8_t protocol_flags = 0;
    };

    // Reconfiguration: sizes queues, resampler, history and buffers for the current setup and
    // encoder, draws a new salt and makes every sink receive the format. Called with the update
    // lock held for writing. False (and nothing streams until the next successful call) when
    // the encoder's blocks can't be sent at any packet size or the buffers can't be sized.
    bool update();
    // Installs `fresh` (which has taken its format) in place of the current encoder after
    // checking that its blocks can be sent; keeps the current encoder and returns false
    // (with a line when `report`) otherwise. Update lock held for writing.
    bool install_encoder(std::unique_ptr<encoder> fresh, bool report = true);
    // A fresh encoder of the named codec, or null with the codec's or the registry's message.
    static std::unique_ptr<encoder> new_encoder(const char* codec_name);
    bool set_format(ovo_format& format);
    void resize_history();  // update lock held for writing

    bool send_format();
    bool send_data();
    // Encodes one codec block into send_buffer_, or takes the bytes another source of the
    // share made of the same samples in the same state (send thread, update lock for reading).
    int32_t encode_block(const float* samples, int32_t n);
    // A new stream instance or share: no lineage, blocks cut afresh (update lock for writing).
    void restart_sharing();
    bool resend_data();
    bool send_ping();
    void copy_sinks();  // fills send_sinks_ under the sink lock

    // Message handlers (receive thread); each returns 1.
    int32_t handle_format_request(const char* data, int32_t size, void* address, ovo_send_fn fn);
    int32_t handle_resend_request(const char* data, int32_t size, void* address, ovo_send_fn fn);
    int32_t handle_ping_reply(const char* data, int32_t size, void* address);
    int32_t handle_invite(const char* data, int32_t size, void* address);
    int32_t handle_uninvite(const char* data, int32_t size, void* address);
    int32_t handle_codec_change(const char* data, int32_t size, void* address);
    // Under the sink lock for reading: whether an entry answers for (address, id).
    bool find_sink(void* address, int32_t id);
    void push_event(const ovo_event& e);

    // identity and setup (setup figures under the update lock)
    std::atomic<int32_t> id_;
    std::atomic<int32_t> salt_{0};
    int32_t nchannels_ = 0;
    int32_t blocksize_ = 0;
    int32_t samplerate_ = 0;

    // the encoder and what the format allows (update lock)
    std::unique_ptr<encoder> encoder_;
    bool ready_ = false;            // the last reconfiguration succeeded
    int32_t encode_capacity_ = 0;   // bytes the encoder may write for one block
    int32_t min_packet_size_ = 0;   // smallest packet at which a block fits in 64 frames
    std::vector<char> userdata_;

    // options
    std::atomic<int32_t> buffertime_{10};
    std::atomic<int32_t> dynamic_resampling_{1};
    std::atomic<float> dll_bandwidth_{0.008f};
    std::atomic<int32_t> packetsize_{512};
    std::atomic<float> ping_interval_{1.0f};  // seconds
    std::atomic<int32_t> resend_buffertime_{1000};
    std::atomic<int32_t> redundancy_{1};
    std::atomic<int32_t> allow_codec_change_{0};

    // streaming state
    std::atomic<bool> playing_{false};
    std::atomic<bool> active_{false};
    std::atomic<bool> stop_complete_{false};
    std::atomic<bool> format_changed_{false};
    std::atomic<double> last_ping_time_{-1000.0};
    int32_t sequence_ = 0;          // send thread, reset by update
    double recorded_rate_ = 0;      // send thread, reset by update
    bool prev_playing_ = false;     // audio thread, reset by update
    int32_t flush_countdown_ = 0;   // audio thread, reset by update
    timer timer_;
    dll_filter dll_;                // audio thread
    dynamic_resampler resampler_;
    lockfree::queue<float> audio_queue_;
    lockfree::queue<double> rate_queue_;
    history_buffer history_;
    std::vector<float> interleave_;  // max_chunk_frames (or fewer) frames of every channel

    // the encoding share (update lock); the blocks of a stream instance start at multiples of
    // the codec block size on its frame count
    std::shared_ptr<encoding_share> share_;
    encoding_share::format_key share_format_;  // update lock
    uint64_t lineage_ = 0;          // send thread, reset by update: the state our bytes come from
    bool encoder_behind_ = false;   // send thread, reset by update: bytes were taken, our encoder
                                    // still stands where it last encoded
    int32_t instance_blocks_ = 0;   // send thread, reset by update: blocks since the stream began
    bool align_pending_ = false;    // audio thread, set by update: the next block finds the cut
    int32_t skip_frames_ = 0;       // audio thread, reset by update: frames still to leave out

    // send thread's own buffers, reused from block to block
    std::vector<char> send_buffer_;
    std::vector<sink_copy> send_sinks_;

    // requests and events (receive thread to send and event threads)
    lockfree::queue<ovo_event> events_;
    lockfree::queue<format_request_record> format_requests_;
    lockfree::queue<data_request_record> data_requests_;
    uint32_t resend_messages_ = 0;       // receive thread: resend request messages taken
    uint32_t last_reported_message_ = 0; // send thread: the last one a bad frame was reported for

    std::list<sink_desc> sinks_;
    shared_mutex update_mutex_;
    shared_mutex sink_mutex_;
};

} // namespace ovo
