// VelorinAudioProcessor: the processor that owns everything at run time.
#pragma once

#include "ChannelGroup.h"
#include "LevelMeterSource.h"
#include "Metronome.h"
#include "PlateReverb.h"
#include "SoundboardChannelProcessor.h"
#include "VLChatEvent.h"
#include "ZitaReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

struct VelorinAudioProcessorTestAccess;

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

    /** What the constructor needs to know about its surroundings. The default (what
        createPluginFilter uses) takes the deliverable from the framework's wrapper at run time
        and the support folder ~/.config/Quorvane; tests set both. */
    struct ConstructionOptions
    {
        std::optional<Deliverable> deliverable;   ///< unset: decided by the wrapper type
        juce::File supportDirectory;              ///< empty: ~/.config/Quorvane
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
    void addClientListener (ClientListener* listener)    { clientListeners.add (listener); }
    void removeClientListener (ClientListener* listener) { clientListeners.remove (listener); }

    //==== identity and folders ====
    Deliverable getDeliverable() const noexcept { return deliverable; }
    bool isApplication() const noexcept { return deliverable == Deliverable::application; }
    /** The support folder (~/.config/Quorvane): settings, global state, plug-in defaults. */
    const juce::File& getSupportDir() const noexcept { return supportDirectory; }
    const juce::URL& getDefaultRecordingDirectory() const noexcept { return defaultRecordingDirectory; }
    const juce::ValueTree& getGlobalState() const noexcept { return globalState; }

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
    int getCurrentSamplesPerBlock() const noexcept { return currentSamplesPerBlock.load(); }

    //==== audio objects the views and the other subsystems reach ====
    juce::AudioTransportSource& getTransportSource() noexcept { return transportSource; }
    SoundboardChannelProcessor* getSoundboardChannelProcessor() noexcept { return soundboardChannelProcessor.get(); }
    foleys::LevelMeterSource& getInputMeterSource() noexcept        { return inputMeterSource; }
    foleys::LevelMeterSource& getPostInputMeterSource() noexcept    { return postInputMeterSource; }
    foleys::LevelMeterSource& getSendMeterSource() noexcept         { return sendMeterSource; }
    foleys::LevelMeterSource& getOutputMeterSource() noexcept       { return outputMeterSource; }
    foleys::LevelMeterSource& getFilePlaybackMeterSource() noexcept { return filePlaybackMeterSource; }
    foleys::LevelMeterSource& getMetronomeMeterSource() noexcept    { return metronomeMeterSource; }

    //==== work buffers ====
    /** Sizes the audio callback's work buffers and three meters for blocks of numSamples and
        works out the automatic send channel count. Buffers grow or change their channel count
        only when they must (their memory is reused), meters only grow. When the send layout
        changed, the peers' send channels are updated: at once on the preparing thread, by the
        send thread when the audio thread called. */
    void ensureBuffers (int numSamples);

    //==== remote peers ====
    /** The number of remote peers: none until networking and peers exist. */
    int getNumberRemotePeers() const noexcept { return 0; }

protected:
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
        peerWorkSendQuality = 1u << 5
    };

    /** Runs the handed-over work on the message thread. */
    class PeerWorkTimer : public juce::Timer
    {
    public:
        explicit PeerWorkTimer (VelorinAudioProcessor& e) : engine (e) {}
        void timerCallback() override { engine.runPendingMessageThreadWork(); }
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
    /** Sets a parameter through its object (normalised value, listeners notified). */
    void setParameterNotifying (Param p, float plainValue);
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
    void repairParameters (juce::uint64 mask);

    //==== preparation and buffers ====
    int getFilePlaybackChannelCount() const noexcept;
    int computeTotalSendChannels() const noexcept;
    /** The peers' send channels after a send-layout change (no peers yet). */
    void updateAllRemotePeerSendChannels();

    //==============================================================================
    const Deliverable deliverable;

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
    std::atomic<juce::uint32> pendingPeerWork { 0 };
    bool peerSendMuteApplied = false;   // message thread
    bool peerRecvMuteApplied = false;   // message thread

    //==== engine options (persisted under "ExtraState"; their accessors come with the state) ====
    int useSpecificUdpPort = 0;
    std::atomic<bool> changeQualForAll { false };   // read by parameterChanged on any thread
    bool changeRecvQualForAll = false;
    bool linkMonitoringDelayTimes = true;
    float autoresizeDropRateThresh = 0.5f;
    bool reconnectServerLoss = true;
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
    bool recordSelfPreFx = true;
    bool recordSelfSilenceWhenMuted = true;
    bool recordFinishOpen = true;
    int recordingChannels = 2;
    juce::URL defaultRecordingDirectory;
    juce::String lastBrowseDirectory;

    //==== send formats ====
    juce::Array<AudioCodecFormatInfo> audioCodecFormats;
    juce::RangedAudioParameter* defaultAutoNetbufParam = nullptr;
    juce::RangedAudioParameter* defaultSendQualParam = nullptr;
    juce::RangedAudioParameter* metronomeTempoParam = nullptr;

    //==== channel groups ====
    TeskAudio::ChannelGroup inputChannelGroups[maxInputGroups];
    std::atomic<int> inputChannelGroupCount { 0 };
    TeskAudio::ChannelGroup metronomeChannelGroups[2];
    TeskAudio::ChannelGroup filePlaybackChannelGroups[2];
    bool remoteSendMatrix[32][32] = {};

    //==== metronome and reverbs ====
    std::unique_ptr<TeskAudio::Metronome> metronome;
    std::unique_ptr<juce::Reverb> mainFreeverb;
    FreeverbSettings mainReverbParams;
    TeskAudio::PlateReverb mainMVerb;       // the "MVerb" model: our plate reverb
    TeskAudio::ZitaReverb mainZitaReverb;   // the "Zita" model, with its control map
    TeskAudio::PlateReverb inputMVerb;      // the input reverb

    //==== file playback ====
    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread fileReaderThread { "audio file reader" };
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transportSource;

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
    double lastSampleRate = 0.0;        // of the last preparation that changed rate or block size
    double preparedSampleRate = 0.0;    // of the last preparation
    float meterWindowBlocks = 0.0f;     // blocks in 30 ms, the meters' RMS window
    int totalSendChannels = 0;          // the automatic send channel count
    int inputChannelTotal = 0;          // channels of the input groups in use
    int maxBlockSamples = 0;            // largest block ensureBuffers sized for
    int maxBufferChannels = 0;          // largest main channel count ensureBuffers sized for
    std::atomic<bool> peerSendChannelsUpdatePending { false };   // for the send thread
    std::atomic<bool> recvMutePending { false };
    std::atomic<juce::uint32> recvMuteReleaseTime { 0 };

    //==== persisted state and folders ====
    juce::File supportDirectory;
    juce::ValueTree globalState { "VelorinGlobalState" };
    bool firstStateLoadPending = true;

    //==== parameters and observers ====
    juce::UndoManager undoManager;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    juce::ListenerList<ClientListener> clientListeners;
    PeerWorkTimer peerWorkTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinAudioProcessor)
};
