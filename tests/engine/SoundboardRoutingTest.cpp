// The soundboard in the engine's audio callback, fed by real sample files through the soundboard
// channel: where the send mix places it for one, two and more send channels (and what it drops
// past the send buffer), its level ramp in the send, the monitor with and without
// "sendsoundboardaudio", the monitoring delay's tail after a sample stopped, the meter of a
// silent soundboard, the mix-minus recording through the second group's delay, and the silence
// of a block in which no transport played.
//
// The test's thread is both the message thread (loading and starting samples) and the audio
// thread (it calls processBlock itself, block by block).
#include "EngineTestSupport.h"
#include "SoundboardChannelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using TA = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr float centre = 0.596f;   // the pan law's gain of a centred channel
// The DC file's levels: each channel its own, so a route shows which channel it carries.
constexpr float left = 0.5f, right = 0.25f;
// Blocks after play() before the levels are read: the transport's start and the first block's
// gain and pan ramps (from silence, from the centre) are over by then.
constexpr int settleBlocks = 3;

/** A stereo 48 kHz WAV file (32-bit float) in the folder, its samples from the function. */
juce::File writeStereoWav (const juce::File& folder, const juce::String& name, int length,
                           const std::function<float (int channel, int sample)>& content)
{
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::AudioBuffer<float> data (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            data.setSample (c, i, content (c, i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return {};
    writer->writeFromAudioSampleBuffer (data, 0, length);
    return file;
}

/** What a run of blocks left in the output, the send mix and the soundboard's own buffer. */
struct Capture
{
    std::vector<std::vector<float>> out, send, soundboard;
    std::vector<bool> playingAfter;   // per block: whether the watched sample still played after it

    static void append (std::vector<std::vector<float>>& to, const juce::AudioBuffer<float>& from, int channels, int n)
    {
        if ((int) to.size() < channels)
            to.resize ((size_t) channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                to[(size_t) c].push_back (c < from.getNumChannels() ? from.getSample (c, i) : 0.0f);
    }
};

constexpr int capturedSendChannels = 10;

/** Runs blocks of n samples with silent inputs through processBlock; beforeBlock (k) runs before
    block k. With a watched manager, records after each block whether it still played. */
void runBlocks (P& p, Capture& cap, int blocks, int n = block, const std::function<void (int)>& beforeBlock = {},
                const SamplePlaybackManager* watched = nullptr)
{
    const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, n);
    juce::MidiBuffer midi;
    auto& soundboard = *p.getSoundboardChannelProcessor();
    for (int k = 0; k < blocks; ++k)
    {
        if (beforeBlock)
            beforeBlock (k);
        buffer.clear();
        p.processBlock (buffer, midi);
        Capture::append (cap.out, buffer, p.getMainBusNumOutputChannels(), n);
        Capture::append (cap.send, TA::sendMix (p), capturedSendChannels, n);
        Capture::append (cap.soundboard, soundboard.soundboardBuffer, 2, n);
        cap.playingAfter.push_back (watched != nullptr && watched->isPlaying());
    }
}

size_t samplesOf (int blocks, int n = block) { return (size_t) blocks * (size_t) n; }

/** The indices of the samples whose magnitude is above the threshold. */
std::vector<size_t> samplesAbove (const std::vector<float>& x, float threshold)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            found.push_back (i);
    return found;
}

std::string listOf (const std::vector<size_t>& v)
{
    std::string s;
    for (size_t i = 0; i < v.size() && i < 8; ++i)
        s += (i > 0 ? ", " : "") + std::to_string (v[i]);
    return v.size() > 8 ? s + ", ..." : s;
}

/** An application engine with the given main input channel count and stereo outputs, prepared
    at 48 kHz; its first row takes every input. */
std::unique_ptr<P> makeEngineWithInputs (int inputs, int preparedBlock = block)
{
    auto p = makeEngine (Deliverable::application);
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (inputs);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (rate, preparedBlock);
    p->prepareToPlay (rate, preparedBlock);
    EXPECT_EQ (p->getMainBusNumInputChannels(), inputs);
    return p;
}
} // namespace

//==============================================================================

class SoundboardRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = home.dir.getChildFile ("samples");
        ASSERT_TRUE (folder.createDirectory());
    }

    /** Two seconds of DC: left on channel 0, right on channel 1. */
    juce::File dcFile (int length = 96000)
    {
        return writeStereoWav (folder, "dc-" + juce::String (length) + ".wav", length,
                               [] (int channel, int) { return channel == 0 ? left : right; });
    }

    /** Silence with one sample at `at`: left on channel 0, right on channel 1. */
    juce::File impulseFile (int at, int length)
    {
        return writeStereoWav (folder, "impulse-" + juce::String (at) + ".wav", length,
                               [at] (int channel, int i) { return i != at ? 0.0f : (channel == 0 ? left : right); });
    }

    /** Loads the file as a sample of the engine's soundboard and starts it, as a sample button
        does on the message thread. */
    static std::shared_ptr<SamplePlaybackManager> play (P& p, const juce::File& file)
    {
        auto sample = std::make_shared<SoundSample> (file.getFileNameWithoutExtension(), juce::URL (file));
        auto manager = p.getSoundboardChannelProcessor()->loadSample (sample);
        if (manager != nullptr)
        {
            manager->play();
            pumpMessages (20);   // the transport's start notice
        }
        return manager;
    }

    TempHome home;
    juce::File folder;
};

