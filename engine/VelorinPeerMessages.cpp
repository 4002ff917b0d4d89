// VelorinAudioProcessor: the engine's own messages between peers ("/vl/..."): pings, peer
// info, channel layouts, chat, the latency-match exchange, blocked states and group
// suggestions; the chat list and the latency-info list.
//
// Threads: handleOtherMessage on the receive thread ("VelorinRecvThread"), its listener calls
// too; the senders on their caller's thread (the send thread for pings and the first peer
// info, the event thread, the preparing thread, the message thread for chat, latency match,
// suggestions and blocking). Lock order: latInfoLock before the core lock, never the other way;
// chatLock is taken alone.
#include "BoundedValueTreeReader.h"
#include "SoundboardChannelProcessor.h"
#include "ChannelGroupKeys.h"
#include "PeerMessage.h"
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"

#include <limits>
#include <mutex>
#include <set>

namespace
{
constexpr size_t maxLayoutBytes = 3996;
constexpr float maxPeerFigureMs = 60000.0f;

juce::String textOf (std::string_view s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

std::string utf8Of (const juce::String& s)
{
    return s.toStdString();
}

std::string jsonText (const juce::var& v)
{
    return juce::JSON::toString (v, true, 6).toStdString();
}

/** True when the JSON text has a number (outside its strings) with more than 18 digits in a
    row: the framework's parser sums the digits of a number in a 64-bit integer, which such a
    number overflows (undefined behaviour). No figure a peer sends is that long. The text is
    read as that parser reads it: strings in double or single quotes, a backslash escaping the
    next character, the text ending at its first null character. */
bool hasOverlongNumber (const juce::String& json) noexcept
{
    juce::juce_wchar quote = 0;
    bool escaped = false;
    int digits = 0;
    // Decoded character by character as the parser does (which never steps past the end,
    // whatever the bytes): a malformed sequence can decode to a digit.
    for (auto p = json.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();
        if (c == 0)
            break;
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            digits = 0;
        }
        else if (c >= '0' && c <= '9')
        {
            if (++digits > 18)
                return true;
        }
        else
        {
            digits = 0;
        }
    }
    return false;
}

/** A JSON value from a blob; an empty var when it is not valid JSON or holds a number too long
    for the parser. */
juce::var parseJson (std::string_view blob)
{
    const auto text = textOf (blob);
    juce::var value;
    if (hasOverlongNumber (text) || juce::JSON::parse (text, value).failed())
        return {};
    return value;
}
} // namespace

//==============================================================================
// Sending

void VelorinAudioProcessor::sendDatagram (EndpointState* endpoint, const std::optional<std::vector<char>>& message)
{
    if (endpoint != nullptr && message.has_value() && ! message->empty())
        endpoint_send (endpoint, message->data(), (int32_t) message->size());
}

void VelorinAudioProcessor::sendPing (EndpointState* endpoint)
{
    sendDatagram (endpoint, PeerMessage::ping (PeerMessage::timeTagNow()));
}

void VelorinAudioProcessor::sendBlockedInfoMessage (EndpointState* endpoint, bool blocked)
{
    sendDatagram (endpoint, PeerMessage::blockedinfo (utf8Of (getCurrentUsername()), blocked));
}

template <typename Fn>
void VelorinAudioProcessor::forMatchingPeers (int index, RemotePeer* peer, Fn&& fn)
{
    // A given peer: the caller holds the read side or owns the peer still being built.
    if (peer != nullptr)
    {
        fn (*peer);
        return;
    }
    const CoreReadLock read (coreLock);
    for (int i = 0; i < (int) remotePeers.size(); ++i)
    {
        if (index >= 0 && i != index)
            continue;
        if (! fn (*remotePeers[(size_t) i]))
            break;
        if (index >= 0)
            break;
    }
}

