// VelorinAudioProcessor: the stream events. The handshake that starts the streams between two
// engines, the peer's format, channel count and layout as its stream reports them, the ping
// round trips, and the automatic sizing of every peer's jitter buffer.
//
// Threads: the event thread ("VelorinEventThread"), every 20 ms, with the read side of the core
// lock held for the whole pass. The jitter-buffer bookkeeping of a peer is guarded by its
// stateLock (the message thread resets it); peerLock is held for writing only while the peer's
// sink is set up for a new channel count.
#include "BoundedValueTreeReader.h"
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"
#include "time_tag.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double shortestSampleIntervalS = 0.5;  // losses closer together are counted, not sampled
constexpr double settleMs = 7000.0;              // the 7-second rule
constexpr double decreaseWaitMs = 10000.0;       // since the wait began and since the last loss sample
constexpr double raiseMinimumWindowMs = 2000.0;  // a raise this soon after a decrease becomes the minimum
constexpr float pingStatsLimitMs = 600.0f;
constexpr float pingStatsDecay = 0.5f;
constexpr int maxUserDataBytes = 1024;
constexpr int maxWireChannels = 255;
constexpr int maxPendingDirectPeers = 64;

/** Bytes per sample of a PCM sample-format code, as the send-format list counts them. */
int bitDepthOfPcmCode (int code) noexcept
{
    switch (code)
    {
        case pcm_int24: return 3;
        case pcm_float32: return 4;
        case pcm_float64: return 8;
        default: return 2;
    }
}

bool isOpus (const ovo_format& f) noexcept
{
    return f.codec != nullptr && std::strcmp (f.codec, "opus") == 0;
}

void resetDropStats (stats::RunCumulantor1D& s) noexcept
{
    s.reset();
    s.count = 1.0f;
}
} // namespace

//==============================================================================
// Entry points

int32_t VelorinAudioProcessor::gHandleSourceEvents (void* user, const ovo_event** events, int32_t count)
{
    if (count < 1 || user == nullptr || events == nullptr)
        return 1;
    const auto& context = *static_cast<const EventContext*> (user);
    for (int32_t i = 0; i < count; ++i)
        if (events[i] != nullptr)
            context.processor->handleSourceEvent (context, *events[i]);
    return 1;
}

int32_t VelorinAudioProcessor::gHandleSinkEvents (void* user, const ovo_event** events, int32_t count)
{
    if (count < 1 || user == nullptr || events == nullptr)
        return 1;
    const auto& context = *static_cast<const EventContext*> (user);
    for (int32_t i = 0; i < count; ++i)
        if (events[i] != nullptr)
            context.processor->handleSinkEvent (context, *events[i]);
    return 1;
}

//==============================================================================
// Source events

void VelorinAudioProcessor::acceptInvitation (RemotePeer& peer, const ovo_invite_event& event, bool fromDummy)
{
    const int sinkId = event.header.id;
    auto* ep = peer.endpoint;
    peer.remoteSinkId = sinkId;
    if (peer.oursource != nullptr)
    {
        if (peer.oursourceSinkId.exchange (sinkId) != sinkId)
            peer.oursource->add_sink (ep, sinkId, &VelorinAudioProcessor::endpoint_send);
        int32_t flags = event.flags;
        peer.oursource->set_sinkoption (ep, sinkId, ovo_option_protocol_flags, &flags, (int32_t) sizeof (flags));
        const bool allowed = peer.sendAllow.load();
        peer.oursource->set_option (allowed ? ovo_option_start : ovo_option_stop, nullptr, 0);
        peer.sendActive = allowed;
    }
    if (fromDummy)
    {
        // The partner uses one id for its main sink and its main source.
        peer.remoteSourceId = sinkId;
        inviteRemoteStream (peer, sinkId);
    }
}

