/*
 * Rebuilds an audio block from frames that arrive in any order, and hands a stored block out again
 * frame by frame. Reassembly starts in set with one mask bit per missing frame, and add_frame
 * clears bits until the mask is 0; assign stores a finished block with mask 0 at once. Frame i
 * starts at i * framesize_, which after set stays 0 until the first accepted frame of a
 * multi-frame block fixes it.
 */
#include "block.h"

#include "log.h"

#include <cstring>
#include <string>

namespace ovo {

namespace {
// One set bit per frame, so 3 frames give binary 111. 64 is handled apart because shifting a
// 64-bit value by 64 is undefined.
uint64_t all_frames(int32_t nframes)
{
    return nframes >= 64 ? ~uint64_t(0) : (uint64_t(1) << nframes) - 1;
}
} // namespace

bool block::valid_layout(int32_t totalsize, int32_t nframes)
{
    return nframes >= 1 && nframes <= ovo_max_block_frames
        && totalsize >= 1 && totalsize <= ovo_max_encoded_block
        && totalsize >= nframes
        && int64_t(totalsize) <= int64_t(nframes) * ovo_max_frame_bytes;
}

int32_t block::count_frames(int32_t totalsize, int32_t framebytes)
{
    if (totalsize < 1 || framebytes < 1)
        return 0;
    // Rounds up: 1000 bytes in frames of 400 give (1000 + 399) / 400 = 3. The sum is 64-bit
    // because it can exceed INT32_MAX.
    return int32_t((int64_t(totalsize) + framebytes - 1) / framebytes);
}

bool block::set(int32_t sequence, double samplerate, int32_t channel, int32_t totalsize, int32_t nframes)
{
    if (!valid_layout(totalsize, nframes))
        return false;
    sequence_ = sequence;
    samplerate_ = samplerate;
    channel_ = channel;
    buffer_.resize(size_t(totalsize)); // grows only when the storage is too small
    nframes_ = nframes;
    framesize_ = 0;
    // Bytes left from an earlier block are not wiped, so a frame's bytes mean nothing until its
    // bit is cleared.
    mask_ = all_frames(nframes);
    return true;
}

bool block::assign(int32_t sequence, double samplerate, int32_t channel, const char* data, int32_t size,
                   int32_t nframes, int32_t framesize)
{
    if (data == nullptr || size < 1 || nframes < 1 || nframes > ovo_max_block_frames || framesize < 1)
        return false;
    // 1000 bytes in 3 frames of 400 pass, as 800 < 1000 <= 1200; with 4 frames the last would
    // start at 1200, past the end.
    if (!(int64_t(nframes - 1) * framesize < size && int64_t(size) <= int64_t(nframes) * framesize))
        return false;
    sequence_ = sequence;
    samplerate_ = samplerate;
    channel_ = channel;
    buffer_.assign(data, data + size); // reuses the storage when it is large enough
    nframes_ = nframes;
    framesize_ = framesize;
    mask_ = 0;
    return true;
}

bool block::add_frame(int32_t index, const char* data, int32_t size)
{
    if (index < 0 || index >= nframes_ || data == nullptr || size < 1 || size > ovo_max_frame_bytes)
        return false;
    const int64_t total = int64_t(buffer_.size());
    const int64_t others = nframes_ - 1; // frames before the last one
    if (index == nframes_ - 1)
    {
        if (size > total)
            return false;
        // In a block of 1000 bytes and 3 frames, a last frame of 200 leaves rest = 800, so the
        // other two must be 400 each and this one goes to offset 800.
        const int64_t rest = total - size; // bytes of all other frames
        if (others == 0)
        {
            if (rest != 0)
                return false; // a single frame is the whole block
        }
        else if (framesize_ > 0)
        {
            if (rest != others * framesize_)
                return false;
        }
        else
        {
            // The last frame arrived first: the others must share the rest evenly.
            if (rest < others || rest % others != 0 || rest / others > ovo_max_frame_bytes)
                return false;
            framesize_ = int32_t(rest / others);
        }
        std::memcpy(buffer_.data() + rest, data, size_t(size));
    }
    else
    {
        if (framesize_ > 0 && size != framesize_)
            return false;
        // All non-last frames together must leave at least one byte for the last frame;
        // this also keeps frame `index` inside the block.
        if (others * size >= total)
            return false;
        std::memcpy(buffer_.data() + int64_t(index) * size, data, size_t(size));
        framesize_ = size;
    }
    // A repeated frame of the same size is copied again and its bit is already clear, so it too
    // returns true.
    mask_ &= ~(uint64_t(1) << index);
    return true;
}

bool block::complete() const
{
    if (buffer_.empty())
        log_line("buffer is 0!");
    return mask_ == 0;
}

int32_t block::get_frame(int32_t index, char* out, int32_t size) const
{
    if (index < 0 || index >= nframes_)
    {
        log_line("frame number " + std::to_string(index) + " out of range!");
        return 0;
    }
    if (nframes_ > 1 && framesize_ <= 0)
        return 0; // frame boundaries not known yet
    const int64_t total = int64_t(buffer_.size());
    // A lone frame may still have framesize_ 0: its offset is then 0 and its length the whole
    // block. The mask is not consulted, so a frame still missing is copied out as well.
    const int64_t offset = int64_t(index) * framesize_;
    const int64_t length = (index == nframes_ - 1) ? total - offset : framesize_;
    if (length <= 0 || offset + length > total)
        return 0;
    if (size < length)
    {
        log_line("buffer too small! got " + std::to_string(size) + ", need " + std::to_string(length));
        return 0;
    }
    if (out == nullptr)
        return 0;
    std::memcpy(out, buffer_.data() + offset, size_t(length));
    return int32_t(length);
}

void block::reset()
{
    sequence_ = -1;
    samplerate_ = 0;
    channel_ = 0;
    buffer_.clear();
    // With mask 0, complete() is true for an empty slot too.
    mask_ = 0;
    nframes_ = 0;
    framesize_ = 0;
}

bool block::has_frame(int32_t index) const
{
    return index >= 0 && index < nframes_ && (mask_ & (uint64_t(1) << index)) == 0;
}

int32_t block::received_frames() const
{
    return nframes_ - missing_frames();
}

int32_t block::missing_frames() const
{
    return __builtin_popcountll(mask_);
}

} // namespace ovo
