// Tests of recording and file playback: the files a recording makes for each option set and
// their names, the format by option and by extension, FLAC above eight channels, exact file
// lengths, the error texts, an earlier file replaced only once the new one is complete, and
// loading WAV, FLAC and Ogg files into the playback transport.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using TA = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;

namespace
{
// The block size the engine is prepared with and the length of each buffer fed, so expected file
// lengths are multiples of 256.
constexpr int block = 256;

/** Every file under the folder, as paths relative to it, sorted. */
juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    // The search order of a folder is not fixed, so sorting makes lists comparable. The sort is
    // case-sensitive by character code: '-' comes before '.', which puts self-SELF-Vox.wav ahead
    // of self-SELF.wav.
    names.sort (false);
    return names;
}

/** The frames and channels of an audio file, read back with the framework's readers. */
struct FileInfo
{
    // -1 marks a file that could not be read, as distinct from a readable file with 0 frames.
    juce::int64 frames = -1;
    int channels = 0;
    juce::String format;
};
// A format is tried only if it accepts the file's extension, and its reader must then accept the
// content. A WAV stream under a .flac name would therefore give the default FileInfo and not "WAV
// file".
FileInfo infoOf (const juce::File& file)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (file));
    if (r == nullptr)
        return {};
    return { r->lengthInSamples, (int) r->numChannels, r->getFormatName() };
}

void runBlocks (P& p, int blocks)
{
    // processBlock works in place, input and output sharing one buffer, so it needs room for
    // whichever side has more channels.
    const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        // The inputs are refilled for each block because processBlock may have left its output
        // there. The phase runs on across blocks: block 1 starts at sine position 256, so the tone
        // has no jump at block edges.
        for (int c = 0; c < p.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.1f * (float) std::sin (0.05 * (k * block + i)));
        p.processBlock (buffer, midi);
    }
}

/** A short audio file of the given format written by the framework, for loading. */
juce::File makeAudioFile (const juce::File& dir, juce::AudioFormat& format, const juce::String& name, int channels)
{
    const auto file = dir.getChildFile (name);
    // FileOutputStream opens an existing file at its end, so an old file must go first or the new
    // audio would be appended to it.
    file.deleteFile();
    juce::AudioBuffer<float> data (channels, 4800);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < data.getNumSamples(); ++i)
            data.setSample (c, i, 0.2f * (float) std::sin (0.03 * i * (c + 1)));
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), 48000.0,
                                                                        (unsigned int) channels, 16, {}, 0));
    // The empty File returned here fails the caller's existsAsFile() check.
    if (w == nullptr)
        return {};
    // The writer is destroyed on return, which finishes the file before the caller opens it.
    w->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
    return file;
}
} // namespace

class Recording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = makePrepared (48000.0, block);
        folder = home.dir.getChildFile ("recordings");
        ASSERT_TRUE (folder.createDirectory());
    }
    // Sets options and format before each start, since the engine reads them as its defaults. The
    // options are bits that can be combined: 1 the mix, 2 the own input groups, 4 the mix-minus, 8
    // one file per peer. On success mainFile holds the file the engine names as the main one.
    bool start (const juce::String& name, int options, int format)
    {
        engine->setDefaultRecordingOptions (options);
        engine->setDefaultRecordingFormat (format);
        return engine->startRecordingToFile (juce::URL (folder), name, mainFile);
    }
    // Members are destroyed in reverse order, so the engine goes before the temporary home its
    // recordings lie in.
    TempHome home;
    std::unique_ptr<P> engine;
    juce::File folder;
    juce::URL mainFile;
};

