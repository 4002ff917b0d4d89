// VelorinAudioProcessor: the remote peers. Adding and removing them, their streams' set-up and
// send formats, the allow and active rules, direct connections, the latency test, the send
// matrix and every accessor of a peer's fields.
//
// Threads: the message thread (views, parameters, peer joins), the event thread (a peer that
// invites us, stream events), the send thread (setupSourceFormatsForAll, send channel updates).
// Every operation takes the read side of the core lock around its use of a peer; the write side
// is taken only to append a peer or take peers out, never by a thread that holds the read side.
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"

#include <cmath>

namespace
{
// Upper bound for a stream's channel count. It is applied when a send count is computed, when a
// new peer gets its first count and when a format is requested from a peer, so a count of 96
// becomes 64.
constexpr int maxSendChannels = 64;

/** Sets an int32 option; the result is not needed where the value is known to be accepted. */
template <typename Stream>
void setIntOption (Stream* s, int option, int value)
{
    if (s != nullptr)
    {
        // The option is handed over as an address plus a size, so the value is first copied into a
        // variable of exactly 32 bits. The pointer is needed only during the call.
        int32_t v = value;
        s->set_option (option, &v, (int32_t) sizeof (v));
    }
}

/** The sink's jitter-buffer time, and as many resend rounds as that buffer can wait for. The
    sink gives a missing block up after its last request round (one every resend interval), so
    with a fixed number of rounds a lost block was given up after the same time whatever the
    buffer: on a path whose round trip is longer than that, no buffer size let a resent block
    arrive in time, and the automatic sizing grew the buffer without end while the losses
    stayed. With the rounds spanning the buffer, a larger buffer waits longer for a resend.
    The rounds are set first: the buffer time's change applies both to every stream. */
void setSinkBufferTime (ovo::isink* sink, int ms)
{
    constexpr int fewestResendRounds = 5;
    if (sink == nullptr)
        return;
    int32_t intervalMs = 0;
    // A result of 0 or less from get_option counts as a failed read. The interval is the divisor
    // of the next line, so a failed read or an interval that is not positive is replaced by 10 ms.
    if (sink->get_option (ovo_option_resend_interval, &intervalMs, (int32_t) sizeof (intervalMs)) <= 0 || intervalMs <= 0)
        intervalMs = 10;
    // The division rounds up, so the rounds cover the whole buffer. With an interval of 10 ms, a
    // buffer of 100 ms gives (100 + 9) / 10 = 10 rounds and 101 ms gives 11. A buffer of 20 ms
    // would give 2, which is raised to the minimum of 5.
    setIntOption (sink, ovo_option_resend_limit, juce::jmax (fewestResendRounds, (juce::jmax (0, ms) + intervalMs - 1) / intervalMs));
    setIntOption (sink, ovo_option_buffer_time, ms);
}

/** PCM sample-format code of a send-format entry's bytes per sample. */
int pcmCodeOfBitDepth (int bitDepth) noexcept
{
    // The entry's depth is in bytes, not bits: 3 selects 24-bit integers, 4 and 8 the two float
    // formats. The value 2, and each value not listed, ends in 16-bit integers.
    switch (bitDepth)
    {
        case 3: return pcm_int24;
        case 4: return pcm_float32;
        case 8: return pcm_float64;
        default: return pcm_int16;
    }
}
} // namespace

//==============================================================================
// Small helpers

VelorinAudioProcessor::RemotePeer* VelorinAudioProcessor::peerAt (int index) const noexcept
{
    // Gives null for a negative index or one past the end. The pointer is borrowed from the list,
    // so the caller must hold the core lock from this call until its last use of the peer;
    // otherwise another thread may take the peer out and destroy it.
    return juce::isPositiveAndBelow (index, (int) remotePeers.size()) ? remotePeers[(size_t) index].get() : nullptr;
}

int VelorinAudioProcessor::streamSampleRate() const noexcept
{
    // The rate is loaded once, so the test and the conversion work on the same value. Until a
    // positive rate has been prepared, streams are set up at 48000; a fractional rate loses its
    // fraction.
    const double rate = preparedSampleRate.load();
    return rate > 0.0 ? (int) rate : 48000;
}

double VelorinAudioProcessor::audioBlockMs() const noexcept
{
    // Before the first preparation there is no rate to divide by: a block counts as 0 ms.
    return RemotePeer::blockMs (preparedSampleRate.load(), currentSamplesPerBlock.load());
}

int VelorinAudioProcessor::mainOutputChannels() const
{
    // A processor without an output bus counts as 0 outputs. Callers must cope with that:
    // computeRemotePeerSendChannels, for one, raises a result of 0 to 1.
    return getBus (false, 0) != nullptr ? getMainBusNumOutputChannels() : 0;
}

int VelorinAudioProcessor::mainInputChannels() const
{
    return getBus (true, 0) != nullptr ? getMainBusNumInputChannels() : 0;
}

double VelorinAudioProcessor::nowMs() const noexcept
{
    // The clock is loaded once into a local, so the pointer that was tested is the one that is
    // called. Times taken here, such as resetTimeMs and lastDropCheckMs, must be compared with
    // this clock; lastPingSendTime is not among them, as it is taken straight from the system
    // counter.
    if (auto* clock = automationClock.load())
        return clock();
    return juce::Time::getMillisecondCounterHiRes();
}

bool VelorinAudioProcessor::inviteRemoteStream (RemotePeer& peer, int id)
{
    // Only a result of exactly 1 counts as an invitation sent. The counter and awaitingStream
    // change after that test, so a failed call, or a peer without a sink, leaves the peer's state
    // as it was.
    if (peer.oursink == nullptr || peer.oursink->invite_source (peer.endpoint, id, &VelorinAudioProcessor::endpoint_send) != 1)
        return false;
    ++peer.streamInvitations;
    peer.awaitingStream = true;
    return true;
}

// Ends both directions of a connected peer but leaves sendAllow and recvAllow alone, so what was
// permitted survives a disconnection. The caller holds the read side of the core lock, and the
// peer stays in the list.
void VelorinAudioProcessor::stopPeerStreams (RemotePeer& peer)
{
    peer.awaitingStream = false;
    // The streams are taken down only when the peer was connected; the flags below are cleared in
    // either case, so a second call does no harm.
    if (peer.connected.load())
    {
        if (peer.oursink != nullptr)
            peer.oursink->uninvite_all();
        if (peer.remoteSinkId.load() >= 0 && peer.oursource != nullptr)
            peer.oursource->remove_all();
        // INT_MIN stands for "no sink id" here, as it does for latencysourceSinkId. Zero could not
        // serve, since 0 is an id that connectRemotePeer itself uses for an invitation.
        peer.oursourceSinkId = INT_MIN;
    }
    peer.connected = false;
    peer.sendActive = false;
    peer.recvActive = false;
}

//==============================================================================
// Send formats

bool VelorinAudioProcessor::makeStreamFormat (const AudioCodecFormatInfo& entry, int channels, ovo_format_storage& out) const
{
    // The finished structures are copied byte for byte into the common storage below. These checks
    // stop the build if one of them outgrows it, where the copy would otherwise write past its
    // end.
    static_assert (sizeof (ovo_format_opus) <= sizeof (ovo_format_storage), "format storage too small");
    static_assert (sizeof (ovo_format_pcm) <= sizeof (ovo_format_storage), "format storage too small");

    out = {};
    const int rate = streamSampleRate();
    // The codec's block is never smaller than the entry prefers: with audio blocks of 64 samples
    // and a preferred minimum of 120, the stream is coded in blocks of 120. Larger audio blocks
    // are used as they are.
    const int block = juce::jmax (currentSamplesPerBlock.load(), entry.minPreferredBlockSize);
    if (entry.codec == AudioCodecFormatInfo::CodecOpus)
    {
        ovo_format_opus f {};
        f.header = { "opus", channels, rate, block };
        // The entry holds the bitrate of one channel, while the codec takes that of the whole
        // stream: 96000 in the entry and 2 channels give 192000.
        f.bitrate = channels * entry.bitrate;
        f.complexity = entry.complexity;
        f.signal_type = entry.signalType;
        f.application_type = 2051;   // restricted low delay
        std::memcpy (&out, &f, sizeof (f));
        return true;
    }
    if (entry.codec == AudioCodecFormatInfo::CodecPCM)
    {
        ovo_format_pcm f {};
        f.header = { "pcm", channels, rate, block };
        f.bitdepth = pcmCodeOfBitDepth (entry.bitDepth);
        std::memcpy (&out, &f, sizeof (f));
        return true;
    }
    // A codec that is neither of the two leaves the storage zeroed and returns false. The callers
    // test this result and then send no format at all.
    return false;
}

// Picks the entry in three steps: the peer's own index if it is not negative, else the default
// index, else entry 4. It only sets the format option; the callers in this file follow it with the
// source's setup where rate, block or channel count may have changed.
void VelorinAudioProcessor::setupSourceFormat (RemotePeer* peer, ovo::isource* source, bool auxiliary)
{
    if (source == nullptr)
        return;
    int index = (peer != nullptr && peer->formatIndex.load() >= 0) ? peer->formatIndex.load()
                                                                    : defaultAudioCodecFormatIndex.load();
    if (! juce::isPositiveAndBelow (index, audioCodecFormats.size()))
        index = 4;
    // The fallback entry is checked as well, since the list may hold fewer than five formats. The
    // source then keeps the format it has.
    if (! juce::isPositiveAndBelow (index, audioCodecFormats.size()))
        return;

    // Auxiliary sources, those of the latency test and the echo, are mono whatever the peer's
    // channel count. Without a peer, the count of our own inputs is used.
    const int channels = auxiliary ? 1 : (peer != nullptr ? peer->sendChannels.load() : mainInputChannels());
    // No channels to send (an instrument without audio inputs): the source is left without a
    // format until a preparation with channels gives it one; it still answers invitations.
    if (channels < 1)
        return;
    ovo_format_storage format;
    if (makeStreamFormat (audioCodecFormats.getReference (index), channels, format))
        source->set_option (ovo_option_format, &format, (int32_t) sizeof (format));
}

