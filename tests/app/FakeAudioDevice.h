// FakeAudioDevice: an audio device whose buffer size and active channels a test sets. It never
// runs: tests call the callbacks themselves, as the device manager would.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The constructor arguments fix what the getters report: one buffer size, and a mask of active
// channels per direction. The sample rate stays 48000 and the two channel names stay the same
// whatever counts are passed. start() drops the callback without telling it that the device is
// about to start, so a test or a derived class makes those calls.
struct FakeAudioDevice : juce::AudioIODevice
{
    FakeAudioDevice (int bufferSizeToReport, int inputs, int outputs)
        : AudioIODevice ("fake", "fake"), bufferSize (bufferSizeToReport)
    {
        // Sets the lowest bits, one per active channel: 2 inputs give bits 0 and 1, and 0 inputs
        // leave the mask empty.
        activeIns.setRange (0, inputs, true);
        activeOuts.setRange (0, outputs, true);
    }

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    // An empty string is JUCE's answer for an open that succeeded.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Read anew at each call, so a test can change the reported size in mid-run.
    int bufferSize;
    juce::BigInteger activeIns, activeOuts;
};