void VelorinAudioProcessor::handleSourceEvent (const EventContext& context, const ovo_event& event)
{
    auto* ep = static_cast<EndpointState*> (event.header.endpoint);
    const int id = event.header.id;

    auto byContext = [&] { return peerForContext (ep, context.id); };
    auto bySinkId = [&] { return peerAtEndpoint (ep, [id] (const RemotePeer& p) { return p.remoteSinkId.load() == id; }); };
    auto byAuxiliary = [&] (int offset) {
        return peerAtEndpoint (ep, [&] (const RemotePeer& p) { return p.ourId + offset == context.id; });
    };

    switch (event.type)
    {
        case ovo_event_ping:
        {
            auto* peer = byContext();
            if (peer == nullptr || peer->gotPingReply.load())
                return;
            const double r = 1000.0 * ovo::time_tag::duration (ovo::time_tag (event.ping.send_time),
                                                               ovo::time_tag (event.ping.reply_time));
            // A round trip that is not a finite positive time is no measurement.
            if (! std::isfinite (r) || r < 0.0)
                return;
            const std::lock_guard<std::mutex> hold (peer->stateLock);
            peer->pingTimeMs = (float) r;
            if (r < pingStatsLimitMs)
            {
                peer->pingStats.pushWithDecay ((float) r, pingStatsDecay);
                if (! peer->hasMeasuredLatency.load())
                    peer->totalLatencyMs = (float) (audioBlockMs() + 2.0 * peer->bufferTimeMs.load() + peer->pingStats.mean);
            }
            return;
        }

        case ovo_event_invite:
        {
            if (context.id == 0)
            {
                // Our dummy source: a peer invites our source 0 before it knows our id for it.
                RemotePeer* peer = bySinkId();
                if (peer == nullptr && connectedToServer.load())
                {
                    peer = peerAtEndpoint (ep);
                    if (peer == nullptr)
                        return;   // only members the server announced get a peer this way
                }
                if (peer == nullptr)
                {
                    // A direct connection from an engine with no record here. Making its peer
                    // takes the write side, which this pass (holding the read side) must not
                    // wait for: it is made once the pass has released the read side.
                    if (ep == nullptr || isAddressBlocked (ep->ipaddr))
                        return;
                    for (auto& pending : pendingDirectInvitations)
                        if (pending.endpoint == ep)
                        {
                            pending.sinkId = id;
                            pending.flags = event.invite.flags;
                            return;
                        }
                    if ((int) pendingDirectInvitations.size() < maxPendingDirectPeers)
                        pendingDirectInvitations.push_back ({ ep, id, event.invite.flags });
                    return;
                }
                acceptInvitation (*peer, event.invite, true);
                return;
            }
            if (auto* peer = byContext())
            {
                acceptInvitation (*peer, event.invite, false);
                peer->connected = true;
                updateRemotePeerUserFormat (-1, peer);
                sendRemotePeerInfoUpdate (-1, peer);
                return;
            }
            if (auto* peer = byAuxiliary (RemotePeer::echoIdOffset))
            {
                // The peer's latency test reaches us: our echo source returns its signal.
                if (peer->echosource != nullptr)
                {
                    if (peer->echosourceSinkId.exchange (id) != id)
                        peer->echosource->add_sink (ep, id, &VelorinAudioProcessor::endpoint_send);
                    peer->echosource->set_option (ovo_option_start, nullptr, 0);
                }
                return;
            }
            if (auto* peer = byAuxiliary (RemotePeer::latencyIdOffset))
            {
                if (peer->latencysource != nullptr)
                {
                    if (peer->latencysourceSinkId.exchange (id) != id)
                        peer->latencysource->add_sink (ep, id, &VelorinAudioProcessor::endpoint_send);
                    peer->latencysource->set_option (ovo_option_start, nullptr, 0);
                }
            }
            return;
        }

        case ovo_event_uninvite:
        {
            if (auto* peer = bySinkId())
            {
                if (peer->oursource != nullptr)
                    peer->oursource->remove_all();
                peer->oursourceSinkId = INT_MIN;
                peer->sendActive = false;
                peer->sendPassCount = 0;
                if (! peer->recvActive.load())
                    peer->connected = false;
                return;
            }
            if (auto* peer = byAuxiliary (RemotePeer::echoIdOffset))
            {
                if (peer->echosource != nullptr)
                {
                    peer->echosource->remove_sink (ep, id);
                    peer->echosourceSinkId = INT_MIN;
                    peer->echosource->set_option (ovo_option_stop, nullptr, 0);
                }
                return;
            }
            if (auto* peer = byAuxiliary (RemotePeer::latencyIdOffset))
            {
                if (peer->latencysource != nullptr)
                {
                    peer->latencysource->remove_sink (ep, id);
                    peer->latencysourceSinkId = INT_MIN;
                    peer->latencysource->set_option (ovo_option_stop, nullptr, 0);
                }
            }
            return;
        }

        case ovo_event_codec_changed:
        {
            auto* peer = bySinkId();
            if (peer == nullptr || peer->oursource == nullptr)
                return;
            ovo_format_storage format {};
            if (! peer->oursource->get_option (ovo_option_format, &format, (int32_t) sizeof (format)))
                return;

            // The auxiliary sources take the same codec and settings for their one channel.
            ovo_format_storage single = format;
            const int channels = juce::jmax (1, (int) format.header.nchannels);
            single.header.nchannels = 1;
            if (isOpus (format.header))
                reinterpret_cast<ovo_format_opus&> (single).bitrate = reinterpret_cast<const ovo_format_opus&> (format).bitrate / channels;
            for (auto* aux : { peer->latencysource.get(), peer->echosource.get() })
                if (aux != nullptr)
                    aux->set_option (ovo_option_format, &single, (int32_t) sizeof (single));

            for (int i = 0; i < audioCodecFormats.size(); ++i)
            {
                const auto& entry = audioCodecFormats.getReference (i);
                const bool match = isOpus (format.header)
                    ? entry.codec == AudioCodecFormatInfo::CodecOpus
                          && entry.bitrate == reinterpret_cast<const ovo_format_opus&> (format).bitrate / channels
                    : entry.codec == AudioCodecFormatInfo::CodecPCM
                          && entry.bitDepth == bitDepthOfPcmCode (reinterpret_cast<const ovo_format_pcm&> (format).bitdepth);
                if (match)
                {
                    peer->formatIndex = i;
                    break;
                }
            }
            return;
        }

        default:
            return;
    }
}

