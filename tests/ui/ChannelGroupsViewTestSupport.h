// Helpers of the channel-strips tests: engines with a chosen number of inputs and outputs, input
// groups set up in one call, and peers added as the network core adds them.
#pragma once

#include "ChannelGroupsView.h"
#include "EngineTestSupport.h"
#include "SoundboardChannelProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace strips_test
{
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;

/** A plug-in engine whose main buses carry the given numbers of channels. */
inline std::unique_ptr<P> engineWithChannels (int inputs, int outputs)
{
    auto p = makeEngine (Deliverable::plugin);
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::discreteChannels (inputs);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::discreteChannels (outputs);
    EXPECT_TRUE (p->setBusesLayout (layout));
    EXPECT_EQ (p->getTotalNumInputChannels(), inputs);
    EXPECT_EQ (p->getTotalNumOutputChannels(), outputs);
    return p;
}

/** Input groups as {first channel, channel count}, each monitored from output 0 on two channels. */
inline void setInputGroups (P& p, const std::vector<std::pair<int, int>>& groups, int destCount = 2)
{
    p.setInputGroupCount ((int) groups.size());
    for (int g = 0; g < (int) groups.size(); ++g)
    {
        p.setInputGroupChannelStartAndCount (g, groups[(size_t) g].first, groups[(size_t) g].second);
        p.setInputGroupMonitorDestStartAndCount (g, 0, destCount);
    }
}

/** A remote peer at a port nobody listens on, receiving a stream of the given width, with
    its channel groups as {first channel, channel count}. Returns its index. */
inline int addPeer (P& p, int port, const juce::String& name, int streamChannels,
                    const std::vector<std::pair<int, int>>& groups)
{
    p.doAddRemotePeerIfNecessary (p.findOrAddEndpoint ("127.0.0.1", port), 0, name, "g");
    const int index = p.getNumberRemotePeers() - 1;
    TA::withPeer (p, index, [&] (P::RemotePeer& r) { r.recvChannels = streamChannels; });
    p.setRemotePeerChannelGroupCount (index, (int) groups.size());
    for (int g = 0; g < (int) groups.size(); ++g)
        p.setRemotePeerChannelGroupStartAndCount (index, g, groups[(size_t) g].first, groups[(size_t) g].second);
    p.setRemotePeerModifiedChanGroups (index, false);
    return index;
}

/** The strips of a view in input mode, by the view's own members. */
inline std::vector<ChannelGroupView*> stripsOf (ChannelGroupsView& view)
{
    std::vector<ChannelGroupView*> strips;
    for (auto* s : view.channelViews)
        strips.push_back (s);
    return strips;
}
} // namespace strips_test
