// VelorinAudioProcessor: the engine state tree. Writing it (host state, settings file, setup
// files, plug-in defaults), restoring it, the peer cache's subtree, the global state file and
// the plug-in default file; the recent connections' passwords kept in the credential store.
//
// Threads: the message thread (settings, setup and default files, the global state) or the
// host's thread (the plug-in state). The recents are read under recentsLock, the peer cache
// under peerStateCacheLock, the parameters under the value-tree state's own lock; the
// credential store is reached when recents are added, removed or restored, never per save.
#include "BoundedValueTreeReader.h"
#include "SoundboardChannelProcessor.h"
#include "ChannelGroupKeys.h"
#include "CredentialStore.h"
#include "GuardedXmlReader.h"
#include "RemotePeer.h"
#include "UnreadableFileKeeper.h"
#include "VelorinPluginProcessor.h"

namespace
{
// These names are the stored format itself, shared by the writing and the restoring half. Changing
// one makes the matching part of every existing state unreadable, and it would be skipped without
// a message.
const juce::Identifier recentsCollectionKey ("RecentConnections");
const juce::Identifier recentsItemKey ("ServerConnectionInfo");
const juce::Identifier extraStateCollectionKey ("ExtraState");
const juce::Identifier videoLinkInfoKey ("VideoLinkInfo");
const juce::Identifier inputChannelGroupsStateKey ("InputChannelGroups");
const juce::Identifier extraChannelGroupsStateKey ("ExtraChannelGroups");
const juce::Identifier peerStateCacheMapKey ("PeerStateCacheMap");
const juce::Identifier peerStateCacheKey ("PeerStateCache");
const juce::Identifier numChanGroupsKey ("numChanGroups");
const juce::Identifier chgIDKey ("chgID");
const juce::Identifier channelGroupsStateKey ("ChannelGroups");
const juce::Identifier channelGroupsMultiStateKey ("MultiChannelGroups");
const juce::Identifier credentialKeyKey ("credentialKey");

// Upper bound for indexes into the channel-group arrays, applied both when writing and when
// reading. Stored group counts are limited to one less, 63.
constexpr int maxGroups = 64;

// A ValueTree is a handle to shared data, so what the caller changes in the returned child changes
// the tree under root. An existing child keeps its place among its siblings, and a missing one
// goes to the end.
juce::ValueTree findOrAppend (juce::ValueTree& root, const juce::Identifier& type)
{
    auto child = root.getChildWithName (type);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        root.appendChild (child, nullptr);
    }
    return child;
}

/** A stored channel-group tree, applied with its ranges kept within what processing takes. */
void applyGroupTree (TeskAudio::ChannelGroupParams& params, const juce::ValueTree& tree)
{
    params.setFromValueTree (tree);
    // The limits are applied after loading because the stored numbers can be anything. A channel
    // count of 0 becomes 1 and a start index of -3 becomes 0. The two destination starts have only
    // a lower limit here.
    params.numChannels = juce::jlimit (1, TeskAudio::ChannelGroupParams::maxChannels, params.numChannels.load());
    params.channelStartIndex = juce::jlimit (0, TeskAudio::ChannelGroupParams::maxChannels - 1, params.channelStartIndex.load());
    params.panDestStart = juce::jmax (0, params.panDestStart.load());
    params.monDestStart = juce::jmax (0, params.monDestStart.load());
}

/** Drops, recursively, the properties and nodes whose names XML cannot carry (a state read
    from elsewhere may hold them): what is written must read back, or the next start would
    lose every setting. */
void keepXmlNamesOnly (juce::ValueTree& tree)
{
    // Counting down, because removing an entry moves the later ones forward. Counting up would
    // skip the entry that follows each removal.
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        if (! juce::XmlElement::isValidXmlName (name.toString()))
            tree.removeProperty (name, nullptr);
    }
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (! juce::XmlElement::isValidXmlName (child.getType().toString()))
            tree.removeChild (i, nullptr);
        else
            keepXmlNamesOnly (child);
    }
}

/** Whether the text begins with a URL scheme: letters, digits, '+', '-' or '.' then "://". */
bool hasScheme (const juce::String& text)
{
    const int colon = text.indexOf ("://");
    if (colon <= 0)
        return false;
    for (int i = 0; i < colon; ++i)
    {
        const auto c = text[i];
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return true;
}
} // namespace

//==============================================================================
// Writing

void VelorinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    getStateInformationWithOptions (destData, true, true, false);
}

void VelorinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    setStateInformationWithOptions (data, sizeInBytes, true, true, false);
}

