// SampleTransportSource: the transport of one loaded sample, its gain safe to set while it plays.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** The framework's transport with a gain that the message thread may set while the audio
    thread renders: the framework keeps its gain in a plain float that both threads touch, so
    the wanted gain is kept here in an atomic and handed to the transport by the audio thread at
    the start of each block (the transport then ramps to it across the block, as it does for
    any gain change). Use it through this type: setGain and getGain hide the framework's.

    Threads: setGain, getGain: any thread. getNextAudioBlock: the audio thread. */
class SampleTransportSource : public juce::AudioTransportSource
{
public:
    void setGain (float newGain) noexcept { wantedGain.store (newGain); }
    float getGain() const noexcept { return wantedGain.load(); }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        juce::AudioTransportSource::setGain (wantedGain.load());
        juce::AudioTransportSource::getNextAudioBlock (info);
    }

private:
    std::atomic<float> wantedGain { 1.0f };
};
