// VelorinAudioProcessor: the peer state cache. Each user's peer settings (level, jitter
// buffer, send format, row order, channel layout) are kept by user name when the peer goes
// and given back when a peer of that name comes again.
//
// Threads: commits come from the event thread (a peer leaving) and from the threads that remove
// peers; find-and-load runs while a peer is added or first named (message or event thread); the
// views read copies. The map has its own lock (peerStateCacheLock), taken only around the map and
// never while waiting for another lock. The peer's layout is read under its peerLock's read
// side and written under its write side, never with the map's lock held.
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"

VelorinAudioProcessor::PeerStateCache::PeerStateCache()
{
    for (int i = 0; i < 64; ++i)
    {
        chanGroupParams[i].channelStartIndex = i;
        chanGroupParams[i].numChannels = 1;
    }
}

void VelorinAudioProcessor::commitCacheForPeer (RemotePeer& peer)
{
    PeerStateCache entry;
    {
        const std::lock_guard<std::mutex> hold (peer.stateLock);
        if (peer.userName.isEmpty())
            return;
        entry.name = peer.userName;
    }
    // The layout (group count, groups, names) as one piece: a layout message may be applied
    // on the receive thread meanwhile.
    std::shared_lock<std::shared_mutex> groupsHold (peer.peerLock);
    entry.netbuf = peer.bufferTimeMs.load();
    entry.netbufauto = peer.autoNetbufMode.load();
    entry.sendFormat = peer.formatIndex.load();
    entry.numChanGroups = peer.numChanGroups.load();
    entry.level = peer.level.load();
    entry.numMultiChanGroups = peer.numMultiChanGroups;
    entry.modifiedChanGroups = peer.modifiedMultiChanGroups.load();
    entry.orderPriority = peer.orderPriority.load();

    const int groups = juce::jlimit (0, 64, entry.numChanGroups);
    for (int i = 0; i < groups; ++i)
        entry.chanGroupParams[i] = peer.chanGroups[i].params;
    const int multi = juce::jlimit (0, 64, entry.numMultiChanGroups);
    for (int i = 0; i < multi; ++i)
        entry.multiChanGroupParams[i] = peer.multiChanGroupParams[i];
    groupsHold.unlock();

    const std::lock_guard<std::mutex> hold (peerStateCacheLock);
    peerStateCacheMap.insert_or_assign (entry.name, std::move (entry));
}

bool VelorinAudioProcessor::findAndLoadCacheForPeer (RemotePeer& peer)
{
    juce::String userName;
    {
        const std::lock_guard<std::mutex> hold (peer.stateLock);
        userName = peer.userName;
    }
    if (userName.isEmpty())
        return false;

    PeerStateCache entry;
    {
        const std::lock_guard<std::mutex> hold (peerStateCacheLock);
        auto found = peerStateCacheMap.find (userName);
        if (found == peerStateCacheMap.end())
        {
            // The base name: the name without its last word ("Bass 2" is "Bass"); a one-word
            // name is its own base. Split at every space, newline, return and tab, so two
            // separators in a row make an empty word between them.
            juce::StringArray tokens;
            juce::String token;
            for (auto c : userName)
            {
                if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                {
                    tokens.add (token);
                    token.clear();
                }
                else
                {
                    token += juce::String::charToString (c);
                }
            }
            tokens.add (token);

            juce::String base = userName;
            if (tokens.size() >= 2)
            {
                tokens.remove (tokens.size() - 1);
                base = tokens.joinIntoString (" ").trim();
            }
            const int length = base.length();
            for (auto it = peerStateCacheMap.begin(); it != peerStateCacheMap.end(); ++it)
                if (it->first.substring (0, length) == base)
                {
                    found = it;
                    break;
                }
        }
        if (found == peerStateCacheMap.end())
            return false;
        entry = found->second;
    }

    // An entry without a stored mode leaves the peer's own (the engine default it started with).
    if (juce::isPositiveAndBelow (entry.netbufauto, 4))
        peer.autoNetbufMode = entry.netbufauto;
    if (std::isfinite (entry.netbuf))
        peer.bufferTimeMs = juce::jlimit (0.0f, (float) (1000.0 * maxBufferTime.load()), entry.netbuf);
    peer.formatIndex = entry.sendFormat >= 0 && entry.sendFormat < audioCodecFormats.size()
                           ? entry.sendFormat
                           : defaultAudioCodecFormatIndex.load();
    if (std::isfinite (entry.level))
        peer.level = juce::jlimit (0.0f, TeskAudio::ChannelGroupParams::maxLevel, entry.level);
    peer.orderPriority = entry.orderPriority;

    // A group's channels from a stored tree stay within what the processing takes.
    auto bounded = [] (TeskAudio::ChannelGroupParams p) {
        p.numChannels = juce::jlimit (1, TeskAudio::ChannelGroupParams::maxChannels, p.numChannels.load());
        p.channelStartIndex = juce::jlimit (0, TeskAudio::ChannelGroupParams::maxChannels - 1, p.channelStartIndex.load());
        return p;
    };
    {
        // The layout as one piece: a peer named only now is already in the list, where
        // layouts are applied and the views read its group names and ranges meanwhile.
        const std::unique_lock<std::shared_mutex> groupsHold (peer.peerLock);
        peer.numChanGroups = juce::jlimit (0, RemotePeer::maxChannelGroups, entry.numChanGroups);
        peer.numMultiChanGroups = juce::jlimit (0, RemotePeer::maxChannelGroups, entry.numMultiChanGroups);
        peer.modifiedMultiChanGroups = entry.modifiedChanGroups;
        peer.modifiedChanGroups = entry.modifiedChanGroups;
        for (int i = 0; i < peer.numChanGroups.load(); ++i)
            peer.chanGroups[i].params = bounded (entry.chanGroupParams[i]);
        for (int i = 0; i < peer.numMultiChanGroups; ++i)
            peer.multiChanGroupParams[i] = bounded (entry.multiChanGroupParams[i]);
    }

    sendRemotePeerInfoUpdate (-1, &peer);
    return true;
}

std::vector<VelorinAudioProcessor::PeerStateCache> VelorinAudioProcessor::getPeerStateCacheEntries() const
{
    std::vector<PeerStateCache> out;
    const std::lock_guard<std::mutex> hold (peerStateCacheLock);
    out.reserve (peerStateCacheMap.size());
    for (const auto& [name, entry] : peerStateCacheMap)
        out.push_back (entry);
    return out;
}

void VelorinAudioProcessor::clearPeerStateCache()
{
    const std::lock_guard<std::mutex> hold (peerStateCacheLock);
    peerStateCacheMap.clear();
}
