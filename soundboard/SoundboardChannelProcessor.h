// SoundboardChannelProcessor: the soundboard's audio channel, mixed by the engine.
#pragma once

#include "ChannelGroup.h"
#include "DelayParams.h"
#include "LevelMeterSource.h"
#include "SystemThreadName.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

/** The soundboard's audio channel: a mixer (this object itself) into which the loaded samples'
    transports are mixed, a work buffer that the audio callback renders the mixer into, a
    two-channel level meter, two channel groups that carry the soundboard strip, and the gain
    the send mix used in the previous block. Both groups always hold the same gain, monitor
    level, monitor destinations and monitoring delay: every setter here writes both. The audio
    callback uses the first group for monitoring, panning, the send and the recording mix.

    Sample loading and playback (and the thread that reads files ahead) come with the rest of
    the soundboard; this class holds what the engine prepares, sizes and releases.

    Threads:
    - prepareToPlay (the mixer's), the setters, setMonitorDelayParams: the thread that prepares
      audio or the message thread, never while the audio callback renders this block.
    - getNextAudioBlock (the mixer's), soundboardBuffer, meterSource's measuring, lastSendGain:
      the audio thread. The engine's ensureBuffers sizes soundboardBuffer (prepare thread, or
      the audio thread when a block grows).
    Owner: the engine (VelorinAudioProcessor::soundboardChannelProcessor), from its
    construction to its destruction. */
class SoundboardChannelProcessor : public juce::MixerAudioSource
{
public:
    SoundboardChannelProcessor();
    ~SoundboardChannelProcessor() override;

    /** The soundboard level: the first group's gain; the setter writes both groups. */
    float getGain() const noexcept { return channelGroups[0].params.gain; }
    void setGain (float gain);

    /** The soundboard's monitor level: the first group's; the setter writes both groups. */
    float getMonitorLevel() const noexcept { return channelGroups[0].params.monitorLevel; }
    void setMonitorLevel (float level);

    /** First monitor output channel and channel count (the first group's). */
    std::pair<int, int> getMonitorDestStartAndCount() const noexcept;
    /** Both groups: start limited to 0..63, count to 1..64; each re-applies its monitoring
        delay for the new count. */
    void setMonitorDestStartAndCount (int start, int count);

    /** The monitoring delay (the first group's). */
    TeskAudio::DelayParams getMonitorDelayParams() const noexcept { return channelGroups[0].params.monitorDelayParams; }

    /** Stores the delay in both groups; for each, the delay in samples (time x 0.001 x the
        group's sample rate, at most 240000) is stored with its changed flag only when it moved
        by more than one sample, then the delay is switched for the group's channel count.
        Off the audio thread (switching the delay on may prepare its delay line). */
    void setMonitorDelayParams (const TeskAudio::DelayParams& params);

    foleys::LevelMeterSource& getMeterSource() noexcept { return meterSource; }

    /** Rendered by the audio callback: at least two channels, one block long; sized by the
        engine's ensureBuffers. */
    juce::AudioBuffer<float> soundboardBuffer;

    /** Level of the soundboard signal, two channels once prepared. */
    foleys::LevelMeterSource meterSource;

    /** The soundboard strip, named "Soundboard" (translated), two channels each. */
    TeskAudio::ChannelGroup channelGroups[2];

    /** Reads the samples' files ahead ("soundboard audio file reader"); started when the first
        sample is loaded. */
    NamedTimeSliceThread readThread { "soundboard audio file reader", "SoundboardFiles" };

    /** The send-mix gain of the previous block, for the audio callback's ramp (audio thread). */
    float lastSendGain = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundboardChannelProcessor)
};
