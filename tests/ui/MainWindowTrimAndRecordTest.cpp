// The main window's "Trim to New": the new file's name and format beside the source, its
// depth and length, its loading when ready, and a window closed while a trim still runs.
// The record button: the recording's name from the group and the clock, the folder chooser
// when no folder is set, the engine's error as a pop tip, and the finished file opened.
// Files are written by the framework's real formats into a fresh temporary folder.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

// Drives the main window's trim and record features against a real engine, checking the files left
// on disk as well as the state of window and engine. MainWindowTrim owns a temporary folder, an
// engine and a window. Its tests write a source, load it, ask for a trim and pump messages until
// the engine plays the result. MainWindowRecord builds on it with a prepared engine, a fixed clock
// and a stubbed folder chooser, so names and paths are predictable. A source has to be loaded
// before each trim, because a finished trim replaces the current file.
constexpr double rate = 48000.0;

/** Writes seconds of a quiet sine at 24 bits (where the format allows) in the format given. */
void writeFixture (const juce::File& file, juce::AudioFormat& format, double seconds, int bits)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, so the pointer lets go only after the
    // null check. Releasing earlier would leak the stream on failure, and not releasing would
    // delete it twice.
    stream.release();
    // Frames per channel: 1.5 s at 48000 gives 72000.
    const int total = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, total);
    // Both channels carry the same tone; 0.05 radians per frame at 48000 is about 382 Hz.
    for (int i = 0; i < total; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.25f * std::sin ((float) i * 0.05f));
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, total));
}

// The window refers to the engine, and the engine keeps its support files under home, so the
// members are declared in that order and destroyed in reverse.
struct MainWindowTrim : ::testing::Test
{
    TempHome home;
    juce::File folder = makeUniqueTempFolder ("quorvane-trim");
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<P> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<Editor> window = std::make_unique<Editor> (*engine, neighbours);

    ~MainWindowTrim() override
    {
        // The window goes first, so that none of its work is still using the folder when the
        // folder is deleted.
        window.reset();
        folder.deleteRecursively();
    }

    void load (const juce::File& file)
    {
        // The window's current file and the engine's transport are separate state. Both are set
        // here, as trimAndExpect later checks that both have moved to the result.
        window->currentFileUrl = juce::URL (file);
        ASSERT_TRUE (engine->loadURLIntoTransport (window->currentFileUrl));
    }

    /** Trims and waits until the result is the playing file. */
    void trimAndExpect (double start, double length, const juce::File& expected, const juce::String& formatName)
    {
        window->trimCurrentAudioFile (false, start, length);
        // The trim finishes in the background and its result is loaded through the message loop,
        // so the test has to pump rather than sleep. The switch of the transport's URL marks the
        // end, with ten seconds as the limit.
        ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentTransportURL() == juce::URL (expected); }, 10000))
            << "expected " << expected.getFullPathName();
        EXPECT_EQ (window->currentFileUrl, juce::URL (expected));
        std::unique_ptr<juce::AudioFormatReader> reader (engine->getAudioFormatManager().createReaderFor (expected));
        ASSERT_NE (reader, nullptr);
        // The reader's format name shows what was really written, which the extension alone would
        // not prove.
        EXPECT_EQ (reader->getFormatName(), formatName);
        // Expected at 16 bits even where the source was written at 24.
        EXPECT_EQ (reader->bitsPerSample, 16u);
        // The length must be exact to the frame: 0.75 s gives 36000.
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) (length * rate));
        EXPECT_EQ (reader->numChannels, 2u);
    }
};