void VelorinAudioProcessor::addPendingDirectPeers()
{
    if (pendingDirectInvitations.empty())
        return;
    std::vector<PendingInvitation> pending;
    pending.swap (pendingDirectInvitations);

    for (const auto& invitation : pending)
    {
        bool existed = false;
        {
            const CoreReadLock read (coreLock);
            existed = peerAtEndpoint (invitation.endpoint) != nullptr;
        }
        // A server connection made meanwhile admits only the members it announces.
        if (! existed && connectedToServer.load())
            continue;
        doAddRemotePeerIfNecessary (invitation.endpoint, 0, {}, {});

        ovo_invite_event event {};
        event.header.type = ovo_event_invite;
        event.header.id = invitation.sinkId;
        event.header.endpoint = invitation.endpoint;
        event.flags = invitation.flags;
        {
            // Found again under the read side: another thread may have removed it.
            const CoreReadLock read (coreLock);
            if (auto* p = peerAtEndpoint (invitation.endpoint))
                acceptInvitation (*p, event, true);
        }
        if (! existed)
            callClientListeners ([this] (ClientListener& l) { l.ovoClientPeerChangedState (this, "added"); });
    }
}

//==============================================================================
// Sink events

void VelorinAudioProcessor::handleSinkEvent (const EventContext& context, const ovo_event& event)
{
    auto* ep = static_cast<EndpointState*> (event.header.endpoint);
    auto* peer = peerForContext (ep, context.id);
    if (peer == nullptr)
        return;   // no peer, or one of the auxiliary sinks

    const double now = nowMs();
    const double block = audioBlockMs();
    bool sendInfo = false;

    switch (event.type)
    {
        case ovo_event_ping:
        {
            const std::lock_guard<std::mutex> hold (peer->stateLock);
            const int mode = peer->autoNetbufMode.load();
            if (mode == 0)
            {
                peer->bufferResetMuted = false;
                break;
            }
            const double ref = peer->lastDropCheckMs > 0.0 ? peer->lastDropCheckMs : peer->resetTimeMs;
            if (! peer->initialAutoNetbufDone && now - ref > settleMs)
            {
                peer->initialAutoNetbufDone = true;
                peer->bufferResetMuted = false;
                peer->lastDroppedCount = 0;
                peer->dataPacketsDropped = 0;
                peer->dataPacketsResent = 0;
                peer->resetTimeMs = now;
                resetDropStats (peer->dropRateStats);
            }
            if (mode == 2)
            {
                if (peer->decreaseCheckTime > 0.0 && peer->bufferTimeMs.load() > peer->autoNetbufMinMs
                    && ! peer->latencyMatchHold.load())
                {
                    if (now - peer->decreaseCheckTime > decreaseWaitMs && now - peer->lastDropCheckMs > decreaseWaitMs)
                    {
                        peer->bufferTimeMs = juce::jmax ((float) (peer->bufferTimeMs.load() - block), peer->autoNetbufMinMs);
                        applyBufferTime (*peer);
                        peer->decreaseCheckTime = now;
                        sendInfo = true;
                    }
                }
                else
                {
                    peer->decreaseCheckTime = now;
                }
            }
            break;
        }

        case ovo_event_source_added:
        {
            const int id = event.header.id;
            if (id <= 0 || peer->oursink == nullptr)
                break;   // the descriptor our invitation of the peer's dummy source made (no stream has a negative id)
            peer->remoteSourceId = id;
            peer->oursink->uninvite_source (ep, 0, &VelorinAudioProcessor::endpoint_send);
            if (peer->recvAllow.load())
            {
                inviteRemoteStream (*peer, id);
            }
            else
            {
                peer->oursink->uninvite_source (ep, id, &VelorinAudioProcessor::endpoint_send);
                peer->recvActive = false;
            }
            peer->connected = true;
            break;
        }

        case ovo_event_source_format:
            handleSinkFormatEvent (*peer, event.source_format);
            break;

        case ovo_event_source_state:
        {
            const bool playing = event.source_state.state > 0;
            if (peer->recvAllow.load())
            {
                peer->recvActive = playing;
                peer->connected = playing || peer->sendActive.load();
            }
            else
            {
                peer->recvActive = false;
                peer->connected = peer->sendActive.load();
            }
            break;
        }

        case ovo_event_blocks_lost:
        {
            const int count = event.block.count;
            if (count < 0)
                break;
            const std::lock_guard<std::mutex> hold (peer->stateLock);
            const auto dropped = peer->dataPacketsDropped.fetch_add (count) + count;
            const int mode = peer->autoNetbufMode.load();
            if (mode == 0)
                break;
            const double t = (now - peer->lastDropCheckMs) / 1000.0;
            const double threshold = mode == 3 ? 1.0 : (double) autoresizeDropRateThresh.load();
            auto sample = [&] {
                if (t > 0.0)
                    peer->dropRateStats.push ((float) ((double) (dropped - peer->lastDroppedCount) / t));
            };
            if (! (peer->lastDropCheckMs > 0.0) || (mode == 3 && peer->initialAutoNetbufDone))
            {
                if (peer->lastDropCheckMs > 0.0)
                    sample();
                peer->lastDropCheckMs = now;
                peer->lastDroppedCount = dropped;
            }
            else if (t > shortestSampleIntervalS)
            {
                if (1.0 / t > threshold)
                {
                    // Increase, bounded by the largest buffer the engine offers.
                    const auto limit = (float) (1000.0 * maxBufferTime.load());
                    peer->bufferTimeMs = juce::jmin (limit, (float) (peer->bufferTimeMs.load() + block));
                    applyBufferTime (*peer);
                    if (mode == 2 && peer->decreaseCheckTime > 0.0 && now - peer->decreaseCheckTime < raiseMinimumWindowMs)
                        peer->autoNetbufMinMs = peer->bufferTimeMs.load();
                    sendInfo = true;
                }
                sample();
                peer->lastDropCheckMs = now;
                peer->lastDroppedCount = dropped;
            }
            break;
        }

        case ovo_event_blocks_resent:
            if (event.block.count > 0)
                peer->dataPacketsResent += event.block.count;
            break;

        default:
            break;
    }

    if (sendInfo)
        sendRemotePeerInfoUpdate (-1, peer);
}

