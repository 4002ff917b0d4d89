// Tests of the file-playback waveform view: the loop range rule, its mouse gestures (events built
// directly, with timestamps and modifiers), the timer's stop at the selection end and its drawing.
// A real transport plays WAV files written into a fresh temporary folder.
#include "TeskUtility.h"
#include "WaveformTransportComponent.h"

#include "image_checks.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Files, transport and expected values share this rate, so a time in seconds times 48000 is a
// sample position throughout.
constexpr double rate = 48000.0;

// Channel 0 carries a 220 Hz sine and channel 1 one of 440 Hz, both peaking at 0.8 of full scale,
// so neither channel is silent at any length used here.
juce::File writeWav (const juce::File& folder, const juce::String& name, juce::int64 samples, int channels)
{
    auto file = folder.getChildFile (name);
    juce::AudioBuffer<float> buffer (channels, (int) samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < (int) samples; ++i)
            buffer.setSample (c, i, 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (c + 1) * i / rate));
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Its destruction at the end of the function completes the
    // header and closes the file, so the caller gets a file that is ready to read.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, 16, {}, 0));
    // ASSERT macros work only in functions that return void, so the failure is thrown; GoogleTest
    // reports it as a failed test.
    if (writer == nullptr)
        throw std::runtime_error ("no wav writer");
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

/** Writes the picture as NAME.png into the tests' artefact folder; false when it could not. */
bool keepAsArtefact (const juce::Image& image, const juce::String& name)
{
    const auto dir = test_artefacts::folder();
    dir.createDirectory();
    juce::FileOutputStream out (dir.getChildFile (name + ".png"));
    // A JUCE file stream opens an existing file at its end. Going back to the start and truncating
    // keeps an earlier run's picture from staying in front of the new one.
    out.setPosition (0);
    out.truncate();
    // The image is written only if the file opened, since the second operand is skipped otherwise.
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

class WaveformTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without registered formats createReaderFor finds no reader for a WAV file, and loadFile
        // would stop at its first check.
        formats.registerBasicFormats();
        view = std::make_unique<WaveformTransportComponent> (formats, transport, commands);
        // At this width a 10-second file shows 80 pixels per second, the scale behind the x
        // positions in the tests: x 160 is 2 s and x 600 is 7.5 s.
        view->setSize (800, 60);
    }

    void TearDown() override
    {
        // The view uses the transport, so it goes first. The transport then lets go of its reader,
        // and only after that is the folder deleted, as some systems refuse to delete a file that
        // is still open.
        view.reset();
        transport.setReader (nullptr, nullptr, 0);
        transport.releaseResources();
        folder.deleteRecursively();
    }

    /** Loads a file into the transport and the view as the main window does. */
    void load (juce::int64 samples, int channels = 2)
    {
        // The counter gives each load a new name, take1.wav, take2.wav and so on. Reusing a name
        // would append to the old file, which the transport may still have open.
        loadFile (writeWav (folder, "take" + juce::String (++files) + ".wav", samples, channels));
    }

    // An ASSERT in here leaves this function but not the test that called it, so after a failed
    // load the test carries on and may report further failures.
    void loadFile (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        // The transport takes ownership of the reader, which is moved in and must not be used
        // afterwards.
        transport.setReader (std::move (reader), nullptr, 0);
        transport.prepareToPlay (512, rate);

        view->thumbnail.setSource (new juce::FileInputSource (file));
        // The thumbnail reads the file in the background, while messages are pumped here. The
        // visible range below is built from its length, so it must not be read before loading has
        // finished.
        ASSERT_TRUE (pumpUntil ([&] { return view->thumbnail.isFullyLoaded() && view->thumbnailLength() > 0.0; }, 10000));
        const double l = std::max (view->thumbnailLength(), 0.0);
        view->scrollbar.setRangeLimits (0.0, l);
        view->setRange ({ 0.0, l });
        view->lengthLabel.setText (TeskUtility::durationToString (view->fileLength()), juce::dontSendNotification);
        // Loading ends with the whole file selected, so the loop range covers all of it until a
        // test calls select.
        view->selectionStart = 0.0;
        view->selectionEnd = view->fileLength();
        view->setLoopFromSelection();
    }

    // Sets the fields directly, past the mouse handling, so the caller must give start and end in
    // order. The last call is what carries the selection over to the transport's loop range.
    void select (double start, double end)
    {
        view->selectionStart = start;
        view->selectionEnd = end;
        view->setLoopFromSelection();
    }

    // Without a press point, or with a negative one, the event counts as pressed where it is now,
    // which suits presses and clicks. Drags and releases have to pass the original point, since
    // the view measures the distance from it. The press is stamped 100 ms before the event.
    juce::MouseEvent event (int x, int y, juce::ModifierKeys mods = {}, int clicks = 1, int downX = -1, int downY = -1)
    {
        const juce::Point<float> at ((float) x, (float) y);
        const juce::Point<float> down (downX < 0 ? at.x : (float) downX, downY < 0 ? at.y : (float) downY);
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, view.get(), view.get(), t, down,
                                 t - juce::RelativeTime::milliseconds (100), clicks, false);
    }

    /** Press at (x0, y0), drag to (x1, y1), and let go there. */
    void gesture (int x0, int y0, int x1, int y1, juce::ModifierKeys mods = {})
    {
        view->mouseDown (event (x0, y0, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
        view->mouseDrag (event (x1, y1, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, x0, y0));
        // The release carries the keyboard modifiers without the button, and still names the press
        // point, as the drag did.
        view->mouseUp (event (x1, y1, mods, 1, x0, y0));
    }

    // Asks the view itself, so the result follows its current zoom and scroll position.
    double pixelsToSeconds (int x) const { return view->timeAtX ((float) x); }

    juce::File folder = makeUniqueTempFolder ("waveform-test");
    int files = 0;
    juce::AudioFormatManager formats;
    FileTransportSource transport;
    juce::ApplicationCommandManager commands;
    // Declared last because it is built on the formats, the transport and the commands, which must
    // outlive it.
    std::unique_ptr<WaveformTransportComponent> view;
};
} // namespace

