// VelorinAudioProcessor: construction of both deliverables, the parameter set, the parameter
// reactions, the send formats, the reverb model switch and the transport rewind.
#include "EngineTestSupport.h"
#include "SoundboardChannelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using Access = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;

//==============================================================================
// Construction

TEST (EngineConstruction, FreshEngineOfEachDeliverableHasTheConstructionValues)
{
    // Both deliverables go through one body, and the flag app picks the expected value wherever
    // the two differ. The home folder and the engine are rebuilt on each pass, so nothing carries
    // over from the application to the plug-in.
    for (auto deliverable : { Deliverable::application, Deliverable::plugin })
    {
        SCOPED_TRACE (deliverable == Deliverable::application ? "application" : "plug-in");
        // The home is declared before the engine, so it is in place when the constructor looks up
        // its folders, and it outlives the engine because locals are destroyed in reverse order.
        TempHome home;
        auto p = makeEngine (deliverable);
        const bool app = deliverable == Deliverable::application;

        EXPECT_EQ (p->getName(), app ? "Quorvane" : "Quorvane Instrument");

        // Send formats.
        EXPECT_EQ (p->getNumberAudioCodecFormats(), 11);
        EXPECT_EQ (p->getDefaultAudioCodecFormat(), 8);
        EXPECT_EQ (p->getAudioCodecFormatInfo (8).name, "PCM 16 bit");

        // Metronome: tempo 100 and both clicks loaded.
        auto& metronome = Access::metronome (*p);
        EXPECT_EQ (metronome.tempo, 100.0);
        EXPECT_GT (metronome.beatSound.getNumSamples(), 0);
        EXPECT_GT (metronome.barSound.getNumSamples(), 0);
        EXPECT_EQ (paramValue (*p, P::paramMetTempo), 100.0f);

        // Reverb model MVerb; Freeverb settings derived from the mirrors.
        EXPECT_EQ (p->getMainReverbModel(), P::ReverbModelMVerb);
        EXPECT_EQ (paramValue (*p, P::paramMainReverbModel), 1.0f);
        const auto fv = Access::freeverbSettings (*p);
        // The size parameter starts at 0.15 and Freeverb's room size is 0.55 + 0.45 x size, so
        // 0.55 + 0.0675 = 0.6175. The size rows in MainReverbReactionsSetEachModel follow the same
        // line.
        EXPECT_NEAR (fv.roomSize, 0.6175f, 1e-6f);
        EXPECT_EQ (fv.damping, 0.5f);
        EXPECT_EQ (fv.wetLevel, 0.5f);
        EXPECT_EQ (fv.dryLevel, 0.0f);
        EXPECT_EQ (fv.width, 1.0f);
        EXPECT_EQ (fv.freezeMode, 0.0f);

        // The values that differ by deliverable, in the parameters and the mirrors.
        EXPECT_EQ (paramValue (*p, P::paramDry), app ? 0.0f : 1.0f);
        // The parameter and the engine's mirror are two separate stores. Both are checked, because
        // a default changed in one place alone would leave the engine running on a value that the
        // host does not show.
        EXPECT_EQ (Access::mirror (*p, P::paramDry), app ? 0.0 : 1.0);
        EXPECT_EQ (paramValue (*p, P::paramSendChannels), app ? 1.0f : 0.0f);
        EXPECT_EQ (p->getSendChannelsMode(), app ? 1 : 0);
        EXPECT_EQ (paramValue (*p, P::paramSyncMetToHost), app ? 0.0f : 1.0f);
        EXPECT_EQ (Access::mirror (*p, P::paramSyncMetToHost), app ? 0.0 : 1.0);

        // Input groups: none in use; each on its own input; gate and limiter defaults; the
        // limiter only in the application.
        EXPECT_EQ (Access::inputGroupCount (*p).load(), 0);
        for (int i = 0; i < P::maxInputGroups; ++i)
        {
            const auto& params = Access::inputGroup (*p, i).params;
            // ASSERT ends the test at the first wrong group, which avoids repeating the same
            // failure for up to maxInputGroups groups.
            ASSERT_EQ (params.channelStartIndex, i);
            ASSERT_EQ (params.numChannels, 1);
            ASSERT_EQ (params.limiterParams.enabled, app);
        }
        const auto& first = Access::inputGroup (*p, 0).params;
        EXPECT_EQ (first.expanderParams.thresholdDb, -60.0f);
        EXPECT_EQ (first.expanderParams.ratio, 2.0f);
        EXPECT_EQ (first.expanderParams.attackMs, 1.0f);
        EXPECT_EQ (first.expanderParams.releaseMs, 200.0f);
        EXPECT_EQ (first.limiterParams.thresholdDb, -1.0f);
        EXPECT_EQ (first.limiterParams.ratio, 4.0f);
        EXPECT_EQ (first.limiterParams.attackMs, 0.01f);
        EXPECT_EQ (first.limiterParams.releaseMs, 100.0f);
        EXPECT_FALSE (first.monitorDelayParams.enabled);
        // The automatic makeup gain makes up half the reduction of a 0 dB input:
        // 0.5 x (-threshold - |threshold| / ratio) = 0.5 x (16 - 16 / 2) = 4 dB.
        EXPECT_EQ (first.compressorParams.thresholdDb, -16.0f);
        EXPECT_EQ (first.compressorParams.ratio, 2.0f);
        EXPECT_FLOAT_EQ (first.compressorParams.makeupGainDb, 4.0f);

        // The special groups and the soundboard channel.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (Access::metronomeGroup (*p, i).params.name, "Metronome");
            EXPECT_EQ (Access::metronomeGroup (*p, i).params.numChannels, 1);
            EXPECT_EQ (Access::filePlaybackGroup (*p, i).params.name, "File Playback");
            EXPECT_EQ (Access::filePlaybackGroup (*p, i).params.numChannels, 2);
            EXPECT_EQ (p->getSoundboardChannelProcessor()->channelGroups[i].params.name, "Soundboard");
        }

        // Folders and the global state.
        EXPECT_EQ (p->getSupportDir(), home.supportDir());
        EXPECT_EQ (p->getDefaultRecordingDirectory().getLocalFile(), home.dir.getChildFile ("Music/Quorvane"));
        EXPECT_EQ (Access::lastBrowseDirectory (*p), home.dir.getChildFile ("Music/Quorvane").getFullPathName());
        EXPECT_TRUE (p->getGlobalState().hasType ("VelorinGlobalState"));
        EXPECT_EQ (p->getGlobalState().getNumChildren(), 0);
        EXPECT_TRUE (Access::firstStateLoadPending (*p));

        // Construction writes nothing.
        EXPECT_EQ (home.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (EngineConstruction, DefaultConstructorUsesTheWrapperTypeAndTheSupportFolderInHome)
{
    // The default constructor is given no support folder, so the temporary home has to exist first
    // for the engine to resolve its folder inside it.
    TempHome home;
    VelorinAudioProcessor p;   // no wrapper in a test program: the plug-in
    EXPECT_EQ (p.getDeliverable(), Deliverable::plugin);
    EXPECT_EQ (p.getName(), "Quorvane Instrument");
    EXPECT_EQ (p.getSupportDir(), home.supportDir());
}

TEST (EngineConstruction, GlobalStateIsReadOnlyFromAValidFile)
{
    // make receives the path of GlobalState.xml, where nothing exists yet, and puts something
    // there. children is the number of child nodes expected in the global state afterwards, with 0
    // meaning that the content was turned down and the state stayed empty.
    struct Case { const char* name; std::function<void (const juce::File&)> make; int children; };
    const Case cases[] = {
        { "valid", [] (const juce::File& f) {
              f.replaceWithText ("<VelorinGlobalState><BlockedAddresses><Address value=\"10.0.0.9\"/>"
                                 "</BlockedAddresses></VelorinGlobalState>"); }, 1 },
        { "not XML", [] (const juce::File& f) { f.replaceWithText ("<<< not xml"); }, 0 },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, 0 },
    };

    for (const auto& c : cases)
    {
        TempHome home;
        home.supportDir().createDirectory();
        // The file must be in place before makeEngine, because the test looks at what construction
        // alone has read from it.
        c.make (home.supportDir().getChildFile ("GlobalState.xml"));
        auto p = makeEngine (Deliverable::application);
        EXPECT_EQ (p->getGlobalState().getNumChildren(), c.children) << c.name;
        // The rejected cases have no BlockedAddresses node, so the lookup would yield an empty
        // string and the comparison would fail for the wrong reason.
        if (c.children > 0)
            EXPECT_EQ (p->getGlobalState().getChildWithName ("BlockedAddresses").getChild (0)["value"].toString(), "10.0.0.9");
    }
}

TEST (EngineConstruction, BusLayoutIsTwoEnabledStereoBusesAndSixteenDisabledAux)
{
    TempHome home;
    auto p = makeEngine (Deliverable::plugin);
    // Nine per direction is the main bus at index 0 plus eight aux buses at 1 to 8, which makes
    // the sixteen aux buses of the test's name when both directions are counted.
    ASSERT_EQ (p->getBusCount (true), 9);
    ASSERT_EQ (p->getBusCount (false), 9);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Main In");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Mix Out");
    for (int i = 1; i <= 8; ++i)
    {
        EXPECT_EQ (p->getBus (true, i)->getName(), "Aux " + juce::String (i) + " In");
        EXPECT_EQ (p->getBus (false, i)->getName(), "Aux " + juce::String (i) + " Out");
        EXPECT_FALSE (p->getBus (true, i)->isEnabled());
        EXPECT_FALSE (p->getBus (false, i)->isEnabled());
        EXPECT_EQ (p->getBus (true, i)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }
    // A disabled bus contributes no channels, so the total is the 2 of the main bus. With the
    // eight stereo aux buses enabled it would be 2 + 8 x 2 = 18.
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);

    // Every layout is accepted.
    auto layout = p->getBusesLayout();
    // getBusesLayout returns a copy, so these edits take effect through setBusesLayout, which
    // returns false when the processor turns a layout down. A mono input together with a
    // switched-off main output is an unusual pair, which makes it a useful probe.
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::mono();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::disabled();
    EXPECT_TRUE (p->setBusesLayout (layout));
}

