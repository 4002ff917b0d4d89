// Encode + decode time per block of the streaming codecs, against the block period.
//   PCM int16 and float32, stereo 48 kHz, blocks of 128 and 256 samples.
//   Opus stereo 48 kHz at 192 kbit/s (complexity 10, music, restricted low delay, one mono
//   stream per channel), blocks of 120, 240 and 960 samples, each next to the same work done
//   by direct libopus multistream calls on the same data, with their ratio (ours / direct).
// Every case also counts heap allocations (malloc, calloc, realloc) after warm-up: must be 0.
// Built with everything else, run by hand:  build/bench/streaming_codecs

#include "codec.h"

#include <benchmark/benchmark.h>
#include <opus/opus_multistream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

//==== allocation counter: every heap allocation of the process is counted ====
#include "allocation_hooks.h"

namespace {
// Refers to the hooks' own counter instead of copying it, so a load here sees the current total.
std::atomic<long>& allocation_count = alloc_hooks::allocations;
// The constant exists for its side effect: its initialiser switches on counting for all threads
// during static initialisation, before main runs.
const bool counting_everything = (alloc_hooks::countingAllThreads = true);
}

namespace {

constexpr int rate = 48000;
constexpr int nchannels = 2;
constexpr int opus_bitrate = 192000;  // whole stream: 96 kbit/s per channel
// This and the other opus_ constants are read by both ours_path and direct_path, so changing a
// value here keeps the two sides comparable.
constexpr int opus_complexity = 10;
constexpr int opus_signal = OPUS_SIGNAL_MUSIC;
constexpr int opus_application = OPUS_APPLICATION_RESTRICTED_LOWDELAY;
// The warm-up is a number of blocks, not a time: 50 blocks of 120 samples are 125 ms of audio, 50
// blocks of 960 are a full second. It is even, so opus_pair's alternating order is back at its
// start when timing begins.
constexpr int warmup_blocks = 50;

/** One second of stereo test signal (440 Hz left, 1 kHz right, some noise), read block by block. */
struct signal_source
{
    explicit signal_source(int block) : block_(block)
    {
        // Integer division cuts the second down to whole blocks, so next() can wrap without a
        // partial block. For 256 samples, 48000 / 256 = 187 blocks, which gives 47872 frames; 128
        // divides evenly and keeps all 48000.
        const int frames = rate / block * block;
        data_.resize(size_t(frames) * nchannels);
        // A fixed seed makes the noise, and so the coded data, the same in each run.
        uint32_t noise = 12345;
        for (int t = 0; t < frames; ++t)
            for (int c = 0; c < nchannels; ++c)
            {
                noise = noise * 1664525u + 1013904223u;
                const double f = c == 0 ? 440.0 : 1000.0;
                // noise >> 8 leaves 24 bits, 0 to 16777215; dividing by 8388608 and subtracting 1
                // maps that to -1 up to just under 1. With the factors 0.4 and 0.01 the signal
                // peaks at about 0.41, well inside full scale.
                data_[size_t(t) * nchannels + c] =
                    float(0.4 * std::sin(2 * 3.14159265358979323846 * f * t / rate) + 0.01 * (double(noise >> 8) / 8388608.0 - 1.0));
            }
    }
    // Returns a pointer into data_, without copying, so it is valid only while this source lives.
    // The block holds block_ interleaved frames.
    const float* next()
    {
        const float* p = data_.data() + size_t(pos_) * nchannels;
        pos_ += block_;
        // Wraps as soon as the last block is handed out. With 256 samples, the 187th call brings
        // pos_ to 47872, and 47872 * 2 equals the size of data_, so the next call starts at 0
        // again.
        if (size_t(pos_) * nchannels >= data_.size())
            pos_ = 0;
        return p;
    }
    int block_;
    int pos_ = 0;
    std::vector<float> data_;
};

/** Runs `step` for warm-up, then timed; reports time per block against the block period. */
template <typename Step, typename AfterWarmup>
void run_blocks(benchmark::State& state, int block, Step&& step, AfterWarmup&& after_warmup)
{
    for (int i = 0; i < warmup_blocks; ++i)
        step();
    // Runs between warm-up and the count snapshot, so a caller can clear its own sums here and
    // nothing the hook allocates is counted.
    after_warmup();
    const long before = allocation_count.load();
    for (auto _ : state)
        step();
    // C++17 evaluates the right side of an assignment first, so the count is read before the
    // counters map inserts a new entry and allocates for it.
    state.counters["allocs"] = double(allocation_count.load() - before);
    // The leading 1e6 makes this floating-point arithmetic: 128 samples give 1e6 * 128 / 48000 =
    // 2666.667 us.
    state.counters["period_us"] = 1e6 * block / rate;
}

void pcm_block(benchmark::State& state, int32_t bitdepth, int block)
{
    const ovo::codec* c = ovo::find_codec("pcm");
    auto enc = c->create_encoder();
    auto dec = c->create_decoder();
    ovo_format_pcm f { { "pcm", nchannels, rate, block }, bitdepth };
    // Both ends must accept the format; otherwise the case is marked as failed and returns before
    // the timing loop is entered.
    if (!enc->set_format(f.header) || !dec->set_format(f.header))
    {
        state.SkipWithError("pcm format refused");
        return;
    }
    signal_source src(block);
    // Allows 8 bytes per sample, twice the width of a float: 2048 bytes for 128 stereo frames. It
    // is allocated before run_blocks, as is the output, so the step itself creates no buffers.
    std::vector<char> wire(size_t(block) * nchannels * 8);
    std::vector<float> out(size_t(block) * nchannels);
    // Counts samples over both channels, not frames: 256 for a block of 128.
    const int32_t n = block * nchannels;
    run_blocks(
        state, block,
        [&] {
            const int32_t size = enc->encode(src.next(), n, wire.data(), int32_t(wire.size()));
            const int32_t got = dec->decode(wire.data(), size, out.data(), n);
            // The decoded count and samples are not used further, so these two calls keep the
            // compiler from dropping the work as dead.
            benchmark::DoNotOptimize(got);
            benchmark::ClobberMemory();
        },
        [] {});
}

/** Our codec through the registry's encoder and decoder instances. */
struct ours_path
{
    explicit ours_path(int block)
    {
        const ovo::codec* c = ovo::find_codec("opus");
        enc = c->create_encoder();
        dec = c->create_decoder();
        ovo_format_opus f { { "opus", nchannels, rate, block }, opus_bitrate, opus_complexity, opus_signal,
                            opus_application };
        // Copied before either set_format call, so the decoder gets the requested values even if
        // the encoder's call changes f. The block size in f is then compared with the request, and
        // a differing one fails the set-up.
        ovo_format_opus g = f;
        ok = enc->set_format(f.header) && dec->set_format(g.header) && f.header.blocksize == block;
        n = block * nchannels;
        out.resize(size_t(n));
    }
    int32_t run(const float* in)
    {
        const int32_t size = enc->encode(in, n, wire, int32_t(sizeof wire));
        return dec->decode(wire, size, out.data(), n);
    }
    std::unique_ptr<ovo::encoder> enc;
    std::unique_ptr<ovo::decoder> dec;
    bool ok = false;
    int32_t n = 0;
    // A member array, so run() needs no heap for the packet. At 192 kbit/s a block of 960 samples
    // (20 ms) averages about 480 bytes.
    char wire[16384];
    std::vector<float> out;
};

/** The same work done by direct libopus multistream calls with the same settings. */
struct direct_path
{
    explicit direct_path(int block) : frames(block)
    {
        unsigned char mapping[256];
        // Channel i is taken from stream i; the entries beyond the channel count get 255, which
        // libopus reads as a channel with no stream.
        for (int i = 0; i < 256; ++i)
            mapping[i] = i < nchannels ? (unsigned char)i : 255;
        int error = 0;
        // As many streams as channels and 0 coupled ones: left and right are coded as two separate
        // mono streams.
        enc = opus_multistream_encoder_create(rate, nchannels, nchannels, 0, mapping, opus_application, &error);
        dec = opus_multistream_decoder_create(rate, nchannels, nchannels, 0, mapping, &error);
        ok = enc != nullptr && dec != nullptr;
        if (enc != nullptr)
        {
            opus_multistream_encoder_ctl(enc, OPUS_SET_COMPLEXITY(opus_complexity));
            opus_multistream_encoder_ctl(enc, OPUS_SET_BITRATE(opus_bitrate));
            opus_multistream_encoder_ctl(enc, OPUS_SET_SIGNAL(opus_signal));
        }
        out.resize(size_t(block) * nchannels);
    }
    ~direct_path()
    {
        // Either pointer may be null when creation failed, since the object is still built and
        // only ok reports it.
        if (enc != nullptr)
            opus_multistream_encoder_destroy(enc);
        if (dec != nullptr)
            opus_multistream_decoder_destroy(dec);
    }
    int run(const float* in)
    {
        // libopus takes frames per channel here, whereas ours_path passes the total over both
        // channels.
        const int size = opus_multistream_encode_float(enc, in, frames, wire, sizeof wire);
        // A negative size is an error code, not a length, so it is replaced by 0, which the
        // decoder treats as a lost packet.
        return opus_multistream_decode_float(dec, wire, size > 0 ? size : 0, out.data(), frames, 0);
    }
    OpusMSEncoder* enc = nullptr;
    OpusMSDecoder* dec = nullptr;
    bool ok = false;
    int frames;
    unsigned char wire[16384];
    std::vector<float> out;
};

/** Ours and direct on the same block, one after the other (order alternating), each timed
    on its own; the iteration's time is both, the counters give each and their ratio. */
void opus_pair(benchmark::State& state, int block)
{
    ours_path ours(block);
    direct_path direct(block);
    if (!ours.ok || !direct.ok)
    {
        state.SkipWithError("opus set-up failed");
        return;
    }
    signal_source src(block);
    using clock = std::chrono::steady_clock;
    clock::duration ours_time {}, direct_time {};
    // Swapped after each block, so the gain of running second, for instance with the input already
    // in the cache, does not keep falling to the same side.
    bool ours_first = true;
    auto step = [&] {
        const float* in = src.next();
        const auto t0 = clock::now();
        const int a = ours_first ? ours.run(in) : direct.run(in);
        const auto t1 = clock::now();
        const int b = ours_first ? direct.run(in) : ours.run(in);
        const auto t2 = clock::now();
        (ours_first ? ours_time : direct_time) += t1 - t0;
        (ours_first ? direct_time : ours_time) += t2 - t1;
        ours_first = !ours_first;
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    };
    // Clears the sums gathered in warm-up. Without this they would hold 50 more blocks than the
    // iteration count they are divided by.
    run_blocks(state, block, step, [&] { ours_time = direct_time = {}; });
    const double iterations = double(state.iterations());
    const double ours_us = std::chrono::duration<double, std::micro>(ours_time).count() / iterations;
    const double direct_us = std::chrono::duration<double, std::micro>(direct_time).count() / iterations;
    state.counters["ours_us"] = ours_us;
    state.counters["direct_us"] = direct_us;
    // Both averages share the same divisor, so this is the ratio of the total times: 105 us
    // against 100 us gives 1.05.
    state.counters["ratio"] = ours_us / direct_us;
}

/** Median of a few figures. */
double median(std::vector<double> v)
{
    // Also protects the indexing below, which needs at least one element.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Five rounds give the element at index 2; four would give the mean of those at 1 and 2.
    // Sorting works on the by-value copy, so the caller's order stays.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/** The console output as usual, plus every round's figures kept for the summary. */
class collecting_reporter : public benchmark::ConsoleReporter
{
public:
    // Colour codes are used only when stdout is a terminal, which keeps redirected output plain.
    collecting_reporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
        {
            // Failed runs carry no usable figures, and aggregate rows would count the same rounds
            // twice.
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            // PCM runs lack the ours, direct and ratio counters and get 0 for them; the summary
            // reads those lists only for names starting with opus/.
            auto get = [&](const char* key) {
                auto it = r.counters.find(key);
                return it == r.counters.end() ? 0.0 : double(it->second);
            };
            // The rounds of a case are registered under one name, such as opus/120, so they gather
            // in one entry.
            auto& f = results[r.run_name.function_name];
            // One iteration is one block, so time per iteration is time per block. For Opus it
            // covers both paths, which is why the summary uses the separate lists there.
            f.us_per_block.push_back(r.GetAdjustedRealTime() * to_us(r.time_unit));
            f.ours_us.push_back(get("ours_us"));
            f.direct_us.push_back(get("direct_us"));
            f.ratio.push_back(get("ratio"));
            f.period_us = get("period_us");
            // Keeps the largest count, so a single round that allocated still shows.
            f.allocs = std::max(f.allocs, get("allocs"));
        }
    }

    void print_summary(const std::vector<int>& opus_blocks) const
    {
        std::printf("\nTime per block (median of the rounds) against the block period (block / %d s)\n", rate);
        std::printf("%-18s %6s %11s %11s %9s %7s\n", "case", "rounds", "us/block", "period us", "% period", "allocs");
        auto row = [](const std::string& name, size_t rounds, double us, const figures& f) {
            std::printf("%-18s %6zu %11.3f %11.3f %8.2f%% %7.0f\n", name.c_str(), rounds, us, f.period_us,
                        100.0 * us / f.period_us, f.allocs);
        };
        for (const auto& [name, f] : results)
        {
            // True only when the name starts with opus/, because the search may match at position
            // 0 alone.
            if (name.rfind("opus/", 0) == 0)
            {
                const std::string block = name.substr(5);
                // Splits one pair into two rows. The allocation figure was counted over both paths
                // together, so the two rows show the same number.
                row("opus ours/" + block, f.ours_us.size(), median(f.ours_us), f);
                row("opus direct/" + block, f.direct_us.size(), median(f.direct_us), f);
            }
            else
                row(name, f.us_per_block.size(), median(f.us_per_block), f);
        }

        std::printf("\nOpus %d bit/s stereo, ours against direct libopus calls on the same blocks "
                    "(goal: ratio within 1.05)\n", opus_bitrate);
        std::printf("%-6s %11s %11s %8s %14s\n", "block", "ours us", "direct us", "ratio", "ratio range");
        for (int block : opus_blocks)
        {
            const auto it = results.find("opus/" + std::to_string(block));
            // A block size has no entry when its case was filtered out on the command line or
            // failed its set-up. An entry that exists has at least one ratio, so the minimum and
            // maximum below can be dereferenced.
            if (it == results.end())
                continue;
            const figures& f = it->second;
            std::printf("%-6d %11.3f %11.3f %8.3f   %5.3f..%5.3f\n", block, median(f.ours_us), median(f.direct_us),
                        median(f.ratio), *std::min_element(f.ratio.begin(), f.ratio.end()),
                        *std::max_element(f.ratio.begin(), f.ratio.end()));
        }
    }

private:
    struct figures
    {
        std::vector<double> us_per_block, ours_us, direct_us, ratio; // one entry per round
        double period_us = 0;
        double allocs = 0; // largest count of any round
    };

    // Gives the factor that turns a time in the unit into microseconds: 1500 ns * 1e-3 = 1.5 us.
    static double to_us(benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kNanosecond: return 1e-3;
            case benchmark::kMicrosecond: return 1.0;
            case benchmark::kMillisecond: return 1e3;
            case benchmark::kSecond: return 1e6;
        }
        return 1.0;
    }