// The first rule that applies decides: the override, then forwarding, then the nominal count, then
// the total of what we send. With 8 outputs, an override of 12 gives 8. Without an override, a
// peer that gets forwarded audio is sent 8 channels even if its nominal count is 2. The caller
// holds the core lock, because the list's size is read.
int VelorinAudioProcessor::computeRemotePeerSendChannels (int index, const RemotePeer& peer) const
{
    const int outs = mainOutputChannels();
    int count = 0;
    if (peer.sendChannelsOverride.load() >= 0)
    {
        count = juce::jmin (peer.sendChannelsOverride.load(), outs);
    }
    else
    {
        bool forwarded = false;
        // The column of the matrix belongs to the receiving peer, so every row is searched for an
        // entry that forwards to this index. Peers beyond the matrix size have no column and count
        // as not forwarded to.
        if (juce::isPositiveAndBelow (index, sendMatrixSize))
            for (int r = 0; r < juce::jmin ((int) remotePeers.size(), sendMatrixSize); ++r)
                forwarded = forwarded || remoteSendMatrix[r][index].load();

        if (forwarded)
            count = outs;
        else if (peer.nominalSendChannels.load() > 0)
            count = peer.nominalSendChannels.load();
        else
            count = computeTotalSendChannels();
    }
    // A stream carries at least one channel and the engine at most 64.
    return juce::jlimit (1, maxSendChannels, count);
}

// Brings a peer's main source to the count that the rules now give. The caller holds the read side
// of the core lock; index must be the peer's present position, as the send matrix is read by it.
void VelorinAudioProcessor::updateRemotePeerSendChannels (int index, RemotePeer* peer)
{
    if (peer == nullptr)
        return;
    const int count = computeRemotePeerSendChannels (index, *peer);
    // An unchanged count ends here, so a running stream is not set up again without need. It also
    // means that this method cannot be used to apply a new rate or block size;
    // setupSourceFormatsForAll does that.
    if (count == peer->sendChannels.load())
        return;
    peer->sendChannels = count;
    setupSourceFormat (peer, peer->oursource.get(), false);
    // The format above carries the new count to the receiver, and this call gives the same count
    // to the source itself. Both must agree, so the two steps belong together.
    if (peer->oursource != nullptr)
        peer->oursource->setup (streamSampleRate(), currentSamplesPerBlock.load(), count);
    // The meter only grows. When the count falls from 8 to 2 it keeps its 8 channels, and a later
    // rise back to 8 needs no new size.
    if (peer->sendMeterSource.getNumChannels() < count)
        peer->sendMeterSource.resize (count, (int) meterWindowBlocks.load());
    updateRemotePeerUserFormat (-1, peer);
}

void VelorinAudioProcessor::updateAllRemotePeerSendChannels()
{
    const CoreReadLock read (coreLock);
    for (int i = 0; i < (int) remotePeers.size(); ++i)
        updateRemotePeerSendChannels (i, remotePeers[(size_t) i].get());
}

// Sets one nominal count for all peers; 0 or less makes the total of our sent channels decide. A
// peer with an override, or one that gets forwarded audio, stores the value too but goes on with
// the count from the stronger rule.
void VelorinAudioProcessor::setRemotePeerNominalSendChannelCount (int count, int)
{
    const CoreReadLock read (coreLock);
    for (int i = 0; i < (int) remotePeers.size(); ++i)
    {
        remotePeers[(size_t) i]->nominalSendChannels = count;
        updateRemotePeerSendChannels (i, remotePeers[(size_t) i].get());
    }
}

void VelorinAudioProcessor::setRemotePeerSendChannelsOverride (int index, int count)
{
    const CoreReadLock read (coreLock);
    if (auto* peer = peerAt (index))
    {
        // Every negative count is stored as -1, which means no override. Zero is a real override,
        // although the final limit turns it into one channel.
        peer->sendChannelsOverride = count < 0 ? -1 : count;
        updateRemotePeerSendChannels (index, peer);
    }
}

int VelorinAudioProcessor::getRemotePeerSendChannelsOverride (int index)
{
    return readPeer (index, -1, [] (RemotePeer& p) { return p.sendChannelsOverride.load(); });
}

// Sets up every peer's streams again for the present rate, block size and channel counts. Unlike
// updateRemotePeerSendChannels it does not stop at an unchanged count, because the rate or block
// may have changed while the count stayed the same.
void VelorinAudioProcessor::setupSourceFormatsForAll()
{
    {
        const CoreReadLock read (coreLock);
        const int rate = streamSampleRate();
        const int block = juce::jmax (1, currentSamplesPerBlock.load());
        const int outs = mainOutputChannels();
        const double blockTime = audioBlockMs();
        const int window = (int) meterWindowBlocks.load();

        for (int i = 0; i < (int) remotePeers.size(); ++i)
        {
            auto& peer = *remotePeers[(size_t) i];

            peer.sendChannels = computeRemotePeerSendChannels (i, peer);
            setupSourceFormat (&peer, peer.oursource.get(), false);
            if (peer.oursource != nullptr)
            {
                peer.oursource->setup (rate, block, peer.sendChannels.load());
                // The source buffers two blocks, with a minimum of 10 ms: 480 samples at 48000
                // give 2000 * 480 / 48000 = 20 ms, while 128 samples would give 5.3 ms and are
                // raised to 10.
                setIntOption (peer.oursource.get(), ovo_option_buffer_time,
                              (int) juce::jmax (2000.0 * block / rate, 10.0));
            }
            for (auto* aux : { peer.latencysource.get(), peer.echosource.get() })
            {
                // The auxiliary sources follow the peer's codec choice but carry one channel, so
                // the latency test runs through the same kind of coding as the main stream.
                setupSourceFormat (&peer, aux, true);
                if (aux != nullptr)
                    aux->setup (rate, block, 1);
            }
            // The conversion drops the fraction: a block of 256 samples at 48000 lasts 5.33 ms and
            // sets 5.
            setIntOption (peer.echosource.get(), ovo_option_buffer_time, (int) blockTime);

            {
                // The audio thread tries the read side around the sinks and the work buffer.
                const std::unique_lock<std::shared_mutex> sinkHold (peer.peerLock);
                // The audio thread needs max(2, received channels, outputs) channels of a block.
                const int channels = juce::jmax (peer.recvChannels.load(), 2, outs);
                // The buffer is enlarged in either dimension but not shrunk. With 1 received
                // channel and 4 outputs it needs max(1, 2, 4) = 4 channels; if it already has 8,
                // it keeps them. Its contents need not survive, as each use starts with a new
                // block.
                if (peer.workBuffer.getNumSamples() < block || peer.workBuffer.getNumChannels() < channels)
                    peer.workBuffer.setSize (juce::jmax (channels, peer.workBuffer.getNumChannels()),
                                             juce::jmax (block, peer.workBuffer.getNumSamples()), false, true, true);
                // The sink is set up for the larger of the received channel count and our outputs,
                // which stays within the channels the work buffer has just been given.
                if (peer.oursink != nullptr)
                    peer.oursink->setup (rate, block, juce::jmax (peer.recvChannels.load(), outs));
                if (peer.latencysink != nullptr)
                    peer.latencysink->setup (rate, block, 1);
                if (peer.echosink != nullptr)
                    peer.echosink->setup (rate, block, 1);
            }
            {
                // The sinks' lock has been released by now, so the two locks of a peer are not
                // held together here. The smallest automatic buffer is one block, which is why it
                // moves with the block time.
                const std::lock_guard<std::mutex> hold (peer.stateLock);
                peer.autoNetbufMinMs = (float) blockTime;
            }
            peer.recvMeterSource.resize (peer.recvChannels.load(), window);
            if (peer.sendMeterSource.getNumChannels() < peer.sendChannels.load())
                peer.sendMeterSource.resize (peer.sendChannels.load(), window);

            // The groups' effects are prepared again only for a new rate: that happens in a
            // preparation, while no audio runs; the send thread's call after a block-size
            // change finds the rate unchanged and leaves the running effects alone.
            for (auto& group : peer.chanGroups)
                if (! group.isInitialised() || group.sampleRate != (double) rate)
                    group.init ((double) rate);
        }
    }
    updateRemotePeerUserFormat (-1, nullptr);
}

void VelorinAudioProcessor::setRemotePeerAudioCodecFormat (int index, int formatIndex)
{
    // Only the upper end is refused. A negative index is a valid request and returns the peer to
    // the default format, which setupSourceFormat then looks up.
    if (formatIndex >= audioCodecFormats.size())
        return;
    const CoreReadLock read (coreLock);
    auto* peer = peerAt (index);
    if (peer == nullptr)
        return;
    peer->formatIndex = formatIndex < 0 ? -1 : formatIndex;
    const int rate = streamSampleRate();
    const int block = currentSamplesPerBlock.load();
    setupSourceFormat (peer, peer->oursource.get(), false);
    if (peer->oursource != nullptr)
        peer->oursource->setup (rate, block, peer->sendChannels.load());
    // The test and echo sources change along with the main one. A latency measured through the
    // former codec would no longer describe the stream in use.
    for (auto* aux : { peer->latencysource.get(), peer->echosource.get() })
    {
        setupSourceFormat (peer, aux, true);
        if (aux != nullptr)
            aux->setup (rate, block, 1);
    }
    peer->latencyInfoChanged = true;
}

int VelorinAudioProcessor::getRemotePeerAudioCodecFormat (int index)
{
    // The default is the answer in two cases: when there is no such peer, and when the peer has no
    // choice of its own.
    const int fallback = defaultAudioCodecFormatIndex.load();
    return readPeer (index, fallback, [fallback] (RemotePeer& p) {
        return p.formatIndex.load() >= 0 ? p.formatIndex.load() : fallback;
    });
}

