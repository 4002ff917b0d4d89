/*
 * Converts a channel group's settings to value trees and back. getValueTree writes the full record
 * with a child node per processor, while getChannelLayoutValueTree writes just the channel layout;
 * both take their pan list from getPannersTree, so it has one form in either tree.
 * setFromValueTree reads both kinds and passes each numeric or boolean field's current value as
 * the fallback, so a partial tree changes only what it carries. Nothing here raises the owning
 * group's changed flag; that stays with the caller, after the read.
 */
#include "ChannelGroupParams.h"

#include "ChannelGroupKeys.h"
#include "TreeValues.h"

namespace TeskAudio
{

// Writes one node per channel in use. The limit keeps the loop inside the pan table even if
// numChannels was set directly to something outside it: 70 yields 64 nodes, and a negative count
// yields an empty list. A two-channel group gets its two nodes as well, although its positions are
// in pan1 and pan2.
juce::ValueTree ChannelGroupParams::getPannersTree() const
{
    juce::ValueTree panners (stereoPanListKey);
    const int count = juce::jlimit (0, maxChannels, numChannels.load());

    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree panner (panStateKey);
        // The cast selects the double constructor of juce::var, which has none for float.
        panner.setProperty (panAttrKey, (double) pan[i], nullptr);
        // Child order is the channel number. No index is stored, so setFromValueTree relies on
        // this position to put each pan back.
        panners.appendChild (panner, nullptr);
    }

    return panners;
}

// The returned tree is a snapshot that shares nothing with the record. Fields are loaded one at a
// time, so a write from another thread during the call can appear in part. A null undo manager is
// passed throughout, so none of this is undoable.
juce::ValueTree ChannelGroupParams::getValueTree() const
{
    juce::ValueTree tree (channelGroupStateKey);
    tree.setProperty (gainKey, (double) gain, nullptr);
    tree.setProperty (channelStartIndexKey, channelStartIndex.load(), nullptr);
    tree.setProperty (numChannelsKey, numChannels.load(), nullptr);
    tree.setProperty (mutedKey, muted.load(), nullptr);
    tree.setProperty (peerPan1Key, (double) pan1, nullptr);
    tree.setProperty (peerPan2Key, (double) pan2, nullptr);
    tree.setProperty (monReverbSendKey, (double) monReverbSend, nullptr);
    tree.setProperty (inReverbSendKey, (double) inReverbSend, nullptr);
    tree.setProperty (monitorLevelKey, (double) monitorLevel, nullptr);
    tree.setProperty (monDestStartKey, monDestStart.load(), nullptr);
    tree.setProperty (monDestChannelsKey, monDestChannels.load(), nullptr);
    tree.setProperty (panDestStartKey, panDestStart.load(), nullptr);
    tree.setProperty (panDestChannelsKey, panDestChannels.load(), nullptr);
    tree.setProperty (sendMainMixKey, sendMainMix.load(), nullptr);
    tree.setProperty (invertPolarityKey, invertPolarity.load(), nullptr);
    tree.setProperty (nameKey, name, nullptr);

    tree.appendChild (getPannersTree(), nullptr);
    // The three dynamics sets have the same type and property names; the node type passed here is
    // all that tells them apart when they are read back.
    tree.appendChild (compressorParams.getValueTree (compressorStateKey.toString()), nullptr);
    tree.appendChild (expanderParams.getValueTree (expanderStateKey.toString()), nullptr);
    tree.appendChild (limiterParams.getValueTree (limiterStateKey.toString()), nullptr);

    juce::ValueTree eq (eqStateKey);
    // "enabled" is also the key in the dynamics and delay trees. They don't collide because each
    // set has its own node.
    eq.setProperty (eqEnabledKey, eqParams.enabled.load(), nullptr);
    eq.setProperty (eqLowShelfFreqKey, (double) eqParams.lowShelfFreq, nullptr);
    eq.setProperty (eqLowShelfGainKey, (double) eqParams.lowShelfGain, nullptr);
    eq.setProperty (eqHighShelfFreqKey, (double) eqParams.highShelfFreq, nullptr);
    eq.setProperty (eqHighShelfGainKey, (double) eqParams.highShelfGain, nullptr);
    eq.setProperty (eqPara1GainKey, (double) eqParams.para1Gain, nullptr);
    eq.setProperty (eqPara1FreqKey, (double) eqParams.para1Freq, nullptr);
    eq.setProperty (eqPara1QKey, (double) eqParams.para1Q, nullptr);
    eq.setProperty (eqPara2GainKey, (double) eqParams.para2Gain, nullptr);
    eq.setProperty (eqPara2FreqKey, (double) eqParams.para2Freq, nullptr);
    // Setting a property again replaces its value, so this must come after the eqPara1QKey write.
    // With para1Q at 1.5 and para2Q at 4, the node ends with "p1q" = 4 and "para1q" = 1.5; in the
    // other order "p1q" would hold 1.5 and the second peak's Q would be lost.
    eq.setProperty (eqPara2QKey, (double) eqParams.para2Q, nullptr);   // same key: "p1q" now holds para2Q
    eq.setProperty (eqPara1QFullKey, (double) eqParams.para1Q, nullptr);
    tree.appendChild (eq, nullptr);

    juce::ValueTree delay (monDelayStateKey);
    delay.setProperty (delayEnabledKey, monitorDelayParams.enabled.load(), nullptr);
    delay.setProperty (delayTimeMsKey, (double) monitorDelayParams.delayTimeMs, nullptr);
    tree.appendChild (delay, nullptr);

    return tree;
}