void VelorinAudioProcessor::sendRemotePeerInfoUpdate (int index, RemotePeer* peer)
{
    if (peer == nullptr && getNumberRemotePeers() == 0)
        return;   // nobody to tell (and nothing built)
    const double block = audioBlockMs();
    const bool recording = isRecordingToFile();
    forMatchingPeers (index, peer, [&] (RemotePeer& p) {
        auto* info = new juce::DynamicObject();
        const juce::var object (info);
        info->setProperty ("inlat", block);
        info->setProperty ("outlat", block);
        info->setProperty ("rec", recording);
        info->setProperty ("jitbuf", juce::jmax (block, (double) p.bufferTimeMs.load()));
        const auto json = jsonText (object);
        if (json.size() > (size_t) PeerMessage::maxJsonBytes)
            return false;   // the loop stops, as for every longer text
        sendDatagram (p.endpoint, PeerMessage::pinfo (json));
        return true;
    });
}

juce::ValueTree VelorinAudioProcessor::buildChannelLayoutTree() const
{
    juce::ValueTree layout ("ChannelLayouts");
    const int mode = sendChannelsMode.load();
    if (mode == 1 || mode == 2)
    {
        TeskAudio::ChannelGroupParams one;
        one.channelStartIndex = 0;
        one.numChannels = mode;
        layout.appendChild (one.getChannelLayoutValueTree(), nullptr);
        return layout;
    }

    // What the layout tells of each group (name, channel count, pans) is copied under the
    // rows' layout lock, as one arrangement; the trees are made after it is released.
    std::vector<TeskAudio::ChannelGroupParams> groups;
    groups.reserve ((size_t) maxInputGroups + 3);
    auto copyOf = [&groups] (const TeskAudio::ChannelGroupParams& from) {
        auto& to = groups.emplace_back();
        to.name = from.name;
        to.numChannels = from.numChannels.load();
        to.pan1 = from.pan1.load();
        to.pan2 = from.pan2.load();
        for (int c = 0; c < TeskAudio::ChannelGroupParams::maxChannels; ++c)
            to.pan[c] = from.pan[c].load();
    };
    {
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
        const int rows = juce::jlimit (0, maxInputGroups, inputChannelGroupCount.load());
        for (int i = 0; i < rows; ++i)
            copyOf (inputChannelGroups[i].params);
        if (sendMetAudio.load())
            copyOf (metronomeChannelGroups[0].params);
        if (sendFileAudio.load())
            copyOf (filePlaybackChannelGroups[0].params);
        if (sendSoundboardAudio.load())
            copyOf (soundboardChannelProcessor->channelGroups[0].params);
    }

    // The groups follow one another in the stream we send.
    int start = 0;
    for (auto& group : groups)
    {
        group.channelStartIndex = start;
        layout.appendChild (group.getChannelLayoutValueTree(), nullptr);
        start += group.numChannels;
    }
    return layout;
}

void VelorinAudioProcessor::updateRemotePeerUserFormat (int index, RemotePeer* peer)
{
    if (peer == nullptr && getNumberRemotePeers() == 0)
        return;   // nobody to tell (and nothing built)
    juce::MemoryOutputStream stream;
    buildChannelLayoutTree().writeToStream (stream);
    if (stream.getDataSize() > maxLayoutBytes)
        return;   // not sent to anyone
    forMatchingPeers (index, peer, [&] (RemotePeer& p) {
        sendDatagram (p.endpoint, PeerMessage::clayinfo (p.remoteSinkId.load(), stream.getData(), stream.getDataSize()));
        return true;
    });
}

//==============================================================================
// Chat

