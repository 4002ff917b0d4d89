// TeskAudio::ChannelGroupParams: everything the user sets for one channel group.
#pragma once

#include "CompressorParams.h"
#include "DelayParams.h"
#include "ParametricEqParams.h"
#include "RelaxedAtomic.h"

#include <juce_data_structures/juce_data_structures.h>

namespace TeskAudio
{

/** The settings of one channel group: a run of adjacent channels treated as one strip (a local
    input group, a channel group of a peer's stream, the metronome, file playback or the
    soundboard). A default-constructed record is the state of a new group.

    Persisted as a "ChannelGroup" tree (getValueTree / setFromValueTree); described to peers as
    a smaller "Layout" tree. soloed and panLawCenterGain are never persisted.

    Reading a tree is bounded: channel counts are limited to 1..64 and start channels to 0..63
    (the pan table and the engine hold 64 channels), ratios to 1..120, delays to
    0..DelayParams::maxDelayTimeMs, levels to 0..maxLevel, pans to -1..+1 and equaliser values
    to the generated equaliser's control ranges; a number that is not finite is refused (the
    field keeps its value).

    Threads: the message thread writes the record and then raises the owning group's changed
    flag; the audio thread reads it. Every value the audio thread reads is a RelaxedAtomic, so a
    setter never races with a block; the name is read and written off the audio thread only,
    under the lock of the record's owner (a peer's peerLock, the input rows' lock).
    Owner: a TeskAudio::ChannelGroup (its first member), or a caller building standalone
    records to read or send trees. */
struct ChannelGroupParams
{
    static constexpr int maxChannels = 64;
    static constexpr float maxLevel = 16.0f;   ///< +24 dB: the largest linear level a tree may set

    juce::String name;                               ///< empty means unnamed
    RelaxedAtomic<int> channelStartIndex = 0;        ///< first channel of the group in its source
    RelaxedAtomic<int> numChannels = 1;              ///< 1..64
    RelaxedAtomic<bool> muted = false;
    RelaxedAtomic<bool> soloed = false;              ///< never persisted
    RelaxedAtomic<float> gain = 1.0f;                ///< linear
    RelaxedAtomic<float> pan[maxChannels] = {};      ///< -1 (left) .. +1 (right) per channel, groups of 1 or 3+ channels
    RelaxedAtomic<float> pan1 = -1.0f;               ///< first channel of a two-channel group
    RelaxedAtomic<float> pan2 = 1.0f;                ///< second channel of a two-channel group
    RelaxedAtomic<float> panLawCenterGain = 0.596f;  ///< gain of a centred channel (about -4.5 dB); never persisted
    RelaxedAtomic<int> panDestStart = 0;             ///< first output channel of the send/main-mix route
    RelaxedAtomic<int> panDestChannels = 2;
    RelaxedAtomic<bool> sendMainMix = true;          ///< stored and restored; no processing depends on it
    CompressorParams compressorParams;
    CompressorParams expanderParams;
    ParametricEqParams eqParams;
    CompressorParams limiterParams;
    RelaxedAtomic<bool> invertPolarity = false;
    RelaxedAtomic<float> inReverbSend = 0.0f;        ///< linear send to the input reverb
    RelaxedAtomic<float> monReverbSend = 0.0f;       ///< linear send of the monitor path to the main reverb
    RelaxedAtomic<float> monitorLevel = 1.0f;        ///< linear level of the monitor route
    RelaxedAtomic<int> monDestStart = 0;
    RelaxedAtomic<int> monDestChannels = 2;
    DelayParams monitorDelayParams;

    /** A new "ChannelGroup" tree: the 16 properties, then "StereoPanners" (one "Panner" per
        channel, present even when empty), "CompressorState", "ExpanderState", "LimiterState",
        "ParametricEqState" and "MonitorDelayState". */
    juce::ValueTree getValueTree() const;

    /** Applies a "ChannelGroup" (or "Layout") tree: every property or child present sets its
        field(s), bounded as described above; what is absent stays. Never touches soloed or
        panLawCenterGain, and does not check the node type. */
    void setFromValueTree (const juce::ValueTree& tree);

    /** A new "Layout" tree: "chanstart", "numchan", "name", "span1", "span2" and
        "StereoPanners". */
    juce::ValueTree getChannelLayoutValueTree() const;

private:
    juce::ValueTree getPannersTree() const;
};

} // namespace TeskAudio
