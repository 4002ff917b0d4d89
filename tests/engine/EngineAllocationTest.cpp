// A repeated preparation with the same sizes, ensureBuffers with the same sizes, the reverbs'
// processing (with a size change on the way), steady audio with peers and effects, and
// soundboard samples started beside the audio thread allocate nothing on it.
//
// This file replaces the global allocation functions of the engine test program (operator new
// and delete, and malloc, calloc and realloc, which JUCE's buffers use) with versions that
// count the calls made by the measuring thread inside a measured section only; every other
// test of the program runs them uncounted.
#include "EngineNetworkTestSupport.h"
#include "SoundboardChannelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "allocation_hooks.h"
#include "sanitizer_build.h"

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
    // volatile: a new and delete pair may otherwise be left out by the optimiser.
    int* volatile boxed = new int (3);
    delete boxed;
    EXPECT_GE (counter.count(), 2);
}

//==============================================================================
// Steady audio with two connected peers and every effect on.

namespace
{
/** Drives an engine's processBlock at the real block rate on its own thread; with measure set
    it counts that thread's allocations between the warm-up and the end. */
struct PacedAudio
{
    PacedAudio (P& e, double frequency, int warmupBlocks, bool measure) : engine (e)
    {
        thread = std::thread ([=] {
            constexpr int block = 256;
            const int channels = juce::jmax (engine.getTotalNumInputChannels(), engine.getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer (channels, block);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const auto period = std::chrono::duration<double> (block / 48000.0);
            auto next = std::chrono::steady_clock::now();
            std::unique_ptr<AllocationCounter> counter;
            for (int b = 0; ! stop.load(); ++b)
            {
                if (measure && b == warmupBlocks)
                    counter = std::make_unique<AllocationCounter>();
                for (int i = 0; i < block; ++i)
                {
                    buffer.setSample (0, i, 0.5f * (float) std::sin (phase));
                    buffer.setSample (1, i, 0.0f);
                    phase += 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
                }
                engine.processBlock (buffer, midi);
                if (counter != nullptr)
                {
                    measuredBlocks = b - warmupBlocks + 1;
                    allocations = counter->count();
                }
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        });
    }
    ~PacedAudio()
    {
        stop = true;
        thread.join();
    }
    P& engine;
    std::atomic<bool> stop { false };
    std::atomic<int> measuredBlocks { 0 };
    std::atomic<long> allocations { 0 };
    std::thread thread;
};

void everyEffectOn (P& p)
{
    TeskAudio::CompressorParams on;
    on.enabled = true;
    p.setInputGroupCompressorParams (0, on);
    p.setInputGroupExpanderParams (0, on);
    p.setInputGroupLimiterParams (0, on);
    TeskAudio::ParametricEqParams eq;
    eq.enabled = true;
    eq.para1Gain = 6.0f;
    p.setInputGroupEqParams (0, eq);
    p.setInputGroupMonitorDelayParams (0, { true, 5.0f });
    p.setInputGroupReverbSend (0, 0.5f);
    p.setInputGroupMonReverbSend (0, 0.5f);
    setParam (p, P::paramMainReverbEnabled, 1.0f);
    setParam (p, P::paramMetEnabled, 1.0f);
    setParam (p, P::paramSendMetAudio, 1.0f);
    setParam (p, P::paramDry, 1.0f);
}
} // namespace

TEST (EngineAllocations, SteadyAudioWithTwoPeersAndEveryEffectOnAllocatesNothing)
{
    TempHome home;
    engine_net::TestServer server;
    ASSERT_TRUE (server.start());
    // The recorders outlive the engines that call them.
    std::vector<std::unique_ptr<engine_net::Recorder>> recorders;
    std::vector<std::unique_ptr<P>> engines;
    const char* users[] = { "measured", "peer1", "peer2" };
    for (int i = 0; i < 3; ++i)
    {
        auto e = makeEngine (Deliverable::application, home.dir.getChildFile (users[i]));
        e->setRateAndBufferSizeDetails (48000.0, 256);
        e->prepareToPlay (48000.0, 256);
        setParam (*e, P::paramDefaultNetbufMs, 0.020f);
        recorders.push_back (std::make_unique<engine_net::Recorder>());
        e->addClientListener (recorders.back().get());
        engines.push_back (std::move (e));
    }
    auto& measured = *engines[0];
    everyEffectOn (measured);

    constexpr int warmup = 900;   // about 4.8 s: joins, formats, jitter buffers, effect commits
    PacedAudio audio0 (measured, 440.0, warmup, true), audio1 (*engines[1], 550.0, 0, false),
               audio2 (*engines[2], 660.0, 0, false);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (engines[(size_t) i]->connectToServer ("127.0.0.1", server.port, users[i], "pw"));
        ASSERT_TRUE (engine_net::pumpUntil ([&] { return recorders[(size_t) i]->has ("connected:1"); }, 5000));
        engines[(size_t) i]->joinServerGroup ("g", "gp", false);
    }
    ASSERT_TRUE (engine_net::pumpUntil ([&] {
        return measured.getNumberRemotePeers() == 2 && measured.getRemotePeerRecvActive (0)
            && measured.getRemotePeerRecvActive (1) && measured.getRemotePeerSendActive (0)
            && measured.getRemotePeerSendActive (1);
    }, 10000));
    // The peers' rows get their effects too, and one latency test runs.
    TeskAudio::CompressorParams on;
    on.enabled = true;
    for (int k = 0; k < 2; ++k)
    {
        measured.setRemotePeerChannelGroupCompressorParams (k, 0, on);
        measured.setRemotePeerChannelGroupExpanderParams (k, 0, on);
        measured.setRemotePeerChannelGroupMonReverbSend (k, 0, 0.5f);
    }
    measured.startRemotePeerLatencyTest (0);

