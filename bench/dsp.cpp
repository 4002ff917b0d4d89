// Channel DSP benchmark: nanoseconds per sample per channel for the generated equaliser,
// compressor, expander and limiter, and for a full stereo channel group with every effect, the
// monitoring delay and both reverb sends on. Each case runs at 48 kHz with blocks of 64, 128,
// 256 and 1024 samples and reports:
//   ns_per_sample_ch  time per sample and channel, in ns
//   period_ns         the block's period at 48 kHz, to set beside the time per block
//   pct_of_period     time per block in percent of that period ("m" = thousandths of a percent)
//   allocs            allocations during the timed loop, after warm-up (must be 0)
//   goal_ns_per_sample_ch   the goal for ns_per_sample_ch, where there is one: the equaliser
//                     with still controls 20, the stereo group with every effect 50
//   goal_allocs       0
//   held              equaliser cases: 1 when the equaliser ran its held instance at the end
// The equaliser runs once with its controls still (settled before the timed loop) and once
// with a gain written at every block, so that its smoothing never settles
// (equaliserMoving: the cost of per-sample smoothing, no goal).
//
// Run by hand: ./build/bench/dsp
#include "ChannelGroup.h"
#include "MapUI.h"
#include "faustCompressor.h"
#include "faustExpander.h"
#include "ParametricEq.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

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

/** A two-tone test signal at about -10 dBFS. */
std::vector<float> testSignal (int n, int channel)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = 0.2f * std::sin (0.0571f * (float) (i + 7 * channel))
                      + 0.1f * std::sin (0.3137f * (float) i);
    return v;
}

/** Runs the timed loop with the allocation counter on and sets the common counters. */
template <typename Body>
void timedLoop (benchmark::State& state, int blockSize, int channels, Body&& body, double goalNs = 0.0)
{
    // Warm-up: 50 blocks and at least a second, so that smoothed controls have settled.
    for (int i = 0; i < 50 || i * blockSize < (int) sampleRate; ++i)
        body();

    allocations = 0;
    counting = true;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const auto end = std::chrono::steady_clock::now();
    counting = false;

    const double iterations = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    const double nsPerBlock = std::chrono::duration<double, std::nano> (end - start).count() / iterations;
    const double periodNs = (double) blockSize / sampleRate * 1.0e9;
    state.counters["ns_per_sample_ch"] = nsPerBlock / ((double) blockSize * channels);
    state.counters["period_ns"] = periodNs;
    state.counters["pct_of_period"] = 100.0 * nsPerBlock / periodNs;
    state.counters["allocs"] = (double) allocations.load();
    state.counters["goal_allocs"] = 0.0;
    if (goalNs > 0.0)
        state.counters["goal_ns_per_sample_ch"] = goalNs;
}

/** One generated effect with its controls set through our UI map. */
template <typename Effect>
struct EffectCase
{
    EffectCase (int n, int channels, std::initializer_list<std::pair<const char*, float>> controls)
    {
        effect.init ((int) sampleRate);
        effect.buildUserInterface (&map);
        for (const auto& c : controls)
            map.setParamValue (c.first, c.second);
        for (int c = 0; c < channels; ++c)
        {
            in.push_back (testSignal (n, c));
            out.emplace_back ((size_t) n, 0.0f);
            inPtr.push_back (in.back().data());
        }
        for (auto& o : out)
            outPtr.push_back (o.data());
    }

    void process (int n)
    {
        effect.compute (n, inPtr.data(), outPtr.data());
        benchmark::DoNotOptimize (outPtr[0][n - 1]);
    }

    Effect effect;
    TeskAudio::MapUI map;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
};

void equaliser (benchmark::State& state)
{
    const int n = (int) state.range (0);
    EffectCase<TeskAudio::ParametricEq> c (n, 1, { { "/parametric_eq/low_shelf/gain", 3.0f },
                                                   { "/parametric_eq/para1/peak_gain", -4.0f },
                                                   { "/parametric_eq/para2/peak_gain", 6.0f },
                                                   { "/parametric_eq/high_shelf/gain", -2.0f } });
    juce::ScopedNoDenormals noDenormals;
    timedLoop (state, n, 1, [&] { c.process (n); }, 20.0);
    state.counters["held"] = c.effect.isHolding() ? 1.0 : 0.0;
}

