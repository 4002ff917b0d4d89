// Channel-group parameter sets and their value trees: round trips, layout, and hostile trees.
#include "DspTestHelpers.h"

#include "ChannelGroup.h"
#include "ChannelGroupKeys.h"
#include "ChannelGroupParams.h"

#include <gtest/gtest.h>

#include <limits>

using namespace TeskAudio;

namespace
{

/** A record with every persisted field away from its default. */
ChannelGroupParams everyFieldSet()
{
    ChannelGroupParams p;
    p.name = "Vocals";
    p.channelStartIndex = 5;
    // Three channels give three Panner children in the tree, so only pan[0] to pan[2] travel; the
    // rest of the array filled below is not written out.
    p.numChannels = 3;
    p.muted = true;
    p.gain = 0.75f;
    // Steps of 1/32 are exact in binary, so the pans can be compared with EXPECT_EQ: pan[0] is -1,
    // pan[32] is 0 and pan[63] is 0.96875.
    for (int i = 0; i < 64; ++i)
        p.pan[i] = -1.0f + (float) i / 32.0f;
    p.pan1 = -0.25f;
    p.pan2 = 0.4f;
    p.panDestStart = 4;
    p.panDestChannels = 1;
    p.sendMainMix = false;
    // The braces fill the members in declaration order: enabled, threshold, ratio, attack,
    // release, makeup gain, automatic makeup. Reordering members of the same type would move these
    // values without a compile error.
    p.compressorParams = { true, -24.0f, 3.0f, 5.0f, 150.0f, 4.5f, false };
    p.expanderParams = { true, -55.0f, 2.5f, 1.0f, 220.0f, 0.0f, true };
    p.limiterParams = { true, -1.0f, 4.0f, 0.01f, 100.0f, 0.0f, false };
    // The two Q values differ, 2.5 for the first peak and 6 for the second, so the layout and
    // fallback tests can tell which one a key carries.
    p.eqParams = { true, 3.0f, 80.0f, -2.0f, 250.0f, 2.5f, 4.0f, 2500.0f, 6.0f, -1.5f, 9000.0f };
    p.invertPolarity = true;
    p.inReverbSend = 0.3f;
    p.monReverbSend = 0.2f;
    p.monitorLevel = 0.6f;
    p.monDestStart = 2;
    p.monDestChannels = 1;
    p.monitorDelayParams = { true, 123.5f };
    return p;
}

// Serves the compressor, expander and limiter, which share one struct; "which" is printed on a
// mismatch to tell them apart. EXPECT lets the remaining fields be compared after one fails.
void expectSameCompressor (const CompressorParams& a, const CompressorParams& b, const char* which)
{
    EXPECT_EQ (a.enabled, b.enabled) << which;
    EXPECT_EQ (a.thresholdDb, b.thresholdDb) << which;
    EXPECT_EQ (a.ratio, b.ratio) << which;
    EXPECT_EQ (a.attackMs, b.attackMs) << which;
    EXPECT_EQ (a.releaseMs, b.releaseMs) << which;
    EXPECT_EQ (a.makeupGainDb, b.makeupGainDb) << which;
    EXPECT_EQ (a.automakeupGain, b.automakeupGain) << which;
}

// Leaves out soloed and panLawCenterGain, which the tree does not carry. Pass the reference record
// as a, because its numChannels decides how many pans are compared. Floats are compared exactly,
// since widening a float to double and narrowing it again loses nothing.
void expectSamePersisted (const ChannelGroupParams& a, const ChannelGroupParams& b)
{
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.channelStartIndex, b.channelStartIndex);
    EXPECT_EQ (a.numChannels, b.numChannels);
    EXPECT_EQ (a.muted, b.muted);
    EXPECT_EQ (a.gain, b.gain);
    for (int i = 0; i < a.numChannels; ++i)
        EXPECT_EQ (a.pan[i], b.pan[i]) << i;
    EXPECT_EQ (a.pan1, b.pan1);
    EXPECT_EQ (a.pan2, b.pan2);
    EXPECT_EQ (a.panDestStart, b.panDestStart);
    EXPECT_EQ (a.panDestChannels, b.panDestChannels);
    EXPECT_EQ (a.sendMainMix, b.sendMainMix);
    expectSameCompressor (a.compressorParams, b.compressorParams, "compressor");
    expectSameCompressor (a.expanderParams, b.expanderParams, "expander");
    expectSameCompressor (a.limiterParams, b.limiterParams, "limiter");
    const auto& x = a.eqParams;
    const auto& y = b.eqParams;
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.lowShelfGain, y.lowShelfGain);
    EXPECT_EQ (x.lowShelfFreq, y.lowShelfFreq);
    EXPECT_EQ (x.para1Gain, y.para1Gain);
    EXPECT_EQ (x.para1Freq, y.para1Freq);
    EXPECT_EQ (x.para1Q, y.para1Q);
    EXPECT_EQ (x.para2Gain, y.para2Gain);
    EXPECT_EQ (x.para2Freq, y.para2Freq);
    EXPECT_EQ (x.para2Q, y.para2Q);
    EXPECT_EQ (x.highShelfGain, y.highShelfGain);
    EXPECT_EQ (x.highShelfFreq, y.highShelfFreq);
    EXPECT_EQ (a.invertPolarity, b.invertPolarity);
    EXPECT_EQ (a.inReverbSend, b.inReverbSend);
    EXPECT_EQ (a.monReverbSend, b.monReverbSend);
    EXPECT_EQ (a.monitorLevel, b.monitorLevel);
    EXPECT_EQ (a.monDestStart, b.monDestStart);
    EXPECT_EQ (a.monDestChannels, b.monDestChannels);
    EXPECT_EQ (a.monitorDelayParams.enabled, b.monitorDelayParams.enabled);
    EXPECT_EQ (a.monitorDelayParams.delayTimeMs, b.monitorDelayParams.delayTimeMs);
}

