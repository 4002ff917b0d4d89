#pragma once
// ovo::block: one encoded audio block with its frame bookkeeping. A block travels in up to
// 64 frames; the sink reassembles them here (a mask bit per missing frame) and the source
// keeps sent blocks in this form to serve resends.
//
// Threads: one thread at a time under the owner's lock (a sink's receive thread; a source's
// send thread). Owned by a block_queue or a history_buffer, which reuse its byte storage.
// Only `set` and `assign` may allocate, and only when the byte storage must grow.
//
// Every figure given to `set`, `add_frame` and `assign` may come from the network; they are
// checked so that no frame can be written or read outside the block's bytes.

#include "ovo_codec_class.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovo {

class block
{
public:
    block() = default;
    block(const block&) = delete;
    block& operator=(const block&) = delete;
    block(block&&) noexcept = default;
    block& operator=(block&&) noexcept = default;

    /** True when `totalsize` bytes can travel as `nframes` frames of 1..4016 bytes each
        (1..64 frames, nframes <= totalsize <= nframes * 4016). */
    static bool valid_layout(int32_t totalsize, int32_t nframes);

    /** Bytes of every frame but the last when a block is sent in packets of `packetsize`
        bytes (80 bytes go to the message around the frame); 0 or less when too small. */
    static int32_t frame_bytes_for_packet(int32_t packetsize) { return packetsize - 80; }

    /** Frames needed for `totalsize` bytes cut into frames of `framebytes`:
        ceil(totalsize / framebytes); 0 when either figure is below 1. */
    static int32_t count_frames(int32_t totalsize, int32_t framebytes);

    /** Starts reassembly of a block: every frame missing, frame size unknown. Refuses
        (false, block unchanged) a layout that valid_layout() rejects. */
    bool set(int32_t sequence, double samplerate, int32_t channel, int32_t totalsize, int32_t nframes);

    /** Stores a complete block (a source's history): a copy of the bytes, no frame missing.
        Refuses (false, block unchanged) unless 1..64 frames, framesize >= 1 and
        (nframes - 1) * framesize < size <= nframes * framesize, so that every frame lies
        inside the bytes. */
    bool assign(int32_t sequence, double samplerate, int32_t channel, const char* data, int32_t size,
                int32_t nframes, int32_t framesize);

    /** Copies frame `index` into place and marks it received. The last frame goes to the end
        of the block, any other frame i to offset i * size, and its size becomes the frame
        size (the last frame arriving first fixes it as well). Refuses (false, nothing
        changed) an index outside 0..nframes-1, a size outside 1..4016, a frame that ends
        outside the block or whose size does not fit the frame size already known. */
    bool add_frame(int32_t index, const char* data, int32_t size);

    /** No frame missing. A block without bytes says "buffer is 0!" on standard error and
        still answers from the mask. */
    bool complete() const;

    /** Copies frame `index` into `out` (room for `size` bytes); returns its length, or 0 with
        "frame number <i> out of range!" / "buffer too small! got <size>, need <length>" on
        standard error. */
    int32_t get_frame(int32_t index, char* out, int32_t size) const;

    /** Back to an empty slot (sequence -1, no frames, no bytes); the byte storage is kept. */
    void reset();

    int32_t sequence() const { return sequence_; }
    double samplerate() const { return samplerate_; }
    int32_t channel() const { return channel_; }
    const char* data() const { return buffer_.data(); }
    /** Bytes of the block (its total size). */
    int32_t size() const { return int32_t(buffer_.size()); }
    /** Bytes the storage can hold without growing. */
    size_t storage_capacity() const { return buffer_.capacity(); }
    /** Bit i set = frame i still missing. */
    uint64_t frame_mask() const { return mask_; }
    int32_t nframes() const { return nframes_; }
    /** Bytes of every frame but the last; 0 until known. */
    int32_t framesize() const { return framesize_; }
    /** Frame `index` has arrived (false for an index outside 0..nframes-1). */
    bool has_frame(int32_t index) const;
    int32_t received_frames() const;
    int32_t missing_frames() const;

private:
    int32_t sequence_ = -1;
    double samplerate_ = 0;
    int32_t channel_ = 0;
    std::vector<char> buffer_;
    uint64_t mask_ = 0;
    int32_t nframes_ = 0;
    int32_t framesize_ = 0;
};

} // namespace ovo
