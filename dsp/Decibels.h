// TeskAudio::Decibels: the system's level conversions.
#pragma once

#include <cmath>

namespace TeskAudio
{

/** Gain and decibels as the whole system shows and stores them: decibels are 20 log10(gain)
    floored at -100 dB ("-INF"); a gain of 0 or less, or one that is not a number, counts as
    -100 dB; -100 dB or less (or a decibel value that is not a number) is a gain of 0.
    Neither conversion ever gives NaN.
    Threads: any; no state. */
struct Decibels
{
    static constexpr float minusInfinityDb = -100.0f;

    static float fromGain (float gain) noexcept
    {
        if (! (gain > 0.0f))                      // also catches NaN
            return minusInfinityDb;

        const auto db = 20.0f * std::log10 (gain);
        return db > minusInfinityDb ? db : minusInfinityDb;
    }

    static float toGain (float db) noexcept
    {
        if (! (db > minusInfinityDb))             // also catches NaN
            return 0.0f;

        return std::pow (10.0f, db * 0.05f);
    }
};

} // namespace TeskAudio
