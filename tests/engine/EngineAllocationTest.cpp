// A repeated preparation with the same sizes, ensureBuffers with the same sizes, and the
// reverbs' processing (with a size change on the way) allocate nothing.
//
// This file replaces the global allocation functions of the engine test program (operator new
// and delete, and malloc, calloc and realloc, which JUCE's buffers use) with versions that
// count the calls made by the measuring thread inside a measured section only; every other
// test of the program runs them uncounted.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "allocation_hooks.h"

using AllocationCounter = alloc_hooks::ThreadCounter;

using Access = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;

TEST (EngineAllocations, RepeatedPreparationAndBuffersWithTheSameSizesAllocateNothing)
{
    for (int block : { 64, 128, 1024 })
    {
        TempHome home;
        auto p = makePrepared (48000.0, block);
        setParam (*p, P::paramSendSoundboardAudio, 1.0f);   // a changed send layout, sized once
        p->ensureBuffers (block);

        AllocationCounter counter;
        p->prepareToPlay (48000.0, block);
        p->ensureBuffers (block);
        p->ensureBuffers (block / 2);
        EXPECT_EQ (counter.count(), 0) << "block " << block;
    }
}

TEST (EngineAllocations, ReverbsProcessAndTakeNewSettingsWithoutAllocating)
{
    TempHome home;
    auto p = makePrepared (48000.0, 256);
    juce::AudioBuffer<float> bus (2, 256);
    bus.clear();
    auto& plate = Access::mainPlate (*p);
    auto& input = Access::inputPlate (*p);
    auto& zita = Access::zita (*p);
    auto& freeverb = Access::freeverb (*p);

    auto block = [&] (int i)
    {
        bus.setSample (0, 0, (i % 10) == 0 ? 1.0f : 0.0f);
        plate.process (bus, 256);
        input.process (bus, 256);
        zita.process (bus, 256);
        freeverb.processStereo (bus.getWritePointer (0), bus.getWritePointer (1), 256);
    };

    for (int i = 0; i < 10; ++i)   // warm-up
        block (i);

    AllocationCounter counter;
    for (int i = 10; i < 200; ++i)
    {
        if (i % 50 == 0)
        {
            // As host automation on this thread: the size reaches the plates by flag, the Zita
            // controls by flag, Freeverb's settings by record.
            p->parameterChanged (P::paramMainReverbSize, (float) (i % 100) / 100.0f);
            p->parameterChanged (P::paramMainReverbLevel, 0.5f);
            p->parameterChanged (P::paramInputReverbSize, 0.9f);
            freeverb.setParameters (Access::freeverbSettings (*p));
        }
        if (i == 120)
        {
            plate.reset();
            zita.clear();
        }
        block (i);
    }
    EXPECT_EQ (counter.count(), 0);
}

TEST (EngineAllocations, TheCounterSeesAllocations)
{
    AllocationCounter counter;
    juce::AudioBuffer<float> grown (2, 100);
    auto* boxed = new int (3);
    delete boxed;
    EXPECT_GE (counter.count(), 2);
}
