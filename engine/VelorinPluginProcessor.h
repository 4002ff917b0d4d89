// VelorinAudioProcessor: the processor that owns everything at run time.
#pragma once

#include "ChannelGroup.h"
#include "FileTransportSource.h"
#include "SystemThreadName.h"
#include "CoreLock.h"
#include "DatagramSendBatch.h"
#include "WakeEvent.h"
#include "OvoServerConnectionInfo.h"
#include "LevelMeterSource.h"
#include "Metronome.h"
#include "PlateReverb.h"
#include "VLChatEvent.h"
#include "ZitaReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "iclient.h"
#include "net_events.h"
#include "iserver.h"
#include "isink.h"
#include "isource.h"
#include "encoding_share.h"
#include "time_tag.h"
#include <netinet/in.h>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <mutex>
#include <vector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct VelorinAudioProcessorTestAccess;
class SoundboardChannelProcessor;

class DatagramReceiveBatch;

/** The engine of both deliverables, the application "Quorvane" and the plug-in "Quorvane
    Instrument": its 37 parameters with their engine copies (the mirrors the audio and network
    threads read), the send formats and bus layout, the input, metronome and file-playback
    channel groups, the metronome, the three main-reverb models and the input reverb, the
    soundboard channel, the level meters and the audio callback's work buffers.

    Threads:
    - Construction, destruction, the framework's editor and program calls, the setters of the
      send formats and reverbs: the message thread (the host's creating thread in a plug-in).
    - prepareToPlay, releaseResources: the thread the host or the device layer prepares audio
      on, never while processBlock runs.
    - processBlock: the audio thread. ensureBuffers: the preparing thread or the audio thread.
    - parameterChanged: whatever thread sets a parameter (message thread, a host thread, the
      audio thread for automation, the send thread for the temporary receive mute). It stores
      the mirrors (atomics) and the reverbs' settings (atomics, picked up by the audio thread by
      flag). Reactions that walk the remote peers or touch the network run there only on the
      message thread; from any other thread they are handed to the message thread (a pending
      bit picked up by a timer), so neither the audio thread nor the send thread ever waits for
      the peers' lock or sends.
    Owner: the standalone holder (application) or the plug-in host (plug-in). */
class CredentialStore;

class VelorinAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::ChangeListener
{
public:
    //==============================================================================
    /** Which deliverable runs this engine. */
    enum class Deliverable
    {
        application,   ///< "Quorvane", the standalone application
        plugin         ///< "Quorvane Instrument", the VST3 plug-in
    };

    /** Makes the editor createEditor returns, for the engine given; the caller owns it. */
    using EditorFactory = std::function<juce::AudioProcessorEditor* (VelorinAudioProcessor&)>;

    /** What the constructor needs to know about its surroundings. The default takes the
        deliverable from the framework's wrapper at run time and the support folder
        ~/.config/Quorvane; tests set both. Each deliverable's entry point gives the main
        window's factory; without one createEditor makes the framework's generic editor. */
    struct ConstructionOptions
    {
        EditorFactory editorFactory;              ///< empty: the framework's generic editor
        std::optional<Deliverable> deliverable;   ///< unset: decided by the wrapper type
        juce::File supportDirectory;              ///< empty: ~/.config/Quorvane
        /** Where the recent connections' passwords are kept; empty: the system's secret
            service when one answers, else memory for this run only. */
        std::shared_ptr<CredentialStore> credentialStore;
    };

    /** The main-reverb models, as parameter "mainreverbmodel" numbers them. */
    enum ReverbModel
    {
        ReverbModelFreeverb = 0,
        ReverbModelMVerb = 1,
        ReverbModelZita = 2
    };

    /** Recording file format, stored as an int under "DefaultRecordingFormat". */
    enum RecordFileFormat
    {
        FileFormatAuto = 1,   ///< chosen by the file name's extension
        FileFormatFLAC = 2,
        FileFormatWAV = 3,
        FileFormatOGG = 4
    };

    /** One entry of the send-format list: the codec settings a user can choose for the audio
        sent to a peer. A plain copyable value. */
    struct AudioCodecFormatInfo
    {
        enum Codec { CodecPCM = 0, CodecOpus = 1 };

        juce::String name;              ///< display name, from computeName
        int codec = CodecPCM;
        int bitDepth = 2;               ///< PCM sample format code: 2 16-bit, 3 24-bit, 4 float, 8 double
        int bitrate = 0;                ///< Opus bits per second per channel; 0 for PCM
        int complexity = 0;             ///< Opus encoder complexity; 0 for PCM
        int signalType = 0;             ///< Opus signal type (3002 music); 0 for PCM
        int minPreferredBlockSize = 0;  ///< smallest audio block the format is meant for

        /** Opus: "%d kbps/ch" of bitrate / 1000; PCM: "PCM 16 bit", "PCM 24 bit",
            "PCM 32 bit float" or "PCM 64 bit float" by bit depth; any other code keeps the name. */
        void computeName();
    };

    /** Settings of the camera page of the maker's room service. */
    struct VideoLinkInfo
    {
        bool roomMode = true;
        bool showNames = true;
        bool beDirector = false;
        bool screenShare = false;
        bool largeShare = false;
        int pushViewMode = 0;
        juce::String extraParams;
    };

    /** Observer of the engine's network events, implemented by the main window. Every callback
        runs on an engine thread (event thread, receive thread): an observer hands the work to
        the message thread itself. Called from the last-added observer to the first. */
    class ClientListener
    {
    public:
        virtual ~ClientListener() = default;

        virtual void ovoClientConnected (VelorinAudioProcessor*, bool /*success*/, const juce::String& /*message*/) {}
        virtual void ovoClientDisconnected (VelorinAudioProcessor*, bool /*success*/, const juce::String& /*message*/) {}
        virtual void ovoClientLoginResult (VelorinAudioProcessor*, bool /*success*/, const juce::String& /*message*/) {}
        virtual void ovoClientGroupJoined (VelorinAudioProcessor*, bool /*success*/, const juce::String& /*group*/, const juce::String& /*message*/) {}
        virtual void ovoClientGroupLeft (VelorinAudioProcessor*, bool /*success*/, const juce::String& /*group*/, const juce::String& /*message*/) {}
        virtual void ovoClientPublicGroupModified (VelorinAudioProcessor*, const juce::String& /*group*/, int /*activeUserCount*/, const juce::String& /*message*/) {}
        virtual void ovoClientPublicGroupDeleted (VelorinAudioProcessor*, const juce::String& /*group*/, const juce::String& /*message*/) {}
        virtual void ovoClientPeerPendingJoin (VelorinAudioProcessor*, const juce::String& /*group*/, const juce::String& /*user*/) {}
        virtual void ovoClientPeerJoined (VelorinAudioProcessor*, const juce::String& /*group*/, const juce::String& /*user*/) {}
        virtual void ovoClientPeerJoinFailed (VelorinAudioProcessor*, const juce::String& /*group*/, const juce::String& /*user*/) {}
        virtual void ovoClientPeerJoinBlocked (VelorinAudioProcessor*, const juce::String& /*group*/, const juce::String& /*user*/, const juce::String& /*address*/, int /*port*/) {}
        virtual void ovoClientPeerLeft (VelorinAudioProcessor*, const juce::String& /*group*/, const juce::String& /*user*/) {}
        virtual void ovoClientError (VelorinAudioProcessor*, const juce::String& /*message*/) {}
        virtual void ovoClientPeerChangedState (VelorinAudioProcessor*, const juce::String& /*message*/) {}
        virtual void vlChatEventReceived (VelorinAudioProcessor*, const VLChatEvent& /*event*/) {}
        virtual void peerRequestedLatencyMatch (VelorinAudioProcessor*, const juce::String& /*user*/, float /*latencyMs*/) {}
        virtual void peerBlockedInfoChanged (VelorinAudioProcessor*, const juce::String& /*user*/, bool /*blocked*/) {}
        virtual void peerSuggestedNewGroup (VelorinAudioProcessor*, const juce::String& /*user*/, const juce::String& /*group*/,
                                            const juce::String& /*groupPassword*/, bool /*isPublic*/, const juce::StringArray& /*others*/) {}
    };

    //==============================================================================
    // Parameter identifiers. "buffertime" names no parameter.
    static const juce::String paramInGain, paramDry, paramInMonitorMonoPan, paramInMonitorPan1,
        paramInMonitorPan2, paramWet, paramBufferTime, paramDefaultNetbufMs, paramDefaultAutoNetbuf,
        paramDefaultSendQual, paramMainSendMute, paramMainRecvMute, paramMainInMute,
        paramMainMonitorSolo, paramMetEnabled, paramMetGain, paramMetTempo, paramSendChannels,
        paramSendMetAudio, paramSendFileAudio, paramSendSoundboardAudio, paramHearLatencyTest,
        paramMetIsRecorded, paramMainReverbEnabled, paramMainReverbLevel, paramMainReverbSize,
        paramMainReverbDamping, paramMainReverbPreDelay, paramMainReverbModel,
        paramDynamicResampling, paramAutoReconnectLast, paramDefaultPeerLevel, paramSyncMetToHost,
        paramSyncMetToFilePlayback, paramInputReverbLevel, paramInputReverbSize,
        paramInputReverbDamping, paramInputReverbPreDelay;

    static constexpr int numParameters = 37;
    static constexpr int maxInputGroups = 64;
    static constexpr int maxFileChannels = 64;   ///< a playback file's channels counted at most

    //==============================================================================
    /** Builds the engine for the deliverable the framework's wrapper runs. */
    VelorinAudioProcessor();
    /** Builds the engine for the given deliverable and support folder. */
    explicit VelorinAudioProcessor (const ConstructionOptions& options);
    ~VelorinAudioProcessor() override;

    /** "Main In" and "Mix Out" enabled, then "Aux 1 In" .. "Aux 8 In" and "Aux 1 Out" ..
        "Aux 8 Out" disabled; all stereo. */
    static BusesProperties getDefaultLayout();

    //==== framework answers ====
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    //==== audio thread: no allocation, no logging, no waiting ====
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    /** The file-playback transport stopping at (or beyond) its end rewinds it to 0. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Stores the parameter's engine copy and applies its reaction. A value that is not a finite
        number is refused (nothing changes, and the parameter is set back to its last good value
        from the message thread). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** In an engine state tree about to be restored, puts the parameter's current value in
        place of every "PARAM" value that is not a number or is +infinity, so that the restore
        leaves those parameters as they are (a value of -infinity stays: the parameter's range
        takes it to its start, silence for a level). Returns how many values it replaced. The
        state restore runs it before the tree replaces the parameters' state. */
    int replaceUnacceptableParameterValues (juce::ValueTree& state) const;