// Builds the complete state on a copy, so the live parameter tree is not changed by saving. Each
// section is found or appended, emptied and filled again from the engine's present values. A
// section the caller does not want is removed, since the copy may still carry one from an earlier
// restore.
juce::ValueTree VelorinAudioProcessor::buildStateTree (bool includeRecentsAndCache, bool includeInputGroups)
{
    // 1. A copy of the parameter tree, every parameter's value flushed into it first; nodes and
    // properties read earlier keep their places.
    auto tree = valueTreeState->copyState();
    if (! tree.hasType ("VelorinOvO"))
    {
        // A restored root of another type (the reader takes any) is written under ours.
        juce::ValueTree root ("VelorinOvO");
        // Copies the content under the new root and leaves the old type name behind. The sections
        // below are then found in it just as in a tree of our own type.
        root.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = root;
    }

    // 2. Recent connections: the passwords stay in the credential store.
    auto recents = findOrAppend (tree, recentsCollectionKey);
    if (includeRecentsAndCache)
    {
        recents.removeAllChildren (nullptr);
        // Held until the end of the branch while the entries are copied into the tree. No
        // credential store call is made inside, so the lock lasts only for work in memory.
        const std::lock_guard<std::mutex> lock (recentsLock);
        for (const auto& info : recentConnectionInfos)
        {
            juce::ValueTree item (recentsItemKey);
            item.setProperty ("userName", info.userName, nullptr);
            // Both password properties are written empty on purpose. A reader treats a password
            // that is not empty as one to move into the store, and the credentialKey below is what
            // leads back to the real ones.
            item.setProperty ("userPassword", juce::String(), nullptr);
            item.setProperty ("groupName", info.groupName, nullptr);
            item.setProperty ("groupPassword", juce::String(), nullptr);
            item.setProperty ("serverHost", info.serverHost, nullptr);
            item.setProperty ("serverPort", (int) info.serverPort, nullptr);
            item.setProperty ("timestamp", info.timestamp, nullptr);
            item.setProperty ("groupIsPublic", info.groupIsPublic, nullptr);
            item.setProperty (credentialKeyKey, info.credentialKey, nullptr);
            recents.appendChild (item, nullptr);
        }
    }
    else
    {
        tree.removeChild (recents, nullptr);
    }

    // 3. The engine options.
    auto extra = findOrAppend (tree, extraStateCollectionKey);
    // Only the child nodes are cleared. The properties are overwritten one by one, so a property
    // this code does not know survives a load and a save.
    extra.removeAllChildren (nullptr);
    auto set = [&extra] (const char* key, const juce::var& value) { extra.setProperty (key, value, nullptr); };
    set ("UseUdpPort", useSpecificUdpPort);
    set ("ChangeQualForAll", changeQualForAll.load());
    set ("ChangeRecvQualForAll", changeRecvQualForAll);
    set ("DefaultRecordingOptions", defaultRecordingOptions);
    set ("DefaultRecordingFormat", defaultRecordingFormat);
    set ("DefaultRecordingBitsPerSample", defaultRecordingBitsPerSample);
    set ("RecordSelfPreFx", recordSelfPreFx.load());
    set ("RecordSelfSilenceWhenMuted", recordSelfSilenceWhenMuted.load());
    set ("RecordFinishOpen", recordFinishOpen);
    // The plain path is written only for a local folder, while the URL is written in every case.
    // restoreOptions() prefers the URL and falls back to the path.
    if (defaultRecordingDirectory.isLocalFile())
        set ("DefaultRecordDir", defaultRecordingDirectory.getLocalFile().getFullPathName());
    set ("DefaultRecordDirURL", defaultRecordingDirectory.toString (false));
    set ("LastBrowseDir", lastBrowseDirectory);
    set ("SliderSnapToMouse", sliderSnapToMouse);
    set ("DisableKeyShortcuts", disableKeyShortcuts);
    set ("PeerDisplayMode", peerDisplayMode);
    set ("lastChatWidth", lastChatWidth);
    set ("lastChatShown", lastChatShown);
    set ("chatFontSizeOffset", chatFontSizeOffset);
    set ("chatFixedWidthFont", chatUseFixedWidthFont);
    set ("lastSoundboardWidth", lastSoundboardWidth);
    set ("lastSoundboardShown", lastSoundboardShown);
    set ("linkMonDelayTimes", linkMonitoringDelayTimes);
    set ("lastUsername", getCurrentUsername());
    set ("langOverrideCode", langOverrideCode);
    set ("useUnivFont", useUnivFont);
    set ("lastWindowWidth", lastWindowWidth);
    set ("lastWindowHeight", lastWindowHeight);
    // Stored as a double, the floating-point type a juce::var holds. Reading casts back through
    // double to float.
    set ("autoDropRateThreshNew", (double) autoresizeDropRateThresh.load());
    set ("reconnServLoss", reconnectServerLoss.load());
    juce::ValueTree video (videoLinkInfoKey);
    video.setProperty ("roomMode", videoLinkInfo.roomMode, nullptr);
    video.setProperty ("showNames", videoLinkInfo.showNames, nullptr);
    video.setProperty ("screenShare", videoLinkInfo.screenShare, nullptr);
    video.setProperty ("extraParams", videoLinkInfo.extraParams, nullptr);
    video.setProperty ("beDir", videoLinkInfo.beDirector, nullptr);
    video.setProperty ("largeShare", videoLinkInfo.largeShare, nullptr);
    video.setProperty ("pushViewMode", videoLinkInfo.pushViewMode, nullptr);
    extra.appendChild (video, nullptr);

    // 4. The input rows.
    auto inputs = findOrAppend (tree, inputChannelGroupsStateKey);
    if (includeInputGroups)
    {
        inputs.removeAllChildren (nullptr);
        // Taken for the count and the rows together, so a layout change in between cannot produce
        // a saved count that does not fit the saved rows.
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);   // the names, as one arrangement
        const int count = inputChannelGroupCount.load();
        inputs.setProperty (numChanGroupsKey, count, nullptr);
        // The count alone is not trusted as an index limit: the loop also stops at maxGroups, the
        // bound used for the array.
        for (int i = 0; i < count && i < maxGroups; ++i)
            inputs.appendChild (inputChannelGroups[i].params.getValueTree(), nullptr);
    }
    else
    {
        tree.removeChild (inputs, nullptr);
    }

    // 5. File playback, metronome, soundboard.
    auto extraGroups = findOrAppend (tree, extraChannelGroupsStateKey);
    extraGroups.removeAllChildren (nullptr);
    // Each tree is tagged with an id, and restoring picks the target by that id, so the order of
    // the three nodes does not matter.
    auto addExtra = [&] (const TeskAudio::ChannelGroupParams& params, const char* id) {
        auto t = params.getValueTree();
        t.setProperty (chgIDKey, id, nullptr);
        extraGroups.appendChild (t, nullptr);
    };
    {
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
        // Only the first group of each pair is saved. Restoring writes the loaded parameters into
        // both, so the second one needs no node of its own.
        addExtra (filePlaybackChannelGroups[0].params, "filepb");
        addExtra (metronomeChannelGroups[0].params, "met");
        addExtra (soundboardChannelProcessor->channelGroups[0].params, "soundboard");
    }

    // 6. The peer cache.
    auto cache = findOrAppend (tree, peerStateCacheMapKey);
    if (includeRecentsAndCache)
    {
        cache.removeAllChildren (nullptr);
        for (const auto& entry : getPeerStateCacheEntries())
        {
            juce::ValueTree node (peerStateCacheKey);
            node.setProperty ("name", entry.name, nullptr);
            node.setProperty ("netbuf", (double) entry.netbuf, nullptr);
            node.setProperty ("netbufauto", entry.netbufauto, nullptr);
            node.setProperty ("sendformat", entry.sendFormat, nullptr);
            node.setProperty ("numChanGroups", entry.numChanGroups, nullptr);
            node.setProperty ("level", (double) entry.level, nullptr);
            node.setProperty ("orderpriority", entry.orderPriority, nullptr);
            node.setProperty ("numMultiChanGroups", entry.numMultiChanGroups, nullptr);
            node.setProperty ("modifiedChanGroups", entry.modifiedChanGroups, nullptr);
            juce::ValueTree groups (channelGroupsStateKey);
            // The count is written as the entry holds it, but the number of nodes is limited to
            // the array's range. A count of 70 gives 64 nodes and a negative one gives none.
            for (int i = 0; i < juce::jlimit (0, maxGroups, entry.numChanGroups); ++i)
                groups.appendChild (entry.chanGroupParams[i].getValueTree(), nullptr);
            node.appendChild (groups, nullptr);
            juce::ValueTree multi (channelGroupsMultiStateKey);
            for (int i = 0; i < juce::jlimit (0, maxGroups, entry.numMultiChanGroups); ++i)
                multi.appendChild (entry.multiChanGroupParams[i].getValueTree(), nullptr);
            node.appendChild (multi, nullptr);
            cache.appendChild (node, nullptr);
        }
    }
    else
    {
        tree.removeChild (cache, nullptr);
    }
    return tree;
}

