/*
 * Smooths jittery callback times into a sample rate. setup derives the loop gains and predicts the
 * first block's end; each update measures how far the elapsed time misses that prediction, then
 * corrects the next prediction and the period. rate divides the block size by the span between the
 * last two predictions, so setup has to come first.
 */
#include "dll_filter.h"

#include <cmath>

namespace ovo {

namespace {
constexpr double two_pi = 6.283185307179586476925286766559;
constexpr double sqrt2 = 1.4142135623731;
constexpr double smallest_normal = 2.2250738585072014e-308;
} // namespace

void dll_filter::setup(double samplerate, int32_t blocksize, double bandwidth)
{
    double period = 0;
    if (std::isfinite(samplerate) && samplerate > 0 && blocksize > 0)
        period = double(blocksize) / samplerate;
    if (!std::isfinite(bandwidth) || bandwidth < 0)
        bandwidth = 0;
    const double omega = two_pi * bandwidth * period;
    b_ = sqrt2 * omega;
    c_ = omega * omega;
    period_ = period;
    error_ = 0;
    t0_ = 0;
    t1_ = period;
    nominal_ = blocksize > 0 ? blocksize : 0;
}

void dll_filter::update(double elapsed)
{
    if (!std::isfinite(elapsed))
        return; // a broken clock reading must not poison the loop for good
    const double e = elapsed - t1_;
    error_ = e;
    t0_ = t1_;
    // Uses the period from before this update's correction. With 480 samples at 48000 Hz and
    // bandwidth 1, elapsed 0.011 gives e = 0.001 and a span near 0.010089, so rate reports about
    // 47577.
    t1_ = t1_ + b_ * e + period_;
    period_ = period_ + c_ * e;
    // Keep the estimate out of the denormal range (and away from negative values).
    if (!(period_ > smallest_normal))
        period_ = 0;
}

double dll_filter::rate() const
{
    const double span = t1_ - t0_;
    if (!(span > 0) || !std::isfinite(span))
        return 0;
    return double(nominal_) / span;
}

bool dll_filter::usable(double measured, double nominal)
{
    return std::isfinite(measured) && std::isfinite(nominal) && nominal > 0
        && std::fabs(measured - nominal) <= 0.1 * nominal;
}

double dll_filter::usable_rate(double measured, double nominal)
{
    return usable(measured, nominal) ? measured : nominal;
}

} // namespace ovo
