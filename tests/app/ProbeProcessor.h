// ProbeProcessor: a stereo processor that records what the device path hands it, and on which
// thread its resources are prepared and released.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

struct ProbeProcessor : juce::AudioProcessor
{
    ProbeProcessor()
        : AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                            .withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    const juce::String getName() const override { return "probe"; }
    void prepareToPlay (double, int) override { noteThread(); }
    void releaseResources() override
    {
        releases.fetch_add (1);
        noteThread();
    }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (recordBlockSizes)
            blockSizes.push_back (buffer.getNumSamples());
        blocksProcessed.fetch_add (1);
        if (buffer.getNumSamples() > largestBlock.load())
            largestBlock.store (buffer.getNumSamples());
        for (int c = 0; c < getTotalNumInputChannels(); ++c)
            maxInput = std::max (maxInput, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
        buffer.clear();
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& dest) override { dest.append ("probe", 5); }
    void setStateInformation (const void*, int) override {}

    void noteThread()
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            preparedOrReleasedElsewhere->store (true);
    }

    bool recordBlockSizes = true;   // off while a real device runs it on its own thread
    std::vector<int> blockSizes;
    float maxInput = 0.0f;
    std::atomic<int> blocksProcessed { 0 }, largestBlock { 0 }, releases { 0 };
    /** Prepared or released off the message thread; shared, so that a test can still read it
        once the processor is gone. */
    std::shared_ptr<std::atomic<bool>> preparedOrReleasedElsewhere = std::make_shared<std::atomic<bool>> (false);
};