// Writes the state into dest in one of two forms that cannot be told apart by a marker here: the
// reader must be called with the same asXml value. Earlier content of dest is discarded.
void VelorinAudioProcessor::getStateInformationWithOptions (juce::MemoryBlock& dest, bool includeRecentsAndCache,
                                                            bool includeInputGroups, bool asXml)
{
    auto tree = buildStateTree (includeRecentsAndCache, includeInputGroups);
    dest.reset();
    juce::MemoryOutputStream out (dest, false);
    if (asXml)
    {
        // Done only for the XML form and only on the built copy. The binary form can carry such
        // names, so there they are kept.
        keepXmlNamesOnly (tree);
        // If no XML can be made, nothing is written and dest stays empty.
        // saveCurrentAsDefaultPluginSettings() tests for exactly that.
        if (auto xml = tree.createXml())
            out.writeString (xml->toString());   // the text and one zero byte
    }
    else
    {
        tree.writeToStream (out);
    }
    // While it is being written the block may be larger than its content. Flushing trims it to the
    // bytes actually written, which is the size callers then use.
    out.flush();
}

//==============================================================================
// Restoring

void VelorinAudioProcessor::setStateInformationWithOptions (const void* data, int sizeInBytes, bool includeRecentsAndCache,
                                                            bool includeInputGroups, bool asXml)
{
    // Restores in a fixed order: parse, parameters, recents, options, groups, peer cache, then the
    // forced start values and the possible reconnection. The later steps depend on the earlier
    // ones, for the parameters are overwritten in step 8 and the recents are needed in step 9. A
    // missing section leaves the present values alone.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // 1. Parse; an unreadable blob changes nothing. The binary form goes through our bounded
    // reader: a state can come from anywhere (a host project, a shared setup file).
    juce::ValueTree tree;
    if (asXml)
    {
        const auto text = juce::String::createStringFromData (data, sizeInBytes);
        // Text that does not parse gives a null pointer, so tree stays invalid and the check below
        // ends the call before anything has changed.
        if (auto xml = GuardedXmlReader::parse (text).xml)
            tree = juce::ValueTree::fromXml (*xml);
    }
    else
    {
        BoundedValueTreeReader::Limits limits;
        // The reader stops at 67,108,864 bytes, 1,048,576 nodes or 32 levels. The depth limit
        // matters by itself, because a small blob with deep nesting could otherwise exhaust the
        // stack during recursion.
        limits.maxBytes = (size_t) 64 * 1024 * 1024;
        limits.maxNodes = 1 << 20;
        limits.maxDepth = 32;
        tree = BoundedValueTreeReader::read (data, (size_t) sizeInBytes, limits);
    }
    // The last point at which the call can be abandoned as a whole. From here on each section is
    // applied directly to the running engine.
    if (! tree.isValid())
        return;

    // 2. Parameters: values that are not numbers keep the parameter's value.
    replaceUnacceptableParameterValues (tree);
    // Pushes the tree's values into the parameters, so unusable values must have been replaced in
    // it before this line.
    valueTreeState->replaceState (tree);

    // 3. Recent connections.
    const auto recents = tree.getChildWithName (recentsCollectionKey);
    // Both conditions are needed. The plug-in defaults are loaded with the flag off and so leave
    // the recents alone, and a state without the node does not empty the list.
    if (includeRecentsAndCache && recents.isValid())
        restoreRecentConnections (recents);

    // 4. Options.
    const auto extra = tree.getChildWithName (extraStateCollectionKey);
    if (extra.isValid())
        restoreOptions (extra);

    // 5. The input rows: the count and the ranges kept within what processing takes.
    const auto inputs = tree.getChildWithName (inputChannelGroupsStateKey);
    if (includeInputGroups && inputs.isValid())
    {
        // A layout may be built for the peers meanwhile (event and send threads).
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
        // A stored count of 200 becomes 63 and a negative one becomes 0. Without the property the
        // present count stays, while the rows below are still applied.
        if (inputs.hasProperty (numChanGroupsKey))
            inputChannelGroupCount = juce::jlimit (0, maxGroups - 1, (int) inputs.getProperty (numChanGroupsKey));
        for (int i = 0; i < inputs.getNumChildren() && i < maxGroups; ++i)
            applyGroupTree (inputChannelGroups[i].params, inputs.getChild (i));
    }

    // 6. File playback, metronome, soundboard: each from the defaults plus the stored keys.
    const auto extraGroups = tree.getChildWithName (extraChannelGroupsStateKey);
    if (extraGroups.isValid())
        for (int i = 0; i < extraGroups.getNumChildren(); ++i)
        {
            const auto child = extraGroups.getChild (i);
            const auto id = child.getProperty (chgIDKey).toString();
            TeskAudio::ChannelGroupParams params;
            applyGroupTree (params, child);
            TeskAudio::ChannelGroup* pair = nullptr;
            if (id == "filepb")
                pair = filePlaybackChannelGroups;
            else if (id == "met")
                pair = metronomeChannelGroups;
            else if (id == "soundboard")
                pair = soundboardChannelProcessor->channelGroups;
            // An id from another source is skipped. The parameters loaded for it are simply
            // discarded.
            if (pair == nullptr)
                continue;
            {
                const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
                // Both groups of the pair get the same values under the layout lock, so a layout
                // built at this moment does not see one loaded and the other still old.
                for (int g = 0; g < 2; ++g)
                    pair[g].params = params;
            }
            // The commit follows after the lock is released and needs the new parameters to be in
            // place in both groups.
            for (int g = 0; g < 2; ++g)
                pair[g].commitAllParams();
        }

    // Every control of the file playback's and the soundboard's levels shows the loaded ones.
    filePlaybackGainChanges.sendChangeMessage();
    soundboardChannelProcessor->gainChanges.sendChangeMessage();

    // 7. The peer cache.
    const auto cache = tree.getChildWithName (peerStateCacheMapKey);
    if (includeRecentsAndCache && cache.isValid())
        restorePeerStateCache (cache);

    // 8. A restored engine never starts with the metronome on, receiving muted or the main
    // monitor soloed.
    for (auto p : { Param::metEnabled, Param::mainRecvMute, Param::mainMonitorSolo })
        if (auto* param = getParameterObject (p))
            param->setValueNotifyingHost (0.0f);

    // 9. Only the first restore after construction may reconnect.
    if (firstStateLoadPending)
    {
        if (autoReconnectLast.load() && ! isConnectedToServer())
            reconnectToMostRecent();
        firstStateLoadPending = false;
    }
}