TEST (WaveformTimeText, TruncatesToWholeSecondsAndShowsHoursFromOneHour)
{
    // Rounding would turn 59.9 into 01:00 and 3599.99 into 1:00:00; both must stay below the step.
    // Hours are not padded, and 36061 seconds give 10:01:01.
    const struct { double seconds; const char* text; } cases[] = {
        { 59.9, "00:59" }, { 3600.0, "1:00:00" }, { 3599.99, "59:59" }, { 0.0, "00:00" }, { 61.5, "01:01" }, { 36000.0 + 61.0, "10:01:01" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TeskUtility::durationToString (c.seconds), juce::String (c.text)) << c.seconds;
}

TEST_F (WaveformTransportTest, LoopRangeIsAtLeast2048SamplesOrTheWholeFileAndEndsInsideTheFile)
{
    // In the fourth row the selection starts at sample 479900, from where 2048 samples would run
    // past 480000, so the start moves back to 477952. In the last row the loop needs all 1000
    // samples, which leaves 0 as the only possible start. The extra half sample in the third row
    // keeps a tiny error in the seconds from turning 4096 into 4095.
    const struct { juce::int64 fileSamples; double start, end; juce::int64 loopStart, loopLength; const char* what; } cases[] = {
        { 480000, 1.0, 1.0 + 100.0 / rate, 48000, 2048, "a 100-sample selection gives 2048" },
        { 480000, 1.0, 1.0 + 2047.0 / rate, 48000, 2048, "2047 gives 2048" },
        { 480000, 1.0, 1.0 + 4096.5 / rate, 48000, 4096, "a longer selection is kept" },
        { 480000, 10.0 - 100.0 / rate, 10.0, 480000 - 2048, 2048, "the start is pulled back inside the file" },
        { 1000, 0.0, 500.0 / rate, 0, 1000, "a file shorter than 2048 loops whole" },
        { 1000, 700.0 / rate, 800.0 / rate, 0, 1000, "whole short file, start clamped" },
    };
    for (const auto& c : cases)
    {
        load (c.fileSamples);
        select (c.start, c.end);
        // The length starts at -1, so a call that leaves it unset fails the exact comparison
        // below.
        juce::int64 loopStart = -1, loopLength = -1;
        transport.getLoopRange (loopStart, loopLength);
        // The start may be off by one sample, as it has been converted from seconds; the length
        // has to be exact.
        EXPECT_NEAR ((double) loopStart, (double) c.loopStart, 1.0) << c.what;
        EXPECT_EQ (loopLength, c.loopLength) << c.what;
        // With that tolerance a start one sample too late would still pass above, so the end is
        // checked against the file separately.
        EXPECT_LE (loopStart + loopLength, c.fileSamples) << c.what;
    }
}

TEST_F (WaveformTransportTest, DragThresholdsDecideBetweenSelectionAndZoom)
{
    load ((juce::int64) (10 * rate));
    select (2.0, 4.0);   // x 160 .. 320
    // The press is 280 px from the nearer edge at x 320, so none of these drags can be taken for
    // moving an edge.
    const int x = 600, y = 20;   // far from both edges

    view->mouseDown (event (x, y, juce::ModifierKeys::leftButtonModifier));
    view->mouseDrag (event (x + 8, y + 12, juce::ModifierKeys::leftButtonModifier, 1, x, y));
    EXPECT_FALSE (view->dragDecided) << "8 px across and 12 px down are still a click";
    EXPECT_DOUBLE_EQ (view->selectionStart, 2.0);
    // Back on the starting row, so only the horizontal distance, now one pixel over the limit of
    // 8, can decide.
    view->mouseDrag (event (x + 9, y, juce::ModifierKeys::leftButtonModifier, 1, x, y));
    EXPECT_TRUE (view->dragDecided);
    EXPECT_FALSE (view->zoomDragActive) << "9 px across starts a selection";
    // The selection begins where the button went down, at 7.5 s, and not where the threshold was
    // passed; it ends at x 609, which is 7.6125 s.
    EXPECT_NEAR (view->selectionStart, pixelsToSeconds (x), 1e-6);
    EXPECT_NEAR (view->selectionEnd, pixelsToSeconds (x + 9), 1e-6);
    view->mouseUp (event (x + 9, y, {}, 1, x, y));

    view->mouseDown (event (x, y, juce::ModifierKeys::leftButtonModifier));
    view->mouseDrag (event (x, y + 13, juce::ModifierKeys::leftButtonModifier, 1, x, y));
    EXPECT_TRUE (view->dragDecided);
    EXPECT_TRUE (view->zoomDragActive) << "13 px down starts a zoom";
    // The 20 px run from the drag that started the zoom, 13 px down, to this one at 33 px, so the
    // pixels spent on passing the threshold do not zoom. That makes 0.015 per pixel. The 40 px
    // across would be enough for a selection, but the choice has been made.
    view->mouseDrag (event (x + 40, y + 33, juce::ModifierKeys::leftButtonModifier, 1, x, y));
    EXPECT_TRUE (view->zoomDragActive) << "the first threshold decides for the whole gesture";
    EXPECT_NEAR (view->zoomAmount, 0.3, 1e-4) << "20 px down zooms in by 0.3";
    // A zoom of 0.3 hides that share of the 10 seconds, which leaves 7.
    EXPECT_NEAR (view->visibleRange.getLength(), 7.0, 1e-3);
    view->mouseUp (event (x + 40, y + 33, {}, 1, x, y));
}

TEST_F (WaveformTransportTest, PressNearAnEdgeDragsItAndPassingTheOtherEdgeSwapsThem)
{
    load ((juce::int64) (10 * rate));
    // The selection starts at x 160 to 320 in each round. The dragged edge jumps to the pointer
    // without keeping its offset: a press at 184 released at 100 puts the start at 100 / 80 = 1.25
    // s. In the fourth row the end goes to x 80, which is 1 s, ahead of the start at 2 s, so the
    // two trade places and give 1 to 2.
    const struct { int press, to; double start, end; const char* what; } cases[] = {
        { 160 + 24, 100, 100 / 80.0, 4.0, "within 24 px of the left edge drags the start" },
        { 320 - 20, 400, 2.0, 5.0, "near the right edge drags the end" },
        { 320 + 24, 400, 2.0, 5.0, "25 px from the left edge drags the end when near the right" },
        { 320, 80, 1.0, 2.0, "the end dragged past the start becomes the start" },
        { 160, 480, 4.0, 6.0, "the start dragged past the end becomes the end" },
        { 600, 700, 7.5, 8.75, "away from both edges a new selection" },
    };
    for (const auto& c : cases)
    {
        // Needed in every round, as the previous gesture changed the selection.
        select (2.0, 4.0);
        gesture (c.press, 20, c.to, 20);
        EXPECT_NEAR (view->selectionStart, c.start, 1e-4) << c.what;
        EXPECT_NEAR (view->selectionEnd, c.end, 1e-4) << c.what;
        EXPECT_LE (view->selectionStart, view->selectionEnd) << c.what;
        EXPECT_NEAR (transport.getCurrentPosition(), c.start, 1e-3) << c.what << ": stopped, the position parks at the start";
    }
}

TEST_F (WaveformTransportTest, ClicksSeekResetTheSelectionAndZoom)
{
    load ((juce::int64) (10 * rate));
    select (2.0, 4.0);
    // x 600 is 7.5 s, outside the selection from 2 to 4 s. No drag comes between press and
    // release, so this counts as a click.
    view->mouseDown (event (600, 20, juce::ModifierKeys::leftButtonModifier));
    view->mouseUp (event (600, 20));
    EXPECT_DOUBLE_EQ (view->selectionStart, 0.0) << "a click outside the selection selects the whole file";
    EXPECT_NEAR (view->selectionEnd, 10.0, 1e-9);
    EXPECT_NEAR (transport.getCurrentPosition(), 7.5, 1e-3) << "then seeks to the click";
    EXPECT_FALSE (transport.isPlaying());

    // The click just made selected the whole file, so the selection has to be set again.
    select (2.0, 4.0);
    // JUCE's command modifier is the Ctrl key except on Apple systems, where it is Cmd.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    view->mouseDown (event (240, 20, ctrl.withFlags (juce::ModifierKeys::leftButtonModifier)));
    view->mouseUp (event (240, 20, ctrl));
    // The zoom is the hidden share of the file: 2 of 10 seconds stay visible, and 1 - 2 / 10 =
    // 0.8.
    EXPECT_NEAR (view->zoomAmount, 0.8, 1e-9) << "Ctrl+click zooms to the selection";
    EXPECT_NEAR (view->visibleRange.getStart(), 2.0, 1e-9);
    EXPECT_NEAR (view->visibleRange.getEnd(), 4.0, 1e-9);
    EXPECT_TRUE (view->scrollbar.isVisible());

    // A click count of 2 has two effects here: Ctrl resets the zoom, and the double-click starts
    // playback, so the transport is stopped again afterwards.
    view->mouseDown (event (400, 20, ctrl.withFlags (juce::ModifierKeys::leftButtonModifier), 2));
    view->mouseUp (event (400, 20, ctrl, 2));
    EXPECT_DOUBLE_EQ (view->zoomAmount, 0.0) << "Ctrl+double-click shows the whole file";
    EXPECT_NEAR (view->visibleRange.getEnd(), 10.0, 1e-9);
    EXPECT_FALSE (view->scrollbar.isVisible());
    EXPECT_TRUE (transport.isPlaying()) << "a double-click toggles playback";
    transport.stop();

    // By the same formula the whole file gives 1 - 10 / 10 = 0, so there is nothing to zoom to.
    select (0.0, 10.0);
    view->mouseDown (event (400, 20, ctrl.withFlags (juce::ModifierKeys::leftButtonModifier)));
    view->mouseUp (event (400, 20, ctrl));
    EXPECT_DOUBLE_EQ (view->zoomAmount, 0.0) << "Ctrl+click on a whole-file selection does not zoom";
}

TEST_F (WaveformTransportTest, DoubleClickTogglesAndGesturesBegunWhilePlayingEndPlaying)
{
    load ((juce::int64) (10 * rate));
    view->mouseDown (event (400, 20, juce::ModifierKeys::leftButtonModifier, 2));
    view->mouseUp (event (400, 20, {}, 2));
    EXPECT_TRUE (transport.isPlaying());
    view->mouseDown (event (400, 20, juce::ModifierKeys::leftButtonModifier, 2));
    view->mouseUp (event (400, 20, {}, 2));
    EXPECT_FALSE (transport.isPlaying());

    transport.start();
    transport.setLooping (true);
    // The rest of this test is about looped playback and would mean nothing if the transport had
    // not accepted the loop.
    ASSERT_TRUE (transport.isLooping());
    view->updateLoopPosition();
    view->mouseDown (event (600, 20, juce::ModifierKeys::leftButtonModifier));
    view->mouseDrag (event (700, 20, juce::ModifierKeys::leftButtonModifier, 1, 600, 20));
    EXPECT_FALSE (transport.isPlaying()) << "looped playback pauses while its region is edited";
    view->mouseUp (event (700, 20, {}, 1, 600, 20));
    EXPECT_TRUE (transport.isPlaying()) << "and runs again when the gesture ends";
    transport.stop();
}

TEST_F (WaveformTransportTest, PlaybackStopsAtTheSelectionEndUnlessANewSelectionWasDrawn)
{
    load ((juce::int64) (10 * rate));
    select (2.0, 4.0);
    transport.setPosition (2.0);
    transport.start();
    ASSERT_TRUE (pumpUntil ([&] { return view->isTimerRunning(); }, 5000)) << "playing starts the 50 ms timer";
    transport.setPosition (4.5);
    // The callback is run by hand. No messages are pumped between moving the position and this
    // call, so the real timer, which runs on the message thread, cannot get in first.
    view->timerCallback();
    EXPECT_FALSE (transport.isPlaying()) << "past the selection end playback stops";
    EXPECT_NEAR (transport.getCurrentPosition(), 2.0, 1e-3) << "and returns to the selection start";
    EXPECT_EQ (view->positionLabel.getText(), "00:02");
    // The timer must have stopped before playback starts again; otherwise the next wait would be
    // satisfied at once by the old run.
    ASSERT_TRUE (pumpUntil ([&] { return ! view->isTimerRunning(); }, 5000));

    transport.start();
    ASSERT_TRUE (pumpUntil ([&] { return view->isTimerRunning(); }, 5000));
    gesture (600, 20, 640, 20);   // a new selection 7.5 .. 8 while playing
    EXPECT_TRUE (view->newSelectionMade);
    // 9 s lies beyond the new end at 8 s, so without newSelectionMade the next tick would stop
    // playback as it did above.
    transport.setPosition (9.0);
    view->timerCallback();
    EXPECT_TRUE (transport.isPlaying()) << "a selection drawn during playback does not stop it";
    transport.stop();
    ASSERT_TRUE (pumpUntil ([&] { return ! view->isTimerRunning(); }, 5000));
    EXPECT_NEAR (transport.getCurrentPosition(), 7.5, 1e-3) << "stopping parks at the new selection's start";
    juce::int64 loopStart = -1, loopLength = -1;
    transport.getLoopRange (loopStart, loopLength);
    EXPECT_NEAR ((double) loopStart, 7.5 * rate, 1.0) << "and the loop range follows it";
}

TEST_F (WaveformTransportTest, WheelDoesNothingOnAnEmptyViewAndScrollsOnlyWhenZoomed)
{
    juce::MouseWheelDetails wheel { 0.3f, 0.5f, false, false, false };
    // No file is loaded yet. The Alt event tries the zoom and the plain one the scrolling, and
    // neither may change a view of zero length.
    const auto before = view->visibleRange;
    view->mouseWheelMove (event (400, 20, juce::ModifierKeys::altModifier), wheel);
    view->mouseWheelMove (event (400, 20), wheel);
    EXPECT_EQ (view->visibleRange, before);
    EXPECT_DOUBLE_EQ (view->zoomAmount, 0.0);

    load ((juce::int64) (10 * rate));
    // The horizontal part is zero, so any movement would have to come from the vertical one.
    juce::MouseWheelDetails vertical { 0.0f, 0.5f, false, false, false };
    view->mouseWheelMove (event (400, 20), vertical);
    EXPECT_DOUBLE_EQ (view->visibleRange.getStart(), 0.0) << "no zoom: a vertical wheel does not scroll";
    view->mouseWheelMove (event (400, 20, juce::ModifierKeys::altModifier), vertical);
    EXPECT_NEAR (view->zoomAmount, 0.5, 1e-6) << "Alt + wheel zooms";
    EXPECT_NEAR (view->visibleRange.getLength(), 5.0, 1e-3);
    // x 400 is the middle of the view and showed 5 s before the zoom. It still does, so the
    // visible range is now 2.5 to 7.5 s.
    EXPECT_NEAR (view->timeAtX (400.0f), 5.0, 1e-3) << "about the pointer";
    juce::MouseWheelDetails back { 0.0f, -0.5f, false, false, false };
    view->mouseWheelMove (event (400, 20), back);
    // Half a unit times 0.4 of the 5 visible seconds is 1 s. A negative delta moves towards the
    // end, from 2.5 to 3.5 s.
    EXPECT_NEAR (view->visibleRange.getStart(), 3.5, 1e-3) << "zoomed: a vertical wheel scrolls by 0.4 of the view per unit";
}

TEST_F (WaveformTransportTest, DrawsBothChannelsWithThePlayheadAndSelection)
{
    load ((juce::int64) (10 * rate));
    select (2.0, 4.0);
    transport.setPosition (6.0);
    // Brings the view up to date with the position just set, so that the picture shows the
    // playhead at 6 s, x 480.
    view->updateState();
    view->setSize (800, 60);
    const auto image = image_checks::snapshot (*view);
    ASSERT_TRUE (keepAsArtefact (image, "waveform-stereo-selection"));

    // The 1.5 px playhead centred on x 480 covers three quarters of columns 479 and 480.
    const auto isWhitish = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 170; };
    EXPECT_TRUE (isWhitish (image.getPixelAt (480, 15)) && isWhitish (image.getPixelAt (479, 45))) << "the playhead at 6 s";
    // Columns 10 px to either side must not look white, or the check above could pass on a
    // background that is bright everywhere.
    EXPECT_FALSE (isWhitish (image.getPixelAt (470, 15)));
    EXPECT_FALSE (isWhitish (image.getPixelAt (490, 45)));
    // (Row 1: the marker's top, above the waveform, which reaches row 2 at the file's peak.)
    const auto selected = image.getPixelAt (240, 1), outside = image.getPixelAt (560, 1);
    // x 240 is 3 s, inside the selection, and x 560 is 7 s, outside it.
    EXPECT_GT (selected.getBrightness(), outside.getBrightness() + 0.1f) << "the loop marker lightens the selection";
    // White and grey have as much red as blue, so the margin of 40 keeps the playhead and the
    // light marker from counting as waveform.
    const auto bluish = [] (juce::Colour c) { return c.getBlue() > 100 && c.getBlue() > c.getRed() + 40; };
    EXPECT_TRUE (image_checks::firstRowFromTop (image, 560, bluish) >= 0) << "waveform drawn";
    EXPECT_TRUE (bluish (image.getPixelAt (560, 15)) || bluish (image.getPixelAt (560, 16))) << "upper channel";
    EXPECT_TRUE (bluish (image.getPixelAt (560, 44)) || bluish (image.getPixelAt (560, 45))) << "lower channel";
}

