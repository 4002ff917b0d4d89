// The main window's file playback as a user works it, on the real window under the X server:
// files dropped, chosen and closed; the buttons clicked with the pointer; the loop button over
// a drawn selection or the whole file; revealing the file or the recording folder through the
// opener; the file menu; the commands; a soundboard sample handed over; a file that can't be
// read; a new window over an engine that already plays a file. WAV fixtures are written into
// a fresh temporary folder.
#include "focused_main_window.h"

#include "SoundSample.h"
#include "test_artefacts.h"
#include "unique_temp_folder.h"

namespace {

// Shared by the WAV fixtures, the expected loop positions and the engine's preparation, so a time
// in seconds times this gives the sample position in a fixture: 2.0 s is sample 96000.
constexpr double rate = 48000.0;

// Hands back the file it was given, so a test can write and name a fixture in one expression. A
// FileOutputStream on an existing file starts at its end, so each name is to be written once per
// folder.
juce::File writeWav (const juce::File& file, double seconds)
{
    juce::WavAudioFormat wav;
    // The writer owns the stream. Both go when the function returns, which completes the WAV
    // header and closes the file before the caller loads it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    // Frames per channel: 2.0 s gives 96000, and a fraction of a frame is dropped.
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, 0.25f * std::sin ((float) i * 0.03f));
    // The same quiet sine is on both channels, peaking at 0.25, so the waveform has something to
    // draw.
    writer->writeFromAudioSampleBuffer (b, 0, n);
    return file;
}

// GoogleTest builds a new fixture for each test, so the folder and the list of opened targets
// start fresh every time.
struct MainWindowFilePlayback : FocusedMainWindow
{
    juce::File folder = makeUniqueTempFolder ("quorvane-files");
    // Targets passed to the opener, in order. Tests clear it before an action and compare the
    // whole list, so a second, unwanted opening fails too.
    juce::StringArray opened;

    void SetUp() override
    {
        FocusedMainWindow::SetUp();
        // The opener is a singleton that outlives the fixture, while this lambda holds the
        // fixture's address, so TearDown has to take it out again.
        ExternalOpener::getInstance()->openOverride = [this] (const juce::String& target) { opened.add (target); return true; };
    }
    // Order matters: the override goes before the fixture it points to, the transport stops while
    // the engine is still there, and the folder is deleted last, after the base class has torn
    // down its part.
    void TearDown() override
    {
        ExternalOpener::getInstance()->openOverride = nullptr;
        engine->getTransportSource().stop();
        FocusedMainWindow::TearDown();
        folder.deleteRecursively();
    }

    // Looks the window up afresh on each call, so it stays right after a test replaces the window.
    // It must not be called between a reset and the new window.
    VelorinAudioProcessorEditor& w() { return *window; }

    /** The eight file controls and the area's background. */
    std::vector<juce::Component*> fileControls()
    {
        // Raw pointers into the present window, gathered anew on each call; keeping the list past
        // a window reset would leave them dangling.
        return { w().playButton.get(), w().loopButton.get(), w().skipBackButton.get(), w().dismissFileButton.get(),
                 w().waveformView.get(), w().playbackLevelSlider.get(), w().fileSendButton.get(),
                 w().fileMenuButton.get(), w().fileAreaBackground.get() };
    }
    // True only if every control agrees. With some shown and some hidden both allShown (true) and
    // allShown (false) are false, so a half-updated window passes neither check.
    bool allShown (bool shown)
    {
        for (auto* c : fileControls())
            if (c->isVisible() != shown)
                return false;
        return true;
    }
    // A real pointer click at the centre, then time for the X event to reach the button. A failed
    // ASSERT here returns from this helper only: the calling test runs on, already marked as
    // failed.
    void clickOn (juce::Component& c)
    {
        ASSERT_TRUE (c.isShowing()) << c.getName();
        ASSERT_TRUE (x11_input::click (c, c.getLocalBounds().getCentre()));
        pumpMessages (150);
    }
    // Goes through the window rather than straight to the engine, so the current URL and the
    // controls are updated along with the transport.
    void load (const juce::File& file)
    {
        ASSERT_TRUE (w().loadAudioFromURL (juce::URL (file)));
        pumpMessages (50);
    }
    // Runs the command synchronously, so its direct effects can be checked on the next line. The
    // result is false when the command has no target or is disabled.
    bool invoke (int command) { return w().commandManager.invokeDirectly (command, false); }
};

} // namespace