// Works in two stages. First a complete list is built, with its credential store calls, while no
// lock is held. Then the list is exchanged under recentsLock, and the passwords of entries that
// disappeared are forgotten after it.
void VelorinAudioProcessor::restoreRecentConnections (const juce::ValueTree& recents)
{
    juce::Array<OvoServerConnectionInfo> restored;
    for (int i = 0; i < recents.getNumChildren(); ++i)
    {
        const auto item = recents.getChild (i);
        OvoServerConnectionInfo info;
        info.userName = item.getProperty ("userName").toString();
        info.userPassword = item.getProperty ("userPassword").toString();
        info.groupName = item.getProperty ("groupName").toString();
        info.groupPassword = item.getProperty ("groupPassword").toString();
        info.serverHost = item.getProperty ("serverHost").toString();
        const int port = (int) item.getProperty ("serverPort", 0);
        // Ports from 0 to 65535 are kept. Values such as -1 or 70000 become 0, and the entry
        // itself stays in the list.
        info.serverPort = juce::isPositiveAndBelow (port, 65536) ? port : 0;
        info.timestamp = (juce::int64) item.getProperty ("timestamp", 0);
        info.groupIsPublic = (bool) item.getProperty ("groupIsPublic", false);
        info.credentialKey = item.getProperty (credentialKeyKey).toString();

        // A password kept in the file by an older version moves into the credential store and
        // is never written back; otherwise the store holds it.
        const bool legacy = info.userPassword.isNotEmpty() || info.groupPassword.isNotEmpty();
        // The key has to be set before either call below, as both return at once for an entry
        // without one. A new key has nothing stored under it, so an entry with neither key nor
        // passwords ends with two empty passwords.
        if (info.credentialKey.isEmpty())
            info.credentialKey = juce::Uuid().toString();
        if (legacy)
            storeCredentials (info);
        else
            loadCredentials (info);
        restored.add (info);
    }

    juce::StringArray dropped;
    {
        const std::lock_guard<std::mutex> lock (recentsLock);
        for (const auto& old : recentConnectionInfos)
        {
            bool kept = false;
            // Entries are compared by credential key, not by target. If the old list has keys A
            // and B and the new one B and C, only A is dropped, and the passwords under B must
            // stay because the new entry uses them.
            for (const auto& r : restored)
                kept = kept || r.credentialKey == old.credentialKey;
            if (! kept)
                dropped.add (old.credentialKey);
        }
        recentConnectionInfos = restored;
    }
    for (const auto& key : dropped)
        forgetCredentials (key);
}