//==============================================================================
// The send mix: one channel (both at half the gain), two (the first group's pan stage), and
// three or more (a channel each after the rows, the metronome and the file when they are sent).

TEST_F (SoundboardRouting, SendMixPlacesTheSoundboardByTheSendLayout)
{
    struct Route { int channel; float fromLeft, fromRight; };
    struct Case
    {
        const char* name;
        int inputs;
        int mode;             // the send-channels parameter: 0 match the inputs, 1 mono, 2 stereo
        bool sendMetronome, sendFile;
        float gain;           // the soundboard level
        int panStart, panCount;
        float pan1, pan2;
        int narrowSendTo;     // > 0: the send buffer has only this many channels
        std::vector<Route> expected;   // every other send channel stays silent
    };
    const float half = 0.5f, c = centre;
    const std::vector<Case> cases {
        { "one send channel: each soundboard channel at half the gain", 2, 1, false, false, 1.0f, 0, 2, -1.0f, 1.0f, 0,
          { { 0, half, half } } },
        { "one send channel at gain 0.6", 2, 1, false, false, 0.6f, 0, 2, -1.0f, 1.0f, 0, { { 0, 0.3f, 0.3f } } },
        { "two send channels: hard-panned sides (the default)", 2, 2, false, false, 1.0f, 0, 2, -1.0f, 1.0f, 0,
          { { 0, 1.0f, 0.0f }, { 1, 0.0f, 1.0f } } },
        { "two send channels: both centred at gain 0.5", 2, 2, false, false, 0.5f, 0, 2, 0.0f, 0.0f, 0,
          { { 0, half * c, half * c }, { 1, half * c, half * c } } },
        { "two send channels, one destination: both into channel 0", 2, 2, false, false, 1.0f, 0, 1, -1.0f, 1.0f, 0,
          { { 0, 1.0f, 1.0f } } },
        { "two send channels, one destination at channel 1", 2, 2, false, false, 1.0f, 1, 1, -1.0f, 1.0f, 0,
          { { 1, 1.0f, 1.0f } } },
        // Four destinations would route channel by channel (no pan); at most two are used: panned.
        { "two send channels, four destinations asked: panned onto two", 2, 2, false, false, 1.0f, 0, 4, 0.0f, 0.0f, 0,
          { { 0, c, c }, { 1, c, c } } },
        { "matching a stereo input: after the row's two channels", 2, 0, false, false, 1.0f, 0, 2, -1.0f, 1.0f, 0,
          { { 2, 1.0f, 0.0f }, { 3, 0.0f, 1.0f } } },
        { "matching 4 inputs, metronome sent, file not: channels 5 and 6", 4, 0, true, false, 1.0f, 0, 2, -1.0f, 1.0f, 0,
          { { 5, 1.0f, 0.0f }, { 6, 0.0f, 1.0f } } },
        { "matching 4 inputs, file sent (two channels while none is loaded): 6 and 7", 4, 0, false, true, 1.0f, 0, 2, -1.0f,
          1.0f, 0, { { 6, 1.0f, 0.0f }, { 7, 0.0f, 1.0f } } },
        { "matching 4 inputs, metronome and file sent, gain 0.5: 7 and 8", 4, 0, true, true, 0.5f, 0, 2, -1.0f, 1.0f, 0,
          { { 7, half, 0.0f }, { 8, 0.0f, half } } },
        // A layout sized before "sendsoundboardaudio" was switched on (by another thread, within
        // the block) leaves the send buffer short of the soundboard's channels: the one past its
        // end is dropped, not written.
        { "matching 4 inputs, metronome sent, a send buffer of 6 channels: only 5", 4, 0, true, false, 1.0f, 0, 2, -1.0f,
          1.0f, 6, { { 5, 1.0f, 0.0f } } },
    };

    const auto file = dcFile();
    ASSERT_TRUE (file.existsAsFile());
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto p = makeEngineWithInputs (k.inputs);
        auto& soundboard = *p->getSoundboardChannelProcessor();
        setParam (*p, P::paramSendChannels, (float) k.mode);
        setParam (*p, P::paramSendMetAudio, k.sendMetronome ? 1.0f : 0.0f);   // sent, never switched on: no clicks
        setParam (*p, P::paramSendFileAudio, k.sendFile ? 1.0f : 0.0f);
        setParam (*p, P::paramSendSoundboardAudio, 1.0f);
        soundboard.setGain (k.gain);
        for (auto& g : soundboard.channelGroups)
        {
            g.params.panDestStart = k.panStart;
            g.params.panDestChannels = k.panCount;
            g.params.pan1 = k.pan1;
            g.params.pan2 = k.pan2;
        }

        Capture warm;
        runBlocks (*p, warm, 2);   // the layout's buffers are sized for the sent sources
        if (k.narrowSendTo > 0)
            TA::sendMix (*p).setSize (k.narrowSendTo, TA::sendMix (*p).getNumSamples());

        auto manager = play (*p, file);
        ASSERT_NE (manager, nullptr);
        Capture cap;
        runBlocks (*p, cap, settleBlocks + 4);
        if (k.narrowSendTo > 0)
            ASSERT_EQ (TA::sendMix (*p).getNumChannels(), k.narrowSendTo) << "the narrowed buffer was kept";

        const auto from = samplesOf (settleBlocks);
        for (int ch = 0; ch < capturedSendChannels; ++ch)
        {
            float expected = 0.0f;
            for (const auto& r : k.expected)
                if (r.channel == ch)
                    expected = r.fromLeft * left + r.fromRight * right;
            const auto& x = cap.send[(size_t) ch];
            for (size_t i = from; i < x.size(); i += 17)
                ASSERT_NEAR (x[i], expected, 1.0e-5f) << "send channel " << ch << ", sample " << i;
        }
    }
}

