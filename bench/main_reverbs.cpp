// Main-reverb benchmark: the three models of the main reverb ("Freeverb", "MVerb" = our plate,
// "Zita") and the input reverb's plate, each processing a stereo bus in place at 48 kHz with
// blocks of 64, 128, 256 and 1024 samples, set up as the engine sets them up. Reports:
//   ns_per_sample_ch  time per sample and channel, in ns
//   period_ns         the block's period at 48 kHz, to set beside the time per block
//   pct_of_period     time per block in percent of that period
//   allocs            allocations during the timed loop, after warm-up (must be 0); the plate's
//                     size is changed every 100 blocks on the way, as host automation does
//
// Run by hand: ./build/bench/main_reverbs
#include "PlateReverb.h"
#include "ZitaReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

//==============================================================================
// Allocation counting: the global allocation functions of this program count while a
// benchmark's timed loop runs (malloc too, which JUCE's buffers use).
#include "allocation_hooks.h"

namespace
{
std::atomic<long>& allocations = alloc_hooks::allocations;
std::atomic<bool>& counting = alloc_hooks::countingAllThreads;
} // namespace

namespace
{
constexpr double sampleRate = 48000.0;

/** A bus of send signal: short bursts of a two-tone signal, so the tails keep ringing. */
void fillBus (juce::AudioBuffer<float>& bus, int n, int block)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const int t = block * n + i;
            const float burst = (t / 4800) % 4 == 0 ? 1.0f : 0.0f;
            bus.setSample (c, i, burst * (0.2f * std::sin (0.0571f * (float) (t + 7 * c)) + 0.1f * std::sin (0.3137f * (float) t)));
        }
}

template <typename Body>
void timedLoop (benchmark::State& state, int blockSize, Body&& body)
{
    juce::AudioBuffer<float> bus (2, blockSize);
    int block = 0;
    for (; block < 50; ++block)   // warm-up
    {
        fillBus (bus, blockSize, block);
        body (bus, block);
    }

    allocations = 0;
    counting = true;
    double ns = 0.0;
    for (auto _ : state)
    {
        fillBus (bus, blockSize, block);   // not timed
        const auto start = std::chrono::steady_clock::now();
        body (bus, block++);
        ns += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (bus.getReadPointer (0)[blockSize - 1]);
    }
    counting = false;

    const double iterations = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    const double nsPerBlock = ns / iterations;
    const double periodNs = (double) blockSize / sampleRate * 1.0e9;
    state.counters["ns_per_sample_ch"] = nsPerBlock / (2.0 * blockSize);
    state.counters["period_ns"] = periodNs;
    state.counters["pct_of_period"] = 100.0 * nsPerBlock / periodNs;
    state.counters["allocs"] = (double) allocations.load();
}

/** A plate set up as the engine's preparation sets it, at the parameters' defaults. */
void preparePlate (TeskAudio::PlateReverb& plate)
{
    plate.setSampleRate ((float) sampleRate);
    plate.setControlRate ((int) (sampleRate / 1000.0));
    plate.reset();
    plate.setGain (0.8f);
    plate.setSize (0.5f * 0.15f + 0.45f);
    plate.setDecay (0.5f * 0.15f + 0.45f);
    plate.setEarlyMix (0.75f);
    plate.setPreDelay (0.5f * 20.0f / 100.0f);
    plate.setDampingFrequency (1.0f - 0.85f * 0.5f);
    plate.setBandwidth (1.0f);
    plate.setDensity (0.5f);
    plate.setMix (1.0f);
}

void plate (benchmark::State& state)
{
    const int n = (int) state.range (0);
    TeskAudio::PlateReverb reverb;
    preparePlate (reverb);
    juce::ScopedNoDenormals noDenormals;
    timedLoop (state, n, [&] (juce::AudioBuffer<float>& bus, int block)
    {
        if (block % 100 == 99)
            reverb.setSize (block % 200 == 99 ? 0.9f : 0.5f);
        reverb.process (bus, n);
    });
}

void zita (benchmark::State& state)
{
    using Control = TeskAudio::ZitaReverb::Control;
    const int n = (int) state.range (0);
    TeskAudio::ZitaReverb reverb;
    reverb.setControl (Control::dryWetMix, -1.0f);
    reverb.setControl (Control::lowRt60, 1.0f + 7.0f * 0.15f);
    reverb.setControl (Control::midRt60, 1.0f + 7.0f * 0.15f);
    reverb.setControl (Control::outputLevel, 6.0f);
    reverb.setControl (Control::hfDamping, 23520.0f - 22020.0f * 0.5f);
    reverb.setControl (Control::inDelay, 20.0f);
    reverb.prepare ((int) sampleRate);
    juce::ScopedNoDenormals noDenormals;
    timedLoop (state, n, [&] (juce::AudioBuffer<float>& bus, int block)
    {
        if (block % 100 == 99)
            reverb.setControl (Control::midRt60, block % 200 == 99 ? 4.0f : 2.0f);
        reverb.process (bus, n);
    });
}

void freeverb (benchmark::State& state)
{
    const int n = (int) state.range (0);
    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    juce::Reverb::Parameters p;
    p.dryLevel = 0.0f;
    p.wetLevel = 0.5f;
    p.roomSize = 0.6175f;
    reverb.setParameters (p);
    juce::ScopedNoDenormals noDenormals;
    timedLoop (state, n, [&] (juce::AudioBuffer<float>& bus, int)
    {
        reverb.processStereo (bus.getWritePointer (0), bus.getWritePointer (1), n);
    });
}
} // namespace

BENCHMARK (plate)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);
BENCHMARK (zita)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);
BENCHMARK (freeverb)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);

BENCHMARK_MAIN();