//==============================================================================
// Send formats

TEST (EngineSendFormats, ListIsTheElevenFormatsInOrder)
{
    // The position of a row is the format's index, and that index is what the "defsendqual"
    // parameter stores. Reordering the list would therefore change what a stored number means: 8
    // is "PCM 16 bit" here and 4 is "96 kbps/ch". In the PCM rows bitDepth counts bytes, so 2
    // reads as 16 bit and 3 as 24 bit.
    struct Row { int codec, bitDepth, bitrate, complexity, signalType, minBlock; const char* name; };
    const Row rows[] = {
        { 1, 2, 16000, 10, 3002, 960, "16 kbps/ch" },   { 1, 2, 24000, 10, 3002, 480, "24 kbps/ch" },
        { 1, 2, 48000, 10, 3002, 240, "48 kbps/ch" },   { 1, 2, 64000, 10, 3002, 240, "64 kbps/ch" },
        { 1, 2, 96000, 10, 3002, 120, "96 kbps/ch" },   { 1, 2, 128000, 10, 3002, 120, "128 kbps/ch" },
        { 1, 2, 160000, 10, 3002, 120, "160 kbps/ch" }, { 1, 2, 256000, 10, 3002, 120, "256 kbps/ch" },
        { 0, 2, 0, 0, 0, 16, "PCM 16 bit" }, { 0, 3, 0, 0, 0, 16, "PCM 24 bit" }, { 0, 4, 0, 0, 0, 16, "PCM 32 bit float" },
    };

    TempHome home;
    auto p = makeEngine (Deliverable::application);
    // A differing count ends the test here, before the loop uses the row number as an index into
    // the engine's list.
    ASSERT_EQ (p->getNumberAudioCodecFormats(), (int) std::size (rows));
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto info = p->getAudioCodecFormatInfo (i);
        const auto& r = rows[i];
        EXPECT_EQ (info.codec, r.codec) << i;
        EXPECT_EQ (info.bitDepth, r.bitDepth) << i;
        EXPECT_EQ (info.bitrate, r.bitrate) << i;
        EXPECT_EQ (info.complexity, r.complexity) << i;
        EXPECT_EQ (info.signalType, r.signalType) << i;
        EXPECT_EQ (info.minPreferredBlockSize, r.minBlock) << i;
        EXPECT_EQ (info.name, r.name) << i;
    }

    // Out of range: a default entry, or the caller's record left as it was.
    EXPECT_TRUE (p->getAudioCodecFormatInfo (11).name.isEmpty());
    P::AudioCodecFormatInfo kept;
    kept.name = "kept";
    EXPECT_FALSE (p->getAudioCodecFormatInfo (-1, kept));
    EXPECT_EQ (kept.name, "kept");

    // This record is built by hand, as the list has no such entry. Just the byte count is set, the
    // codec stays at its default, and computeName turns 8 bytes into 64 bit.
    P::AudioCodecFormatInfo pcm64;
    pcm64.bitDepth = 8;
    pcm64.computeName();
    EXPECT_EQ (pcm64.name, "PCM 64 bit float");
}