TEST_F (MainWindowFilePlayback, DroppedFilesLoadTheFirstAndTheHighlightFollowsTheDrag)
{
    const auto a = writeWav (folder.getChildFile ("a.wav"), 1.0);
    const auto b = writeWav (folder.getChildFile ("b.wav"), 1.0);
    const auto c = writeWav (folder.getChildFile ("c.wav"), 1.0);
    ASSERT_TRUE (allShown (false)) << "no file, no controls";
    const juce::StringArray files { a.getFullPathName(), b.getFullPathName(), c.getFullPathName() };
    EXPECT_TRUE (w().isInterestedInFileDrag (files));
    w().fileDragEnter (files, 10, 10);
    EXPECT_TRUE (w().fileDropHighlight->isVisible());
    w().fileDragExit (files);
    EXPECT_FALSE (w().fileDropHighlight->isVisible());
    // The drag enters a second time because a drop comes without a fileDragExit; filesDropped has
    // to clear the highlight itself.
    w().fileDragEnter (files, 10, 10);
    w().filesDropped (files, 10, 10);
    EXPECT_FALSE (w().fileDropHighlight->isVisible());
    EXPECT_EQ (engine->getCurrentTransportURL(), juce::URL (a)) << "only the first";
    EXPECT_EQ (w().currentFileUrl, juce::URL (a));
    EXPECT_TRUE (allShown (true));
    // The label leaves out the extension, and 48000 frames at 48000 Hz read as one second.
    EXPECT_EQ (w().waveformView->fileNameLabel.getText(), "a");
    EXPECT_EQ (w().waveformView->lengthLabel.getText(), "00:01");
}

TEST_F (MainWindowFilePlayback, TheLoadButtonOpensOneChooserAtATimeAndLoadsWhatIsChosen)
{
    int chooserOpened = 0;
    std::function<void (juce::URL)> chosen;
    // Instead of showing a dialog this counts the request and keeps the callback, so the test
    // decides when the choice arrives and what it is.
    w().audioFileChooser = [&] (std::function<void (juce::URL)> result) { ++chooserOpened; chosen = std::move (result); };

    // Another chooser of the window is open: the button does nothing.
    w().fileChooser = std::make_unique<juce::FileChooser> ("open elsewhere");
    clickOn (*w().loadFileButton);
    EXPECT_EQ (chooserOpened, 0);
    w().fileChooser.reset();

    clickOn (*w().loadFileButton);
    ASSERT_EQ (chooserOpened, 1);
    // An empty URL stands for cancelling. The next click has to open a chooser again, which shows
    // that cancelling leaves the button usable.
    chosen (juce::URL());   // cancelled
    EXPECT_TRUE (engine->getCurrentTransportURL().isEmpty());
    EXPECT_TRUE (allShown (false));

    const auto take = writeWav (folder.getChildFile ("take.wav"), 2.0);
    clickOn (*w().loadFileButton);
    ASSERT_EQ (chooserOpened, 2);
    chosen (juce::URL (take));
    EXPECT_EQ (engine->getCurrentTransportURL(), juce::URL (take));
    EXPECT_EQ (w().browseFolder, folder);
    // The folder is kept in the window and also in the engine, which outlives the window.
    EXPECT_EQ (engine->getLastBrowseDirectory(), folder.getFullPathName()) << "the next chooser opens there";
    EXPECT_TRUE (allShown (true));

    // A chooser whose window has gone does nothing.
    clickOn (*w().loadFileButton);
    // The kept callback is a local of the test and survives the window, so calling it now shows
    // that it copes with a window that no longer exists.
    window.reset();
    chosen (juce::URL (take));
    // From here w() is valid again, with a new window over the same engine.
    window = std::make_unique<VelorinAudioProcessorEditor> (*engine, neighbours);
}

