// VelorinAudioProcessor
#include "VelorinPluginProcessor.h"
#include "SoundboardChannelProcessor.h"
#include "RemotePeer.h"
#include "CachingCredentialStore.h"
#include "CredentialStore.h"

#include "Decibels.h"
#include "GuardedXmlReader.h"
#include "ParameterTextForms.h"
#include "UnreadableFileKeeper.h"

#include <BinaryData.h>

#include <cmath>
#include <limits>

//==============================================================================
// Parameter identifiers

const juce::String VelorinAudioProcessor::paramInGain ("ingain");
const juce::String VelorinAudioProcessor::paramDry ("dry");
const juce::String VelorinAudioProcessor::paramInMonitorMonoPan ("inmonmonopan");
const juce::String VelorinAudioProcessor::paramInMonitorPan1 ("inmonpan1");
const juce::String VelorinAudioProcessor::paramInMonitorPan2 ("inmonpan2");
const juce::String VelorinAudioProcessor::paramWet ("wet");
const juce::String VelorinAudioProcessor::paramBufferTime ("buffertime");
const juce::String VelorinAudioProcessor::paramDefaultNetbufMs ("defnetbuf");
const juce::String VelorinAudioProcessor::paramDefaultAutoNetbuf ("defnetauto");
const juce::String VelorinAudioProcessor::paramDefaultSendQual ("defsendqual");
const juce::String VelorinAudioProcessor::paramMainSendMute ("mastsendmute");
const juce::String VelorinAudioProcessor::paramMainRecvMute ("mastrecvmute");
const juce::String VelorinAudioProcessor::paramMainInMute ("mastinmute");
const juce::String VelorinAudioProcessor::paramMainMonitorSolo ("mastmonsolo");
const juce::String VelorinAudioProcessor::paramMetEnabled ("metenabled");
const juce::String VelorinAudioProcessor::paramMetGain ("metgain");
const juce::String VelorinAudioProcessor::paramMetTempo ("mettempo");
const juce::String VelorinAudioProcessor::paramSendChannels ("sendchannels");
const juce::String VelorinAudioProcessor::paramSendMetAudio ("sendmetaudio");
const juce::String VelorinAudioProcessor::paramSendFileAudio ("sendfileaudio");
const juce::String VelorinAudioProcessor::paramSendSoundboardAudio ("sendsoundboardaudio");
const juce::String VelorinAudioProcessor::paramHearLatencyTest ("hearlatencytest");
const juce::String VelorinAudioProcessor::paramMetIsRecorded ("metisrecorded");
const juce::String VelorinAudioProcessor::paramMainReverbEnabled ("mainreverbenabled");
const juce::String VelorinAudioProcessor::paramMainReverbLevel ("nmainreverblevel");
const juce::String VelorinAudioProcessor::paramMainReverbSize ("mainreverbsize");
const juce::String VelorinAudioProcessor::paramMainReverbDamping ("mainreverbdamp");
const juce::String VelorinAudioProcessor::paramMainReverbPreDelay ("mainreverbpredelay");
const juce::String VelorinAudioProcessor::paramMainReverbModel ("mainreverbmodel");
const juce::String VelorinAudioProcessor::paramDynamicResampling ("dynamicresampling");
const juce::String VelorinAudioProcessor::paramAutoReconnectLast ("reconnectlast");
const juce::String VelorinAudioProcessor::paramDefaultPeerLevel ("defPeerLevel");
const juce::String VelorinAudioProcessor::paramSyncMetToHost ("syncMetHost");
const juce::String VelorinAudioProcessor::paramSyncMetToFilePlayback ("syncMetFile");
const juce::String VelorinAudioProcessor::paramInputReverbLevel ("inreverblevel");
const juce::String VelorinAudioProcessor::paramInputReverbSize ("inreverbsize");
const juce::String VelorinAudioProcessor::paramInputReverbDamping ("inreverbdamp");
const juce::String VelorinAudioProcessor::paramInputReverbPreDelay ("inreverbpredelay");

namespace
{
/** The identifiers in host order (the order of VelorinAudioProcessor::Param). */
const juce::String* const parameterIdsInHostOrder[VelorinAudioProcessor::numParameters] = {
    &VelorinAudioProcessor::paramInGain, &VelorinAudioProcessor::paramInMonitorMonoPan,
    &VelorinAudioProcessor::paramInMonitorPan1, &VelorinAudioProcessor::paramInMonitorPan2,
    &VelorinAudioProcessor::paramDry, &VelorinAudioProcessor::paramWet,
    &VelorinAudioProcessor::paramDefaultNetbufMs, &VelorinAudioProcessor::paramSendChannels,
    &VelorinAudioProcessor::paramMetEnabled, &VelorinAudioProcessor::paramSendMetAudio,
    &VelorinAudioProcessor::paramMetGain, &VelorinAudioProcessor::paramMetTempo,
    &VelorinAudioProcessor::paramSendFileAudio, &VelorinAudioProcessor::paramSendSoundboardAudio,
    &VelorinAudioProcessor::paramHearLatencyTest, &VelorinAudioProcessor::paramMetIsRecorded,
    &VelorinAudioProcessor::paramMainReverbEnabled, &VelorinAudioProcessor::paramMainReverbLevel,
    &VelorinAudioProcessor::paramMainReverbSize, &VelorinAudioProcessor::paramMainReverbDamping,
    &VelorinAudioProcessor::paramMainReverbPreDelay, &VelorinAudioProcessor::paramMainReverbModel,
    &VelorinAudioProcessor::paramMainSendMute, &VelorinAudioProcessor::paramMainRecvMute,
    &VelorinAudioProcessor::paramMainInMute, &VelorinAudioProcessor::paramMainMonitorSolo,
    &VelorinAudioProcessor::paramDefaultAutoNetbuf, &VelorinAudioProcessor::paramDefaultSendQual,
    &VelorinAudioProcessor::paramDynamicResampling, &VelorinAudioProcessor::paramAutoReconnectLast,
    &VelorinAudioProcessor::paramDefaultPeerLevel, &VelorinAudioProcessor::paramSyncMetToHost,
    &VelorinAudioProcessor::paramInputReverbLevel, &VelorinAudioProcessor::paramInputReverbSize,
    &VelorinAudioProcessor::paramInputReverbDamping, &VelorinAudioProcessor::paramInputReverbPreDelay,
    &VelorinAudioProcessor::paramSyncMetToFilePlayback
};

/** One send-format row: codec, bit depth, bitrate per channel, complexity, signal type, block. */
struct FormatRow { int codec, bitDepth, bitrate, complexity, signalType, minBlock; };

constexpr int opus = VelorinAudioProcessor::AudioCodecFormatInfo::CodecOpus;
constexpr int pcm = VelorinAudioProcessor::AudioCodecFormatInfo::CodecPCM;
constexpr int opusMusic = 3002;

constexpr FormatRow sendFormatRows[] = {
    { opus, 2, 16000, 10, opusMusic, 960 },  { opus, 2, 24000, 10, opusMusic, 480 },
    { opus, 2, 48000, 10, opusMusic, 240 },  { opus, 2, 64000, 10, opusMusic, 240 },
    { opus, 2, 96000, 10, opusMusic, 120 },  { opus, 2, 128000, 10, opusMusic, 120 },
    { opus, 2, 160000, 10, opusMusic, 120 }, { opus, 2, 256000, 10, opusMusic, 120 },
    { pcm, 2, 0, 0, 0, 16 }, { pcm, 3, 0, 0, 0, 16 }, { pcm, 4, 0, 0, 0, 16 }
};

/** The send format that stands in for an index outside the list. */
constexpr int fallbackFormatIndex = 4;

constexpr int samplesPerBlockLimit = 1 << 20;
constexpr int maxWorkChannels = 256;      // the widest input or send layout the audio callback carries
constexpr int maxPeerSendChannels = 64;   // the most channels a peer is sent

inline bool sameText (const juce::String& a, const juce::String& b) noexcept
{
    return a.getCharPointer() == b.getCharPointer() || a == b;
}

/** Sets a buffer's size for a block; its contents are not kept and its memory is reused when
    large enough. */
inline void setBufferSize (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    buffer.setSize (channels, samples, false, false, true);
}

inline bool needsSize (const juce::AudioBuffer<float>& buffer, int channels, int samples) noexcept
{
    return buffer.getNumSamples() < samples || buffer.getNumChannels() != channels;
}

/** Prepares a group for a rate unless it already is: a repeated preparation at the same rate
    leaves the prepared effects as they are (and allocates nothing). */
inline void initGroup (TeskAudio::ChannelGroup& group, double rate)
{
    if (! group.isInitialised() || group.sampleRate != rate)
        group.init (rate);
}
} // namespace