TEST (EngineSendFormats, DefaultOutsideTheListMeansEntryFourAndTheParameterKeepsItsRange)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);

    // The parameter accepts 0 to 14 while the list ends at index 10, so 11 to 14 are legal values
    // without a format. The raw 14 is kept in the parameter and in the stored copy, and the
    // fallback to 4 is made when the format is asked for.
    setParam (*p, P::paramDefaultSendQual, 14.0f);
    EXPECT_EQ (paramValue (*p, P::paramDefaultSendQual), 14.0f);   // the range 0..14 stays
    EXPECT_EQ (Access::defaultSendQualStored (*p), 14);
    EXPECT_EQ (p->getDefaultAudioCodecFormat(), 4);

    // The setter is stricter than the parameter: 11 is the first index past the list and is
    // dropped, so the 14 set above remains.
    p->setDefaultAudioCodecFormat (11);                               // ignored
    EXPECT_EQ (paramValue (*p, P::paramDefaultSendQual), 14.0f);
    p->setDefaultAudioCodecFormat (4);
    // The getter answers 4 both before and after this call, first as the fallback and now as the
    // real setting. Reading the parameter itself is what shows that the setter wrote something.
    EXPECT_EQ (paramValue (*p, P::paramDefaultSendQual), 4.0f);
    EXPECT_EQ (p->getDefaultAudioCodecFormat(), 4);
    p->setDefaultAudioCodecFormat (10);
    EXPECT_EQ (p->getDefaultAudioCodecFormat(), 10);

    // The value 3 is the last choice, "Initial-Auto". The setter goes through the parameter, so
    // the host sees the change as well as the getter.
    p->setDefaultAutoNetbufMode (3);
    EXPECT_EQ (paramValue (*p, P::paramDefaultAutoNetbuf), 3.0f);
    EXPECT_EQ (p->getDefaultAutoNetbufMode(), 3);
}

TEST (EngineSendFormats, OutOfBoxDefaultsPickPcm16AndSilenceTheDryPath)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    // Dry level and format are first moved away from the application's own defaults, which are 0
    // and 8. Without this the checks below would pass even if the call did nothing.
    setParam (*p, P::paramDry, 0.8f);
    p->setDefaultAudioCodecFormat (2);

    p->qvnApplyOutOfBoxDefaults();

    // Entry 8 is the first PCM 16-bit format of the list.
    EXPECT_EQ (p->getDefaultAudioCodecFormat(), 8);
    EXPECT_EQ (paramValue (*p, P::paramDefaultSendQual), 8.0f);
    EXPECT_EQ (paramValue (*p, P::paramDry), 0.0f);
}

//==============================================================================
// The parameter set

namespace
{
enum class Kind { floatParam, boolParam, choiceParam, intParam };

// One expected parameter. The range limits and the two defaults are compared for each kind, step
// and skew just for float parameters, and choices just for choice parameters. In the other rows
// those fields are filled in but not tested.
struct ParamRow
{
    const char* id;
    const char* name;
    Kind kind;
    float min, max, step, skew;
    float appDefault, pluginDefault;
    // The default initialiser lets rows without choices end after pluginDefault.
    juce::StringArray choices = {};
};

// The row index is compared with the index in getParameters(), so a parameter added to or moved in
// the engine needs the same position here. Three rows have defaults that differ by deliverable:
// "dry", "sendchannels" and "syncMetHost". In the "sendchannels" row, for example, 1 and 0 mean
// "Send Mono" in the application and "Match # Inputs" in the plug-in.
std::vector<ParamRow> hostOrderTable()
{
    const auto F = Kind::floatParam, B = Kind::boolParam, C = Kind::choiceParam, I = Kind::intParam;
    return {
        { "ingain", "In Gain", F, 0, 4, 0, 0.33f, 1, 1 },
        { "inmonmonopan", "In Pan", F, -1, 1, 0, 1, 0, 0 },
        { "inmonpan1", "In Pan 1", F, -1, 1, 0, 1, -1, -1 },
        { "inmonpan2", "In Pan 2", F, -1, 1, 0, 1, 1, 1 },
        { "dry", "Dry Level", F, 0, 1, 0, 0.5f, 0, 1 },
        { "wet", "Output Level", F, 0, 2, 0, 0.5f, 1, 1 },
        { "defnetbuf", "Default Jitter Buffer Time", F, 0, 1, 0.001f, 0.5f, 0.001f, 0.001f },
        { "sendchannels", "Send Channels", C, 0, 2, 1, 1, 1, 0, { "Match # Inputs", "Send Mono", "Send Stereo" } },
        { "metenabled", "Metronome Enabled", B, 0, 1, 1, 1, 0, 0 },
        { "sendmetaudio", "Send Metronome Audio", B, 0, 1, 1, 1, 0, 0 },
        { "metgain", "Metronome Gain", F, 0, 1, 0, 0.5f, 0.5f, 0.5f },
        { "mettempo", "Metronome Tempo", F, 10, 400, 1, 0.5f, 100, 100 },
        { "sendfileaudio", "Send Playback Audio", B, 0, 1, 1, 1, 0, 0 },
        { "sendsoundboardaudio", "Send Soundboard Audio", B, 0, 1, 1, 1, 0, 0 },
        { "hearlatencytest", "Hear Latency Test", B, 0, 1, 1, 1, 0, 0 },
        { "metisrecorded", "Record Metronome to File", B, 0, 1, 1, 1, 1, 1 },
        { "mainreverbenabled", "Main Reverb Enabled", B, 0, 1, 1, 1, 0, 0 },
        { "nmainreverblevel", "Main Reverb Level", F, 0, 1, 0, 0.4f, 1, 1 },
        { "mainreverbsize", "Main Reverb Size", F, 0, 1, 0, 1, 0.15f, 0.15f },
        { "mainreverbdamp", "Main Reverb Damping", F, 0, 1, 0, 1, 0.5f, 0.5f },
        { "mainreverbpredelay", "Pre-Delay Time", F, 0, 100, 1, 1, 20, 20 },
        { "mainreverbmodel", "Main Reverb Model", C, 0, 2, 1, 1, 1, 1, { "Freeverb", "MVerb", "Zita" } },
        { "mastsendmute", "Main Send Mute", B, 0, 1, 1, 1, 0, 0 },
        { "mastrecvmute", "Main Receive Mute", B, 0, 1, 1, 1, 0, 0 },
        { "mastinmute", "Main In Mute", B, 0, 1, 1, 1, 0, 0 },
        { "mastmonsolo", "Main Monitor Solo", B, 0, 1, 1, 1, 0, 0 },
        { "defnetauto", "Def Auto Net Buffer Mode", C, 0, 3, 1, 1, 2, 2, { "Off", "Auto-Increase", "Auto-Full", "Initial-Auto" } },
        { "defsendqual", "Def Send Format", I, 0, 14, 1, 1, 8, 8 },
        { "dynamicresampling", "Dynamic Resampling", B, 0, 1, 1, 1, 0, 0 },
        { "reconnectlast", "Reconnect Last", B, 0, 1, 1, 1, 0, 0 },
        { "defPeerLevel", "Default User Level", F, 0, 1, 0, 0.5f, 1, 1 },
        { "syncMetHost", "Sync to Host", B, 0, 1, 1, 1, 0, 1 },
        { "inreverblevel", "Input Reverb Level", F, 0, 1, 0, 0.4f, 1, 1 },
        { "inreverbsize", "Input Reverb Size", F, 0, 1, 0, 1, 0.15f, 0.15f },
        { "inreverbdamp", "Input Reverb Damping", F, 0, 1, 0, 1, 0.5f, 0.5f },
        { "inreverbpredelay", "Input Reverb Pre-Delay Time", F, 0, 100, 1, 1, 20, 20 },
        { "syncMetFile", "Sync Met to File Playback", B, 0, 1, 1, 1, 0, 0 },
    };
}
} // namespace

