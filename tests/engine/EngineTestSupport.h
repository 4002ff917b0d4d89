// Helpers of the engine tests: a temporary HOME, engines of either deliverable, and access to
// the engine's private fields.
#pragma once

#include <stdexcept>
#include <stdlib.h>
#include "VelorinPluginProcessor.h"
#include "SoundboardChannelProcessor.h"
#include "RemotePeer.h"
#include "InMemoryCredentialStore.h"
#include "message_pump.h"
#include "time_tag.h"
#include "unique_temp_folder.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <string>

/** Points HOME at a fresh empty folder while it lives (the support folder, the music folder
    and GlobalState.xml all follow HOME), and restores it afterwards. */
struct TempHome
{
    TempHome()
    {
        if (const char* h = std::getenv ("HOME"))
        {
            previous = h;
            hadPrevious = true;
        }
        dir = makeUniqueTempFolder ("quorvane-engine-home");
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        if (hadPrevious)
            setenv ("HOME", previous.c_str(), 1);
        else
            unsetenv ("HOME");
        dir.deleteRecursively();
    }

    juce::File supportDir() const { return dir.getChildFile (".config/Quorvane"); }

    juce::File dir;
    std::string previous;
    bool hadPrevious = false;
};

using Deliverable = VelorinAudioProcessor::Deliverable;

inline std::unique_ptr<VelorinAudioProcessor> makeEngine (Deliverable deliverable, const juce::File& supportDir = {})
{
    VelorinAudioProcessor::ConstructionOptions options;
    options.deliverable = deliverable;
    options.supportDirectory = supportDir;
    options.credentialStore = std::make_shared<InMemoryCredentialStore>();   // never the system's keyring
    return std::make_unique<VelorinAudioProcessor> (options);
}