// Changes only options whose key is present, so a state from a version that did not know an option
// leaves it at its present value. Values go through a setter or a limit where an arbitrary number
// would not do.
void VelorinAudioProcessor::restoreOptions (const juce::ValueTree& extra)
{
    auto has = [&extra] (const char* key) { return extra.hasProperty (key); };
    auto get = [&extra] (const char* key) { return extra.getProperty (key); };

    if (has ("UseUdpPort"))
    {
        // JUCE's isPositiveAndBelow() accepts zero, so 0 to 65535 pass. Any other number is
        // ignored and the present port setting stays.
        const int port = (int) get ("UseUdpPort");
        if (juce::isPositiveAndBelow (port, 65536))   // 0: any port
            setUseSpecificUdpPort (port);
    }
    if (has ("ChangeQualForAll"))              changeQualForAll = (bool) get ("ChangeQualForAll");
    if (has ("ChangeRecvQualForAll"))          changeRecvQualForAll = (bool) get ("ChangeRecvQualForAll");
    if (has ("DefaultRecordingOptions"))       defaultRecordingOptions = (int) get ("DefaultRecordingOptions");
    if (has ("DefaultRecordingFormat"))        setDefaultRecordingFormat ((int) get ("DefaultRecordingFormat"));
    if (has ("DefaultRecordingBitsPerSample")) setDefaultRecordingBitsPerSample ((int) get ("DefaultRecordingBitsPerSample"));
    if (has ("linkMonDelayTimes"))             linkMonitoringDelayTimes = (bool) get ("linkMonDelayTimes");
    if (has ("RecordSelfPreFx"))               recordSelfPreFx = (bool) get ("RecordSelfPreFx");
    if (has ("RecordSelfSilenceWhenMuted"))    recordSelfSilenceWhenMuted = (bool) get ("RecordSelfSilenceWhenMuted");
    if (has ("RecordFinishOpen"))              recordFinishOpen = (bool) get ("RecordFinishOpen");

    // The recording folder: kept as stored, checked when a recording starts.
    const auto url = get ("DefaultRecordDirURL").toString();
    const auto path = get ("DefaultRecordDir").toString();
    // The URL wins over the path. Its text may also be a bare path, which juce::URL would misread,
    // so only text with a scheme is used as a URL directly. With neither stored, the folder stays
    // as it is.
    if (url.isNotEmpty())
        defaultRecordingDirectory = hasScheme (url) ? juce::URL (url) : juce::URL (juce::File::createFileWithoutCheckingPath (url));
    else if (path.isNotEmpty())
        defaultRecordingDirectory = juce::URL (juce::File::createFileWithoutCheckingPath (path));

    if (has ("LastBrowseDir"))        lastBrowseDirectory = get ("LastBrowseDir").toString();
    if (has ("SliderSnapToMouse"))    sliderSnapToMouse = (bool) get ("SliderSnapToMouse");
    if (has ("DisableKeyShortcuts"))  disableKeyShortcuts = (bool) get ("DisableKeyShortcuts");
    // Limited to the two modes 0 and 1: a stored 5 becomes 1 and -1 becomes 0.
    if (has ("PeerDisplayMode"))      peerDisplayMode = juce::jlimit (0, 1, (int) get ("PeerDisplayMode"));
    if (has ("lastChatWidth"))        setLastChatWidth ((int) get ("lastChatWidth"));
    if (has ("lastChatShown"))        lastChatShown = (bool) get ("lastChatShown");
    if (has ("lastSoundboardWidth"))  setLastSoundboardWidth ((int) get ("lastSoundboardWidth"));
    if (has ("lastSoundboardShown"))  lastSoundboardShown = (bool) get ("lastSoundboardShown");
    if (has ("lastUsername"))         setCurrentUsername (get ("lastUsername").toString());
    if (has ("langOverrideCode"))
    {
        // Only a language the application knows (or none: the system's).
        const auto code = get ("langOverrideCode").toString();
        if (code.isEmpty() || isKnownLanguageCode (code))
            langOverrideCode = code;
    }
    if (has ("useUnivFont"))          useUnivFont = (bool) get ("useUnivFont");
    if (has ("chatFontSizeOffset"))   setChatFontSizeOffset ((int) get ("chatFontSizeOffset"));
    if (has ("chatFixedWidthFont"))   chatUseFixedWidthFont = (bool) get ("chatFixedWidthFont");
    {
        // Width and height are set in one call, so both start from the present size. A state that
        // holds only the width changes the width and passes the present height on unchanged.
        int w = lastWindowWidth, h = lastWindowHeight;
        if (has ("lastWindowWidth"))  w = (int) get ("lastWindowWidth");
        if (has ("lastWindowHeight")) h = (int) get ("lastWindowHeight");
        setLastWindowSize (w, h);
    }
    if (has ("autoDropRateThreshNew")) setAutoresizeDropRateThresh ((float) (double) get ("autoDropRateThreshNew"));
    if (has ("reconnServLoss"))        reconnectServerLoss = (bool) get ("reconnServLoss");

    const auto video = extra.getChildWithName (videoLinkInfoKey);
    if (video.isValid())
    {
        auto vhas = [&video] (const char* key) { return video.hasProperty (key); };
        if (vhas ("roomMode"))     videoLinkInfo.roomMode = (bool) video.getProperty ("roomMode");
        if (vhas ("showNames"))    videoLinkInfo.showNames = (bool) video.getProperty ("showNames");
        if (vhas ("screenShare"))  videoLinkInfo.screenShare = (bool) video.getProperty ("screenShare");
        if (vhas ("extraParams"))  videoLinkInfo.extraParams = video.getProperty ("extraParams").toString();
        if (vhas ("beDir"))        videoLinkInfo.beDirector = (bool) video.getProperty ("beDir");
        if (vhas ("largeShare"))   videoLinkInfo.largeShare = (bool) video.getProperty ("largeShare");
        // Kept within 0 to 2, so a stored 7 becomes 2. The other fields are flags or text and need
        // no limit here.
        if (vhas ("pushViewMode")) videoLinkInfo.pushViewMode = juce::jlimit (0, 2, (int) video.getProperty ("pushViewMode"));
    }
}

