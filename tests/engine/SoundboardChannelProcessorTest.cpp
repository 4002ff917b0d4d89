// SoundboardChannelProcessor: its two groups stay equal, its monitoring delay, its mixer.
#include "SoundboardChannelProcessor.h"

#include <gtest/gtest.h>

#include <limits>

TEST (SoundboardChannelProcessor, NewChannelHasTwoStereoSoundboardGroups)
{
    SoundboardChannelProcessor channel;
    for (const auto& group : channel.channelGroups)
    {
        EXPECT_EQ (group.params.name, "Soundboard");
        EXPECT_EQ (group.params.numChannels, 2);
    }
    EXPECT_EQ (channel.lastSendGain, 0.0f);
    EXPECT_FALSE (channel.readThread.isThreadRunning());
    EXPECT_EQ (channel.readThread.getThreadName(), "soundboard audio file reader");
}

TEST (SoundboardChannelProcessor, SettersWriteBothGroups)
{
    SoundboardChannelProcessor channel;
    channel.setGain (0.4f);
    channel.setMonitorLevel (0.6f);
    channel.setGain (std::numeric_limits<float>::quiet_NaN());
    for (const auto& group : channel.channelGroups)
    {
        EXPECT_EQ (group.params.gain, 0.4f);
        EXPECT_EQ (group.params.monitorLevel, 0.6f);
    }
    EXPECT_EQ (channel.getGain(), 0.4f);
    EXPECT_EQ (channel.getMonitorLevel(), 0.6f);
}

TEST (SoundboardChannelProcessor, MonitorDelayReachesBothGroupsAtTheirRate)
{
    SoundboardChannelProcessor channel;
    for (auto& group : channel.channelGroups)
        group.init (48000.0);

    channel.setMonitorDelayParams ({ true, 10.0f });
    for (auto& group : channel.channelGroups)
    {
        EXPECT_TRUE (group.params.monitorDelayParams.enabled);
        EXPECT_DOUBLE_EQ (group.monitorDelaySamples.load(), 480.0);
        EXPECT_TRUE (group.monitorDelayActive.load());
    }
    EXPECT_TRUE (channel.getMonitorDelayParams().enabled);

    // A time that is not a number counts as 0; switching off keeps both equal.
    channel.setMonitorDelayParams ({ false, std::numeric_limits<float>::quiet_NaN() });
    for (auto& group : channel.channelGroups)
    {
        EXPECT_FALSE (group.monitorDelayActive.load());
        EXPECT_EQ (group.params.monitorDelayParams.delayTimeMs, 0.0f);
    }
}

TEST (SoundboardChannelProcessor, MonitorDestinationIsLimitedOnBothGroupsAndKeepsTheDelayOn)
{
    SoundboardChannelProcessor channel;
    for (auto& group : channel.channelGroups)
        group.init (48000.0);
    channel.setMonitorDelayParams ({ true, 5.0f });

    struct Case { int start, count, expectedStart, expectedCount; };
    const Case cases[] = { { 2, 2, 2, 2 }, { 0, 0, 0, 1 }, { 4, 70, 4, 64 }, { -3, -1, 0, 1 }, { 80, 1, 63, 1 }, { 0, 64, 0, 64 } };
    for (const auto& c : cases)
    {
        channel.setMonitorDestStartAndCount (c.start, c.count);
        const auto [start, count] = channel.getMonitorDestStartAndCount();
        EXPECT_EQ (start, c.expectedStart) << c.start << "+" << c.count;
        EXPECT_EQ (count, c.expectedCount) << c.start << "+" << c.count;
        for (int i = 0; i < 2; ++i)
        {
            const auto& group = channel.channelGroups[i];
            EXPECT_EQ (group.params.monDestStart, c.expectedStart) << "group " << i;
            EXPECT_EQ (group.params.monDestChannels, c.expectedCount) << "group " << i;
            EXPECT_TRUE (group.monitorDelayActive.load()) << "group " << i;
            EXPECT_DOUBLE_EQ (group.monitorDelaySamples.load(), 240.0) << "group " << i;
        }
    }
}
