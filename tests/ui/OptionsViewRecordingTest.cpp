// The options panel's RECORDING page on a real engine: the recorded-file toggles (the set is
// recomputed from all four, never empty), the inverted input-FX toggle and the two other flags,
// the format and bit-depth choosers, the read-back (no control notifies while it is loaded),
// the location texts, and the folder chooser's results through the launch seam.
#include "OptionsView.h"

#include "EngineTestSupport.h"
#include "message_pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Toggle = juce::ToggleButton OptionsView::*;

// Each test gets its own engine in a temporary home and a panel whose folder chooser is launched
// through a seam. The seam only files away the chooser and its completion, so a test decides when
// the chooser answers and with what.
struct RecordingPageFixture : ::testing::Test
{
    // The panel is built on a reference to the engine, so the engine has to be made first. The
    // empty second argument means that the panel has no source for a device manager; no test here
    // uses one.
    void SetUp() override
    {
        engine = makeEngine (Deliverable::application, home.supportDir());
        view = std::make_unique<OptionsView> (*engine, nullptr);
        view->setSize (348, 629);
        view->launchFolderChooser = [this] (juce::FileChooser& chooser, std::function<void (const juce::Array<juce::URL>&)> done)
        {
            // Only the address is kept. The panel owns the chooser and releases it after its
            // answer, so an entry may be compared with another pointer but not dereferenced later.
            launchedChoosers.push_back (&chooser);
            completions.push_back (std::move (done));
        };
    }

    void TearDown() override
    {
        // The panel goes first, while the engine it refers to still exists; the pumping then
        // delivers messages that are still queued. A test may already have reset the view, in
        // which case the reset does nothing.
        view.reset();
        pumpMessages (20);
    }

    /** What a click does to a toggle: the state flips and the listeners hear of it at once. */
    void click (Toggle toggle)
    {
        // Toggle is a pointer to member, so a case table can name a button without holding a
        // panel; the button is looked up here in the panel of the running test.
        auto& button = (*view).*toggle;
        button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    }

    // Changes the engine first and then has the panel read everything back, so any other setting
    // made on the engine beforehand is loaded by the same call.
    void load (int recordingOptions)
    {
        engine->setDefaultRecordingOptions (recordingOptions);
        view->updateState (false);
    }

    /** The set the four file toggles show, in the engine's bits. */
    int shownFiles() const
    {
        // The weights match the engine's stored number, so both can be compared directly: Yourself
        // (2) and the mix without yourself (4) give 6, all four give 15.
        return (view->recMixButton.getToggleState() ? 1 : 0) + (view->recSelfButton.getToggleState() ? 2 : 0)
             + (view->recMixMinusButton.getToggleState() ? 4 : 0) + (view->recOthersButton.getToggleState() ? 8 : 0);
    }

    /** Clicks the location button as a user does and waits for the chooser to be launched. */
    bool openChooser()
    {
        // Completions pile up during a test, so the wait is for one more than before and not for
        // the first. triggerClick only posts the click, which is why messages have to be pumped
        // before the seam is reached.
        const auto before = completions.size();
        view->recLocationButton.triggerClick();
        return pumpUntil ([&] { return completions.size() > before; }, 3000);
    }

    // Creates the folder so that the panel meets a real directory. Calling it again with the same
    // name does no harm and gives an equal URL, which lets a test repeat the call in its
    // expectation.
    juce::URL folderUrl (const juce::String& relative) const
    {
        const auto f = home.dir.getChildFile (relative);
        f.createDirectory();
        return juce::URL (f);
    }

    // Declared first and so destroyed last, after the engine that was given its support directory.
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine;
    std::unique_ptr<OptionsView> view;
    std::vector<juce::FileChooser*> launchedChoosers;
    // Runs parallel to launchedChoosers: the same index belongs to the same launch.
    std::vector<std::function<void (const juce::Array<juce::URL>&)>> completions;
};

using RecordingPage = RecordingPageFixture;

