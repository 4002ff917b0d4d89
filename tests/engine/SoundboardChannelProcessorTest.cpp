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