// Held as double, a type juce::var stores directly, so the non-finite value enters the tree
// unchanged.
const double nanValue = std::numeric_limits<double>::quiet_NaN();
const double infValue = std::numeric_limits<double>::infinity();

} // namespace

//==============================================================================
TEST (ChannelGroupParams, EveryFieldSurvivesAValueTreeRoundTrip)
{
    const auto written = everyFieldSet();

    // Through the tree, and through its XML text as the engine state stores it.
    const auto tree = written.getValueTree();
    // Attributes parsed from XML come back as strings, not as the ints, doubles and bools of the
    // first tree, so this copy checks that setFromValueTree converts text as well.
    const auto reparsed = juce::ValueTree::fromXml (tree.toXmlString());
    for (const auto& t : { tree, reparsed })
    {
        ChannelGroupParams read;
        // Put in place before the load: if setFromValueTree reset or read either field, the checks
        // after it would see the change.
        read.soloed = true;
        read.panLawCenterGain = 0.5f;
        read.setFromValueTree (t);

        expectSamePersisted (written, read);
        EXPECT_TRUE (read.soloed);                    // never persisted
        EXPECT_EQ (read.panLawCenterGain, 0.5f);
    }
}

TEST (ChannelGroupParams, TreeLayoutIsTheOneOtherReadersKnow)
{
    const auto p = everyFieldSet();
    const auto tree = p.getValueTree();

    EXPECT_EQ (tree.getType(), channelGroupStateKey);
    const char* properties[] = { "gain", "chanstart", "numchan", "muted", "span1", "span2",
                                 "monreverbsend", "inreverbsend", "monitorlev", "mondeststart",
                                 "mondestchans", "pandeststart", "pandestchans", "sendmainmix",
                                 "invertpolarity", "name" };
    // ASSERT stops the test here on a wrong count, because the loop below compares by position. A
    // new property has to be added to the list above, in its place in the order.
    ASSERT_EQ (tree.getNumProperties(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), properties[i]);

    const char* children[] = { "StereoPanners", "CompressorState", "ExpanderState", "LimiterState",
                               "ParametricEqState", "MonitorDelayState" };
    ASSERT_EQ (tree.getNumChildren(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString(), children[i]);

    EXPECT_EQ (tree.getChild (0).getNumChildren(), 3);   // one Panner per channel
    EXPECT_TRUE (tree.getChild (0).getChild (2).hasType (panStateKey));

    const auto compressor = tree.getChildWithName (compressorStateKey);
    const char* compressorKeys[] = { "enabled", "threshold", "ratio", "attack", "release", "makeupgain", "automakeup" };
    ASSERT_EQ (compressor.getNumProperties(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (compressor.getPropertyName (i).toString(), compressorKeys[i]);

    // "p1q" carries the second peak's Q, as other readers expect; "para1q" the first's.
    const auto eq = tree.getChildWithName (eqStateKey);
    // The var holds a double; narrowing it gives back the record's exact float, so EXPECT_EQ needs
    // no tolerance.
    EXPECT_EQ ((float) (double) eq["p1q"], p.eqParams.para2Q);
    EXPECT_EQ ((float) (double) eq["para1q"], p.eqParams.para1Q);
    EXPECT_FALSE (eq.hasProperty ("p2q"));

    EXPECT_TRUE ((bool) tree.getChildWithName (monDelayStateKey)["enabled"]);
    // These types hold for the tree built in memory; a tree parsed from XML would have strings
    // here.
    EXPECT_TRUE (tree["gain"].isDouble());
    EXPECT_TRUE (tree["numchan"].isInt());
    EXPECT_TRUE (tree["muted"].isBool());
}

TEST (ChannelGroupParams, ATreeWithoutTheFirstPeaksOwnQTakesP1q)
{
    ChannelGroupParams p;
    auto tree = everyFieldSet().getValueTree();
    // getChildWithName returns a handle to the shared node, so removing the property through this
    // temporary changes tree itself. The null argument means that no undo manager records it.
    tree.getChildWithName (eqStateKey).removeProperty ("para1q", nullptr);
    p.setFromValueTree (tree);
    EXPECT_EQ (p.eqParams.para1Q, 6.0f);   // both from "p1q": the second peak's Q
    EXPECT_EQ (p.eqParams.para2Q, 6.0f);
}

TEST (ChannelGroupParams, AbsentValuesLeaveTheRecordAsItWas)
{
    const auto before = everyFieldSet();

    // Two bare trees with different type names and neither properties nor children: loading from
    // either one must change nothing.
    for (const char* type : { "ChannelGroup", "Anything" })
    {
        auto p = before;
        p.setFromValueTree (juce::ValueTree (type));
        expectSamePersisted (before, p);
    }

    // No "CompressorState" child: the compressor keeps everything, enabled included.
    auto p = before;
    // The other children are present with default values, so the load does take place: the
    // expander goes from enabled to the default off while the compressor is left alone.
    auto tree = ChannelGroupParams().getValueTree();
    tree.removeChild (tree.getChildWithName (compressorStateKey), nullptr);
    p.setFromValueTree (tree);
    expectSameCompressor (before.compressorParams, p.compressorParams, "compressor");
    EXPECT_FALSE (p.expanderParams.enabled);
}

TEST (ChannelGroupParams, PannersAreReadByPositionUpTo64)
{
    ChannelGroupParams p;
    // No panner below carries 0.9, so a kept value can be told from one that was read.
    p.pan[1] = 0.9f;
    juce::ValueTree tree (channelGroupStateKey);
    juce::ValueTree panners (stereoPanListKey);
    // Six more panners than there are slots: entries 64 to 69 must be dropped, since storing them
    // would run past the pan array. The tree has no "numchan", so filling the slots does not
    // depend on finding a channel count there.
    for (int i = 0; i < 70; ++i)
    {
        juce::ValueTree child (i == 2 ? "Other" : "Panner");
        // Only the second child lacks the property. It still takes up its position, so the child
        // at index 63 lands in pan[63] with 0.01 x 63 = 0.63.
        if (i != 1)
            child.setProperty (panAttrKey, 0.01 * i, nullptr);
        panners.appendChild (child, nullptr);
    }
    tree.appendChild (panners, nullptr);
    p.setFromValueTree (tree);

    EXPECT_FLOAT_EQ (p.pan[0], 0.0f);
    EXPECT_FLOAT_EQ (p.pan[1], 0.9f);    // no "pan": kept
    EXPECT_FLOAT_EQ (p.pan[2], 0.02f);   // another type counts like a Panner
    EXPECT_FLOAT_EQ (p.pan[63], 0.63f);
}

TEST (ChannelGroupParams, IntegersReadAsNumbersAndLayoutTree)
{
    ChannelGroupParams p;
    // Away from 1, so the result proves that the property was read. The value set below is an int
    // var, which a reader accepting only doubles would pass over.
    p.gain = 0.2f;
    juce::ValueTree tree (channelGroupStateKey);
    tree.setProperty (gainKey, 1, nullptr);
    p.setFromValueTree (tree);
    EXPECT_EQ (p.gain, 1.0f);

    // pan1 and pan2 keep their defaults here, so "span1" and "span2" come out as -1 and 1, while
    // the pan[] values 0.1 and 0.2 go to the Panner children.
    ChannelGroupParams stereo;
    stereo.numChannels = 2;
    stereo.pan[0] = 0.1f;
    stereo.pan[1] = 0.2f;
    const auto layout = stereo.getChannelLayoutValueTree();
    EXPECT_EQ (layout.getType(), layoutGroupsKey);
    const char* keys[] = { "chanstart", "numchan", "name", "span1", "span2" };
    ASSERT_EQ (layout.getNumProperties(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (layout.getPropertyName (i).toString(), keys[i]);
    EXPECT_EQ ((double) layout["span1"], -1.0);
    EXPECT_EQ ((double) layout["span2"], 1.0);
    const auto panners = layout.getChildWithName (stereoPanListKey);
    ASSERT_EQ (panners.getNumChildren(), 2);
    EXPECT_FLOAT_EQ ((float) (double) panners.getChild (1)["pan"], 0.2f);

    ChannelGroupParams none;
    // No channels means no Panner children. getChildWithName returns an invalid tree when nothing
    // matches, and that also reports zero children, so the check holds with or without an empty
    // list.
    none.numChannels = 0;
    EXPECT_EQ (none.getValueTree().getChildWithName (stereoPanListKey).getNumChildren(), 0);
}

//==============================================================================
TEST (ChannelGroupParams, HostileTreesAreBoundedAndNeverBecomeNaN)
{
    struct Row { const char* key; juce::var value; int expectedStart; int expectedCount; };
    // Finite values are limited and non-finite ones refused: a "chanstart" of 1.0e12 becomes 63,
    // the last index, but infinity leaves 0. The limit has to come before the conversion to int,
    // because casting a double such as 1.0e300 to int is undefined behaviour.
    const Row counts[] = {
        { "numchan", -5, 0, 1 },       { "numchan", 1000, 0, 64 },    { "numchan", nanValue, 0, 1 },
        { "numchan", "abc", 0, 1 },    { "numchan", 1.0e300, 0, 64 }, { "chanstart", -3, 0, 1 },
        { "chanstart", 1.0e12, 63, 1 }, { "chanstart", infValue, 0, 1 },
    };
    for (const auto& r : counts)
    {
        // A new record per row, so a refused value shows up as the default and not as the previous
        // row's result.
        ChannelGroupParams p;
        juce::ValueTree tree (channelGroupStateKey);
        tree.setProperty (r.key, r.value, nullptr);
        p.setFromValueTree (tree);
        EXPECT_EQ (p.channelStartIndex, r.expectedStart) << r.key << " " << r.value.toString();
        EXPECT_EQ (p.numChannels, r.expectedCount) << r.key << " " << r.value.toString();
    }

    // Everything hostile at once.
    auto tree = ChannelGroupParams().getValueTree();
    tree.setProperty (gainKey, 1.0e30, nullptr);
    tree.setProperty (monitorLevelKey, nanValue, nullptr);
    tree.setProperty (inReverbSendKey, -infValue, nullptr);
    tree.setProperty (peerPan1Key, 5.0, nullptr);
    tree.setProperty (peerPan2Key, nanValue, nullptr);
    tree.setProperty (monDestStartKey, -1, nullptr);
    tree.setProperty (panDestChannelsKey, 99999, nullptr);
    // A default record writes one Panner, so this one is second in the list and addresses pan[1];
    // that is why p.pan[1] is given 0.5 before the load.
    tree.getChildWithName (stereoPanListKey).appendChild (juce::ValueTree (panStateKey).setProperty (panAttrKey, -infValue, nullptr), nullptr);
    auto compressor = tree.getChildWithName (compressorStateKey);
    // A ratio below 1 is raised to 1. The automatic makeup divides by the ratio, so a zero must
    // not get through.
    compressor.setProperty (compressorRatioKey, 0.0, nullptr);
    compressor.setProperty (compressorMakeupGainKey, 1.0e9, nullptr);
    compressor.setProperty (compressorThresholdKey, nanValue, nullptr);
    tree.getChildWithName (limiterStateKey).setProperty (compressorRatioKey, 1.0e9, nullptr);
    auto eq = tree.getChildWithName (eqStateKey);
    eq.setProperty (eqLowShelfFreqKey, 0.0, nullptr);
    // Both Q keys are set to 0, so neither peak can take a usable Q from the other's key; each
    // ends at the lower limit of 1.
    eq.setProperty (eqPara1QKey, 0.0, nullptr);
    eq.setProperty (eqPara1QFullKey, 0.0, nullptr);
    eq.setProperty (eqPara2FreqKey, -100.0, nullptr);
    eq.setProperty (eqHighShelfFreqKey, 1.0e9, nullptr);
    eq.setProperty (eqHighShelfGainKey, infValue, nullptr);
    eq.setProperty (eqPara1GainKey, 500.0, nullptr);
    tree.getChildWithName (monDelayStateKey).setProperty (delayTimeMsKey, 1.0e9, nullptr);

    ChannelGroupParams p;
    p.pan[1] = 0.5f;
    p.setFromValueTree (tree);
    // Finite values go to the nearest limit, such as 1.0e30 to maxLevel, a pan of 5 to 1 or a gain
    // of 500 dB to 40. Non-finite values keep what the record held before the load.
    EXPECT_EQ (p.gain, ChannelGroupParams::maxLevel);
    EXPECT_EQ (p.monitorLevel, 1.0f);          // NaN refused
    EXPECT_EQ (p.inReverbSend, 0.0f);          // -infValue refused
    EXPECT_EQ (p.pan1, 1.0f);
    EXPECT_EQ (p.pan2, 1.0f);                  // NaN refused: the default stays
    EXPECT_EQ (p.pan[1], 0.5f);                // -infValue refused
    EXPECT_EQ (p.monDestStart, 0);
    EXPECT_EQ (p.panDestChannels, 64);
    EXPECT_EQ (p.compressorParams.ratio, 1.0f);
    EXPECT_EQ (p.compressorParams.makeupGainDb, 96.0f);
    EXPECT_EQ (p.compressorParams.thresholdDb, -16.0f);
    EXPECT_EQ (p.limiterParams.ratio, 120.0f);
    EXPECT_EQ (p.eqParams.lowShelfFreq, 1.0f);
    EXPECT_EQ (p.eqParams.para1Q, 1.0f);
    EXPECT_EQ (p.eqParams.para2Q, 1.0f);
    EXPECT_EQ (p.eqParams.para2Freq, 40.0f);
    EXPECT_EQ (p.eqParams.highShelfFreq, 10000.0f);
    EXPECT_EQ (p.eqParams.highShelfGain, 0.0f);
    EXPECT_EQ (p.eqParams.para1Gain, 40.0f);
    EXPECT_EQ (p.monitorDelayParams.delayTimeMs, DelayParams::maxDelayTimeMs);

    // A group running on that record, every effect on, stays finite.
    ChannelGroup group;
    group.params = p;
    // The effects are switched on so that the limited values take part in the processing. This
    // comes before init, which sets up the delay and the effect controls from params.
    group.params.compressorParams.enabled = group.params.expanderParams.enabled = true;
    group.params.eqParams.enabled = group.params.limiterParams.enabled = true;
    group.params.monitorDelayParams.enabled = true;
    group.init (48000.0);

    // The sized AudioBuffer constructor leaves its samples uninitialised, so each buffer has to be
    // cleared or filled before it is read.
    juce::AudioBuffer<float> silent (1, 256), dest (2, 256), monitor (2, 256), reverb (2, 256);
    silent.clear();
    // Fifty blocks of 256 samples are 12800 samples, about 0.27 s at 48 kHz, which gives a
    // recursive filter time to grow if a limited value made it unstable.
    for (int block = 0; block < 50; ++block)
    {
        const auto input = dsptest::sine (440.0, 48000.0, 256, 0.9f, block * 256L);
        juce::AudioBuffer<float> src (1, 256);
        src.copyFrom (0, 0, input.data(), 256);
        dest.clear();
        monitor.clear();
        reverb.clear();
        group.processBlock (src, dest, 0, 2, silent, 256, 1.0f, nullptr, &reverb, 0, 2, true, 1.0f);
        // The monitor stage reads dest, which processBlock has just filled, so the two calls have
        // to stay in this order. Both are handed the same reverb buffer.
        group.processMonitor (dest, 0, monitor, 0, 2, 256, 1.0f, nullptr, &reverb, 0, 2, true, 1.0f);
        ASSERT_TRUE (dsptest::allFinite (dest)) << block;
        ASSERT_TRUE (dsptest::allFinite (monitor)) << block;
        ASSERT_TRUE (dsptest::allFinite (reverb)) << block;
    }
}

TEST (CompressorParams, RoundTripAndAutomaticMakeup)
{
    const CompressorParams written { true, -30.0f, 6.0f, 2.0f, 300.0f, 9.0f, false };
    CompressorParams read;
    // The node type is passed in because the same struct is stored under several child names.
    read.setFromValueTree (written.getValueTree ("CompressorState"));
    expectSameCompressor (written, read, "compressor");

    CompressorParams c;
    // Half of the threshold's distance from 0 dB less that distance divided by the ratio: 0.5 x
    // (20 - 20 / 4) = 7.5 dB.
    c.thresholdDb = -20.0f;
    c.ratio = 4.0f;
    EXPECT_FLOAT_EQ (c.autoMakeupGainDb(), 7.5f);
    c.ratio = 0.0f;   // limited to 1: 0.5 x (20 - 20)
    EXPECT_FLOAT_EQ (c.autoMakeupGainDb(), 0.0f);
}