    //==== observers ====
    /** Safe against callbacks in flight: the list is locked while callbacks run, so removing
        (a listener's destructor) waits for a callback on another thread to end. A listener may
        remove itself from inside a callback. */
    void addClientListener (ClientListener* listener)    { clientListeners.add (listener); }
    void removeClientListener (ClientListener* listener) { clientListeners.remove (listener); }

    //==== identity and folders ====
    Deliverable getDeliverable() const noexcept { return deliverable; }
    bool isApplication() const noexcept { return deliverable == Deliverable::application; }
    /** The support folder (~/.config/Quorvane): settings, global state, plug-in defaults. */
    const juce::File& getSupportDir() const noexcept { return supportDirectory; }
    const juce::URL& getDefaultRecordingDirectory() const noexcept { return defaultRecordingDirectory; }
    /** A copy of the global state tree (blocked addresses). */
    juce::ValueTree getGlobalState() const;
    /** Adds or removes the address (IP text, no port) on the blocked list, then stores the
        global state. Message thread. */
    void setAddressBlocked (const juce::String& address, bool blocked);
    /** Writes the global state to "GlobalState.xml" in the support folder (through a
        temporary file; a failed write leaves the previous file). */
    void storeGlobalState();
    /** The current state, without recents, peer cache and input rows, as "PluginDefault.xml":
        a new plug-in instance starts from it. */
    void saveCurrentAsDefaultPluginSettings();
    void resetDefaultPluginSettings();

    //==== the engine state tree ====
    /** The state as a binary value-tree stream (asXml false) or XML text with one zero byte;
        recents and peer cache, input rows only when asked. */
    void getStateInformationWithOptions (juce::MemoryBlock& dest, bool includeRecentsAndCache,
                                         bool includeInputGroups, bool asXml);
    /** Restores what the blob carries and the flags admit; an unreadable blob changes nothing. */
    void setStateInformationWithOptions (const void* data, int sizeInBytes, bool includeRecentsAndCache,
                                         bool includeInputGroups, bool asXml);
    VideoLinkInfo& getVideoLinkInfo() noexcept { return videoLinkInfo; }
    void setLinkMonitoringDelayTimes (bool on) noexcept { linkMonitoringDelayTimes = on; }

    juce::AudioProcessorValueTreeState& getValueTreeState() { return *valueTreeState; }

    //==== send formats ====
    int getNumberAudioCodecFormats() const noexcept { return audioCodecFormats.size(); }
    /** A copy of the entry; an index outside the list gives a default entry with an empty name. */
    AudioCodecFormatInfo getAudioCodecFormatInfo (int index) const;
    /** Copies the entry into info when the index lies in the list; otherwise info stays. */
    bool getAudioCodecFormatInfo (int index, AudioCodecFormatInfo& info) const;
    /** The default send format: "defsendqual", or entry 4 when that lies outside the list. */
    int getDefaultAudioCodecFormat() const noexcept;
    /** Ignores an index outside the list; else stores it and sets "defsendqual" to it. */
    void setDefaultAudioCodecFormat (int index);

    /** First-run defaults of the application (message thread, called once by the application):
        the first PCM 16-bit send format becomes the default, the peers remembered in the peer
        state cache use the default format again, and "dry" goes to 0. */
    void qvnApplyOutOfBoxDefaults();
    /** "defnetauto": 0 Off, 1 Auto-Increase, 2 Auto-Full, 3 Initial-Auto. */
    int getDefaultAutoNetbufMode() const noexcept { return defaultAutoNetbufMode.load(); }
    /** Stores the mode (limited to 0..3) and sets "defnetauto" to it. */
    void setDefaultAutoNetbufMode (int mode);

    //==== main reverb ====
    /** The mirror follows at once; the parameter "mainreverbenabled" follows with notification. */
    void setMainReverbEnabled (bool enabled);
    bool getMainReverbEnabled() const noexcept { return mainReverbEnabled.load(); }
    /** The mirror follows at once; "mainreverbmodel" follows and marks the reverb settings
        changed. A model outside 0..2 is limited to that range. */
    void setMainReverbModel (ReverbModel model);
    ReverbModel getMainReverbModel() const noexcept { return (ReverbModel) mainReverbModel.load(); }

    //==== mirrors the views read ====
    bool getMainMonitorSolo() const noexcept { return mainMonitorSolo.load(); }
    float getMetronomeGain() const noexcept { return metGain.load(); }
    int getSendChannelsMode() const noexcept { return sendChannelsMode.load(); }
    /** The channels sent in send-channel mode 0: the input groups' channels, plus the
        metronome's, the file playback's and the soundboard's while those are sent; as the
        last preparation (or a block that changed it) counted them. Any thread. */
    int getAutoSendChannelCount() const noexcept { return totalSendChannels.load(); }
    int getCurrentSamplesPerBlock() const noexcept { return currentSamplesPerBlock.load(); }
    bool isRecordingToFile() const noexcept { return recordingToFile.load(); }
    /** Seconds recorded so far: the samples elapsed while recording over the current rate. */
    double getElapsedRecordTime() const noexcept;

    //==== audio objects the views and the other subsystems reach ====
    FileTransportSource& getTransportSource() noexcept { return transportSource; }
    /** The formats the file playback reads; the waveform view reads files with it too. */
    juce::AudioFormatManager& getAudioFormatManager() noexcept { return formatManager; }
    SoundboardChannelProcessor* getSoundboardChannelProcessor() noexcept { return soundboardChannelProcessor.get(); }
    foleys::LevelMeterSource& getInputMeterSource() noexcept        { return inputMeterSource; }
    foleys::LevelMeterSource& getPostInputMeterSource() noexcept    { return postInputMeterSource; }
    foleys::LevelMeterSource& getSendMeterSource() noexcept         { return sendMeterSource; }
    foleys::LevelMeterSource& getOutputMeterSource() noexcept       { return outputMeterSource; }
    foleys::LevelMeterSource& getFilePlaybackMeterSource() noexcept { return filePlaybackMeterSource; }
    foleys::LevelMeterSource& getMetronomeMeterSource() noexcept    { return metronomeMeterSource; }

    //==== input channel groups, metronome and file-playback strips (message thread) ====
    // A group index outside 0..63 makes a setter do nothing and a getter give "", false, 0 or
    // leave its out-arguments as they are. A float that is not finite is refused; gains and
    // levels are limited to 0..16, pans to -1..+1, channel counts to 1..64 and start channels
    // to 0..63.

    /** Rows in use, from slot 0 on. */
    int getInputGroupCount() const noexcept;
    /** Sets the rows in use, limited to 0..63 (a 64th row is never counted). */
    void setInputGroupCount (int count);
    juce::String getInputGroupName (int group) const;
    void setInputGroupName (int group, const juce::String& name);
    /** The row's first input channel and channel count; false (both left) for a bad index. */
    bool getInputGroupChannelStartAndCount (int group, int& start, int& count) const;
    /** Sets the row's first input channel and channel count and re-applies its monitoring delay
        for the new count. */
    void setInputGroupChannelStartAndCount (int group, int start, int count);
    /** Opens slot group by moving the rows from there on one slot up (slot 63's content is
        dropped), then gives slot group the channel range and a monitor destination on the
        output pair at or below start (the last output alone for a start beyond the outputs).
        The rows in use are not counted up. False for a group
        outside 0..63 (nothing changes). */
    bool insertInputChannelGroup (int group, int start, int count);
    /** Every setting of the row back to a new row's, except its channel range and its main-mix
        and monitor destinations; the limiter is on only in the application. */
    void resetInputGroupToDefaults (int group);
    /** Rows after group move down one slot (slot 63 keeps its content) and one row fewer is in
        use. */
    void removeInputChannelGroup (int group);
    /** Moves row from into the gap before slot to; the rows in use stay. Nothing happens when
        to is from or from + 1, or either lies outside 0..63. */
    void moveInputChannelGroup (int from, int to);

    bool getInputGroupMuted (int group) const;
    void setInputGroupMuted (int group, bool muted);
    bool getInputGroupSoloed (int group) const;
    /** Exclusive: soloing leaves only this row soloed, unsoloing clears every row. */
    void setInputGroupSoloed (int group, bool soloed, bool exclusive = false);
    /** Linear. */
    float getInputGroupGain (int group) const;
    void setInputGroupGain (int group, float gain);
    /** A two-channel row's channels 0 and 1 are its pan1 and pan2; any other channel, or any
        channel of another row, is pan[channel]. A channel outside 0..63 gives 0 / is ignored. */
    float getInputChannelPan (int group, int channel) const;
    void setInputChannelPan (int group, int channel, float pan);
    /** Linear. */
    float getInputGroupMonitorLevel (int group) const;
    void setInputGroupMonitorLevel (int group, float level);
    bool getInputGroupMonitorDestStartAndCount (int group, int& start, int& count) const;
    void setInputGroupMonitorDestStartAndCount (int group, int start, int count);

    bool getInputGroupCompressorParams (int group, TeskAudio::CompressorParams& params) const;
    /** Limits the ratio to 1..120 and, with automatic make-up, derives the make-up gain (both
        written back into params), then stores the record for the audio thread to commit. A
        record with a number that is not finite is refused whole. */
    void setInputGroupCompressorParams (int group, TeskAudio::CompressorParams& params);
    /** Limits the ratio to 1..120 (also in params) and stores the record for commit. */
    bool getInputGroupExpanderParams (int group, TeskAudio::CompressorParams& params) const;
    void setInputGroupExpanderParams (int group, TeskAudio::CompressorParams& params);
    bool getInputGroupEqParams (int group, TeskAudio::ParametricEqParams& params) const;
    void setInputGroupEqParams (int group, const TeskAudio::ParametricEqParams& params);
    bool getInputGroupLimiterParams (int group, TeskAudio::CompressorParams& params) const;
    /** Limits the ratio to 1..120 (also in params) and stores the record for commit. */
    void setInputGroupLimiterParams (int group, TeskAudio::CompressorParams& params);
    /** Linear send into the input reverb. */
    float getInputGroupReverbSend (int group) const;
    void setInputGroupReverbSend (int group, float send);
    bool getInputGroupPolarityInvert (int group) const;
    void setInputGroupPolarityInvert (int group, bool invert);
    /** Linear send of the monitor path into the main reverb. */
    float getInputGroupMonReverbSend (int group) const;
    void setInputGroupMonReverbSend (int group, float send);
    bool getInputGroupMonitorDelayParams (int group, TeskAudio::DelayParams& params) const;
    /** Stores the record (time limited to 0..30000 ms) and re-applies the monitoring delay:
        retuned only when it moves by more than one sample. */
    void setInputGroupMonitorDelayParams (int group, const TeskAudio::DelayParams& params);
    /** Whether the views copy a monitoring-delay time to every strip. */
    bool getLinkMonitoringDelayTimes() const noexcept;