//==============================================================================
// Send formats

void VelorinAudioProcessor::AudioCodecFormatInfo::computeName()
{
    if (codec == CodecOpus)
    {
        name = juce::String (bitrate / 1000) + " kbps/ch";
        return;
    }

    switch (bitDepth)
    {
        case 2: name = "PCM 16 bit"; break;
        case 3: name = "PCM 24 bit"; break;
        case 4: name = "PCM 32 bit float"; break;
        case 8: name = "PCM 64 bit float"; break;
        default: break;
    }
}

juce::Reverb::Parameters VelorinAudioProcessor::FreeverbSettings::load() const noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = roomSize.load();
    p.damping = damping.load();
    p.wetLevel = wetLevel.load();
    p.dryLevel = dryLevel.load();
    p.width = width.load();
    p.freezeMode = freezeMode.load();
    return p;
}

void VelorinAudioProcessor::FreeverbSettings::store (const juce::Reverb::Parameters& p) noexcept
{
    roomSize.store (p.roomSize);
    damping.store (p.damping);
    wetLevel.store (p.wetLevel);
    dryLevel.store (p.dryLevel);
    width.store (p.width);
    freezeMode.store (p.freezeMode);
}

//==============================================================================
// Construction

VelorinAudioProcessor::Deliverable VelorinAudioProcessor::deliverableFromWrapper()
{
    // One shared-code library serves both wrappers, so the deliverable is decided at run time.
    if (juce::PluginHostType::getPluginLoadedAs() == wrapperType_Standalone
        || juce::JUCEApplicationBase::isStandaloneApp())
        return Deliverable::application;

    return Deliverable::plugin;
}

juce::File VelorinAudioProcessor::defaultSupportDirectory()
{
    // The settings file's folder: ~/.config/Quorvane (the macOS library subfolder is kept
    // for the record; on Linux the folder name decides).
    juce::PropertiesFile::Options options;
    options.applicationName = "Quorvane";
    options.filenameSuffix = ".xml";
    options.folderName = ".config/Quorvane";
    options.osxLibrarySubFolder = "Application Support/Quorvane";
    options.commonToAllUsers = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options.getDefaultFile().getParentDirectory();
}

VelorinAudioProcessor::BusesProperties VelorinAudioProcessor::getDefaultLayout()
{
    auto layout = BusesProperties()
                      .withInput ("Main In", juce::AudioChannelSet::stereo(), true)
                      .withOutput ("Mix Out", juce::AudioChannelSet::stereo(), true);

    for (int i = 1; i <= 8; ++i)
        layout = layout.withInput ("Aux " + juce::String (i) + " In", juce::AudioChannelSet::stereo(), false);
    for (int i = 1; i <= 8; ++i)
        layout = layout.withOutput ("Aux " + juce::String (i) + " Out", juce::AudioChannelSet::stereo(), false);

    return layout;
}

VelorinAudioProcessor::VelorinAudioProcessor() : VelorinAudioProcessor (ConstructionOptions {})
{
}

VelorinAudioProcessor::VelorinAudioProcessor (const ConstructionOptions& options)
    : AudioProcessor (getDefaultLayout()),   // 1. the bus layout, before anything else
      deliverable (options.deliverable.has_value() ? *options.deliverable : deliverableFromWrapper()),
      editorFactory (options.editorFactory)
{
    // 2.-8. Members hold their initial values (declaration order): mirrors, options, the 64
    // input groups (count 0), the Freeverb settings at the framework's defaults, both plate
    // reverbs and the Zita reverb with its control map, the metronome and file-playback groups,
    // the recording defaults, the transport, format manager and file reader thread, an empty
    // global state. The parameter defaults that differ by deliverable are set before the
    // parameters are made from the mirrors.
    const bool app = isApplication();
    dryLevel = app ? 0.0f : 1.0f;
    sendChannelsMode = app ? 1 : 0;
    syncMetToHost = ! app;

    for (auto& v : lastGoodValues)
        v.store (0.0f);

    // Where the recent connections' passwords live: the caller's store (tests), else the
    // system's secret service behind a cache, so saving the state never reaches the service.
    credentialStore = options.credentialStore != nullptr
                          ? options.credentialStore
                          : std::make_shared<CachingCredentialStore> (CredentialStore::createDefault());

    // 7. The soundboard channel.
    soundboardChannelProcessor = std::make_unique<SoundboardChannelProcessor>();

    // 9. The parameters, in host order; the engine listens to each.
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager, "VelorinOvO",
                                                                           createParameterLayout());
    for (int i = 0; i < numParameters; ++i)
    {
        valueTreeState->addParameterListener (*parameterIdsInHostOrder[i], this);
        if (auto* value = valueTreeState->getRawParameterValue (*parameterIdsInHostOrder[i]))
            lastGoodValues[(size_t) i].store (value->load());
    }
    for (auto& row : remoteSendMatrix)
        for (auto& cell : row)
            cell = false;

    // 10. The support folder.
    supportDirectory = options.supportDirectory != juce::File() ? options.supportDirectory : defaultSupportDirectory();

    // 11. The default recording folder: "Quorvane" in the user's music folder.
    const auto recordingFolder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Quorvane");
    defaultRecordingDirectory = juce::URL (recordingFolder);
    lastBrowseDirectory = recordingFolder.getFullPathName();

    // 12. The send formats and the default among them.
    buildAudioCodecFormats();

    // 13. The values that differ by deliverable, pushed into the parameters once more.
    dryLevel = app ? 0.0f : 1.0f;
    syncMetToHost = ! app;
    if (! app)
        sendChannelsMode = 0;
    setParameterNotifying (Param::dry, dryLevel.load());
    setParameterNotifying (Param::sendChannels, (float) sendChannelsMode.load());
    metronomeTempoParam = valueTreeState->getParameter (paramMetTempo);
    metronomeTempoValue = valueTreeState->getRawParameterValue (paramMetTempo);

    // 14. The metronome with its bar and beat clicks (decoded under its lock).
    metronome = std::make_unique<TeskAudio::Metronome>();
    metronome->loadSounds();
    metronome->tempo = 100.0;

    // 15. The Freeverb model: framework defaults at 44100 Hz, then the settings from the mirrors.
    {
        auto reverb = std::make_unique<juce::Reverb>();
        reverb->setParameters (juce::Reverb::Parameters());
        reverb->setSampleRate (44100.0);
        mainFreeverb = std::move (reverb);

        auto p = juce::Reverb::Parameters();
        p.dryLevel = 0.0f;
        p.wetLevel = 0.5f * mainReverbLevel.load();
        p.damping = mainReverbDamping.load();
        p.roomSize = 0.45f * mainReverbSize.load() + 0.55f;
        mainReverbParams.store (p);
        mainFreeverb->setParameters (p);
    }

    // 16. The input groups: one channel each, on inputs 0..63; the gate, limiter and
    // monitoring-delay defaults. The limiter is on only in the application.
    for (int i = 0; i < maxInputGroups; ++i)
    {
        auto& params = inputChannelGroups[i].params;
        params.channelStartIndex = i;
        params.numChannels = 1;
        if (params.compressorParams.automakeupGain)
            params.compressorParams.makeupGainDb = params.compressorParams.autoMakeupGainDb();
        params.expanderParams.thresholdDb = -60.0f;
        params.expanderParams.ratio = 2.0f;
        params.expanderParams.attackMs = 1.0f;
        params.expanderParams.releaseMs = 200.0f;
        params.limiterParams.enabled = app;
        params.limiterParams.thresholdDb = -1.0f;
        params.limiterParams.ratio = 4.0f;
        params.limiterParams.attackMs = 0.01f;
        params.limiterParams.releaseMs = 100.0f;
        params.monitorDelayParams.enabled = false;
        params.monitorDelayParams.delayTimeMs = 0.0f;
    }

    // 17. The metronome and file-playback groups.
    for (auto& group : metronomeChannelGroups)
    {
        group.params.name = TRANS ("Metronome");
        group.params.numChannels = 1;
    }
    for (auto& group : filePlaybackChannelGroups)
    {
        group.params.name = TRANS ("File Playback");
        group.params.numChannels = 2;
    }

    // 18. File playback.
    transportSource.addChangeListener (this);
    formatManager.registerBasicFormats();

    // 19. Networking, on the fixed port setting (0 here: any port).
    initializeOvo (useSpecificUdpPort);

    // 20.-23. Stored defaults and the global state; the first state restore after construction
    // finds firstStateLoadPending set (the defaults, read before, never reconnect).
    firstStateLoadPending = false;
    if (! isApplication())
        loadDefaultPluginSettings();
    loadGlobalState();
    firstStateLoadPending = true;

    // Peer and network reactions handed over from other threads reach the message thread when
    // the send thread announces them; the timer only looks for what no send pass announced.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        peerWorkTimer.startTimer (500);
}

