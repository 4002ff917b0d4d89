// A file loaded for playback as a user loads one: while the audio thread runs processBlock at
// the device's block rate. Loading re-prepares the transport (its rate and block size) and
// replaces its source on the message thread, while every block reads the transport's length
// and position and renders it. Two real WAV files alternate, a stereo one at the engine's rate
// and a mono one at 44.1 kHz (a new channel count and a new resampling ratio each time), each
// started once loaded, with pauses of random length so that the loads fall anywhere in a block
// period. Every load must take, the audio must keep running with finite output, and the file
// loaded last must be heard. Under ThreadSanitizer this is the check that the loader and the
// audio thread share no field of the transport without a lock or an atomic.
#include "EngineNetworkTestSupport.h"
#include "sanitizer_build.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using P = VelorinAudioProcessor;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double fileTone = 550.0;   // a whole number of periods in 0.2 s
constexpr float fileAmplitude = 0.25f;

/** A sine of the tone in every channel, of a whole number of its periods, as a 16-bit WAV. */
juce::File writeTone (const juce::File& file, double fileRate, int channels)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), fileRate, (unsigned int) channels, 16, {}, 0));
    if (writer == nullptr)
        return {};
    const int n = (int) fileRate;   // one second
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, fileAmplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * fileTone * i / fileRate));
    writer->writeFromAudioSampleBuffer (b, 0, n);
    return file;
}
} // namespace

TEST (FilePlaybackLoads, AFileLoadedWhileTheAudioRunsPlays)
{
    TempHome home;
    auto engine = makePrepared (rate, block);
    const juce::File folder = home.dir.getChildFile ("files");
    ASSERT_TRUE (folder.createDirectory());
    const juce::File files[] = { writeTone (folder.getChildFile ("stereo.wav"), rate, 2),
                                 writeTone (folder.getChildFile ("mono.wav"), 44100.0, 1) };
    for (const auto& f : files)
        ASSERT_TRUE (f.existsAsFile());

    auto& transport = engine->getTransportSource();
    juce::Random random (17);
    const int periodMicros = (int) (1.0e6 * block / rate);
    {
        engine_net::AudioDriver driver (*engine, 440.0, 0.0f, block);   // a silent input
        const int loads = 120;
        for (int i = 0; i < loads; ++i)
        {
            const auto& file = files[i % 2];
            ASSERT_TRUE (engine->loadURLIntoTransport (juce::URL (file))) << "load " << i;
            EXPECT_EQ (engine->getCurrentTransportURL(), juce::URL (file)) << "load " << i;
            EXPECT_NEAR ((double) transport.getTotalLength(), rate, 2.0) << "one second at the engine's rate, load " << i;
            transport.setLooping (true);
            transport.start();
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2 * periodMicros)));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);   // the transport's notices
        }
        ASSERT_TRUE (transport.isPlaying());

        // The last file plays on, looped: heard in the last 0.2 s once its start has passed.
        const long until = driver.blocks.load() + 2 * (long) (rate / block);
        ASSERT_TRUE (pumpUntil ([&] { return driver.blocks.load() >= until; }, 20000)) << "the audio stalled";
        const double heard = engine_net::toneAmplitude (driver.last (0.2), fileTone, rate);
        std::printf ("[ loads ] %d loads over %ld blocks; the last file heard at %.3f\n", loads, driver.blocks.load(), heard);
        EXPECT_GT (heard, 0.25 * fileAmplitude) << "the file loaded last is heard";
        EXPECT_FALSE (driver.nonFinite.load());
    }
    transport.stop();
}