/** An engine prepared as a host prepares it: rate and block size first, then prepareToPlay. */
inline std::unique_ptr<VelorinAudioProcessor> makePrepared (double rate = 48000.0, int block = 128,
                                                            Deliverable deliverable = Deliverable::application)
{
    auto p = makeEngine (deliverable);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

/** Sets a parameter as a view or host does: its normalised value, listeners notified. */
inline void setParam (VelorinAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float paramValue (VelorinAudioProcessor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

/** The engine's private fields, for the tests only. */
struct VelorinAudioProcessorTestAccess
{
    using P = VelorinAudioProcessor;

    static int clientListenerCount (P& p) { return p.clientListeners.size(); }
    /** Calls every client listener as the engine's threads do: with the listener list locked. */
    template <typename Fn>
    static void callClientListeners (P& p, Fn&& fn) { p.callClientListeners (std::forward<Fn> (fn)); }

    static TeskAudio::ChannelGroup& inputGroup (P& p, int i) { return p.inputChannelGroups[i]; }
    static const ovo::encoding_share& encodingShare (const P& p) { return *p.encodingShare; }
    /** A peer's stream bookkeeping in one line, for failure messages. */
    static juce::String peerStreamState (P& p, int index)
    {
        const CoreReadLock read (p.coreLock);
        if (index < 0 || index >= (int) p.remotePeers.size())
            return "none";
        const auto& r = *p.remotePeers[(size_t) index];
        return juce::String ("sink ") + juce::String (r.remoteSinkId.load()) + " source " + juce::String (r.remoteSourceId.load())
             + " oursink-for " + juce::String (r.oursourceSinkId.load()) + " connected " + juce::String ((int) r.connected.load())
             + " sendActive " + juce::String ((int) r.sendActive.load()) + " recvActive " + juce::String ((int) r.recvActive.load())
             + " awaiting " + juce::String ((int) r.awaitingStream.load()) + " invitations " + juce::String (r.streamInvitations.load())
             + " data " + juce::String (r.dataPacketsReceived.load()) + " allow " + juce::String ((int) r.sendAllow.load())
             + juce::String ((int) r.recvAllow.load());
    }
    static std::atomic<int>& inputGroupCount (P& p) { return p.inputChannelGroupCount; }
    static TeskAudio::ChannelGroup& metronomeGroup (P& p, int i) { return p.metronomeChannelGroups[i]; }
    static TeskAudio::ChannelGroup& filePlaybackGroup (P& p, int i) { return p.filePlaybackChannelGroups[i]; }
    static TeskAudio::Metronome& metronome (P& p) { return *p.metronome; }

    static juce::Reverb& freeverb (P& p) { return *p.mainFreeverb; }
    static juce::Reverb::Parameters freeverbSettings (P& p) { return p.mainReverbParams.load(); }
    static std::atomic<bool>& reverbSettingsChanged (P& p) { return p.mainReverbParamsChanged; }
    static TeskAudio::PlateReverb& mainPlate (P& p) { return p.mainMVerb; }
    static TeskAudio::PlateReverb& inputPlate (P& p) { return p.inputMVerb; }
    static TeskAudio::ZitaReverb& zita (P& p) { return p.mainZitaReverb; }

    static bool anythingSoloed (P& p) { return p.anythingSoloed.load(); }
    static void setChangeQualForAll (P& p, bool on) { p.changeQualForAll = on; }
    static int defaultSendQualStored (P& p) { return p.defaultAudioCodecFormatIndex.load(); }

    /** The engine copy of a parameter, by its identifier. */
    static double mirror (P& p, const juce::String& id)
    {
        if (id == P::paramInGain)                 return p.inputGain;
        if (id == P::paramInMonitorMonoPan)       return p.inMonMonoPan;
        if (id == P::paramInMonitorPan1)          return p.inMonPan1;
        if (id == P::paramInMonitorPan2)          return p.inMonPan2;
        if (id == P::paramDry)                    return p.dryLevel;
        if (id == P::paramWet)                    return p.wetLevel;
        if (id == P::paramDefaultNetbufMs)        return p.defaultNetbufTime;
        if (id == P::paramSendChannels)           return p.sendChannelsMode;
        if (id == P::paramMetEnabled)             return p.metEnabled;
        if (id == P::paramSendMetAudio)           return p.sendMetAudio;
        if (id == P::paramMetGain)                return p.metGain;
        if (id == P::paramMetTempo)               return p.metTempo;
        if (id == P::paramSendFileAudio)          return p.sendFileAudio;
        if (id == P::paramSendSoundboardAudio)    return p.sendSoundboardAudio;
        if (id == P::paramHearLatencyTest)        return p.hearLatencyTest;
        if (id == P::paramMetIsRecorded)          return p.metIsRecorded;
        if (id == P::paramMainReverbEnabled)      return p.mainReverbEnabled;
        if (id == P::paramMainReverbLevel)        return p.mainReverbLevel;
        if (id == P::paramMainReverbSize)         return p.mainReverbSize;
        if (id == P::paramMainReverbDamping)      return p.mainReverbDamping;
        if (id == P::paramMainReverbPreDelay)     return p.mainReverbPreDelay;
        if (id == P::paramMainReverbModel)        return p.mainReverbModel;
        if (id == P::paramMainSendMute)           return p.mainSendMute;
        if (id == P::paramMainRecvMute)           return p.mainRecvMute;
        if (id == P::paramMainInMute)             return p.mainInMute;
        if (id == P::paramMainMonitorSolo)        return p.mainMonitorSolo;
        if (id == P::paramDefaultAutoNetbuf)      return p.defaultAutoNetbufMode;
        if (id == P::paramDefaultSendQual)        return p.defaultAudioCodecFormatIndex;
        if (id == P::paramDynamicResampling)      return p.dynamicResampling;
        if (id == P::paramAutoReconnectLast)      return p.autoReconnectLast;
        if (id == P::paramDefaultPeerLevel)       return p.defaultPeerLevel;
        if (id == P::paramSyncMetToHost)          return p.syncMetToHost;
        if (id == P::paramSyncMetToFilePlayback)  return p.syncMetToFilePlayback;
        if (id == P::paramInputReverbLevel)       return p.inputReverbLevel;
        if (id == P::paramInputReverbSize)        return p.inputReverbSize;
        if (id == P::paramInputReverbDamping)     return p.inputReverbDamping;
        if (id == P::paramInputReverbPreDelay)    return p.inputReverbPreDelay;
        return -12345.0;
    }

    struct NamedBuffer { const char* name; juce::AudioBuffer<float>* buffer; };
    static std::vector<NamedBuffer> workBuffers (P& p)
    {
        return { { "peersMix", &p.peersMixBuffer }, { "peerSend", &p.peerSendBuffer },
                 { "monitorWork", &p.monitorWorkBuffer }, { "sendWork", &p.sendWorkBuffer },
                 { "inputWork", &p.inputWorkBuffer }, { "selfRecord", &p.selfRecordBuffer },
                 { "filePlayback", &p.filePlaybackBuffer }, { "metronome", &p.metronomeBuffer },
                 { "mainReverb", &p.mainReverbBuffer }, { "inputReverb", &p.inputReverbBuffer },
                 { "silent", &p.silentBuffer } };
    }
    static juce::AudioBuffer<float>& buffer (P& p, const juce::String& name)
    {
        for (auto& b : workBuffers (p))
            if (name == b.name)
                return *b.buffer;
        return p.silentBuffer;
    }

    static int totalSendChannels (P& p) { return p.totalSendChannels; }
    static int inputChannelTotal (P& p) { return p.inputChannelTotal; }
    static int maxBlockSamples (P& p) { return p.maxBlockSamples; }
    static int maxBufferChannels (P& p) { return p.maxBufferChannels; }
    static float meterWindowBlocks (P& p) { return p.meterWindowBlocks; }
    static double lastSampleRate (P& p) { return p.lastSampleRate; }
    static std::atomic<bool>& recvMutePending (P& p) { return p.recvMutePending; }
    static juce::uint32 recvMuteReleaseTime (P& p) { return p.recvMuteReleaseTime.load(); }
    static std::atomic<bool>& peerSendChannelsUpdatePending (P& p) { return p.peerSendChannelsUpdatePending; }
    static bool firstStateLoadPending (P& p) { return p.firstStateLoadPending; }
    static const juce::String& lastBrowseDirectory (P& p) { return p.lastBrowseDirectory; }

    /** Ends the receive hold at once, as the send thread does when its time has come. */
    static void releaseReceiveMute (P& p) { p.recvMutePending = false; }

    //==== network core ====
    /** Removes the peers at the endpoint as a peer-left event does (read, then write side). */
    static void removePeersAt (P& p, P::EndpointState* e) { p.takeOutPeersWithEndpoint (e); }
    /** Streaming packets the main sink of the peer at the index accepted; -1 without one. */
    static juce::int64 peerPacketsReceived (P& p, int index)
    {
        const CoreReadLock read (p.coreLock);
        if (index < 0 || index >= (int) p.remotePeers.size())
            return -1;
        return p.remotePeers[(size_t) index]->dataPacketsReceived.load();
    }
    static P::EndpointState* peerEndpoint (P& p, int index)
    {
        const CoreReadLock read (p.coreLock);
        if (index < 0 || index >= (int) p.remotePeers.size())
            return nullptr;
        return p.remotePeers[(size_t) index]->endpoint;
    }
    static bool threadsRunning (P& p)
    {
        return p.sendThread != nullptr && p.sendThread->isThreadRunning() && p.recvThread != nullptr
            && p.recvThread->isThreadRunning() && p.eventThread != nullptr && p.eventThread->isThreadRunning();
    }
    static juce::String threadNames (P& p)
    {
        juce::StringArray names;
        for (auto* t : { p.sendThread.get(), p.recvThread.get(), p.eventThread.get(), p.clientThread.get() })
            if (t != nullptr)
                names.add (t->getThreadName());
        return names.joinIntoString (",");
    }
    static void armTemporaryRecvMute (P& p, juce::uint32 releaseAt)
    {
        p.recvMuteReleaseTime = releaseAt;
        p.recvMutePending = true;
        p.sendWakeEvent.signal();   // as the engine does when it arms the mute
    }
    static bool temporaryRecvMutePending (P& p) { return p.recvMutePending.load(); }
    /** Receiving is off for the peers: the user's mute, or the hold after a format change. */
    static bool receivingMuted (P& p) { return p.mainRecvMute.load() || p.recvMutePending.load(); }
    /** Wake-ups of the send thread so far (the audio callback's and the receive thread's). */
    static int sendWakeCount (P& p) { return p.sendWakeCount.load(); }
    /** As the audio callback does after a block: the send thread counts as paced for the time. */
    static void paceSendThreadFor (P& p, double ms) { p.sendPacedUntilMs = juce::Time::getMillisecondCounterHiRes() + ms; }
    /** The endpoint registry's lock: while a test holds it, the receive thread stops at its
        next datagram and the rest pile up in the socket. */
    static juce::CriticalSection& endpointLock (P& p) { return p.endpointLock; }
    /** Networking set up again with the send thread's batches sending through the function. */
    static void restartNetworkWithSendFunction (P& p, DatagramSendBatch::SendFunction fn)
    {
        p.cleanupOvo();
        p.sendBatchFunction = fn;
        p.initializeOvo (0);
    }

    //==== audio callback ====
    /** Puts a reader on the file-playback transport, as the file loader will (the reader is
        owned by the engine from then on). */
    static void setPlaybackReader (P& p, juce::AudioFormatReader* reader)
    {
        p.filePlaybackChannels = (int) reader->numChannels;
        p.transportSource.setReader (std::unique_ptr<juce::AudioFormatReader> (reader), nullptr, 0);
    }
    static juce::AudioBuffer<float>& sendMix (P& p) { return p.sendWorkBuffer; }
    static juce::AudioBuffer<float>& monitorMix (P& p) { return p.monitorWorkBuffer; }
    static juce::AudioBuffer<float>& reverbBus (P& p) { return p.mainReverbBuffer; }
    static bool lastMainReverbActive (P& p) { return p.lastMainReverbActive; }
    static int blockSizeStableCount (P& p) { return p.blockSizeStableCount; }
    static bool blockSizeSettledFlag (P& p) { return p.blockSizeSettled.load(); }

    //==== remote peers ====
    /** fn (peer) under the read side, when the index names a peer; false otherwise. */
    template <typename Fn>
    static bool withPeer (P& p, int index, Fn&& fn)
    {
        const CoreReadLock read (p.coreLock);
        if (index < 0 || index >= (int) p.remotePeers.size())
            return false;
        fn (*p.remotePeers[(size_t) index]);
        return true;
    }
    /** Tells the peer, as the engine does when it meets one or blocks one, whether we block it. */
    static void sendBlockedInfo (P& p, int index, bool blocked)
    {
        withPeer (p, index, [&] (P::RemotePeer& peer) { p.sendBlockedInfoMessage (peer.endpoint, blocked); });
    }
    /** Hands the events to the stream-event handlers as the event thread does: under the read
        side, with the context of the peer's stream of the given id (its ourId when id is 0). */
    static void sinkEvents (P& p, int index, const std::vector<ovo_event>& events, int contextId = 0)
    {
        deliver (p, index, events, contextId, &P::gHandleSinkEvents);
    }
    /** What the receive thread does after the peer's main sink accepted one of its blocks. */
    static void blockAccepted (P& p, int index)
    {
        withPeer (p, index, [&] (P::RemotePeer& peer) {
            if (peer.bufferResetMuted.load())
                p.releaseBufferResetMuteIfSettled (peer);
        });
    }
    static void sourceEvents (P& p, int index, const std::vector<ovo_event>& events, int contextId = 0)
    {
        deliver (p, index, events, contextId, &P::gHandleSourceEvents);
    }
    static void deliver (P& p, int index, const std::vector<ovo_event>& events, int contextId,
                         int32_t (*handler) (void*, const ovo_event**, int32_t))
    {
        const CoreReadLock read (p.coreLock);
        if (index < 0 || index >= (int) p.remotePeers.size())
            return;
        auto& peer = *p.remotePeers[(size_t) index];
        P::EventContext context { &p, contextId != 0 ? contextId : peer.ourId };
        std::vector<ovo_event> copies (events);
        std::vector<const ovo_event*> pointers;
        for (auto& e : copies)
        {
            e.header.endpoint = peer.endpoint;
            pointers.push_back (&e);
        }
        handler (&context, pointers.data(), (int32_t) pointers.size());
    }
    /** The clock of the jitter-buffer automation. */
    static void setClock (P& p, double (*clock)()) { p.automationClock = clock; }
    static void block (P& p, const juce::String& address)
    {
        const std::lock_guard<std::mutex> lock (p.blockedLock);
        p.blockedAddresses.add (address);
    }
    /** Holds the engine's core lock for writing: its network threads stop at their next pass,
        as on a machine too loaded to run them. */
    static std::unique_ptr<CoreWriteLock> holdCore (P& p) { return std::make_unique<CoreWriteLock> (p.coreLock); }
    static int peerRemoteSourceId (P& p, int index)
    {
        int id = 0;
        withPeer (p, index, [&] (P::RemotePeer& peer) { id = peer.remoteSourceId.load(); });
        return id;
    }
    static void unblock (P& p, const juce::String& address)
    {
        const std::lock_guard<std::mutex> lock (p.blockedLock);
        p.blockedAddresses.removeString (address);
    }
    /** The datagram to the engine's handler of peer messages, as the receive thread hands it
        over with the sender's endpoint. */
    static void handleOtherMessage (P& p, P::EndpointState* from, const std::vector<char>& datagram)
    {
        p.handleOtherMessage (from, datagram.data(), (int) datagram.size());
    }
    static bool sendMatrix (P& p, int r, int c) { return p.remoteSendMatrix[r][c].load(); }
    static void setSendMatrix (P& p, int r, int c, bool on) { p.remoteSendMatrix[r][c] = on; }
    /** One block of silence into every peer's sources and out of its sinks, as the audio
        callback will do: only when the read side can be had. */
    static void runPeerStreams (P& p, int frames)
    {
        static std::vector<float> zeros (64 * 4096, 0.0f);
        static std::vector<float> scratch (64 * 4096, 0.0f);
        const float* in[64];
        float* out[64];
        for (int c = 0; c < 64; ++c)
        {
            in[c] = zeros.data() + c * 4096;
            out[c] = scratch.data() + c * 4096;
        }
        const CoreReadTry read (p.coreLock);
        if (! read.acquired())
            return;
        const auto now = ovo::time_tag::now();
        for (auto& peer : p.remotePeers)
        {
            for (auto* s : { peer->oursource.get(), peer->latencysource.get(), peer->echosource.get() })
                s->process (in, frames, now);
            // The sinks are set up under the peer's lock, which the audio thread only tries.
            const std::shared_lock<std::shared_mutex> sinksHold (peer->peerLock, std::try_to_lock);
            if (! sinksHold.owns_lock())
                continue;
            for (auto* s : { peer->oursink.get(), peer->latencysink.get(), peer->echosink.get() })
                s->process (out, frames, now);
        }
    }
};
