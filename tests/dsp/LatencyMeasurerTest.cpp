// LatencyMeasurer against a synthetic echo path, and stats::RunCumulantor1D.
#include "LatencyMeasurer.h"
#include "RunCumulantor1D.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <vector>

namespace
{

/** Feeds the measurer's output back to its input after a fixed number of samples (at least
    one block), block by block as the engine does (input first, then output). */
struct EchoLoop
{
    EchoLoop (LatencyMeasurer& m, int delaySamples, int rate, int blockSize)
        : measurer (m), delay ((size_t) delaySamples, 0.0f), sampleRate (rate), n (blockSize)
    {
        jassert (delaySamples >= blockSize);
    }

    /** One block; returns what the measurer sent. */
    std::vector<float> block (bool echo = true)
    {
        std::vector<float> in ((size_t) n), out ((size_t) n);
        for (auto& x : in)
        {
            x = delay.front();
            delay.pop_front();
        }
        measurer.processInput (in.data(), sampleRate, n);
        measurer.processOutput (out.data(), n);
        for (float x : out)
            delay.push_back (echo ? x : 0.0f);
        return out;
    }

    LatencyMeasurer& measurer;
    std::deque<float> delay;
    int sampleRate, n;
};

} // namespace

TEST (LatencyMeasurer, FindsASyntheticEchoOf356SamplesAt48kHz)
{
    LatencyMeasurer m;
    ASSERT_GT (m.testSound.getNumSamples(), 0);
    m.reset();

    EchoLoop loop (m, 356, 48000, 256);
    for (int i = 0; i < 48000 * 4 / 256 && m.measureCount.load() < 4; ++i)
        loop.block();

    EXPECT_GE (m.measureCount.load(), 4);
    EXPECT_NEAR (m.latencyMs.load(), 356.0f * 1000.0f / 48000.0f, 1.0e-3f);   // 7.4167 ms
    EXPECT_NEAR (m.stats.mean, 7.41667f, 1.0e-4f);
}

TEST (LatencyMeasurer, EmbeddedTestSoundIsAtFullLevelFromItsFirstSample)
{
    LatencyMeasurer m;
    ASSERT_EQ (m.testSound.getNumChannels(), 1);
    EXPECT_EQ (m.testSound.getNumSamples(), 381);
    EXPECT_GT (std::abs (m.testSound.getSample (0, 0)), 0.99f);
}

TEST (LatencyMeasurer, TimeoutGivesMinusOneAndPlaysAgainOnTheNextBlock)
{
    LatencyMeasurer m;
    m.reset();
    EchoLoop loop (m, 356, 48000, 256);

    // Noise measurement, then the first sound.
    std::vector<float> sent;
    int blocks = 0;
    while (sent.empty() || sent[0] == 0.0f)
    {
        sent = loop.block (false);
        ASSERT_LT (++blocks, 100);
    }
    EXPECT_EQ (sent[0], m.testSound.getSample (0, 0));

    // Nothing comes back: after 3 s the timeout block is silent...
    int timeoutBlocks = 0;
    while (m.latencyMs.load() != -1.0f)
    {
        sent = loop.block (false);
        ASSERT_LT (++timeoutBlocks, 48000 * 4 / 256);
    }
    EXPECT_GE (timeoutBlocks * 256, 3 * 48000 - 512);
    for (float x : sent)
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (m.measureCount.load(), 1);

    // ...and the very next block sends the sound again from its start.
    sent = loop.block (false);
    EXPECT_EQ (sent[0], m.testSound.getSample (0, 0));
    EXPECT_EQ (sent[1], m.testSound.getSample (0, 1));
    EXPECT_EQ (m.measureCount.load(), 1);
}

TEST (LatencyMeasurer, DetectionAtTheFirstSampleOfTheNextBlockRecordsNothing)
{
    LatencyMeasurer m;
    m.reset();
    EchoLoop loop (m, 256, 48000, 256);   // the echo lands exactly at the next block's start

    for (int i = 0; i < 48000 * 2 / 256; ++i)
        loop.block();

    EXPECT_EQ (m.measureCount.load(), 1);
    EXPECT_EQ (m.stats.count, 0.0f);
    EXPECT_EQ (m.latencyMs.load(), 0.0f);
}

TEST (LatencyMeasurer, IdleUntilResetAndSilentWithoutASound)
{
    LatencyMeasurer idle;
    std::vector<float> out (256, 1.0f);
    idle.processInput (out.data(), 48000, 256);
    idle.processOutput (out.data(), 256);
    for (float x : out)
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (idle.state, LatencyMeasurer::idle);

    LatencyMeasurer empty { juce::AudioBuffer<float>() };
    empty.reset();
    EchoLoop loop (empty, 300, 48000, 256);
    for (int i = 0; i < 200; ++i)
        for (float x : loop.block())
            ASSERT_EQ (x, 0.0f);
}

//==============================================================================
TEST (RunCumulantor1D, FullWeightGivesThePlainMeanAndVariance)
{
    stats::RunCumulantor1D s;
    for (float x : { 1.0f, 2.0f, 3.0f, 6.0f })
        s.push (x);
    EXPECT_FLOAT_EQ (s.count, 4.0f);
    EXPECT_FLOAT_EQ (s.mean, 3.0f);
    EXPECT_FLOAT_EQ (s.variance, 3.5f);   // population variance of 1, 2, 3, 6
}

TEST (RunCumulantor1D, DecayFollowsRecentValuesAndBadInputIsIgnored)
{
    stats::RunCumulantor1D s;
    for (int i = 0; i < 50; ++i)
        s.pushWithDecay (10.0f, 0.75f);
    for (int i = 0; i < 40; ++i)
        s.pushWithDecay (20.0f, 0.75f);
    EXPECT_NEAR (s.mean, 20.0f, 0.01f);   // the old value's share is 0.75^40
    EXPECT_NEAR (s.count, 4.0f, 0.01f);   // w = 0.75 N settles at N = 4

    const auto before = s;
    s.push (std::numeric_limits<float>::quiet_NaN());
    s.push (1.0f, std::numeric_limits<float>::infinity());
    s.pushWithDecay (std::numeric_limits<float>::infinity(), 0.75f);
    EXPECT_EQ (s.mean, before.mean);
    EXPECT_EQ (s.variance, before.variance);
    EXPECT_EQ (s.count, before.count);

    s.reset();
    EXPECT_EQ (s.count, 0.0f);
    EXPECT_EQ (s.mean, 0.0f);
    EXPECT_EQ (s.variance, 0.0f);
}