//==============================================================================
// A level change ramps the send over the next block from the last block's gain, then holds.

TEST_F (SoundboardRouting, LevelChangeRampsTheSendOverOneBlockThenHolds)
{
    struct Case { const char* name; int mode; int channel; float level; };   // level: the send channel at gain 1
    const std::vector<Case> cases {
        { "one send channel", 1, 0, 0.5f * (left + right) },
        { "by channel: the left one on send channel 2", 0, 2, left },
        { "by channel: the right one on send channel 3", 0, 3, right },
    };
    constexpr float from = 1.0f, to = 0.4f;
    constexpr int changeBlock = settleBlocks + 2;

    const auto file = dcFile();
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto p = makeEngineWithInputs (2);
        auto& soundboard = *p->getSoundboardChannelProcessor();
        setParam (*p, P::paramSendChannels, (float) k.mode);
        setParam (*p, P::paramSendSoundboardAudio, 1.0f);
        soundboard.setGain (from);
        auto manager = play (*p, file);
        ASSERT_NE (manager, nullptr);

        Capture cap;
        runBlocks (*p, cap, changeBlock + 3, block, [&] (int b) {
            if (b == changeBlock)
                soundboard.setGain (to);
        });

        const auto& x = cap.send[(size_t) k.channel];
        const auto at = samplesOf (changeBlock);
        for (size_t i = samplesOf (settleBlocks); i < at; ++i)
            ASSERT_NEAR (x[i], k.level * from, 1.0e-5f) << "flat before the change, sample " << i;
        for (int i = 0; i < block; ++i)
            ASSERT_NEAR (x[at + (size_t) i], k.level * (from + (to - from) * (float) i / block), 2.0e-5f)
                << "the ramp, sample " << i << " of the block";
        for (size_t i = at + block; i < x.size(); ++i)
            ASSERT_NEAR (x[i], k.level * to, 1.0e-5f) << "flat at the new level, sample " << i - at - block << " after the ramp";
    }
}

//==============================================================================
// "sendsoundboardaudio" off: nothing of the soundboard is sent in any layout; the monitor still
// plays it at its destinations.