    // The metronome and file-playback strips: getters read the first group of the pair.
    void getMetronomeMonitorDelayParams (TeskAudio::DelayParams& params) const;
    /** Both metronome groups; each re-applies its monitoring delay. */
    void setMetronomeMonitorDelayParams (const TeskAudio::DelayParams& params);
    void getFilePlaybackMonitorDelayParams (TeskAudio::DelayParams& params) const;
    /** Both file-playback groups; each re-applies its monitoring delay. */
    void setFilePlaybackMonitorDelayParams (const TeskAudio::DelayParams& params);
    float getMetronomePan() const;
    /** pan[0] of both metronome groups. */
    void setMetronomePan (float pan);
    float getMetronomeMonitorLevel() const;
    /** The first metronome group only: the second feeds the recording, which keeps its level. */
    void setMetronomeMonitorLevel (float level);
    float getFilePlaybackGain() const;
    /** Both file-playback groups. */
    void setFilePlaybackGain (float gain);
    /** Tells its listeners, on the message thread, that the file playback's level changed
        (setFilePlaybackGain with a new value, or a loaded state): every control of that level
        shows it. */
    juce::ChangeBroadcaster& getFilePlaybackGainChanges() noexcept { return filePlaybackGainChanges; }
    float getFilePlaybackMonitorLevel() const;
    /** Both file-playback groups. */
    void setFilePlaybackMonitorLevel (float level);
    void getMetronomeMonitorDestStartAndCount (int& start, int& count) const;
    /** Both metronome groups; each re-applies its monitoring delay. */
    void setMetronomeMonitorDestStartAndCount (int start, int count);
    void getFilePlaybackMonitorDestStartAndCount (int& start, int& count) const;
    /** Both file-playback groups; each re-applies its monitoring delay. */
    void setFilePlaybackMonitorDestStartAndCount (int start, int count);
    /** The main monitor solo or any peer soloed; the input rows' solo does not count. */
    bool getAnythingSoloed() const noexcept;

    //==== work buffers ====
    /** Sizes the audio callback's work buffers and three meters for blocks of numSamples and
        works out the automatic send channel count. Buffers grow or change their channel count
        only when they must (their memory is reused), meters only grow. When the send layout
        changed, the peers' send channels are updated: at once on the preparing thread, by the
        send thread when the audio thread called. */
    void ensureBuffers (int numSamples);

    //==============================================================================
    //==== network core (message thread unless noted) ====
    /** One remote IP address and UDP port. The streaming library and the connection client
        reach the network only through these (the opaque address of every stream). Created by
        the endpoint registry, never freed while networking runs (peers, sink descriptors,
        queued events hold plain pointers); freed by cleanupOvo after the network threads
        stopped and the peers went. */
    struct EndpointState
    {
        struct ResolvedAddress
        {
            juce::String host;
            int port = 0;
            std::vector<sockaddr_in> addresses;   // empty when the lookup failed
        };

        juce::DatagramSocket* owner = nullptr;   // not owned
        std::unique_ptr<ResolvedAddress> peeraddr;
        juce::String ipaddr;
        juce::int32 port = 0;
        std::atomic<juce::int64> sentBytes { 0 };
        std::atomic<juce::int64> recvBytes { 0 };
        sockaddr_in rawAddr {};                  // family 0: not resolved yet (receive thread)
        /** The sender a datagram must come from to be this endpoint's: the address and port
            when ipaddr is an address's canonical dotted quad, else 0 (no sender). Set once,
            before the endpoint is registered. */
        juce::uint64 senderKey = 0;
    };

    /** The user data of the event callbacks: the engine and the id of the drained object. */
    struct EventContext
    {
        VelorinAudioProcessor* processor = nullptr;
        juce::int32 id = 0;
    };

    class RemotePeer;

    /** Counts of the receive thread's routing, for diagnostics and tests. */
    struct RoutingCounters
    {
        std::atomic<juce::int64> sourceMessages { 0 };    // handled by a source (dummy or peer)
        std::atomic<juce::int64> dummySourceMessages { 0 };
        std::atomic<juce::int64> sinkMessages { 0 };      // handled by one of a peer's sinks
        std::atomic<juce::int64> unroutedStreamMessages { 0 };   // no stream of the sender's peer
        std::atomic<juce::int64> clientMessages { 0 };    // handed to the connection client
        std::atomic<juce::int64> otherMessages { 0 };     // handed to handleOtherMessage
        std::atomic<juce::int64> droppedStrangers { 0 };  // endpoint registry full
        std::atomic<juce::int64> receiveBatches { 0 };    // reads of the socket that brought datagrams (up to 32 each)
    };

    /** Sets networking up on the port (0: any port; p > 0: p, p + 1, ... 100 tries): the
        socket, the dummy source, the server endpoint, the connection client (when bound) and
        the send, receive, event and client threads. Replaces what a previous call made. */
    void initializeOvo (int port);
    /** Disconnects, stops the network threads (waiting for them), frees the client, the socket,
        the dummy source, every peer and every endpoint, and the built-in server. Harmless when
        repeated. */
    void cleanupOvo();
    /** The bound UDP port; 0 or -1 when not bound. Any thread. */
    int getUdpLocalPort() const noexcept { return udpLocalPort.load(); }
    juce::IPAddress getLocalIPAddress() const { return localIPAddress; }
    int getUseSpecificUdpPort() const noexcept { return useSpecificUdpPort; }
    /** Stores the fixed-port setting; a port other than 0 and the bound one restarts
        networking on it. */
    void setUseSpecificUdpPort (int port);
    /** Starts (or restarts) the built-in connection server on the port ("VelorinServerThread").
        The application passes the default; tests pass 0 for a system-chosen port. Returns
        whether a server runs. */
    bool startOvoServer (int port = 10999);
    /** The built-in server's port, 0 when none runs. */
    int getOvoServerPort();
    /** The endpoint for the host text and port, made when missing. Never null. Any thread. */
    EndpointState* findOrAddEndpoint (const juce::String& host, int port);
    /** The endpoint of an IPv4 socket address; null when it has no text form. Any thread. */
    EndpointState* findOrAddRawEndpoint (const sockaddr* address);
    const RoutingCounters& getRoutingCounters() const noexcept { return routingCounters; }
    /** What the send thread's batches sent and dropped. Any thread. */
    const DatagramSendBatch::Counters& getSendBatchCounters() const noexcept { return sendBatchCounters; }
    /** Whether the address text is on the blocked list ("BlockedAddresses" > "Address" of the
        global state). Any thread: it reads a copy kept under its own mutex. */
    bool isAddressBlocked (const juce::String& address) const;
    /** Sends "/vl/blockedinfo" (our user name, the flag) to the endpoint. */
    void sendBlockedInfoMessage (EndpointState* endpoint, bool blocked);

    //==== server connection (message thread; the events arrive on the event thread) ====
    bool connectToServer (const juce::String& host, int port, const juce::String& userName, const juce::String& password);
    void disconnectFromServer();
    /** Connects with the newest recent connection and joins its group once connected. */
    void reconnectToMostRecent();
    bool isConnectedToServer() const noexcept;
    juce::String getCurrentJoinedGroup() const;
    juce::String getCurrentUsername() const;
    void setCurrentUsername (const juce::String& name);
    void joinServerGroup (const juce::String& group, const juce::String& password, bool isPublic);
    void leaveServerGroup (const juce::String& group);
    void setWatchPublicGroups (bool watch);
    bool getWatchPublicGroups() const noexcept { return watchPublicGroups.load(); }
    void getPublicGroupInfos (juce::Array<OvoPublicGroupInfo>& out) const;
    double getServerConnectTimestamp() const noexcept { return serverConnectTimestamp.load(); }
    bool getReconnectAfterServerLoss() const noexcept { return reconnectServerLoss.load(); }
    void setReconnectAfterServerLoss (bool on) noexcept { reconnectServerLoss = on; }
    bool isReconnectTimerRunning() const noexcept { return serverReconnectTimer.isTimerRunning(); }
    /** Whether the server was lost while in a group and the engine is trying to get back to it
        (once a second, keeping its peers): from the loss until it is connected again or asked
        to disconnect. Any thread. */
    bool isReconnectingAfterServerLoss() const noexcept { return reconnectingAfterLoss.load(); }

    //==== recent connections (any thread; guarded by recentsLock) ====
    /** An entry equal in all but the public flag takes the new timestamp; then newest first,
        at most 10. */
    void addRecentServerConnectionInfo (const OvoServerConnectionInfo& info);
    void getRecentServerConnectionInfos (juce::Array<OvoServerConnectionInfo>& out) const;
    void removeRecentServerConnectionInfo (int index);
    void clearRecentServerConnectionInfos();
    static constexpr int maxRecentConnections = 10;

    //==== remote peers ====
    // Every operation that takes a peer index takes the read side of the core lock around its
    // access (unless noted) and answers an index outside the list with false, 0, "" or the
    // stated default; a setter with such an index does nothing. A peer pointer is never used
    // after the lock that found it was released.

    /** The number of remote peers, read without the lock. Any thread. */
    int getNumberRemotePeers() const noexcept { return numRemotePeers.load(); }

    /** The peer at the endpoint, created with its streams when there is none (its id the
        smallest free one from 1, the engine's defaults, then the peer cache's entry for the
        user). A call with a user name for a peer that has none names it and loads its cached
        settings. Takes the write side itself: the caller must not hold the core lock. Never
        null. */
    RemotePeer* doAddRemotePeerIfNecessary (EndpointState* endpoint, int unused, const juce::String& userName,
                                            const juce::String& groupName);
    /** Every peer's settings to the peer cache, its streams stopped, then every peer removed and
        the send matrix cleared (the peers are destroyed after the write side is released). */
    void removeAllRemotePeers();
    /** The peer's settings to the peer cache, its streams stopped, "/vl/blockedinfo" true when
        asked, its row and column out of the send matrix, then the peer removed. */
    void removeRemotePeer (int index, bool sendBlocked = false);
    /** A direct connection: the peer at host:port is found or made, our sink invites its
        source 0; false when that invitation fails (the record stays). The flag is unused. */
    bool connectRemotePeer (const juce::String& host, int port, const juce::String& userName = {},
                            const juce::String& groupName = {}, bool unused = false);
    /** Stops the peer's streams in both directions without removing it. */
    void disconnectRemotePeer (int index);