TEST (EngineParameters, EveryParameterInHostOrderWithItsIdRangeAndDefault)
{
    const auto table = hostOrderTable();
    // The loop below indexes the table up to numParameters, so a table of another length has to
    // end the test first.
    ASSERT_EQ ((int) table.size(), P::numParameters);

    for (auto deliverable : { Deliverable::application, Deliverable::plugin })
    {
        TempHome home;
        auto p = makeEngine (deliverable);
        const bool app = deliverable == Deliverable::application;
        const auto& params = p->getParameters();
        ASSERT_EQ (params.size(), P::numParameters);

        for (int i = 0; i < P::numParameters; ++i)
        {
            const auto& row = table[(size_t) i];
            SCOPED_TRACE (row.id);
            // getParameters() hands out base-class pointers, while the identifier, the version
            // hint and the range belong to RangedAudioParameter. A null result would be
            // dereferenced on the following lines, hence the ASSERT after it.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
            ASSERT_NE (ranged, nullptr);
            EXPECT_EQ (ranged->getParameterID(), row.id);
            EXPECT_EQ (ranged->getName (100), row.name);
            EXPECT_EQ (ranged->getVersionHint(), 1);
            EXPECT_TRUE (ranged->isAutomatable());
            EXPECT_FALSE (ranged->isMetaParameter());
            EXPECT_TRUE (ranged->getLabel().isEmpty());

            const auto& range = ranged->getNormalisableRange();
            EXPECT_FLOAT_EQ (range.start, row.min);
            EXPECT_FLOAT_EQ (range.end, row.max);

            const float expectedDefault = app ? row.appDefault : row.pluginDefault;
            // The default is checked in three places: the one declared to the host, the
            // parameter's current value and the engine's mirror. The declared one is normalised to
            // 0..1 and has to be converted back. With a skewed range that conversion rounds, which
            // is why a small tolerance is allowed.
            EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), expectedDefault, 1e-6f);
            EXPECT_NEAR (paramValue (*p, row.id), expectedDefault, 1e-6f);
            EXPECT_NEAR (Access::mirror (*p, row.id), expectedDefault, 1e-6) << "mirror";

            // The concrete class decides how a host presents the parameter, so a switch turned
            // into a float with range 0..1 has to fail even though its limits and default would
            // match.
            switch (row.kind)
            {
                case Kind::floatParam:
                    ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                    EXPECT_FLOAT_EQ (range.interval, row.step);
                    EXPECT_FLOAT_EQ (range.skew, row.skew);
                    EXPECT_FALSE (range.symmetricSkew);
                    break;
                case Kind::boolParam:
                    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                    break;
                case Kind::choiceParam:
                    // The next line dereferences the same cast, so a wrong type must end the test
                    // here.
                    ASSERT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr);
                    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (ranged)->choices, row.choices);
                    break;
                case Kind::intParam:
                    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr);
                    break;
            }
        }

        EXPECT_EQ (p->getValueTreeState().state.getType().toString(), "VelorinOvO");
        // The engine has an identifier constant for a buffer time, but no parameter is registered
        // under it, and the lookup returns null.
        EXPECT_EQ (p->getValueTreeState().getParameter (P::paramBufferTime), nullptr);
    }
}