VelorinAudioProcessor::~VelorinAudioProcessor()
{
    peerWorkTimer.stopTimer();
    stopRecordingToFile();   // every file finished and closed before anything goes
    cleanupOvo();
    peerWorkTimer.cancelPendingUpdate();   // (the send thread that announces work has stopped)
    serverReconnectTimer.stopTimer();
    transportSource.setSource (nullptr);
    transportSource.removeChangeListener (this);
    // Then the members go in the reverse order of their declaration.
}

juce::AudioProcessorValueTreeState::ParameterLayout VelorinAudioProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    using Choice = juce::AudioParameterChoice;
    using ToText = std::function<juce::String (float, int)>;
    using FromText = std::optional<float> (*) (const juce::String&);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&] (const juce::String& id, const char* name, Range range, float defaultValue,
                         juce::String (*toText) (float), FromText fromText)
    {
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withStringFromValueFunction (ToText ([toText] (float v, int) { return toText (v); }))
                              .withValueFromStringFunction ([this, id, fromText] (const juce::String& text)
                                                            { return fromText (text).value_or (currentValueOf (id)); });
        layout.add (std::make_unique<Float> (juce::ParameterID { id, 1 }, TRANS (name), range, defaultValue, attributes));
    };
    auto addBool = [&] (const juce::String& id, const char* name, bool defaultValue)
    {
        layout.add (std::make_unique<Bool> (juce::ParameterID { id, 1 }, TRANS (name), defaultValue));
    };

    const auto gain = &ParameterTextForms::gainToText;
    const auto gainIn = &ParameterTextForms::gainFromText;
    const auto pan = &ParameterTextForms::panToText;
    const auto panIn = &ParameterTextForms::panFromText;
    const auto percent = &ParameterTextForms::percentToText;
    const auto percentIn = &ParameterTextForms::percentFromText;
    const auto ms = &ParameterTextForms::millisecondsToText;
    const auto msIn = &ParameterTextForms::millisecondsFromText;

    addFloat (paramInGain, NEEDS_TRANS ("In Gain"), Range (0.0f, 4.0f, 0.0f, 0.33f), inputGain.load(), gain, gainIn);
    addFloat (paramInMonitorMonoPan, NEEDS_TRANS ("In Pan"), Range (-1.0f, 1.0f, 0.0f, 1.0f), inMonMonoPan.load(), pan, panIn);
    addFloat (paramInMonitorPan1, NEEDS_TRANS ("In Pan 1"), Range (-1.0f, 1.0f, 0.0f, 1.0f), inMonPan1.load(), pan, panIn);
    addFloat (paramInMonitorPan2, NEEDS_TRANS ("In Pan 2"), Range (-1.0f, 1.0f, 0.0f, 1.0f), inMonPan2.load(), pan, panIn);
    addFloat (paramDry, NEEDS_TRANS ("Dry Level"), Range (0.0f, 1.0f, 0.0f, 0.5f), dryLevel.load(), gain, gainIn);
    addFloat (paramWet, NEEDS_TRANS ("Output Level"), Range (0.0f, 2.0f, 0.0f, 0.5f), wetLevel.load(), gain, gainIn);
    addFloat (paramDefaultNetbufMs, NEEDS_TRANS ("Default Jitter Buffer Time"), Range (0.0f, (float) maxBufferTime.load(), 0.001f, 0.5f),
              (float) defaultNetbufTime.load(), &ParameterTextForms::bufferTimeToText, &ParameterTextForms::bufferTimeFromText);
    layout.add (std::make_unique<Choice> (juce::ParameterID { paramSendChannels, 1 }, TRANS ("Send Channels"),
                                          juce::StringArray { TRANS ("Match # Inputs"), TRANS ("Send Mono"), TRANS ("Send Stereo") },
                                          sendChannelsMode.load()));
    addBool (paramMetEnabled, NEEDS_TRANS ("Metronome Enabled"), metEnabled.load());
    addBool (paramSendMetAudio, NEEDS_TRANS ("Send Metronome Audio"), sendMetAudio.load());
    addFloat (paramMetGain, NEEDS_TRANS ("Metronome Gain"), Range (0.0f, 1.0f, 0.0f, 0.5f), metGain.load(), gain, gainIn);
    addFloat (paramMetTempo, NEEDS_TRANS ("Metronome Tempo"), Range (10.0f, 400.0f, 1.0f, 0.5f), (float) metTempo.load(),
              &ParameterTextForms::tempoToText, &ParameterTextForms::tempoFromText);
    addBool (paramSendFileAudio, NEEDS_TRANS ("Send Playback Audio"), sendFileAudio.load());
    addBool (paramSendSoundboardAudio, NEEDS_TRANS ("Send Soundboard Audio"), sendSoundboardAudio.load());
    addBool (paramHearLatencyTest, NEEDS_TRANS ("Hear Latency Test"), hearLatencyTest.load());
    addBool (paramMetIsRecorded, NEEDS_TRANS ("Record Metronome to File"), metIsRecorded.load());
    addBool (paramMainReverbEnabled, NEEDS_TRANS ("Main Reverb Enabled"), mainReverbEnabled.load());
    addFloat (paramMainReverbLevel, NEEDS_TRANS ("Main Reverb Level"), Range (0.0f, 1.0f, 0.0f, 0.4f), mainReverbLevel.load(), gain, gainIn);
    addFloat (paramMainReverbSize, NEEDS_TRANS ("Main Reverb Size"), Range (0.0f, 1.0f, 0.0f, 1.0f), mainReverbSize.load(), percent, percentIn);
    addFloat (paramMainReverbDamping, NEEDS_TRANS ("Main Reverb Damping"), Range (0.0f, 1.0f, 0.0f, 1.0f), mainReverbDamping.load(), percent, percentIn);
    addFloat (paramMainReverbPreDelay, NEEDS_TRANS ("Pre-Delay Time"), Range (0.0f, 100.0f, 1.0f, 1.0f), mainReverbPreDelay.load(), ms, msIn);
    layout.add (std::make_unique<Choice> (juce::ParameterID { paramMainReverbModel, 1 }, TRANS ("Main Reverb Model"),
                                          juce::StringArray { "Freeverb", "MVerb", "Zita" }, mainReverbModel.load()));
    addBool (paramMainSendMute, NEEDS_TRANS ("Main Send Mute"), mainSendMute.load());
    addBool (paramMainRecvMute, NEEDS_TRANS ("Main Receive Mute"), mainRecvMute.load());
    addBool (paramMainInMute, NEEDS_TRANS ("Main In Mute"), mainInMute.load());
    addBool (paramMainMonitorSolo, NEEDS_TRANS ("Main Monitor Solo"), mainMonitorSolo.load());
    layout.add (std::make_unique<Choice> (juce::ParameterID { paramDefaultAutoNetbuf, 1 }, TRANS ("Def Auto Net Buffer Mode"),
                                          juce::StringArray { TRANS ("Off"), TRANS ("Auto-Increase"), TRANS ("Auto-Full"), TRANS ("Initial-Auto") },
                                          defaultAutoNetbufMode.load()));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { paramDefaultSendQual, 1 }, TRANS ("Def Send Format"),
                                                           0, 14, defaultAudioCodecFormatIndex.load()));
    addBool (paramDynamicResampling, NEEDS_TRANS ("Dynamic Resampling"), dynamicResampling.load());
    addBool (paramAutoReconnectLast, NEEDS_TRANS ("Reconnect Last"), autoReconnectLast.load());
    addFloat (paramDefaultPeerLevel, NEEDS_TRANS ("Default User Level"), Range (0.0f, 1.0f, 0.0f, 0.5f), defaultPeerLevel.load(), gain, gainIn);
    addBool (paramSyncMetToHost, NEEDS_TRANS ("Sync to Host"), syncMetToHost.load());
    addFloat (paramInputReverbLevel, NEEDS_TRANS ("Input Reverb Level"), Range (0.0f, 1.0f, 0.0f, 0.4f), inputReverbLevel.load(), gain, gainIn);
    addFloat (paramInputReverbSize, NEEDS_TRANS ("Input Reverb Size"), Range (0.0f, 1.0f, 0.0f, 1.0f), inputReverbSize.load(), percent, percentIn);
    addFloat (paramInputReverbDamping, NEEDS_TRANS ("Input Reverb Damping"), Range (0.0f, 1.0f, 0.0f, 1.0f), inputReverbDamping.load(), percent, percentIn);
    addFloat (paramInputReverbPreDelay, NEEDS_TRANS ("Input Reverb Pre-Delay Time"), Range (0.0f, 100.0f, 1.0f, 1.0f), inputReverbPreDelay.load(), ms, msIn);
    addBool (paramSyncMetToFilePlayback, NEEDS_TRANS ("Sync Met to File Playback"), syncMetToFilePlayback.load());

    return layout;
}