// Asks the peer to send to us in another format. The wish is stored even when the peer's source id
// is still unknown; the request itself goes out only once there is an id to address it to.
void VelorinAudioProcessor::setRequestRemotePeerSendAudioCodecFormat (int index, int formatIndex)
{
    if (formatIndex >= audioCodecFormats.size() || index < 0 || index >= getNumberRemotePeers())
        return;
    const CoreReadLock read (coreLock);
    auto* peer = peerAt (index);
    if (peer == nullptr)
        return;
    // A negative index withdraws the wish and sends nothing. If repeats were still due,
    // repeatCodecRequestIfUnmet finds no wish and ends them.
    if (formatIndex < 0)
    {
        peer->reqRemoteSendFormatIndex = -1;
        return;
    }
    ovo_format_storage format;
    if (! makeRequestedFormat (*peer, formatIndex, format))
        return;
    peer->reqRemoteSendFormatIndex = formatIndex;
    if (peer->oursink != nullptr && peer->remoteSourceId.load() != INT_MIN)
    {
        peer->oursink->request_source_codec_change (peer->endpoint, peer->remoteSourceId.load(), format.header);
        // A negative time means "not started": the first call of repeatCodecRequestIfUnmet puts in
        // its own time, so the waiting period is measured wholly on that caller's clock.
        peer->lastCodecRequestTime = -1.0;
        peer->codecRequestRepeatsLeft = codecRequestRepeats;
    }
}

bool VelorinAudioProcessor::makeRequestedFormat (RemotePeer& peer, int formatIndex, ovo_format_storage& out) const
{
    // In the channel count the peer sends us.
    const int channels = juce::jlimit (1, maxSendChannels, peer.recvChannels.load());
    return makeStreamFormat (audioCodecFormats.getReference (formatIndex), channels, out);
}

// Also true when no valid wish is stored, so there is nothing left to ask for. It takes the peer's
// stateLock, which is not recursive: a caller must not hold it already.
bool VelorinAudioProcessor::receivesRequestedFormat (RemotePeer& peer)
{
    const int index = peer.reqRemoteSendFormatIndex.load();
    if (index < 0 || index >= audioCodecFormats.size())
        return true;
    const auto& wanted = audioCodecFormats.getReference (index);
    const std::lock_guard<std::mutex> hold (peer.stateLock);
    const auto& r = peer.recvFormat;
    if (r.codec != wanted.codec)
        return false;
    // The codecs are told apart by different fields: bitrate for Opus, bytes per sample for PCM.
    // The entry's other values, such as its complexity, play no part in the comparison.
    return wanted.codec == AudioCodecFormatInfo::CodecOpus ? r.bitrate == wanted.bitrate : r.bitDepth == wanted.bitDepth;
}

void VelorinAudioProcessor::repeatCodecRequestIfUnmet (RemotePeer& peer, double now)
{
    // The request is one datagram: it is sent again a few times until the peer's stream
    // comes in the format asked for. A few times only, so that a peer that chose another
    // format after ours came is not asked again and again.
    if (peer.codecRequestRepeatsLeft.load() <= 0)
        return;
    // The first call after a request only starts the timer. If it comes at 5000, the next request
    // leaves at the first call from 5000 + codecRequestRepeatMs on, and each later one waits for
    // the same interval again.
    if (peer.lastCodecRequestTime < 0.0)
    {
        peer.lastCodecRequestTime = now;
        return;
    }
    if (now < peer.lastCodecRequestTime + codecRequestRepeatMs)
        return;
    peer.lastCodecRequestTime = now;
    // The repeats end for good once the format has arrived or there is no sink or source id to ask
    // through. Setting the counter to 0 makes later calls return at the first test.
    if (receivesRequestedFormat (peer) || peer.oursink == nullptr || peer.remoteSourceId.load() == INT_MIN)
    {
        peer.codecRequestRepeatsLeft = 0;
        return;
    }
    ovo_format_storage format;
    if (! makeRequestedFormat (peer, peer.reqRemoteSendFormatIndex.load(), format))
        return;
    peer.oursink->request_source_codec_change (peer.endpoint, peer.remoteSourceId.load(), format.header);
    --peer.codecRequestRepeatsLeft;
}

int VelorinAudioProcessor::getRequestRemotePeerSendAudioCodecFormat (int index)
{
    return readPeer (index, -1, [] (RemotePeer& p) { return p.reqRemoteSendFormatIndex.load(); });
}

VelorinAudioProcessor::AudioCodecFormatInfo VelorinAudioProcessor::getRemotePeerReceiveAudioCodecFormat (int index)
{
    // Starts from a default entry, which is what the caller gets when the index has no peer. The
    // overload below returns false in that case and is the one to use where the difference
    // matters.
    AudioCodecFormatInfo info;
    getRemotePeerReceiveAudioCodecFormat (index, info);
    return info;
}

bool VelorinAudioProcessor::getRemotePeerReceiveAudioCodecFormat (int index, AudioCodecFormatInfo& info)
{
    return readPeer (index, false, [&info] (RemotePeer& p) {
        // The entry has several fields that are read together, so it is copied under the
        // stateLock; receivesRequestedFormat reads it under the same lock.
        const std::lock_guard<std::mutex> hold (p.stateLock);
        info = p.recvFormat;
        return true;
    });
}

int VelorinAudioProcessor::getRemotePeerSendChannelCount (int index)
{
    return readPeer (index, 0, [] (RemotePeer& p) { return p.sendChannels.load(); });
}

int VelorinAudioProcessor::getRemotePeerRecvChannelCount (int index)
{
    return readPeer (index, 0, [] (RemotePeer& p) { return p.recvChannels.load(); });
}

// Switches the main sink and source only. The latency and echo streams have dynamic resampling
// turned off when the peer is made, and they must stay that way here.
void VelorinAudioProcessor::updateDynamicResampling()
{
    const CoreReadLock read (coreLock);
    const int on = dynamicResampling.load() ? 1 : 0;
    for (auto& peer : remotePeers)
    {
        setIntOption (peer->oursink.get(), ovo_option_dynamic_resampling, on);
        setIntOption (peer->oursource.get(), ovo_option_dynamic_resampling, on);
    }
}

void VelorinAudioProcessor::applyDefaultSendFormatToAllPeers (int formatIndex)
{
    for (int i = 0; i < getNumberRemotePeers(); ++i)
        setRemotePeerAudioCodecFormat (i, formatIndex);
}

// The mode is the nominal count itself: 0 means the total of what we send, and a positive number
// means that many channels. The user format is announced once more afterwards, also when no peer's
// count has changed.
void VelorinAudioProcessor::applySendChannelsMode (int mode)
{
    setRemotePeerNominalSendChannelCount (mode);
    updateRemotePeerUserFormat (-1, nullptr);
}

//==============================================================================
// Adding and removing