void ChannelGroupParams::setFromValueTree (const juce::ValueTree& tree)
{
    using TV = TreeValues;
    constexpr int lastChannel = maxChannels - 1;

    // Out-of-range numbers are pulled to the nearest bound instead of being dropped: a stored gain
    // of 20 becomes 16.
    gain              = TV::readFloat (tree, gainKey, gain, 0.0f, maxLevel);
    channelStartIndex = TV::readInt (tree, channelStartIndexKey, channelStartIndex, 0, lastChannel);
    // The lower bound is 1 here, but 0 for the two destination counts below, so a route may have
    // no channels while a group may not.
    numChannels       = TV::readInt (tree, numChannelsKey, numChannels, 1, maxChannels);
    muted             = TV::readBool (tree, mutedKey, muted);
    pan1              = TV::readFloat (tree, peerPan1Key, pan1, -1.0f, 1.0f);
    pan2              = TV::readFloat (tree, peerPan2Key, pan2, -1.0f, 1.0f);
    monReverbSend     = TV::readFloat (tree, monReverbSendKey, monReverbSend, 0.0f, maxLevel);
    inReverbSend      = TV::readFloat (tree, inReverbSendKey, inReverbSend, 0.0f, maxLevel);
    monitorLevel      = TV::readFloat (tree, monitorLevelKey, monitorLevel, 0.0f, maxLevel);
    panDestStart      = TV::readInt (tree, panDestStartKey, panDestStart, 0, lastChannel);
    panDestChannels   = TV::readInt (tree, panDestChannelsKey, panDestChannels, 0, maxChannels);
    monDestStart      = TV::readInt (tree, monDestStartKey, monDestStart, 0, lastChannel);
    monDestChannels   = TV::readInt (tree, monDestChannelsKey, monDestChannels, 0, maxChannels);
    sendMainMix       = TV::readBool (tree, sendMainMixKey, sendMainMix);
    invertPolarity    = TV::readBool (tree, invertPolarityKey, invertPolarity);
    if (tree.hasProperty (nameKey))
        name = tree.getProperty (nameKey).toString();

    // Every child of the first "StereoPanners" counts, whatever its type; 64 at most.
    const auto panners = tree.getChildWithName (stereoPanListKey);
    // A missing list is an invalid tree with no children, so the loop does nothing. The number of
    // nodes decides how many pans are set, not numChannels: three nodes set pan[0] to pan[2] and
    // leave the rest as they were.
    for (int i = 0; i < panners.getNumChildren() && i < maxChannels; ++i)
        pan[i] = TV::readFloat (panners.getChild (i), panAttrKey, pan[i], -1.0f, 1.0f);

    // Processor nodes are optional. A "Layout" tree has none, so applying one leaves dynamics,
    // equaliser and delay settings untouched.
    if (const auto c = tree.getChildWithName (compressorStateKey); c.isValid())
        compressorParams.setFromValueTree (c);
    if (const auto c = tree.getChildWithName (expanderStateKey); c.isValid())
        expanderParams.setFromValueTree (c);
    if (const auto c = tree.getChildWithName (limiterStateKey); c.isValid())
        limiterParams.setFromValueTree (c);

    if (const auto eq = tree.getChildWithName (eqStateKey); eq.isValid())
    {
        using P = ParametricEqParams;
        auto& e = eqParams;
        e.enabled       = TV::readBool (eq, eqEnabledKey, e.enabled);
        e.lowShelfFreq  = TV::readFloat (eq, eqLowShelfFreqKey, e.lowShelfFreq, P::minLowShelfFreq, P::maxLowShelfFreq);
        e.lowShelfGain  = TV::readFloat (eq, eqLowShelfGainKey, e.lowShelfGain, P::minGainDb, P::maxGainDb);
        e.highShelfFreq = TV::readFloat (eq, eqHighShelfFreqKey, e.highShelfFreq, P::minHighShelfFreq, P::maxHighShelfFreq);
        e.highShelfGain = TV::readFloat (eq, eqHighShelfGainKey, e.highShelfGain, P::minGainDb, P::maxGainDb);
        e.para1Gain     = TV::readFloat (eq, eqPara1GainKey, e.para1Gain, P::minGainDb, P::maxGainDb);
        e.para1Freq     = TV::readFloat (eq, eqPara1FreqKey, e.para1Freq, P::minPeakFreq, P::maxPeakFreq);
        // "p1q" holds the second peak's Q in stored trees; "para1q", where present, the first's.
        e.para1Q        = TV::readFloat (eq, eq.hasProperty (eqPara1QFullKey) ? eqPara1QFullKey : eqPara1QKey,
                                         e.para1Q, P::minQ, P::maxQ);
        e.para2Gain     = TV::readFloat (eq, eqPara2GainKey, e.para2Gain, P::minGainDb, P::maxGainDb);
        e.para2Freq     = TV::readFloat (eq, eqPara2FreqKey, e.para2Freq, P::minPeakFreq, P::maxPeakFreq);
        // Reads the same key that para1Q falls back to. A tree with "p1q" = 4 and no "para1q"
        // therefore gives both peaks a Q of 4, while one that has both keys restores them
        // separately.
        e.para2Q        = TV::readFloat (eq, eqPara2QKey, e.para2Q, P::minQ, P::maxQ);
    }

    if (const auto delay = tree.getChildWithName (monDelayStateKey); delay.isValid())
    {
        monitorDelayParams.enabled     = TV::readBool (delay, delayEnabledKey, monitorDelayParams.enabled);
        monitorDelayParams.delayTimeMs = TV::readFloat (delay, delayTimeMsKey, monitorDelayParams.delayTimeMs,
                                                        0.0f, DelayParams::maxDelayTimeMs);
    }
}

// Leaves out levels, mute, routing and processors, so a receiver that applies it with
// setFromValueTree keeps its own values for those.
juce::ValueTree ChannelGroupParams::getChannelLayoutValueTree() const
{
    juce::ValueTree tree (layoutGroupsKey);
    tree.setProperty (channelStartIndexKey, channelStartIndex.load(), nullptr);
    tree.setProperty (numChannelsKey, numChannels.load(), nullptr);
    tree.setProperty (nameKey, name, nullptr);
    tree.setProperty (peerPan1Key, (double) pan1, nullptr);
    tree.setProperty (peerPan2Key, (double) pan2, nullptr);
    tree.appendChild (getPannersTree(), nullptr);
    return tree;
}

} // namespace TeskAudio