    //==== allow and active ====
    bool getRemotePeerSoloed (int index);
    void setRemotePeerSoloed (int index, bool soloed);
    bool getRemotePeerConnected (int index);
    /** Under the read side: the peer's user name, "" for an index outside the list. */
    juce::String getRemotePeerUserName (int index);
    juce::String getRemotePeerGroupName (int index);
    bool getRemotePeerSendActive (int index);
    bool getRemotePeerRecvActive (int index);
    bool getRemotePeerSendAllow (int index, bool cached = false);
    bool getRemotePeerRecvAllow (int index, bool cached = false);
    /** Sending on at once: allow, cache and active true, our source started. */
    void setRemotePeerSendActive (int index, bool active);
    void setRemotePeerSendAllow (int index, bool allow, bool cacheOnly = false);
    /** True: receiving allowed and the peer's source invited; false: uninvited. */
    void setRemotePeerRecvActive (int index, bool active);
    void setRemotePeerRecvAllow (int index, bool allow, bool cacheOnly = false);

    //==== send format and channels ====
    /** Format index below the list size (negative: the engine default from then on). */
    void setRemotePeerAudioCodecFormat (int index, int formatIndex);
    /** formatIndex, or the engine default when it is negative or the index is out of range. */
    int getRemotePeerAudioCodecFormat (int index);
    /** Asks the peer to send us the format (negative: no preference, nothing sent). */
    void setRequestRemotePeerSendAudioCodecFormat (int index, int formatIndex);
    int getRequestRemotePeerSendAudioCodecFormat (int index);
    /** The format the peer actually sends us; a default record out of range. */
    AudioCodecFormatInfo getRemotePeerReceiveAudioCodecFormat (int index);
    bool getRemotePeerReceiveAudioCodecFormat (int index, AudioCodecFormatInfo& info);
    int getRemotePeerSendChannelCount (int index);
    int getRemotePeerRecvChannelCount (int index);
    /** A fixed send channel count (0 or more, at most the main output's channels) or -1
        for the automatic count. */
    void setRemotePeerSendChannelsOverride (int index, int count);
    int getRemotePeerSendChannelsOverride (int index);
    /** Every peer's nominal send channel count, then each one's send channels. */
    void setRemotePeerNominalSendChannelCount (int count, int unused = 0);
    /** Every peer's streams set up again for the current rate and block size (send thread
        after the block size settled, preparation), then our layout to every peer. */
    void setupSourceFormatsForAll();

    //==== jitter buffer and statistics ====
    /** max(bufferTimeMs, one audio block); 30 out of range. */
    float getRemotePeerBufferTime (int index);
    /** Sets the buffer time on the peer's three sinks and resets the automation. */
    void setRemotePeerBufferTime (int index, float ms);
    int getRemotePeerAutoNetbufMode (int index);
    void setRemotePeerAutoNetbufMode (int index, int mode);
    bool getRemotePeerBufferResetMuted (int index);
    /** True once the initial automatic sizing of the peer's jitter buffer has settled (the
        event thread sets it under the peer's stateLock); false out of range. */
    bool getRemotePeerInitialAutoNetbufDone (int index);
    void getRemotePeerBufferFillRatio (int index, float& fill, float& spread);
    juce::int64 getRemotePeerPacketsDropped (int index);
    juce::int64 getRemotePeerPacketsResent (int index);
    void resetRemotePeerPacketStats (int index);
    float getRemotePeerPingMs (int index);
    float getRemotePeerTotalLatencyMs (int index);
    bool getRemotePeerAddressInfo (int index, juce::String& address, int& port);
    juce::int64 getRemotePeerSentBytes (int index);
    juce::int64 getRemotePeerRecvBytes (int index);

    //==== level, view and order ====
    float getRemotePeerLevel (int index);
    void setRemotePeerLevel (int index, float level);
    bool getRemotePeerViewExpanded (int index);
    /** A negative index sets every peer. */
    void setRemotePeerViewExpanded (int index, bool expanded);
    int getRemotePeerOrderPriority (int index);
    void setRemotePeerOrderPriority (int index, int priority);
    bool getRemotePeerBlockedUs (int index);
    bool getRemotePeerRecording (int index);
    foleys::LevelMeterSource* getRemotePeerRecvMeterSource (int index);
    foleys::LevelMeterSource* getRemotePeerSendMeterSource (int index);

    //==== latency test ====
    bool isRemotePeerLatencyTestActive (int index);
    /** Our test signal goes to the peer's echo sink and comes back from its echo source. */
    void startRemotePeerLatencyTest (int index);
    void stopRemotePeerLatencyTest (int index);

    //==== the peer's incoming channel layout (group 0..63) ====
    int getRemotePeerChannelGroupCount (int index);
    void setRemotePeerChannelGroupCount (int index, int count);
    bool getRemotePeerChannelGroupStartAndCount (int index, int group, int& start, int& count);
    void setRemotePeerChannelGroupStartAndCount (int index, int group, int start, int count);
    /** Opens slot group (the later ones move up one; slot 63's content is dropped). */
    void insertRemotePeerChannelGroup (int index, int group, int start, int count);
    /** Removes slot group: the later ones move down one (slot 63 keeps its content), each
        with its effects committed again; the group count stays as it was (the caller sets
        it when its rearrangement is done). */
    void removeRemotePeerChannelGroup (int index, int group);
    juce::String getRemotePeerChannelGroupName (int index, int group);
    /** Stores the name and marks the layout changed here; nothing is sent. */
    void setRemotePeerChannelGroupName (int index, int group, const juce::String& name);
    bool getRemotePeerChannelGroupMuted (int index, int group);
    void setRemotePeerChannelGroupMuted (int index, int group, bool muted);
    bool getRemotePeerChannelGroupSoloed (int index, int group);
    void setRemotePeerChannelGroupSoloed (int index, int group, bool soloed, bool exclusive = false);
    float getRemotePeerChannelGroupGain (int index, int group);
    void setRemotePeerChannelGroupGain (int index, int group, float gain);
    float getRemotePeerChannelPan (int index, int group, int channel);
    void setRemotePeerChannelPan (int index, int group, int channel, float pan);
    bool getRemotePeerChannelGroupDestStartAndCount (int index, int group, int& start, int& count);
    /** The outputs the group plays to: start limited to 0..63, count to 1..64; marks the
        layout changed here. */
    void setRemotePeerChannelGroupDestStartAndCount (int index, int group, int start, int count);
    bool getRemotePeerChannelGroupEffectParams (int index, int group, TeskAudio::CompressorParams& compressor,
                                                TeskAudio::CompressorParams& expander, TeskAudio::ParametricEqParams& eq,
                                                bool& invertPolarity, float& monReverbSend);
    void setRemotePeerChannelGroupCompressorParams (int index, int group, const TeskAudio::CompressorParams& params);
    void setRemotePeerChannelGroupExpanderParams (int index, int group, const TeskAudio::CompressorParams& params);
    void setRemotePeerChannelGroupEqParams (int index, int group, const TeskAudio::ParametricEqParams& params);
    void setRemotePeerChannelGroupMonReverbSend (int index, int group, float send);
    void setRemotePeerChannelGroupPolarityInvert (int index, int group, bool invert);
    bool getRemotePeerModifiedChanGroups (int index);
    void setRemotePeerModifiedChanGroups (int index, bool modified);
    /** The layout last received from the peer back into its groups. */
    void restoreRemotePeerOriginalLayout (int index);

    //==== send matrix (the patchbay: row peer forwards to column peer) ====
    static constexpr int sendMatrixSize = 32;
    bool getRemotePeerSendMatrixEntry (int from, int to);
    void setRemotePeerSendMatrixEntry (int from, int to, bool on);

    //==== peer state cache ====
    /** One user's peer settings, remembered when the peer leaves. A plain value. */
    struct PeerStateCache
    {
        PeerStateCache();

        juce::String name;
        float netbuf = 10.0f;
        int netbufauto = -1;        ///< -1: no mode stored; the peer keeps its own
        int sendFormat = -1;        ///< -1: the engine's default send format
        float level = 1.0f;
        TeskAudio::ChannelGroupParams chanGroupParams[64];
        int numChanGroups = 1;
        TeskAudio::ChannelGroupParams multiChanGroupParams[64];
        int numMultiChanGroups = 0;
        bool modifiedChanGroups = false;
        int orderPriority = -1;
    };
    /** Copies of the cache's entries, in map order. */
    std::vector<PeerStateCache> getPeerStateCacheEntries() const;
    void clearPeerStateCache();

    /** Blocks in which the audio thread could not have the core lock and left the peers silent. */
    juce::int64 getPeerBlocksLeftSilent() const noexcept { return peerBlocksLeftSilent.load(); }

    /** The send functions of the streams (an endpoint) and of the connection client (the server
        endpoint and an address). Any thread: on a thread with a DatagramSendBatch in use (the
        send pass) the datagram is queued and its size returned; elsewhere it is sent at once. */
    static int32_t endpoint_send (void* endpoint, const char* data, int32_t size);
    static int32_t client_send (void* user, const char* data, int32_t size, const sockaddr* address);
    static int32_t gHandleClientEvents (void* context, const ovo_event** events, int32_t count);
    static int32_t gHandleServerEvents (void* context, const ovo_event** events, int32_t count);
    /** The stream events of the dummy source and of every peer's three sources (event thread,
        core read side held by the caller). */
    static int32_t gHandleSourceEvents (void* context, const ovo_event** events, int32_t count);
    /** The stream events of every peer's three sinks (event thread, core read side held). */
    static int32_t gHandleSinkEvents (void* context, const ovo_event** events, int32_t count);

