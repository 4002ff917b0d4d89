#pragma once
// ovo::dll_filter: a second-order delay-locked loop that smooths the elapsed times of the
// audio callbacks into a measured sample rate.
//
// Threads: run by the audio thread of its owner, once per audio block (`setup` when the
// owner's timer reports the first tag after a reset, `update` otherwise); `rate` is read by
// the same thread. Owned inline by a source or a sink. Nothing here allocates or locks.

#include <cstdint>

namespace ovo {

class dll_filter
{
public:
    /** Starts the loop for blocks of `blocksize` samples at `samplerate` Hz with a loop
        bandwidth of `bandwidth` Hz. Figures that are not finite and above 0 leave the loop
        without a period: `rate` then reports 0, which owners treat as unusable. */
    void setup(double samplerate, int32_t blocksize, double bandwidth);

    /** Takes the elapsed seconds (since the owner's timer reset) at the current block. */
    void update(double elapsed);

    /** Samples per second measured over the last period; 0 while the period is not positive. */
    double rate() const;

    /** The smoothed period estimate in seconds. */
    double period() const { return period_; }

    /** The phase error of the last update in seconds. */
    double error() const { return error_; }

    /** True when `measured` is a finite rate within 10 % of `nominal`. */
    static bool usable(double measured, double nominal);

    /** `measured` when it is usable for `nominal`, else `nominal`. */
    static double usable_rate(double measured, double nominal);

private:
    double b_ = 0;       // phase coefficient
    double c_ = 0;       // period coefficient
    double t0_ = 0;      // start of the current period (seconds)
    double t1_ = 0;      // predicted start of the next period (seconds)
    double period_ = 0;  // period estimate (seconds)
    double error_ = 0;   // error of the last update (seconds)
    int32_t nominal_ = 0; // samples per period
};

} // namespace ovo