// The whole map is built from the tree before the lock is taken, and then replaces the present
// one. Entries known so far are not merged: a peer missing from the stored cache is gone
// afterwards.
void VelorinAudioProcessor::restorePeerStateCache (const juce::ValueTree& cache)
{
    std::map<juce::String, PeerStateCache> restored;
    for (int i = 0; i < cache.getNumChildren(); ++i)
    {
        const auto node = cache.getChild (i);
        PeerStateCache entry;
        auto has = [&node] (const char* key) { return node.hasProperty (key); };
        if (has ("name"))          entry.name = node.getProperty ("name").toString();
        if (has ("netbuf"))        entry.netbuf = (float) (double) node.getProperty ("netbuf");
        if (has ("netbufauto"))    entry.netbufauto = (int) node.getProperty ("netbufauto");
        if (has ("sendformat"))    entry.sendFormat = (int) node.getProperty ("sendformat");
        // Limited to 63, which keeps the count inside the group arrays when it is later used as a
        // loop bound. The nodes themselves are read separately below, up to maxGroups.
        if (has ("numChanGroups")) entry.numChanGroups = juce::jlimit (0, 63, (int) node.getProperty ("numChanGroups"));
        if (has ("level"))         entry.level = (float) (double) node.getProperty ("level");
        if (has ("orderpriority")) entry.orderPriority = (int) node.getProperty ("orderpriority");

        // Older keys describe the first group.
        if (has ("pan"))   entry.chanGroupParams[0].pan[0] = (float) (double) node.getProperty ("pan");
        if (has ("span1")) entry.chanGroupParams[0].pan1 = (float) (double) node.getProperty ("span1");
        if (has ("span2")) entry.chanGroupParams[0].pan2 = (float) (double) node.getProperty ("span2");
        const auto compressor = node.getChildWithName (TeskAudio::compressorStateKey);
        if (compressor.isValid())
            entry.chanGroupParams[0].compressorParams.setFromValueTree (compressor);

        // Read after the older keys, so where a state has both, the values in the group node
        // overwrite those set on the first group above. A missing node is an invalid tree with no
        // children, and the loop does not run.
        const auto groups = node.getChildWithName (channelGroupsStateKey);
        for (int g = 0; g < groups.getNumChildren() && g < maxGroups; ++g)
            applyGroupTree (entry.chanGroupParams[g], groups.getChild (g));
        if (has ("numMultiChanGroups"))
            entry.numMultiChanGroups = juce::jlimit (0, 63, (int) node.getProperty ("numMultiChanGroups"));
        if (has ("modifiedChanGroups"))
            entry.modifiedChanGroups = (bool) node.getProperty ("modifiedChanGroups");
        const auto multi = node.getChildWithName (channelGroupsMultiStateKey);
        for (int g = 0; g < multi.getNumChildren() && g < maxGroups; ++g)
            applyGroupTree (entry.multiChanGroupParams[g], multi.getChild (g));

        restored.emplace (entry.name, entry);   // a name stored twice keeps the first
    }
    // Declared after the restored map, so it is destroyed first: the lock is released before the
    // old entries, now in the local map, are freed.
    const std::lock_guard<std::mutex> hold (peerStateCacheLock);
    peerStateCacheMap.swap (restored);
}