    std::map<std::string, figures> results;
};

} // namespace

int main(int argc, char** argv)
{
    ovo_initialize();
    const std::vector<int> pcm_blocks { 128, 256 };
    const std::vector<int> opus_blocks { 120, 240, 960 };
    const int rounds = 5;
    // The callable is captured by value because the benchmark runs only later, after this lambda
    // and the registering loop have finished. The block size is captured by value for the same
    // reason.
    auto add = [](const std::string& name, std::function<void(benchmark::State&)> f) {
        benchmark::RegisterBenchmark(name.c_str(), [f](benchmark::State& s) { f(s); })->Unit(benchmark::kMicrosecond);
    };
    // Every case once per round; the summary takes the median of the rounds.
    for (int round = 0; round < rounds; ++round)
    {
        for (int block : pcm_blocks)
        {
            add("pcm_int16/" + std::to_string(block), [block](benchmark::State& s) { pcm_block(s, pcm_int16, block); });
            add("pcm_float32/" + std::to_string(block), [block](benchmark::State& s) { pcm_block(s, pcm_float32, block); });
        }
        for (int block : opus_blocks)
            add("opus/" + std::to_string(block), [block](benchmark::State& s) { opus_pair(s, block); });
    }

    // Removes the library's own flags from argv, so whatever is left for the next check is unknown
    // and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Needs the figures that ReportRuns collected, so it has to follow the run.
    reporter.print_summary(opus_blocks);
    benchmark::Shutdown();
    return 0;
}