VelorinAudioProcessor::RemotePeer* VelorinAudioProcessor::doAddRemotePeerIfNecessary (EndpointState* endpoint, int,
                                                                                     const juce::String& userName,
                                                                                     const juce::String& groupName)
{
    jassert (endpoint != nullptr);
    // The search reads the peer list, so it must run under the core lock. It is used twice, first
    // under the read side and later under the write side.
    auto findPeer = [&] { return peerAtEndpoint (endpoint); };

    const int rate = streamSampleRate();
    const int block = juce::jmax (1, currentSamplesPerBlock.load());
    const double blockTime = audioBlockMs();

    {
        const CoreReadLock read (coreLock);
        if (auto* peer = findPeer())
        {
            bool named = false;
            if (userName.isNotEmpty())
            {
                const std::lock_guard<std::mutex> hold (peer->stateLock);
                // A name is given once: a peer that has one keeps both its name and its group,
                // whatever this call passes. The two are written under one hold of the stateLock,
                // so a reader that takes the lock does not meet one without the other.
                if (peer->userName.isEmpty())
                {
                    peer->userName = userName;
                    peer->groupName = groupName;
                    named = true;
                }
            }
            // Reached only when this call has just named the peer. Its streams are already set up
            // by then, so settings loaded from the cache must be pushed to them again: formats,
            // buffer times and the groups' effects.
            if (named && findAndLoadCacheForPeer (*peer))
            {
                setupSourceFormat (peer, peer->oursource.get(), false);
                setupSourceFormat (peer, peer->latencysource.get(), true);
                setupSourceFormat (peer, peer->echosource.get(), true);
                const int ms = (int) peer->bufferTimeMs.load();
                for (auto* sink : { peer->oursink.get(), peer->latencysink.get(), peer->echosink.get() })
                    setSinkBufferTime (sink, ms);
                const int groups = juce::jlimit (0, RemotePeer::maxChannelGroups, peer->numChanGroups.load());
                for (int g = 0; g < groups; ++g)
                {
                    // The flags make the audio thread take over the loaded effect settings, which
                    // it would otherwise not notice. The group count is limited first, because it
                    // indexes the fixed array of groups.
                    peer->chanGroups[g].compressorParamsChanged = true;
                    peer->chanGroups[g].expanderParamsChanged = true;
                    peer->chanGroups[g].eqParamsChanged = true;
                }
            }
            return peer;
        }
    }

    // The new peer and its streams are made with no lock held, so that the write side (which
    // silences the audio thread's peers for a block) is held only to append it.
    auto makePeer = [&] (int id) {
        // Until the peer is in the list no other thread can reach it, so its fields are filled in
        // here without its locks. As this may also run under the write side, nothing called from
        // here may take the core lock.
        const double now = nowMs();
        auto peer = std::make_unique<RemotePeer> (endpoint, id);
        {
            auto share = encodingShare;
            peer->oursource->set_option (ovo_option_encoding_share, &share, (int32_t) sizeof (share));
        }
        peer->userName = userName;
        peer->groupName = groupName;
        // The default is kept in seconds and the peer's time in milliseconds: 0.015 becomes 15.
        peer->bufferTimeMs = (float) (1000.0 * defaultNetbufTime.load());
        peer->formatIndex = defaultAudioCodecFormatIndex.load();
        peer->autoNetbufMode = defaultAutoNetbufMode.load();
        peer->resetTimeMs = now;
        peer->dropRateStats.reset();
        peer->dropRateStats.count = 1.0f;
        peer->numChanGroups = 1;
        peer->chanGroups[0].params.channelStartIndex = 0;
        peer->chanGroups[0].params.gain = 1.0f;
        peer->level = defaultPeerLevel.load();

        // The place matters: after the defaults, so that stored values replace them, and before
        // the steps below, which read the buffer time and format index to set up the streams.
        findAndLoadCacheForPeer (*peer);

        // Mode 3 starts from an empty buffer, so a time from the defaults or the cache is dropped.
        // This must come before bufferMs is taken, or the sinks would still get the old time.
        if (peer->autoNetbufMode.load() == 3)
            peer->bufferTimeMs = 0.0f;
        peer->bufferResetMuted = peer->bufferTimeMs.load() < 3.0f;
        peer->blockedUs = false;

        const int outs = mainOutputChannels();
        const int bufferMs = (int) peer->bufferTimeMs.load();
        peer->oursink->setup (rate, block, outs);
        setSinkBufferTime (peer->oursink.get(), bufferMs);
        setIntOption (peer->oursink.get(), ovo_option_protocol_flags, 1);

        peer->nominalSendChannels = sendChannelsMode.load();
        // The general rules are not needed yet: a new peer's matrix column starts empty, so
        // nothing is forwarded to it. With a mode of 0 and 2 channels sent in total it starts with
        // 2; a total of 0 gives 1.
        peer->sendChannels = juce::jlimit (1, maxSendChannels, sendChannelsMode.load() > 0 ? sendChannelsMode.load()
                                                                                           : totalSendChannels.load());

        setupSourceFormat (peer.get(), peer->oursource.get(), false);
        peer->oursource->setup (rate, block, peer->sendChannels.load());
        setIntOption (peer->oursource.get(), ovo_option_buffer_time, (int) juce::jmax (2000.0 * block / rate, 10.0));
        setIntOption (peer->oursource.get(), ovo_option_packet_size, peer->packetSize);

        setupSourceFormat (peer.get(), peer->latencysource.get(), true);
        peer->latencysource->setup (rate, block, 1);
        setIntOption (peer->latencysource.get(), ovo_option_packet_size, peer->packetSize);

        setupSourceFormat (peer.get(), peer->echosource.get(), true);
        peer->echosource->setup (rate, block, 1);
        setIntOption (peer->echosource.get(), ovo_option_buffer_time, (int) blockTime);
        setIntOption (peer->echosource.get(), ovo_option_packet_size, peer->packetSize);

        for (auto* sink : { peer->latencysink.get(), peer->echosink.get() })
        {
            sink->setup (rate, block, 1);
            setIntOption (sink, ovo_option_protocol_flags, 1);
            setSinkBufferTime (sink, bufferMs);
            setIntOption (sink, ovo_option_dynamic_resampling, 0);
        }
        // The test and echo streams run without dynamic resampling at both ends. The main pair
        // gets the user's setting further down.
        setIntOption (peer->latencysource.get(), ovo_option_dynamic_resampling, 0);
        setIntOption (peer->echosource.get(), ovo_option_dynamic_resampling, 0);

        for (auto* source : { peer->oursource.get(), peer->latencysource.get(), peer->echosource.get() })
        {
            setIntOption (source, ovo_option_ping_interval, 2000);
            setIntOption (source, ovo_option_allow_codec_change, 1);
        }

        peer->latencyMeasurer = std::make_unique<LatencyMeasurer>();

        const int resampling = dynamicResampling.load() ? 1 : 0;
        setIntOption (peer->oursink.get(), ovo_option_dynamic_resampling, resampling);
        setIntOption (peer->oursource.get(), ovo_option_dynamic_resampling, resampling);

        peer->workBuffer.setSize (juce::jmax (2, outs), block);
        peer->recvMeterSource.resize (outs, (int) meterWindowBlocks.load());
        peer->sendMeterSource.resize (peer->sendChannels.load(), (int) meterWindowBlocks.load());

        // The main mutes decide what is allowed now, while the cached values say what holds once a
        // mute ends. With the cache at true, applyMainSendMute (false) starts sending to a peer
        // that joined during the mute.
        peer->sendAllow = ! mainSendMute.load();
        peer->sendAllowCache = true;
        peer->recvAllow = ! mainRecvMute.load();
        peer->recvAllowCache = true;

        // The send thread pings a peer whose last ping is more than 2 s old (on its own clock),
        // so the first "/vl/ping" leaves about one second after creation.
        peer->lastPingSendTime = juce::Time::getMillisecondCounterHiRes() - 1000.0;
        peer->sentInitialInfo = false;

        for (auto& group : peer->chanGroups)
            group.init ((double) rate);
        return peer;
    };
    // Finds the smallest id not in use; the caller must hold the core lock. With ids 1, 2 and 4 it
    // tries 1, then 2, then 3, and a last pass without a match ends the search at 3. The list need
    // not be sorted, since every raise starts a new pass.
    auto freeId = [&] {
        int id = 1;
        for (bool used = true; used; )
        {
            used = false;
            for (auto& p : remotePeers)
                if (p->ourId == id) { used = true; ++id; break; }
        }
        return id;
    };

    // The id is only a proposal, as the read side is released before the peer is made. It is
    // checked again below under the write side.
    int id = 1;
    {
        const CoreReadLock read (coreLock);
        id = freeId();
    }
    auto peer = makePeer (id);
    std::unique_ptr<RemotePeer> discarded;   // freed after the write side is released

    RemotePeer* result = nullptr;
    bool foundMeanwhile = false;
    {
        // Read side released; the write side is taken and the peer looked for again, as another
        // thread may have added it meanwhile. The id is checked again too.
        const CoreWriteLock write (coreLock);
        if (findPeer() != nullptr)
        {
            // Another thread made it meanwhile (the peer's own invitation, say), perhaps
            // without a name: found again from the start, which names it when it has none, so
            // that the name given here is not lost.
            discarded = std::move (peer);
            foundMeanwhile = true;
        }
        else
        {
            if (freeId() != id)
            {
                // Rare: another thread took the id meanwhile. The streams take their ids at
                // creation, so this peer is made again with the free one (under the lock, this once).
                discarded = std::move (peer);
                peer = makePeer (freeId());
            }

            // The new peer's row and column of the send matrix start empty.
            const int n = (int) remotePeers.size();
            // The loop includes n itself, so it also clears the diagonal entry. A peer beyond the
            // matrix size has no row or column to clear.
            if (n < sendMatrixSize)
                for (int k = 0; k <= n; ++k)
                {
                    remoteSendMatrix[n][k] = false;
                    remoteSendMatrix[k][n] = false;
                }

            remotePeers.push_back (std::move (peer));
            // The count is renewed while the write side is still held, so it changes together with
            // the list. Each method here that changes the list does the same.
            numRemotePeers = (int) remotePeers.size();
            result = remotePeers.back().get();
        }
    }
    if (foundMeanwhile)
    {
        // The unused peer is freed before the method starts over, with no lock held. The second
        // run normally ends in the first branch, as the peer is now in the list.
        discarded.reset();
        return doAddRemotePeerIfNecessary (endpoint, 0, userName, groupName);
    }
    wakeNetworkThreadsIfAsleep();   // a peer keeps them on time (pings, invitations, its streams' events)
    return result;
}

// Removes every peer of an endpoint in two phases and hands them to the caller, who owns them.
// They are destroyed when the caller drops the result, after the write side has been released, so
// freeing their streams does not hold up the audio thread.
std::vector<std::unique_ptr<VelorinAudioProcessor::RemotePeer>>
VelorinAudioProcessor::takeOutPeersWithEndpoint (EndpointState* endpoint)
{
    std::vector<RemotePeer*> leaving;
    {
        const CoreReadLock read (coreLock);
        for (auto it = remotePeers.rbegin(); it != remotePeers.rend(); ++it)
        {
            auto& peer = **it;
            if (peer.endpoint != endpoint)
                continue;
            commitCacheForPeer (peer);
            stopPeerStreams (peer);
            leaving.push_back (&peer);
        }
    }

    // Read side released; under the write side each peer is looked for again (another thread
    // may have removed it) and only then taken out.
    std::vector<std::unique_ptr<RemotePeer>> taken;
    const CoreWriteLock write (coreLock);
    // The pointers collected earlier are only compared here, not followed: one whose peer is gone
    // simply finds no match.
    for (auto* p : leaving)
        for (size_t i = 0; i < remotePeers.size(); ++i)
            if (remotePeers[i].get() == p)
            {
                // The matrix is closed up before the peer is erased, with the count that still
                // includes it. In the other order, the size passed would miss the last row and
                // column in use.
                removeSendMatrixEntry ((int) i, (int) remotePeers.size());
                taken.push_back (std::move (remotePeers[i]));
                remotePeers.erase (remotePeers.begin() + (long) i);
                break;
            }
    numRemotePeers = (int) remotePeers.size();
    return taken;
}

// Closes the gap that a leaving peer leaves in rows and columns, so the entries stay with their
// peers as these move down one index. With 3 peers and index 0 removed, the entry [2][1] first
// moves to [1][1] and then to [1][0]. The caller holds the write side and passes the count from
// before the removal.
void VelorinAudioProcessor::removeSendMatrixEntry (int index, int count)
{
    // With more peers than the matrix holds, only its own size is shifted. The peer that moves
    // down into the last index starts with an empty row and column.
    const int n = juce::jmin (count, (int) sendMatrixSize);
    if (index < 0 || index >= n)
        return;
    for (int r = index; r < n - 1; ++r)
        for (int c = 0; c < n; ++c)
            remoteSendMatrix[r][c] = remoteSendMatrix[r + 1][c].load();
    for (int r = 0; r < n; ++r)
        for (int c = index; c < n - 1; ++c)
            remoteSendMatrix[r][c] = remoteSendMatrix[r][c + 1].load();
    // The freed last row and column are cleared, so that no later peer at that index
    // inherits a forwarding it was never given.
    for (int k = 0; k < n; ++k)
    {
        remoteSendMatrix[n - 1][k] = false;
        remoteSendMatrix[k][n - 1] = false;
    }
}