void VelorinAudioProcessor::buildAudioCodecFormats()
{
    audioCodecFormats.clearQuick();

    for (const auto& row : sendFormatRows)
    {
        AudioCodecFormatInfo info;
        info.codec = row.codec;
        info.bitDepth = row.bitDepth;
        info.bitrate = row.bitrate;
        info.complexity = row.complexity;
        info.signalType = row.signalType;
        info.minPreferredBlockSize = row.minBlock;
        info.computeName();
        audioCodecFormats.add (info);
    }

    // The default: the first 16-bit PCM entry, else entry 4.
    int index = fallbackFormatIndex;
    for (int i = 0; i < audioCodecFormats.size(); ++i)
    {
        if (audioCodecFormats.getReference (i).codec == AudioCodecFormatInfo::CodecPCM
            && audioCodecFormats.getReference (i).bitDepth == 2)
        {
            index = i;
            break;
        }
    }
    defaultAudioCodecFormatIndex = index;

    defaultAutoNetbufParam = valueTreeState->getParameter (paramDefaultAutoNetbuf);
    defaultSendQualParam = valueTreeState->getParameter (paramDefaultSendQual);
}

void VelorinAudioProcessor::loadGlobalState()
{
    const auto file = supportDirectory.getChildFile ("GlobalState.xml");
    if (! file.existsAsFile())
        return;

    // A file that cannot be read is set aside: the global state stays empty, and the next
    // write starts a fresh file.
    const auto read = GuardedXmlReader::parse (file);
    if (read.xml == nullptr)
    {
        UnreadableFileKeeper::setAside (file, "the global state file", read.problem);
    }
    else if (auto tree = juce::ValueTree::fromXml (*read.xml); tree.isValid())
    {
        const std::lock_guard<std::mutex> lock (globalStateLock);
        globalState = tree;
    }
    refreshBlockedAddresses();
}

juce::ValueTree VelorinAudioProcessor::getGlobalState() const
{
    const std::lock_guard<std::mutex> lock (globalStateLock);
    return globalState.createCopy();
}

//==============================================================================
// Framework answers

const juce::String VelorinAudioProcessor::getName() const
{
    return isApplication() ? "Quorvane" : "Quorvane Instrument";
}

juce::AudioProcessorEditor* VelorinAudioProcessor::createEditor()
{
    // The main window in both deliverables (their entry points give its factory); the
    // framework's generic editor for an engine made without one (the engine's own tests).
    if (editorFactory != nullptr)
        return editorFactory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}


void VelorinAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &transportSource || transportSource.isPlaying())
        return;

    if (transportSource.getCurrentPosition() >= transportSource.getLengthInSeconds())
        transportSource.setPosition (0.0);
}

//==============================================================================
// Send formats, reverb model and other setters

VelorinAudioProcessor::AudioCodecFormatInfo VelorinAudioProcessor::getAudioCodecFormatInfo (int index) const
{
    AudioCodecFormatInfo info;
    getAudioCodecFormatInfo (index, info);
    return info;
}

bool VelorinAudioProcessor::getAudioCodecFormatInfo (int index, AudioCodecFormatInfo& info) const
{
    if (! juce::isPositiveAndBelow (index, audioCodecFormats.size()))
        return false;

    info = audioCodecFormats.getReference (index);
    return true;
}

int VelorinAudioProcessor::getDefaultAudioCodecFormat() const noexcept
{
    const int index = defaultAudioCodecFormatIndex.load();
    return juce::isPositiveAndBelow (index, audioCodecFormats.size()) ? index : fallbackFormatIndex;
}

void VelorinAudioProcessor::setDefaultAudioCodecFormat (int index)
{
    if (! juce::isPositiveAndBelow (index, audioCodecFormats.size()))
        return;

    defaultAudioCodecFormatIndex = index;
    if (defaultSendQualParam != nullptr)
        defaultSendQualParam->setValueNotifyingHost (defaultSendQualParam->convertTo0to1 ((float) index));
}

