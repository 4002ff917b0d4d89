// The value-tree keys of channel groups: one identifier per key, shared by the "ChannelGroup"
// and "Layout" trees, the compressor, equaliser and delay trees, and the engine state around
// them.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace TeskAudio
{

// Node types
inline const juce::Identifier channelGroupStateKey ("ChannelGroup");
inline const juce::Identifier layoutGroupsKey ("Layout");
inline const juce::Identifier stereoPanListKey ("StereoPanners");
inline const juce::Identifier panStateKey ("Panner");
inline const juce::Identifier compressorStateKey ("CompressorState");
inline const juce::Identifier expanderStateKey ("ExpanderState");
inline const juce::Identifier limiterStateKey ("LimiterState");
inline const juce::Identifier eqStateKey ("ParametricEqState");
inline const juce::Identifier monDelayStateKey ("MonitorDelayState");

// Properties of "ChannelGroup" (and of "Layout")
inline const juce::Identifier nameKey ("name");
inline const juce::Identifier gainKey ("gain");
inline const juce::Identifier channelStartIndexKey ("chanstart");
inline const juce::Identifier numChannelsKey ("numchan");
inline const juce::Identifier mutedKey ("muted");
inline const juce::Identifier peerPan1Key ("span1");
inline const juce::Identifier peerPan2Key ("span2");
inline const juce::Identifier monReverbSendKey ("monreverbsend");
inline const juce::Identifier inReverbSendKey ("inreverbsend");
inline const juce::Identifier monitorLevelKey ("monitorlev");
inline const juce::Identifier monDestStartKey ("mondeststart");
inline const juce::Identifier monDestChannelsKey ("mondestchans");
inline const juce::Identifier panDestStartKey ("pandeststart");
inline const juce::Identifier panDestChannelsKey ("pandestchans");
inline const juce::Identifier sendMainMixKey ("sendmainmix");
inline const juce::Identifier invertPolarityKey ("invertpolarity");
inline const juce::Identifier panAttrKey ("pan");

// Properties of the compressor-type trees
inline const juce::Identifier compressorEnabledKey ("enabled");
inline const juce::Identifier compressorThresholdKey ("threshold");
inline const juce::Identifier compressorRatioKey ("ratio");
inline const juce::Identifier compressorAttackKey ("attack");
inline const juce::Identifier compressorReleaseKey ("release");
inline const juce::Identifier compressorMakeupGainKey ("makeupgain");
inline const juce::Identifier compressorAutoMakeupGainKey ("automakeup");

// Properties of "ParametricEqState". The second peak's Q is stored under "p1q" as well (other
// readers rely on that layout), so "p1q" ends up holding the second peak's Q; the first
// peak's Q goes into "para1q" as well, which is read back when present.
inline const juce::Identifier eqEnabledKey ("enabled");
inline const juce::Identifier eqLowShelfGainKey ("lsgain");
inline const juce::Identifier eqLowShelfFreqKey ("lsfreq");
inline const juce::Identifier eqHighShelfGainKey ("hsgain");
inline const juce::Identifier eqHighShelfFreqKey ("hsfreq");
inline const juce::Identifier eqPara1GainKey ("p1gain");
inline const juce::Identifier eqPara1FreqKey ("p1freq");
inline const juce::Identifier eqPara1QKey ("p1q");
inline const juce::Identifier eqPara2GainKey ("p2gain");
inline const juce::Identifier eqPara2FreqKey ("p2freq");
inline const juce::Identifier eqPara2QKey ("p1q");
inline const juce::Identifier eqPara1QFullKey ("para1q");

// Properties of "MonitorDelayState"
inline const juce::Identifier delayEnabledKey ("enabled");
inline const juce::Identifier delayTimeMsKey ("delaytimems");

// Used by the engine state around the group trees
inline const juce::Identifier inputChannelGroupsStateKey ("InputChannelGroups");
inline const juce::Identifier numChanGroupsKey ("numChanGroups");
inline const juce::Identifier peerMonoPanKey ("pan");

} // namespace TeskAudio