TEST_F (RecordingPage, FileTogglesStoreTheSetOfAllFourAndNeverNone)
{
    struct Case
    {
        const char* what;
        int start;
        // The clicks run in this order, and the order matters, because unticking the last tick
        // brings Full Mix back. Starting from 1, Each Connected User and then Full Mix gives 9 and
        // then 8; the other way round, Full Mix would stay and the result would be 9.
        std::vector<Toggle> clicks;
        int stored;
    };
    // The last case traced: start at 1, Yourself makes 3, the mix without yourself makes 7, and
    // unticking Full Mix leaves 6. The first three cases cover the fallback, which goes to Full
    // Mix whichever toggle was the last one on.
    const Case cases[] = {
        { "unticking the only tick (Full Mix) ticks it again", 1, { &OptionsView::recMixButton }, 1 },
        { "unticking the only tick (Yourself) ticks Full Mix", 2, { &OptionsView::recSelfButton }, 1 },
        { "unticking the only tick (Each Connected User) ticks Full Mix", 8, { &OptionsView::recOthersButton }, 1 },
        { "Each Connected User alone", 1, { &OptionsView::recOthersButton, &OptionsView::recMixButton }, 8 },
        { "all four", 1, { &OptionsView::recMixMinusButton, &OptionsView::recSelfButton, &OptionsView::recOthersButton }, 15 },
        { "yourself and the mix without yourself", 1,
          { &OptionsView::recSelfButton, &OptionsView::recMixMinusButton, &OptionsView::recMixButton }, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (c.start);
        ASSERT_EQ (shownFiles(), c.start);
        for (auto toggle : c.clicks)
        {
            click (toggle);
            // Compared after every click, so the sets passed through on the way are checked as
            // well as the final one. The synchronous notification lets the engine be read without
            // pumping.
            EXPECT_EQ (engine->getDefaultRecordingOptions(), shownFiles()) << "each click stores what the toggles show";
        }
        EXPECT_EQ (engine->getDefaultRecordingOptions(), c.stored);
        EXPECT_EQ (shownFiles(), c.stored);
    }
}

// Sets every value on the engine, loads once and compares each control, then looks at the engine
// again to see that the loading itself wrote nothing.
TEST_F (RecordingPage, ReadBackShowsTheEngineAndNotifiesNothing)
{
    struct Case
    {
        int files;
        bool preFx, silenceMuted, finishOpen;
        int format, bits;
        const char* formatText;
        const char* bitsText;
    };
    // Set 0 cannot be reached by clicking. If a file toggle notified while it was loaded, the set
    // would be recomputed and 0 would become 1. The other rows mix the bits: 5 is 1 + 4 and 10 is
    // 2 + 8.
    const Case cases[] = {
        { 0, false, false, false, VelorinAudioProcessor::FileFormatFLAC, 16, "FLAC", "16 bit" },   // stays 0: nothing notified
        { 5, true, true, false, VelorinAudioProcessor::FileFormatWAV, 24, "WAV", "24 bit" },
        { 10, false, false, true, VelorinAudioProcessor::FileFormatOGG, 16, "OGG", "16 bit" },
        { 15, true, true, true, VelorinAudioProcessor::FileFormatFLAC, 24, "FLAC", "24 bit" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files);
        engine->setRecordSelfPreFx (c.preFx);
        engine->setRecordSelfSilenceWhenMuted (c.silenceMuted);
        engine->setRecordFinishOpen (c.finishOpen);
        engine->setDefaultRecordingFormat (c.format);
        engine->setDefaultRecordingBitsPerSample (c.bits);
        load (c.files);

        EXPECT_EQ (shownFiles(), c.files);
        EXPECT_EQ (view->recSelfPostFxButton.getToggleState(), ! c.preFx) << "including input FX = not before the effects";
        EXPECT_EQ (view->recSilentSelfMuteButton.getToggleState(), c.silenceMuted);
        EXPECT_EQ (view->recFinishOpenButton.getToggleState(), c.finishOpen);
        // Compares the text of the selected item, so the check does not depend on the order of the
        // items in the chooser.
        EXPECT_EQ (view->recFormatChoice.getItemName (view->recFormatChoice.getSelectedItemIndex()), c.formatText);
        EXPECT_EQ (view->recBitsChoice.getItemName (view->recBitsChoice.getSelectedItemIndex()), c.bitsText);

        // Loading told no handler anything: the engine still holds what was set.
        EXPECT_EQ (engine->getDefaultRecordingOptions(), c.files);
        EXPECT_EQ (engine->getRecordSelfPreFx(), c.preFx);
    }
}

TEST_F (RecordingPage, FlagTogglesStoreAtOnceTheFxOneInverted)
{
    // All three flags start from a known state. Not recording before the effects shows as a ticked
    // input-FX toggle, which is the inversion this test follows in both directions.
    engine->setRecordSelfPreFx (false);
    engine->setRecordSelfSilenceWhenMuted (false);
    engine->setRecordFinishOpen (false);
    view->updateState (false);
    ASSERT_TRUE (view->recSelfPostFxButton.getToggleState());

    click (&OptionsView::recSelfPostFxButton);   // off: record yourself before the effects
    EXPECT_FALSE (view->recSelfPostFxButton.getToggleState());
    EXPECT_TRUE (engine->getRecordSelfPreFx());
    click (&OptionsView::recSelfPostFxButton);
    EXPECT_FALSE (engine->getRecordSelfPreFx());

    click (&OptionsView::recSilentSelfMuteButton);
    EXPECT_TRUE (engine->getRecordSelfSilenceWhenMuted());
    click (&OptionsView::recFinishOpenButton);
    EXPECT_TRUE (engine->getRecordFinishOpen());
    click (&OptionsView::recFinishOpenButton);
    EXPECT_FALSE (engine->getRecordFinishOpen());
    // No file set was loaded in this test, so 1 (Full Mix alone) is what the new engine started
    // with.
    EXPECT_EQ (engine->getDefaultRecordingOptions(), 1) << "the flags leave the file set alone";
}

TEST_F (RecordingPage, MetronomeToggleFollowsItsParameterAlone)
{
    // The parameter reaches the button through the message loop, so the test waits for the toggle
    // instead of reading it at once.
    setParam (*engine, VelorinAudioProcessor::paramMetIsRecorded, 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return view->metRecordedButton.getToggleState(); }, 3000));

    click (&OptionsView::metRecordedButton);
    // The parameter value is a float, so anything below one half counts as off.
    EXPECT_TRUE (pumpUntil ([&] { return paramValue (*engine, VelorinAudioProcessor::paramMetIsRecorded) < 0.5f; }, 3000));
    EXPECT_EQ (engine->getDefaultRecordingOptions(), 1) << "not one of the file toggles";

    // The read-back runs before the parameter change has been waited for. The toggle must still
    // end up on, which shows that loading the page does not set it to something else.
    setParam (*engine, VelorinAudioProcessor::paramMetIsRecorded, 1.0f);
    view->updateState (false);   // the read-back leaves it to the parameter
    EXPECT_TRUE (pumpUntil ([&] { return view->metRecordedButton.getToggleState(); }, 3000));
}