void VelorinAudioProcessor::qvnApplyOutOfBoxDefaults()
{
    for (int i = 0; i < audioCodecFormats.size(); ++i)
    {
        const auto& f = audioCodecFormats.getReference (i);
        if (f.codec == AudioCodecFormatInfo::CodecPCM && f.bitDepth == 2)
        {
            setDefaultAudioCodecFormat (i);  // also sets "defsendqual", notifying the host
            break;
        }
    }

    // The remembered peers use the default send format again.
    {
        const std::lock_guard<std::mutex> hold (peerStateCacheLock);
        for (auto& [name, entry] : peerStateCacheMap)
            entry.sendFormat = -1;
    }

    if (auto* dry = valueTreeState->getParameter (paramDry))
        dry->setValueNotifyingHost (dry->convertTo0to1 (0.0f));
}

void VelorinAudioProcessor::setDefaultAutoNetbufMode (int mode)
{
    const int m = juce::jlimit (0, 3, mode);
    defaultAutoNetbufMode = m;
    if (defaultAutoNetbufParam != nullptr)
        defaultAutoNetbufParam->setValueNotifyingHost (defaultAutoNetbufParam->convertTo0to1 ((float) m));
}

void VelorinAudioProcessor::setMainReverbEnabled (bool enabled)
{
    mainReverbEnabled.exchange (enabled);

    if (auto* param = valueTreeState->getParameter (paramMainReverbEnabled))
    {
        const float v = enabled ? 1.0f : 0.0f;
        param->setValue (v);
        param->sendValueChangedMessageToListeners (v);
    }
}

void VelorinAudioProcessor::setMainReverbModel (ReverbModel model)
{
    const int m = juce::jlimit ((int) ReverbModelFreeverb, (int) ReverbModelZita, (int) model);
    mainReverbModel.exchange (m);

    if (auto* param = valueTreeState->getParameter (paramMainReverbModel))
    {
        const float v = param->convertTo0to1 ((float) m);
        param->setValue (v);
        param->sendValueChangedMessageToListeners (v);
    }
}

//==============================================================================
// Parameter reactions

std::optional<VelorinAudioProcessor::Param> VelorinAudioProcessor::findParam (const juce::String& parameterID) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (sameText (parameterID, *parameterIdsInHostOrder[i]))
            return (Param) i;

    return std::nullopt;
}

const juce::String& VelorinAudioProcessor::idOf (Param p) noexcept
{
    return *parameterIdsInHostOrder[(int) p];
}

juce::RangedAudioParameter* VelorinAudioProcessor::getParameterObject (Param p) const
{
    return valueTreeState != nullptr ? valueTreeState->getParameter (idOf (p)) : nullptr;
}

void VelorinAudioProcessor::setParameterNotifying (Param p, float plainValue)
{
    if (auto* param = getParameterObject (p))
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

void VelorinAudioProcessor::handOverParameterChange (Param p, float plainValue)
{
    // The engine follows at once, as it does for a host's change from any thread; the
    // parameter object and the host follow on the message thread. No lock, no allocation.
    applyParameterValue (p, plainValue);
    handParameterToHost (p, plainValue);
}

void VelorinAudioProcessor::handParameterToHost (Param p, float plainValue)
{
    handedOverValues[(size_t) p].store (plainValue);
    parametersHandedOver.fetch_or ((juce::uint64) 1 << (int) p);
}

bool VelorinAudioProcessor::parameterHandOverPending (Param p) const noexcept
{
    return (parametersHandedOver.load() & ((juce::uint64) 1 << (int) p)) != 0;
}

float VelorinAudioProcessor::currentValueOf (const juce::String& parameterID) const
{
    if (valueTreeState != nullptr)
        if (auto* value = valueTreeState->getRawParameterValue (parameterID))
            return value->load();

    return 0.0f;
}

float VelorinAudioProcessor::zitaDecayTime (float size) noexcept
{
    return juce::jlimit (1.0f, 8.0f, 1.0f + 7.0f * size);
}

float VelorinAudioProcessor::zitaOutputLevel (float level) noexcept
{
    const float db = level > 0.0f ? TeskAudio::Decibels::fromGain (level) : TeskAudio::Decibels::minusInfinityDb;
    return juce::jlimit (-70.0f, 40.0f, db + 6.0f);
}

float VelorinAudioProcessor::zitaDamping (float damping) noexcept
{
    return 23520.0f - 22020.0f * damping;
}

float VelorinAudioProcessor::zitaPreDelay (float preDelayMs) noexcept
{
    return juce::jlimit (0.0f, 100.0f, preDelayMs);
}

void VelorinAudioProcessor::applyMainReverbSize (float v)
{
    mainReverbParams.roomSize = 0.55f + 0.45f * v;
    mainReverbParamsChanged = true;
    mainMVerb.setSize (0.45f + 0.5f * v);
    mainMVerb.setDecay (0.45f + 0.5f * v);
    mainZitaReverb.setControl (TeskAudio::ZitaReverb::Control::lowRt60, zitaDecayTime (v));
    mainZitaReverb.setControl (TeskAudio::ZitaReverb::Control::midRt60, zitaDecayTime (v));
}

void VelorinAudioProcessor::applyMainReverbLevel (float v)
{
    mainReverbParams.wetLevel = 0.35f * v;
    mainReverbParamsChanged = true;
    mainMVerb.setGain (0.8f * v);
    mainZitaReverb.setControl (TeskAudio::ZitaReverb::Control::outputLevel, zitaOutputLevel (v));
}

void VelorinAudioProcessor::applyMainReverbDamping (float v)
{
    mainReverbParams.damping = v;
    mainReverbParamsChanged = true;
    mainZitaReverb.setControl (TeskAudio::ZitaReverb::Control::hfDamping, zitaDamping (v));
    mainMVerb.setDampingFrequency (1.0f - 0.85f * v);
}

void VelorinAudioProcessor::applyMainReverbPreDelay (float v)
{
    mainZitaReverb.setControl (TeskAudio::ZitaReverb::Control::inDelay, zitaPreDelay (v));
    mainMVerb.setPreDelay (0.5f * v / 100.0f);
}

void VelorinAudioProcessor::applyInputReverbSize (float v)
{
    inputMVerb.setSize (0.45f + 0.5f * v);
    inputMVerb.setDecay (0.45f + 0.5f * v);
}

void VelorinAudioProcessor::applyInputReverbLevel (float v)    { inputMVerb.setGain (0.8f * v); }
void VelorinAudioProcessor::applyInputReverbDamping (float v)  { inputMVerb.setDampingFrequency (1.0f - 0.85f * v); }
void VelorinAudioProcessor::applyInputReverbPreDelay (float v) { inputMVerb.setPreDelay (0.5f * v / 100.0f); }

void VelorinAudioProcessor::parameterChanged (const juce::String& parameterID, float v)
{
    if (const auto found = findParam (parameterID))
        applyParameterValue (*found, v);
    // Work left for the message thread is announced by the send thread, which may be asleep:
    // woken without a lock (this may be the audio thread).
    if (messageThreadWorkPending())
        sendWakeEvent.signal();
}

void VelorinAudioProcessor::applyParameterValue (Param p, float v)
{
    const auto index = (int) p;
    if (! std::isfinite (v))
    {
        // Refused: the mirror keeps its value; the parameter is set back from the message thread.
        parametersToRepair.fetch_or ((juce::uint64) 1 << index);
        return;
    }
    lastGoodValues[(size_t) index].store (v);

    const bool on = v > 0.0f;

    switch (p)
    {
        case Param::dry:                 dryLevel.exchange (v); break;
        case Param::inGain:              break;   // travels with the state; the engine keeps 1.0
        case Param::metGain:             metGain.exchange (v); break;
        case Param::metTempo:            metTempo.exchange ((double) v); break;
        case Param::metEnabled:          metEnabled.exchange (on); break;
        case Param::dynamicResampling:   dynamicResampling.exchange (on); requestPeerWork (peerWorkDynamicResampling); break;
        case Param::reconnectLast:       autoReconnectLast.exchange (on); break;
        case Param::defPeerLevel:        defaultPeerLevel.exchange (v); break;
        case Param::syncMetHost:         syncMetToHost.exchange (on); break;
        case Param::syncMetFile:         syncMetToFilePlayback.exchange (on); break;
        case Param::sendChannels:        sendChannelsMode.exchange ((int) v); requestPeerWork (peerWorkSendChannels); break;
        case Param::mainReverbSize:      mainReverbSize.exchange (v); applyMainReverbSize (v); break;
        case Param::mainReverbLevel:     mainReverbLevel.exchange (v); applyMainReverbLevel (v); break;
        case Param::mainReverbDamp:      mainReverbDamping.exchange (v); applyMainReverbDamping (v); break;
        case Param::mainReverbPreDelay:  mainReverbPreDelay.exchange (v); applyMainReverbPreDelay (v); break;
        case Param::mainReverbEnabled:   mainReverbEnabled.exchange (on); break;
        case Param::mainReverbModel:     mainReverbModel.exchange ((int) v); mainReverbParamsChanged = true; break;
        case Param::inReverbSize:        inputReverbSize.exchange (v); applyInputReverbSize (v); break;
        case Param::inReverbLevel:       inputReverbLevel.exchange (v); applyInputReverbLevel (v); break;
        case Param::inReverbDamp:        inputReverbDamping.exchange (v); applyInputReverbDamping (v); break;
        case Param::inReverbPreDelay:    inputReverbPreDelay.exchange (v); applyInputReverbPreDelay (v); break;
        case Param::sendFileAudio:       sendFileAudio.exchange (on); break;
        case Param::sendSoundboardAudio: sendSoundboardAudio.exchange (on); break;
        case Param::hearLatencyTest:     hearLatencyTest.exchange (on); break;
        case Param::metIsRecorded:       metIsRecorded.exchange (on); break;
        case Param::sendMetAudio:        sendMetAudio.exchange (on); break;
        case Param::mainInMute:          mainInMute.exchange (on); break;
        case Param::mainMonitorSolo:
            mainMonitorSolo.exchange (on);
            if (on)
                anythingSoloed = true;   // no peer needs asking for this
            requestPeerWork (peerWorkSolo);
            break;
        case Param::mainSendMute:        mainSendMute.exchange (on); requestPeerWork (peerWorkSendMute); break;
        case Param::mainRecvMute:
            // The user's (or the host's) mute. The engine's own short hold after a format
            // change is kept apart from it (holdReceiving), so whatever is set here stands.
            mainRecvMute.exchange (on);
            requestPeerWork (peerWorkRecvMute);
            break;
        case Param::wet:                 wetLevel.exchange (v); break;
        case Param::inMonMonoPan:        inMonMonoPan.exchange (v); inputChannelGroups[0].params.pan[0] = v; break;
        case Param::inMonPan1:           inMonPan1.exchange (v); inputChannelGroups[0].params.pan1 = v; break;
        case Param::inMonPan2:           inMonPan2.exchange (v); inputChannelGroups[0].params.pan2 = v; break;
        case Param::defSendQual:
            defaultAudioCodecFormatIndex = (int) v;
            if (changeQualForAll)
                requestPeerWork (peerWorkSendQuality);
            break;
        case Param::defNetBuf:           defaultNetbufTime.exchange ((double) v); break;
        case Param::defNetAuto:          defaultAutoNetbufMode = (int) v; break;
    }
}

int VelorinAudioProcessor::replaceUnacceptableParameterValues (juce::ValueTree& state) const
{
    int replaced = 0;
    for (auto child : state)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;

        const auto id = child.getProperty ("id").toString();
        const auto value = (double) child.getProperty ("value");
        if ((std::isnan (value) || value == std::numeric_limits<double>::infinity()) && findParam (id).has_value())
        {
            child.setProperty ("value", currentValueOf (id), nullptr);
            ++replaced;
        }
    }
    return replaced;
}