TEST (EngineParameters, FloatParametersShowAndReadTheirTextForms)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    // Takes a value in the parameter's own unit, normalises it as getText requires, and returns
    // the text a host would show, cut at 20 characters.
    auto text = [&] (const juce::String& id, float plain)
    {
        auto* param = p->getValueTreeState().getParameter (id);
        return param->getText (param->convertTo0to1 (plain), 20);
    };
    // The parameter holds a linear gain and the text shows decibels: 20 x log10(4) = 12.04, shown
    // as +12.0. A gain of 1 gives 0 dB, and a gain of 0 has no finite level and shows as -INF.
    EXPECT_EQ (text (P::paramInGain, 4.0f), "+12.0 dB");
    EXPECT_EQ (text (P::paramWet, 1.0f), "+0.0 dB");
    EXPECT_EQ (text (P::paramDry, 0.0f), "-INF dB");
    EXPECT_EQ (text (P::paramInMonitorMonoPan, -0.3f), "30% L");
    // Percentages are cut off, not rounded: 0.157 is 15.7 % and shows as 15 %.
    EXPECT_EQ (text (P::paramMainReverbSize, 0.157f), "15 %");
    EXPECT_EQ (text (P::paramMainReverbPreDelay, 20.0f), "20 ms");
    // Despite the Ms in the constant's name the value is in seconds, so 0.001 shows as 1 ms. The
    // text "25" read further down is taken as milliseconds and gives 0.025.
    EXPECT_EQ (text (P::paramDefaultNetbufMs, 0.001f), "1 ms");
    EXPECT_EQ (text (P::paramMetTempo, 100.0f), "100 bpm");

    // Text that is NaN or +inf leaves the parameter where it is; "-INF" is silence.
    auto* wet = p->getValueTreeState().getParameter (P::paramWet);
    // getValueForText returns a normalised value and does not set the parameter. Text that cannot
    // be used yields the current value, so a known one, different from the default 1, is set first
    // to make that visible.
    setParam (*p, P::paramWet, 0.5f);
    EXPECT_FLOAT_EQ (wet->convertFrom0to1 (wet->getValueForText ("nan")), 0.5f);
    EXPECT_FLOAT_EQ (wet->convertFrom0to1 (wet->getValueForText ("inf dB")), 0.5f);
    EXPECT_FLOAT_EQ (wet->convertFrom0to1 (wet->getValueForText ("-INF dB")), 0.0f);
    // A bare number is read as decibels: 10^(-6 / 20) = 0.501.
    EXPECT_NEAR (wet->convertFrom0to1 (wet->getValueForText ("-6")), 0.501f, 1e-3f);
    auto* buffer = p->getValueTreeState().getParameter (P::paramDefaultNetbufMs);
    EXPECT_NEAR (buffer->convertFrom0to1 (buffer->getValueForText ("25")), 0.025f, 1e-6f);
}

//==============================================================================
// Parameter reactions

TEST (EngineParameters, EachParameterReachesItsMirror)
{
    // Each value differs from the application's default, so a mirror that does not follow its
    // parameter shows up as a failure. The two numbers are equal except in the "ingain" row, where
    // the mirror is expected to stay at its default of 1 while the parameter goes to 3.
    struct Row { const juce::String& id; float value; double mirror; };
    const Row rows[] = {
        { P::paramDry, 0.25f, 0.25 },             { P::paramWet, 1.5f, 1.5 },
        { P::paramInMonitorMonoPan, 0.4f, 0.4 },  { P::paramInMonitorPan1, -0.2f, -0.2 },
        { P::paramInMonitorPan2, 0.3f, 0.3 },     { P::paramDefaultNetbufMs, 0.25f, 0.25 },
        { P::paramSendChannels, 2.0f, 2.0 },      { P::paramMetEnabled, 1.0f, 1.0 },
        { P::paramSendMetAudio, 1.0f, 1.0 },      { P::paramMetGain, 0.75f, 0.75 },
        { P::paramMetTempo, 133.0f, 133.0 },      { P::paramSendFileAudio, 1.0f, 1.0 },
        { P::paramSendSoundboardAudio, 1.0f, 1.0 }, { P::paramHearLatencyTest, 1.0f, 1.0 },
        { P::paramMetIsRecorded, 0.0f, 0.0 },     { P::paramMainReverbEnabled, 1.0f, 1.0 },
        { P::paramMainReverbLevel, 0.6f, 0.6 },   { P::paramMainReverbSize, 0.7f, 0.7 },
        { P::paramMainReverbDamping, 0.2f, 0.2 }, { P::paramMainReverbPreDelay, 55.0f, 55.0 },
        { P::paramMainReverbModel, 2.0f, 2.0 },   { P::paramMainSendMute, 1.0f, 1.0 },
        { P::paramMainRecvMute, 1.0f, 1.0 },      { P::paramMainInMute, 1.0f, 1.0 },
        { P::paramMainMonitorSolo, 1.0f, 1.0 },   { P::paramDefaultAutoNetbuf, 3.0f, 3.0 },
        { P::paramDefaultSendQual, 9.0f, 9.0 },   { P::paramDynamicResampling, 1.0f, 1.0 },
        { P::paramAutoReconnectLast, 1.0f, 1.0 }, { P::paramDefaultPeerLevel, 0.3f, 0.3 },
        { P::paramSyncMetToHost, 1.0f, 1.0 },     { P::paramSyncMetToFilePlayback, 1.0f, 1.0 },
        { P::paramInputReverbLevel, 0.1f, 0.1 },  { P::paramInputReverbSize, 0.9f, 0.9 },
        { P::paramInputReverbDamping, 0.8f, 0.8 }, { P::paramInputReverbPreDelay, 70.0f, 70.0 },
        { P::paramInGain, 3.0f, 1.0 },            // "ingain" changes nothing in the engine
    };

    TempHome home;
    auto p = makeEngine (Deliverable::application);
    for (const auto& row : rows)
    {
        setParam (*p, row.id, row.value);
        // The value passes through the normalised form and back, with skew and step applied on the
        // way, so the comparison allows a small difference.
        EXPECT_NEAR (Access::mirror (*p, row.id), row.mirror, 1e-3) << row.id;
    }

    // The in-monitor pans also reach the first input group.
    const auto& first = Access::inputGroup (*p, 0).params;
    EXPECT_FLOAT_EQ (first.pan[0], 0.4f);
    EXPECT_FLOAT_EQ (first.pan1, -0.2f);
    EXPECT_FLOAT_EQ (first.pan2, 0.3f);
}

