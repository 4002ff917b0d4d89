#include "dynamic_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ovo {

bool dynamic_resampler::setup(int32_t nchannels, int32_t inblock, int32_t outblock)
{
    rdpos_ = 0;
    wrpos_ = 0;
    balance_ = 0;
    ratio_ = 1;

    bool ok = nchannels >= 1 && nchannels <= max_channels && inblock >= 1 && outblock >= 1;
    int64_t frames = 0;
    if (ok)
    {
        // 2.5 blocks, rounded down to whole frames so that the ring always holds whole
        // frames and interleaving survives the wrap.
        frames = int64_t(std::max(inblock, outblock)) * 5 / 2;
        ok = frames >= 1 && frames * nchannels <= max_buffer_samples;
    }
    if (!ok)
    {
        buffer_.clear();
        nchannels_ = 0;
        nframes_ = 0;
        return false;
    }
    buffer_.assign(size_t(frames * nchannels), 0.0f);
    nchannels_ = nchannels;
    nframes_ = int32_t(frames);
    return true;
}

bool dynamic_resampler::set_ratio(double outrate, double inrate)
{
    if (!(std::isfinite(outrate) && std::isfinite(inrate) && outrate > 0 && inrate > 0))
        return false;
    if (outrate == inrate)
    {
        ratio_ = 1;
        return true;
    }
    const double r = outrate / inrate;
    // Both the ratio and its inverse (the read step) must be usable numbers.
    if (!(std::isfinite(r) && r > 0 && std::isfinite(1.0 / r)))
        return false;
    ratio_ = r;
    return true;
}

int32_t dynamic_resampler::write_available() const
{
    const double space = double(buffer_.size()) - balance_;
    if (!(space > 0))
        return 0;
    return int32_t(std::min(space, double(buffer_.size())));
}

bool dynamic_resampler::read_available(int32_t n) const
{
    // Compared in double: the truncation of balance * ratio is >= n exactly when the
    // product is, and no huge product is ever converted to an integer.
    return balance_ * ratio_ >= double(n);
}

int32_t dynamic_resampler::write(const float* samples, int32_t n)
{
    if (samples == nullptr || n <= 0)
        return 0;
    n = std::min(n, write_available());
    if (n <= 0)
        return 0;
    const int32_t size = int32_t(buffer_.size());
    const int32_t first = std::min(n, size - wrpos_);
    std::memcpy(buffer_.data() + wrpos_, samples, size_t(first) * sizeof(float));
    if (n > first)
        std::memcpy(buffer_.data(), samples + first, size_t(n - first) * sizeof(float));
    wrpos_ += n;
    if (wrpos_ >= size)
        wrpos_ -= size;
    balance_ += n;
    return n;
}

bool dynamic_resampler::read(float* out, int32_t n)
{
    if (out == nullptr || n < 0)
        return false;
    if (n == 0)
        return true;
    if (nchannels_ <= 0 || n % nchannels_ != 0 || !read_available(n))
    {
        std::fill(out, out + n, 0.0f);
        return false;
    }
    const int32_t nch = nchannels_;
    const int32_t size = int32_t(buffer_.size());
    const int32_t frames = n / nch;

    if (ratio_ == 1.0 && rdpos_ == std::floor(rdpos_))
    {
        // Plain copy: n <= balance <= size, so at most one wrap.
        const int32_t start = int32_t(rdpos_) * nch;
        const int32_t first = std::min(n, size - start);
        std::memcpy(out, buffer_.data() + start, size_t(first) * sizeof(float));
        if (n > first)
            std::memcpy(out + first, buffer_.data(), size_t(n - first) * sizeof(float));
        int32_t pos = int32_t(rdpos_) + frames;
        if (pos >= nframes_)
            pos -= nframes_;
        rdpos_ = pos;
        balance_ -= n;
    }
    else
    {
        const double step = 1.0 / ratio_;
        // Frames written beyond the read position. The last output frame of a read can sit
        // less than one frame before the end of the written data (when ratio > 1); its right
        // neighbour is then not written yet, and the frame is held instead of interpolated
        // towards stale ring contents.
        const double avail = balance_ / nch;
        double pos = rdpos_;
        double offset = 0; // distance of pos from the starting read position, in frames
        for (int32_t j = 0; j < frames; ++j)
        {
            int32_t i = int32_t(pos);
            if (i >= nframes_)
                i = nframes_ - 1;
            const double f = pos - i;
            const int32_t next = (i + 1 < nframes_) ? i + 1 : 0;
            const bool hold = offset + 1.0 - f > avail - 1e-9;
            const float* a = buffer_.data() + size_t(i) * size_t(nch);
            const float* z = hold ? a : buffer_.data() + size_t(next) * size_t(nch);
            for (int32_t k = 0; k < nch; ++k)
            {
                const double av = a[k];
                out[j * nch + k] = float(av + (double(z[k]) - av) * f);
            }
            pos += step;
            if (pos >= nframes_)
            {
                pos -= nframes_;
                if (pos >= nframes_)
                    pos = std::fmod(pos, double(nframes_));
            }
            offset += step;
        }
        rdpos_ = pos;
        balance_ -= double(n) * step;
        if (balance_ < 0)
            balance_ = 0;
    }
    return true;
}

} // namespace ovo