TEST_F (MainWindowFilePlayback, RevealingShowsTheFilesFolderOrTheRecordingFolder)
{
    const auto recordings = folder.getChildFile ("recordings");
    ASSERT_TRUE (recordings.createDirectory());
    engine->setDefaultRecordingDirectory (juce::URL (recordings));
    const auto take = writeWav (folder.getChildFile ("take.wav"), 1.0);

    struct Case { const char* what; juce::URL url; juce::String expected; };
    const Case cases[] = {
        { "no file: the recording folder", juce::URL(), recordings.getFullPathName() },
        { "a file loaded: its folder", juce::URL (take), folder.getFullPathName() },
        { "a URL ending in /: the recording folder", juce::URL ("file://" + folder.getFullPathName() + "/"),
          recordings.getFullPathName() },
    };
    // Both the folder and the list are reset for each case, so nothing carries over. The last case
    // must be one that reveals the recording folder, because the check after the loop reads the
    // browseFolder it leaves behind.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        w().currentFileUrl = c.url;
        w().browseFolder = juce::File();
        opened.clear();
        w().revealCurrentFileOrRecordingFolder();   // the load button's command-click, command 10
        EXPECT_EQ (opened, juce::StringArray (c.expected));
    }
    EXPECT_EQ (w().browseFolder, recordings) << "the recording folder is kept for the choosers";

    // A URL without any "/" counts as a file: the recording folder is not revealed for it.
    w().currentFileUrl = juce::URL ("take.wav");
    opened.clear();
    w().revealCurrentFileOrRecordingFolder();
    // Only the recording folder is ruled out; what else may be opened for such a URL is left open.
    EXPECT_FALSE (opened.contains (recordings.getFullPathName()));

    // Command 10 acts while a file is loaded.
    load (take);
    opened.clear();
    EXPECT_TRUE (invoke (10));
    EXPECT_EQ (opened, juce::StringArray (folder.getFullPathName()));

    // The load button with the command key held reveals as well, and opens no chooser.
    int chooserOpened = 0;
    w().audioFileChooser = [&] (std::function<void (juce::URL)>) { ++chooserOpened; };
    load (take);
    opened.clear();
    // JUCE's command modifier is the control key on Linux. The key is released before the checks,
    // and even a failed click gets that far, since its ASSERT leaves only clickOn.
    ASSERT_TRUE (x11_input::keyDown ("ctrl"));
    clickOn (*w().loadFileButton);
    ASSERT_TRUE (x11_input::keyUp ("ctrl"));
    pumpMessages (50);
    EXPECT_EQ (opened, juce::StringArray (folder.getFullPathName()));
    EXPECT_EQ (chooserOpened, 0);
}

TEST_F (MainWindowFilePlayback, TheButtonsPlayReturnLoopAndDismiss)
{
    const auto take = writeWav (folder.getChildFile ("take.wav"), 10.0);
    load (take);
    auto& transport = engine->getTransportSource();

    clickOn (*w().playButton);
    EXPECT_TRUE (transport.isPlaying());
    EXPECT_TRUE (w().playButton->getToggleState());
    transport.stop();   // as at the file's end: the button follows the transport
    // The button is not updated within stop(), so the test pumps messages until it follows, giving
    // up after 3000 ms.
    ASSERT_TRUE (pumpUntil ([&] { return ! w().playButton->getToggleState(); }, 3000));

    // The transport is stopped here, so the position doesn't advance and can be compared with zero
    // almost exactly.
    transport.setPosition (3.0);
    clickOn (*w().skipBackButton);
    EXPECT_NEAR (transport.getCurrentPosition(), 0.0, 1e-6);

    // A drawn selection stays the loop.
    auto& view = *w().waveformView;
    view.selectionStart = 2.0;
    view.selectionEnd = 4.0;
    // Setting the two fields alone changes no loop; this call turns the selection into the loop
    // range. From 2.0 s to 4.0 s gives start 96000 and length 96000.
    view.setLoopFromSelection();
    clickOn (*w().loopButton);
    EXPECT_TRUE (transport.isLooping());
    // Starting at -1 means values left unfilled can't be taken for a loop from the beginning.
    juce::int64 start = -1, length = -1;
    transport.getLoopRange (start, length);
    EXPECT_EQ (start, (juce::int64) (2.0 * rate));
    EXPECT_EQ (length, (juce::int64) (2.0 * rate));
    EXPECT_TRUE (view.loopMarker.isVisible());
    // The thumbnail loads in the background, so the screenshot waits for the drawn waveform. The
    // result is not checked: a timeout affects the picture, not the test.
    pumpUntil ([&] { return view.thumbnail.isFullyLoaded(); }, 5000);
    pumpMessages (200);
    EXPECT_TRUE (test_artefacts::screenshot (w(), "main-window-file-looping").existsAsFile());
    clickOn (*w().loopButton);
    EXPECT_FALSE (transport.isLooping());

    // Without a partial loop the loop and the selection become the whole file.
    load (take);
    // Loading again has dropped the 2 s to 4 s loop, so this click falls back to the whole file:
    // from 0 for all 480000 frames, with the selection widened to 10 s.
    clickOn (*w().loopButton);
    transport.getLoopRange (start, length);
    EXPECT_EQ (start, 0);
    EXPECT_EQ (length, transport.getTotalLength());
    EXPECT_DOUBLE_EQ (view.selectionStart, 0.0);
    EXPECT_NEAR (view.selectionEnd, 10.0, 1e-6);
    EXPECT_TRUE (transport.isLooping());

    clickOn (*w().dismissFileButton);
    EXPECT_TRUE (allShown (false));
    EXPECT_TRUE (engine->getCurrentTransportURL().isEmpty());
    EXPECT_TRUE (w().currentFileUrl.isEmpty());
    EXPECT_FALSE (transport.isPlaying());
}