TEST_F (SoundboardRouting, UnsentSoundboardStaysOutOfTheSendAndIsStillMonitored)
{
    struct Case { const char* name; int mode; float gain; int monStart, monCount; float out0Left, out0Right, out1Left, out1Right; };
    const std::vector<Case> cases {
        { "matching the inputs, monitored hard left and right", 0, 1.0f, 0, 2, 1.0f, 0.0f, 0.0f, 1.0f },
        { "mono send, monitored at gain 0.5", 1, 0.5f, 0, 2, 0.5f, 0.0f, 0.0f, 0.5f },
        { "stereo send, both monitored on output 1", 2, 1.0f, 1, 1, 0.0f, 0.0f, 1.0f, 1.0f },
    };

    const auto file = dcFile();
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto p = makeEngineWithInputs (2);
        auto& soundboard = *p->getSoundboardChannelProcessor();
        setParam (*p, P::paramSendChannels, (float) k.mode);
        setParam (*p, P::paramSendSoundboardAudio, 0.0f);
        soundboard.setGain (k.gain);
        soundboard.setMonitorDestStartAndCount (k.monStart, k.monCount);
        auto manager = play (*p, file);
        ASSERT_NE (manager, nullptr);

        Capture cap;
        runBlocks (*p, cap, settleBlocks + 4);
        for (int ch = 0; ch < capturedSendChannels; ++ch)
            EXPECT_EQ (samplesAbove (cap.send[(size_t) ch], 0.0f).size(), 0u) << "send channel " << ch;

        const float expected[2] = { k.out0Left * left + k.out0Right * right, k.out1Left * left + k.out1Right * right };
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = samplesOf (settleBlocks); i < cap.out[(size_t) ch].size(); i += 13)
                ASSERT_NEAR (cap.out[(size_t) ch][i], expected[ch], 1.0e-5f) << "output " << ch << ", sample " << i;
    }
}

//==============================================================================
// With its monitoring delay on, the soundboard is monitored in every block, also once nothing
// plays: a sample that stopped still has its delayed tail come out of the output.

TEST_F (SoundboardRouting, DelayedTailOfAStoppedSampleStillReachesTheOutput)
{
    struct Case { const char* name; bool delayOn; float ms; int samples; };
    const std::vector<Case> cases {
        { "delay 200 ms: the impulse comes out after the sample ended", true, 200.0f, 9600 },
        { "delay off: the impulse comes out at once", false, 200.0f, 0 },
    };
    constexpr int impulseAt = 1000, fileLength = 4800;   // the file ends long before 200 ms
    const auto file = impulseFile (impulseAt, fileLength);

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto p = makeEngineWithInputs (2);
        auto& soundboard = *p->getSoundboardChannelProcessor();
        soundboard.setMonitorDelayParams ({ k.delayOn, k.ms });
        Capture warm;
        runBlocks (*p, warm, 4);   // the delay fades in (and takes its length) while nothing plays

        auto manager = play (*p, file);
        ASSERT_NE (manager, nullptr);
        Capture cap;
        const int blocks = (impulseAt + 9600 + fileLength) / block + 4;
        runBlocks (*p, cap, blocks, block, {}, manager.get());

        const auto rendered = samplesAbove (cap.soundboard[0], 1.0e-6f);
        ASSERT_EQ (rendered.size(), 1u) << "the impulse rendered once: " << listOf (rendered);
        const size_t undelayed = rendered[0];
        ASSERT_NEAR (cap.soundboard[0][undelayed], left, 1.0e-6f);
        const size_t expectedAt = undelayed + (size_t) k.samples;

        const float levels[2] = { left, right };
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("output " + std::to_string (ch));
            const auto heard = samplesAbove (cap.out[(size_t) ch], 1.0e-6f);
            ASSERT_EQ (heard.size(), 1u) << "heard once: " << listOf (heard) << ", expected at " << expectedAt;
            EXPECT_EQ (heard[0], expectedAt);
            EXPECT_NEAR (cap.out[(size_t) ch][heard[0]], levels[ch], 1.0e-5f);
        }

        if (k.delayOn)
        {
            // The tail's block comes after the sample ended: it played no more, rendered nothing.
            const int tailBlock = (int) (expectedAt / block);
            ASSERT_LT (tailBlock, (int) cap.playingAfter.size());
            EXPECT_FALSE (cap.playingAfter[(size_t) tailBlock - 1]) << "the sample stopped before the tail's block";
            EXPECT_TRUE (cap.playingAfter[0]) << "it played at first";
            EXPECT_EQ (samplesAbove (std::vector<float> (cap.soundboard[0].begin() + (long) samplesOf (tailBlock),
                                                         cap.soundboard[0].begin() + (long) samplesOf (tailBlock + 1)),
                                     0.0f).size(), 0u)
                << "nothing rendered in the tail's block";
        }
    }
}

