// VelorinAudioProcessor: a received channel layout becomes a peer's channel groups.
//
// Threads: the event thread (a layout carried by a stream format) and the receive thread (a
// layout message), with the read side of the core lock held by the caller and the peer's
// peerLock not held (it is taken here for writing). The groups' effect settings reach the
// audio thread through their changed flags.
#include "ChannelGroupKeys.h"
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"

namespace
{
/** Only the keys a layout node may set: channel start and count, name, the two stereo pans and
    the per-channel pans. Anything else a peer put in the node is ignored. */
juce::ValueTree layoutKeysOf (const juce::ValueTree& node)
{
    using namespace TeskAudio;
    juce::ValueTree filtered (layoutGroupsKey);
    for (const auto* key : { &channelStartIndexKey, &numChannelsKey, &nameKey, &peerPan1Key, &peerPan2Key })
        if (node.hasProperty (*key))
            filtered.setProperty (*key, node.getProperty (*key), nullptr);
    const auto panners = node.getChildWithName (stereoPanListKey);
    if (panners.isValid())
    {
        juce::ValueTree list (stereoPanListKey);
        for (int k = 0; k < panners.getNumChildren() && k < ChannelGroupParams::maxChannels; ++k)
        {
            juce::ValueTree panner (panStateKey);
            const auto child = panners.getChild (k);
            if (child.hasProperty (panAttrKey))
                panner.setProperty (panAttrKey, child.getProperty (panAttrKey), nullptr);
            list.appendChild (panner, nullptr);
        }
        filtered.appendChild (list, nullptr);
    }
    return filtered;
}
} // namespace

void VelorinAudioProcessor::applyLayoutFormatToPeer (RemotePeer* peer, const juce::ValueTree& layout)
{
    if (peer == nullptr)
        return;
    constexpr int maxGroups = RemotePeer::maxChannelGroups;
    // The audio thread tries the read side around the peer's groups: it never meets a layout
    // half applied, and is silent for the block in which one is.
    const std::unique_lock<std::shared_mutex> groupsHold (peer->peerLock);

    // 1.-2. The received groups, each starting from the peer's current group of that slot.
    const int received = layout.isValid() ? juce::jmin (layout.getNumChildren(), maxGroups) : 0;
    for (int j = 0; j < received; ++j)
    {
        auto& entry = peer->origChanGroupParams[j];
        entry = peer->chanGroups[j].params;
        entry.setFromValueTree (layoutKeysOf (layout.getChild (j)));
    }
    peer->numOrigChanGroups = received;

    // 3. Channel totals of the received and the current layout.
    int newTotal = 0;
    for (int j = 0; j < received; ++j)
        newTotal += peer->origChanGroupParams[j].numChannels;
    int curTotal = 0;
    const int current = juce::jlimit (0, maxGroups, peer->numChanGroups.load());
    for (int i = 0; i < current; ++i)
        curTotal += peer->chanGroups[i].params.numChannels;

    if (newTotal <= 2 && curTotal > 2)
    {
        // 4. Down to mono or stereo: the user's arrangement of the wider layout is kept.
        if (peer->modifiedMultiChanGroups.load())
        {
            for (int i = 0; i < current; ++i)
                peer->multiChanGroupParams[i] = peer->chanGroups[i].params;
            peer->numMultiChanGroups = current;
        }
    }
    else if (newTotal > 2 && curTotal <= 2 && peer->numMultiChanGroups > 0 && peer->modifiedMultiChanGroups.load())
    {
        // 5. Back to a wider layout: the kept arrangement returns when it fits the channels.
        const int saved = juce::jlimit (0, maxGroups, peer->numMultiChanGroups);
        int savedTotal = 0;
        for (int i = 0; i < saved; ++i)
            savedTotal += peer->multiChanGroupParams[i].numChannels;
        if (savedTotal == newTotal)
        {
            for (int i = 0; i < saved; ++i)
            {
                peer->chanGroups[i].params = peer->multiChanGroupParams[i];
                peer->chanGroups[i].commitAllParams();
            }
            peer->numChanGroups = saved;
            peer->modifiedChanGroups = true;
            return;
        }
    }

    // 6. Same channels and a layout the user changed: it stays.
    if (curTotal == newTotal && peer->modifiedChanGroups.load())
        return;

    // 7. The received layout, its destinations kept within our outputs.
    const int outs = mainOutputChannels();
    peer->numChanGroups = received;
    for (int i = 0; i < received; ++i)
    {
        auto& g = peer->chanGroups[i];
        g.params = peer->origChanGroupParams[i];
        if (g.params.panDestChannels < g.params.numChannels)
        {
            g.params.panDestChannels = juce::jmin (g.params.numChannels.load(), outs);
            g.params.panDestStart = juce::jmax (0, juce::jmin (g.params.panDestStart.load(), outs - g.params.panDestChannels));
        }
        g.commitAllParams();
    }
    peer->modifiedChanGroups = false;
}