// A steady tone at a quarter of full scale (-12 dB) in the main window's 36-pixel file area: each
// channel's lane filled over most of its height between the tone's lowest and highest samples
// (not a hairline at its centre), and the silence after it left empty.
TEST_F (WaveformTransportTest, ASteadyQuietToneFillsItsLanesAndSilenceStaysEmpty)
{
    // Written here and not by writeWav, which fills the whole length with sound and gives the
    // second channel another pitch.
    const auto file = folder.getChildFile ("tone-then-silence.wav");
    {
        juce::AudioBuffer<float> buffer (2, (int) (4 * rate));
        // Clearing first provides the silence: the tone fills 2 of the 4 seconds, so at 800 px it
        // ends at x 400.
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < (int) (2 * rate); ++i)
                buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
        juce::WavAudioFormat wav;
        // The writer lives in this inner block so that the file is complete and closed before it
        // is loaded below.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    loadFile (file);
    view->setSize (800, 36);
    const auto image = image_checks::snapshot (*view);
    ASSERT_TRUE (keepAsArtefact (image, "waveform-quiet-tone"));

    const auto bluish = [] (juce::Colour c) { return c.getBlue() > 100 && c.getBlue() > c.getRed() + 40; };
    // Counts the waveform-coloured pixels of one column, from row top up to but not including row
    // bottom.
    const auto filledRows = [&] (int x, int top, int bottom)
    {
        int rows = 0;
        for (int y = top; y < bottom; ++y)
            rows += bluish (image.getPixelAt (x, y)) ? 1 : 0;
        return rows;
    };
    // Lanes of 16 pixels: rows 2-17 and 18-33.
    for (const int x : { 100, 250, 390 })
    {
        SCOPED_TRACE (x);
        // Drawn to a linear scale, a quarter of full level would cover about 4 of the 16 rows.
        // Asking for 12 requires a scale that lifts quiet sound.
        EXPECT_GE (filledRows (x, 2, 18), 12) << "the upper channel's body";
        EXPECT_GE (filledRows (x, 18, 34), 12) << "the lower channel's body";
    }
    // These columns lie well past x 400, and the whole height is counted, so not even a centre
    // line in the waveform's colour is allowed.
    for (const int x : { 450, 600, 790 })
        EXPECT_EQ (filledRows (x, 0, 36), 0) << "silence at " << x;
}