TEST_F (MainWindowTrim, WavTrimsAreNumberedBesideTheSourceAndLoadedWhenReady)
{
    juce::WavAudioFormat wav;
    const auto take = folder.getChildFile ("take.wav");
    writeFixture (take, wav, 2.0, 24);
    // The source's bytes are kept from before the first trim and compared after the second, so any
    // rewrite of it would show.
    juce::MemoryBlock before, after;
    ASSERT_TRUE (take.loadFileAsData (before));
    load (take);

    trimAndExpect (0.5, 0.75, folder.getChildFile ("take-trim.wav"), wav.getFormatName());
    // The trimmed file took the source's place; the source itself is untouched.
    load (take);
    // The name take-trim.wav is taken by the first result, so the second gets a number instead of
    // overwriting it. Without the reload above, the source here would be take-trim.wav itself.
    trimAndExpect (0.25, 1.0, folder.getChildFile ("take-trim(2).wav"), wav.getFormatName());
    ASSERT_TRUE (take.loadFileAsData (after));
    EXPECT_TRUE (after == before);
}

TEST_F (MainWindowTrim, FormatFollowsTheSourceExtension)
{
    juce::OggVorbisAudioFormat ogg;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    struct Case { const char* source; juce::AudioFormat* format; int bits; const char* result; juce::String resultFormat; };
    // Ogg and FLAC sources keep their format, while the AIFF source comes out as FLAC with the
    // extension changed to match. Each source has its own base name, so no result needs a number.
    const Case cases[] = {
        { "clip.ogg", &ogg, 16, "clip-trim.ogg", ogg.getFormatName() },
        { "loop.aif", &aiff, 24, "loop-trim.flac", flac.getFormatName() },
        { "bass.flac", &flac, 24, "bass-trim.flac", flac.getFormatName() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        const auto source = folder.getChildFile (c.source);
        writeFixture (source, *c.format, 1.5, c.bits);
        load (source);
        trimAndExpect (0.5, 0.5, folder.getChildFile (c.result), c.resultFormat);
    }
}

TEST_F (MainWindowTrim, SelectionOfTheWholeFileOrNoFileQueuesNothing)
{
    juce::WavAudioFormat wav;
    const auto take = folder.getChildFile ("take.wav");
    writeFixture (take, wav, 1.0, 16);

    // This call has to come before load, as it covers the window without a current file.
    window->trimCurrentAudioFile (false, 0.0, 0.5);   // nothing loaded yet
    load (take);
    // The file lasts exactly 1 s, so this selection equals the whole file and the next one runs
    // past its end. Neither would shorten anything.
    window->trimCurrentAudioFile (false, 0.0, 1.0);
    window->trimCurrentAudioFile (false, 0.0, 2.0);
    EXPECT_EQ (window->workPool.getNumJobs(), 0);
    // The condition is never met, so this simply pumps for 200 ms and gives a wrongly started trim
    // time to leave a file. Only take.wav may be there afterwards.
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (MainWindowTrim, ClosingTheWindowStopsARunningTrimAndLeavesNoPartialFile)
{
    juce::WavAudioFormat wav;
    const auto take = folder.getChildFile ("long.wav");
    writeFixture (take, wav, 12.0, 16);
    load (take);
    // A slow reader: each block waits, so the whole copy would take seconds.
    window->trimBlockHook = [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); };
    const auto result = folder.getChildFile ("long-trim.wav");
    // Eleven of the twelve seconds: long enough to be caught running, and short of the whole file,
    // which would queue nothing.
    window->trimCurrentAudioFile (false, 0.0, 11.0);
    // Waiting for the file to appear proves that the trim has begun writing, so the window is
    // closed in the middle of the copy.
    ASSERT_TRUE (pumpUntil ([&] { return result.existsAsFile(); }, 5000));

    const auto closing = std::chrono::steady_clock::now();
    window.reset();
    const auto took = std::chrono::steady_clock::now() - closing;
    // Closing may wait for the block in hand, which sleeps 100 ms, but not for the rest of the
    // copy.
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 1000);
    EXPECT_FALSE (result.exists());
    // Messages posted before the window closed could still arrive now. They must neither load the
    // result nor bring the file back.
    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (engine->getCurrentTransportURL(), juce::URL (take));
    EXPECT_FALSE (result.exists());
}