//==============================================================================
// A soundboard with nothing playing: with its monitoring delay off it is left out of the block
// (nothing heard, nothing sent, its meter not measured), also in blocks shorter than its buffer;
// with the delay on it runs (its meter measures the silence).

TEST_F (SoundboardRouting, SilentSoundboardIsMeteredOnlyWithItsMonitoringDelayOn)
{
    struct Case { const char* name; bool delayOn; int n; };
    const std::vector<Case> cases {
        { "delay off, blocks of the prepared size", false, block },
        { "delay off, blocks of 64 after preparing 128", false, 64 },
        { "delay on, blocks of 64 after preparing 128", true, 64 },
        { "delay on", true, block },
    };
    // A short file that ends by itself: the meter holds its level afterwards.
    const auto file = dcFile (2400);

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto p = makeEngineWithInputs (2);
        auto& soundboard = *p->getSoundboardChannelProcessor();
        auto& meter = soundboard.getMeterSource();
        setParam (*p, P::paramSendSoundboardAudio, 1.0f);
        soundboard.setMonitorDelayParams ({ k.delayOn, 5.0f });
        auto manager = play (*p, file);
        ASSERT_NE (manager, nullptr);

        Capture played;
        runBlocks (*p, played, 2400 / k.n + 4, k.n);   // to the end, its fade-out and one block more
        ASSERT_FALSE (manager->isPlaying());
        // With the delay on, its 5 ms tail plays out first.
        Capture tail;
        runBlocks (*p, tail, 10 * block / k.n, k.n);

        const float rmsBefore = meter.getRMSLevel (0);
        ASSERT_GT (rmsBefore, 0.01f) << "the meter has the sample's level";
        meter.resetNewDataFlag();
        Capture cap;
        runBlocks (*p, cap, 8, k.n);

        EXPECT_EQ (meter.checkNewDataFlag(), k.delayOn) << "measured";
        if (k.delayOn)
            EXPECT_LT (meter.getRMSLevel (0), rmsBefore) << "the silence measured";
        else
            EXPECT_EQ (meter.getRMSLevel (0), rmsBefore) << "untouched";
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (samplesAbove (cap.out[(size_t) ch], 0.0f).size(), 0u) << "output " << ch;
        for (int ch = 0; ch < capturedSendChannels; ++ch)
            EXPECT_EQ (samplesAbove (cap.send[(size_t) ch], 0.0f).size(), 0u) << "send channel " << ch;
    }
}

//==============================================================================
// A block in which no transport played: renderBlock says so and the block is silent, also when
// the buffer is longer than the block and held other audio before.

TEST_F (SoundboardRouting, RenderBlockWithoutAPlayingTransportIsSilent)
{
    enum State { nothingLoaded, loadedNotStarted, playedToItsEnd };
    struct Case { const char* name; State state; int n; };
    const std::vector<Case> cases {
        { "nothing loaded", nothingLoaded, block },
        { "nothing loaded, 64 of 128", nothingLoaded, 64 },
        { "loaded, not started", loadedNotStarted, block },
        { "loaded, not started, 64 of 128", loadedNotStarted, 64 },
        { "played to its end", playedToItsEnd, block },
        { "played to its end, 64 of 128", playedToItsEnd, 64 },
    };
    const auto file = dcFile (2400);

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto p = makeEngineWithInputs (2);
        auto& soundboard = *p->getSoundboardChannelProcessor();
        std::shared_ptr<SamplePlaybackManager> manager;
        if (k.state != nothingLoaded)
        {
            manager = soundboard.loadSample (std::make_shared<SoundSample> ("dc", juce::URL (file)));
            ASSERT_NE (manager, nullptr);
        }
        if (k.state == playedToItsEnd)
        {
            manager->play();
            Capture played;
            runBlocks (*p, played, 2400 / block + 4);
            ASSERT_FALSE (manager->isPlaying());
            ASSERT_GT (samplesAbove (played.soundboard[0], 0.0f).size(), 2000u) << "it played";
        }

        auto& buffer = soundboard.soundboardBuffer;
        ASSERT_GE (buffer.getNumSamples(), block);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.75f, buffer.getNumSamples());   // stale audio

        EXPECT_FALSE (soundboard.renderBlock (k.n));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < k.n; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "channel " << c << ", sample " << i;
    }
}