// The index is turned into a pointer under the read side, and only that pointer is looked for
// later. Between the two locks the list may change, and the same index could then mean another
// peer. All peers after the removed one move down by one.
void VelorinAudioProcessor::removeRemotePeer (int index, bool sendBlocked)
{
    RemotePeer* leaving = nullptr;
    {
        const CoreReadLock read (coreLock);
        leaving = peerAt (index);
        if (leaving == nullptr)
            return;
        // The cache is written while the peer is still in the list and held by the read side;
        // after the removal below its settings would be gone with it.
        commitCacheForPeer (*leaving);
        stopPeerStreams (*leaving);
        if (sendBlocked)
            sendBlockedInfoMessage (leaving->endpoint, true);
    }

    std::unique_ptr<RemotePeer> taken;
    {
        const CoreWriteLock write (coreLock);
        for (size_t i = 0; i < remotePeers.size(); ++i)
            if (remotePeers[i].get() == leaving)
            {
                removeSendMatrixEntry ((int) i, (int) remotePeers.size());
                taken = std::move (remotePeers[i]);
                remotePeers.erase (remotePeers.begin() + (long) i);
                // Memory is given back when less than half of it is used: with room for 8, three
                // remaining peers cause a shrink and four do not. The peers themselves do not
                // move, since the list holds pointers.
                if (remotePeers.size() < remotePeers.capacity() / 2)
                    remotePeers.shrink_to_fit();
                break;
            }
        numRemotePeers = (int) remotePeers.size();
    }
    // Destroyed with no lock held: freeing its streams waits for nobody.
}

void VelorinAudioProcessor::removeAllRemotePeers()
{
    {
        const CoreReadLock read (coreLock);
        for (auto& peer : remotePeers)
        {
            commitCacheForPeer (*peer);
            stopPeerStreams (*peer);
        }
    }

    std::vector<std::unique_ptr<RemotePeer>> taken;
    {
        const CoreWriteLock write (coreLock);
        // The swap takes a constant time, so the write side is held only briefly, however many
        // peers there are. The matrix can be cleared as a whole because no index is left in use.
        taken.swap (remotePeers);
        numRemotePeers = 0;
        for (auto& row : remoteSendMatrix)
            for (auto& cell : row)
                cell = false;
    }
    while (! taken.empty())
        taken.pop_back();   // destroyed outside the lock, last to first
}

// Adds the peer if needed, invites its stream and starts sending unless the main send mute is on.
// A false result can come after the peer was added: when the invitation fails, the peer stays in
// the list.
bool VelorinAudioProcessor::connectRemotePeer (const juce::String& host, int port, const juce::String& userName,
                                               const juce::String& groupName, bool)
{
    // Ports outside 1 to 65535 are refused before an endpoint is made for them, as is each call
    // made without a socket.
    if (host.isEmpty() || port <= 0 || port > 65535 || udpSocket == nullptr)
        return false;
    auto* endpoint = findOrAddEndpoint (host, port);
    if (endpoint == nullptr)
        return false;
    doAddRemotePeerIfNecessary (endpoint, 0, userName, groupName);

    // The peer is found again under the read side: another thread may have removed it.
    const CoreReadLock read (coreLock);
    auto* peer = peerAtEndpoint (endpoint);
    if (peer == nullptr)
        return false;

    peer->recvAllow = ! mainRecvMute.load();
    // A direct connection invites stream 0, as no source id of the other side is known yet. The
    // steps that mark the peer connected and start the source come after this test, so a failed
    // invitation skips them.
    if (! inviteRemoteStream (*peer, 0))
        return false;
    peer->connected = true;
    if (! mainSendMute.load())
    {
        peer->sendActive = true;
        if (peer->oursource != nullptr)
            peer->oursource->set_option (ovo_option_start, nullptr, 0);
        updateRemotePeerUserFormat (-1, peer);
    }
    sendRemotePeerInfoUpdate (-1, peer);
    sendBlockedInfoMessage (endpoint, false);
    return true;
}

void VelorinAudioProcessor::disconnectRemotePeer (int index)
{
    withPeer (index, [] (RemotePeer& p) {
        // The peer is kept along with its settings; only its streams end. removeRemotePeer is the
        // method that takes it out of the list.
        if (p.connected.load())
            stopPeerStreams (p);
    });
}

//==============================================================================
// Allow and active

bool VelorinAudioProcessor::getRemotePeerSoloed (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.soloed.load(); });
}

void VelorinAudioProcessor::setRemotePeerSoloed (int index, bool soloed)
{
    const CoreReadLock read (coreLock);
    auto* peer = peerAt (index);
    if (peer == nullptr)
        return;
    peer->soloed = soloed;
    // The common flag is worked out anew from the monitor and all peers. Simply copying the new
    // value would clear it when one of two soloed peers is released.
    bool any = mainMonitorSolo.load();
    for (auto& p : remotePeers)
        any = any || p->soloed.load();
    anythingSoloed = any;
}

void VelorinAudioProcessor::updateAnythingSoloed()
{
    const CoreReadLock read (coreLock);
    bool any = mainMonitorSolo.load();
    for (auto& p : remotePeers)
    {
        // One solo is enough, so the search ends at the first. The monitor's own solo is looked at
        // before the peers.
        if (any)
            break;
        any = p->soloed.load();
    }
    anythingSoloed = any;
}

bool VelorinAudioProcessor::getRemotePeerConnected (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.connected.load(); });
}

juce::String VelorinAudioProcessor::getRemotePeerUserName (int index)
{
    return readPeer (index, juce::String(), [] (RemotePeer& p) {
        const std::lock_guard<std::mutex> hold (p.stateLock);
        return p.userName;
    });
}

juce::String VelorinAudioProcessor::getRemotePeerGroupName (int index)
{
    return readPeer (index, juce::String(), [] (RemotePeer& p) {
        const std::lock_guard<std::mutex> hold (p.stateLock);
        return p.groupName;
    });
}

bool VelorinAudioProcessor::getRemotePeerSendActive (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.sendActive.load(); });
}

bool VelorinAudioProcessor::getRemotePeerRecvActive (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.recvActive.load(); });
}

// The cached value is the one remembered for the time after a mute; the other is what holds now.
// During a main mute the two normally differ for a peer that was being sent to.
bool VelorinAudioProcessor::getRemotePeerSendAllow (int index, bool cached)
{
    return readPeer (index, false, [cached] (RemotePeer& p) { return cached ? p.sendAllowCache.load() : p.sendAllow.load(); });
}

bool VelorinAudioProcessor::getRemotePeerRecvAllow (int index, bool cached)
{
    return readPeer (index, false, [cached] (RemotePeer& p) { return cached ? p.recvAllowCache.load() : p.recvAllow.load(); });
}

void VelorinAudioProcessor::setRemotePeerSendActive (int index, bool)
{
    // Every caller activates; there is no "deactivate" form (setRemotePeerSendAllow stops).
    withPeer (index, [] (RemotePeer& p) {
        // Activation also grants the permission, now and in the cache. Without that, a peer
        // activated here could still count as not allowed, and the end of a later mute would go by
        // an old value.
        p.sendActive = true;
        p.sendAllow = true;
        p.sendAllowCache = true;
        if (p.oursource != nullptr)
            p.oursource->set_option (ovo_option_start, nullptr, 0);
    });
}

// Withdrawing the permission stops the source at once, while granting it starts nothing:
// setRemotePeerSendActive is needed for that. With cacheOnly, just the remembered value changes
// and the running stream is left alone.
void VelorinAudioProcessor::setRemotePeerSendAllow (int index, bool allow, bool cacheOnly)
{
    withPeer (index, [=] (RemotePeer& p) {
        if (cacheOnly)
        {
            p.sendAllowCache = allow;
            return;
        }
        p.sendAllow = allow;
        if (! allow)
        {
            p.sendActive = false;
            if (p.oursource != nullptr)
                p.oursource->set_option (ovo_option_stop, nullptr, 0);
        }
    });
}

void VelorinAudioProcessor::setRemotePeerRecvActive (int index, bool active)
{
    withPeer (index, [active] (RemotePeer& p) {
        if (p.oursink == nullptr)
            return;
        // Activating allows reception first and then invites the stream. The other branch only
        // withdraws the invitation and leaves recvAllow as it is, which applyMainRecvMute relies
        // on when a peer's cached value is false.
        if (active)
        {
            p.recvAllow = true;
            p.recvAllowCache = true;
            p.recvHeld = false;   // invited now: the end of a receive hold need not again
            inviteRemoteStream (p, p.streamToInvite());
        }
        else
        {
            p.oursink->uninvite_source (p.endpoint, p.remoteSourceId.load(), &VelorinAudioProcessor::endpoint_send);
        }
    });
}

// Mirrors the send side: refusing withdraws the invitation of the peer's source, allowing only
// notes the permission. An actual new invitation comes from setRemotePeerRecvActive.
void VelorinAudioProcessor::setRemotePeerRecvAllow (int index, bool allow, bool cacheOnly)
{
    withPeer (index, [=] (RemotePeer& p) {
        if (cacheOnly)
        {
            p.recvAllowCache = allow;
            return;
        }
        p.recvAllow = allow;
        if (! allow && p.oursink != nullptr)
            p.oursink->uninvite_source (p.endpoint, p.remoteSourceId.load(), &VelorinAudioProcessor::endpoint_send);
    });
}

// Call this on a change of the mute only. A second call with true would store the already cleared
// permission over the remembered one, and the end of the mute would then start no peer.
void VelorinAudioProcessor::applyMainSendMute (bool muted)
{
    for (int i = 0; i < getNumberRemotePeers(); ++i)
    {
        if (muted)
        {
            // The present permission is saved before the next line clears it; in the other order
            // each peer would be remembered as not allowed.
            setRemotePeerSendAllow (i, getRemotePeerSendAllow (i, false), true);
            setRemotePeerSendAllow (i, false, false);
        }
        else if (getRemotePeerSendAllow (i, true))
        {
            setRemotePeerSendActive (i, true);
        }
        else
        {
            setRemotePeerSendAllow (i, false, false);
        }
    }
}