//==============================================================================
// The recent connections' passwords

void VelorinAudioProcessor::storeCredentials (const OvoServerConnectionInfo& info)
{
    // Without a store, or without a key, the passwords simply stay in memory for this run. The
    // same two conditions guard loading and forgetting.
    if (credentialStore == nullptr || info.credentialKey.isEmpty())
        return;
    // Each entry uses two records under its key: for a key "k1" they are "k1/user" and "k1/group".
    // The suffixes must be the same in all three methods, or passwords would be stored and then
    // neither found nor removed.
    credentialStore->store (info.credentialKey + "/user", info.userPassword);
    credentialStore->store (info.credentialKey + "/group", info.groupPassword);
}

void VelorinAudioProcessor::loadCredentials (OvoServerConnectionInfo& info)
{
    if (credentialStore == nullptr || info.credentialKey.isEmpty())
        return;
    // A missing record gives an empty string, and both fields are overwritten either way. An info
    // passed in here therefore loses any password it already held, which is why restoring calls
    // this only for entries that brought none.
    info.userPassword = credentialStore->lookup (info.credentialKey + "/user").value_or (juce::String());
    info.groupPassword = credentialStore->lookup (info.credentialKey + "/group").value_or (juce::String());
}

void VelorinAudioProcessor::forgetCredentials (const juce::String& key)
{
    if (credentialStore == nullptr || key.isEmpty())
        return;
    credentialStore->remove (key + "/user");
    credentialStore->remove (key + "/group");
}

//==============================================================================
// The global state and the plug-in default file

