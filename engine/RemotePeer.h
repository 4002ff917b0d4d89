// VelorinAudioProcessor::RemotePeer: the engine's record of one remote member and its six
// streams.
#pragma once

#include "VelorinPluginProcessor.h"
#include "LatencyMeasurer.h"
#include "RunCumulantor1D.h"

#include <climits>
#include <shared_mutex>

/** One remote member that exchanges audio with this engine: its endpoint, the ids under which
    the two sides address each other's streams, three sink/source pairs (main with id ourId,
    latency test ourId + 20000, echo ourId + 40000), the flags that say whether audio may and
    does flow in each direction, the send format and channel counts, the jitter-buffer
    settings and statistics the stream events size it with, the peer's incoming channel
    layout and the peer-level figures the peer messages keep.

    Threads: built with no lock held and published under the write side of the core lock
    (message thread, event thread); destroyed after it left the list. Read and written under
    the read side by the message, send, receive and event threads and read by the audio thread
    (which only tries the read side). Fields that more than one thread touches while the peer
    lives are atomics; the jitter-buffer automation's bookkeeping (event thread, resets from the
    message thread) is guarded by stateLock; peerLock is held for writing while the sinks or
    the work buffer are set up and while the channel layout changes (group count, a group's
    channels or destination, the kept layouts, group names), and the audio thread only tries
    its read side. A group's other settings are RelaxedAtomic values that setters store without
    the lock.
    Owner: the engine's remotePeers list. */
class VelorinAudioProcessor::RemotePeer
{
public:
    static constexpr int latencyIdOffset = 20000;
    static constexpr int echoIdOffset = 40000;
    static constexpr int maxChannelGroups = 64;

    /** A group's name and settings, as kept for the layout last received and for the user's
        arrangement of a multi-channel layout. */
    using GroupParams = TeskAudio::ChannelGroupParams;

    /** Makes the six streams in the order main sink, main source, latency sink, latency
        source, echo sink, echo source. */
    RemotePeer (EndpointState* endpoint, int ourId);
    /** Frees the streams in the order echo source, echo sink, latency source, latency sink,
        main source, main sink. */
    ~RemotePeer();

    /** One audio block in ms for the given rate and block size; 0 before a rate is known. */
    static double blockMs (double sampleRate, int blockSize) noexcept
    {
        return sampleRate > 0.0 ? (double) blockSize * 1000.0 / sampleRate : 0.0;
    }

    EndpointState* const endpoint;   // not owned; lives until the network tear-down
    const int ourId;
    std::atomic<int> remoteSinkId { INT_MIN };
    std::atomic<int> remoteSourceId { INT_MIN };
    /** The stream to invite: the peer's own once its id is known, else its first contact, 0. */
    int streamToInvite() const noexcept { const int id = remoteSourceId.load(); return id > 0 ? id : 0; }

    ovo::sink_ptr oursink;
    ovo::source_ptr oursource;
    ovo::sink_ptr latencysink;
    ovo::source_ptr latencysource;
    ovo::sink_ptr echosink;
    ovo::source_ptr echosource;

    /** The sink each of our sources streams to, INT_MIN for none: an invitation repeated
        before the first was handled adds nothing twice. */
    std::atomic<int> oursourceSinkId { INT_MIN }, latencysourceSinkId { INT_MIN }, echosourceSinkId { INT_MIN };

    std::atomic<bool> latencyTestActive { false };
    std::unique_ptr<LatencyMeasurer> latencyMeasurer;

    std::atomic<float> level { 1.0f };
    std::atomic<float> bufferTimeMs { 0.0f };
    std::atomic<int> autoNetbufMode { 2 };

    std::atomic<bool> sendActive { false };
    std::atomic<bool> recvActive { false };
    std::atomic<bool> sendAllow { true };
    std::atomic<bool> recvAllow { true };
    std::atomic<bool> recvAllowCache { false };
    std::atomic<bool> sendAllowCache { false };
    bool recvHeld = false;   // uninvited by the receive hold, to be invited again at its end (message thread)
    std::atomic<bool> soloed { false };

