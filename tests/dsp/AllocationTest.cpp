// Steady audio-thread processing allocates nothing: a channel group with every effect, the
// monitoring delay and both reverb sends on, the metronome and the latency measurer.
//
// This file replaces the global allocation functions of the dsp test program (operator new
// and delete, and malloc, calloc and realloc, which JUCE's HeapBlock uses) with versions that
// count the calls made by a thread while it measures.
#include "ChannelGroup.h"
#include "LatencyMeasurer.h"
#include "Metronome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "allocation_hooks.h"

using AllocationCounter = alloc_hooks::ThreadCounter;

namespace
{

/** One stereo input group with everything on, processed as the engine's callback does. */
struct FullChain
{
    explicit FullChain (int n) : blockSize (n)
    {
        auto& p = group.params;
        p.numChannels = 2;
        p.compressorParams.enabled = p.expanderParams.enabled = true;
        p.eqParams.enabled = p.limiterParams.enabled = true;
        p.eqParams.para1Gain = 6.0f;
        p.inReverbSend = p.monReverbSend = 0.5f;
        p.monitorDelayParams = { true, 20.0f };
        group.init (48000.0);

        for (auto* b : { &input, &work, &send, &mon, &inReverb, &mainReverb })
            b->setSize (2, n);
        silent.setSize (1, n);
        silent.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                input.setSample (c, i, 0.3f * std::sin (0.05f * (float) (i + c)));
    }

    //==== audio thread: no allocation, no logging, no waiting ====
    void process()
    {
        for (auto* b : { &work, &send, &mon, &inReverb, &mainReverb })
            b->clear();
        group.processBlock (input, work, 0, 2, silent, blockSize, 1.0f, nullptr, &inReverb, 0, 2, true, 1.0f);
        group.processPan (work, 0, send, 0, 2, blockSize, 1.0f);
        group.processMonitor (work, 0, mon, 0, 2, blockSize, 0.8f, nullptr, &mainReverb, 0, 2, true, 1.0f);
    }

    int blockSize;
    TeskAudio::ChannelGroup group;
    juce::AudioBuffer<float> input, work, send, mon, inReverb, mainReverb, silent;
};

} // namespace

TEST (AudioThreadAllocations, SteadyProcessingAllocatesNothing)
{
    for (int n : { 32, 256, 1024 })
    {
        FullChain chain (n);

        TeskAudio::Metronome metronome;
        metronome.loadSounds();
        metronome.prepare (48000.0, n);
        metronome.tempo = 240.0;
        juce::AudioBuffer<float> clicks (2, n);

        LatencyMeasurer measurer;
        measurer.reset();
        std::vector<float> echo ((size_t) n, 0.0f), test ((size_t) n, 0.0f);

        auto block = [&] (int index)
        {
            chain.process();
            // Change settings now and then, as the message thread does: commits run on the
            // audio thread, the delay retunes through its fade-out and fade-in.
            if (index % 7 == 3)
            {
                chain.group.params.compressorParams.thresholdDb = -20.0f - (float) (index % 5);
                chain.group.compressorParamsChanged = true;
                chain.group.eqParamsChanged = true;
                chain.group.params.monitorDelayParams.delayTimeMs = 20.0f + (float) (index % 3);
                chain.group.updateMonitorDelaySamples();
            }
            clicks.clear();
            metronome.process (clicks.getWritePointer (0), clicks.getWritePointer (1), n, 0.0, false);
            measurer.processInput (echo.data(), 48000, n);
            measurer.processOutput (test.data(), n);
            echo = test;   // copy into existing storage: no allocation
        };

        for (int i = 0; i < 20; ++i)   // warm-up
            block (i);

        AllocationCounter counter;
        for (int i = 20; i < 400; ++i)
            block (i);
        EXPECT_EQ (counter.count(), 0) << "block size " << n;
    }
}

TEST (AudioThreadAllocations, TheCounterSeesAllocations)
{
    AllocationCounter counter;
    juce::AudioBuffer<float> grown (2, 100);
    // volatile: a new and delete pair may otherwise be left out by the optimiser.
    int* volatile boxed = new int (3);
    delete boxed;
    EXPECT_GE (counter.count(), 2);
}
