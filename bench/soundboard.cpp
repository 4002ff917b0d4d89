// Soundboard benchmark: VelorinAudioProcessor::processBlock of one engine (the application's,
// stereo in and out, no peers) at 48 kHz with blocks of 128 samples while 0, 1, 8 and 16 stereo
// samples play on its soundboard (monitored and sent: "sendsoundboardaudio" on), and while the
// message thread loads and unloads samples over and over beside it (eight loaded at a time, the
// oldest unloaded as the next one is loaded and started). For each case it prints the time of
// one processBlock call: the mean, the 99th percentile and the slowest, each also as a share of
// the block's period (2.67 ms), the blocks longer than the period and the heap allocations made
// inside processBlock (must be 0).
//
// What may make a block wait: each playing sample's read-ahead (the framework's
// BufferingAudioSource) is filled on the soundboard's reader thread, which holds the source's
// lock while it reads up to 2048 samples from the file; the audio thread takes the same lock for
// every block it renders from it. Loading a sample also takes the soundboard's input lock
// briefly (to add the prepared transport), and unloading one waits for the audio thread to take
// note of the stop.
//
// How it runs: HOME and the support folder in a fresh temporary folder, sixteen generated 8 s
// stereo 16-bit WAV files there (a sine pair each). A JUCE message thread of its own runs the
// engine's timers, the samples' position timers and stop notices, and takes every soundboard
// call; this program's main thread is the audio thread: it calls processBlock paced at the real
// block rate (sleeping to the next period outside the timed call), so the reader thread behaves
// as in use. Each case: 0.5 s warm-up, 3 s measured. The audio thread runs at normal priority on
// a machine that may be busy: the figures are upper bounds for a real-time thread.
//
// Run by hand: ./build/bench/soundboard   (about 20 seconds)
#include "EngineTestSupport.h"
#include "SoundboardChannelProcessor.h"

#include "BenchMessageThread.h"

#include <juce_events/juce_events.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Allocation counting: the program's allocation functions count the calls the main thread makes
// while it is inside processBlock.
#include "allocation_hooks.h"

namespace
{
using P = VelorinAudioProcessor;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr double periodMs = 1000.0 * blockSize / sampleRate;
constexpr double warmupSeconds = 0.5, measuredSeconds = 3.0;
constexpr int fileCount = 16;
constexpr int fileSeconds = 8;
constexpr int loadedWhileCycling = 8;

//==============================================================================
BenchMessageThread messages;

/** The audio thread's side: processBlock paced at the real block rate, each call timed. */
struct AudioThread
{
    explicit AudioThread (P& e) : engine (e), buffer (juce::jmax (2, e.getTotalNumInputChannels(), e.getTotalNumOutputChannels()), blockSize)
    {
        period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        next = Clock::now();
    }

    /** One block; its time in ms, the allocations inside it counted when asked. */
    double runBlock (bool count)
    {
        buffer.clear();
        const auto start = Clock::now();
        alloc_hooks::countingThisThread = count;
        engine.processBlock (buffer, midi);
        alloc_hooks::countingThisThread = false;
        const auto end = Clock::now();
        next += period;
        if (next < end - 8 * period)   // far behind: pace afresh from now
            next = end;
        std::this_thread::sleep_until (next);
        return std::chrono::duration<double, std::milli> (end - start).count();
    }

    void runFor (double seconds)
    {
        const int blocks = (int) (seconds * sampleRate / blockSize);
        for (int i = 0; i < blocks; ++i)
            runBlock (false);
    }

    /** Runs the measured blocks and prints their line. */
    void measure (const char* name, const std::string& note = {})
    {
        const int blocks = (int) (measuredSeconds * sampleRate / blockSize);
        std::vector<double> ms;
        ms.reserve ((size_t) blocks);
        alloc_hooks::allocations = 0;
        for (int i = 0; i < blocks; ++i)
            ms.push_back (runBlock (true));
        const long allocations = alloc_hooks::allocations.load();

        double mean = 0.0;
        int late = 0;
        for (double v : ms)
        {
            mean += v;
            late += v > periodMs ? 1 : 0;
        }
        mean /= (double) ms.size();
        auto sorted = ms;
        std::sort (sorted.begin(), sorted.end());
        const double p99 = sorted[(size_t) ((double) (sorted.size() - 1) * 0.99)];
        const double worst = sorted.back();
        std::printf ("%-34s %8.1f us (%5.1f %%) %8.1f us (%5.1f %%) %8.1f us (%5.1f %%) %5d %7ld%s\n", name, 1000.0 * mean,
                     100.0 * mean / periodMs, 1000.0 * p99, 100.0 * p99 / periodMs, 1000.0 * worst, 100.0 * worst / periodMs,
                     late, allocations, note.c_str());
        std::fflush (stdout);
    }

    P& engine;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    Clock::duration period {};
    Clock::time_point next;
};

/** Unloads every sample on the message thread while another thread runs the blocks (an unload
    waits for the audio thread to take note of the stop), until the stop notices have taken
    them all out of the table. */
void unloadEverything (AudioThread& audio, SoundboardChannelProcessor& soundboard)
{
    std::atomic<bool> done { false };
    std::thread blocks ([&] {
        while (! done.load())
            audio.runBlock (false);
    });
    messages.call ([&] { soundboard.unloadAll(); });
    for (int i = 0; i < 200; ++i)
    {
        bool empty = false;
        messages.call ([&] { empty = soundboard.playbackManagers.empty(); });
        if (empty)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    done = true;
    blocks.join();
}

/** Writes the stereo test files: a sine pair of its own in each, at -14 dB. */
std::vector<std::shared_ptr<SoundSample>> writeSamples (const juce::File& folder)
{
    std::vector<std::shared_ptr<SoundSample>> samples;
    juce::AudioBuffer<float> data (2, fileSeconds * (int) sampleRate);
    for (int s = 0; s < fileCount; ++s)
    {
        const auto file = folder.getChildFile ("sample" + juce::String (s) + ".wav");
        for (int c = 0; c < 2; ++c)
        {
            const double hz = 220.0 + 37.0 * s + 110.0 * c;
            float* x = data.getWritePointer (c);
            for (int i = 0; i < data.getNumSamples(); ++i)
                x[i] = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate);
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples()))
            return {};
        samples.push_back (std::make_shared<SoundSample> ("sample" + juce::String (s), juce::URL (file)));
    }
    return samples;
}

