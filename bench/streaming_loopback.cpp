// Source to sink over the simulated network of tests/streaming/loopback_network.h, per audio
// block of 128 samples at 48 kHz (period 2.667 ms):
//   - time of the library's calls per block (every source's process and send, the sink's
//     handle_message for every datagram, its process and send) against the block period
//     ("fraction");
//   - heap allocations inside the audio-thread calls (source and sink process) after one
//     second of warm-up ("audio_allocs", must be 0);
//   - the one-way latency the harness measured from a time code (channels >= 2, PCM) next to
//     what the sink's buffer implies (100 ms: 38 blocks) and the network's mean delay.
// Configurations: PCM 16 bit with 1, 2, 8 and 32 channels and 1 and 16 sources per sink; Opus
// with 2 channels and 1 and 16 sources. The network delays by 10 ms + up to 4 ms of jitter
// and loses nothing; the sources' clocks run 0.1 % fast; dynamic resampling is on.
// Built with everything else, run by hand:  build/bench/streaming_loopback

#include "loopback_network.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

//==== allocation counter: counts while `counting` is set around the audio-thread calls ====
#include "allocation_hooks.h"

namespace {
std::atomic<bool>& counting = alloc_hooks::countingAllThreads;
std::atomic<long>& audio_allocations = alloc_hooks::allocations;
} // namespace

namespace {

using namespace loopback;
using clock_type = std::chrono::steady_clock;

constexpr double block_period = 128.0 / 48000.0;

link_profile network_profile()
{
    link_profile p;
    p.delay = 0.010;
    p.jitter = 0.004;
    return p;
}

config make_config(int32_t nchannels, int32_t nsources, bool opus)
{
    config c;
    c.nchannels = nchannels;
    c.nsources = nsources;
    c.format = opus ? opus_format(nchannels, 240) : pcm_format(nchannels, pcm_int16);
    return c;
}

/** The latency measured over 10 s of one configuration (0 where no time code is possible). */
double measured_latency(int32_t nchannels, int32_t nsources, bool opus)
{
    if (nchannels < 2 || opus)
        return 0;
    config c = make_config(nchannels, nsources, opus);
    c.timecode = true;
    harness h(c);
    h.net.to_sink_profile = network_profile();
    h.net.to_source_profile = network_profile();
    h.net.record_trace = false;
    h.run(10.0);
    return h.latency(3.0);
}

void loopback_block(benchmark::State& state)
{
    const int32_t nchannels = int32_t(state.range(0));
    const int32_t nsources = int32_t(state.range(1));
    const bool opus = state.range(2) != 0;

    harness h(make_config(nchannels, nsources, opus));
    h.net.to_sink_profile = network_profile();
    h.net.to_source_profile = network_profile();
    h.net.record_trace = false;
    h.record = false;

    int64_t library_ns = 0;
    clock_type::time_point started;
    h.probe = [&](harness::call c, bool begin) {
        const bool audio = c == harness::call::source_process || c == harness::call::sink_process;
        if (begin)
        {
            if (audio)
                counting.store(true, std::memory_order_relaxed);
            started = clock_type::now();
        }
        else
        {
            library_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now() - started).count();
            if (audio)
                counting.store(false, std::memory_order_relaxed);
        }
    };

    h.run(1.0);  // warm-up: streams started, every buffer sized and grown
    audio_allocations.store(0);
    library_ns = 0;
    int64_t blocks = 0;
    for (auto _ : state)
    {
        const int64_t before = library_ns;
        h.run(h.sink_block_time(h.sink_blocks));
        state.SetIterationTime(double(library_ns - before) * 1e-9);
        ++blocks;
    }
    const double per_block = double(library_ns) * 1e-9 / double(std::max<int64_t>(blocks, 1));
    state.counters["fraction"] = per_block / block_period;
    state.counters["audio_allocs"] = double(audio_allocations.load());
    // The sink's buffer: ceil(100 ms / 128 samples) blocks.
    state.counters["implied_ms"] = std::ceil(0.1 / block_period) * block_period * 1000.0;
    state.counters["net_ms"] = 1000.0 * (network_profile().delay + network_profile().jitter / 2);
    state.counters["latency_ms"] = 1000.0 * measured_latency(nchannels, nsources, opus);
    state.SetLabel(std::string(opus ? "opus" : "pcm16") + " " + std::to_string(nchannels) + " ch, "
                   + std::to_string(nsources) + (nsources == 1 ? " source" : " sources"));
}

} // namespace

BENCHMARK(loopback_block)
    ->ArgNames({ "channels", "sources", "opus" })
    ->ArgsProduct({ { 1, 2, 8, 32 }, { 1, 16 }, { 0 } })
    ->Args({ 2, 1, 1 })
    ->Args({ 2, 16, 1 })
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