//==============================================================================
// The mix-minus recording carries the soundboard through the second group's monitoring delay at
// the soundboard gain times the output level: delayed exactly once by the delay, as the output
// is by the first group's. Were one group used for both passes, its delay line would take in
// every block twice and both would come out at the wrong places, and more than once.

TEST_F (SoundboardRouting, MixMinusRecordingHoldsTheSoundboardDelayedOnceByItsMonitoringDelay)
{
    struct Case { const char* name; bool delayOn; float ms; int samples; };
    const std::vector<Case> cases {
        { "delay 10 ms", true, 10.0f, 480 },
        { "delay 25 ms", true, 25.0f, 1200 },
        { "delay off", false, 10.0f, 0 },
    };
    constexpr int impulseAt = 1000, fileLength = 4800;
    constexpr float gain = 0.8f;
    const auto file = impulseFile (impulseAt, fileLength);

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto p = makeEngineWithInputs (2);
        auto& soundboard = *p->getSoundboardChannelProcessor();
        soundboard.setGain (gain);
        soundboard.setMonitorDelayParams ({ k.delayOn, k.ms });
        setParam (*p, P::paramWet, 0.5f);
        const float wet = paramValue (*p, P::paramWet);
        ASSERT_NEAR (wet, 0.5f, 1.0e-3f);
        Capture warm;
        runBlocks (*p, warm, 4);   // the output's delay fades in, the output level settles

        const auto takes = home.dir.getChildFile ("takes-" + juce::String (k.samples));
        ASSERT_TRUE (takes.createDirectory());
        p->setDefaultRecordingOptions (4);   // the mix without oneself only
        p->setDefaultRecordingFormat (P::FileFormatWAV);
        p->setDefaultRecordingBitsPerSample (24);
        juce::URL mainFile;
        ASSERT_TRUE (p->startRecordingToFile (juce::URL (takes), "take.wav", mainFile)) << p->getLastErrorMessage();

        // Recorded from here: the recording's own delay fades in over the first blocks.
        Capture cap;
        runBlocks (*p, cap, 4);
        auto manager = play (*p, file);
        ASSERT_NE (manager, nullptr);
        runBlocks (*p, cap, (impulseAt + k.samples) / block + 8);
        p->stopRecordingToFile();
        const int recordedBlocks = (int) cap.playingAfter.size();

        const auto rendered = samplesAbove (cap.soundboard[0], 1.0e-6f);
        ASSERT_EQ (rendered.size(), 1u) << listOf (rendered);
        const size_t expectedAt = rendered[0] + (size_t) k.samples;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto recorded = mainFile.getLocalFile();
        EXPECT_EQ (recorded.getFileName(), "take-MIXMINUS.wav");
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recorded));
        ASSERT_NE (reader, nullptr) << recorded.getFullPathName();
        ASSERT_EQ (reader->numChannels, 2u);
        ASSERT_EQ (reader->lengthInSamples, (juce::int64) samplesOf (recordedBlocks));
        juce::AudioBuffer<float> take (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&take, 0, take.getNumSamples(), 0, true, true));

        const float levels[2] = { left, right };
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch));
            std::vector<float> x (take.getReadPointer (ch), take.getReadPointer (ch) + take.getNumSamples());
            const auto inTake = samplesAbove (x, 1.0e-4f);
            ASSERT_EQ (inTake.size(), 1u) << "recorded once: " << listOf (inTake) << ", expected at " << expectedAt;
            EXPECT_EQ (inTake[0], expectedAt);
            EXPECT_NEAR (x[inTake[0]], levels[ch] * gain * wet, 1.0e-4f) << "at the gain times the output level";

            const auto heard = samplesAbove (cap.out[(size_t) ch], 1.0e-6f);
            ASSERT_EQ (heard.size(), 1u) << "heard once: " << listOf (heard);
            EXPECT_EQ (heard[0], expectedAt) << "the output's delay, the first group's";
            EXPECT_NEAR (cap.out[(size_t) ch][heard[0]], levels[ch] * gain * wet, 1.0e-5f);
        }
    }
}