/** On the message thread: every few milliseconds the oldest of the loaded samples is unloaded
    (once eight are loaded) and the next file is loaded and started. */
class LoadCycler : private juce::Timer
{
public:
    LoadCycler (SoundboardChannelProcessor& c, const std::vector<std::shared_ptr<SoundSample>>& s) : channel (c), samples (s) {}
    ~LoadCycler() override { stopTimer(); }

    void start() { startTimer (5); }
    void stop() { stopTimer(); }

    int loads = 0, unloads = 0, failures = 0;

private:
    void timerCallback() override
    {
        if ((int) playing.size() >= loadedWhileCycling)
        {
            playing.front()->unload();
            playing.erase (playing.begin());
            ++unloads;
        }
        auto manager = channel.loadSample (samples[(size_t) (nextSample++ % (int) samples.size())]);
        if (manager == nullptr)
        {
            ++failures;
            return;
        }
        manager->play();
        playing.push_back (manager);
        ++loads;
    }

    SoundboardChannelProcessor& channel;
    const std::vector<std::shared_ptr<SoundSample>>& samples;
    std::vector<std::shared_ptr<SamplePlaybackManager>> playing;
    int nextSample = 0;
};
} // namespace

int main()
{
    char pattern[] = "/tmp/quorvane-bench-home-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
    {
        std::fprintf (stderr, "mkdtemp failed\n");
        return 1;
    }
    setenv ("HOME", pattern, 1);
    const juce::File home (juce::String { pattern });
    const auto folder = home.getChildFile ("samples");
    folder.createDirectory();
    messages.start();

    const auto samples = writeSamples (folder);
    if ((int) samples.size() != fileCount)
    {
        std::fprintf (stderr, "the sample files could not be written\n");
        messages.stop();
        home.deleteRecursively();
        return 1;
    }

    std::unique_ptr<P> engine;
    messages.call ([&] {
        engine = makeEngine (Deliverable::application, home.getChildFile ("support"));
        engine->setRateAndBufferSizeDetails (sampleRate, blockSize);
        engine->prepareToPlay (sampleRate, blockSize);
        setParam (*engine, P::paramSendSoundboardAudio, 1.0f);
    });
    auto& soundboard = *engine->getSoundboardChannelProcessor();
    AudioThread audio (*engine);

    std::printf ("processBlock with the soundboard: 48 kHz, blocks of %d (period %.2f ms), %.0f s measured per case\n",
                 blockSize, periodMs, measuredSeconds);
    std::printf ("%-34s %21s %21s %21s %5s %7s\n", "case", "mean", "99 %", "slowest", "late", "allocs");

    // Samples that play throughout a case: started before its warm-up, unloaded after it.
    for (int count : { 0, 1, 8, 16 })
    {
        std::vector<std::shared_ptr<SamplePlaybackManager>> playing;
        bool loaded = true;
        messages.call ([&] {
            for (int s = 0; s < count; ++s)
            {
                auto manager = soundboard.loadSample (samples[(size_t) s]);
                if (manager == nullptr)
                {
                    loaded = false;
                    break;
                }
                manager->play();
                playing.push_back (manager);
            }
        });
        if (! loaded)
        {
            std::fprintf (stderr, "a sample did not load\n");
            break;
        }
        audio.runFor (warmupSeconds);
        const auto name = std::to_string (count) + (count == 1 ? " sample playing" : " samples playing");
        audio.measure (name.c_str());

        bool stillPlaying = true;
        messages.call ([&] {
            for (auto& m : playing)
                stillPlaying = stillPlaying && m->isPlaying();
        });
        if (! stillPlaying)
            std::printf ("    (a sample stopped during the case: the files are too short)\n");
        playing.clear();
        unloadEverything (audio, soundboard);
    }

    // Loading and unloading beside the audio thread.
    std::unique_ptr<LoadCycler> cycler;
    messages.call ([&] {
        cycler = std::make_unique<LoadCycler> (soundboard, samples);
        cycler->start();
    });
    audio.runFor (warmupSeconds);
    int loadsBefore = 0;
    messages.call ([&] { loadsBefore = cycler->loads; });
    const auto cycleStart = Clock::now();
    audio.measure ("loading and unloading beside it");
    const double cycleSeconds = std::chrono::duration<double> (Clock::now() - cycleStart).count();
    int loads = 0, unloads = 0, failures = 0;
    messages.call ([&] {
        cycler->stop();
        loads = cycler->loads - loadsBefore;
        unloads = cycler->unloads;
        failures = cycler->failures;
    });
    std::printf ("    %d loads (%.0f a second) measured, %d unloads in all, %d failed loads; %d loaded at a time\n", loads,
                 loads / cycleSeconds, unloads, failures, loadedWhileCycling);

    // The end: the cycler's samples unloaded while blocks still run, then the engine.
    messages.call ([&] { cycler.reset(); });
    unloadEverything (audio, soundboard);
    messages.call ([&] { engine.reset(); });
    messages.stop();
    home.deleteRecursively();
    return 0;
}