    //==== options and interface state (message thread; persisted with the engine state) ====
    bool getChangeQualForAll() const noexcept { return changeQualForAll.load(); }
    void setChangeQualForAll (bool on) noexcept { changeQualForAll = on; }
    bool getChangeRecvQualForAll() const noexcept { return changeRecvQualForAll; }
    void setChangeRecvQualForAll (bool on) noexcept { changeRecvQualForAll = on; }
    /** Drops per second above which the automatic jitter buffer grows. */
    float getAutoresizeDropRateThresh() const noexcept { return autoresizeDropRateThresh.load(); }
    /** A value that is not a finite number above 0 is refused. */
    void setAutoresizeDropRateThresh (float perSecond) noexcept
    {
        if (std::isfinite (perSecond) && perSecond > 0.0f)
            autoresizeDropRateThresh = perSecond;
    }
    bool getSliderSnapToMouse() const noexcept { return sliderSnapToMouse; }
    void setSliderSnapToMouse (bool on) noexcept { sliderSnapToMouse = on; }
    bool getDisableKeyShortcuts() const noexcept { return disableKeyShortcuts; }
    void setDisableKeyShortcuts (bool on) noexcept { disableKeyShortcuts = on; }
    const juce::String& getLangOverrideCode() const noexcept { return langOverrideCode; }
    void setLangOverrideCode (const juce::String& code) { langOverrideCode = code; }
    bool getUseUnivFont() const noexcept { return useUnivFont; }
    void setUseUnivFont (bool on) noexcept { useUnivFont = on; }
    int getPeerDisplayMode() const noexcept { return peerDisplayMode; }
    void setPeerDisplayMode (int mode) noexcept { peerDisplayMode = mode; }
    int getLastChatWidth() const noexcept { return lastChatWidth; }
    void setLastChatWidth (int width) noexcept { if (width >= 0) lastChatWidth = width; }
    bool getLastChatShown() const noexcept { return lastChatShown; }
    void setLastChatShown (bool shown) noexcept { lastChatShown = shown; }
    int getLastSoundboardWidth() const noexcept { return lastSoundboardWidth; }
    void setLastSoundboardWidth (int width) noexcept { if (width >= 0) lastSoundboardWidth = width; }
    bool getLastSoundboardShown() const noexcept { return lastSoundboardShown; }
    void setLastSoundboardShown (bool shown) noexcept { lastSoundboardShown = shown; }
    void getLastWindowSize (int& width, int& height) const noexcept { width = lastWindowWidth; height = lastWindowHeight; }
    /** Sizes that are not positive are refused. */
    void setLastWindowSize (int width, int height) noexcept
    {
        if (width > 0 && height > 0)
        {
            lastWindowWidth = width;
            lastWindowHeight = height;
        }
    }
    const juce::String& getLastBrowseDirectory() const noexcept { return lastBrowseDirectory; }
    void setLastBrowseDirectory (const juce::String& folder) { lastBrowseDirectory = folder; }
    int getChatFontSizeOffset() const noexcept { return chatFontSizeOffset; }
    /** One of -3, -1, 0, 2, 4; other values are refused. */
    void setChatFontSizeOffset (int offset) noexcept
    {
        if (offset == -3 || offset == -1 || offset == 0 || offset == 2 || offset == 4)
            chatFontSizeOffset = offset;
    }
    bool getChatUseFixedWidthFont() const noexcept { return chatUseFixedWidthFont; }
    void setChatUseFixedWidthFont (bool on) noexcept { chatUseFixedWidthFont = on; }

    //==== recording defaults (message thread; persisted) ====
    int getDefaultRecordingOptions() const noexcept { return defaultRecordingOptions; }
    void setDefaultRecordingOptions (int options) noexcept { defaultRecordingOptions = options; }
    int getDefaultRecordingFormat() const noexcept { return defaultRecordingFormat; }
    /** One of the RecordFileFormat values; others are refused. */
    void setDefaultRecordingFormat (int format) noexcept
    {
        if (format >= FileFormatAuto && format <= FileFormatOGG)
            defaultRecordingFormat = format;
    }
    int getDefaultRecordingBitsPerSample() const noexcept { return defaultRecordingBitsPerSample; }
    /** 16 or 24; others are refused. */
    void setDefaultRecordingBitsPerSample (int bits) noexcept
    {
        if (bits == 16 || bits == 24)
            defaultRecordingBitsPerSample = bits;
    }
    bool getRecordSelfPreFx() const noexcept { return recordSelfPreFx.load(); }
    void setRecordSelfPreFx (bool on) noexcept { recordSelfPreFx = on; }
    bool getRecordSelfSilenceWhenMuted() const noexcept { return recordSelfSilenceWhenMuted.load(); }
    void setRecordSelfSilenceWhenMuted (bool on) noexcept { recordSelfSilenceWhenMuted = on; }
    bool getRecordFinishOpen() const noexcept { return recordFinishOpen; }
    void setRecordFinishOpen (bool on) noexcept { recordFinishOpen = on; }
    void setDefaultRecordingDirectory (const juce::URL& folder) { defaultRecordingDirectory = folder; }

    //==== recording and file playback (message thread) ====
    /** Starts recording with the engine's recording options and format (the two arguments
        are not used): one file (the full mix), or a take folder with the mix, the mix without
        oneself, one file per input row and one per peer. outMainFile names the main file.
        False, with getLastErrorMessage, when nothing could be opened. */
    bool startRecordingToFile (const juce::URL& folder, const juce::String& fileName, juce::URL& outMainFile,
                               unsigned int options = 0, RecordFileFormat format = FileFormatAuto);
    /** Withdraws every writer from the audio thread, then finishes and closes the files. */
    void stopRecordingToFile();
    const juce::String& getLastErrorMessage() const noexcept { return lastErrorMessage; }
    /** Loads the file (a local file at once; another URL with a time limit) into the playback
        transport; false, with nothing loaded, when no format reads it. */
    bool loadURLIntoTransport (const juce::URL& url);
    const juce::URL& getCurrentTransportURL() const noexcept { return currentTransportURL; }
    static constexpr int remoteOpenTimeoutMs = 10000;

    //==== peer messages ("/vl/") ====
    /** Latency figures of one peer, as the peer rows and the latency-match view show them. */
    struct LatencyInfo
    {
        float pingMs = 0.0f;
        float totalRoundtripMs = 0.0f;
        float outgoingMs = 0.0f;
        float incomingMs = 0.0f;
        float jitterMs = 0.0f;
        bool isReal = false;
        bool estimated = true;
        bool legacy = false;
    };
    /** One path of the latency match: how late destName hears sourceName. */
    struct LatInfo
    {
        juce::String sourceName;
        juce::String destName;
        float latencyMs = 0.0f;
    };

    /** False (info untouched) for an index outside the list. */
    bool getRemotePeerLatencyInfo (int index, LatencyInfo& info);

    /** Sends the chat message to every peer (empty targets) or only to the peers whose user
        names are among the targets ("|"-separated, exact); then keeps the event as our own
        message. False, with nothing sent and nothing kept, when the message is too long to be
        sent. */
    bool broadcastChatEvent (const VLChatEvent& event);
    /** Sends the suggestion to the named peers only, each once; false when it is too long. */
    bool broadcastGroupSuggestion (const juce::String& group, const juce::String& password, bool isPublic,
                                   const juce::StringArray& others);

    //==== chat list (any thread; under its own lock; the oldest go beyond maxChatEvents) ====
    static constexpr int maxChatEvents = 2000;
    void addChatEvent (const VLChatEvent& event);
    int getNumberChatEvents() const;
    VLChatEvent getChatEvent (int index) const;
    /** How many events the bound has dropped since the engine began (oldest first), how many
        the list holds and the number of its first event, read together. Events are numbered
        in arrival order from 0 and keep their numbers when older ones are dropped or cleared,
        so a reader that keeps the next number it wants neither skips nor repeats an event
        while the list is full. (removeChatEvent renumbers the events after the removed one.) */
    struct ChatEventCounts
    {
        juce::int64 dropped = 0;
        int count = 0;
        juce::int64 firstNumber = 0;
    };
    ChatEventCounts getChatEventCounts() const;
    /** The events numbered firstNumber and on that the list still holds, in order; nextNumber
        becomes the number after the last (at least firstNumber). One hold of the lock. */
    juce::Array<VLChatEvent> getChatEventsFrom (juce::int64 firstNumber, juce::int64& nextNumber) const;
    void removeChatEvent (int index);
    void clearAllChatEvents();
    /** Removes, in one hold of the lock, every event the test picks (examined from the last to
        the first, under the lock: keep it a plain comparison); the number removed. Events after
        a removed one are renumbered, as with removeChatEvent. */
    int removeChatEventsWhere (const std::function<bool (const VLChatEvent&)>& pick);

    //==== latency match (message thread; answers arrive on the receive thread) ====
    /** Clears the list, adds our own paths and asks every peer for theirs. */
    void beginLatencyMatchProcedure();
    /** Asks every peer to match the latency (a target that is not finite or below 0: nothing). */
    void broadcastLatencyMatchRequest (float latencyMs);
    /** Raises our buffers so that each incoming path reaches the target (at most the largest
        buffer), and holds them against automatic decreases. */
    void commitLatencyMatch (float latencyMs);
    int getNumberLatInfos() const;
    void getLatInfoList (juce::Array<LatInfo>& out) const;
    /** Our paths: one object per peer {"srcname", "destname", "latms"}. */
    juce::var getAllLatInfo();
    /** Appends the paths of one answer (bounded; entries without both names are skipped). */
    void handleLatInfo (const juce::var& value);
    static constexpr int maxLatInfos = 64 * 65;   // every path of a group of 65 members

    //==== our layout and info toward the peers ====
    /** Our channel layout to the peer at the index, to the given peer, or to every peer
        (index -1, no peer). Takes the read side itself. */
    void updateRemotePeerUserFormat (int index, RemotePeer* peer);
    /** Our peer info ("/vl/pinfo") to the peer at the index, to the given peer, or to every
        peer. The caller may hold the read side; the function never takes the write side. */
    void sendRemotePeerInfoUpdate (int index, RemotePeer* peer = nullptr);
    /** Makes a received layout (a "ChannelLayouts" tree) the peer's channel groups, keeping a
        layout the user arranged where it still fits. Caller holds the read side. */
    void applyLayoutFormatToPeer (RemotePeer* peer, const juce::ValueTree& layout);

protected:
    /** A datagram that is neither streaming nor connection traffic, on the receive thread: the
        engine's peer messages ("/vl/"), acted on only when they come from a current peer
        ("/vl/ping" is answered for anyone); strays and malformed messages are dropped without
        a word. A subclass that overrides it calls cleanupOvo in its destructor. */
    virtual void handleOtherMessage (EndpointState* endpoint, const char* data, int size);

    //==============================================================================
    // The parameter reactions that reach the remote peers or the network. They run on the
    // message thread only (parameterChanged hands them over from other threads), each acting
    // on every current peer.

    /** "mastsendmute": on, remember every live peer's send permission and deny sending; off,
        send again to the peers that were allowed. */
    virtual void applyMainSendMute (bool muted);
    /** "mastrecvmute": the same for receiving (uninvite, and invite again when allowed). */
    virtual void applyMainRecvMute (bool muted);
    /** "mastmonsolo": anythingSoloed = the main solo or any peer soloed. */
    virtual void updateAnythingSoloed();
    /** "sendchannels": the peers' nominal send channel count, then our layout to every peer. */
    virtual void applySendChannelsMode (int mode);
    /** "dynamicresampling": the setting to every peer's sinks. */
    virtual void updateDynamicResampling();
    /** "defsendqual" with the "change for all" option: the default format to every peer. */
    virtual void applyDefaultSendFormatToAllPeers (int formatIndex);

private:
    friend struct VelorinAudioProcessorTestAccess;

    /** The parameters in host order; an index into the parameter table. */
    enum class Param
    {
        inGain, inMonMonoPan, inMonPan1, inMonPan2, dry, wet, defNetBuf, sendChannels,
        metEnabled, sendMetAudio, metGain, metTempo, sendFileAudio, sendSoundboardAudio,
        hearLatencyTest, metIsRecorded, mainReverbEnabled, mainReverbLevel, mainReverbSize,
        mainReverbDamp, mainReverbPreDelay, mainReverbModel, mainSendMute, mainRecvMute,
        mainInMute, mainMonitorSolo, defNetAuto, defSendQual, dynamicResampling, reconnectLast,
        defPeerLevel, syncMetHost, inReverbLevel, inReverbSize, inReverbDamp, inReverbPreDelay,
        syncMetFile
    };