struct MainWindowRecord : MainWindowTrim
{
    // A shorthand bound to the window made by the base fixture; it stays valid only while that
    // window exists, so tests here must not reset or replace it.
    Editor& w = *window;
    int chooserOpened = 0;

    MainWindowRecord()
    {
        // The engine records only once it knows its rate.
        engine->setRateAndBufferSizeDetails (48000.0, 128);
        engine->prepareToPlay (48000.0, 128);
        engine->setDefaultRecordingOptions (1);
        engine->setDefaultRecordingDirectory (juce::URL (folder));
        // Months count from zero in juce::Time, so 4 is May and the names below contain
        // 2024-05-01. The final argument makes it local time.
        w.recordingClock = [] { return juce::Time (2024, 4, 1, 20, 15, 30, 0, true); };
        // The stub counts the request and drops the callback, so no choice ever comes back unless
        // a test installs its own chooser.
        w.recordDirChooser = [this] (std::function<void (juce::URL)>) { ++chooserOpened; };
    }

    ~MainWindowRecord() override
    {
        // This destructor runs before the base one, so a recording left by a failed test is
        // stopped while the window and folder still exist.
        if (engine->isRecordingToFile())
            engine->stopRecordingToFile();
    }

    /** A click as the button gives it: the toggle flips, then the action runs. */
    void clickRecord()
    {
        // The flip is silent because the handler is called directly on the next line; a
        // notification could run the action twice.
        w.recordButton->setToggleState (! w.recordButton->getToggleState(), juce::dontSendNotification);
        w.buttonClicked (w.recordButton.get());
    }
};

TEST_F (MainWindowRecord, RecordingIsNamedAfterTheGroupAndTheTimeInsideTheFolder)
{
    struct Case { const char* group; const char* expected; };
    // An empty group falls back to a fixed prefix. Where the expected name is null, the exact
    // replacement for the awkward characters is left open and only the rules below are checked.
    const Case cases[] = {
        { "Band", "Band_2024-05-01_20.15.30.flac" },
        { "", "QuorvaneSession_2024-05-01_20.15.30.flac" },
        { "a/b", nullptr },
        { "..", nullptr },
        { ":", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.group);
        w.currentGroupName = c.group;
        clickRecord();
        ASSERT_TRUE (engine->isRecordingToFile()) << engine->getLastErrorMessage();
        EXPECT_TRUE (w.recordButton->getToggleState());
        const auto file = w.lastRecordedFileUrl.getLocalFile();
        // A group such as "a/b" used as it stands would put the file into a subfolder "a", and
        // this comparison would fail.
        EXPECT_EQ (file.getParentDirectory(), folder);
        if (c.expected != nullptr)
            EXPECT_EQ (file.getFileName(), juce::String (c.expected));
        else
            EXPECT_EQ (file.getFileName(), juce::File::createLegalFileName (file.getFileName()));
        EXPECT_TRUE (file.existsAsFile());
        clickRecord();
        EXPECT_FALSE (engine->isRecordingToFile());
        EXPECT_FALSE (w.recordButton->getToggleState());
        // The clock is fixed, so the file is removed to let each case start from an empty folder.
        file.deleteFile();
    }
}

TEST_F (MainWindowRecord, TheRecordCommandStartsAndStopsLikeTheButton)
{
    // Passing false runs the command at once, without the message loop. Nothing flips the toggle
    // beforehand as clickRecord does, so the command has to bring the button into step itself.
    ASSERT_TRUE (w.commandManager.invokeDirectly (13, false));
    ASSERT_TRUE (engine->isRecordingToFile()) << engine->getLastErrorMessage();
    EXPECT_TRUE (w.recordButton->getToggleState());
    EXPECT_EQ (w.lastRecordedFileUrl.getLocalFile().getParentDirectory(), folder);
    ASSERT_TRUE (w.commandManager.invokeDirectly (13, false));
    EXPECT_FALSE (engine->isRecordingToFile());
    EXPECT_FALSE (w.recordButton->getToggleState());
}