TEST_F (Recording, FileNamesFollowTheOptions)
{
    engine->setInputGroupCount (3);
    engine->setInputGroupName (0, "Vox");
    // The group with an empty name still gets a file, just without a suffix: self-SELF.wav beside
    // self-SELF-Vox.wav and self-SELF-Gtr.wav.
    engine->setInputGroupName (1, "");
    engine->setInputGroupName (2, "Gtr");
    engine->doAddRemotePeerIfNecessary (engine->findOrAddEndpoint ("127.0.0.1", 42001), 0, "Bass", "g");
    // The characters that cannot stand in a file name are dropped, so this peer's file is
    // peers-abc.wav.
    engine->doAddRemotePeerIfNecessary (engine->findOrAddEndpoint ("127.0.0.1", 42002), 0, "a/b:c", "g");

    struct Case { int options; const char* name; std::vector<const char*> files; const char* main; };
    // Option 1 alone writes straight into the folder under the given name. The other sets make a
    // subfolder named after it without the extension, and there the mix gets the suffix -MIX. A
    // null main means that the main file is not checked, as for a recording of peers only.
    const Case cases[] = {
        { 1, "one.wav", { "one.wav" }, "one.wav" },
        { 2, "self.wav", { "self/self-SELF-Gtr.wav", "self/self-SELF-Vox.wav", "self/self-SELF.wav" }, "self/self-SELF-Gtr.wav" },
        { 4, "minus.wav", { "minus/minus-MIXMINUS.wav" }, "minus/minus-MIXMINUS.wav" },
        { 1 | 4, "both.wav", { "both/both-MIX.wav", "both/both-MIXMINUS.wav" }, "both/both-MIX.wav" },
        { 8, "peers.wav", { "peers/peers-Bass.wav", "peers/peers-abc.wav" }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Emptied for each case, so the listing below shows the files of this case alone.
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE (start (c.name, c.options, P::FileFormatWAV)) << engine->getLastErrorMessage();
        EXPECT_TRUE (engine->isRecordingToFile());
        runBlocks (*engine, 4);
        engine->stopRecordingToFile();
        EXPECT_FALSE (engine->isRecordingToFile());
        juce::StringArray expected;
        for (auto* f : c.files)
            expected.add (f);
        expected.sort (false);
        EXPECT_EQ (filesUnder (folder).joinIntoString (", "), expected.joinIntoString (", "));
        if (c.main != nullptr)
            EXPECT_EQ (mainFile.getLocalFile(), folder.getChildFile (c.main));
    }

    // A take folder never overwrites: the same name again makes a numbered sibling folder.
    ASSERT_TRUE (start ("peers.wav", 8, P::FileFormatWAV));
    engine->stopRecordingToFile();
    EXPECT_TRUE (folder.getChildFile ("peers").isDirectory());
    // The last case left the folder "peers" in place, so the second take must bring the count of
    // direct subfolders to two.
    EXPECT_EQ (folder.findChildFiles (juce::File::findDirectories, false, "peers*").size(), 2);
}

TEST_F (Recording, EveryFileHoldsExactlyTheBlocksFed)
{
    engine->setInputGroupCount (2);
    // Gives the second group one channel starting at channel 1, so both groups have input to
    // record.
    engine->setInputGroupChannelStartAndCount (1, 1, 1);
    engine->doAddRemotePeerIfNecessary (engine->findOrAddEndpoint ("127.0.0.1", 42010), 0, "Drums", "g");
    for (int format : { (int) P::FileFormatWAV, (int) P::FileFormatFLAC, (int) P::FileFormatOGG })
    {
        SCOPED_TRACE (format);
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE (start ("take", 1 | 2 | 4 | 8, format)) << engine->getLastErrorMessage();
        runBlocks (*engine, 37);
        // 37 blocks of 256 are 9472 frames, about 0.197 s at 48 kHz. The time is read while the
        // recording still runs.
        EXPECT_NEAR (engine->getElapsedRecordTime(), 37.0 * block / 48000.0, 1e-9);
        engine->stopRecordingToFile();
        const auto files = folder.findChildFiles (juce::File::findFiles, true, "*");
        // One mix, one mix-minus, two input groups and one peer make five files.
        EXPECT_EQ (files.size(), 5) << filesUnder (folder).joinIntoString (", ");
        // Read only after the stop, when the files are finished. Ogg has to match to the frame as
        // well, although it is a lossy format.
        for (const auto& f : files)
            EXPECT_EQ (infoOf (f).frames, 37 * block) << f.getFileName();
    }
}

TEST_F (Recording, FormatByOptionOrExtensionAndFlacAboveEightChannelsIsWav)
{
    struct Case { int format; const char* name; const char* expectFile; const char* formatName; };
    // The extension is matched without regard to case, and the file keeps the spelling it was
    // given.
    const Case cases[] = {
        { P::FileFormatAuto, "a.FLAC", "a.FLAC", "FLAC file" },
        { P::FileFormatAuto, "b.Wav", "b.Wav", "WAV file" },
        { P::FileFormatAuto, "c.ogg", "c.ogg", "Ogg-Vorbis file" },
        { P::FileFormatFLAC, "d.flac", "d.flac", "FLAC file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (start (c.name, 1, c.format)) << engine->getLastErrorMessage();
        runBlocks (*engine, 2);
        engine->stopRecordingToFile();
        EXPECT_EQ (infoOf (folder.getChildFile (c.expectFile)).format, c.formatName);
    }
    // With the automatic format an unknown extension makes the start fail; there is no fallback to
    // another format.
    EXPECT_FALSE (start ("e.mp3", 1, P::FileFormatAuto));
    EXPECT_EQ (engine->getLastErrorMessage(), "Could not find format for filename");

    // A stereo input in FLAC: the mix in FLAC, a 16-channel peer's file in WAV.
    engine->doAddRemotePeerIfNecessary (engine->findOrAddEndpoint ("127.0.0.1", 42020), 0, "Wide", "g");
    // Sets the peer's channel count directly, so no audio has to arrive from a network. 16 is
    // above FLAC's limit of eight.
    TA::withPeer (*engine, 0, [] (P::RemotePeer& p) { p.recvChannels = 16; });
    ASSERT_TRUE (start ("g", 1 | 8, P::FileFormatFLAC));
    runBlocks (*engine, 2);
    engine->stopRecordingToFile();
    EXPECT_EQ (infoOf (folder.getChildFile ("g/g-MIX.flac")).format, "FLAC file");
    // The format is chosen per file: within one take the mix stays FLAC while only the wide peer
    // file changes to WAV, extension included.
    const auto wide = infoOf (folder.getChildFile ("g/g-Wide.wav"));
    EXPECT_EQ (wide.format, "WAV file");
    EXPECT_EQ (wide.channels, 16);
}

TEST (RecordingWide, FlacWithTenInputChannelsRecordsWav)
{
    TempHome home;
    auto p = makeEngine (Deliverable::plugin);
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::discreteChannels (10);
    // The bus layout has to be set before prepareToPlay, so that the engine is prepared for ten
    // input channels.
    ASSERT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (48000.0, block);
    p->prepareToPlay (48000.0, block);
    const auto folder = home.dir.getChildFile ("rec");
    folder.createDirectory();
    p->setDefaultRecordingOptions (1);
    p->setDefaultRecordingFormat (P::FileFormatFLAC);
    juce::URL main;
    ASSERT_TRUE (p->startRecordingToFile (juce::URL (folder), "wide.flac", main)) << p->getLastErrorMessage();
    runBlocks (*p, 3);
    p->stopRecordingToFile();
    // The requested .flac name is changed along with the format, and the URL handed back must name
    // the file really written.
    EXPECT_EQ (main.getLocalFile().getFileName(), "wide.wav") << "named for what it holds";
    const auto info = infoOf (main.getLocalFile());
    EXPECT_EQ (info.format, "WAV file");
    EXPECT_EQ (info.channels, 10);
    EXPECT_EQ (info.frames, 3 * block);
}

TEST_F (Recording, FoldersThatCannotHoldTheFilesAreReported)
{
    // CI runs as root: a folder that cannot be made is one under a regular file.
    const auto plainFile = home.dir.getChildFile ("not-a-folder");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    const auto under = plainFile.getChildFile ("rec");
    struct Case { juce::URL url; int options; const char* error; };
    // The options decide which step fails first. Option 1 alone opens a file directly in the
    // folder, while 2 or 1 | 8 must first create the take's subfolder, hence the two error texts
    // for the same place.
    const Case cases[] = {
        { juce::URL ("https://example.invalid/rec"), 1, "Error creating output file: " },
        { juce::URL ("https://example.invalid/rec"), 2, "Error creating directory for recording: " },
        { juce::URL (under), 1, "Error creating output file: " },
        { juce::URL (under), 1 | 8, "Error creating directory for recording: " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url.toString (false));
        engine->setDefaultRecordingOptions (c.options);
        engine->setDefaultRecordingFormat (P::FileFormatWAV);
        EXPECT_FALSE (engine->startRecordingToFile (c.url, "x.wav", mainFile));
        // Only the start of the message is compared, so what follows the colon is left open.
        EXPECT_TRUE (engine->getLastErrorMessage().startsWith (c.error)) << engine->getLastErrorMessage();
        EXPECT_FALSE (engine->isRecordingToFile());
    }
}

TEST_F (Recording, AnEarlierFileIsReplacedOnlyWhenTheNewOneIsComplete)
{
    const auto target = folder.getChildFile ("same.wav");
    // Option 1 writes no take folder, so the same name means the same file, unlike the numbered
    // folders of the other options.
    ASSERT_TRUE (start ("same.wav", 1, P::FileFormatWAV));
    runBlocks (*engine, 10);
    engine->stopRecordingToFile();
    ASSERT_EQ (infoOf (target).frames, 10 * block);

    ASSERT_TRUE (start ("same.wav", 1, P::FileFormatWAV));
    // Three blocks against ten: the differing lengths, 768 and 2560 frames, tell which recording
    // the target holds at each check.
    runBlocks (*engine, 3);
    EXPECT_EQ (infoOf (target).frames, 10 * block) << "the earlier recording is intact while the new one runs";
    engine->stopRecordingToFile();
    EXPECT_EQ (infoOf (target).frames, 3 * block) << "then replaced by it";
    EXPECT_EQ (filesUnder (folder).joinIntoString (","), "same.wav") << "no temporary file left";
    EXPECT_EQ (mainFile.getLocalFile(), target);
}

TEST_F (Recording, FilesOfEachFormatLoadIntoTheTransportAndJunkIsRefused)
{
    // The cases below keep pointers to these formats, so they must live as long as the loop.
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case { juce::AudioFormat* format; const char* name; int channels; };
    const Case cases[] = { { &wav, "a.wav", 2 }, { &flac, "b.flac", 1 }, { &ogg, "c.ogg", 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = makeAudioFile (home.dir, *c.format, c.name, c.channels);
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (engine->loadURLIntoTransport (juce::URL (file)));
        EXPECT_EQ (engine->getCurrentTransportURL(), juce::URL (file));
        // The files hold 4800 frames; the bound of 4000 checks that real content was loaded
        // without demanding the exact length.
        EXPECT_GT (engine->getTransportSource().getTotalLength(), 4000);
        engine->getTransportSource().start();
        // Four blocks are 1024 frames, so at 48 kHz playback stays well inside the file.
        runBlocks (*engine, 4);   // the audio thread plays it
        engine->getTransportSource().stop();
    }

    const auto junk = home.dir.getChildFile ("junk.wav");
    junk.replaceWithText ("this is no audio at all");
    EXPECT_FALSE (engine->loadURLIntoTransport (juce::URL (junk)));
    // A refused file does not leave the previous one loaded: c.ogg was in the transport, and now
    // both length and URL must be empty.
    EXPECT_EQ (engine->getTransportSource().getTotalLength(), 0);
    EXPECT_TRUE (engine->getCurrentTransportURL().isEmpty());
    // The engine must also process blocks with nothing in the transport.
    runBlocks (*engine, 2);
}