bool VelorinAudioProcessor::writeFileSafely (const juce::File& target, const void* data, size_t size)
{
    // Written beside the target and moved over it only after a checked write: a failure
    // leaves the previous file as it was.
    if (! target.getParentDirectory().createDirectory())
        return false;
    // The temporary file gets a name in the target's own folder, so the final step can be a rename
    // on the same volume. If the method returns early, the object's destructor deletes the file.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the file is moved; Windows refuses to move a
        // file that is still open for writing.
        juce::FileOutputStream out (temp.getFile(), 8192);
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        // The stream buffers 8192 bytes, so a successful write() may only have filled the buffer.
        // A full disk can show up as late as this flush, hence the second check of the status.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

void VelorinAudioProcessor::storeGlobalState()
{
    juce::String text;
    {
        // The tree is turned into text under the lock and the file is written after it, so other
        // users of the global state do not wait for the disk.
        const std::lock_guard<std::mutex> lock (globalStateLock);
        if (auto xml = globalState.createXml())
            text = xml->toString();
    }
    if (text.isNotEmpty())
        writeFileSafely (supportDirectory.getChildFile ("GlobalState.xml"), text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Runs even if the file could not be written, so a change to the blocked addresses takes
    // effect in this session at once.
    refreshBlockedAddresses();
}

void VelorinAudioProcessor::setAddressBlocked (const juce::String& address, bool blocked)
{
    if (address.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> lock (globalStateLock);
        auto list = globalState.getChildWithName ("BlockedAddresses");
        if (! list.isValid())
        {
            // Unblocking with no list present has nothing to remove, so neither a node is created
            // nor the file rewritten.
            if (! blocked)
                return;
            list = juce::ValueTree ("BlockedAddresses");
            globalState.appendChild (list, nullptr);
        }
        // All entries with this address are removed first, even when blocking. Blocking the same
        // address twice thus leaves one entry, and unblocking clears duplicates a file may
        // contain. Counting down keeps the remaining indexes valid.
        for (int i = list.getNumChildren(); --i >= 0;)
            if (list.getChild (i).getProperty ("value").toString() == address)
                list.removeChild (i, nullptr);
        if (blocked)
        {
            juce::ValueTree entry ("Address");
            entry.setProperty ("value", address, nullptr);
            list.appendChild (entry, nullptr);
        }
    }
    // Must stay outside the block above: storeGlobalState() takes globalStateLock itself, and a
    // std::mutex cannot be locked twice by the same thread.
    storeGlobalState();
}

void VelorinAudioProcessor::saveCurrentAsDefaultPluginSettings()
{
    juce::MemoryBlock block;
    // Both flags are off, so the defaults contain no recents, peer cache or input rows. Loading
    // them later passes the same flags.
    getStateInformationWithOptions (block, false, false, true);
    const auto file = supportDirectory.getChildFile ("PluginDefault.xml");
    // With nothing to write, an older default file is deleted, so the next start uses the
    // construction values and not outdated defaults.
    if (block.isEmpty())
    {
        file.deleteFile();
        return;
    }
    writeFileSafely (file, block.getData(), block.getSize());
}

// Only the file is removed. The running engine keeps its present settings.
void VelorinAudioProcessor::resetDefaultPluginSettings()
{
    supportDirectory.getChildFile ("PluginDefault.xml").deleteFile();
}

void VelorinAudioProcessor::loadDefaultPluginSettings()
{
    const auto file = supportDirectory.getChildFile ("PluginDefault.xml");
    if (! file.existsAsFile())
        return;
    // A file that cannot be read is set aside: the construction values stay.
    if (const auto read = GuardedXmlReader::parse (file); read.xml == nullptr)
    {
        // Sets the file aside together with the reader's account of the problem, and ends without
        // touching the engine.
        UnreadableFileKeeper::setAside (file, "the plug-in default file", read.problem);
        return;
    }
    juce::MemoryBlock data;
    // The file is read a second time, as raw bytes, after the check above. Comparing the size with
    // the one on disk catches a partial read, which would otherwise be handed on as a cut-off
    // document.
    if (! file.loadFileAsData (data) || (juce::int64) data.getSize() != file.getSize())
        return;
    setStateInformationWithOptions (data.getData(), (int) data.getSize(), false, false, true);
}

bool VelorinAudioProcessor::isKnownLanguageCode (const juce::String& code)
{
    // A language tag: two or three lower-case letters, optionally a region or script
    // ("pt-BR", "zh_Hant"). The interface's translations narrow this to the ones it ships.
    if (code.length() < 2 || code.length() > 16)
        return false;
    // Counts the leading lower-case letters. "english" gives 7 and is refused, "de" gives 2 and is
    // complete, and "pt-BR" stops at the hyphen with 2. The length is tested first in the loop, so
    // no character past the end is read.
    int i = 0;
    while (i < code.length() && juce::CharacterFunctions::isLowerCase (code[i]) && juce::CharacterFunctions::isLetter (code[i]))
        ++i;
    if (i < 2 || i > 3)
        return false;
    if (i == code.length())
        return true;
    if (code[i] != '-' && code[i] != '_')
        return false;
    // Characters after the separator: "pt-BR" has 5 - 2 - 1 = 2 and "zh_Hant" has 7 - 2 - 1 = 4,
    // both within 2 to 8. A tag ending in its separator has 0 and is refused.
    const int rest = code.length() - i - 1;
    if (rest < 2 || rest > 8)
        return false;
    // A second separator is not a letter or digit, so tags with three parts, such as "zh-Hant-TW",
    // are refused here.
    for (int k = i + 1; k < code.length(); ++k)
        if (! juce::CharacterFunctions::isLetterOrDigit (code[k]))
            return false;
    return true;
}
