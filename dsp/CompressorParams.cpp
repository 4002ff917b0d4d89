/*
 * Stores one dynamics set as a value tree, reads it back within bounds, and works out the
 * automatic makeup gain. Reading takes makeupGainDb as stored, even when automakeupGain is on;
 * autoMakeupGainDb only returns a figure, and its caller has to store it.
 */
#include "CompressorParams.h"

#include "ChannelGroupKeys.h"
#include "TreeValues.h"

namespace TeskAudio
{

float CompressorParams::autoMakeupGainDb() const noexcept
{
    // Each atomic is loaded once, so the value tested for being finite is the one used in the
    // formula.
    const float ratioNow = ratio, thresholdNow = thresholdDb;
    // A ratio that is not finite counts as 1:1, which gives 0 dB for any threshold at or below
    // zero.
    const float r = juce::jlimit (minRatio, maxRatio, std::isfinite (ratioNow) ? ratioNow : minRatio);
    const float t = std::isfinite (thresholdNow) ? thresholdNow : 0.0f;
    // At -16 dB and 2:1 this is 0.5 x (16 - 8) = 4 dB. A positive threshold gives a cut: +10 dB at
    // 2:1 is -7.5 dB.
    return 0.5f * (-t - std::abs (t / r));
}

juce::ValueTree CompressorParams::getValueTree (const juce::String& nodeType) const
{
    juce::ValueTree tree { juce::Identifier (nodeType) };
    tree.setProperty (compressorEnabledKey, enabled.load(), nullptr);
    tree.setProperty (compressorThresholdKey, (double) thresholdDb, nullptr);
    tree.setProperty (compressorRatioKey, (double) ratio, nullptr);
    tree.setProperty (compressorAttackKey, (double) attackMs, nullptr);
    tree.setProperty (compressorReleaseKey, (double) releaseMs, nullptr);
    tree.setProperty (compressorMakeupGainKey, (double) makeupGainDb, nullptr);
    tree.setProperty (compressorAutoMakeupGainKey, automakeupGain.load(), nullptr);
    return tree;
}

void CompressorParams::setFromValueTree (const juce::ValueTree& tree)
{
    enabled        = TreeValues::readBool (tree, compressorEnabledKey, enabled);
    thresholdDb    = TreeValues::readFloat (tree, compressorThresholdKey, thresholdDb, minThresholdDb, maxThresholdDb);
    ratio          = TreeValues::readFloat (tree, compressorRatioKey, ratio, minRatio, maxRatio);
    attackMs       = TreeValues::readFloat (tree, compressorAttackKey, attackMs, 0.0f, maxAttackMs);
    releaseMs      = TreeValues::readFloat (tree, compressorReleaseKey, releaseMs, 0.0f, maxReleaseMs);
    makeupGainDb   = TreeValues::readFloat (tree, compressorMakeupGainKey, makeupGainDb, minMakeupGainDb, maxMakeupGainDb);
    automakeupGain = TreeValues::readBool (tree, compressorAutoMakeupGainKey, automakeupGain);
}

} // namespace TeskAudio
