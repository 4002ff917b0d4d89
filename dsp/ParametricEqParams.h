// TeskAudio::ParametricEqParams: the settings of a channel group's equaliser.
#pragma once

#include "RelaxedAtomic.h"

namespace TeskAudio
{

/** A low shelf, two peaking sections and a high shelf (gains in dB, frequencies in Hz). Each
    of a group's first two channels runs its own equaliser with this one set. A plain copyable
    value, written by the message thread before it raises the group's eqParamsChanged.
    The control ranges below are those of the generated equaliser; a group limits every value
    to them before it reaches the effect (a frequency or Q of 0 makes its formulas infinite).
    Threads: any; one writer at a time. Owner: the ChannelGroupParams that holds it. */
struct ParametricEqParams
{
    RelaxedAtomic<bool> enabled = false;
    RelaxedAtomic<float> lowShelfGain = 0.0f;
    RelaxedAtomic<float> lowShelfFreq = 60.0f;
    RelaxedAtomic<float> para1Gain = 0.0f;
    RelaxedAtomic<float> para1Freq = 90.0f;
    RelaxedAtomic<float> para1Q = 1.5f;
    RelaxedAtomic<float> para2Gain = 0.0f;
    RelaxedAtomic<float> para2Freq = 360.0f;
    RelaxedAtomic<float> para2Q = 4.0f;
    RelaxedAtomic<float> highShelfGain = 0.0f;
    RelaxedAtomic<float> highShelfFreq = 10000.0f;

    static constexpr float minGainDb = -40.0f, maxGainDb = 40.0f;
    static constexpr float minLowShelfFreq = 1.0f, maxLowShelfFreq = 5000.0f;
    static constexpr float minPeakFreq = 40.0f, maxPeakFreq = 10000.0f;
    static constexpr float minQ = 1.0f, maxQ = 1000.0f;
    static constexpr float minHighShelfFreq = 20.0f, maxHighShelfFreq = 10000.0f;
};

} // namespace TeskAudio
