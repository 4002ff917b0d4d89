// TeskAudio::ChannelGroup: gain and pan ramps, pan law, polarity, effect switching, the
// monitoring delay and the reverb sends.
#include "DspTestHelpers.h"

#include "ChannelGroup.h"
#include "MapUI.h"

#include <gtest/gtest.h>

#include <vector>

using TeskAudio::ChannelGroup;

namespace
{

/** Runs processMonitor block by block over a mono signal into one destination channel. */
std::vector<float> monitorRun (ChannelGroup& g, const std::vector<float>& signal, int blockSize)
{
    // No ProcessState is passed, so the gain, pan and delay history stay in g and a second call
    // carries on where the first ended. blockSize must be above zero, or the loop would not
    // advance.
    std::vector<float> out;
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        // The last block may be shorter: 4096 samples in blocks of 7 end with a block of one
        // sample.
        const int n = (int) std::min ((size_t) blockSize, signal.size() - start);
        juce::AudioBuffer<float> src (1, n), dest (1, n);
        src.copyFrom (0, 0, signal.data() + start, n);
        dest.clear();
        g.processMonitor (src, 0, dest, 0, 1, n, 1.0f);
        out.insert (out.end(), dest.getReadPointer (0), dest.getReadPointer (0) + n);
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so the group starts with default params and no
// gain or pan history.
struct ChannelGroupTest : ::testing::Test
{
    // The buffer's memory is uninitialised until this clear. Its 8192 samples also set the longest
    // block that the tests can pass along with it.
    void SetUp() override { silent.clear(); }

    std::vector<float> monitor (const std::vector<float>& signal, int blockSize)
    {
        return monitorRun (group, signal, blockSize);
    }

    void enableDelay (float ms)
    {
        // The parameters go in before init, because init prepares the delay line and works out its
        // length in samples from them.
        group.params.monitorDelayParams = { true, ms };
        group.init (48000.0);
    }

    ChannelGroup group;
    juce::AudioBuffer<float> silent { 1, 8192 };
};

std::vector<float> ones (int n) { return std::vector<float> ((size_t) n, 1.0f); }

// position must lie below n, as the write is not range-checked.
std::vector<float> impulseAt (int n, int position)
{
    std::vector<float> v ((size_t) n, 0.0f);
    v[(size_t) position] = 1.0f;
    return v;
}

std::vector<int> nonZeroPositions (const std::vector<float>& v)
{
    // The 1.0e-6 threshold ignores rounding residue, so an exact integer delay leaves a single
    // position in the result. Any smearing over neighbouring samples would add more.
    std::vector<int> positions;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs (v[i]) > 1.0e-6f)
            positions.push_back ((int) i);
    return positions;
}

} // namespace

//==============================================================================
TEST_F (ChannelGroupTest, GainRampsFromThePreviousBlocksValueInTinyBlocks)
{
    group.init (48000.0);

    for (int n : { 1, 2, 3, 5, 64 })
    {
        // Declared inside the size loop, so each block size starts from silence while its six
        // steps share one history.
        ChannelGroup::ProcessState state;   // a new group's state: last gain 0
        auto block = [&] (float gain, bool muted, bool invert)
        {
            // The three settings combine into one signed target gain: 0 when muted, -gain when
            // inverted, otherwise gain. That is why a mute or a polarity flip ramps like a level
            // change.
            group.params.gain = gain;
            group.params.muted = muted;
            group.params.invertPolarity = invert;
            auto src = dsptest::constantBuffer (1, n, 1.0f);
            auto dest = dsptest::silence (1, n);
            group.processBlock (src, dest, 0, 1, silent, n, 1.0f, &state);
            return std::vector<float> (dest.getReadPointer (0), dest.getReadPointer (0) + n);
        };

        // "from" repeats the previous step's "to", since each block starts at the gain where the
        // last one was heading.
        struct Step { float gain; bool muted; bool invert; float from; float to; };
        const Step steps[] = {
            { 1.0f,  false, false, 0.0f, 1.0f },   // a new group fades in from silence
            { 1.0f,  false, false, 1.0f, 1.0f },   // then holds
            { 0.5f,  false, false, 1.0f, 0.5f },   // a level change ramps from the last value
            { 0.5f,  false, true,  0.5f, -0.5f },  // polarity flips through zero
            { 0.5f,  true,  true,  -0.5f, 0.0f },  // a mute fades to silence
            { 0.5f,  true,  false, 0.0f, 0.0f },
        };

        for (size_t s = 0; s < std::size (steps); ++s)
        {
            const auto out = block (steps[s].gain, steps[s].muted, steps[s].invert);
            // The ramp divides by n, so the target is not reached inside the block but at the next
            // block's first sample. With n = 5, the step from 1 to 0.5 gives 1, 0.9, 0.8, 0.7,
            // 0.6; with n = 1 only the old gain is heard.
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR (out[(size_t) k], steps[s].from + (float) k * (steps[s].to - steps[s].from) / (float) n, 1.0e-6f)
                    << "block size " << n << ", step " << s << ", sample " << k;
        }
    }
}

