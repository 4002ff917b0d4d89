// Sound for the soundboard's tests: tone files written with the framework's writers, and an
// "audio pump" that runs an engine's audio callback at a device's pace.
#pragma once

#include "VelorinPluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace soundboard_audio
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr double blockSeconds = blockSize / rate;
constexpr double toneFrequency = 440.0;
constexpr float toneLevel = 0.25f;

/** A stereo 440 Hz sine at 0.25 of that many seconds (0: a file without samples), written
    with the framework's writer for the file's extension. */
inline bool writeTone (const juce::File& file, double sampleRate, double seconds)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    const int quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() / 2;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, 2, 16, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();   // the writer's now

    const auto total = (juce::int64) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, 4096);
    for (juce::int64 done = 0; done < total;)
    {
        const int n = (int) std::min<juce::int64> (buffer.getNumSamples(), total - done);
        for (int i = 0; i < n; ++i)
        {
            const auto v = toneLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneFrequency
                                                         * (double) (done + i) / sampleRate);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
        done += n;
    }
    return true;
}

/** The "audio pump": calls the engine's processBlock with a cleared 2-channel block of 128
    samples every 2.67 ms, as a 48 kHz device would, counts the blocks and the blocks whose
    output (channels 0-1) is audible, and on request captures a stretch of output channel 0.
    Threads: its own thread runs the blocks; the rest is called from the test's thread. */
class AudioPump
{
public:
    static constexpr int captureLength = 24000;   // half a second at 48 kHz

    explicit AudioPump (VelorinAudioProcessor& engineToRun) : engine (engineToRun)
    {
        capture.resize ((size_t) captureLength);
        thread = std::thread ([this] { run(); });
    }

    ~AudioPump() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    juce::int64 blocks() const { return blockCount.load(); }
    juce::int64 audibleBlocks() const { return audibleBlockCount.load(); }

    void startCapture()
    {
        captureFill.store (0);
        captureArmed.store (true, std::memory_order_release);
    }

    bool captureDone() const { return captureFill.load (std::memory_order_acquire) >= captureLength; }
    /** After captureDone(). */
    const std::vector<float>& captured() const { return capture; }

private:
    void run()
    {
        juce::Thread::setCurrentThreadName ("audio pump");
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds ((juce::int64) (1.0e9 * blockSeconds));
        auto next = Clock::now();

        while (running.load())
        {
            buffer.clear();
            engine.processBlock (buffer, midi);

            const float peak = std::max (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
            if (peak > 0.01f)
                ++audibleBlockCount;

            if (captureArmed.load (std::memory_order_acquire))
            {
                const int at = captureFill.load (std::memory_order_relaxed);
                const int count = std::min (blockSize, captureLength - at);
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + count, capture.begin() + at);
                if (at + count >= captureLength)
                    captureArmed.store (false);
                captureFill.store (at + count, std::memory_order_release);
            }
            ++blockCount;

            // A device keeps its pace; one that fell far behind (a loaded machine) starts afresh.
            next += period;
            const auto now = Clock::now();
            if (next < now - std::chrono::milliseconds (50))
                next = now;
            std::this_thread::sleep_until (next);
        }
    }

    VelorinAudioProcessor& engine;
    std::atomic<bool> running { true };
    std::atomic<juce::int64> blockCount { 0 }, audibleBlockCount { 0 };
    std::vector<float> capture;
    std::atomic<bool> captureArmed { false };
    std::atomic<int> captureFill { 0 };
    std::thread thread;
};

} // namespace soundboard_audio