bool VelorinAudioProcessor::broadcastChatEvent (const VLChatEvent& event)
{
    const auto message = PeerMessage::chat (utf8Of (event.group), utf8Of (event.from), utf8Of (event.targets),
                                            utf8Of (event.tags), utf8Of (event.message));
    // Too long for one datagram: it reaches no one, so it is not kept as sent either (the panel
    // leaves it in its entry for the user to shorten).
    if (! message.has_value())
        return false;
    {
        juce::StringArray names;
        if (event.targets.isNotEmpty())
            names.addTokens (event.targets, "|", "");
        const CoreReadLock read (coreLock);
        for (auto& p : remotePeers)
        {
            juce::String name;
            {
                const std::lock_guard<std::mutex> hold (p->stateLock);
                name = p->userName;
            }
            if (names.isEmpty() || names.contains (name))   // exact, case-sensitive
                sendDatagram (p->endpoint, message);
        }
    }

    // Our own message is kept once, here, also when the peers it names are gone.
    VLChatEvent own = event;
    own.type = VLChatEvent::ownMessage;
    addChatEvent (own);
    return true;
}

void VelorinAudioProcessor::addChatEvent (const VLChatEvent& event)
{
    const juce::ScopedLock sl (chatLock);
    if (chatEvents.size() >= maxChatEvents)
    {
        const int dropped = chatEvents.size() - maxChatEvents + 1;
        chatEvents.removeRange (0, dropped);   // the oldest go first
        numChatEventsDropped += dropped;
        firstChatEventNumber += dropped;
    }
    chatEvents.add (event);
}

VelorinAudioProcessor::ChatEventCounts VelorinAudioProcessor::getChatEventCounts() const
{
    const juce::ScopedLock sl (chatLock);
    return { numChatEventsDropped, chatEvents.size(), firstChatEventNumber };
}

juce::Array<VLChatEvent> VelorinAudioProcessor::getChatEventsFrom (juce::int64 firstNumber, juce::int64& nextNumber) const
{
    const juce::ScopedLock sl (chatLock);
    juce::Array<VLChatEvent> out;
    const juce::int64 end = firstChatEventNumber + chatEvents.size();
    for (auto number = juce::jmax (firstNumber, firstChatEventNumber); number < end; ++number)
        out.add (chatEvents.getReference ((int) (number - firstChatEventNumber)));
    nextNumber = juce::jmax (firstNumber, end);
    return out;
}

int VelorinAudioProcessor::getNumberChatEvents() const
{
    const juce::ScopedLock sl (chatLock);
    return chatEvents.size();
}

VLChatEvent VelorinAudioProcessor::getChatEvent (int index) const
{
    const juce::ScopedLock sl (chatLock);
    return juce::isPositiveAndBelow (index, chatEvents.size()) ? chatEvents.getReference (index) : VLChatEvent();
}

void VelorinAudioProcessor::removeChatEvent (int index)
{
    const juce::ScopedLock sl (chatLock);
    if (juce::isPositiveAndBelow (index, chatEvents.size()))
        chatEvents.remove (index);
}

int VelorinAudioProcessor::removeChatEventsWhere (const std::function<bool (const VLChatEvent&)>& pick)
{
    // One hold: the bound cannot drop the oldest between examining an event and removing it.
    const juce::ScopedLock sl (chatLock);
    int removed = 0;
    for (int i = chatEvents.size(); --i >= 0;)
    {
        if (pick (chatEvents.getReference (i)))
        {
            chatEvents.remove (i);
            ++removed;
        }
    }
    return removed;
}

void VelorinAudioProcessor::clearAllChatEvents()
{
    const juce::ScopedLock sl (chatLock);
    // Cleared events keep their numbers: the next event is numbered after them.
    firstChatEventNumber += chatEvents.size();
    chatEvents.clear();
}

//==============================================================================
// Group suggestions