TEST_F (ChannelGroupTest, InPlaceGroupsRampTheirOwnChannelsOnly)
{
    group.params.channelStartIndex = 1;
    group.params.numChannels = 1;
    group.params.gain = 0.5f;

    // Source and destination are the same buffer, so the ramp has to replace channel 1 and not add
    // to it. The target is 0.5 x 2 = 1 and the new group starts at 0, which gives 0, 0.25, 0.5,
    // 0.75. Channels 0 and 2 lie outside the group and keep their 1.
    auto buffer = dsptest::constantBuffer (3, 4, 1.0f);
    group.processBlock (buffer, buffer, 1, 1, silent, 4, 2.0f);   // gain factor 2: target 1

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, k), 1.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, k), (float) k / 4.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (2, k), 1.0f);
    }
}

TEST_F (ChannelGroupTest, PanLawGivesTheTableGains)
{
    // The rows fit one rule: the nearer side gets 0.596 + 0.404 x |pan|, and the farther side gets
    // that times 1 - |pan|. At -0.5 this is 0.798 on the left and 0.798 x 0.5 = 0.399 on the
    // right.
    struct Row { float pan; float left; float right; };
    const Row rows[] = { { -1.0f, 1.0f, 0.0f }, { -0.5f, 0.798f, 0.399f }, { 0.0f, 0.596f, 0.596f },
                         { 0.5f, 0.399f, 0.798f }, { 1.0f, 0.0f, 1.0f } };

    for (const auto& r : rows)
    {
        group.params.pan[0] = r.pan;
        ChannelGroup::ProcessState state;
        state.lastPan[0] = r.pan;   // no glide

        auto src = dsptest::constantBuffer (1, 8, 1.0f);
        auto dest = dsptest::silence (2, 8);
        group.processPan (src, 0, dest, 0, 2, 8, 1.0f, &state);

        EXPECT_NEAR (dest.getSample (0, 7), r.left, 1.0e-6f) << r.pan;
        EXPECT_NEAR (dest.getSample (1, 7), r.right, 1.0e-6f) << r.pan;
    }
}

TEST_F (ChannelGroupTest, PanGlidesOverOneBlockWhileLevelChangesAtOnce)
{
    const int n = 16;
    ChannelGroup::ProcessState state;
    // The glide runs between the left and right gains of the two pans, not along the pan law.
    // Halfway from -1 to 1, at k = 8, each side has 0.5 x 0.5 = 0.25, whereas a centred pan at
    // this level would give 0.5 x 0.596 = 0.298.
    state.lastPan[0] = -1.0f;
    group.params.pan[0] = 1.0f;

    auto src = dsptest::constantBuffer (1, n, 1.0f);
    auto dest = dsptest::silence (2, n);
    group.processPan (src, 0, dest, 0, 2, n, 0.5f, &state);
    for (int k = 0; k < n; ++k)
    {
        EXPECT_NEAR (dest.getSample (0, k), 0.5f * (1.0f - (float) k / n), 1.0e-6f);
        EXPECT_NEAR (dest.getSample (1, k), 0.5f * ((float) k / n), 1.0e-6f);
    }
    // The state takes over the new pan at the end of the block; without that, the next call would
    // glide again from -1.
    EXPECT_EQ (state.lastPan[0], 1.0f);

    // Same pan, new level: applied at once, not ramped.
    dest.clear();
    group.processPan (src, 0, dest, 0, 2, n, 0.25f, &state);
    EXPECT_NEAR (dest.getSample (1, 0), 0.25f, 1.0e-6f);
    EXPECT_NEAR (dest.getSample (0, 0), 0.0f, 1.0e-6f);
}