TEST (EngineParameters, IntegerCopiesAreTruncatedAndBadValuesRefused)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);

    // parameterChanged is called directly, because a value set through the choice parameter would
    // be snapped to a whole step first. The fraction shows that the integer copy is cut off: 1.9
    // becomes 1, where rounding would give 2.
    p->parameterChanged (P::paramSendChannels, 1.9f);
    EXPECT_EQ (p->getSendChannelsMode(), 1);

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (float v : bad)
    {
        p->parameterChanged (P::paramMainReverbSize, v);
        p->parameterChanged (P::paramSendChannels, v);
        EXPECT_FLOAT_EQ ((float) Access::mirror (*p, P::paramMainReverbSize), 0.15f);
        EXPECT_EQ (p->getSendChannelsMode(), 1);
        // 0.5 is the plate's own starting size. A reaction to the default 0.15 would have set 0.45
        // + 0.5 x 0.15 = 0.525, so the exact 0.5 shows that no size reaction has run since
        // construction.
        EXPECT_EQ (Access::mainPlate (*p).getSize(), 0.5f);   // the plate was not touched either
    }

    // A NaN stored in the parameter itself is refused, and the parameter is set back to its
    // last good value from the message thread.
    auto* dry = p->getValueTreeState().getParameter (P::paramDry);
    setParam (*p, P::paramDry, 0.3f);
    // This goes through the parameter itself, unlike the direct calls above, so the NaN can settle
    // in the parameter while the mirror refuses it. The mirror is then the source of the last good
    // value.
    dry->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ ((float) Access::mirror (*p, P::paramDry), 0.3f);
    // The repair is queued for the message thread, so the parameter can be relied on again once
    // the queue has been worked off.
    pumpMessages();
    EXPECT_NEAR (paramValue (*p, P::paramDry), 0.3f, 1e-6f);
    EXPECT_TRUE (std::isfinite (dry->getValue()));

    // Unknown identifiers change nothing.
    p->parameterChanged ("buffertime", 5.0f);
    p->parameterChanged ("nonsense", 5.0f);
}

TEST (EngineParameters, StoredValuesThatAreNaNOrPlusInfinityAreRefused)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    // These values differ from the defaults, so the checks at the end can tell "kept the current
    // value" apart from "fell back to the default".
    setParam (*p, P::paramDry, 0.3f);
    setParam (*p, P::paramWet, 1.2f);
    setParam (*p, P::paramMetGain, 0.7f);
    setParam (*p, P::paramMainReverbSize, 0.4f);

    auto& state = p->getValueTreeState();
    // copyState gives a separate tree, so the edits below do not touch the live parameters until
    // replaceState.
    auto stored = state.copyState();
    // The state holds one child per parameter, found by its "id" property, with the plain value
    // under "value".
    auto setStored = [&stored] (const juce::String& id, const juce::var& value)
    {
        stored.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
    };
    setStored (P::paramDry, std::numeric_limits<double>::quiet_NaN());
    setStored (P::paramWet, "inf");                  // as XML text holds it
    setStored (P::paramMetGain, "-inf");             // a level of -INF is silence
    setStored (P::paramMainReverbSize, 0.9);         // a good value is taken

    // The count covers the NaN and the "inf", while "-inf" and 0.9 are accepted. The tree is
    // corrected in place, and this has to come before replaceState, which would otherwise pass the
    // bad values on to the parameters.
    EXPECT_EQ (p->replaceUnacceptableParameterValues (stored), 2);
    state.replaceState (stored);

    // The refused entries were replaced by the values in force, 0.3 and 1.2, and not by the
    // defaults 0 and 1.
    EXPECT_FLOAT_EQ (paramValue (*p, P::paramDry), 0.3f);
    EXPECT_FLOAT_EQ ((float) Access::mirror (*p, P::paramDry), 0.3f);
    EXPECT_FLOAT_EQ (paramValue (*p, P::paramWet), 1.2f);
    // Minus infinity ends at the lower limit of the range, which is 0 for this gain.
    EXPECT_FLOAT_EQ (paramValue (*p, P::paramMetGain), 0.0f);
    EXPECT_FLOAT_EQ ((float) Access::mirror (*p, P::paramMainReverbSize), 0.9f);
}

