// stats::RunCumulantor1D: running mean and variance with a forgetting weight.
#pragma once

#include <cmath>

namespace stats
{

/** Running mean and variance of a series of floats. Each push weighs the history by a weight
    w that the caller chooses: w = count gives the plain running statistics, w = decay x count
    forgets old values (a decay of 0.75 makes the mean follow about the last four values).

    push (x, w): N = w + 1; d = (x - mean) / N; mean += d; variance += w d^2 - variance / N;
    count = N.

    A value or weight that is not finite is ignored (the push changes nothing) and a negative
    weight counts as 0, so the statistics never become NaN.
    Threads: one thread at a time (the owner's). Owner: a latency measurer or a remote peer. */
class RunCumulantor1D
{
public:
    RunCumulantor1D() = default;
    virtual ~RunCumulantor1D() = default;
    RunCumulantor1D (const RunCumulantor1D&) = default;
    RunCumulantor1D& operator= (const RunCumulantor1D&) = default;

    /** Adds x with the history weighted by weight. */
    void push (float x, float weight) noexcept
    {
        if (! std::isfinite (x) || ! std::isfinite (weight))
            return;

        const float w = weight > 0.0f ? weight : 0.0f;
        const float n = w + 1.0f;
        const float d = (x - mean) / n;
        mean += d;
        variance += w * d * d - variance / n;
        count = n;
    }

    /** Adds x with the whole history as its weight. */
    void push (float x) noexcept                        { push (x, count); }

    /** Adds x with the history weighted by decay x count. */
    void pushWithDecay (float x, float decay) noexcept  { push (x, decay * count); }

    /** Back to count, mean and variance 0. */
    void reset() noexcept                               { count = mean = variance = 0.0f; }

    float count = 0.0f;
    float mean = 0.0f;
    float variance = 0.0f;
};

} // namespace stats
