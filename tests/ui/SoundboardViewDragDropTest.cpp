// Reordering sample buttons by dragging them (mouse events through the window's peer) and
// audio files dropped onto the panel: the 6 px threshold and the drag image, drops that change
// nothing and never show the insertion line, moves down and up (in the model and the file),
// playback stopped by a move; which drops are taken, the Add Sample highlight, and what a drop
// of three files and of one file adds.
#include "SoundboardViewMenusTestSupport.h"

using namespace sb_menus_test;

namespace
{
using SoundboardDragDrop = SoundboardPanelFixture;

/** The panel's drag image and insertion line (its own children). */
template <typename T>
T* direct (juce::Component& panel)
{
    // Only the direct children are looked at, first match first, so a drawable nested inside a
    // button is not mistaken for the panel's own. Null means none was found, which is why the
    // callers assert on the pointer before using it.
    for (auto* c : panel.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            return t;
    return nullptr;
}

/** A left-button drag through the window's peer: press, moves in 1 px steps, release. After
    every move the check runs (the insertion line must stay hidden, say). */
struct PeerDrag
{
    SoundboardDragDrop& t;
    // The last point sent, in the window's coordinates. Each move steps on from here and the
    // release happens here, so a drag can be continued with several moveTo calls under one press.
    juce::Point<float> at;
    juce::int64 time = juce::Time::currentTimeMillis();

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        // Each event is 20 ms later than the one before, so the timestamps rise strictly however
        // fast the test runs.
        time += 20;
        t.window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                               juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, time);
    }
    void press (juce::Point<float> p)
    {
        at = p;
        // A hover without buttons comes first, so the pointer is already at the spot; the change
        // from no button to the left button at the same point is what makes the press.
        send (p, {});
        send (p, juce::ModifierKeys::leftButtonModifier);
    }
    void moveTo (juce::Point<float> p, const std::function<void()>& check = {})
    {
        // The steps follow y alone. From y 100 to 105 the loop sends 101 to 105 and ends with the
        // difference at 0; a change in x is taken up by the one send after the loop, after which
        // the check does not run.
        const auto step = p.y > at.y ? 1.0f : -1.0f;
        while (std::abs (p.y - at.y) >= 1.0f)
        {
            at.y += step;
            send (at, juce::ModifierKeys::leftButtonModifier);
            if (check)
                check();
        }
        at = p;
        send (at, juce::ModifierKeys::leftButtonModifier);
    }
    void release()
    {
        // The same point without the left button is the release. The messages are then pumped so
        // that work the drop has posted is done before the caller looks at the result.
        send (at, {});
        pumpMessages (30);
    }
};

/** A point of a sample button in the window: dx from its left, at a fraction of its height. */
juce::Point<float> onButton (SoundboardDragDrop& t, size_t index, float fraction)
{
    // An index past the last button throws instead of reading outside the list. The height
    // fraction is rounded down to a whole pixel: 0.25 of a 40 px button gives y 10.
    auto& b = *t.panel().getSampleButtons().at (index);
    return t.window->getLocalPoint (&b, juce::Point<int> (20, (int) std::floor ((float) b.getHeight() * fraction))).toFloat();
}
} // namespace

//==============================================================================
// Reordering

TEST_F (SoundboardDragDrop, AVerticalDragOfFivePixelsDoesNothingAndSixShowTheDragImage)
{
    openPanel ({ board ("Drums", { tones[0], tones[1], tones[2] }) }, 0);
    ASSERT_EQ (panel().getSampleButtons().size(), 3u);
    // The image is a child of the panel before any drag starts, so the test goes by its
    // visibility, not by whether it exists.
    auto* image = direct<juce::DrawableImage> (panel());
    ASSERT_NE (image, nullptr);

    PeerDrag drag { *this };
    const auto start = onButton (*this, 1, 0.5f);
    drag.press (start);
    drag.moveTo (start + juce::Point<float> (0, 5));
    EXPECT_FALSE (panel().isDraggingSample());
    EXPECT_FALSE (image->isVisible());
    // Still the same press: the drag stands at 5 px, and one more step brings it to 6, the first
    // distance that counts as a drag.
    drag.moveTo (start + juce::Point<float> (0, 6));
    EXPECT_TRUE (panel().isDraggingSample());
    EXPECT_TRUE (image->isVisible());
    // The inner call gives a parallelogram, the outer one the rectangle around it. The pointer is
    // kept in window coordinates and has to be converted to the panel's before the two centres can
    // be compared.
    const auto shown = image->getBoundingBox().getBoundingBox();
    EXPECT_EQ (shown.getHeight(), (float) panel().getSampleButtons()[1]->getHeight());
    EXPECT_NEAR (shown.getCentreY(), (float) panel().getLocalPoint (window.get(), drag.at).y, 1.0f) << "centred on the pointer";
    drag.release();
    EXPECT_FALSE (panel().isDraggingSample());
    EXPECT_FALSE (image->isVisible());
    EXPECT_EQ (sampleNames (model().soundboards[0]), juce::StringArray ("tone0", "tone1", "tone2"));
}