void VelorinAudioProcessor::applyMainRecvMute (bool muted)
{
    for (int i = 0; i < getNumberRemotePeers(); ++i)
    {
        if (muted)
        {
            setRemotePeerRecvAllow (i, getRemotePeerRecvAllow (i, false), true);
            setRemotePeerRecvAllow (i, false, false);
        }
        else
        {
            // One call serves both cases: a peer whose reception was allowed before the mute is
            // invited again, and for the others the invitation is withdrawn, which changes nothing
            // where there is none.
            setRemotePeerRecvActive (i, getRemotePeerRecvAllow (i, true));
        }
    }
}

//==============================================================================
// Jitter buffer and statistics

float VelorinAudioProcessor::getRemotePeerBufferTime (int index)
{
    // A buffer shorter than one audio block has no effect, so the larger of the two is reported: a
    // setting of 3 ms with blocks of 5.33 ms reads as 5.33. An index without a peer gives 30.
    const auto block = (float) audioBlockMs();
    return readPeer (index, 30.0f, [block] (RemotePeer& p) { return juce::jmax (p.bufferTimeMs.load(), block); });
}

// Carries the stored buffer time to all three sinks and renews the latency shown.
// setRemotePeerBufferTime calls it with the stateLock held, so nothing called from here may take
// that lock again.
void VelorinAudioProcessor::applyBufferTime (RemotePeer& peer)
{
    const float buffer = peer.bufferTimeMs.load();
    // The estimate adds one block, twice the buffer and the mean ping: a block of 5 ms, a buffer
    // of 20 and a ping of 30 give 5 + 40 + 30 = 75 ms.
    peer.totalLatencyMs = (float) (audioBlockMs() + 2.0 * buffer + peer.pingStats.mean);
    const int ms = (int) buffer;
    for (auto* sink : { peer.oursink.get(), peer.echosink.get(), peer.latencysink.get() })
        setSinkBufferTime (sink, ms);
    peer.latencyInfoChanged = true;
    peer.fillRatioResetPending = true;   // the audio thread owns the fill statistics
    // A measurement takes the place of the estimate and is moved by the change of the buffer since
    // it was taken: 60 ms measured with a buffer of 10 become 20 - 10 + 60 = 70 ms with a buffer
    // of 20.
    if (peer.hasMeasuredLatency.load())
        peer.totalLatencyMs = buffer - peer.measuredBufferTimeMs.load() + peer.measuredLatencyMs.load();
}

// Makes the automatic sizing start over from the new time. It changes fields guarded by the
// stateLock but does not take it, so the caller must hold it.
void VelorinAudioProcessor::resetBufferAutomation (RemotePeer& peer, float ms)
{
    const double now = nowMs();
    // This goes back to 0 together with the drop counter below. If it kept its old value, it would
    // be ahead of the fresh counter and their difference would be negative.
    peer.lastDroppedCount = 0;
    peer.dataPacketsDropped = 0;
    peer.dataPacketsResent = 0;
    peer.dropRateStats.reset();
    peer.dropRateStats.count = 1.0f;
    peer.resetTimeMs = now;
    peer.lastDropCheckMs = now;
    peer.autoNetbufMinMs = (float) audioBlockMs();
    peer.initialAutoNetbufDone = false;
    peer.latencyMatchHold = false;
    peer.bufferResetMuted = ms == 0.0f;
}

void VelorinAudioProcessor::setRemotePeerBufferTime (int index, float ms)
{
    // A time from a view or a stored state that is not a number, negative or beyond the
    // largest buffer the engine offers would size the sinks wrongly: it is kept in range.
    if (! std::isfinite (ms))
        return;
    // The largest buffer is kept in seconds, hence the factor: with a limit of 1 s, a request for
    // 1500 ms is stored as 1000.
    ms = juce::jlimit (0.0f, (float) (1000.0 * maxBufferTime.load()), ms);
    const CoreReadLock read (coreLock);
    auto* peer = peerAt (index);
    if (peer == nullptr)
        return;
    {
        // The new time, the sinks' set-up and the restart of the statistics happen under one hold
        // of the lock, so other users of the lock do not see the new time with old statistics. The
        // lock is released before the info message is sent.
        const std::lock_guard<std::mutex> hold (peer->stateLock);
        peer->bufferTimeMs = ms;
        applyBufferTime (*peer);
        resetBufferAutomation (*peer, ms);
    }
    sendRemotePeerInfoUpdate (-1, peer);
}

int VelorinAudioProcessor::getRemotePeerAutoNetbufMode (int index)
{
    return readPeer (index, 0, [] (RemotePeer& p) { return p.autoNetbufMode.load(); });
}

void VelorinAudioProcessor::setRemotePeerAutoNetbufMode (int index, int mode)
{
    mode = juce::jlimit (0, 3, mode);
    if (! juce::isPositiveAndBelow (index, getNumberRemotePeers()))
        return;
    withPeer (index, [mode] (RemotePeer& p) { p.autoNetbufMode = mode; });
    // Mode 3 begins with an empty buffer. The call stands between the two callbacks because it
    // takes the peer's stateLock itself; made inside the second one, it would wait for a lock its
    // own thread holds.
    if (mode == 3)
        setRemotePeerBufferTime (index, 0.0f);
    withPeer (index, [this, mode] (RemotePeer& p) {
        const std::lock_guard<std::mutex> hold (p.stateLock);
        if (mode == 2)
            p.autoNetbufMinMs = (float) audioBlockMs();
        // Drops counted under the former mode must not steer the new one, so the counters and the
        // drop rate start afresh with each mode that is set, even if it is the same one.
        p.lastDroppedCount = 0;
        p.dataPacketsDropped = 0;
        p.dataPacketsResent = 0;
        p.resetTimeMs = nowMs();
        p.dropRateStats.reset();
        p.dropRateStats.count = 1.0f;
    });
}

bool VelorinAudioProcessor::getRemotePeerBufferResetMuted (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.bufferResetMuted.load(); });
}

bool VelorinAudioProcessor::getRemotePeerInitialAutoNetbufDone (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) {
        const std::lock_guard<std::mutex> hold (p.stateLock);
        return p.initialAutoNetbufDone;
    });
}

void VelorinAudioProcessor::getRemotePeerBufferFillRatio (int index, float& fill, float& spread)
{
    // Both results are written only when the peer is found. A caller should give them starting
    // values, since nothing here reports a missing peer.
    withPeer (index, [&] (RemotePeer& p) {
        fill = p.fillRatio.load();
        spread = p.fillRatioSpread.load();
    });
}

juce::int64 VelorinAudioProcessor::getRemotePeerPacketsDropped (int index)
{
    return readPeer (index, (juce::int64) 0, [] (RemotePeer& p) { return p.dataPacketsDropped.load(); });
}

juce::int64 VelorinAudioProcessor::getRemotePeerPacketsResent (int index)
{
    return readPeer (index, (juce::int64) 0, [] (RemotePeer& p) { return p.dataPacketsResent.load(); });
}

void VelorinAudioProcessor::resetRemotePeerPacketStats (int index)
{
    withPeer (index, [this] (RemotePeer& p) {
        const std::lock_guard<std::mutex> hold (p.stateLock);
        p.dataPacketsDropped = 0;
        p.dataPacketsResent = 0;
        // The last seen count must be reset along with the counters. The buffer time itself is not
        // touched, unlike in setRemotePeerBufferTime.
        p.lastDroppedCount = 0;
        p.resetTimeMs = nowMs();
        p.dropRateStats.reset();
        p.dropRateStats.count = 1.0f;
    });
}

float VelorinAudioProcessor::getRemotePeerPingMs (int index)
{
    return readPeer (index, 0.0f, [] (RemotePeer& p) { return p.pingTimeMs.load(); });
}

float VelorinAudioProcessor::getRemotePeerTotalLatencyMs (int index)
{
    return readPeer (index, 0.0f, [] (RemotePeer& p) { return p.totalLatencyMs.load(); });
}

bool VelorinAudioProcessor::getRemotePeerAddressInfo (int index, juce::String& address, int& port)
{
    return readPeer (index, false, [&] (RemotePeer& p) {
        // The two outputs are filled in only when true is returned; a peer without an endpoint
        // counts as not found.
        if (p.endpoint == nullptr)
            return false;
        address = p.endpoint->ipaddr;
        port = p.endpoint->port;
        return true;
    });
}

juce::int64 VelorinAudioProcessor::getRemotePeerSentBytes (int index)
{
    return readPeer (index, (juce::int64) 0, [] (RemotePeer& p) { return p.endpoint != nullptr ? p.endpoint->sentBytes.load() : 0; });
}

juce::int64 VelorinAudioProcessor::getRemotePeerRecvBytes (int index)
{
    return readPeer (index, (juce::int64) 0, [] (RemotePeer& p) { return p.endpoint != nullptr ? p.endpoint->recvBytes.load() : 0; });
}

//==============================================================================
// Level, view, order

float VelorinAudioProcessor::getRemotePeerLevel (int index)
{
    return readPeer (index, 0.0f, [] (RemotePeer& p) { return p.level.load(); });
}

void VelorinAudioProcessor::setRemotePeerLevel (int index, float level)
{
    if (! std::isfinite (level))
        return;
    // The level is kept from 0 up to the same maximum that a channel group's gain has. Values that
    // are not finite are turned away above, because limiting cannot repair a value that is not a
    // number.
    withPeer (index, [level] (RemotePeer& p) { p.level = juce::jlimit (0.0f, TeskAudio::ChannelGroupParams::maxLevel, level); });
}

bool VelorinAudioProcessor::getRemotePeerViewExpanded (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.viewExpanded.load(); });
}

void VelorinAudioProcessor::setRemotePeerViewExpanded (int index, bool expanded)
{
    const CoreReadLock read (coreLock);
    // A negative index means all peers here, unlike in the other setters, where it addresses none.
    // An index past the end changes nothing.
    if (index < 0)
    {
        for (auto& p : remotePeers)
            p->viewExpanded = expanded;
    }
    else if (auto* p = peerAt (index))
    {
        p->viewExpanded = expanded;
    }
}

