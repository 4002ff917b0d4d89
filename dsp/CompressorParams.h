// TeskAudio::CompressorParams: the settings of one dynamics processor.
#pragma once

#include "RelaxedAtomic.h"

#include <juce_data_structures/juce_data_structures.h>

namespace TeskAudio
{

/** One dynamics set: a channel group holds three, for its compressor, its expander (the noise
    gate) and its limiter. A plain copyable value; the message thread writes it into a group's
    ChannelGroupParams and then raises the group's matching changed flag.
    Threads: any; one writer at a time. Owner: the ChannelGroupParams that holds it. */
struct CompressorParams
{
    RelaxedAtomic<bool> enabled = false;
    RelaxedAtomic<float> thresholdDb = -16.0f;
    RelaxedAtomic<float> ratio = 2.0f;           ///< n:1; writers keep it within minRatio..maxRatio
    RelaxedAtomic<float> attackMs = 10.0f;
    RelaxedAtomic<float> releaseMs = 80.0f;
    RelaxedAtomic<float> makeupGainDb = 0.0f;    ///< output gain of the compressor; the expander and limiter ignore it
    RelaxedAtomic<bool> automakeupGain = true;   ///< the compressor's setter derives makeupGainDb (autoMakeupGainDb)

    static constexpr float minRatio = 1.0f;
    static constexpr float maxRatio = 120.0f;

    // Bounds of what a tree may set (beyond them the float arithmetic of the effects breaks).
    static constexpr float minThresholdDb = -200.0f, maxThresholdDb = 50.0f;
    static constexpr float maxAttackMs = 10000.0f, maxReleaseMs = 60000.0f;
    static constexpr float minMakeupGainDb = -96.0f, maxMakeupGainDb = 96.0f;

    /** The automatic makeup gain: 0.5 x (-threshold - |threshold / ratio|) dB, with the ratio
        limited to 1..120 (a threshold of -20 dB at 4:1 gives 7.5 dB). */
    float autoMakeupGainDb() const noexcept;

    /** A compressor-type tree of the given node type: "enabled", "threshold", "ratio",
        "attack", "release", "makeupgain", "automakeup", in that order. */
    juce::ValueTree getValueTree (const juce::String& nodeType) const;

    /** Sets each field from its property; an absent property, or a number that is not finite,
        keeps the field. The ratio is limited to 1..120 and the other numbers to the bounds
        above. The node type is not checked. */
    void setFromValueTree (const juce::ValueTree& tree);
};

} // namespace TeskAudio