TEST_F (WaveformTransportTest, ThePositionLabelUpdatesOnceASecondAcrossTheCountersWrap)
{
    load ((juce::int64) (2 * rate));
    // The view reads the time through the function set on the next line, so this variable decides
    // how much time seems to have passed.
    juce::uint32 now = 0;
    view->millisecondCounter = [&now] { return now; };
    // The elapsed time is an unsigned 32-bit difference, which stays right when the counter starts
    // again from 0: 0x100 - 0xffffff00 is 0x200, or 512, and 0x2f0 - 0xffffff00 is 0x3f0, or 1008.
    // Comparing the two readings directly would take the later one for the earlier.
    const struct { juce::uint32 last, now; bool updates; const char* what; } cases[] = {
        { 0xffffff00u, 0x00000100u, false, "512 ms across the wrap" },
        { 0xffffff00u, 0x000002f0u, true, "1008 ms across the wrap" },
        { 5000u, 5900u, false, "900 ms" },
        { 5000u, 6001u, true, "1001 ms" },
    };
    for (const auto& c : cases)
    {
        view->lastPositionLabelUpdateMs = c.last;
        now = c.now;
        // A time text can never read like this, so any update of the label shows as a change.
        view->positionLabel.setText ("stale", juce::dontSendNotification);
        view->timerCallback();
        EXPECT_EQ (view->positionLabel.getText() != "stale", c.updates) << c.what;
    }
}