bool VelorinAudioProcessor::broadcastGroupSuggestion (const juce::String& group, const juce::String& password, bool isPublic,
                                                      const juce::StringArray& others)
{
    auto* object = new juce::DynamicObject();
    const juce::var value (object);
    object->setProperty ("user", getCurrentUsername());
    object->setProperty ("group", group);
    object->setProperty ("group_pass", password);
    object->setProperty ("public", isPublic);
    juce::Array<juce::var> names;
    for (auto& n : others)
        names.add (n);
    object->setProperty ("others", names);
    const auto json = jsonText (value);
    if (json.size() > (size_t) PeerMessage::maxJsonBytes)
        return false;
    const auto message = PeerMessage::suggestgroup (json);
    if (! message.has_value())
        return false;

    // Only to the named peers, each once; the text carries the group's password and is never
    // logged.
    const CoreReadLock read (coreLock);
    for (auto& p : remotePeers)
    {
        juce::String name;
        {
            const std::lock_guard<std::mutex> hold (p->stateLock);
            name = p->userName;
        }
        if (name.isNotEmpty() && others.contains (name))
            sendDatagram (p->endpoint, message);
    }
    return true;
}

//==============================================================================
// Latency match

bool VelorinAudioProcessor::getRemotePeerLatencyInfo (int index, LatencyInfo& info)
{
    const double block = audioBlockMs();
    return readPeer (index, false, [&] (RemotePeer& p) {
        fillLatencyInfo (p, block, info);
        return true;
    });
}

void VelorinAudioProcessor::fillLatencyInfo (RemotePeer& p, double block, LatencyInfo& info)
{
    // A running test with two measurements or more gives a measured round trip.
    if (p.latencyTestActive.load() && p.latencyMeasurer != nullptr && p.latencyMeasurer->measureCount.load() >= 2)
    {
        const float measured = (float) p.latencyMeasurer->latencyMs.load();
        p.measuredLatencyMs = measured;
        p.totalLatencyMs = measured;
        p.measuredBufferTimeMs = p.bufferTimeMs.load();
        p.hasMeasuredLatency = true;
        p.latencyInfoChanged = false;
    }
    float ping = 0.0f;
    bool recvOpus = false;
    {
        const std::lock_guard<std::mutex> hold (p.stateLock);
        ping = p.pingStats.mean;
        recvOpus = p.recvFormat.codec == AudioCodecFormatInfo::CodecOpus;
    }
    info.pingMs = ping;
    const double buffer = juce::jmax ((double) p.bufferTimeMs.load(), block);
    const double jitter = (double) p.fillRatioSpread.load() * 2.0 * buffer;
    if (p.hasRemoteInfo.load())
    {
        // Our send format: the peer's entry, entry 4 when it has none.
        int f = p.formatIndex.load();
        if (! juce::isPositiveAndBelow (f, audioCodecFormats.size()))
            f = 4;
        const bool sendOpus = juce::isPositiveAndBelow (f, audioCodecFormats.size())
                           && audioCodecFormats.getReference (f).codec == AudioCodecFormatInfo::CodecOpus;
        info.outgoingMs = (float) (p.remoteJitterBufMs.load() + ping / 2.0 + p.remoteOutLatMs.load() + (sendOpus ? 2.5 : 0.0));
        info.incomingMs = (float) (buffer + ping / 2.0 + p.remoteInLatMs.load() + (recvOpus ? 2.5 : 0.0));
        info.totalRoundtripMs = info.outgoingMs + info.incomingMs;
        info.jitterMs = (float) jitter;
        info.isReal = true;
        info.estimated = false;
        info.legacy = false;
        return;
    }
    if (p.hasMeasuredLatency.load())
    {
        info.isReal = true;
        info.estimated = p.latencyInfoChanged.load();
        info.totalRoundtripMs = p.totalLatencyMs.load();
    }
    else
    {
        info.isReal = false;
        info.estimated = true;
        info.totalRoundtripMs = p.totalLatencyMs.load();
    }
    info.incomingMs = (float) (buffer + ping / 2.0 + 2.0 * block);
    info.outgoingMs = info.totalRoundtripMs - info.incomingMs;
    info.jitterMs = (float) jitter;
    info.legacy = true;
}