int VelorinAudioProcessor::getRemotePeerOrderPriority (int index)
{
    return readPeer (index, -1, [] (RemotePeer& p) { return p.orderPriority.load(); });
}

void VelorinAudioProcessor::setRemotePeerOrderPriority (int index, int priority)
{
    withPeer (index, [priority] (RemotePeer& p) { p.orderPriority = priority; });
}

bool VelorinAudioProcessor::getRemotePeerBlockedUs (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.blockedUs.load(); });
}

bool VelorinAudioProcessor::getRemotePeerRecording (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.remoteIsRecording.load(); });
}

foleys::LevelMeterSource* VelorinAudioProcessor::getRemotePeerRecvMeterSource (int index)
{
    // The pointer leads into the peer itself and the lock is released on return. It is valid only
    // as long as the peer exists, so a view must drop it when the peer is removed.
    return readPeer (index, (foleys::LevelMeterSource*) nullptr, [] (RemotePeer& p) { return &p.recvMeterSource; });
}

foleys::LevelMeterSource* VelorinAudioProcessor::getRemotePeerSendMeterSource (int index)
{
    return readPeer (index, (foleys::LevelMeterSource*) nullptr, [] (RemotePeer& p) { return &p.sendMeterSource; });
}

//==============================================================================
// Latency test

bool VelorinAudioProcessor::isRemotePeerLatencyTestActive (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.latencyTestActive.load(); });
}

// Connects our latency pair with the partner's echo pair: our sink invites its echo source, and
// our source adds its echo sink. What the source sends thus comes back to the sink, and the
// measurer is reset before the test is marked active.
void VelorinAudioProcessor::startRemotePeerLatencyTest (int index)
{
    withPeer (index, [] (RemotePeer& p) {
        // A second start during a running test does nothing; it would otherwise tear down the
        // streams and throw away the measurement so far.
        if (p.latencyTestActive.load() || p.latencysink == nullptr || p.latencysource == nullptr)
            return;
        p.latencysink->uninvite_all();
        p.latencysink->set_option (ovo_option_reset, nullptr, 0);
        p.latencysource->remove_all();
        // Cleared together with the old sinks, so that no earlier id remains if the partner's sink
        // id is unknown and the block below is skipped.
        p.latencysourceSinkId = INT_MIN;
        // The partner's echo pair: its main ids + 40000. Unknown ids address no stream.
        const int sourceId = p.remoteSourceId.load();
        const int sinkId = p.remoteSinkId.load();
        if (sourceId >= 0)
            p.latencysink->invite_source (p.endpoint, sourceId + RemotePeer::echoIdOffset, &VelorinAudioProcessor::endpoint_send);
        if (sinkId >= 0)
        {
            p.latencysourceSinkId = sinkId + RemotePeer::echoIdOffset;
            p.latencysource->add_sink (p.endpoint, sinkId + RemotePeer::echoIdOffset, &VelorinAudioProcessor::endpoint_send);
        }
        p.latencysource->set_option (ovo_option_start, nullptr, 0);
        if (p.latencyMeasurer != nullptr)
            p.latencyMeasurer->reset();
        // The old measurement is no longer used from here on: until a new one exists,
        // applyBufferTime falls back to its estimate.
        p.hasMeasuredLatency = false;
        p.latencyTestActive = true;
    });
}

void VelorinAudioProcessor::stopRemotePeerLatencyTest (int index)
{
    withPeer (index, [] (RemotePeer& p) {
        if (! p.latencyTestActive.load())
            return;
        if (p.latencysink != nullptr)
            p.latencysink->uninvite_all();
        if (p.latencysource != nullptr)
        {
            // The sinks are removed before the source is stopped, and the stored id is cleared
            // with them. hasMeasuredLatency is left alone, so a result obtained during the test
            // stays in use.
            p.latencysource->remove_all();
            p.latencysourceSinkId = INT_MIN;
            p.latencysource->set_option (ovo_option_stop, nullptr, 0);
        }
        p.latencyTestActive = false;
    });
}

//==============================================================================
// The peer's incoming channel layout

int VelorinAudioProcessor::getRemotePeerChannelGroupCount (int index)
{
    return readPeer (index, 0, [] (RemotePeer& p) { return p.numChanGroups.load(); });
}

void VelorinAudioProcessor::setRemotePeerChannelGroupCount (int index, int count)
{
    // The count is limited to the size of the fixed group array, which loops over the groups rely
    // on. The slots beyond the new count keep their settings.
    changePeerLayout (index, [count] (RemotePeer& p) { p.numChanGroups = juce::jlimit (0, RemotePeer::maxChannelGroups, count); });
}

bool VelorinAudioProcessor::getRemotePeerChannelGroupStartAndCount (int index, int group, int& start, int& count)
{
    bool found = false;
    withPeerGroup (index, group, [&] (RemotePeer& p, TeskAudio::ChannelGroup& g) {
        const std::shared_lock<std::shared_mutex> groupsHold (p.peerLock);   // the pair as one layout has it
        start = g.params.channelStartIndex;
        count = g.params.numChannels;
        found = true;
    });
    return found;
}

void VelorinAudioProcessor::setRemotePeerChannelGroupStartAndCount (int index, int group, int start, int count)
{
    // The slot is checked against the array's size, not against the current group count, so a
    // caller may fill in a group before it raises the count to include it.
    if (! juce::isPositiveAndBelow (group, RemotePeer::maxChannelGroups))
        return;
    changePeerLayout (index, [=] (RemotePeer& p) {
        auto& g = p.chanGroups[group];
        g.params.channelStartIndex = juce::jlimit (0, TeskAudio::ChannelGroupParams::maxChannels - 1, start);
        g.params.numChannels = juce::jlimit (1, TeskAudio::ChannelGroupParams::maxChannels, count);
        p.modifiedChanGroups = true;
        p.modifiedMultiChanGroups = true;
    });
}

namespace
{
/** A peer's group slot takes another slot's settings; everything the audio thread commits by
    flag is committed again, since the slot's effects still hold the settings it had. */
void moveGroupSlot (TeskAudio::ChannelGroup& to, const TeskAudio::ChannelGroup& from)
{
    // Only the settings move. The effect objects stay with their slots, along with whatever state
    // they have built up, which is why the flags below are needed.
    to.params = from.params;
    to.compressorParamsChanged = true;
    to.expanderParamsChanged = true;
    to.eqParamsChanged = true;
    to.limiterParamsChanged = true;
    to.monitorDelayParamsChanged = true;
}
} // namespace

// Makes room at a slot by moving the later groups up by one. Only the channel range and the
// destination are set for the new group; its other settings are still those of the group that
// stood there. The group count is not changed here.
void VelorinAudioProcessor::insertRemotePeerChannelGroup (int index, int group, int start, int count)
{
    const int outs = mainOutputChannels();
    if (! juce::isPositiveAndBelow (group, RemotePeer::maxChannelGroups))
        return;
    changePeerLayout (index, [=] (RemotePeer& p) {
        auto& slot = p.chanGroups[group];
        // Runs from the last slot downwards, so each slot is read before it is overwritten.
        // Upwards, the settings of the first one would be copied into all the rest. What stood in
        // the last slot is lost.
        for (int s = RemotePeer::maxChannelGroups - 1; s > group; --s)
            moveGroupSlot (p.chanGroups[s], p.chanGroups[s - 1]);
        slot.params.channelStartIndex = juce::jlimit (0, TeskAudio::ChannelGroupParams::maxChannels - 1, start);
        slot.params.numChannels = juce::jlimit (1, TeskAudio::ChannelGroupParams::maxChannels, count);
        slot.params.panDestStart = 0;
        // A new group goes to the first two outputs, or to a single channel when there are fewer
        // than two.
        slot.params.panDestChannels = outs >= 2 ? 2 : 1;
        p.modifiedChanGroups = true;
        p.modifiedMultiChanGroups = true;
    });
}

void VelorinAudioProcessor::removeRemotePeerChannelGroup (int index, int group)
{
    if (! juce::isPositiveAndBelow (group, RemotePeer::maxChannelGroups))
        return;
    changePeerLayout (index, [=] (RemotePeer& p) {
        // Runs upwards, the opposite of the insertion, for the same reason: each slot must be read
        // before it is overwritten. The last slot keeps its settings and so equals the one before
        // it until the caller lowers the count.
        for (int s = group; s < RemotePeer::maxChannelGroups - 1; ++s)
            moveGroupSlot (p.chanGroups[s], p.chanGroups[s + 1]);
        // The count is the caller's to set once its rearrangement is complete.
        p.modifiedChanGroups = true;
        p.modifiedMultiChanGroups = true;
    });
}

void VelorinAudioProcessor::setRemotePeerChannelGroupName (int index, int group, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (group, RemotePeer::maxChannelGroups))
        return;
    changePeerLayout (index, [&] (RemotePeer& p) {
        p.chanGroups[group].params.name = name;
        p.modifiedChanGroups = true;
    });
}

juce::String VelorinAudioProcessor::getRemotePeerChannelGroupName (int index, int group)
{
    juce::String name;
    withPeerGroup (index, group, [&] (RemotePeer& p, TeskAudio::ChannelGroup& g) {
        const std::shared_lock<std::shared_mutex> groupsHold (p.peerLock);   // a layout may rename it
        name = g.params.name;
    });
    return name;
}

bool VelorinAudioProcessor::getRemotePeerChannelGroupMuted (int index, int group)
{
    bool muted = false;
    withPeerGroup (index, group, [&] (RemotePeer&, TeskAudio::ChannelGroup& g) { muted = g.params.muted; });
    return muted;
}

void VelorinAudioProcessor::setRemotePeerChannelGroupMuted (int index, int group, bool muted)
{
    withPeerGroup (index, group, [=] (RemotePeer&, TeskAudio::ChannelGroup& g) { g.params.muted = muted; });
}