void VelorinAudioProcessor::requestPeerWork (juce::uint32 work)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        runPeerWork (work);
    else
    {
        pendingPeerWork.fetch_or (work);   // lock-free; the send thread tells the message thread
        sendWakeEvent.signal();
    }
}

void VelorinAudioProcessor::holdReceiving()
{
    // The hold never touches "mastrecvmute": host, saved state and views keep the user's value,
    // and a value the user, the host or a restore sets meanwhile is never overridden. The peers
    // follow on the message thread (runPeerWork): at once when this runs there (a preparation),
    // after the send thread's next pass otherwise.
    recvMuteReleaseTime = juce::Time::getMillisecondCounter() + 250;
    const bool started = ! recvMutePending.exchange (true);
    sendWakeEvent.signal();   // a sleeping send thread sets its wake-up by the release
    if (started)
        requestPeerWork (peerWorkRecvHold);   // at once on the message thread, before any new peer
}

void VelorinAudioProcessor::endReceivingHoldIfDue()
{
    // The comparison is on the difference, so it holds across the 32-bit counter's wrap.
    if (! recvMutePending.load())
        return;
    const auto nowMs = juce::Time::getMillisecondCounter();
    if ((juce::int32) (nowMs - recvMuteReleaseTime.load()) > 0 && recvMutePending.exchange (false))
        pendingPeerWork.fetch_or (peerWorkRecvHold);
}

void VelorinAudioProcessor::applyReceiveHold (bool held)
{
    for (int i = 0; i < getNumberRemotePeers(); ++i)
    {
        withPeer (i, [held] (RemotePeer& p) {
            if (p.oursink == nullptr)
                return;
            if (held && p.recvAllow.load() && ! p.recvHeld)
            {
                p.recvHeld = true;
                p.oursink->uninvite_source (p.endpoint, p.remoteSourceId.load(), &VelorinAudioProcessor::endpoint_send);
            }
            else if (! held && p.recvHeld)
            {
                p.recvHeld = false;
                if (p.recvAllow.load())
                    inviteRemoteStream (p, p.streamToInvite());
            }
        });
    }
}

bool VelorinAudioProcessor::messageThreadWorkPending() const noexcept
{
    return pendingPeerWork.load() != 0 || parametersToRepair.load() != 0 || parametersHandedOver.load() != 0;
}

void VelorinAudioProcessor::runPendingMessageThreadWork()
{
    if (const auto work = pendingPeerWork.exchange (0))
        runPeerWork (work);

    if (const auto mask = parametersToRepair.exchange (0))
        repairParameters (mask);

    if (const auto mask = parametersHandedOver.exchange (0))
    {
        for (int i = 0; i < numParameters; ++i)
            if ((mask & ((juce::uint64) 1 << i)) != 0)
                setParameterNotifying ((Param) i, handedOverValues[(size_t) i].load());
    }
}

