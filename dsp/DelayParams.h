// TeskAudio::DelayParams: the settings of a channel group's monitoring delay.
#pragma once

#include "RelaxedAtomic.h"

namespace TeskAudio
{

/** Monitoring delay: on or off and its length. The length becomes
    delayTimeMs x 0.001 x sample rate samples, at most 240000 (ChannelGroup).
    Threads: any; one writer at a time. Owner: the ChannelGroupParams that holds it. */
struct DelayParams
{
    RelaxedAtomic<bool> enabled = false;
    RelaxedAtomic<float> delayTimeMs = 0.0f;

    /** The longest delay time a tree may set: 240000 samples at 8 kHz. */
    static constexpr float maxDelayTimeMs = 30000.0f;
};

} // namespace TeskAudio