TEST_F (SoundboardDragDrop, DropsOnTheOwnHalvesOrTheNextUpperHalfChangeNothingAndNeverShowTheLine)
{
    struct Case
    {
        const char* what;
        size_t button;
        // Share of the button's height, measured from its top: below 0.5 is the upper half, above
        // it the lower half.
        float fraction;
    };
    // Dragging the second button (index 1), pressed in its upper part.
    const Case cases[] = {
        { "own upper half", 1, 0.1f },
        { "own lower half", 1, 0.9f },
        { "next button's upper half", 2, 0.25f },
    };
    openPanel ({ board ("Drums", { tones[0], tones[1], tones[2] }) }, 0);
    auto* line = direct<juce::DrawableRectangle> (panel());
    ASSERT_NE (line, nullptr);
    // One panel serves all three cases, since each has to leave the order as it was. A sample that
    // did move would upset the cases after it as well.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PeerDrag drag { *this };
        drag.press (onButton (*this, 1, 0.3f));
        bool lineShown = false;
        // Latches: once the line has been seen at a step, lineShown stays true. Looking only after
        // the release would miss a line that appeared on the way and was hidden again.
        const auto watch = [&] { lineShown = lineShown || line->isVisible(); };
        // Without this detour the way from 0.3 to 0.1 of the same button could be shorter than 6
        // px, and the case would pass without a drag having begun.
        drag.moveTo (onButton (*this, 1, 0.3f) + juce::Point<float> (0, -7), watch);   // beyond the threshold
        drag.moveTo (onButton (*this, c.button, c.fraction), watch);
        drag.release();
        EXPECT_FALSE (lineShown);
        EXPECT_EQ (sampleNames (model().soundboards[0]), juce::StringArray ("tone0", "tone1", "tone2"));
    }
}