    std::atomic<int> formatIndex { -1 };
    AudioCodecFormatInfo recvFormat;           // under stateLock
    std::atomic<int> reqRemoteSendFormatIndex { -1 };
    int packetSize = 600;
    std::atomic<int> sendChannels { 1 };
    std::atomic<int> nominalSendChannels { 1 };
    std::atomic<int> sendChannelsOverride { -1 };
    std::atomic<int> recvChannels { 0 };

    float forwardPan[maxChannelGroups] = {};
    float forwardStereoPan[maxChannelGroups] = {};
    float lastLevel = 0.0f;                    // audio thread

    std::atomic<bool> connected { false };

    juce::String userName;    // under stateLock once the peer is published
    juce::String groupName;

    std::atomic<juce::int64> dataPacketsReceived { 0 };   // receive thread
    std::atomic<juce::int64> sendPassCount { 0 };         // send thread; cleared on uninvitation

    //==== jitter-buffer automation (event thread; resets from the message thread) ====
    std::mutex stateLock;   // guards the fields of this block, recvFormat, pingStats, userName and groupName
    std::atomic<juce::int64> dataPacketsDropped { 0 };
    std::atomic<juce::int64> dataPacketsResent { 0 };
    double lastDropCheckMs = 0.0;
    double resetTimeMs = 0.0;
    juce::int64 lastDroppedCount = 0;
    double decreaseCheckTime = 0.0;
    float autoNetbufMinMs = 0.0f;
    bool initialAutoNetbufDone = false;
    std::atomic<bool> latencyMatchHold { false };
    std::atomic<bool> bufferResetMuted { true };
    stats::RunCumulantor1D dropRateStats;

    //==== latency figures ====
    std::atomic<float> pingTimeMs { 0.0f };
    double lastPingSendTime = -1.0;            // send thread
    /** Our invitation of the peer's main stream has gone and no steady run of its blocks has
        come since: the send thread repeats the invitation until one does. */
    std::atomic<bool> awaitingStream { false };
    std::atomic<int> streamInvitations { 0 };  // our invitations of it so far
    int streamInvitationsSeen = 0;             // send thread
    double lastInviteRepeatTime = -1.0;        // send thread
    juce::int64 dataCountAtInvite = 0;         // send thread
    bool pausedAtInvite = false;               // send thread
    /** Times a request for the peer's send format is repeated until the peer sends in it. */
    std::atomic<int> codecRequestRepeatsLeft { 0 };
    double lastCodecRequestTime = -1.0;        // send thread
    std::atomic<bool> gotPingReply { false };
    bool sentInitialInfo = false;              // send thread
    stats::RunCumulantor1D pingStats;          // under stateLock
    /** The audio thread owns the two fill-ratio statistics; other threads ask for a reset. */
    stats::RunCumulantor1D fillRatioStats, fillRatioSlowStats;
    std::atomic<bool> fillRatioResetPending { false };
    std::atomic<float> fillRatio { 0.0f }, fillRatioSpread { 0.0f };
    std::atomic<float> totalLatencyMs { 0.0f };
    std::atomic<float> measuredLatencyMs { 0.0f };
    std::atomic<float> measuredBufferTimeMs { 0.0f };
    std::atomic<bool> hasMeasuredLatency { false };
    std::atomic<bool> latencyInfoChanged { false };

    //==== audio ====
    juce::AudioBuffer<float> workBuffer;
    float lastForwardPan[maxChannelGroups] = {};
    // The two meter sources live on the heap and are freed on the message thread (see the
    // destructor): the views' meters hold weak references to them, which the framework does
    // not guard across threads, and a peer can go on the event thread.
    std::unique_ptr<foleys::LevelMeterSource> sendMeterHolder { std::make_unique<foleys::LevelMeterSource>() };
    std::unique_ptr<foleys::LevelMeterSource> recvMeterHolder { std::make_unique<foleys::LevelMeterSource>() };
    foleys::LevelMeterSource& sendMeterSource { *sendMeterHolder };
    foleys::LevelMeterSource& recvMeterSource { *recvMeterHolder };
    std::atomic<bool> viewExpanded { false };
    std::atomic<int> orderPriority { -1 };