TEST (EngineParameters, MainReverbReactionsSetEachModel)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    auto& zita = Access::zita (*p);
    auto& plate = Access::mainPlate (*p);
    // This is a reference to the engine's own flag, not a copy. It is cleared before a reaction
    // and read afterwards, so a flag left over from an earlier step cannot make a check pass.
    auto& changed = Access::reverbSettingsChanged (*p);
    using Z = TeskAudio::ZitaReverb::Control;

    // Freeverb's wet level is 0.35 x level and the plate's gain is 0.8 x level, so level 2 would
    // give 1.6 and is limited to 1. Zita works in decibels, with 6 dB at level 1. Doubling the
    // level adds 20 x log10(2) = 6.0206 dB, and level 0 stops at -70 dB where the logarithm has no
    // finite value.
    struct LevelRow { float level; float zitaDb; float plateGain; float freeverbWet; };
    for (const auto& r : { LevelRow { 0.0f, -70.0f, 0.0f, 0.0f }, LevelRow { 1.0f, 6.0f, 0.8f, 0.35f },
                           LevelRow { 2.0f, 12.0206f, 1.0f /* plate gain is limited to 1 */, 0.7f } })
    {
        changed = false;
        // Level 2 lies outside the parameter's range of 0..1, so it can reach the reaction just by
        // a direct call.
        p->parameterChanged (P::paramMainReverbLevel, r.level);
        EXPECT_NEAR (zita.getControl (Z::outputLevel), r.zitaDb, 1e-3f) << r.level;
        EXPECT_NEAR (plate.getGain(), r.plateGain, 1e-6f) << r.level;
        EXPECT_NEAR (Access::freeverbSettings (*p).wetLevel, r.freeverbWet, 1e-6f) << r.level;
        EXPECT_TRUE (changed);
    }

    // The results are linear in size: decay time 1 + 7 x size, Freeverb room 0.55 + 0.45 x size,
    // plate size and decay 0.45 + 0.5 x size. Size 0.5 gives 4.5, 0.775 and 0.7. It stands last on
    // purpose of order: the final check of this test expects the main plate to be at 0.7.
    struct SizeRow { float size; float rt60; float freeverbSize; float plateSize; };
    for (const auto& r : { SizeRow { 0.0f, 1.0f, 0.55f, 0.45f }, SizeRow { 1.0f, 8.0f, 1.0f, 0.95f },
                           SizeRow { 0.5f, 4.5f, 0.775f, 0.7f } })
    {
        changed = false;
        p->parameterChanged (P::paramMainReverbSize, r.size);
        EXPECT_NEAR (zita.getControl (Z::lowRt60), r.rt60, 1e-5f);
        EXPECT_NEAR (zita.getControl (Z::midRt60), r.rt60, 1e-5f);
        EXPECT_NEAR (Access::freeverbSettings (*p).roomSize, r.freeverbSize, 1e-6f);
        EXPECT_NEAR (plate.getSize(), r.plateSize, 1e-6f);
        EXPECT_NEAR (plate.getDecay(), r.plateSize, 1e-6f);
        EXPECT_TRUE (changed);
    }

    changed = false;
    p->parameterChanged (P::paramMainReverbDamping, 0.25f);
    // More damping lowers both figures. At 0.25 Zita gets 23520 - 5505 = 18015 and the plate 1 -
    // 0.2125 = 0.7875. At full damping they reach 1500 and 0.15, and the input reverb below is
    // checked at that end.
    EXPECT_NEAR (zita.getControl (Z::hfDamping), 23520.0f - 22020.0f * 0.25f, 1e-2f);
    EXPECT_NEAR (plate.getDampingFrequency(), 1.0f - 0.85f * 0.25f, 1e-6f);
    EXPECT_EQ (Access::freeverbSettings (*p).damping, 0.25f);
    EXPECT_TRUE (changed);

    // The pre-delay: Zita clamped to 0..100 ms, the plate as a share of its 200 ms; Freeverb
    // has none, so the settings are not marked changed.
    changed = false;
    p->parameterChanged (P::paramMainReverbPreDelay, 40.0f);
    EXPECT_EQ (zita.getControl (Z::inDelay), 40.0f);
    // 40 ms of the plate's 200 ms is 0.2. The 100 ms given to the input reverb below is 0.5 by the
    // same rule.
    EXPECT_NEAR (plate.getPreDelay(), 0.2f, 1e-6f);
    p->parameterChanged (P::paramMainReverbPreDelay, 150.0f);
    EXPECT_EQ (zita.getControl (Z::inDelay), 100.0f);
    EXPECT_FALSE (changed);

    // The input reverb takes only its own parameters.
    auto& input = Access::inputPlate (*p);
    // The input plate follows the same formulas as the main one: size 1 gives 0.95, level 0.5
    // gives 0.4 and damping 1 gives 0.15.
    p->parameterChanged (P::paramInputReverbSize, 1.0f);
    p->parameterChanged (P::paramInputReverbLevel, 0.5f);
    p->parameterChanged (P::paramInputReverbDamping, 1.0f);
    p->parameterChanged (P::paramInputReverbPreDelay, 100.0f);
    EXPECT_NEAR (input.getSize(), 0.95f, 1e-6f);
    EXPECT_NEAR (input.getDecay(), 0.95f, 1e-6f);
    EXPECT_NEAR (input.getGain(), 0.4f, 1e-6f);
    EXPECT_NEAR (input.getDampingFrequency(), 0.15f, 1e-6f);
    EXPECT_NEAR (input.getPreDelay(), 0.5f, 1e-6f);
    // The main plate keeps the 0.7 from the last size row, which shows that the input reverb's
    // size did not spill over into it.
    EXPECT_NEAR (plate.getSize(), 0.7f, 1e-6f);
}

TEST (EngineParameters, SetMainReverbModelZitaLeavesParameterMirrorAndFlag)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    // The flag is cleared so that a raised flag below can come just from the model switch.
    Access::reverbSettingsChanged (*p) = false;

    p->setMainReverbModel (P::ReverbModelZita);

    auto* model = p->getValueTreeState().getParameter (P::paramMainReverbModel);
    // The text comes from the parameter's choice list and the number from the engine's enum, so
    // this check and the next tie the two orders together: Freeverb 0, MVerb 1, Zita 2.
    EXPECT_EQ (model->getCurrentValueAsText(), "Zita");
    EXPECT_EQ (paramValue (*p, P::paramMainReverbModel), 2.0f);
    EXPECT_EQ (p->getMainReverbModel(), P::ReverbModelZita);
    EXPECT_TRUE (Access::reverbSettingsChanged (*p).load());

    // Every path the engine sets is registered in the Zita reverb's map.
    const auto& map = Access::zita (*p).getControlMap();
    for (const char* path : { "/Zita_Rev1/Output/Dry/Wet_Mix", "/Zita_Rev1/Output/Level",
                              "/Zita_Rev1/Input/In_Delay",
                              "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Low_RT60",
                              "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Mid_RT60",
                              "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/HF_Damping" })
        EXPECT_NE (map.getZone (path), nullptr) << path;

    p->setMainReverbModel (P::ReverbModelFreeverb);
    EXPECT_EQ (model->getCurrentValueAsText(), "Freeverb");
    EXPECT_EQ (p->getMainReverbModel(), P::ReverbModelFreeverb);

    p->setMainReverbEnabled (true);
    EXPECT_EQ (paramValue (*p, P::paramMainReverbEnabled), 1.0f);
    EXPECT_TRUE (p->getMainReverbEnabled());
    p->setMainReverbEnabled (false);
    EXPECT_EQ (paramValue (*p, P::paramMainReverbEnabled), 0.0f);
}

TEST (EngineParameters, MainSoloSetsAnythingSoloed)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    // No other solo is set in a fresh engine, so the flag follows this switch alone and drops
    // again when it is turned off.
    setParam (*p, P::paramMainMonitorSolo, 1.0f);
    EXPECT_TRUE (Access::anythingSoloed (*p));
    setParam (*p, P::paramMainMonitorSolo, 0.0f);
    EXPECT_FALSE (Access::anythingSoloed (*p));
}

