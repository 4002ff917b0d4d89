#pragma once
// ovo::encoding_share: the blocks the program's sources encoded last, so that sources sending
// the same audio in the same format encode it once. Every peer has a source of its own (its
// own id, salt, sequence, history and resends), and in a group most of them send the same
// signal in the same format. The first source to encode a block records here its samples, the
// bytes and the encoder state it reached; another source whose encoder stands where the first
// one's stood takes those bytes for the same samples instead of encoding them again. A source
// that has taken bytes and then meets samples of its own (a fade, a mix of its own) first
// takes the encoder state its last bytes came from, so its stream goes on exactly as if it had
// encoded every block itself.
//
// Lineages: a number names an encoder state. Every block encoded here ends in a new number;
// 0 is a freshly reset encoder, which nobody shares. Equal numbers are equal states, so equal
// samples give equal bytes. At the start of a stream a source may join any lineage whose
// samples match its own: the receiving end starts decoding there anyway. A codec without
// state between blocks (PCM) has no lineages: equal samples are equal bytes.
//
// Block positions: a source cuts its audio into codec blocks. So that sources set up at
// different times cut the same blocks, each starts its cuts at a multiple of its codec block
// size on the frame count kept here by the audio thread.
//
// Threads: begin_block and block_start on the audio thread (begin_block once per callback,
// before the sources process); next_lineage, find, add and restore on the send thread, which
// runs every attached source's send. Owned by the engine through a shared pointer that every
// attached source holds. Allocates only in `add` (on the send thread), until the recorded
// blocks have reached their largest sizes.

#include "codec.h"
#include "ovo_protocol.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ovo {

class encoding_share
{
public:
    /** Blocks recorded at a time: enough for every distinct encoding of several blocks. */
    static constexpr int32_t capacity = 64;

    /** What makes two encoders' formats the same: codec, figures and settings as sent. */
    struct format_key
    {
        const void* codec = nullptr;
        int32_t nchannels = 0;
        int32_t samplerate = 0;
        int32_t blocksize = 0;
        int32_t settings_size = 0;
        std::array<char, ovo_max_settings_size> settings{};
        bool stateless = false;  // the codec keeps no state between blocks (PCM): equal samples
                                 // give equal bytes whatever came before

        /** The applied format of `enc`; an empty key (equal to nothing) without one. */
        static format_key of(const encoder& enc);
        bool valid() const { return codec != nullptr; }
        bool operator==(const format_key& other) const;
    };

    encoding_share() = default;
    encoding_share(const encoding_share&) = delete;
    encoding_share& operator=(const encoding_share&) = delete;

    // ---- audio thread ----
    /** Starts a callback block of `nframes` frames. */
    void begin_block(int32_t nframes)
    {
        const int64_t start = total_.load(std::memory_order_relaxed);
        start_.store(start, std::memory_order_relaxed);
        total_.store(start + (nframes > 0 ? nframes : 0), std::memory_order_relaxed);
    }
    /** Frames before the current callback block. */
    int64_t block_start() const { return start_.load(std::memory_order_relaxed); }

    // ---- send thread ----
    /** The bytes that `lineage` (or, with `any_lineage`, any lineage) made of these `n`
        samples in `format`: null when none was recorded. Lineage 0 matches only with
        `any_lineage`. The result stays valid until the next `add`. */
    struct recorded_block;
    const recorded_block* find(const format_key& format, uint64_t lineage, bool any_lineage, const float* samples,
                               int32_t n) const;
    /** Records that `enc`, standing at `before`, has just encoded `samples` into `bytes`;
        returns the lineage it stands at now. */
    uint64_t add(const encoder& enc, const format_key& format, uint64_t before, const float* samples, int32_t n,
                 const char* bytes, int32_t size);
    /** Sets `enc` to the state `lineage` stands for; false when no recorded block reached it
        (any more) or the state can't be copied. */
    bool restore(encoder& enc, const format_key& format, uint64_t lineage) const;
    /** Finds another lineage whose last recorded block had the same samples as the block
        that ended at `lineage`, and sets `enc` to its state: its number, or 0 (and `enc`
        unchanged) when there is none. */
    uint64_t join_twin(encoder& enc, const format_key& format, uint64_t lineage) const;

    struct recorded_block
    {
        format_key format;
        uint64_t before = 0;
        uint64_t after = 0;   // 0: an empty slot
        std::vector<float> samples;
        std::vector<char> bytes;
        std::unique_ptr<encoder> state;  // the encoder as it stood after this block
    };

    /** Blocks taken from the record and blocks encoded (send thread; for tests and benches). */
    int64_t blocks_shared() const { return shared_.load(std::memory_order_relaxed); }
    int64_t blocks_encoded() const { return encoded_.load(std::memory_order_relaxed); }
    /** Counts one block taken (the source that takes it calls it). */
    void note_shared() { shared_.fetch_add(1, std::memory_order_relaxed); }

private:
    /** Whether a recorded block begins where `block` ended (it is not its lineage's newest). */
    bool is_continued(const recorded_block& block) const;

    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> start_{0};

    std::array<recorded_block, capacity> blocks_;
    int32_t next_slot_ = 0;
    uint64_t last_lineage_ = 0;
    std::atomic<int64_t> shared_{0};
    std::atomic<int64_t> encoded_{0};
};

} // namespace ovo