    ASSERT_TRUE (engine_net::pumpUntil ([&] { return audio0.measuredBlocks.load() >= 400; }, 20000))
        << "blocks measured: " << audio0.measuredBlocks.load();
    EXPECT_EQ (audio0.allocations.load(), 0) << "over " << audio0.measuredBlocks.load() << " blocks";
    // A block meets the core lock's write side only while a peer is added (the joins above);
    // under a sanitizer those holds last long enough to cost a block now and then.
    EXPECT_LE (measured.getPeerBlocksLeftSilent(), sanitizer_build::active ? 3 : 0);

    for (int i = 0; i < 3; ++i)
        engines[(size_t) i]->removeClientListener (recorders[(size_t) i].get());
}

//==============================================================================
// Soundboard samples started on the message thread while the audio thread plays the others.

TEST (EngineAllocations, SoundboardSamplesStartedBesideTheAudioThreadAllocateNothingOnIt)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::discreteChannels (4);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (48000.0, 256);   // PacedAudio's blocks
    p->prepareToPlay (48000.0, 256);
    ASSERT_EQ (p->getTotalNumInputChannels(), 4);
    setParam (*p, P::paramSendSoundboardAudio, 1.0f);   // sent too: the send stage runs

    // Eight stereo files of 4 s, far longer than the blocks the test runs (a sample that ends
    // posts its stop notice from the audio thread, which is not what is measured here).
    const auto folder = home.dir.getChildFile ("samples");
    ASSERT_TRUE (folder.createDirectory());
    std::vector<std::shared_ptr<SoundSample>> samples;
    for (int s = 0; s < 8; ++s)
    {
        const auto file = folder.getChildFile ("tone" + juce::String (s) + ".wav");
        juce::AudioBuffer<float> data (2, 4 * 48000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < data.getNumSamples(); ++i)
                data.setSample (c, i, 0.1f * (float) std::sin (0.01 * (s + 1) * (c + 1) * i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples()));
        writer.reset();
        samples.push_back (std::make_shared<SoundSample> ("tone" + juce::String (s), juce::URL (file)));
    }

    auto& soundboard = *p->getSoundboardChannelProcessor();
    std::vector<std::shared_ptr<SamplePlaybackManager>> managers;
    auto start = [&] (int s) {
        auto manager = soundboard.loadSample (samples[(size_t) s]);
        if (manager == nullptr)
            return false;
        manager->play();
        managers.push_back (manager);
        return true;
    };
    ASSERT_TRUE (start (0));

    {
        constexpr int warmup = 40;   // the first sample's start, the soundboard's first blocks
        PacedAudio audio (*p, 440.0, warmup, true);
        auto blocksFrom = [&] (int count) {
            const int target = audio.measuredBlocks.load() + count;
            return pumpUntil ([&] { return audio.measuredBlocks.load() >= target; }, 10000);
        };
        ASSERT_TRUE (blocksFrom (10)) << "the audio thread measures";
        for (int s = 1; s < 8; ++s)
        {
            ASSERT_TRUE (start (s)) << "sample " << s;
            ASSERT_TRUE (blocksFrom (10)) << "after sample " << s;
        }
        ASSERT_TRUE (blocksFrom (40));
        EXPECT_EQ (audio.allocations.load(), 0) << "over " << audio.measuredBlocks.load() << " blocks";
    }

    // Every sample played all along, on the audio thread.
    for (size_t s = 0; s < managers.size(); ++s)
    {
        EXPECT_TRUE (managers[s]->isPlaying()) << "sample " << s;
        EXPECT_GT (managers[s]->getPosition(), 0.1) << "sample " << s;
    }
    EXPECT_EQ (soundboard.playbackManagers.size(), 8u);
}