    /** Peer and network work handed from other threads to the message thread. */
    enum PeerWork : juce::uint32
    {
        peerWorkSendMute = 1u << 0,
        peerWorkRecvMute = 1u << 1,
        peerWorkSolo = 1u << 2,
        peerWorkSendChannels = 1u << 3,
        peerWorkDynamicResampling = 1u << 4,
        peerWorkSendQuality = 1u << 5,
        peerWorkPlaybackDelays = 1u << 6,  // the file and soundboard rows' monitoring delays
        peerWorkRecvHold = 1u << 7         // the receive hold began or ended
    };

    /** Runs the handed-over work on the message thread: when the send thread announces it
        after its pass (the audio thread may not post messages; the send pass runs after every
        block while audio runs, at least every 20 ms otherwise), and every 500 ms in case
        networking is stopped. */
    class PeerWorkTimer : public juce::Timer, public juce::AsyncUpdater
    {
    public:
        explicit PeerWorkTimer (VelorinAudioProcessor& e) : engine (e) {}
        void timerCallback() override { engine.runPendingMessageThreadWork(); }
        void handleAsyncUpdate() override { engine.runPendingMessageThreadWork(); }
    private:
        VelorinAudioProcessor& engine;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeerWorkTimer)
    };

    /** The Freeverb model's settings, written by the parameter reactions and handed to the
        reverb by the audio thread when mainReverbParamsChanged is set. */
    struct FreeverbSettings
    {
        std::atomic<float> roomSize { 0.5f }, damping { 0.5f }, wetLevel { 0.33f }, dryLevel { 0.4f },
                           width { 1.0f }, freezeMode { 0.0f };

        juce::Reverb::Parameters load() const noexcept;
        void store (const juce::Reverb::Parameters& p) noexcept;
    };

    //==== construction ====
    static Deliverable deliverableFromWrapper();
    static juce::File defaultSupportDirectory();
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void buildAudioCodecFormats();
    void loadGlobalState();

    //==== parameter reactions ====
    static std::optional<Param> findParam (const juce::String& parameterID) noexcept;
    static const juce::String& idOf (Param p) noexcept;
    juce::RangedAudioParameter* getParameterObject (Param p) const;
    /** Sets a parameter through its object (normalised value, listeners and host notified):
        the message thread, or a thread the host calls us on (preparation, state). */
    void setParameterNotifying (Param p, float plainValue);
    /** The same from the audio thread or the engine's network threads: the engine applies the
        value at once and the message thread sets the parameter object after the next send
        pass (within 20 ms), since the
        host's notification takes locks and must not race with the host's own thread. */
    void handOverParameterChange (Param p, float plainValue);
    /** The second half of a hand-over alone: the parameter object and the host get the value
        on the message thread, the engine is left as it is. Lock-free, any thread. */
    void handParameterToHost (Param p, float plainValue);
    /** A value handed over for the parameter is still waiting for the message thread. */
    bool parameterHandOverPending (Param p) const noexcept;
    /** The engine's reaction to a parameter's new value (mirrors, hand-overs); any thread. */
    void applyParameterValue (Param p, float newValue);
    float currentValueOf (const juce::String& parameterID) const;

    void applyMainReverbSize (float v);
    void applyMainReverbLevel (float v);
    void applyMainReverbDamping (float v);
    void applyMainReverbPreDelay (float v);
    void applyInputReverbSize (float v);
    void applyInputReverbLevel (float v);
    void applyInputReverbDamping (float v);
    void applyInputReverbPreDelay (float v);
    static float zitaDecayTime (float size) noexcept;
    static float zitaOutputLevel (float level) noexcept;
    static float zitaDamping (float damping) noexcept;
    static float zitaPreDelay (float preDelayMs) noexcept;

    /** On the message thread runs the work now; elsewhere leaves it for the timer. */
    void requestPeerWork (juce::uint32 work);
    void runPeerWork (juce::uint32 work);
    void runPendingMessageThreadWork();
    /** Whether work waits for the message thread (any thread). */
    bool messageThreadWorkPending() const noexcept;
    void repairParameters (juce::uint64 mask);

    //==== preparation and buffers ====
    int getFilePlaybackChannelCount() const noexcept;
    int computeTotalSendChannels() const noexcept;
    /** The peers' send channels after a send-layout change (no peers yet). */
    void updateAllRemotePeerSendChannels();

    //==== the audio callback's stages (audio thread) ====
    /** Every peer received through its groups into the peers' mix, then sent the send mix with
        what the patchbay forwards, the echo and our latency test. Core read side held. */
    void processRemotePeers (juce::AudioBuffer<float>& host, int n, int outs, int totalOuts, int S,
                             ovo::time_tag timeTag, bool anySolo, bool doMainReverb, bool reverbOn, bool writersHeld);
    /** The self, mix-minus and full-mix recordings of the block (writerLock held). */
    void writeRecordingTaps (int n, float inputGain, bool doMainReverb, bool doInputReverb, float dryNow,
                             bool soloedElsewhere, bool fileLoaded, bool soundboardActive, bool metOn, int totalOuts);

    //==============================================================================
    const Deliverable deliverable;
    const EditorFactory editorFactory;   // createEditor's maker; empty: the generic editor

    //==== parameter mirrors (atomics; written by parameterChanged) ====
    std::atomic<float> inputGain { 1.0f };           // "ingain" travels with the state only
    std::atomic<float> dryLevel { 0.0f };
    std::atomic<float> wetLevel { 1.0f };
    std::atomic<float> inMonMonoPan { 0.0f };
    std::atomic<float> inMonPan1 { -1.0f };
    std::atomic<float> inMonPan2 { 1.0f };
    std::atomic<double> defaultNetbufTime { 0.001 };  // seconds
    std::atomic<double> maxBufferTime { 1.0 };        // seconds, the end of "defnetbuf"'s range
    std::atomic<int> sendChannelsMode { 1 };
    std::atomic<bool> metEnabled { false };
    std::atomic<bool> sendMetAudio { false };
    std::atomic<float> metGain { 0.5f };
    std::atomic<double> metTempo { 100.0 };
    std::atomic<bool> sendFileAudio { false };
    std::atomic<bool> sendSoundboardAudio { false };
    std::atomic<bool> hearLatencyTest { false };
    std::atomic<bool> metIsRecorded { true };
    std::atomic<bool> mainReverbEnabled { false };
    std::atomic<float> mainReverbLevel { 1.0f };
    std::atomic<float> mainReverbSize { 0.15f };
    std::atomic<float> mainReverbDamping { 0.5f };
    std::atomic<float> mainReverbPreDelay { 20.0f };
    std::atomic<int> mainReverbModel { ReverbModelMVerb };
    std::atomic<bool> mainSendMute { false };
    std::atomic<bool> mainRecvMute { false };
    std::atomic<bool> mainInMute { false };
    std::atomic<bool> mainMonitorSolo { false };
    std::atomic<int> defaultAutoNetbufMode { 2 };
    std::atomic<int> defaultAudioCodecFormatIndex { 8 };
    std::atomic<bool> dynamicResampling { false };
    std::atomic<bool> autoReconnectLast { false };
    std::atomic<float> defaultPeerLevel { 1.0f };
    std::atomic<bool> syncMetToHost { false };
    std::atomic<bool> syncMetToFilePlayback { false };
    std::atomic<float> inputReverbLevel { 1.0f };
    std::atomic<float> inputReverbSize { 0.15f };
    std::atomic<float> inputReverbDamping { 0.5f };
    std::atomic<float> inputReverbPreDelay { 20.0f };

    std::atomic<bool> anythingSoloed { false };
    std::atomic<bool> mainReverbParamsChanged { false };

    /** The last accepted value of each parameter, to set a refused one back. */
    std::array<std::atomic<float>, numParameters> lastGoodValues;
    std::atomic<juce::uint64> parametersToRepair { 0 };
    /** Parameter values set off the message thread, waiting for it (one bit per parameter). */
    std::array<std::atomic<float>, numParameters> handedOverValues;
    std::atomic<juce::uint64> parametersHandedOver { 0 };
    std::atomic<juce::uint32> pendingPeerWork { 0 };
    bool peerSendMuteApplied = false;   // message thread
    bool peerRecvMuteApplied = false;   // message thread
    bool peerRecvHoldApplied = false;   // message thread

    //==== engine options (persisted under "ExtraState"; their accessors come with the state) ====
    int useSpecificUdpPort = 0;
    std::atomic<bool> changeQualForAll { false };   // read by parameterChanged on any thread
    bool changeRecvQualForAll = false;
    bool linkMonitoringDelayTimes = true;
    std::atomic<float> autoresizeDropRateThresh { 0.5f };   // read by the event thread
    int peerDisplayMode = 0;
    int lastChatWidth = 250;
    bool lastChatShown = false;
    bool chatUseFixedWidthFont = false;
    int chatFontSizeOffset = 0;
    int lastSoundboardWidth = 250;
    bool lastSoundboardShown = false;
    int lastWindowWidth = 800;
    int lastWindowHeight = 600;
    bool sliderSnapToMouse = true;
    bool disableKeyShortcuts = false;
    juce::String langOverrideCode;
    bool useUnivFont = false;
    VideoLinkInfo videoLinkInfo;

    //==== recording defaults ====
    int defaultRecordingOptions = 1;    // the full mix only
    int defaultRecordingFormat = FileFormatFLAC;
    int defaultRecordingBitsPerSample = 16;
    std::atomic<bool> recordSelfPreFx { true };               // read by the audio thread
    std::atomic<bool> recordSelfSilenceWhenMuted { true };
    bool recordFinishOpen = true;
    int recordingChannels = 2;
    juce::URL defaultRecordingDirectory;
    juce::String lastBrowseDirectory;

    //==== send formats ====
    juce::Array<AudioCodecFormatInfo> audioCodecFormats;
    juce::RangedAudioParameter* defaultAutoNetbufParam = nullptr;
    juce::RangedAudioParameter* defaultSendQualParam = nullptr;
    juce::RangedAudioParameter* metronomeTempoParam = nullptr;
    std::atomic<float>* metronomeTempoValue = nullptr;   // the parameter's plain value

    //==== channel groups ====
    TeskAudio::ChannelGroup inputChannelGroups[maxInputGroups];
    std::atomic<int> inputChannelGroupCount { 0 };
    /** Held by the operations that copy whole rows (insert, remove, move, reset); the audio
        thread only tries it and leaves the input rows silent for a block it cannot have. */
    std::mutex inputGroupsLock;
    /** Guards what a channel layout describes of the local groups: the row count and the
        rows' names, channel ranges and pans, and the names and ranges of the metronome,
        file-playback and soundboard groups. Writers: the message thread's row operations,
        the state restore, the preparing thread's first row. Readers: buildChannelLayoutTree
        (message, event and send threads), the state writer. Never taken by the audio thread;
        taken after inputGroupsLock when both are held, and held only while fields are copied
        (no I/O, no other lock). The pans that parameterChanged gives row 0 (from any thread,
        the audio thread too) are atomics stored without it. */
    mutable std::mutex inputRowsLock;
    TeskAudio::ChannelGroup metronomeChannelGroups[2];
    TeskAudio::ChannelGroup filePlaybackChannelGroups[2];
    juce::ChangeBroadcaster filePlaybackGainChanges;
    std::atomic<bool> remoteSendMatrix[32][32] {};   // written on the message thread, read by the audio thread

    //==== metronome and reverbs ====
    std::unique_ptr<TeskAudio::Metronome> metronome;
    std::unique_ptr<juce::Reverb> mainFreeverb;
    FreeverbSettings mainReverbParams;
    TeskAudio::PlateReverb mainMVerb;       // the "MVerb" model: our plate reverb
    TeskAudio::ZitaReverb mainZitaReverb;   // the "Zita" model, with its control map
    TeskAudio::PlateReverb inputMVerb;      // the input reverb

    //==== file playback ====
    juce::AudioFormatManager formatManager;
    NamedTimeSliceThread fileReaderThread { "audio file reader", "FileReader" };
    FileTransportSource transportSource;

    //==== soundboard ====
    std::unique_ptr<SoundboardChannelProcessor> soundboardChannelProcessor;

    //==== level meters ====
    foleys::LevelMeterSource inputMeterSource, postInputMeterSource, sendMeterSource,
                             outputMeterSource, filePlaybackMeterSource, metronomeMeterSource;

    //==== the audio callback's work buffers (sized by ensureBuffers only) ====
    juce::AudioBuffer<float> peersMixBuffer, peerSendBuffer, monitorWorkBuffer, sendWorkBuffer,
                             inputWorkBuffer, selfRecordBuffer, filePlaybackBuffer, metronomeBuffer,
                             mainReverbBuffer, inputReverbBuffer, silentBuffer;

    //==== preparation ====
    std::atomic<int> currentSamplesPerBlock { 256 };
    int lastBlockSize = 256;
    int blockSizeStableCount = -1;
    std::atomic<bool> blockSizeSettled { false };

    //==== the audio callback's state between blocks (audio thread) ====
    float lastDryLevel = 0.0f;
    float lastWetLevel = 0.0f;
    bool lastMetEnabled = false;
    bool lastMainReverbEnabled = false;
    bool lastMainReverbActive = false;
    bool lastInputReverbActive = false;
    int lastMainReverbModel = 0;
    float lastFileSendGain = 0.0f;
    bool lastFilePlaying = false;
    int lastPlaybackDelayChannels = -1;   // file channels the playback rows' delays were set for
    int lastSoundboardDelayChannels = -1;

    //==== recording taps (the writers are published under writerLock, which the audio thread
    // only tries, once per block, so every file gets a block or all of them skip it) ====
    using Writer = juce::AudioFormatWriter::ThreadedWriter;
    std::unique_ptr<juce::TimeSliceThread> recordingThread;   // "Recording Thread"; outlives every writer
    bool openRecordingWriter (const juce::File& file, juce::AudioFormat& format, int channels, int quality,
                              std::unique_ptr<Writer>& into);
    bool startRecording (const juce::URL& folder, const juce::String& fileName, juce::URL& outMainFile);
    juce::Array<std::pair<juce::File, juce::File>> pendingRecordingRenames;   // under writerLock
    juce::String lastErrorMessage;
    juce::URL currentTransportURL;
    std::atomic<int> filePlaybackChannels { 0 };   // of the loaded file; 0 without one
    std::mutex writerLock;
    std::unique_ptr<Writer> mixWriter, mixMinusWriter;
    std::unique_ptr<Writer> selfWriters[maxInputGroups];
    int selfWriterChannels[maxInputGroups] = {};
    std::atomic<bool> localWritersActive { false };
    std::atomic<bool> recordingToFile { false };
    std::atomic<juce::int64> recordedSamples { 0 };

    //==== peer messages ====
    template <typename Fn> void forMatchingPeers (int index, RemotePeer* peer, Fn&& fn);
    static void sendDatagram (EndpointState* endpoint, const std::optional<std::vector<char>>& message);
    juce::ValueTree buildChannelLayoutTree() const;
    void handleRemotePeerInfoUpdate (RemotePeer& peer, const juce::var& info);
    void fillLatencyInfo (RemotePeer& peer, double block, LatencyInfo& info);
    static constexpr int maxSuggestionNames = 256;
    juce::CriticalSection chatLock;
    juce::Array<VLChatEvent> chatEvents;                 // under chatLock
    juce::int64 numChatEventsDropped = 0;                // under chatLock: by the bound
    juce::int64 firstChatEventNumber = 0;                // under chatLock: dropped and cleared
    juce::CriticalSection latInfoLock;                  // taken before the core lock, never after
    juce::Array<LatInfo> latInfoList;                    // under latInfoLock
    std::set<const EndpointState*> latInfoAnswered;      // peers that answered this procedure
    double lastSampleRate = 0.0;        // of the last preparation that changed rate or block size
    std::atomic<double> preparedSampleRate { 0.0 };    // of the last preparation; read by the event thread
    std::atomic<float> meterWindowBlocks { 0.0f };   // blocks in 30 ms, the meters' RMS window (network threads read it)
    // The automatic send channel count: written by ensureBuffers (preparing or audio thread),
    // read by the send thread and the main window.
    std::atomic<int> totalSendChannels { 0 };
    int inputChannelTotal = 0;          // channels of the input groups in use
    int maxBlockSamples = 0;            // largest block ensureBuffers sized for
    int maxBufferChannels = 0;          // largest main channel count ensureBuffers sized for
    std::atomic<bool> peerSendChannelsUpdatePending { false };   // for the send thread
    // The short receive hold after a change of rate or block size: in force while set, ended by
    // the send thread at recvMuteReleaseTime (the millisecond counter). Kept apart from the
    // user's "mastrecvmute" so that it never changes a value the user, a host or a restore set.
    std::atomic<bool> recvMutePending { false };
    std::atomic<juce::uint32> recvMuteReleaseTime { 0 };
    /** Starts the hold, or moves its end 250 ms ahead when one is in force. Any thread. */
    void holdReceiving();
    /** Send thread: ends the hold once its time has passed. */
    void endReceivingHoldIfDue();
    /** Message thread: the hold began (every peer whose receiving is allowed is uninvited and
        marked) or ended (the marked peers still allowed are invited again). A peer that comes
        while the hold lasts is new to the format anyway: it is left alone. */
    void applyReceiveHold (bool held);

    //==== network core ====
    class SendThread;
    class RecvThread;
    class EventThread;
    class ClientThread;
    class ServerThread;

    /** Retries the newest recent connection every 1000 ms after an unexpected server loss.
        Message thread. */
    class ServerReconnectTimer : public juce::Timer
    {
    public:
        explicit ServerReconnectTimer (VelorinAudioProcessor& e) : engine (e) {}
        void timerCallback() override;
    private:
        VelorinAudioProcessor& engine;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerReconnectTimer)
    };

    static constexpr int maxEndpoints = 256;   // beyond it, datagrams of new senders are dropped

    /** One send pass (send thread): the streams' sweeps, invitation and format repeats, pings;
        then the work handed over to the send thread. Sends through the batch. True when
        something keeps time of its own (a peer's pings and repeats, the connection client's
        requests and pings): the next pass comes within 20 ms even if nothing wakes the thread. */
    bool runSendPass (DatagramSendBatch& batch);
    /** How long the send thread may sleep after a pass (ms, negative: until woken): 20 ms
        while the pass keeps time, at most until a pending temporary receive mute is due. */
    int sendThreadSleepMs (bool keepsTime) const noexcept;
    /** Wakes the send and event threads for work that needs them while they may be asleep (a
        connection started, a peer added): from then on they keep time again. Any thread but
        the audio thread's. */
    void wakeNetworkThreads() noexcept;
    /** Wakes the event thread when it sleeps until woken (nothing keeps time): the client's
        queued events, the dummy source's invitations. Client, receive and send threads. */
    void wakeEventThreadIfAsleep() noexcept;
    /** Wakes the send and event threads where they sleep until woken (not those keeping time). */
    void wakeNetworkThreadsIfAsleep() noexcept;
    /** Queues the datagram in the calling thread's batch when it has one in use, else sends it;
        counts the bytes sent. */
    static int32_t sendOrQueue (int fd, const sockaddr_in& to, const char* data, int32_t size,
                                std::atomic<juce::int64>& sentBytes);
    /** Invites the peer's main stream (`id`; 0 for its first contact) and marks it awaited. */
    static bool inviteRemoteStream (RemotePeer& peer, int id);
    /** Repeats our invitation of a peer's stream that has not come, or our uninvitation of one
        that keeps coming (send thread). */
    void repeatInvitationIfUnmet (RemotePeer& peer, double now);
    /** Repeats a request for the peer's send format a few times until it is met (send thread). */
    void repeatCodecRequestIfUnmet (RemotePeer& peer, double now);
    bool receivesRequestedFormat (RemotePeer& peer);
    /** The stream format of entry `formatIndex` in the channel count the peer sends us. */
    bool makeRequestedFormat (RemotePeer& peer, int formatIndex, ovo_format_storage& out) const;
    static constexpr int codecRequestRepeats = 6;
    static constexpr double codecRequestRepeatMs = 500.0;
    /** Waits for datagrams (or for `stopDescriptor`, readable once the thread is asked to
        stop), reads all that came (up to a batch) and routes each. */
    void runRecvPass (juce::Thread& thread, DatagramReceiveBatch& batch, int stopDescriptor);
    /** Whether a datagram's answers need a send pass: none (the engine's own messages), one
        unless the audio callback paces the send thread (stream traffic), one at once (the
        connection server's messages). Ordered: the larger need wins for a batch. */
    enum class SendWake { none, unlessPaced, now };
    /** Routes one datagram from the sender (receive thread). */
    SendWake routeDatagram (const char* data, int size, const sockaddr_in& from);
    /** Whether the audio callback has started send passes within the last few blocks. */
    bool audioPacesSendThread() const noexcept;
    /** One event pass (event thread). True when something produces events of its own accord
        (peers' streams, a connection, the built-in server): the next pass comes within 20 ms;
        otherwise the thread sleeps until woken (`eventWakeEvent`). */
    bool runEventPass();
    void routeStreamMessage (int type, int id, EndpointState* from, const char* data, int size);
    void handleClientEvents (const ovo_event** events, int32_t count);
    void handlePeerJoined (const ovonet_peer_event& e);
    void handlePeerLeft (const ovonet_peer_event& e);
    EndpointState* findOrAddEndpointLocked (const juce::String& host, int port, bool fromStranger);
    /** The endpoint of a datagram's sender, registered as a stranger when new (null when the
        registry is full). Receive thread. */
    EndpointState* findOrAddSenderEndpoint (const sockaddr_in& from);
    void sendPing (EndpointState* endpoint);
    /** Every peer at the endpoint, stopped under the read side, then taken out of the list
        under the write side (found again there). The caller destroys them, lock-free. */
    std::vector<std::unique_ptr<RemotePeer>> takeOutPeersWithEndpoint (EndpointState* endpoint);
    /** Takes the peer at the index out of the first count rows and columns of the send
        matrix: later rows move up, later columns left, and the freed last row and column are
        cleared. Caller holds the write side. */
    void removeSendMatrixEntry (int index, int count);
    /** Stops a thread by asking it and waiting for it to end: never killed while it holds a lock. */
    static void stopAndWait (juce::Thread* thread);
    void stopOvoServer();
    template <typename Fn> void callClientListeners (Fn&& fn) { clientListeners.call (fn); }

    // The core lock: no thread that holds the read side ever waits for the write side, or for
    // a lock that a waiting writer holds. Where a change of the peer list follows a read,
    // release the read side, take the write side, find the object again, then apply. The audio
    // thread only tries the read side (silent peers for the block when it cannot).
    /** Copies the blocked addresses out of the global state (message thread). */
    void refreshBlockedAddresses();
    mutable std::mutex blockedLock;
    juce::StringArray blockedAddresses;          // under blockedLock
    /** Work posted to the message thread for later holds a weak copy: it runs only while the
        engine lives (the engine dies on the message thread, so the check cannot go stale). */
    std::shared_ptr<int> lifeToken { std::make_shared<int> (0) };

    CoreLock coreLock;
    std::unique_ptr<juce::DatagramSocket> udpSocket;
    std::atomic<int> udpLocalPort { 0 };
    juce::IPAddress localIPAddress;
    ovo::source_ptr dummySource;
    std::array<int, 5> dummySourceSettings {};   // rate, block, inputs, main inputs, format it was set up with
    ovo::net::client_ptr ovoClient;
    ovo::net::server_ptr ovoServer;
    std::unique_ptr<EndpointState> serverEndpoint;
    std::vector<std::unique_ptr<EndpointState>> endpoints;   // grows under endpointLock only
    juce::CriticalSection endpointLock;
    std::vector<std::unique_ptr<RemotePeer>> remotePeers;    // changed under the write side only
    /** What the peers' sources encoded last: sources sending the same audio in the same format
        encode each block once. Its frame count is kept by the audio thread's send stage. */
    const std::shared_ptr<ovo::encoding_share> encodingShare = std::make_shared<ovo::encoding_share>();
    std::atomic<int> numRemotePeers { 0 };
    WakeEvent sendWakeEvent;   // the send thread sleeps on it; the audio callback and the receive thread wake it
    WakeEvent eventWakeEvent;  // the event thread sleeps on it; the client's queued events, the dummy source's messages wake it
    std::atomic<bool> eventThreadAsleep { false };   // the event thread sleeps until woken (written by it)
    std::atomic<bool> sendThreadAsleep { false };    // the send thread sleeps until woken (written by it)
    std::atomic<int> sendWakeCount { 0 };
    /** Until when (high-resolution ms) the audio callback paces the send thread: it wakes it
        after every block and sets this a few blocks ahead (audio thread writes, receive
        thread reads). */
    std::atomic<double> sendPacedUntilMs { 0.0 };
    std::atomic<juce::int64> peerBlocksLeftSilent { 0 };
    std::atomic<int> networkGeneration { 0 };   // changes at every set-up: delayed work checks it
    RoutingCounters routingCounters;
    DatagramSendBatch::Counters sendBatchCounters;
    DatagramSendBatch::SendFunction sendBatchFunction = nullptr;   // the system's; tests stand in a socket (before initializeOvo)
    std::unique_ptr<juce::Thread> sendThread, recvThread, eventThread, clientThread, serverThread;

    //==== remote peers ====
    /** The peer's send format on the source: the peer's entry (or the default), channels 1
        for an auxiliary source, the peer's send channels otherwise, the main input's channel
        count without a peer; no format at all for no channels. */
    void setupSourceFormat (RemotePeer* peer, ovo::isource* source, bool auxiliary);
    /** Fills the format record of a send-format entry; false for an unknown codec. */
    bool makeStreamFormat (const AudioCodecFormatInfo& entry, int channels, ovo_format_storage& out) const;
    /** Recomputes the peer's send channel count; when it changed the source is set up again
        and our layout goes to the peer. Caller holds the read side. */
    void updateRemotePeerSendChannels (int index, RemotePeer* peer);
    /** The rate the streams are set up for: the prepared one, 48000 before preparation. */
    int streamSampleRate() const noexcept;
    /** One audio block in ms; 0 before preparation. */
    double audioBlockMs() const noexcept;
    int mainOutputChannels() const;
    int mainInputChannels() const;
    /** The peer at the index, or null; caller holds the read side. */
    RemotePeer* peerAt (int index) const noexcept;
    /** The first peer at the endpoint that also meets the test (any, without one), or null;
        caller holds the read side. */
    template <typename Test> RemotePeer* peerAtEndpoint (const EndpointState* endpoint, Test&& test) const;
    RemotePeer* peerAtEndpoint (const EndpointState* endpoint) const;
    /** The peer whose stream with this event context id is at the endpoint (any id when the
        context id is negative); caller holds the read side. */
    RemotePeer* peerForContext (const EndpointState* endpoint, int contextId) const;
    /** fn (peer) under the read side when the index names a peer, else the fallback. */
    template <typename Result, typename Fn> Result readPeer (int index, Result fallback, Fn&& fn);
    /** fn (peer) under the read side when the index names a peer. */
    template <typename Fn> void withPeer (int index, Fn&& fn);
    /** fn (peer, group) under the read side when the index names a peer and group is 0..63. */
    template <typename Fn> void withPeerGroup (int index, int group, Fn&& fn);
    /** fn (peer) under the read side and the peer's peerLock for writing, when the index names
        a peer: a change of its channel layout that the audio thread must see whole. */
    template <typename Fn> void changePeerLayout (int index, Fn&& fn);
    /** The send channel count the rules give the peer at the index (caller holds the read side). */
    int computeRemotePeerSendChannels (int index, const RemotePeer& peer) const;
    /** The peer's streams stopped in both directions (caller holds the read side). */
    static void stopPeerStreams (RemotePeer& peer);
    /** The new buffer time on the peer's three sinks, the latency estimate, the fill
        statistics cleared. Caller holds the peer's stateLock. */
    void applyBufferTime (RemotePeer& peer);
    /** Restarts the automation as setRemotePeerBufferTime does (the lock held). */
    void resetBufferAutomation (RemotePeer& peer, float ms);
    void handleSourceEvent (const EventContext& context, const ovo_event& event);
    void handleSinkEvent (const EventContext& context, const ovo_event& event);
    void handleSinkFormatEvent (RemotePeer& peer, const ovo_source_format_event& event);
    void acceptInvitation (RemotePeer& peer, const ovo_invite_event& event, bool fromDummy);
    /** Invitations of our dummy source from engines without a peer record here, made peers
        once the event pass has released the read side. */
    void addPendingDirectPeers();
    /** Receive thread: clears the peer's `bufferResetMuted` once its losses have settled. */
    void releaseBufferResetMuteIfSettled (RemotePeer& peer);

    struct PendingInvitation
    {
        EndpointState* endpoint = nullptr;
        int sinkId = 0;
        int flags = 0;
    };
    std::vector<PendingInvitation> pendingDirectInvitations;   // event thread only

    /** The high-resolution millisecond clock of the jitter-buffer automation (tests set it). */
    double nowMs() const noexcept;
    std::atomic<double (*)()> automationClock { nullptr };

    //==== peer state cache ====
    void commitCacheForPeer (RemotePeer& peer);
    /** Applies the cached entry of the peer's user (exact name, else the first whose name
        begins with the base name); caller owns the peer or holds the read side. */
    bool findAndLoadCacheForPeer (RemotePeer& peer);
    mutable std::mutex peerStateCacheLock;
    std::map<juce::String, PeerStateCache> peerStateCacheMap;   // under peerStateCacheLock

    //==== server connection ====
    std::atomic<bool> connectedToServer { false };
    std::atomic<double> serverConnectTimestamp { 0.0 };
    mutable std::mutex currentGroupLock;
    juce::String currentJoinedGroup;
    juce::String currentUsername;                // under currentGroupLock
    std::atomic<bool> watchPublicGroups { false };
    mutable std::mutex publicGroupLock;
    std::map<juce::String, OvoPublicGroupInfo> publicGroupInfos;
    mutable std::mutex recentsLock;
    juce::Array<OvoServerConnectionInfo> recentConnectionInfos;
    OvoServerConnectionInfo reconnectInfo;       // message thread writes, event thread reads after
    std::atomic<bool> pendingReconnectJoin { false };
    std::atomic<bool> reconnectingAfterLoss { false };
    std::atomic<bool> reconnectServerLoss { true };   // "reconnServLoss"
    ServerReconnectTimer serverReconnectTimer { *this };

    //==== the engine state tree ====
    juce::ValueTree buildStateTree (bool includeRecentsAndCache, bool includeInputGroups);
    void restoreRecentConnections (const juce::ValueTree& recents);
    void restoreOptions (const juce::ValueTree& extra);
    void restorePeerStateCache (const juce::ValueTree& cache);
    void loadDefaultPluginSettings();
    static bool isKnownLanguageCode (const juce::String& code);
    static bool writeFileSafely (const juce::File& target, const void* data, size_t size);
    void storeCredentials (const OvoServerConnectionInfo& info);
    void loadCredentials (OvoServerConnectionInfo& info);
    void forgetCredentials (const juce::String& key);
    std::shared_ptr<CredentialStore> credentialStore;
    mutable std::mutex globalStateLock;   // the global state tree (message thread, restore, views)

    //==== persisted state and folders ====
    juce::File supportDirectory;
    juce::ValueTree globalState { "VelorinGlobalState" };
    bool firstStateLoadPending = true;

    //==== parameters and observers ====
    juce::UndoManager undoManager;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    juce::ListenerList<ClientListener, juce::Array<ClientListener*, juce::CriticalSection>> clientListeners;
    PeerWorkTimer peerWorkTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinAudioProcessor)
};
