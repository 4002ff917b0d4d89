// TeskUtility: small text helpers shared by the main window's clocks and the file player.
//
// Threads: any (pure functions).
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

struct TeskUtility
{
    /** Seconds as "mm:ss" below one hour, "h:mm:ss" from one hour on; minutes and seconds are
        truncated. Negative or non-finite values read as 0. */
    static juce::String durationToString (double seconds)
    {
        const double clamped = std::isfinite (seconds) && seconds > 0.0 ? seconds : 0.0;
        // Truncation in 64 bits: a clock that runs for years still fits.
        const auto total = (juce::int64) clamped;
        const auto hours = total / 3600;
        const int minutes = (int) ((total / 60) % 60);
        const int secs = (int) (total % 60);
        if (hours > 0)
            return juce::String (hours) + ":" + juce::String (minutes).paddedLeft ('0', 2) + ":"
                   + juce::String (secs).paddedLeft ('0', 2);
        return juce::String (minutes).paddedLeft ('0', 2) + ":" + juce::String (secs).paddedLeft ('0', 2);
    }
};