void VelorinAudioProcessor::runPeerWork (juce::uint32 work)
{
    // Each mute is applied once per change of state: a mute switched on and off again before
    // the message thread saw it leaves the peers as they were.
    if ((work & peerWorkSendMute) != 0 && mainSendMute.load() != peerSendMuteApplied)
    {
        peerSendMuteApplied = mainSendMute.load();
        applyMainSendMute (peerSendMuteApplied);
    }
    if ((work & peerWorkRecvMute) != 0 && mainRecvMute.load() != peerRecvMuteApplied)
    {
        peerRecvMuteApplied = mainRecvMute.load();
        applyMainRecvMute (peerRecvMuteApplied);
    }
    if ((work & peerWorkRecvHold) != 0 && recvMutePending.load() != peerRecvHoldApplied)
    {
        peerRecvHoldApplied = recvMutePending.load();
        applyReceiveHold (peerRecvHoldApplied);
    }
    if ((work & peerWorkSolo) != 0)
        updateAnythingSoloed();
    if ((work & peerWorkSendChannels) != 0)
        applySendChannelsMode (sendChannelsMode.load());
    if ((work & peerWorkDynamicResampling) != 0)
        updateDynamicResampling();
    if ((work & peerWorkSendQuality) != 0 && changeQualForAll)
        applyDefaultSendFormatToAllPeers (defaultAudioCodecFormatIndex.load());
    if ((work & peerWorkPlaybackDelays) != 0)
    {
        // The file and soundboard rows' channel counts changed on the audio thread; their
        // monitoring delays are prepared for them here, off the audio thread.
        for (auto& g : filePlaybackChannelGroups)
            g.setMonitoringDelayEnabled (g.params.monitorDelayParams.enabled, g.params.numChannels);
        for (auto& g : soundboardChannelProcessor->channelGroups)
            g.setMonitoringDelayEnabled (g.params.monitorDelayParams.enabled, g.params.numChannels);
    }
}

void VelorinAudioProcessor::repairParameters (juce::uint64 mask)
{
    for (int i = 0; i < numParameters; ++i)
        if ((mask & ((juce::uint64) 1 << i)) != 0)
            if (auto* param = getParameterObject ((Param) i))
                param->setValueNotifyingHost (param->convertTo0to1 (lastGoodValues[(size_t) i].load()));
}

//==============================================================================
// Preparation

int VelorinAudioProcessor::getFilePlaybackChannelCount() const noexcept
{
    // Read by the audio thread: the count stored when the file was loaded, never the reader.
    const int channels = filePlaybackChannels.load();
    return channels > 0 ? juce::jmin (channels, (int) maxFileChannels) : 2;
}

int VelorinAudioProcessor::computeTotalSendChannels() const noexcept
{
    const int groups = juce::jlimit (0, maxInputGroups, inputChannelGroupCount.load());
    int total = 0;
    for (int i = 0; i < groups; ++i)
        total += inputChannelGroups[i].params.numChannels;

    if (sendMetAudio.load())
        total += 1;
    if (sendFileAudio.load())
        total += getFilePlaybackChannelCount();
    if (sendSoundboardAudio.load())
        total += 2;

    return total;
}

void VelorinAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A rate or block size that a host gets wrong must not size memory or divide by zero.
    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
    const int block = juce::jlimit (1, samplesPerBlockLimit, samplesPerBlock);

    // 1. The buses and the previous block size.
    const int mainOuts = getBus (false, 0) != nullptr ? getMainBusNumOutputChannels() : 0;
    const int mainIns = getBus (true, 0) != nullptr ? getMainBusNumInputChannels() : 0;
    const int totalIns = getTotalNumInputChannels();
    const int previousBlockSize = lastBlockSize;
    currentSamplesPerBlock = block;
    lastBlockSize = block;
    preparedSampleRate = rate;

    // 2. The steps that reach the peers take the read side of the core lock each for itself:
    // holding it across them would have a reader wait behind a writer that waits for it.

    // 3.-4. Metronome and Freeverb.
    metronome->prepare (rate, block);
    mainFreeverb->setSampleRate (rate);

    // 5. Both plate reverbs: rates, then a clean start.
    for (auto* plate : { &mainMVerb, &inputMVerb })
    {
        plate->setSampleRate ((float) rate);
        plate->setControlRate ((int) ((float) rate / 1000.0f));
        plate->reset();
    }

    // 6. Zita: initialised for the rate (controls back to their defaults), then set from the
    // mirrors. Its control map was built once, at construction.
    using ZitaControl = TeskAudio::ZitaReverb::Control;
    mainZitaReverb.setControl (ZitaControl::dryWetMix, -1.0f);   // the reverberated signal only
    mainZitaReverb.setControl (ZitaControl::lowRt60, zitaDecayTime (mainReverbSize));
    mainZitaReverb.setControl (ZitaControl::midRt60, zitaDecayTime (mainReverbSize));
    mainZitaReverb.setControl (ZitaControl::outputLevel, zitaOutputLevel (mainReverbLevel));
    mainZitaReverb.setControl (ZitaControl::hfDamping, zitaDamping (mainReverbDamping));
    mainZitaReverb.setControl (ZitaControl::inDelay, zitaPreDelay (mainReverbPreDelay));
    mainZitaReverb.prepare ((int) rate);

    // 7.-8. The plate settings, in the plate's own terms, from the main and the input copies.
    auto setPlate = [] (TeskAudio::PlateReverb& plate, float level, float size, float preDelay, float damping)
    {
        plate.setGain (0.8f * level);
        plate.setSize (0.5f * size + 0.45f);
        plate.setDecay (0.5f * size + 0.45f);
        plate.setEarlyMix (0.75f);
        plate.setPreDelay (0.5f * preDelay / 100.0f);
        plate.setDampingFrequency (1.0f - 0.85f * damping);
        plate.setBandwidth (1.0f);
        plate.setDensity (0.5f);
        plate.setMix (1.0f);
    };
    setPlate (mainMVerb, mainReverbLevel, mainReverbSize, mainReverbPreDelay, mainReverbDamping);
    setPlate (inputMVerb, inputReverbLevel, inputReverbSize, inputReverbPreDelay, inputReverbDamping);

    // 9. Freeverb's size; the other settings stay as the reactions left them.
    mainReverbParams.roomSize = 0.55f + 0.45f * mainReverbSize.load();
    mainFreeverb->setParameters (mainReverbParams.load());

    // 10. The file transport.
    transportSource.prepareToPlay (block, rate);

    // 11. The dummy source: the default send format for the main input's channels, set up for
    // every input channel.
    // A repeat with the same settings leaves it alone: a new format would restart its stream
    // (and allocate a codec).
    {
        const CoreReadLock read (coreLock);
        const std::array<int, 5> settings { (int) rate, block, totalIns, mainIns, defaultAudioCodecFormatIndex.load() };
        if (dummySource != nullptr && settings != dummySourceSettings)
        {
            setupSourceFormat (nullptr, dummySource.get(), false);
            dummySource->setup ((int) rate, block, totalIns);
            dummySourceSettings = settings;
        }
    }

    // 12. At least one input group: the first takes the main input (one channel when the bus
    // has fewer than two) and monitors on the first two outputs.
    if (inputChannelGroupCount.load() == 0)
    {
        auto& group = inputChannelGroups[0];
        {
            // The network threads may be building a layout of the rows meanwhile.
            const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
            group.params.channelStartIndex = 0;
            group.params.numChannels = mainIns >= 2 ? juce::jmin (mainIns, TeskAudio::ChannelGroupParams::maxChannels) : 1;
            group.params.monDestStart = 0;
            group.params.monDestChannels = juce::jmin (2, mainOuts);
            inputChannelGroupCount = 1;
        }
        group.updateMonitorDelaySamples();
        group.setMonitoringDelayEnabled (group.params.monitorDelayParams.enabled, group.params.numChannels);
    }
    inputChannelGroupCount = juce::jmin (maxInputGroups, inputChannelGroupCount.load());

    // 13. Every input group, used or not.
    for (auto& group : inputChannelGroups)
        initGroup (group, rate);

    // 14. The meters' RMS window: the blocks in 30 ms.
    meterWindowBlocks = (float) (0.03 * rate / (double) block);
    const int window = (int) meterWindowBlocks.load();

    // 15. The soundboard channel.
    soundboardChannelProcessor->prepareToPlay (block, (double) (int) rate);
    soundboardChannelProcessor->meterSource.resize (2, window);
    for (auto& group : soundboardChannelProcessor->channelGroups)
        initGroup (group, rate);

    // 16. The automatic send channel count.
    totalSendChannels = computeTotalSendChannels();
    const int sendChannels = sendChannelsMode.load() > 0 ? sendChannelsMode.load() : totalSendChannels.load();

    // 17. Meters.
    inputMeterSource.resize (totalIns, window);
    outputMeterSource.resize (mainOuts, window);
    postInputMeterSource.resize (totalSendChannels.load(), window);
    metronomeMeterSource.resize (1, (int) (2.0f * meterWindowBlocks.load()));
    filePlaybackMeterSource.resize (getFilePlaybackChannelCount(), window);
    if (sendMeterSource.getNumChannels() < sendChannels)
        sendMeterSource.resize (sendChannels, window);

    // 18. Every peer's streams for the new rate and block size, then the buffers.
    setupSourceFormatsForAll();
    ensureBuffers (block);
    if (peerSendChannelsUpdatePending.exchange (false))
        updateAllRemotePeerSendChannels();

    // 19. The metronome and file-playback groups.
    for (auto& group : metronomeChannelGroups)
        initGroup (group, rate);
    for (auto& group : filePlaybackChannelGroups)
        initGroup (group, rate);

    // 20. A real change of rate or block size: receiving is held off for 250 ms (the send
    // thread ends the hold), unless the user already muted it. With a changed block size, the
    // peers in "Initial Auto" mode search their buffer size again from nothing.
    const bool blockSizeChanged = block != previousBlockSize;
    const bool rateChanged = juce::roundToInt ((float) lastSampleRate) != juce::roundToInt ((float) rate);
    if (blockSizeChanged || rateChanged)
    {
        if (blockSizeChanged)
            for (int i = 0; i < getNumberRemotePeers(); ++i)
                if (getRemotePeerAutoNetbufMode (i) == 3)
                    setRemotePeerBufferTime (i, 0.0f);
        if (! mainRecvMute.load())
            holdReceiving();
        lastSampleRate = rate;
    }

    // 21. Every peer learns the new latency figures.
    sendRemotePeerInfoUpdate (-1, nullptr);
}

