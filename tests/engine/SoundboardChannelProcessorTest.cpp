// SoundboardChannelProcessor: its two groups stay equal, its monitoring delay, its mixer.
#include "SoundboardChannelProcessor.h"
#include "SoundboardProcessor.h"
#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** A second of stereo silence at 48 kHz as a WAV file. */
juce::File writeSilentWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The factory's smart pointer is released into a plain OutputStream pointer because
    // createWriterFor takes a raw stream, which out still owns at this point.
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 48000.0, 2, 16, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was created owns the stream and deletes it, so out must let go or the
        // stream would be deleted twice. If creation failed, out keeps the stream and frees it.
        out.release();
        juce::AudioBuffer<float> block (2, 48000);
        block.clear();
        // 48000 frames at 48000 Hz make the one second. The writer completes the WAV header when
        // it is destroyed on return, so the caller gets a finished file.
        writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    }
    return file;
}

/** Another instance's edit of the file: a board of that name, written by a model of its own. */
void writeBoardElsewhere (const juce::File& folder, const juce::String& boardName)
{
    // This second model lives only for this call and shares nothing with the channel's model but
    // the folder, so the channel can learn of the new board only by reading the file again.
    SoundboardProcessor other (nullptr, folder);
    other.addSoundboard (boardName);
}
} // namespace

TEST (SoundboardChannelProcessor, KeepsOneModelAndRereadsItsFileOnlyWhileNothingIsLoaded)
{
    const auto folder = makeUniqueTempFolder ("quorvane-soundboard-model");
    SoundboardChannelProcessor channel;
    EXPECT_EQ (channel.getSoundboardProcessorIfCreated(), nullptr);

    auto& model = channel.getSoundboardProcessor (folder);
    EXPECT_EQ (channel.getSoundboardProcessorIfCreated(), &model);
    model.addSoundboard ("Mine");
    const auto sample = model.addSoundSample ("Silence", writeSilentWav (folder.getChildFile ("silence.wav")).getFullPathName());
    ASSERT_NE (sample, nullptr);

    // Nothing loaded: a later panel sees another instance's edit.
    writeBoardElsewhere (folder, "Theirs");
    // The address must stay the same because model is a reference held across these calls; only
    // the contents are refreshed. "Mine" stays at index 0 and "Theirs" follows at index 1.
    EXPECT_EQ (&channel.getSoundboardProcessor (folder), &model);
    ASSERT_EQ (model.soundboards.size(), 2u);
    EXPECT_EQ (model.soundboards[1].name, "Theirs");

    // A loaded sample keeps the records it plays: no re-read.
    const auto record = model.soundboards[0].samples.at (0);
    ASSERT_NE (channel.loadSample (record), nullptr);
    writeBoardElsewhere (folder, "Later");
    EXPECT_EQ (&channel.getSoundboardProcessor (folder), &model);
    // The file has gained "Later", but the loaded sample blocks the re-read, so the model still
    // holds two boards and the very same record object. That object is also the key that finds its
    // playback manager.
    EXPECT_EQ (model.soundboards.size(), 2u);
    EXPECT_EQ (model.soundboards[0].samples.at (0), record);
    EXPECT_NE (channel.getPlaybackManager (record.get()), nullptr);
    folder.deleteRecursively();
}

TEST (SoundboardChannelProcessor, NewChannelHasTwoStereoSoundboardGroups)
{
    SoundboardChannelProcessor channel;
    for (const auto& group : channel.channelGroups)
    {
        EXPECT_EQ (group.params.name, "Soundboard");
        EXPECT_EQ (group.params.numChannels, 2);
    }
    EXPECT_EQ (channel.lastSendGain, 0.0f);
    // Constructing a channel names the reader thread but does not start it.
    EXPECT_FALSE (channel.readThread.isThreadRunning());
    EXPECT_EQ (channel.readThread.getThreadName(), "soundboard audio file reader");
}

TEST (SoundboardChannelProcessor, SettersWriteBothGroups)
{
    SoundboardChannelProcessor channel;
    channel.setGain (0.4f);
    channel.setMonitorLevel (0.6f);
    // A gain that is not a number is ignored, so the earlier 0.4 must survive in both groups. The
    // delay time below treats such a value differently: it becomes 0.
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
    // The delay in samples depends on the sample rate, so the groups get theirs before the delay
    // is set: 10 ms at 48000 Hz gives 480 samples.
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
    // Start is held to 0..63 and count to 1..64, each on its own: 4+70 becomes 4+64, with the
    // count not shortened to fit the start, and 80+1 becomes 63+1.
    const Case cases[] = { { 2, 2, 2, 2 }, { 0, 0, 0, 1 }, { 4, 70, 4, 64 }, { -3, -1, 0, 1 }, { 80, 1, 63, 1 }, { 0, 64, 0, 64 } };
    for (const auto& c : cases)
    {
        channel.setMonitorDestStartAndCount (c.start, c.count);
        const auto [start, count] = channel.getMonitorDestStartAndCount();
        EXPECT_EQ (start, c.expectedStart) << c.start << "+" << c.count;
        EXPECT_EQ (count, c.expectedCount) << c.start << "+" << c.count;
        // The getter returns a single pair, so each group is checked directly to catch one that
        // was left behind.
        for (int i = 0; i < 2; ++i)
        {
            const auto& group = channel.channelGroups[i];
            EXPECT_EQ (group.params.monDestStart, c.expectedStart) << "group " << i;
            EXPECT_EQ (group.params.monDestChannels, c.expectedCount) << "group " << i;
            // The delay was set once before the loop, so every change of destination must leave it
            // running at 5 ms, which is 240 samples at 48000 Hz.
            EXPECT_TRUE (group.monitorDelayActive.load()) << "group " << i;
            EXPECT_DOUBLE_EQ (group.monitorDelaySamples.load(), 240.0) << "group " << i;
        }
    }
}