TEST_F (RecordingPage, ChoosersStoreTheirIdentsAndAFormatWithoutItemSelectsNone)
{
    // The format taken from the file name has no item: a fresh panel shows none.
    engine->setDefaultRecordingFormat (VelorinAudioProcessor::FileFormatAuto);
    ASSERT_EQ (engine->getDefaultRecordingFormat(), VelorinAudioProcessor::FileFormatAuto);
    view->updateState (false);
    EXPECT_EQ (view->recFormatChoice.getSelectedItemIndex(), -1);
    EXPECT_EQ (view->recFormatChoice.getButtonText(), juce::String());

    struct Pick { TeskChoiceButton OptionsView::*chooser; int index; };
    for (const auto& [chooser, index] : { Pick { &OptionsView::recFormatChoice, 1 }, Pick { &OptionsView::recBitsChoice, 1 } })
    {
        auto& c = (*view).*chooser;
        // Calls the panel's handler directly with the ident the item itself carries, so no popup
        // has to open. Index 1 is WAV in the format chooser and 24 bit in the other.
        view->choiceButtonSelected (&c, index, c.getItemIdent (index));
    }
    EXPECT_EQ (engine->getDefaultRecordingFormat(), VelorinAudioProcessor::FileFormatWAV);
    EXPECT_EQ (engine->getDefaultRecordingBitsPerSample(), 24);
    view->choiceButtonSelected (&view->recFormatChoice, 2, view->recFormatChoice.getItemIdent (2));
    EXPECT_EQ (engine->getDefaultRecordingFormat(), VelorinAudioProcessor::FileFormatOGG);

    // Loaded, then the engine goes back to the file-name format: the shown item stays.
    view->updateState (false);
    // Here an item is already selected, unlike at the start of the test. A format without an item
    // leaves the selection untouched, so the result is 2 now and was -1 on the fresh panel.
    ASSERT_EQ (view->recFormatChoice.getSelectedItemIndex(), 2);
    engine->setDefaultRecordingFormat (VelorinAudioProcessor::FileFormatAuto);
    view->updateState (false);
    EXPECT_EQ (view->recFormatChoice.getSelectedItemIndex(), 2);
}