juce::var VelorinAudioProcessor::getAllLatInfo()
{
    const double block = audioBlockMs();
    const auto me = getCurrentUsername();
    juce::Array<juce::var> list;
    const CoreReadLock read (coreLock);
    for (auto& p : remotePeers)
    {
        LatencyInfo info;
        fillLatencyInfo (*p, block, info);
        auto* entry = new juce::DynamicObject();
        const juce::var v (entry);
        {
            const std::lock_guard<std::mutex> hold (p->stateLock);
            entry->setProperty ("srcname", p->userName);
        }
        entry->setProperty ("destname", me);
        entry->setProperty ("latms", (double) info.incomingMs);
        list.add (v);
    }
    return list;
}

void VelorinAudioProcessor::handleLatInfo (const juce::var& value)
{
    const juce::ScopedLock sl (latInfoLock);
    if (! value.isArray())
        return;
    for (const auto& element : *value.getArray())
    {
        if (latInfoList.size() >= maxLatInfos)
            break;   // bounded: far more than every path of the largest group
        const auto src = element.getProperty ("srcname", {}).toString();
        const auto dest = element.getProperty ("destname", {}).toString();
        const auto ms = element.getProperty ("latms", 0.0);
        if (src.isEmpty() || dest.isEmpty())
            continue;
        const double latency = ms.isDouble() || ms.isInt() || ms.isInt64() ? (double) ms : 0.0;
        const auto asFloat = (float) latency;
        latInfoList.add ({ src, dest, std::isfinite (asFloat) ? asFloat : 0.0f });
    }
}

void VelorinAudioProcessor::beginLatencyMatchProcedure()
{
    {
        const juce::ScopedLock sl (latInfoLock);
        latInfoList.clearQuick();
        latInfoAnswered.clear();
        handleLatInfo (getAllLatInfo());
    }
    const auto message = PeerMessage::reqlatinfo();
    if (! message.has_value())
        return;
    const CoreReadLock read (coreLock);
    for (auto& p : remotePeers)
        sendDatagram (p->endpoint, message);
}

int VelorinAudioProcessor::getNumberLatInfos() const
{
    const juce::ScopedLock sl (latInfoLock);
    return latInfoList.size();
}

void VelorinAudioProcessor::getLatInfoList (juce::Array<LatInfo>& out) const
{
    const juce::ScopedLock sl (latInfoLock);
    out = latInfoList;
}

void VelorinAudioProcessor::broadcastLatencyMatchRequest (float latencyMs)
{
    if (! std::isfinite (latencyMs) || latencyMs < 0.0f)
        return;
    const auto message = PeerMessage::suggestlat (utf8Of (getCurrentUsername()), latencyMs);
    if (! message.has_value())
        return;
    const CoreReadLock read (coreLock);
    for (auto& p : remotePeers)
        sendDatagram (p->endpoint, message);
}

void VelorinAudioProcessor::commitLatencyMatch (float latencyMs)
{
    // A target that is not a finite time of 0 or more is no target.
    if (! std::isfinite (latencyMs) || latencyMs < 0.0f)
        return;
    const double block = audioBlockMs();
    const auto largest = (float) (1000.0 * maxBufferTime.load());
    for (int i = 0; i < getNumberRemotePeers(); ++i)
    {
        float newBuffer = -1.0f;
        withPeer (i, [&] (RemotePeer& p) {
            float ping = 0.0f;
            bool opus = false;
            float base = 0.0f;
            {
                const std::lock_guard<std::mutex> hold (p.stateLock);
                ping = p.pingStats.mean;
                opus = p.recvFormat.codec == AudioCodecFormatInfo::CodecOpus;
                base = p.autoNetbufMinMs > 0.0f ? p.autoNetbufMinMs : p.bufferTimeMs.load();
            }
            base = juce::jmax (base, (float) block);
            const float incoming = ping * 0.5f + (opus ? 2.5f : 0.0f) + p.remoteInLatMs.load() + base;
            if (latencyMs > incoming)
                newBuffer = juce::jmin (largest, base + (latencyMs - incoming));
        });
        if (newBuffer >= 0.0f)
            setRemotePeerBufferTime (i, newBuffer);
        // Decreases stop until the buffer time is set again (which clears the hold).
        withPeer (i, [] (RemotePeer& p) { p.latencyMatchHold = true; });
    }
}