TEST_F (MainWindowFilePlayback, TheFileMenuTrimsAndReveals)
{
    const auto take = writeWav (folder.getChildFile ("take.wav"), 4.0);
    load (take);
    w().waveformView->selectionStart = 1.0;
    w().waveformView->selectionEnd = 2.0;

    // Opens the menu, finds its list and clicks a row with the pointer. As in clickOn, a failed
    // ASSERT ends only the lambda.
    auto chooseRow = [&] (int row)
    {
        clickOn (*w().fileMenuButton);
        letTheBoxSettle();
        GenericItemChooser* menu = nullptr;
        ASSERT_TRUE (pumpUntil ([&] {
            // The menu is the content of a call-out box that is itself a child of the window,
            // hence the search two levels down, repeated on each poll until it appears.
            for (auto* child : w().getChildren())
                if (auto* b = dynamic_cast<juce::CallOutBox*> (child))
                    for (auto* inner : b->getChildren())
                        if (auto* chooser = dynamic_cast<GenericItemChooser*> (inner))
                            menu = chooser;
            return menu != nullptr;
        }, 3000)) << "the menu opens in a call-out box";
        ASSERT_EQ (menu->getItems().size(), 2);
        EXPECT_EQ (menu->getItems()[0].name, "Trim to New");
        EXPECT_EQ (menu->getItems()[1].name, "Reveal File");
        // Taken before the click, because the choice closes the box. The safe pointer turns null
        // when the box is deleted, whereas menu and list would dangle and aren't touched
        // afterwards.
        juce::Component::SafePointer<juce::CallOutBox> box (menu->findParentComponentOfClass<juce::CallOutBox>());
        juce::ListBox* list = nullptr;
        for (auto* child : menu->getChildren())
            if (auto* l = dynamic_cast<juce::ListBox*> (child))
                list = l;
        ASSERT_NE (list, nullptr);
        // With true, the row's rectangle is relative to the list box itself, which is the
        // component the click is aimed at.
        ASSERT_TRUE (x11_input::click (*list, list->getRowPosition (row, true).getCentre()));
        EXPECT_TRUE (gone (box)) << "a choice closes the menu";
    };

    chooseRow (1);
    EXPECT_EQ (opened, juce::StringArray (folder.getFullPathName()));

    chooseRow (0);
    const auto trimmed = folder.getChildFile ("take-trim.wav");
    // Trimming finishes later than the click, so the test waits until the new file, written beside
    // the original, has become the current one.
    ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentTransportURL() == juce::URL (trimmed); }, 10000))
        << "the selection, trimmed, is the file playing";
    EXPECT_TRUE (allShown (true));
    EXPECT_NEAR (engine->getTransportSource().getLengthInSeconds(), 1.0, 1e-3);
}

