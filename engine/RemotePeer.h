// VelorinAudioProcessor::RemotePeer: the engine's record of one remote member and its six
// streams.
#pragma once

#include "VelorinPluginProcessor.h"

#include <climits>

/** One remote member that exchanges audio with this engine: its endpoint, the ids under which
    the two sides address each other's streams, three sink/source pairs (main with id ourId,
    latency test ourId + 20000, echo ourId + 40000) and the flags that say whether audio may
    and does flow. This is the record the network core needs; the jitter-buffer, latency,
    layout and recording fields join it with the peer operations.
    Threads: created and destroyed under the write side of the core lock (message thread,
    event thread); read under the read side by the send, receive and event threads and tried
    by the audio thread. The flags that several threads touch are atomics.
    Owner: the engine's remotePeers list. */
class VelorinAudioProcessor::RemotePeer
{
public:
    static constexpr int latencyIdOffset = 20000;
    static constexpr int echoIdOffset = 40000;

    /** Makes the six streams, sinks first of each pair: main, latency, echo. */
    RemotePeer (EndpointState* endpoint, int ourId);
    /** Frees the streams in the reverse order: echo source and sink, latency, main. */
    ~RemotePeer();

    EndpointState* const endpoint;   // not owned; lives until the network tear-down
    const int ourId;
    std::atomic<int> remoteSinkId { INT_MIN };
    std::atomic<int> remoteSourceId { INT_MIN };

    ovo::sink_ptr oursink;
    ovo::source_ptr oursource;
    ovo::sink_ptr latencysink;
    ovo::source_ptr latencysource;
    ovo::sink_ptr echosink;
    ovo::source_ptr echosource;

    std::atomic<bool> sendActive { false };
    std::atomic<bool> recvActive { false };
    std::atomic<bool> sendAllow { true };
    std::atomic<bool> recvAllow { true };
    std::atomic<bool> connected { false };

    juce::String userName;    // written before the peer is published, then read only
    juce::String groupName;

    std::atomic<juce::int64> dataPacketsReceived { 0 };   // receive thread
    juce::int64 sendPassCount = 0;                        // send thread
    double lastPingSendTime = -1.0;                       // send thread
    bool sentInitialInfo = false;                         // send thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemotePeer)
};