TEST_F (MainWindowRecord, WithoutAFolderTheChooserOpensAndNothingRecords)
{
    engine->setDefaultRecordingDirectory (juce::URL());
    clickRecord();
    EXPECT_EQ (chooserOpened, 1);
    EXPECT_FALSE (engine->isRecordingToFile());
    // The click had already switched the toggle on, so the handler must switch it back.
    EXPECT_FALSE (w.recordButton->getToggleState());
}

TEST_F (MainWindowRecord, TheChosenFolderOrAChosenFilesFolderBecomesTheRecordingFolder)
{
    std::function<void (juce::URL)> chosen;
    // Keeps the callback so that the test can answer as the user would. It captures a local by
    // reference, so the chooser must not be called once this test has ended.
    w.recordDirChooser = [&] (std::function<void (juce::URL)> result) { chosen = std::move (result); };
    const auto takes = folder.getChildFile ("takes");
    ASSERT_TRUE (takes.createDirectory());
    const auto someFile = takes.getChildFile ("notes.txt");
    ASSERT_TRUE (someFile.replaceWithText ("x"));

    struct Case { juce::File pick; juce::File recordingFolder; };
    for (const auto& c : { Case { takes, takes }, Case { someFile, takes } })
    {
        SCOPED_TRACE (c.pick.getFullPathName());
        // Both cases expect the same folder, so it is cleared each time; otherwise the second
        // would pass on the first one's result.
        engine->setDefaultRecordingDirectory (juce::URL());
        juce::URL passedOn;
        w.requestRecordDir ([&] (juce::URL u) { passedOn = u; });
        ASSERT_TRUE (chosen != nullptr);
        chosen (juce::URL (c.pick));
        EXPECT_EQ (engine->getDefaultRecordingDirectory().getLocalFile(), c.recordingFolder);
        // Only the recording folder is reduced to the parent. The callback, the browse folder and
        // the engine's last browse directory all keep the pick itself, here notes.txt in the
        // second case.
        EXPECT_EQ (passedOn, juce::URL (c.pick));
        EXPECT_EQ (w.browseFolder, c.pick);
        EXPECT_EQ (engine->getLastBrowseDirectory(), c.pick.getFullPathName());
    }

    // A cancelled chooser changes nothing and calls nothing on.
    bool called = false;
    w.requestRecordDir ([&] (juce::URL) { called = true; });
    // An empty URL stands for a cancelled chooser.
    chosen (juce::URL());
    EXPECT_FALSE (called);
    EXPECT_EQ (engine->getDefaultRecordingDirectory().getLocalFile(), takes);
}

TEST_F (MainWindowRecord, AFolderUnderARegularFileShowsTheEnginesErrorAndLeavesTheButtonOff)
{
    const auto plain = folder.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("not a folder"));
    // A directory cannot be created below a regular file, so starting the recording is bound to
    // fail.
    engine->setDefaultRecordingDirectory (juce::URL (plain.getChildFile ("takes")));
    w.setVisible (true);
    clickRecord();
    EXPECT_FALSE (engine->isRecordingToFile());
    EXPECT_FALSE (w.recordButton->getToggleState());
    EXPECT_TRUE (engine->getLastErrorMessage().contains ("plain/takes"))
        << engine->getLastErrorMessage();
    ASSERT_NE (w.popTip, nullptr);
    EXPECT_TRUE (w.popTip->isVisible());
}

TEST_F (MainWindowRecord, StoppingWithFinishOpenLoadsTheRecording)
{
    engine->setRecordFinishOpen (true);
    clickRecord();
    ASSERT_TRUE (engine->isRecordingToFile()) << engine->getLastErrorMessage();
    clickRecord();
    // There is no pumping in between: the recording is closed and loaded within the second click.
    EXPECT_EQ (engine->getCurrentTransportURL(), w.lastRecordedFileUrl);
    EXPECT_EQ (w.currentFileUrl, w.lastRecordedFileUrl);
    EXPECT_EQ (w.browseFolder, folder);
}

} // namespace