TEST_F (SoundboardDragDrop, ADropMovesTheSampleDownOrUpIntoTheFileAndStopsEveryPlayingSample)
{
    struct Case
    {
        const char* what;
        // Both are positions before the move; the target's own index can shift once the dragged
        // sample is taken out.
        size_t from, to;
        float fraction;
        juce::StringArray after;
    };
    // The half picks the side of the target on which the sample lands. Sample 0 on the lower half
    // of 2 goes behind tone2 and ends at index 2; on the upper half it goes before tone2 and, with
    // its old place closed up, ends at index 1.
    const Case cases[] = {
        { "first onto the last's lower half", 0, 2, 0.9f, { "tone1", "tone2", "tone0" } },
        { "last onto the first's upper half", 2, 0, 0.2f, { "tone2", "tone0", "tone1" } },
        { "first onto the last's upper half", 0, 2, 0.2f, { "tone1", "tone0", "tone2" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openPanel ({ board ("Drums", { tones[0], tones[1], tones[2] }), board ("Other", { tones[3] }) }, 0);
        // A sample of the board that is not shown, to prove that the stop reaches beyond the
        // selected board.
        const auto elsewhere = model().soundboards[1].samples[0];
        // Sample 1 is not the dragged one in any case (those are 0 and 2), so its stopping cannot
        // come from being moved itself.
        ASSERT_TRUE (play (model().soundboards[0].samples[1]));
        ASSERT_TRUE (play (elsewhere));

        auto* line = direct<juce::DrawableRectangle> (panel());
        ASSERT_NE (line, nullptr);
        PeerDrag drag { *this };
        drag.press (onButton (*this, c.from, 0.5f));
        drag.moveTo (onButton (*this, c.to, c.fraction));
        EXPECT_TRUE (line->isVisible());
        drag.release();

        EXPECT_EQ (sampleNames (model().soundboards[0]), c.after);
        EXPECT_EQ (buttonTexts(), c.after);
        EXPECT_EQ (fileContent().at (0).second, c.after);
        EXPECT_FALSE (line->isVisible());
        // Playback may end a little after the drop, so the empty list is waited for, not expected
        // at once.
        EXPECT_TRUE (pumpUntil ([this] { return channel().playbackManagers.empty(); }, waitMs))
            << "every sample stops, of every board";

        // Modal components are dismissed and their messages handled while the window still exists;
        // the next case then opens a new panel. The line pointer of this round is dead after the
        // reset.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.reset();
    }
}

//==============================================================================
// Dropped files

TEST_F (SoundboardDragDrop, OnlyDropsOfAudioFilesAloneAreTaken)
{
    // The file really exists, so it is refused for its type and not for being missing.
    const auto text = audio.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("x"));
    const auto w = [this] (int i) { return tones[(size_t) i].getFullPathName(); };
    const struct
    {
        const char* what;
        juce::StringArray files;
        // A list is taken or refused as a whole: one folder or text file spoils the audio files
        // next to it. The /a/ paths are not created here, so they have to be accepted by their
        // extension alone.
        bool taken;
    } cases[] = {
        { "three audio files", { w (0), w (1), w (2) }, true },
        { "every accepted type, any case",
          { "/a/b.flac", "/a/b.AIF", "/a/b.ogg", "/a/b.Mp3", "/a/b.m4a", "/a/b.caf", "/a/b.WAV" }, true },
        { "a folder among them", { w (0), audio.getFullPathName(), w (1) }, false },
        { "a text file among them", { w (0), text.getFullPathName() }, false },
        { "nothing", {}, false },
    };

    openPanel ({ board ("Drums") }, 0);
    for (const auto& c : cases)
        EXPECT_EQ (panel().isInterestedInFileDrag (c.files), c.taken) << c.what;

    // The second panel has no board at all, so the same kind of file that was taken above now has
    // nowhere to go.
    window.reset();
    openPanel ({}, std::nullopt);
    EXPECT_FALSE (panel().isInterestedInFileDrag ({ w (0) })) << "no board to take them";
}

TEST_F (SoundboardDragDrop, ThreeDroppedFilesAddThreeSamplesAndOneOpensItsDialog)
{
    openPanel ({ board ("Drums") }, 0);
    auto* add = child<juce::Button> (panel(), "addSample");
    ASSERT_NE (add, nullptr);
    const juce::StringArray three { tones[0].getFullPathName(), tones[1].getFullPathName(), tones[2].getFullPathName() };

    panel().fileDragEnter (three, 100, 100);
    // The highlight shows as the button being disabled, so enabled means that it is off.
    EXPECT_FALSE (add->isEnabled()) << "highlighted while files hover";
    panel().fileDragExit (three);
    EXPECT_TRUE (add->isEnabled());

    // No fileDragExit follows this time: the drop itself has to end the highlight, which is
    // checked further down.
    panel().fileDragEnter (three, 100, 100);
    panel().filesDropped (three, 100, 100);
    pumpMessages (300);
    EXPECT_EQ (buttonTexts(), juce::StringArray ("tone0", "tone1", "tone2"));
    const auto& samples = model().soundboards[0].samples;
    ASSERT_EQ (samples.size(), 3u);
    EXPECT_EQ (samples[2]->fileURL.getLocalFile(), tones[2]);
    EXPECT_EQ (fileContent().at (0).second, juce::StringArray ("tone0", "tone1", "tone2"));
    EXPECT_EQ (openInBox<SampleEditView>(), nullptr) << "no dialog for several files";
    // Looked up again after the drop, so the check does not rely on the earlier pointer still
    // being the panel's button.
    add = child<juce::Button> (panel(), "addSample");
    ASSERT_NE (add, nullptr);
    EXPECT_TRUE (add->isEnabled());

    panel().filesDropped ({ tones[3].getFullPathName() }, 100, 100);
    auto* dialog = waitForSampleDialog();
    ASSERT_NE (dialog, nullptr) << "one file opens its dialog";
    EXPECT_EQ (dialog->getNameText(), "tone3");
    // The new sample already has its button while the dialog is open; adding it does not wait for
    // the dialog to be closed.
    EXPECT_EQ (buttonTexts(), juce::StringArray ("tone0", "tone1", "tone2", "tone3"));
}
