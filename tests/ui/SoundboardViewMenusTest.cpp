// The soundboard panel's menu and dialogs as the user works them, in a window under Xvfb with
// the real pointer and keys: deleting a board (the last of three, the only one, the middle one),
// renaming (re-sorted, still selected), duplicating (every sample, records of their own, in the
// file at once), and the sample dialog: a click outside applies it, Delete removes the sample
// once, "Apply to others" on a Hold sample, and an option button that is only hovered writes
// nothing.
#include "SoundboardViewMenusTestSupport.h"

#include "test_artefacts.h"

using namespace sb_menus_test;

namespace
{
using SoundboardMenus = SoundboardPanelFixture;
} // namespace

//==============================================================================
// Deleting a board

TEST_F (SoundboardMenus, DeletingABoardAsksFirstThenSelectsTheBoardThatTakesItsPlace)
{
    struct Case
    {
        const char* what;
        std::vector<juce::String> boards;
        // Index of the board to delete. Board i gets tone i, so the one button text also tells
        // which board is shown.
        int selected;
        juce::StringArray boardsAfter;
        std::optional<int> selectedAfter;
        juce::StringArray buttonsAfter;
    };
    // Deleting 2 of A, B, C leaves no index 2, so the selection falls back to 1, which is B with
    // tone1. Deleting 1 keeps the index, but C has moved up into it, hence tone2.
    const Case cases[] = {
        { "the last of three", { "A", "B", "C" }, 2, { "A", "B" }, 1, { "tone1" } },
        { "the only one", { "A" }, 0, {}, std::nullopt, {} },
        { "the middle one", { "A", "B", "C" }, 1, { "A", "C" }, 1, { "tone2" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Soundboard> boards;
        for (size_t i = 0; i < c.boards.size(); ++i)
            boards.push_back (board (c.boards[i], { tones[i] }));
        openPanel (boards, c.selected);
        ASSERT_EQ (buttonTexts(), juce::StringArray ("tone" + juce::String (c.selected)));
        // A copy of the pointer, not a reference into the board: the board is erased below, and
        // the record is still needed to ask whether it plays.
        const auto doomed = model().soundboards[(size_t) c.selected].samples[0];
        ASSERT_TRUE (play (doomed));

        // "No" keeps everything.
        ASSERT_TRUE (menuRow (3));
        auto* question = waitForChooser();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (rowsOf (*question),
                   juce::StringArray ("Delete soundboard?", "No, keep soundboard", "Yes, delete soundboard"));
        // Row 0 is the question itself and cannot be chosen, so the answers are row 1 (no) and row
        // 2 (yes).
        EXPECT_TRUE (question->getItems()[0].disabled);
        EXPECT_TRUE (question->getItems()[2].separator);
        ASSERT_TRUE (clickRow (*question, 1));
        EXPECT_EQ (model().soundboards.size(), c.boards.size());

        ASSERT_TRUE (menuRow (3));
        // The first chooser was answered, so its pointer must not be used again; the second menu
        // call brings a new one.
        question = waitForChooser();
        ASSERT_NE (question, nullptr);
        ASSERT_TRUE (clickRow (*question, 2));

        EXPECT_EQ (modelBoardNames(), c.boardsAfter);
        // No selection and index 0 compare equal here. For the only board it is the empty list of
        // names, checked just above, that shows nothing is left to select.
        EXPECT_EQ (model().selectedSoundboardIndex.value_or (0), c.selectedAfter.value_or (0));
        EXPECT_EQ (buttonTexts(), c.buttonsAfter);
        EXPECT_TRUE (pumpUntil ([&] { return ! playing (doomed); }, waitMs)) << "its samples stop";
        juce::StringArray inFile;
        for (const auto& [name, samples] : fileContent())
            inFile.add (name);
        EXPECT_EQ (inFile, c.boardsAfter);

        // The next case opens a new window, so modal components are dismissed and their messages
        // handled before this one is destroyed.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.reset();
    }
}

//==============================================================================
// The first board: with none, a click on the empty selector opens the name dialog; the name
// typed there and Return make the board, selected, shown and in the file.

TEST_F (SoundboardMenus, AClickOnTheEmptySelectorAsksForTheNameOfANewBoard)
{
    openPanel ({}, std::nullopt);
    EXPECT_TRUE (panel().getSampleButtons().empty());
    auto& selector = panel().getBoardSelector();
    // The click goes to the selector itself and not to a menu row, since with no boards the
    // selector is what leads to the name dialog.
    peer_mouse::click (selector, selector.getLocalBounds().getCentre());
    ASSERT_TRUE (enterBoardName ("Drums"));

    EXPECT_EQ (modelBoardNames(), juce::StringArray ("Drums"));
    // Compared as an optional, so having no selection would fail here and not pass as 0.
    EXPECT_EQ (model().selectedSoundboardIndex, std::optional<int> (0));
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_EQ (selector.getNumItems(), 1);
    ASSERT_EQ (fileContent().size(), 1u);
    EXPECT_EQ (fileContent()[0].first, "Drums");
}

//==============================================================================
// Renaming and duplicating

TEST_F (SoundboardMenus, RenamingReSortsTheBoardsAndKeepsItSelected)
{
    openPanel ({ board ("Alpha", { tones[0] }), board ("Beta", { tones[1] }), board ("Gamma") }, 0);
    ASSERT_TRUE (menuRow (1));
    ASSERT_TRUE (enterBoardName ("Zulu"));

    // Alpha becomes Zulu and sorts behind Beta and Gamma, so the renamed board goes from index 0
    // to 2 and the selection has to go with it.
    EXPECT_EQ (modelBoardNames(), juce::StringArray ("Beta", "Gamma", "Zulu"));
    EXPECT_EQ (model().selectedSoundboardIndex, std::optional<int> (2));
    EXPECT_EQ (panel().getBoardSelector().getSelectedItemIndex(), 2);
    // Had the selection stayed at index 0, Beta's tone1 would be shown here.
    EXPECT_EQ (buttonTexts(), juce::StringArray ("tone0"));
    ASSERT_EQ (fileContent().size(), 3u);
    EXPECT_EQ (fileContent()[2].first, "Zulu");
}

TEST_F (SoundboardMenus, ADuplicateHoldsEverySamplePlaysNoneWhenTheSourcePlaysAndIsInTheFileAtOnce)
{
    auto drums = board ("Drums", { tones[0], tones[1] });
    // The second sample is given settings of its own, so that the field by field comparison below
    // has more to compare than name and file.
    auto& loud = *drums.samples[1];
    loud.gain = 0.5f;
    loud.hotkey = 65;
    loud.endPlaybackBehaviour = SoundSample::LoopAtEnd;
    loud.buttonBehaviour = SoundSample::OneShot;
    loud.buttonColour = 0x00BF2E26;
    openPanel ({ drums }, 0);

    ASSERT_TRUE (menuRow (2));
    auto* dialog = [this] {
        SoundboardEditView* d = nullptr;
        // The dialog may open only after some messages have been handled, so the condition looks
        // for it again on each try and keeps the pointer. On a timeout d is still null, and the
        // assertion below reports it.
        pumpUntil ([&] { return (d = openInBox<SoundboardEditView>()) != nullptr; }, waitMs);
        return d;
    }();
    ASSERT_NE (dialog, nullptr);
    // The same dialog class serves renaming and duplicating; the mode tells which of the two the
    // menu row has opened.
    EXPECT_FALSE (dialog->isRenameMode());
    EXPECT_EQ (dialog->getNameInput().getText(), "Drums") << "starts from the source's name";
    ASSERT_TRUE (enterBoardName ("Drums copy"));

    ASSERT_EQ (modelBoardNames(), juce::StringArray ("Drums", "Drums copy"));
    EXPECT_EQ (model().selectedSoundboardIndex, std::optional<int> (1));
    const auto& source = model().soundboards[0].samples;
    const auto& copy = model().soundboards[1].samples;
    ASSERT_EQ (source.size(), 2u);
    ASSERT_EQ (copy.size(), 2u);
    for (size_t i = 0; i < copy.size(); ++i)
    {
        // Compares the pointers, not the contents. With a shared record, a later change to one
        // board's sample would change the other's too.
        EXPECT_NE (copy[i], source[i]) << "a record of its own";
        EXPECT_EQ (copy[i]->name, source[i]->name);
        EXPECT_EQ (copy[i]->fileURL, source[i]->fileURL);
        EXPECT_EQ (copy[i]->gain, source[i]->gain);
        EXPECT_EQ (copy[i]->hotkey, source[i]->hotkey);
        EXPECT_EQ (copy[i]->endPlaybackBehaviour, source[i]->endPlaybackBehaviour);
        EXPECT_EQ (copy[i]->buttonBehaviour, source[i]->buttonBehaviour);
        EXPECT_EQ (copy[i]->buttonColour, source[i]->buttonColour);
    }
    EXPECT_EQ (buttonTexts(), juce::StringArray ("tone0", "tone1"));

    // In the file now, not only with the model's next write.
    const auto inFile = fileContent();
    ASSERT_EQ (inFile.size(), 2u);
    EXPECT_EQ (inFile[1].first, "Drums copy");
    EXPECT_EQ (inFile[1].second, juce::StringArray ("tone0", "tone1"));

    // Playback is looked up by the record's address. The source samples play, and the lookup for
    // the copies has to find nothing; records shared by both boards would be found here.
    ASSERT_TRUE (play (source[0]));
    ASSERT_TRUE (play (source[1]));
    pumpMessages (100);
    EXPECT_EQ (channel().getPlaybackManager (copy[0].get()), nullptr);
    EXPECT_EQ (channel().getPlaybackManager (copy[1].get()), nullptr);
}

//==============================================================================
// The sample dialog

namespace
{
/** Opens the sample dialog of a sample button with a right click. */
SampleEditView* openDialogOf (SoundboardMenus& t, size_t button)
{
    auto& b = *t.panel().getSampleButtons().at (button);
    // Uses the real pointer. If it cannot be moved there, the right click is not sent, and the
    // null result makes the caller's assertion fail instead of a click landing elsewhere.
    if (! x11_input::moveTo (b, b.getLocalBounds().getCentre()) || ! x11_input::xdotool ({ "click", "3" }))
        return nullptr;
    return t.waitForSampleDialog();
}
} // namespace

TEST_F (SoundboardMenus, ClosingTheSampleDialogByAClickOutsideAppliesItsValues)
{
    openPanel ({ board ("Drums", { tones[0] }) }, 0);
    auto* dialog = openDialogOf (*this, 0);
    ASSERT_NE (dialog, nullptr);
    // A picture for people to look at; the test draws no conclusion from it.
    test_artefacts::screenshot (*window, "soundboard-panel-sample-dialog");

    auto* nameField = child<juce::TextEditor> (*dialog, "nameInput");
    ASSERT_NE (nameField, nullptr);
    // The click puts the keyboard focus in the name field; the keys that follow go to whatever has
    // the focus. Select all and BackSpace clear the old name, so the result is "Kick" and not
    // "tone0Kick".
    peer_mouse::click (*nameField, nameField->getLocalBounds().getCentre());
    ASSERT_TRUE (x11_input::keys ({ "ctrl+a", "BackSpace" }));
    ASSERT_TRUE (x11_input::xdotool ({ "type", "--delay", "20", "Kick" }));
    // The typed keys have to arrive before the next check, otherwise the old name would prove
    // nothing about typing.
    pumpMessages (100);
    EXPECT_EQ (model().soundboards[0].samples[0]->name, "tone0") << "typing alone applies nothing";

    ASSERT_TRUE (clickOutside());
    EXPECT_EQ (model().soundboards[0].samples[0]->name, "Kick");
    EXPECT_EQ (buttonTexts(), juce::StringArray ("Kick"));
    EXPECT_EQ (fileContent().at (0).second, juce::StringArray ("Kick"));
}

TEST_F (SoundboardMenus, DeleteInTheSampleDialogRemovesTheSampleOnce)
{
    openPanel ({ board ("Drums", { tones[0], tones[1], tones[2] }) }, 0);
    // Kept apart from the board, so that its playback can still be asked about once the sample is
    // removed.
    const auto doomed = model().soundboards[0].samples[1];
    ASSERT_TRUE (play (doomed));
    auto* dialog = openDialogOf (*this, 1);
    ASSERT_NE (dialog, nullptr);
    auto* del = buttonWithText (*dialog, "Delete");
    ASSERT_NE (del, nullptr);
    peer_mouse::click (*del, del->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([this] { return openInBox<SampleEditView>() == nullptr; }, waitMs));
    // Extra time after the dialog has gone, so that a second removal set off by its closing would
    // show. With three samples at the start, two removals would leave one name and not two.
    pumpMessages (100);

    EXPECT_EQ (sampleNames (model().soundboards[0]), juce::StringArray ("tone0", "tone2"));
    EXPECT_EQ (buttonTexts(), juce::StringArray ("tone0", "tone2"));
    EXPECT_EQ (fileContent().at (0).second, juce::StringArray ("tone0", "tone2"));
    EXPECT_TRUE (pumpUntil ([&] { return ! playing (doomed); }, waitMs));
}

TEST_F (SoundboardMenus, ApplyToOthersOnAHoldSampleMakesTheOtherButtonsPlayWhileHeld)
{
    auto drums = board ("Drums", { tones[0], tones[1], tones[2] });
    // Only the first sample gets these two values; the others have to receive them through the
    // button in the dialog.
    drums.samples[0]->buttonBehaviour = SoundSample::Hold;
    drums.samples[0]->replayBehaviour = SoundSample::Continue;
    openPanel ({ drums }, 0);
    auto* dialog = openDialogOf (*this, 0);
    ASSERT_NE (dialog, nullptr);
    auto* apply = buttonWithText (*dialog, "Apply to others");
    ASSERT_NE (apply, nullptr);
    peer_mouse::click (*apply, apply->getLocalBounds().getCentre());
    pumpMessages (100);

    // A copy of the list, so its pointers stay usable while the dialog is closed and the third
    // button is held. The loop starts at 1 because sample 0 is the source of the values.
    const auto samples = model().soundboards[0].samples;
    for (size_t i = 1; i < samples.size(); ++i)
    {
        EXPECT_EQ (samples[i]->buttonBehaviour, SoundSample::Hold);
        EXPECT_EQ (samples[i]->replayBehaviour, SoundSample::Continue);
    }
    {
        // A second processor on the same folder loads the boards from disk, so the value seen is
        // the one in the file and not the one in the panel's model.
        SoundboardProcessor reader (nullptr, home.supportDir());
        ASSERT_EQ (reader.soundboards.size(), 1u);
        EXPECT_EQ (reader.soundboards[0].samples.at (2)->buttonBehaviour, SoundSample::Hold) << "written";
    }
    // The dialog is closed first, so that the press below is meant for the sample button and not
    // for the dialog.
    ASSERT_TRUE (clickOutside());

    // Held with the real pointer on the third button: it plays until released.
    auto& third = *panel().getSampleButtons().at (2);
    ASSERT_TRUE (x11_input::moveTo (third, { 10, third.getHeight() / 2 }));
    // Press and release are sent as separate commands, so that playing can be seen in between. The
    // release alone must then stop the sample, with no second click.
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return playing (samples[2]); }, waitMs));
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return ! playing (samples[2]); }, waitMs));
}