//==============================================================================
// Receiving

void VelorinAudioProcessor::handleRemotePeerInfoUpdate (RemotePeer& peer, const juce::var& info)
{
    if (auto* object = info.getDynamicObject())
    {
        auto number = [&] (const char* key, std::atomic<float>& field) {
            if (object->hasProperty (key))
            {
                const auto v = object->getProperty (key);
                // A latency figure is a time of 0 to 60 s; anything else (no number, none a
                // float can hold, a negative time) is no figure.
                const auto f = (float) (double) v;
                if (std::isfinite (f) && f >= 0.0f && f <= maxPeerFigureMs)
                    field = f;
            }
        };
        number ("jitbuf", peer.remoteJitterBufMs);
        number ("inlat", peer.remoteInLatMs);
        number ("outlat", peer.remoteOutLatMs);
        if (object->hasProperty ("nettype"))
        {
            // Taken only when an int holds it (converting a larger number would be undefined).
            const double t = (double) object->getProperty ("nettype");
            if (std::isfinite (t) && t >= (double) std::numeric_limits<int>::min() && t <= (double) std::numeric_limits<int>::max())
                peer.remoteNetType = (int) t;
        }
        if (object->hasProperty ("rec"))
            peer.remoteIsRecording = (bool) object->getProperty ("rec");
    }
    peer.hasRemoteInfo = true;
}