bool VelorinAudioProcessor::getRemotePeerChannelGroupSoloed (int index, int group)
{
    bool soloed = false;
    withPeerGroup (index, group, [&] (RemotePeer&, TeskAudio::ChannelGroup& g) { soloed = g.params.soloed; });
    return soloed;
}

void VelorinAudioProcessor::setRemotePeerChannelGroupSoloed (int index, int group, bool soloed, bool exclusive)
{
    withPeerGroup (index, group, [=] (RemotePeer& p, TeskAudio::ChannelGroup& g) {
        // All slots are cleared, including those beyond the current count, before this one is set.
        // An exclusive call with soloed at false therefore leaves no group soloed.
        if (exclusive)
            for (auto& other : p.chanGroups)
                other.params.soloed = false;
        g.params.soloed = soloed;
    });
}

float VelorinAudioProcessor::getRemotePeerChannelGroupGain (int index, int group)
{
    float gain = 0.0f;
    withPeerGroup (index, group, [&] (RemotePeer&, TeskAudio::ChannelGroup& g) { gain = g.params.gain; });
    return gain;
}

void VelorinAudioProcessor::setRemotePeerChannelGroupGain (int index, int group, float gain)
{
    if (! std::isfinite (gain))
        return;
    withPeerGroup (index, group, [=] (RemotePeer&, TeskAudio::ChannelGroup& g) {
        g.params.gain = juce::jlimit (0.0f, TeskAudio::ChannelGroupParams::maxLevel, gain);
    });
}

float VelorinAudioProcessor::getRemotePeerChannelPan (int index, int group, int channel)
{
    float pan = 0.0f;
    withPeerGroup (index, group, [&] (RemotePeer&, TeskAudio::ChannelGroup& g) {
        // A group of two channels keeps its pans in a separate pair, any other group in the array
        // by channel. The setter makes the same distinction; if the two differed, a stereo group
        // would show a pan that is not the one in use. A channel out of range reads as 0.
        if (g.params.numChannels == 2 && (channel == 0 || channel == 1))
            pan = channel == 0 ? g.params.pan1 : g.params.pan2;
        else if (juce::isPositiveAndBelow (channel, TeskAudio::ChannelGroupParams::maxChannels))
            pan = g.params.pan[channel];
    });
    return pan;
}

void VelorinAudioProcessor::setRemotePeerChannelPan (int index, int group, int channel, float pan)
{
    if (! std::isfinite (pan))
        return;
    pan = juce::jlimit (-1.0f, 1.0f, pan);
    withPeerGroup (index, group, [=] (RemotePeer& p, TeskAudio::ChannelGroup& g) {
        // The choice depends on the group's present channel count. When a group changes from two
        // channels to another number, its pans come from the array again, not from the pair set
        // here.
        if (g.params.numChannels == 2 && (channel == 0 || channel == 1))
            (channel == 0 ? g.params.pan1 : g.params.pan2) = pan;
        else if (juce::isPositiveAndBelow (channel, TeskAudio::ChannelGroupParams::maxChannels))
            g.params.pan[channel] = pan;
        p.modifiedChanGroups = true;
        p.modifiedMultiChanGroups = true;
    });
}

bool VelorinAudioProcessor::getRemotePeerChannelGroupDestStartAndCount (int index, int group, int& start, int& count)
{
    bool found = false;
    withPeerGroup (index, group, [&] (RemotePeer& p, TeskAudio::ChannelGroup& g) {
        const std::shared_lock<std::shared_mutex> groupsHold (p.peerLock);   // the pair as one layout has it
        start = g.params.panDestStart;
        count = g.params.panDestChannels;
        found = true;
    });
    return found;
}

void VelorinAudioProcessor::setRemotePeerChannelGroupDestStartAndCount (int index, int group, int start, int count)
{
    if (! juce::isPositiveAndBelow (group, RemotePeer::maxChannelGroups))
        return;
    changePeerLayout (index, [=] (RemotePeer& p) {
        auto& g = p.chanGroups[group];
        // Start and count are each limited to the channel range, not to our present outputs;
        // restoreRemotePeerOriginalLayout is where a widened destination is fitted to those.
        g.params.panDestStart = juce::jlimit (0, TeskAudio::ChannelGroupParams::maxChannels - 1, start);
        g.params.panDestChannels = juce::jlimit (1, TeskAudio::ChannelGroupParams::maxChannels, count);
        p.modifiedChanGroups = true;
    });
}

bool VelorinAudioProcessor::getRemotePeerChannelGroupEffectParams (int index, int group, TeskAudio::CompressorParams& compressor,
                                                                   TeskAudio::CompressorParams& expander,
                                                                   TeskAudio::ParametricEqParams& eq, bool& invertPolarity,
                                                                   float& monReverbSend)
{
    // Reports whether the group was found. If not, the references passed in keep what they held,
    // so they must not be used after a result of false.
    bool found = false;
    withPeerGroup (index, group, [&] (RemotePeer&, TeskAudio::ChannelGroup& g) {
        compressor = g.params.compressorParams;
        expander = g.params.expanderParams;
        eq = g.params.eqParams;
        invertPolarity = g.params.invertPolarity;
        monReverbSend = g.params.monReverbSend;
        found = true;
    });
    return found;
}

void VelorinAudioProcessor::setRemotePeerChannelGroupCompressorParams (int index, int group, const TeskAudio::CompressorParams& params)
{
    withPeerGroup (index, group, [&] (RemotePeer&, TeskAudio::ChannelGroup& g) {
        g.params.compressorParams = params;
        // The flag is set after the settings are stored, since it is what tells the audio thread
        // to take them over. Set first, it could be used up while the old values were still in
        // place. The expander and the equaliser follow the same order.
        g.compressorParamsChanged = true;
    });
}

void VelorinAudioProcessor::setRemotePeerChannelGroupExpanderParams (int index, int group, const TeskAudio::CompressorParams& params)
{
    withPeerGroup (index, group, [&] (RemotePeer&, TeskAudio::ChannelGroup& g) {
        g.params.expanderParams = params;
        g.expanderParamsChanged = true;
    });
}

void VelorinAudioProcessor::setRemotePeerChannelGroupEqParams (int index, int group, const TeskAudio::ParametricEqParams& params)
{
    withPeerGroup (index, group, [&] (RemotePeer&, TeskAudio::ChannelGroup& g) {
        g.params.eqParams = params;
        g.eqParamsChanged = true;
    });
}

void VelorinAudioProcessor::setRemotePeerChannelGroupMonReverbSend (int index, int group, float send)
{
    if (! std::isfinite (send))
        return;
    withPeerGroup (index, group, [=] (RemotePeer&, TeskAudio::ChannelGroup& g) {
        // This setting has no change flag, unlike the effects above. It shares the range of the
        // group's gain.
        g.params.monReverbSend = juce::jlimit (0.0f, TeskAudio::ChannelGroupParams::maxLevel, send);
    });
}

void VelorinAudioProcessor::setRemotePeerChannelGroupPolarityInvert (int index, int group, bool invert)
{
    withPeerGroup (index, group, [=] (RemotePeer&, TeskAudio::ChannelGroup& g) { g.params.invertPolarity = invert; });
}

bool VelorinAudioProcessor::getRemotePeerModifiedChanGroups (int index)
{
    return readPeer (index, false, [] (RemotePeer& p) { return p.modifiedChanGroups.load(); });
}

void VelorinAudioProcessor::setRemotePeerModifiedChanGroups (int index, bool modified)
{
    withPeer (index, [modified] (RemotePeer& p) { p.modifiedChanGroups = modified; });
}

// Puts back the layout kept in origChanGroupParams. The kept copy is only read, so this can be
// repeated after further changes.
void VelorinAudioProcessor::restoreRemotePeerOriginalLayout (int index)
{
    const int outs = mainOutputChannels();
    changePeerLayout (index, [outs] (RemotePeer& p) {
        const int count = juce::jlimit (0, RemotePeer::maxChannelGroups, p.numOrigChanGroups);
        for (int i = 0; i < count; ++i)
        {
            auto& g = p.chanGroups[i];
            g.params = p.origChanGroupParams[i];
            // A destination narrower than the group widens to the group, within our outputs.
            if (g.params.panDestChannels < g.params.numChannels)
            {
                // With 6 outputs, a group of 4 channels sent to 2 outputs from 2 on gets min(4, 6)
                // = 4 outputs, and its start may be at most 6 - 4 = 2, so it stays. With 2 outputs
                // it gets 2 and starts at 0.
                g.params.panDestChannels = juce::jmin (g.params.numChannels.load(), outs);
                g.params.panDestStart = juce::jlimit (0, juce::jmax (0, outs - g.params.panDestChannels), g.params.panDestStart.load());
            }
            // The slot's effects still hold the settings from before the restoration, so
            // everything must be committed again.
            g.commitAllParams();
        }
        p.numChanGroups = count;
        p.modifiedChanGroups = false;
    });
}

//==============================================================================
// Send matrix

bool VelorinAudioProcessor::getRemotePeerSendMatrixEntry (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, sendMatrixSize) || ! juce::isPositiveAndBelow (to, sendMatrixSize))
        return false;
    // Read without the core lock: the matrix has a fixed size and its cells are atomic. While a
    // peer is being removed, a reader may see a cell from before or after the shift.
    return remoteSendMatrix[from][to].load();
}

// The first index is the peer whose audio is passed on, the second the peer that receives it. Only
// the receiver's channel count can change through this, so it alone is updated.
void VelorinAudioProcessor::setRemotePeerSendMatrixEntry (int from, int to, bool on)
{
    if (! juce::isPositiveAndBelow (from, sendMatrixSize) || ! juce::isPositiveAndBelow (to, sendMatrixSize))
        return;
    const CoreReadLock read (coreLock);
    // Both must be peers that exist now. An entry set ahead for a later index would be lost
    // anyway, as a new peer's row and column are cleared when it is added.
    if (from >= (int) remotePeers.size() || to >= (int) remotePeers.size())
        return;
    remoteSendMatrix[from][to] = on;
    // The peer that now receives forwarded audio (or no longer does) may need other channels.
    updateRemotePeerSendChannels (to, peerAt (to));
}