TEST_F (SoundboardMenus, HoveringAnOptionButtonWritesTheFileOnlyWhenAValueChanges)
{
    openPanel ({ board ("Drums", { tones[0] }) }, 0);
    auto* dialog = openDialogOf (*this, 0);
    ASSERT_NE (dialog, nullptr);
    auto* loop = child<juce::Button> (*dialog, "loop");
    ASSERT_NE (loop, nullptr);

    // Any write from here on brings the file back.
    ASSERT_TRUE (soundboardsFile().deleteFile());
    // Entering and leaving the button are both tried, each with time for a delayed write. The
    // point 4, 4 lies in the dialog's corner, away from the centre of the button.
    peer_mouse::move (*loop, loop->getLocalBounds().getCentre());
    pumpMessages (150);
    peer_mouse::move (*dialog, { 4, 4 });
    pumpMessages (150);
    EXPECT_FALSE (soundboardsFile().exists()) << "hovering submitted unchanged values and wrote them";

    peer_mouse::click (*loop, loop->getLocalBounds().getCentre());
    // The counterpart to the check above: a click that changes the value does bring the file back,
    // so its absence after hovering was not due to writing being broken.
    ASSERT_TRUE (pumpUntil ([this] { return soundboardsFile().exists(); }, waitMs));
    SoundboardProcessor reader (nullptr, home.supportDir());
    ASSERT_EQ (reader.soundboards.size(), 1u);
    // Read back from disk, this shows that the written file holds the new value, not merely that
    // some write took place.
    EXPECT_EQ (reader.soundboards[0].samples.at (0)->endPlaybackBehaviour, SoundSample::LoopAtEnd);
}