void VelorinAudioProcessor::handleOtherMessage (EndpointState* endpoint, const char* data, int size)
{
    if (endpoint == nullptr)
        return;
    const auto parsed = PeerMessage::parse (data, size);
    if (! parsed.has_value())
        return;   // not one of ours, or malformed: dropped without a word
    const auto& m = *parsed;

    if (m.kind == PeerMessage::Kind::ping)
    {
        // Answered for anyone: the answer is no larger than the question.
        sendDatagram (endpoint, PeerMessage::pngack (m.time1, PeerMessage::timeTagNow()));
        return;
    }

    const bool blocked = isAddressBlocked (endpoint->ipaddr);

    // Every other message comes only from a current peer, and is said to come from the name
    // that peer's record holds (its address when it has none), never from the payload.
    juce::String sender;
    {
        const CoreReadLock read (coreLock);
        auto* peer = peerAtEndpoint (endpoint);
        if (peer == nullptr)
            return;
        {
            const std::lock_guard<std::mutex> hold (peer->stateLock);
            sender = peer->userName.isNotEmpty() ? peer->userName : endpoint->ipaddr;
        }

        switch (m.kind)
        {
            case PeerMessage::Kind::pngack:
            {
                const double r = 1000.0 * PeerMessage::secondsBetween (m.time1, PeerMessage::timeTagNow());
                if (! std::isfinite (r) || r < 0.0)
                    return;   // an answer to no ping of ours
                const std::lock_guard<std::mutex> hold (peer->stateLock);
                peer->pingTimeMs = (float) r;
                if (r < 600.0)
                {
                    peer->pingStats.pushWithDecay ((float) r, 0.5f);
                    if (! peer->hasMeasuredLatency.load())
                        peer->totalLatencyMs = (float) (audioBlockMs() + 2.0 * peer->bufferTimeMs.load() + peer->pingStats.mean);
                }
                peer->gotPingReply = true;
                return;
            }
            case PeerMessage::Kind::pinfo:
            {
                const auto info = parseJson (m.blob);
                if (info.isVoid())
                    return;
                handleRemotePeerInfoUpdate (*peer, info);
                return;
            }
            case PeerMessage::Kind::clayinfo:
            {
                const auto tree = BoundedValueTreeReader::read (m.blob.data(), m.blob.size());
                if (! tree.isValid())
                    return;
                auto* target = peerForContext (endpoint, m.streamId);
                if (target == nullptr)
                    return;
                target->gotLayoutInfo = true;
                applyLayoutFormatToPeer (target, tree);
                break;   // the listeners are told below, with the lock released
            }
            case PeerMessage::Kind::blockedinfo:
                peer->blockedUs = m.flag;
                // A peer that blocks us gets no more of our stream, and its sink is let go, so
                // that its invitation once it lets us in again is heard (the stream ignores an
                // invitation from a sink it still holds). A peer telling us it does not block
                // us (every peer does so as it meets us, and on a loaded machine that word can
                // come after its invitation) leaves our stream running: stopping it there
                // silenced us for good, since the peer's invitations met a sink already held.
                if (m.flag)
                {
                    peer->sendActive = false;
                    if (peer->oursource != nullptr)
                    {
                        peer->oursource->set_option (ovo_option_stop, nullptr, 0);
                        peer->oursource->remove_all();
                    }
                    peer->oursourceSinkId = INT_MIN;
                }
                break;
            default:
                break;
        }
    }

    switch (m.kind)
    {
        case PeerMessage::Kind::clayinfo:
            callClientListeners ([this] (ClientListener& l) { l.ovoClientPeerChangedState (this, "format"); });
            return;
        case PeerMessage::Kind::chat:
        {
            if (blocked)
                return;
            VLChatEvent event;
            event.type = VLChatEvent::remoteMessage;
            event.group = textOf (m.strings[0]);
            event.from = sender;
            event.targets = textOf (m.strings[2]);
            event.tags = textOf (m.strings[3]);
            event.message = textOf (m.strings[4]);
            addChatEvent (event);
            callClientListeners ([&] (ClientListener& l) { l.vlChatEventReceived (this, event); });
            return;
        }
        case PeerMessage::Kind::reqlatinfo:
        {
            if (blocked)
                return;
            const auto json = jsonText (getAllLatInfo());
            if (json.size() <= (size_t) PeerMessage::maxJsonBytes)
                sendDatagram (endpoint, PeerMessage::latinfo (json));
            return;
        }
        case PeerMessage::Kind::latinfo:
        {
            const auto value = parseJson (m.blob);
            if (value.isVoid())
                return;
            // One answer per peer per procedure: a repeat would count its paths twice.
            const juce::ScopedLock sl (latInfoLock);
            if (! latInfoAnswered.insert (endpoint).second)
                return;
            handleLatInfo (value);
            return;
        }
        case PeerMessage::Kind::suggestlat:
        {
            if (blocked || ! std::isfinite (m.latencyMs) || m.latencyMs < 0.0f)
                return;
            const float latency = m.latencyMs;
            callClientListeners ([&] (ClientListener& l) { l.peerRequestedLatencyMatch (this, sender, latency); });
            return;
        }
        case PeerMessage::Kind::blockedinfo:
        {
            const bool flag = m.flag;
            callClientListeners ([&] (ClientListener& l) { l.peerBlockedInfoChanged (this, sender, flag); });
            return;
        }
        case PeerMessage::Kind::suggestgroup:
        {
            const auto value = parseJson (m.blob);
            if (blocked)
                return;
            auto* object = value.getDynamicObject();
            if (object == nullptr)
                return;
            const auto group = object->getProperty ("group").toString();
            const auto password = object->getProperty ("group_pass").toString();
            const bool isPublic = object->hasProperty ("public") && (bool) object->getProperty ("public");
            juce::StringArray others;
            if (const auto* list = object->getProperty ("others").getArray())
                for (int i = 0; i < list->size() && i < maxSuggestionNames; ++i)
                    others.add (list->getReference (i).toString());
            callClientListeners ([&] (ClientListener& l) { l.peerSuggestedNewGroup (this, sender, group, password, isPublic, others); });
            return;
        }
        default:
            return;
    }
}