TEST_F (ChannelGroupTest, StereoGroupsPanWithPan1AndPan2)
{
    group.params.numChannels = 2;
    group.params.pan[0] = group.params.pan[1] = 0.0f;   // not used by two-channel groups
    ChannelGroup::ProcessState state;
    // Set to the default pan1 and pan2, so no glide disturbs the result. Channel 0 then goes fully
    // left and channel 1 fully right. Had the centred pan[] values been used, both sides would
    // settle at 0.596 x (1 + 2) = 1.788.
    state.lastPan1 = -1.0f;
    state.lastPan2 = 1.0f;

    juce::AudioBuffer<float> src (2, 4);
    juce::FloatVectorOperations::fill (src.getWritePointer (0), 1.0f, 4);
    juce::FloatVectorOperations::fill (src.getWritePointer (1), 2.0f, 4);
    auto dest = dsptest::silence (2, 4);
    group.processPan (src, 0, dest, 0, 2, 4, 1.0f, &state);

    EXPECT_FLOAT_EQ (dest.getSample (0, 3), 1.0f);
    EXPECT_FLOAT_EQ (dest.getSample (1, 3), 2.0f);
}

TEST_F (ChannelGroupTest, OtherDestinationCountsMapOrSumChannels)
{
    group.params.numChannels = 3;
    juce::AudioBuffer<float> src (3, 4);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (src.getWritePointer (c), (float) (c + 1), 4);

    auto one = dsptest::silence (1, 4);
    // A single destination takes the plain sum of the channels times the gain, with no pan law:
    // 0.5 x 6 = 3.
    group.processPan (src, 0, one, 0, 1, 4, 0.5f);
    EXPECT_FLOAT_EQ (one.getSample (0, 2), 0.5f * (1 + 2 + 3));

    auto four = dsptest::silence (4, 4);
    // Three destinations starting at channel 1: source channel k goes to destination 1 + k, and
    // destination 0 stays silent.
    group.processPan (src, 0, four, 1, 3, 4, 1.0f);
    EXPECT_FLOAT_EQ (four.getSample (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (four.getSample (1, 0), 1.0f);
    EXPECT_FLOAT_EQ (four.getSample (3, 0), 3.0f);
}

TEST_F (ChannelGroupTest, MoreThanTwoDestinationsTakeTheMatchingSourceChannel)
{
    // Three destination channels or more: destination k takes the group's channel k, for the
    // send route and the monitor route alike (with and without the monitoring delay); a
    // destination past the group's last channel gets nothing, and a channel past the last
    // destination is not heard there. Source channel c holds the constant c + 1.
    struct Row
    {
        const char* name;
        int groupChannels, sourceStart, destStart, destCount;
        bool delayed;   // the monitor route through the monitoring delay (0 ms)
    };
    const Row rows[] = {
        { "mono into 3", 1, 0, 0, 3, false },
        { "mono into 4 from destination 1", 1, 0, 1, 4, false },
        { "mono into 6", 1, 2, 0, 6, false },
        { "3 channels into 3", 3, 0, 0, 3, false },
        { "4 channels into 4 from destination 2", 4, 0, 2, 4, false },
        { "6 channels into 6", 6, 0, 0, 6, false },
        { "6 channels from source channel 2 into 6", 6, 2, 0, 6, false },
        { "6 channels into 4", 6, 0, 0, 4, false },
        { "3 channels into 6", 3, 1, 0, 6, false },
        { "4 channels into 4 through the delay", 4, 0, 0, 4, true },
        { "6 channels into 6 through the delay", 6, 1, 1, 6, true },
    };
    constexpr int n = 32, sourceChannels = 8, destChannels = 8;
    constexpr float gain = 0.5f;

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ChannelGroup g;
        g.params.numChannels = r.groupChannels;
        g.params.monitorLevel = 0.5f;
        if (r.delayed)
        {
            // A delay of 0 ms still sends the signal through the delay route but shifts nothing,
            // so the same expected values apply to delayed and undelayed rows.
            g.params.monitorDelayParams = { true, 0.0f };
            g.init (48000.0);
        }

        juce::AudioBuffer<float> src (sourceChannels, n);
        // Channels outside the group are filled too, so a wrong source index gives a wrong number
        // and not just silence.
        for (int c = 0; c < sourceChannels; ++c)
            juce::FloatVectorOperations::fill (src.getWritePointer (c), (float) (c + 1), n);

        // The second block of each route: the first one fades in from the new group's silence.
        auto pan = dsptest::silence (destChannels, n), mon = dsptest::silence (destChannels, n);
        for (int block = 0; block < 2; ++block)
        {
            pan.clear();
            mon.clear();
            // The send route keeps its history in inputState and the monitor route in
            // monitorState, so running both on one group does not mix up their ramps.
            g.processPan (src, r.sourceStart, pan, r.destStart, r.destCount, n, gain);
            g.processMonitor (src, r.sourceStart, mon, r.destStart, r.destCount, n, gain);
        }

        // Covers the channels outside the destination range as well, which must stay at 0. In the
        // row with 4 channels from destination 2, destination 3 has k = 1 and value 2, so the send
        // gives 1 and the monitor 0.5.
        for (int d = 0; d < destChannels; ++d)
        {
            const int k = d - r.destStart;   // the group channel this destination matches
            const bool fed = k >= 0 && k < r.destCount && k < r.groupChannels;
            const float value = fed ? (float) (r.sourceStart + k + 1) : 0.0f;
            EXPECT_FLOAT_EQ (pan.getSample (d, n - 1), gain * value) << "send, destination " << d;
            // The first and last samples are both checked, which shows that the monitor gain holds
            // steady across the second block.
            EXPECT_FLOAT_EQ (mon.getSample (d, 0), gain * 0.5f * value) << "monitor, destination " << d;
            EXPECT_FLOAT_EQ (mon.getSample (d, n - 1), gain * 0.5f * value) << "monitor, destination " << d;
        }
    }
}

TEST_F (ChannelGroupTest, DestinationsBeyondTheBufferAddNothingButUpdateState)
{
    group.params.pan[0] = 0.3f;
    auto src = dsptest::constantBuffer (1, 4, 1.0f);
    auto dest = dsptest::silence (2, 4);

    // dest has channels 0 and 1 only, so starts of 2 and 5 lie past its end, and writing there
    // would be out of bounds.
    group.processPan (src, 0, dest, 2, 2, 4, 1.0f);
    group.processMonitor (src, 0, dest, 5, 2, 4, 1.0f);

    // hasBeenCleared turns false once a write pointer is taken, so this also rules out adding
    // zeros. The state still moves on, so a destination that appears later does not start with a
    // glide or fade from old values.
    EXPECT_TRUE (dest.hasBeenCleared());
    EXPECT_EQ (group.inputState.lastPan[0], 0.3f);
    EXPECT_EQ (group.monitorState.lastPan[0], 0.3f);
    EXPECT_EQ (group.monitorState.lastGain, 1.0f);
}

//==============================================================================
namespace
{

/** A mono group whose compressor crushes a 0.5 DC input (threshold -40 dB, 20:1). */
void crushingCompressor (ChannelGroup& g)
{
    // An input of 0.5 is about -6 dB, or 34 dB over the threshold. At 20:1, 1.7 dB of that
    // remains, so the output settles near -38.3 dB, about 0.012, well under the 0.05 that the
    // tests allow.
    auto& c = g.params.compressorParams;
    c.thresholdDb = -40.0f;
    c.ratio = 20.0f;
    c.attackMs = 0.0f;
    c.makeupGainDb = 0.0f;
    // The next processed block copies the values to the compressor when it sees this flag. The
    // effect is not enabled here; the tests do that themselves.
    g.compressorParamsChanged = true;
}

// Reads the block's last sample, where the attack and ramps have had the most time to finish. It
// passes no state, so calls on one group act as consecutive blocks. n must not exceed the length
// of silent.
float lastSampleOfBlock (ChannelGroup& g, juce::AudioBuffer<float>& silent, int channels = 1, int n = 512)
{
    auto src = dsptest::constantBuffer (channels, n, 0.5f);
    auto dest = dsptest::silence (channels, n);
    g.processBlock (src, dest, 0, channels, silent, n, 1.0f);
    return dest.getSample (0, n - 1);
}

} // namespace

TEST_F (ChannelGroupTest, SwitchedOffEffectRunsOneMoreBlockSwitchedOnActsAtOnce)
{
    group.init (48000.0);
    crushingCompressor (group);
    // The result is dropped because the gain is still rising: the last of 512 samples has 511/512
    // of it, about 0.499, too far from 0.5 for the 1.0e-6 tolerance below.
    lastSampleOfBlock (group, silent);          // the fade-in block
    EXPECT_NEAR (lastSampleOfBlock (group, silent), 0.5f, 1.0e-6f);

    group.params.compressorParams.enabled = true;
    EXPECT_LT (lastSampleOfBlock (group, silent), 0.05f);      // on in this block

    group.params.compressorParams.enabled = false;
    EXPECT_LT (lastSampleOfBlock (group, silent), 0.05f);      // still through it once
    EXPECT_NEAR (lastSampleOfBlock (group, silent), 0.5f, 1.0e-6f);
}

TEST_F (ChannelGroupTest, GroupsOfThreeChannelsOrMoreGetNoEffects)
{
    // The mono pass is the control: with the same settings it must be compressed, which shows that
    // the unchanged three-channel output is not due to an idle compressor.
    for (int channels : { 1, 3 })
    {
        ChannelGroup g;
        g.params.numChannels = channels;
        g.init (48000.0);
        crushingCompressor (g);
        g.params.compressorParams.enabled = true;
        lastSampleOfBlock (g, silent, channels);
        const float out = lastSampleOfBlock (g, silent, channels);
        if (channels == 3)
            EXPECT_NEAR (out, 0.5f, 1.0e-6f);
        else
            EXPECT_LT (out, 0.05f);
    }
}

TEST_F (ChannelGroupTest, MonoDynamicsLeaveTheSilentBufferSilent)
{
    auto& p = group.params;
    p.compressorParams.enabled = p.expanderParams.enabled = p.limiterParams.enabled = true;
    // Twelve dB of makeup and an expander threshold of 0 dB make the effects act strongly. The
    // same silent buffer goes into each of the four blocks, so anything written to it would reach
    // the next one.
    p.compressorParams.makeupGainDb = 12.0f;
    p.expanderParams.thresholdDb = 0.0f;
    group.init (48000.0);

    for (int i = 0; i < 4; ++i)
        lastSampleOfBlock (group, silent);

    EXPECT_TRUE (silent.hasBeenCleared());
    EXPECT_EQ (silent.getMagnitude (0, 0, silent.getNumSamples()), 0.0f);
}

TEST_F (ChannelGroupTest, CommitAllOnlyRaisesFlagsTheAudioThreadCommits)
{
    group.init (48000.0);
    group.params.compressorParams.thresholdDb = -33.0f;
    group.params.eqParams.para1Gain = 7.0f;

    // Raising flags leaves the controls alone until the audio thread is between uses of them, so
    // the threshold still reads -16 below. The next block applies the values and lowers the flags,
    // even though the effects are off.
    group.commitAllParams();
    EXPECT_TRUE (group.compressorParamsChanged.load());
    EXPECT_TRUE (group.expanderParamsChanged.load());
    EXPECT_TRUE (group.eqParamsChanged.load());
    EXPECT_TRUE (group.limiterParamsChanged.load());
    EXPECT_FLOAT_EQ (group.compressorControl->getParamValue ("/compressor/threshold"), -16.0f);
    EXPECT_FLOAT_EQ (group.eqControl[1]->getParamValue ("/parametric_eq/para1/peak_gain"), 0.0f);

    lastSampleOfBlock (group, silent);
    EXPECT_FALSE (group.compressorParamsChanged.load());
    EXPECT_FLOAT_EQ (group.compressorControl->getParamValue ("/compressor/threshold"), -33.0f);
    // The equaliser has two control maps, and the commit has to write both; this reads the second,
    // and the range test below reads the first.
    EXPECT_FLOAT_EQ (group.eqControl[1]->getParamValue ("/parametric_eq/para1/peak_gain"), 7.0f);
    // Knee values fixed by the commits; the limiter keeps the compressor's knee default.
    EXPECT_FLOAT_EQ (group.compressorControl->getParamValue ("/compressor/knee"), 2.0f);
    EXPECT_FLOAT_EQ (group.expanderControl->getParamValue ("/expander/knee"), 3.0f);
    // The limiter's control sits under a "/compressor" address because it uses the same kind of
    // processor with its own values.
    EXPECT_FLOAT_EQ (group.limiterControl->getParamValue ("/compressor/knee"), 3.0f);
}

TEST_F (ChannelGroupTest, EqualiserValuesAreLimitedToTheControlRanges)
{
    group.init (48000.0);
    auto& e = group.params.eqParams;
    e.lowShelfFreq = 0.0f;
    e.para1Q = 0.0f;
    e.para2Freq = -5.0f;
    e.highShelfFreq = 1.0e9f;
    // Limiting alone would let NaN through, because comparisons with it are false, so it needs a
    // check of its own.
    e.para1Gain = std::numeric_limits<float>::quiet_NaN();
    // Called directly, so the controls change without a flag or a processed block.
    group.commitEqParams();

    const auto& map = *group.eqControl[0];
    EXPECT_FLOAT_EQ (map.getParamValue ("/parametric_eq/low_shelf/transition_freq"), 1.0f);
    EXPECT_FLOAT_EQ (map.getParamValue ("/parametric_eq/para1/peak_q"), 1.0f);
    EXPECT_FLOAT_EQ (map.getParamValue ("/parametric_eq/para2/peak_frequency"), 40.0f);
    EXPECT_FLOAT_EQ (map.getParamValue ("/parametric_eq/high_shelf/transition_freq"), 10000.0f);
    EXPECT_FLOAT_EQ (map.getParamValue ("/parametric_eq/para1/peak_gain"), 0.0f);   // NaN refused

    // At a low rate the frequencies stay below about half of it.
    ChannelGroup low;
    low.params.eqParams.highShelfFreq = 10000.0f;
    // The upper limit depends on the sample rate: at 8000 Hz it is 0.45 x 8000 = 3600, which is
    // lower than the usual 10000. The rate is known only once init runs, so the limit is applied
    // there.
    low.init (8000.0);
    EXPECT_FLOAT_EQ (low.eqControl[0]->getParamValue ("/parametric_eq/high_shelf/transition_freq"), 3600.0f);
}

TEST_F (ChannelGroupTest, CompressorGainReductionFactorForTheMeters)
{
    EXPECT_EQ (group.getCompressorGainReduction(), 1.0f);   // no reading before init
    group.init (48000.0);
    crushingCompressor (group);
    group.params.compressorParams.enabled = true;
    lastSampleOfBlock (group, silent);
    const float factor = group.getCompressorGainReduction();
    // compressorOutGain holds the gain in dB and the method returns it as a linear factor: about
    // -32.3 dB would be 0.024. The pointer can be read here because init has run.
    EXPECT_NEAR (dsptest::toDb (factor), *group.compressorOutGain, 1.0e-3);
    EXPECT_LT (factor, 0.1f);
}

//==============================================================================
TEST_F (ChannelGroupTest, MonitoringDelayDelaysByAnExactNumberOfSamples)
{
    // The delay is longer than many of these blocks: at 7 samples per block, 480 samples span more
    // than 68 blocks, so the line has to keep its contents and position from call to call.
    for (int n : { 7, 64, 512 })
    {
        ChannelGroup g;
        g.params.monitorDelayParams = { true, 10.0f };   // 480 samples at 48 kHz
        g.init (48000.0);
        EXPECT_EQ (g.monitorDelaySamples.load(), 480.0);

        // For blocks of 512 this is 1553, so the delayed impulse at 2033 still falls within the
        // 4096 samples.
        const int position = 3 * n + 17;   // after the fade-in blocks
        const auto out = monitorRun (g, impulseAt (4096, position), n);

        ASSERT_EQ (nonZeroPositions (out), std::vector<int> { position + 480 }) << "block size " << n;
        EXPECT_FLOAT_EQ (out[(size_t) position + 480], 1.0f);
    }
}

TEST_F (ChannelGroupTest, LongDelaysAreLimitedToFiveSeconds)
{
    // Ten seconds are asked for, and the limit gives 5 x 48000 = 240000 samples.
    enableDelay (10000.0f);
    EXPECT_EQ (group.monitorDelaySamples.load(), 240000.0);
}

TEST_F (ChannelGroupTest, RetuningFadesOutThroughTheOldDelayThenInThroughTheNew)
{
    const int n = 256;
    enableDelay (100.0f / 48.0f);   // 100 samples
    // Eight blocks are 2048 samples, far more than the 100 of delay, so the line is full and the
    // fade-in is over before the retune.
    auto warm = monitor (ones (8 * n), n);
    EXPECT_FLOAT_EQ (warm.back(), 1.0f);

    group.params.monitorDelayParams.delayTimeMs = 200.0f / 48.0f;   // 200 samples
    // Turns the new time into samples without another init, so the line keeps its contents and the
    // change happens while it is running.
    group.updateMonitorDelaySamples();

    // The input stays at 1 throughout, so any shape in the output comes from the fades.
    const auto out = monitor (ones (4 * n), n);
    EXPECT_NEAR (out[0], 1.0f, 1.0e-6f);                 // block A fades out...
    EXPECT_LT (out[(size_t) n - 1], 0.01f);
    for (int i = 1; i < n; ++i)
        EXPECT_LE (out[(size_t) i], out[(size_t) i - 1] + 1.0e-6f);
    for (int i = n; i < 2 * n; ++i)                     // ...block B fades in from silence
        EXPECT_LT (out[(size_t) i], 0.25f);
    EXPECT_FLOAT_EQ (out.back(), 1.0f);

    // and the new delay is exact.
    monitor (std::vector<float> ((size_t) n, 0.0f), n);   // flush the steady signal out of the line
    const auto impulse = monitor (impulseAt (4 * n, 10), n);
    EXPECT_EQ (nonZeroPositions (impulse), std::vector<int> { 210 });
}

TEST_F (ChannelGroupTest, SwitchingTheDelayOffFadesOutOnceThenMonitorsUndelayed)
{
    const int n = 128;
    enableDelay (1.0f);   // 48 samples
    monitor (ones (6 * n), n);

    group.setMonitoringDelayEnabled (false, 1);
    EXPECT_FALSE (group.params.monitorDelayParams.enabled);

    // One block is enough for the fade: a linear one ends at 1 - 127/128, about 0.008, under the
    // 0.02 allowed.
    const auto fading = monitor (ones (n), n);
    EXPECT_NEAR (fading[0], 1.0f, 1.0e-6f);
    EXPECT_LT (fading.back(), 0.02f);

    // A single position of 10 shows two things: the impulse is no longer delayed by 48 samples,
    // and the signal still held in the line does not come out after the switch.
    const auto after = monitor (impulseAt (n, 10), n);
    EXPECT_EQ (nonZeroPositions (after), std::vector<int> { 10 });
}

TEST_F (ChannelGroupTest, DelayIsBypassedWhenItCannotServeTheBlock)
{
    struct Row { const char* name; int blockSize; int groupChannelsAfter; };
    const Row rows[] = {
        { "prepared for 2 channels, group now has 1", 256, 1 },
        { "block longer than the delay buffer", ChannelGroup::delayBlockSamples + 1, 2 },
    };

    for (const auto& r : rows)
    {
        ChannelGroup g;
        g.params.numChannels = 2;
        g.params.monitorDelayParams = { true, 1.0f };
        g.init (48000.0);
        // Changed after init and without a new setup, so the line still has two channels. In the
        // second row the count stays at 2 and only the block is one sample too long.
        g.params.numChannels = r.groupChannelsAfter;

        const int n = r.blockSize;
        juce::AudioBuffer<float> src (2, n), dest (2, n);
        src.clear();
        for (int b = 0; b < 4; ++b)
        {
            src.clear();
            // The impulse is sent only in the fourth block, once the fade-ins are over. Through
            // the delay it would appear at 10 + 48 = 58 and leave sample 10 at zero.
            src.setSample (0, 10, b == 3 ? 1.0f : 0.0f);
            dest.clear();
            g.processMonitor (src, 0, dest, 0, 1, n, 1.0f);
        }
        EXPECT_FLOAT_EQ (dest.getSample (0, 10), 1.0f) << r.name;   // undelayed
    }
}

TEST_F (ChannelGroupTest, SetupOffTheAudioThreadPreparesTheDelay)
{
    // Off: nothing allocated. On: the line is prepared here for the group's channel count.
    EXPECT_EQ (group.monitorDelayLine, nullptr);
    group.params.numChannels = 2;
    group.params.monitorDelayParams = { true, 2.0f };
    // init is not called in this test, so this call does the allocation by itself. Allocating
    // memory can block, which is why it belongs off the audio thread.
    group.commitAllParams();
    EXPECT_NE (group.monitorDelayLine, nullptr);
    EXPECT_EQ (group.monitorDelayChannels, 2);
    EXPECT_EQ (group.monitorDelayBuffer.getNumChannels(), 2);
    EXPECT_EQ (group.monitorDelayBuffer.getNumSamples(), ChannelGroup::delayBlockSamples);
    EXPECT_TRUE (group.monitorDelayActive.load());
}

//==============================================================================
TEST_F (ChannelGroupTest, DisabledReverbSendFadesOutOverOneBlock)
{
    const int n = 8;
    group.params.inReverbSend = 1.0f;
    auto src = dsptest::constantBuffer (1, n, 1.0f);
    auto reverb = dsptest::silence (2, n);

    ChannelGroup::ProcessState state;
    // The first block only fades the send in. The same state goes to all four calls, because the
    // later fade-out starts from the gain stored in it.
    group.processReverbSend (src, 0, 1, reverb, 0, 2, n, true, true, 1.0f, &state);
    reverb.clear();
    group.processReverbSend (src, 0, 1, reverb, 0, 2, n, true, true, 1.0f, &state);
    EXPECT_NEAR (reverb.getSample (0, 0), 0.596f, 1.0e-6f);   // centred: the pan law's centre gain
    EXPECT_NEAR (reverb.getSample (1, n - 1), 0.596f, 1.0e-6f);

    reverb.clear();
    // With the send switched off the target is 0, so the block ramps down from the stored gain: at
    // k = 4 the output is 0.596 x 0.5 = 0.298.
    group.processReverbSend (src, 0, 1, reverb, 0, 2, n, false, true, 1.0f, &state);
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR (reverb.getSample (0, k), 0.596f * (1.0f - (float) k / n), 1.0e-6f);

    reverb.clear();
    group.processReverbSend (src, 0, 1, reverb, 0, 2, n, false, true, 1.0f, &state);
    // Once the stored gain is 0 the buffer is not written at all, which the cleared flag shows.
    EXPECT_TRUE (reverb.hasBeenCleared());
}

TEST_F (ChannelGroupTest, InputStageSendsToTheInputReverbAtUnityGain)
{
    const int n = 4;
    group.params.inReverbSend = 0.5f;
    // Both histories start at their targets, so neither the signal nor the send ramps and one
    // block is enough.
    group.inputState.lastGain = 1.0f;
    group.inputReverbState.lastGain = 0.5f;

    auto src = dsptest::constantBuffer (1, n, 1.0f);
    auto dest = dsptest::silence (1, n);
    auto reverb = dsptest::silence (1, n);
    group.processBlock (src, dest, 0, 1, silent, n, 1.0f, nullptr, &reverb, 0, 1, true, 0.1f);

    // The pan law's centre gain applies even with one reverb channel, unlike in processPan, where
    // one destination takes the plain sum. The result is 0.298; with the reverb gain it would be
    // 0.0298.
    EXPECT_NEAR (reverb.getSample (0, 2), 0.5f * 0.596f, 1.0e-6f);   // reverbGain 0.1 is not applied
    EXPECT_EQ (group.inputReverbState.lastGain, 0.5f);
}

TEST_F (ChannelGroupTest, MonitorPathRampsGainAndSendsToTheMainReverb)
{
    const int n = 4;
    group.params.monitorLevel = 0.5f;
    group.params.monReverbSend = 1.0f;
    // Starting at 0.5 with a target of 1 gives monitor gains of 0.5, 0.625, 0.75 and 0.875, each
    // then multiplied by 0.596. The reverb history already equals its target, so the send stays
    // level.
    group.monitorState.lastGain = 0.5f;
    group.mainReverbState.lastGain = 0.25f;

    auto src = dsptest::constantBuffer (1, n, 1.0f);
    auto dest = dsptest::silence (2, n);
    auto reverb = dsptest::silence (2, n);
    group.processMonitor (src, 0, dest, 0, 2, n, 2.0f, nullptr, &reverb, 0, 2, true, 0.25f);

    // Gain 2 x monitor level 0.5 = 1, ramped from 0.5; the send at 0.25 x 1, ramped from 0.25.
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR (dest.getSample (0, k), 0.596f * (0.5f + 0.5f * (float) k / n), 1.0e-6f);
    // At this sample the monitor gain is still 0.875, yet the send has its full 0.596 x 0.25 =
    // 0.149, so the send does not follow the monitor's ramp.
    EXPECT_NEAR (reverb.getSample (1, n - 1), 0.596f * 0.25f, 1.0e-6f);
    EXPECT_EQ (group.monitorState.lastGain, 1.0f);
}