namespace
{
/** Records on which thread, and with what, the peer reactions run. */
struct RecordingEngine : VelorinAudioProcessor
{
    // While the base constructor runs, virtual calls do not reach the overrides below. Reactions
    // during construction are therefore not recorded, and calls starts out empty.
    RecordingEngine() : VelorinAudioProcessor (options()) {}

    // This is static because it runs to build the base class argument, before the object itself
    // exists.
    static ConstructionOptions options()
    {
        ConstructionOptions o;
        o.deliverable = Deliverable::application;
        return o;
    }

    // value has a meaning for the two mutes. For "channels" it just says whether the mode is other
    // than 0, and for "format" it is a constant true.
    struct Call { std::string what; bool value; bool onMessageThread; };
    // The list has no lock. It relies on the tests joining their helper thread before they read it
    // or pump messages.
    std::vector<Call> calls;

    // The overrides replace the peer work and do not call the base versions, so the test needs no
    // connected peers and sees the calls in the order they arrive.
    void applyMainSendMute (bool muted) override { note ("send", muted); }
    void applyMainRecvMute (bool muted) override { note ("recv", muted); }
    void applySendChannelsMode (int mode) override { note ("channels", mode != 0); }
    void applyDefaultSendFormatToAllPeers (int) override { note ("format", true); }

    void note (const char* what, bool value)
    {
        // This asks whether the caller is on the message thread without creating a message manager
        // when there is none.
        calls.push_back ({ what, value, juce::MessageManager::existsAndIsCurrentThread() });
    }
};
} // namespace

TEST (EngineParameters, PeerReactionsFromOtherThreadsRunOnTheMessageThread)
{
    TempHome home;
    RecordingEngine p;

    // On the message thread the reaction runs at once.
    setParam (p, P::paramMainSendMute, 1.0f);
    ASSERT_EQ (p.calls.size(), 1u);
    EXPECT_EQ (p.calls[0].what, "send");
    EXPECT_TRUE (p.calls[0].value);
    p.calls.clear();

    // Host automation on the audio thread, the send thread releasing the temporary mute: the
    // mirror follows at once, the peer work waits for the message thread.
    std::thread other ([&p]
    {
        setParam (p, P::paramMainSendMute, 0.0f);
        setParam (p, P::paramMainRecvMute, 1.0f);
        setParam (p, P::paramSendChannels, 2.0f);
    });
    // The main thread is the message thread here. It is blocked in join and has not pumped yet, so
    // an empty list means both that nothing ran on the other thread and that the queued work is
    // waiting.
    other.join();
    EXPECT_TRUE (p.calls.empty());
    EXPECT_FALSE (p.getValueTreeState().getRawParameterValue (P::paramMainSendMute)->load() > 0.5f);

    pumpMessages();
    ASSERT_EQ (p.calls.size(), 3u);
    for (const auto& call : p.calls)
        EXPECT_TRUE (call.onMessageThread) << call.what;
    // The waiting reactions run in the order of the changes and with the values set by the other
    // thread: send off, receive on, then the channel mode.
    EXPECT_EQ (p.calls[0].what, "send");
    EXPECT_FALSE (p.calls[0].value);
    EXPECT_EQ (p.calls[1].what, "recv");
    EXPECT_TRUE (p.calls[1].value);
    EXPECT_EQ (p.calls[2].what, "channels");
    p.calls.clear();

    // A mute switched on and off again before the message thread saw it leaves the peers alone.
    std::thread toggle ([&p]
    {
        setParam (p, P::paramMainRecvMute, 0.0f);
        setParam (p, P::paramMainRecvMute, 1.0f);
        setParam (p, P::paramMainSendMute, 1.0f);
        setParam (p, P::paramMainSendMute, 0.0f);
    });
    toggle.join();
    pumpMessages();
    EXPECT_TRUE (p.calls.empty());

    // "defsendqual" reaches the peers only with the option to change the format for all.
    setParam (p, P::paramDefaultSendQual, 3.0f);
    EXPECT_TRUE (p.calls.empty());
    // The format set to 3 before the option is not sent afterwards. One call is recorded in total,
    // and it comes from the change to 5.
    Access::setChangeQualForAll (p, true);
    setParam (p, P::paramDefaultSendQual, 5.0f);
    ASSERT_EQ (p.calls.size(), 1u);
    EXPECT_EQ (p.calls[0].what, "format");
}

//==============================================================================
// The file-playback transport

TEST (EngineTransport, StoppingAtTheEndRewindsStoppingInTheMiddleDoesNot)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    juce::AudioBuffer<float> audio (2, 48000);   // one second
    // A new AudioBuffer does not zero its samples, so they are cleared before use.
    audio.clear();
    // false makes the source refer to the buffer without copying it, so audio has to outlive
    // memory, which the order of declaration ensures.
    juce::MemoryAudioSource memory (audio, false);
    auto& transport = p->getTransportSource();
    // With a read-ahead of 0 and no thread the transport reads the source directly, so positions
    // do not depend on background buffering. The source rate equals the rate prepared below, so
    // one second is 48000 samples on both sides.
    transport.setSource (&memory, 0, nullptr, 48000.0);
    // setPosition converts seconds with the prepared sample rate and has no effect before one is
    // known, so this must come before the first position is set.
    transport.prepareToPlay (512, 48000.0);

    transport.setPosition (0.5);
    // The callback is called by hand, as the transport would on a state change. Playback was never
    // started, so the engine sees a stopped transport and the position alone decides whether it
    // rewinds.
    p->changeListenerCallback (&transport);
    EXPECT_NEAR (transport.getCurrentPosition(), 0.5, 1e-3);

    // 1.0 s is sample 48000, the full length of the source, so the transport counts as having
    // reached its end.
    transport.setPosition (1.0);
    p->changeListenerCallback (&transport);
    EXPECT_NEAR (transport.getCurrentPosition(), 0.0, 1e-9);

    // Another broadcaster is ignored.
    transport.setPosition (1.0);
    juce::ChangeBroadcaster other;
    p->changeListenerCallback (&other);
    EXPECT_NEAR (transport.getCurrentPosition(), 1.0, 1e-3);

    // The transport belongs to the engine and holds a plain pointer to memory. As memory is
    // declared after the engine it is destroyed first, so it must be detached before the test
    // ends.
    transport.setSource (nullptr);
}