void equaliserMoving (benchmark::State& state)
{
    const int n = (int) state.range (0);
    EffectCase<TeskAudio::ParametricEq> c (n, 1, { { "/parametric_eq/low_shelf/gain", 3.0f },
                                                   { "/parametric_eq/para2/peak_gain", 6.0f },
                                                   { "/parametric_eq/high_shelf/gain", -2.0f } });
    float* gain = c.map.getZone ("/parametric_eq/para1/peak_gain");
    int block = 0;
    juce::ScopedNoDenormals noDenormals;
    timedLoop (state, n, 1, [&]
    {
        *gain = -4.0f + 0.5f * (float) (++block % 16);
        c.process (n);
    });
    state.counters["held"] = c.effect.isHolding() ? 1.0 : 0.0;
}

void compressor (benchmark::State& state)
{
    const int n = (int) state.range (0);
    EffectCase<faustCompressor> c (n, 2, { { "/compressor/threshold", -24.0f }, { "/compressor/ratio", 4.0f },
                                           { "/compressor/knee", 2.0f }, { "/compressor/makeup_gain", 6.0f },
                                           { "/compressor/attack", 0.01f }, { "/compressor/release", 0.08f } });
    juce::ScopedNoDenormals noDenormals;
    timedLoop (state, n, 2, [&] { c.process (n); });
}

void expander (benchmark::State& state)
{
    const int n = (int) state.range (0);
    EffectCase<faustExpander> c (n, 2, { { "/expander/threshold", -20.0f }, { "/expander/ratio", 2.0f },
                                         { "/expander/attack", 0.001f }, { "/expander/release", 0.2f } });
    juce::ScopedNoDenormals noDenormals;
    timedLoop (state, n, 2, [&] { c.process (n); });
}

void limiter (benchmark::State& state)
{
    const int n = (int) state.range (0);
    EffectCase<faustCompressor> c (n, 2, { { "/compressor/threshold", -1.0f }, { "/compressor/ratio", 4.0f },
                                           { "/compressor/attack", 0.00001f }, { "/compressor/release", 0.1f } });
    juce::ScopedNoDenormals noDenormals;
    timedLoop (state, n, 2, [&] { c.process (n); });
}

/** A stereo input group with every effect, the monitoring delay and both reverb sends on,
    processed as the engine's callback does: input stage, send mix, monitor mix. */
void channelGroup (benchmark::State& state)
{
    const int n = (int) state.range (0);
    TeskAudio::ChannelGroup group;
    auto& p = group.params;
    p.numChannels = 2;
    p.compressorParams.enabled = p.expanderParams.enabled = true;
    p.eqParams.enabled = p.limiterParams.enabled = true;
    p.eqParams.para1Gain = 4.0f;
    p.inReverbSend = p.monReverbSend = 0.5f;
    p.monitorDelayParams = { true, 25.0f };
    group.init (sampleRate);

    juce::AudioBuffer<float> input (2, n), work (2, n), send (2, n), monitor (2, n),
        inReverb (2, n), mainReverb (2, n), silent (1, n);
    silent.clear();
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, testSignal (n, c).data(), n);

    timedLoop (state, n, 2, [&]
    {
        work.clear();
        send.clear();
        monitor.clear();
        inReverb.clear();
        mainReverb.clear();
        group.processBlock (input, work, 0, 2, silent, n, 1.0f, nullptr, &inReverb, 0, 2, true, 1.0f);
        group.processPan (work, 0, send, 0, 2, n, 1.0f);
        group.processMonitor (work, 0, monitor, 0, 2, n, 1.0f, nullptr, &mainReverb, 0, 2, true, 1.0f);
        benchmark::DoNotOptimize (monitor.getReadPointer (0)[n - 1]);
    }, 50.0);
}

} // namespace

BENCHMARK (equaliser)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);
BENCHMARK (equaliserMoving)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);
BENCHMARK (compressor)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);
BENCHMARK (expander)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);
BENCHMARK (limiter)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);
BENCHMARK (channelGroup)->Arg (64)->Arg (128)->Arg (256)->Arg (1024);

BENCHMARK_MAIN();