TEST_F (MainWindowFilePlayback, TheCommandsDriveTheFileActions)
{
    auto& transport = engine->getTransportSource();
    int chooserOpened = 0;
    w().audioFileChooser = [&] (std::function<void (juce::URL)>) { ++chooserOpened; };

    // Without a file the file commands do nothing.
    for (int id : { 3, 4, 6, 19 })
        invoke (id);
    // The results of those four calls are ignored on purpose; what counts is that the transport
    // was left alone.
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_FALSE (transport.isLooping());
    EXPECT_TRUE (invoke (12));
    EXPECT_EQ (chooserOpened, 1) << "command 12 opens the chooser";

    const auto take = writeWav (folder.getChildFile ("take.wav"), 4.0);
    load (take);
    EXPECT_TRUE (invoke (3));
    EXPECT_TRUE (transport.isPlaying()) << "command 3 plays";
    invoke (3);
    EXPECT_FALSE (transport.isPlaying()) << "and pauses";
    invoke (4);
    EXPECT_TRUE (transport.isLooping()) << "command 4 loops";
    EXPECT_TRUE (w().loopButton->getToggleState());
    invoke (4);
    EXPECT_FALSE (transport.isLooping());
    transport.setPosition (2.0);
    invoke (19);
    EXPECT_NEAR (transport.getCurrentPosition(), 0.0, 1e-6) << "command 19 returns to the start";

    w().waveformView->selectionStart = 0.5;
    w().waveformView->selectionEnd = 1.5;
    invoke (5);
    const auto trimmed = folder.getChildFile ("take-trim.wav");
    // Waiting here also keeps the order for command 6: closing before the trimmed file arrived
    // could let it load afterwards.
    ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentTransportURL() == juce::URL (trimmed); }, 10000))
        << "command 5 trims the selection";

    invoke (6);
    EXPECT_TRUE (allShown (false)) << "command 6 closes the file";
    EXPECT_TRUE (engine->getCurrentTransportURL().isEmpty());

    // Command 13 records (into the folder set), and again stops.
    engine->setDefaultRecordingDirectory (juce::URL (folder));
    engine->setRateAndBufferSizeDetails (rate, 256);
    // Prepared by hand for 48000 Hz and blocks of 256 samples before recording starts, and matched
    // by releaseResources once it has stopped.
    engine->prepareToPlay (rate, 256);
    invoke (13);
    EXPECT_TRUE (engine->isRecordingToFile()) << engine->getLastErrorMessage();
    invoke (13);
    EXPECT_FALSE (engine->isRecordingToFile());
    engine->releaseResources();
}

TEST_F (MainWindowFilePlayback, ASoundboardSampleWithAFileLoadsItAndOneWithoutIsIgnored)
{
    const auto take = writeWav (folder.getChildFile ("bell.wav"), 1.0);
    // Set without a notification, so no click handler runs and nothing loops yet. The later load
    // has to read the button's state for itself.
    w().loopButton->setToggleState (true, juce::dontSendNotification);
    auto none = std::make_shared<SoundSample> ("empty", juce::URL());
    // Calling an empty std::function throws, so the test first makes sure that the window has
    // connected the callback.
    ASSERT_TRUE (w().soundboardView->onOpenSampleInFilePlayer);
    w().soundboardView->onOpenSampleInFilePlayer (none);
    EXPECT_TRUE (engine->getCurrentTransportURL().isEmpty());
    EXPECT_TRUE (allShown (false));

    w().soundboardView->onOpenSampleInFilePlayer (std::make_shared<SoundSample> ("bell", juce::URL (take)));
    EXPECT_EQ (engine->getCurrentTransportURL(), juce::URL (take));
    EXPECT_TRUE (engine->getTransportSource().isLooping()) << "looping follows the loop button";
    EXPECT_TRUE (allShown (true));
}

TEST_F (MainWindowFilePlayback, AFileThatCantBeReadShowsItsControlsAndSaysSo)
{
    const auto bad = folder.getChildFile ("voice.m4a");
    ASSERT_TRUE (bad.replaceWithText ("not audio that this system reads"));
    // The result is true even though nothing can be decoded, so true doesn't mean that there is
    // audio to play.
    EXPECT_TRUE (w().loadAudioFromURL (juce::URL (bad)));
    EXPECT_EQ (w().currentFileUrl, juce::URL (bad));
    EXPECT_TRUE (allShown (true));
    EXPECT_DOUBLE_EQ (w().waveformView->fileLength(), 0.0) << "the waveform shows no file";
    // A fatal check, since the next line dereferences the tip.
    ASSERT_NE (w().popTip, nullptr);
    EXPECT_TRUE (w().popTip->isVisible()) << "Couldn't read this audio file";
    EXPECT_FALSE (engine->getTransportSource().isLooping());
}

TEST_F (MainWindowFilePlayback, ANewWindowShowsTheFileTheEngineAlreadyPlays)
{
    const auto take = writeWav (folder.getChildFile ("take.wav"), 2.0);
    // The window goes first, so the file is loaded through the engine alone and the new window has
    // to pick it up in its constructor.
    window.reset();
    ASSERT_TRUE (engine->loadURLIntoTransport (juce::URL (take)));
    window = std::make_unique<VelorinAudioProcessorEditor> (*engine, neighbours);
    EXPECT_EQ (w().currentFileUrl, juce::URL (take));
    EXPECT_TRUE (allShown (true));
    EXPECT_EQ (w().waveformView->fileNameLabel.getText(), "take");
    EXPECT_EQ (w().waveformView->lengthLabel.getText(), "00:02");
}
