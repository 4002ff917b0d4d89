#pragma once
// ovo::dynamic_resampler: converts an interleaved stream between two sample rates whose
// ratio may change from block to block (the measured clock drift between two machines),
// by linear interpolation over a ring of frames.
//
// Threads: one thread at a time (a source's audio thread; a sink's audio thread), under the
// owner's lock. Owned inline by a source or a sink's source descriptor. Only `setup`
// allocates; `write` and `read` never do.
//
// Accounting: `balance` counts samples written and not yet consumed, in input units; a read
// of n output samples consumes n / ratio of them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovo {

class dynamic_resampler
{
public:
    /** Largest ring accepted by `setup`, in samples. */
    static constexpr int64_t max_buffer_samples = int64_t(1) << 24;
    /** Largest channel count accepted by `setup`. */
    static constexpr int32_t max_channels = 255;

    dynamic_resampler() = default;
    dynamic_resampler(const dynamic_resampler&) = delete;
    dynamic_resampler& operator=(const dynamic_resampler&) = delete;

    /** Sizes the ring for `nchannels` channels and blocks of up to max(inblock, outblock)
        frames: 2.5 such blocks, in whole frames. Positions and balance 0, ratio 1. Figures out
        of range (channels outside 1..255, blocks below 1, a ring above max_buffer_samples)
        leave a resampler without a ring (nothing can be written or read) and return false. */
    bool setup(int32_t nchannels, int32_t inblock, int32_t outblock);

    /** ratio = outrate / inrate, exactly 1 when the two are equal. Rates that are not finite
        and above 0, or a ratio that is not, keep the previous ratio and return false. */
    bool set_ratio(double outrate, double inrate);

    /** Writes up to `n` interleaved samples (at most write_available()); returns the count
        written. */
    int32_t write(const float* samples, int32_t n);

    /** Reads `n` interleaved output samples (a whole number of frames). When `n` is not a
        whole number of frames or read_available(n) does not hold, nothing is consumed, the
        `n` samples of `out` are set to 0 and false is returned. */
    bool read(float* out, int32_t n);

    /** Free space in samples: truncate(buffer size - balance). */
    int32_t write_available() const;

    /** True when truncate(balance * ratio) >= n output samples can be delivered. */
    bool read_available(int32_t n) const;

    double ratio() const { return ratio_; }
    double balance() const { return balance_; }
    int32_t nchannels() const { return nchannels_; }
    /** Ring size in samples. */
    int32_t buffer_size() const { return int32_t(buffer_.size()); }

private:
    std::vector<float> buffer_;
    int32_t nchannels_ = 0;
    int32_t nframes_ = 0;   // ring size in frames
    double rdpos_ = 0;      // fractional frame index of the next output frame
    int32_t wrpos_ = 0;     // sample index of the next write
    double balance_ = 0;    // samples written and not yet consumed
    double ratio_ = 1;      // output rate / input rate
};

} // namespace ovo