void VelorinAudioProcessor::releaseResources()
{
    transportSource.releaseResources();
    soundboardChannelProcessor->releaseResources();
}

void VelorinAudioProcessor::ensureBuffers (int numSamples)
{
    const int n = juce::jmax (1, numSamples);

    // 1.-3. Main channel count C, input total T, file channels F.
    const int mainChannels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    const int groups = juce::jlimit (0, maxInputGroups, inputChannelGroupCount.load());
    int inputTotal = 0;
    for (int i = 0; i < groups; ++i)
        inputTotal += inputChannelGroups[i].params.numChannels;
    inputTotal = juce::jmin (inputTotal, maxWorkChannels);   // what the audio callback carries
    const int fileChannels = getFilePlaybackChannelCount();

    // 4. The meters' RMS window for the current block size.
    const double rate = preparedSampleRate.load() > 0.0 ? preparedSampleRate.load() : getSampleRate();
    meterWindowBlocks = (float) (rate * 0.03 / (double) juce::jmax (1, currentSamplesPerBlock.load()));
    const int window = (int) meterWindowBlocks.load();

    // 5. The soundboard's meter and buffer.
    auto& soundboard = *soundboardChannelProcessor;
    if (soundboard.meterSource.getNumChannels() < 2)
        soundboard.meterSource.resize (2, window);
    if (needsSize (soundboard.soundboardBuffer, mainChannels, n))
        setBufferSize (soundboard.soundboardBuffer, mainChannels, n);

    // 6.-7. The automatic send count S.
    bool sendLayoutChanged = false;
    int sendTotal = inputTotal;
    if (sendMetAudio.load())
        sendTotal += 1;
    if (sendFileAudio.load())
        sendTotal += fileChannels;
    if (sendSoundboardAudio.load())
        sendTotal += 2;
    if (sendTotal != totalSendChannels.load())
    {
        totalSendChannels.store (sendTotal);
        sendLayoutChanged = true;
    }
    inputChannelTotal = inputTotal;

    // 8. Meters only grow.
    const int meterChannels = sendChannelsMode.load() > 0 ? sendChannelsMode.load() : sendTotal;
    if (sendMeterSource.getNumChannels() < meterChannels)
        sendMeterSource.resize (meterChannels, window);
    if (filePlaybackMeterSource.getNumChannels() < fileChannels)
        filePlaybackMeterSource.resize (fileChannels, window);

    // 9. The work buffers.
    const int sendChannels = juce::jmax (sendTotal, mainChannels);

    if (peersMixBuffer.getNumSamples() < n || peersMixBuffer.getNumChannels() < mainChannels)
        setBufferSize (peersMixBuffer, mainChannels, n);

    // Any peer may be sent up to 64 channels (a fixed count, a forwarded layout): the buffer
    // a peer's block is built in always holds that many.
    const int peerSendChannels = juce::jmax (sendChannels, maxPeerSendChannels);
    if (needsSize (peerSendBuffer, peerSendChannels, n))
        sendLayoutChanged = true;
    if (peerSendBuffer.getNumSamples() < n || peerSendBuffer.getNumChannels() < peerSendChannels)
        setBufferSize (peerSendBuffer, peerSendChannels, n);

    if (needsSize (monitorWorkBuffer, mainChannels, n))
        setBufferSize (monitorWorkBuffer, mainChannels, n);

    if (needsSize (sendWorkBuffer, sendChannels, n))
        setBufferSize (sendWorkBuffer, sendChannels, n);

    if (needsSize (inputWorkBuffer, sendTotal, n))
    {
        setBufferSize (inputWorkBuffer, sendTotal, n);
        setBufferSize (selfRecordBuffer, sendTotal, n);
    }

    const int fileBufferChannels = juce::jmax (fileChannels, mainChannels);
    if (needsSize (filePlaybackBuffer, fileBufferChannels, n))
        setBufferSize (filePlaybackBuffer, fileBufferChannels, n);

    for (auto* buffer : { &metronomeBuffer, &mainReverbBuffer, &inputReverbBuffer })
        if (needsSize (*buffer, mainChannels, n))
            setBufferSize (*buffer, mainChannels, n);

    if (silentBuffer.getNumSamples() < n)
    {
        setBufferSize (silentBuffer, 1, n);
        silentBuffer.clear();
    }

    // 10. A changed send layout reaches the peers: from the preparing thread at once (the
    // caller does it), from the audio thread through the send thread, which may set up codecs
    // and send the layout message.
    if (sendLayoutChanged)
        peerSendChannelsUpdatePending.store (true);

    // 11. What the audio callback compares with.
    maxBlockSamples = juce::jmax (maxBlockSamples, n);
    maxBufferChannels = juce::jmax (maxBufferChannels, mainChannels);
}