TEST_F (RecordingPage, LocationTextShowsTheFolderBelowHomeOrItsFullPath)
{
    // A sibling whose name begins with the name of the home folder, as h-elsewhere does next to h.
    // Comparing the paths as plain text prefixes would wrongly count it as inside.
    const auto outside = home.dir.getParentDirectory().getChildFile (home.dir.getFileName() + "-elsewhere");
    struct Case { const char* what; juce::URL folder; juce::String shown; };
    // Only a folder strictly below home is shortened. Home itself has no relative part to show,
    // and a path starting with a hidden folder is shown in full. A URL that is not a local file
    // shows its last part.
    const Case cases[] = {
        { "inside home", folderUrl ("Music/Recordings"), "Music/Recordings" },
        { "home itself", juce::URL (home.dir), home.dir.getFullPathName() },
        { "outside home", juce::URL (outside), outside.getFullPathName() },
        { "below a hidden folder of home", folderUrl (".local/takes"), home.dir.getChildFile (".local/takes").getFullPathName() },
        { "not a local file", juce::URL ("https://example.com/shared/BandTakes"), "BandTakes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine->setDefaultRecordingDirectory (c.folder);
        view->updateState (false);
        EXPECT_EQ (view->recLocationButton.getButtonText(), c.shown);
    }
}

TEST_F (RecordingPage, FolderChooserStoresAFolderAFilesFolderAndNoRemoteUrl)
{
    const auto start = folderUrl ("Music/Quorvane");
    const auto picked = folderUrl ("Takes");
    const auto file = home.dir.getChildFile ("Takes/take1.flac");
    // The file has to exist on disk, so that the second case offers a real file inside the picked
    // folder.
    ASSERT_TRUE (file.replaceWithText ("x"));

    struct Case { const char* what; juce::Array<juce::URL> results; juce::URL stored; juce::String shown; };
    const Case cases[] = {
        { "a folder", { picked }, picked, "Takes" },
        { "a file gives its folder", { juce::URL (file) }, picked, "Takes" },
        { "the first of several", { picked, start }, picked, "Takes" },
        { "a non-local URL stores nothing", { juce::URL ("https://example.com/Takes") }, start, "Music/Quorvane" },
        { "cancelled", {}, start, "Music/Quorvane" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every round starts from the same stored folder. Otherwise a case that must store nothing
        // could not be told from one that kept the result of the round before.
        engine->setDefaultRecordingDirectory (start);
        view->updateState (false);
        ASSERT_TRUE (openChooser());
        ASSERT_NE (view->folderChooser, nullptr);
        EXPECT_EQ (launchedChoosers.back(), view->folderChooser.get()) << "the panel keeps the chooser it launched";

        // Changed behind the panel's back as a probe: the chooser text turns to WAV only if the
        // panel reads the engine again. That happens even for the refused remote URL, while
        // cancelling leaves FLAC on show.
        engine->setDefaultRecordingFormat (VelorinAudioProcessor::FileFormatWAV);   // loaded again only after a result
        completions.back() (c.results);
        EXPECT_EQ (engine->getDefaultRecordingDirectory(), c.stored);
        EXPECT_EQ (view->recLocationButton.getButtonText(), c.shown);
        EXPECT_EQ (view->recFormatChoice.getItemName (view->recFormatChoice.getSelectedItemIndex()),
                   c.results.isEmpty() ? "FLAC" : "WAV");
        EXPECT_EQ (view->folderChooser, nullptr) << "released after its answer";
        // Puts the format back, so that the next round's updateState shows FLAC before the probe.
        engine->setDefaultRecordingFormat (VelorinAudioProcessor::FileFormatFLAC);
    }
}

// Opens two choosers in a row and answers both, oldest first. An answer counts only if it belongs
// to the chooser the panel still keeps.
TEST_F (RecordingPage, ASecondClickReplacesTheChooserAndOnlyTheKeptOneAnswers)
{
    const auto start = folderUrl ("Music/Quorvane");
    engine->setDefaultRecordingDirectory (start);
    ASSERT_TRUE (openChooser());
    ASSERT_TRUE (openChooser());
    ASSERT_EQ (completions.size(), 2u);

    // The replaced chooser's late answer changes nothing and keeps the open one.
    completions[0] ({ folderUrl ("Old") });
    EXPECT_EQ (engine->getDefaultRecordingDirectory(), start);
    ASSERT_NE (view->folderChooser, nullptr);

    completions[1] ({ folderUrl ("New") });
    EXPECT_EQ (engine->getDefaultRecordingDirectory(), folderUrl ("New"));
    EXPECT_EQ (view->folderChooser, nullptr);
}

// The completion is held by the fixture and so outlives the panel. Calling it must neither reach
// into the destroyed panel nor store the folder in the engine, which is still alive.
TEST_F (RecordingPage, ChooserAnsweringAfterThePanelIsGoneDoesNothing)
{
    const auto start = folderUrl ("Music/Quorvane");
    engine->setDefaultRecordingDirectory (start);
    ASSERT_TRUE (openChooser());
    view.reset();
    completions.back() ({ folderUrl ("Later") });
    EXPECT_EQ (engine->getDefaultRecordingDirectory(), start);
}
}