void VelorinAudioProcessor::handleSinkFormatEvent (RemotePeer& peer, const ovo_source_format_event& event)
{
    auto* ep = peer.endpoint;
    const int id = event.header.id;
    if (peer.oursink == nullptr)
        return;

    // 1. The format as the sink applied it; a channel count outside the wire's range is no
    // format at all.
    ovo_format_storage format {};
    if (peer.oursink->get_sourceoption (ep, id, ovo_option_format, &format, (int32_t) sizeof (format)) <= 0)
        return;
    const int n = format.header.nchannels;
    if (n < 1 || n > maxWireChannels)
        return;
    const int window = (int) meterWindowBlocks.load();
    peer.recvMeterSource.resize (n, window);

    // 2. A layout sent as the format's user data, read with the bounded reader.
    bool layoutPresent = false;
    {
        char data[maxUserDataBytes];
        const int got = peer.oursink->get_sourceoption (ep, id, ovo_option_format_userdata, data, (int32_t) sizeof (data));
        if (got > 0)
        {
            const auto tree = BoundedValueTreeReader::read (data, (size_t) got);
            if (tree.isValid())
            {
                applyLayoutFormatToPeer (&peer, tree);
                layoutPresent = true;
            }
        }
    }

    // 3. A new channel count: the sink is set up for it (at most 64 channels in the engine).
    if (n != peer.recvChannels.load())
    {
        const int channels = juce::jmin (n, RemotePeer::maxChannelGroups);
        {
            const std::unique_lock<std::shared_mutex> sinkHold (peer.peerLock);
            peer.recvChannels = channels;
            const int block = juce::jmax (1, currentSamplesPerBlock.load());
            peer.oursink->setup (streamSampleRate(), block, juce::jmax (channels, mainOutputChannels()));
            // The audio thread reads up to recvChannels channels of the work buffer.
            const int needed = juce::jmax (channels, 2, mainOutputChannels());
            if (peer.workBuffer.getNumChannels() < needed || peer.workBuffer.getNumSamples() < block)
                peer.workBuffer.setSize (juce::jmax (needed, peer.workBuffer.getNumChannels()),
                                         juce::jmax (block, peer.workBuffer.getNumSamples()), false, true, true);

            // Without a layout from the peer, the groups follow the channel count (in the same
            // step as the sink, so the audio thread never meets the one without the other).
            if (! layoutPresent && ! peer.gotLayoutInfo.load())
            {
                if (channels < 3)
                {
                    peer.chanGroups[0].params.numChannels = channels;
                    peer.numChanGroups = 1;
                }
                else if (! peer.modifiedChanGroups.load())
                {
                    for (int i = 0; i < channels; ++i)
                    {
                        peer.chanGroups[i].params.channelStartIndex = i;
                        peer.chanGroups[i].params.numChannels = 1;
                    }
                    peer.numChanGroups = channels;
                }
            }
        }
        peer.recvMeterSource.resize (channels, window);

        if (channels == 1)
            peer.viewExpanded = false;
    }

    // 4. What the peer actually sends us, as a send-format record.
    {
        const std::lock_guard<std::mutex> hold (peer.stateLock);
        auto& r = peer.recvFormat;
        if (isOpus (format.header))
        {
            const auto& opus = reinterpret_cast<const ovo_format_opus&> (format);
            r.codec = AudioCodecFormatInfo::CodecOpus;
            r.bitDepth = 2;
            r.bitrate = opus.bitrate / n;
            r.complexity = opus.complexity;
            r.signalType = opus.signal_type;
            r.minPreferredBlockSize = 120;
        }
        else
        {
            r.codec = AudioCodecFormatInfo::CodecPCM;
            r.bitDepth = bitDepthOfPcmCode (reinterpret_cast<const ovo_format_pcm&> (format).bitdepth);
            r.bitrate = 0;
            r.complexity = 0;
            r.signalType = 0;
            r.minPreferredBlockSize = 16;
        }
        r.computeName();
    }

    callClientListeners ([this] (ClientListener& l) { l.ovoClientPeerChangedState (this, "format"); });
}