    //==== incoming channel layout ====
    TeskAudio::ChannelGroup chanGroups[maxChannelGroups];
    std::atomic<int> numChanGroups { 1 };
    std::atomic<bool> modifiedChanGroups { false };
    std::atomic<bool> modifiedMultiChanGroups { false };
    std::atomic<bool> gotLayoutInfo { false };
    GroupParams multiChanGroupParams[maxChannelGroups];
    int numMultiChanGroups = 0;
    GroupParams origChanGroupParams[maxChannelGroups];
    int numOrigChanGroups = 1;

    //==== what the peer tells us of itself ====
    std::atomic<float> remoteJitterBufMs { 0.0f }, remoteInLatMs { 0.0f }, remoteOutLatMs { 0.0f };
    std::atomic<int> remoteNetType { 0 };
    std::atomic<bool> remoteIsRecording { false }, hasRemoteInfo { false }, blockedUs { false };

    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> userWriter;   // published under the engine's writerLock
    int userWriterChannels = 0;
    bool receivedThisBlock = false;   // audio thread: its sink gave this block's audio
    /** Write side: the three sinks or the work buffer being set up, or the channel layout
        changing. The audio thread tries the read side around its use of them (the whole
        receive stage of the peer, and the echo and latency sinks of the send stage); readers
        of group names off the audio thread take the read side. */
    std::shared_mutex peerLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemotePeer)
};

//==============================================================================
// The engine's peer accessors' helpers (they need the whole record).

template <typename Result, typename Fn>
inline Result VelorinAudioProcessor::readPeer (int index, Result fallback, Fn&& fn)
{
    const CoreReadLock read (coreLock);
    if (auto* peer = peerAt (index))
        return fn (*peer);
    return fallback;
}

template <typename Test>
inline VelorinAudioProcessor::RemotePeer* VelorinAudioProcessor::peerAtEndpoint (const EndpointState* endpoint, Test&& test) const
{
    for (auto& p : remotePeers)
        if (p->endpoint == endpoint && test (*p))
            return p.get();
    return nullptr;
}

inline VelorinAudioProcessor::RemotePeer* VelorinAudioProcessor::peerAtEndpoint (const EndpointState* endpoint) const
{
    return peerAtEndpoint (endpoint, [] (const RemotePeer&) { return true; });
}

inline VelorinAudioProcessor::RemotePeer* VelorinAudioProcessor::peerForContext (const EndpointState* endpoint, int contextId) const
{
    return peerAtEndpoint (endpoint, [contextId] (const RemotePeer& p) { return contextId < 0 || p.ourId == contextId; });
}

template <typename Fn>
inline void VelorinAudioProcessor::withPeer (int index, Fn&& fn)
{
    const CoreReadLock read (coreLock);
    if (auto* peer = peerAt (index))
        fn (*peer);
}

template <typename Fn>
inline void VelorinAudioProcessor::withPeerGroup (int index, int group, Fn&& fn)
{
    if (! juce::isPositiveAndBelow (group, RemotePeer::maxChannelGroups))
        return;
    const CoreReadLock read (coreLock);
    if (auto* peer = peerAt (index))
        fn (*peer, peer->chanGroups[group]);
}

template <typename Fn>
inline void VelorinAudioProcessor::changePeerLayout (int index, Fn&& fn)
{
    const CoreReadLock read (coreLock);
    if (auto* peer = peerAt (index))
    {
        const std::unique_lock<std::shared_mutex> groupsHold (peer->peerLock);
        fn (*peer);
    }
}

