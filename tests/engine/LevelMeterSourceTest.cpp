// foleys::LevelMeterSource: measuring, hold, clip, reduction, resizing and decay.
#include "LevelMeterSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Every sample of every channel holds the same value, so the block's peak and its RMS both equal
// the magnitude of that value and a test can expect exact figures.
juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}
} // namespace

TEST (LevelMeterSource, ResizeIsBoundedAndNewChannelsStartSilent)
{
    foleys::LevelMeterSource meter;
    meter.resize (2, 10);
    meter.measureBlock (constant (2, 64, 0.5f));
    EXPECT_FLOAT_EQ (meter.getMaxLevel (1), 0.5f);

    meter.resize (4, 10);   // growing keeps the old channels and clears the new ones
    EXPECT_FLOAT_EQ (meter.getMaxLevel (1), 0.5f);
    EXPECT_EQ (meter.getMaxLevel (3), 0.0f);
    EXPECT_EQ (meter.getReductionLevel (3), 1.0f);

    // Both arguments are out of range: the channel count is cut to maxChannels, and a window of 0
    // becomes 1 so that there is still one block to average over.
    meter.resize (100000, 0);
    EXPECT_EQ (meter.getNumChannels(), foleys::LevelMeterSource::maxChannels);
    EXPECT_EQ (meter.getRmsWindow(), 1);
    // A negative count ends as no channels at all, which puts even index 0 out of range for the
    // read below.
    meter.resize (-3, 5);
    EXPECT_EQ (meter.getNumChannels(), 0);
    EXPECT_EQ (meter.getMaxLevel (0), 0.0f);   // outside the source: silence
}

TEST (LevelMeterSource, PeakRmsMaxOverallAndClip)
{
    foleys::LevelMeterSource meter;
    // With a window of one block the RMS is that of the latest block alone, with no earlier
    // silence averaged in.
    meter.resize (3, 1);
    juce::AudioBuffer<float> b (2, 100);   // fewer channels than the meter: the third stays silent
    for (int i = 0; i < 100; ++i)
    {
        // The alternating sign gives a mean of 0 but a peak and an RMS of 0.5, so averaging
        // without squaring would be noticed.
        b.setSample (0, i, (i % 2) ? 0.5f : -0.5f);
        // A single sample above full scale in a silent block is enough to set both the peak and
        // the clip flag.
        b.setSample (1, i, i == 50 ? 1.5f : 0.0f);
    }
    meter.measureBlock (b);

    EXPECT_FLOAT_EQ (meter.getMaxLevel (0), 0.5f);
    EXPECT_FLOAT_EQ (meter.getRMSLevel (0), 0.5f);
    EXPECT_FALSE (meter.getClipFlag (0));
    EXPECT_FLOAT_EQ (meter.getMaxLevel (1), 1.5f);
    EXPECT_TRUE (meter.getClipFlag (1));
    EXPECT_EQ (meter.getMaxLevel (2), 0.0f);

    // A quieter block lowers neither the overall maximum nor the clip flag: both stay until they
    // are cleared explicitly.
    meter.measureBlock (constant (2, 100, 0.1f));
    EXPECT_FLOAT_EQ (meter.getMaxOverallLevel (1), 1.5f);
    EXPECT_TRUE (meter.getClipFlag (1));
    meter.clearAllClipFlags();
    EXPECT_FALSE (meter.getClipFlag (1));
    // This clears the held peak of the channel along with its overall maximum; clearing the clip
    // flags above left both alone.
    meter.clearMaxNum (1);
    EXPECT_EQ (meter.getMaxOverallLevel (1), 0.0f);
    EXPECT_EQ (meter.getMaxLevel (1), 0.0f);
}

TEST (LevelMeterSource, TheHeldPeakFollowsTheSignalOnceTheHoldIsOver)
{
    foleys::LevelMeterSource held, unheld;
    held.resize (1, 1);
    unheld.resize (1, 1);
    // Without a hold the second block's 0.2 replaces 0.9 at once, while the other meter keeps its
    // default hold, which has to outlast the two calls. The overall maximum does not depend on the
    // hold.
    unheld.setMaxHoldMS (0);
    for (auto* meter : { &held, &unheld })
    {
        meter->measureBlock (constant (1, 64, 0.9f));
        meter->measureBlock (constant (1, 64, 0.2f));
    }
    EXPECT_FLOAT_EQ (held.getMaxLevel (0), 0.9f);
    EXPECT_FLOAT_EQ (unheld.getMaxLevel (0), 0.2f);
    EXPECT_FLOAT_EQ (unheld.getMaxOverallLevel (0), 0.9f);
}

TEST (LevelMeterSource, RmsIsAveragedOverTheWindow)
{
    foleys::LevelMeterSource meter;
    meter.resize (1, 4);
    // The other three blocks of the window still count as silence: sqrt ((1 + 0 + 0 + 0) / 4) =
    // 0.5.
    meter.measureBlock (constant (1, 64, 1.0f));
    EXPECT_NEAR (meter.getRMSLevel (0), 0.5f, 1e-6f);   // a quarter of the way in mean square
    for (int i = 0; i < 100; ++i)
        meter.measureBlock (constant (1, 64, 1.0f));
    EXPECT_NEAR (meter.getRMSLevel (0), 1.0f, 1e-4f);
}

TEST (LevelMeterSource, ReductionIsLimitedAndBadSamplesShowNoNaN)
{
    foleys::LevelMeterSource meter;
    meter.resize (2, 1);
    meter.setReductionLevel (0, 0.25f);
    // Reduction is a gain factor where 1 means none, so 3.0 is limited to 1.
    meter.setReductionLevel (1, 3.0f);
    meter.setReductionLevel (5, 0.1f);   // outside: ignored
    EXPECT_EQ (meter.getReductionLevel (0), 0.25f);
    EXPECT_EQ (meter.getReductionLevel (1), 1.0f);
    // NaN does not leave the earlier 0.25 in place but returns the channel to no reduction.
    meter.setReductionLevel (0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (meter.getReductionLevel (0), 1.0f);

    auto b = constant (2, 16, std::numeric_limits<float>::quiet_NaN());
    meter.measureBlock (b);
    EXPECT_TRUE (std::isfinite (meter.getRMSLevel (0)));
    EXPECT_TRUE (std::isfinite (meter.getMaxLevel (0)));

    // A suspended meter ignores the block. The NaN block before it only promised some finite
    // level, so the check is that 0.7 did not arrive.
    meter.setSuspended (true);
    meter.measureBlock (constant (2, 16, 0.7f));
    EXPECT_NE (meter.getMaxLevel (1), 0.7f);
}

TEST (LevelMeterSource, LevelsFallWhenNothingIsMeasured)
{
    foleys::LevelMeterSource meter;
    meter.resize (1, 1);
    meter.measureBlock (constant (1, 64, 0.8f));
    meter.setReductionLevel (0, 0.5f);
    meter.decayIfNeeded();
    EXPECT_FLOAT_EQ (meter.getMaxLevel (0), 0.8f);   // fresh data: nothing falls

    // The wait has to exceed decayAfterMs since the last measurement; the extra 50 ms is margin.
    // One call then drops the levels to exactly 0 and the reduction to its resting value of 1.
    std::this_thread::sleep_for (std::chrono::milliseconds (foleys::LevelMeterSource::decayAfterMs + 50));
    meter.decayIfNeeded();
    EXPECT_EQ (meter.getMaxLevel (0), 0.0f);
    EXPECT_EQ (meter.getRMSLevel (0), 0.0f);
    EXPECT_EQ (meter.getReductionLevel (0), 1.0f);
}
