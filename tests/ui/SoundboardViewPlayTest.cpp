// The sample buttons' play rules with real playback on a pumped engine: Toggle with Replay and
// Continue, 1-shot restarting, Hold while the left button is held (through the window's peer),
// right click and edit icon playing nothing, samples without a file, Ctrl-click handing the
// sample to the file player (only a Toggle sample stops first; only a local file is handed
// over), a sideways drag that seeks only on release; then the hotkeys as real X keys through
// the real main window's key handler.
#include "SoundboardViewTestSupport.h"

#include "VelorinNeighbourFactory.h"
#include "VelorinPluginEditor.h"
#include "focused_main_window.h"

using namespace soundboard_view_test;

namespace
{
using SoundboardViewPlay = PanelWindow;

const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
} // namespace

TEST_F (SoundboardViewPlay, ToggleStartsAndStopsAndAfterAStopReplayStartsOverWhileContinueResumes)
{
    const struct { int replay; bool resumes; } rows[] = { { SoundSample::Replay, false }, { SoundSample::Continue, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.resumes ? "Continue" : "Replay");
        auto sample = makeSample ("Toggle", Tones::get().longTone);
        sample->replayBehaviour = row.replay;
        Soundboard board ("Board");
        board.samples = { sample };
        showBoards ({ board });

        auto& b = button (0);
        ASSERT_TRUE (b.onPrimaryClick != nullptr);
        b.onPrimaryClick ({});
        ASSERT_TRUE (waitPlayingPast (sample, 1.0));
        EXPECT_EQ (b.getPlaybackManager(), managerOf (sample)) << "the button shows it";

        b.onPrimaryClick ({});
        ASSERT_TRUE (waitUnloaded (sample)) << "the second click stops it";
        const double stoppedAt = sample->lastPlaybackPosition;
        EXPECT_GE (stoppedAt, 1.0);

        b.onPrimaryClick ({});
        auto manager = managerOf (sample);
        ASSERT_NE (manager, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return manager->getPosition() > 0.0; }, waitMs));
        if (row.resumes)
            EXPECT_GE (manager->getPosition(), stoppedAt - 0.05);
        else
            EXPECT_LT (manager->getPosition(), 0.5);
        b.onPrimaryClick ({});
        ASSERT_TRUE (waitUnloaded (sample));
    }
}

TEST_F (SoundboardViewPlay, AOneShotSampleClickedWhilePlayingStartsAgainFromItsBeginning)
{
    auto sample = makeSample ("Shot", Tones::get().longTone, SoundSample::OneShot);
    Soundboard board ("Board");
    board.samples = { sample };
    showBoards ({ board });

    button (0).onPrimaryClick ({});
    ASSERT_TRUE (waitPlayingPast (sample, 1.0));
    const auto manager = managerOf (sample);

    button (0).onPrimaryClick ({});
    EXPECT_EQ (managerOf (sample), manager) << "the same loaded sample";
    EXPECT_LT (manager->getPosition(), 0.5) << "rewound";
    EXPECT_TRUE (waitPlayingPast (sample, 0.2)) << "and playing";
}

TEST_F (SoundboardViewPlay, AHoldSamplePlaysWhileHeldAndRightClickOrTheEditIconPlayNothing)
{
    auto sample = makeSample ("Hold", Tones::get().longTone, SoundSample::Hold);
    Soundboard board ("Board");
    board.samples = { sample };
    showBoards ({ board });
    auto& b = button (0);
    const auto centre = b.getLocalBounds().getCentre();

    peer_mouse::press (b, centre);
    ASSERT_NE (managerOf (sample), nullptr) << "playing from the press";
    EXPECT_EQ (b.getPlaybackManager(), managerOf (sample));
    ASSERT_TRUE (waitPlayingPast (sample, 0.3));
    EXPECT_TRUE (playing (sample)) << "still held";
    peer_mouse::release (b, centre);
    b.onPrimaryClick ({});   // the click of that press: the listener did the work
    EXPECT_TRUE (waitUnloaded (sample)) << "stopped on release";
    EXPECT_GE (sample->lastPlaybackPosition, 0.3);
    EXPECT_TRUE (edited.empty());

    // A right click plays nothing; its secondary action is the sample dialog.
    peer_mouse::press (b, centre, {}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (managerOf (sample), nullptr);
    peer_mouse::release (b, centre);
    ASSERT_TRUE (b.onSecondaryClick != nullptr);
    if (edited.empty())   // the button itself runs it for a right click; here, in its place
        b.onSecondaryClick ({});
    ASSERT_EQ (edited.size(), 1u);
    EXPECT_EQ (edited[0], sample);

    // A press on the edit icon at the button's right end plays nothing either.
    b.mouseDownOnEditIcon = true;
    peer_mouse::press (b, { b.getWidth() - 15, centre.y });
    b.mouseDownOnEditIcon = true;   // as the button sets it for that press
    EXPECT_EQ (managerOf (sample), nullptr);
    peer_mouse::release (b, { b.getWidth() - 15, centre.y });
    EXPECT_EQ (managerOf (sample), nullptr);
}

TEST_F (SoundboardViewPlay, ASampleWithoutAFileOpensItsDialogOnAClickAndWarnsOnAHotkey)
{
    for (int behaviour : { (int) SoundSample::Toggle, (int) SoundSample::OneShot, (int) SoundSample::Hold })
    {
        SCOPED_TRACE (behaviour);
        edited.clear();
        warnings.clear();
        auto sample = makeSample ("Empty", {}, behaviour);
        Soundboard board ("Board");
        board.samples = { sample };
        showBoards ({ board });

        button (0).onPrimaryClick ({});
        ASSERT_EQ (edited.size(), 1u);
        EXPECT_EQ (edited[0], sample);
        EXPECT_TRUE (channel().playbackManagers.empty());
        EXPECT_TRUE (warnings.empty());

        EXPECT_TRUE (panel->triggerSampleAtIndex (0));
        ASSERT_EQ (warnings.size(), 1u);
        EXPECT_EQ (warnings[0], "Cannot play file");
        EXPECT_TRUE (channel().playbackManagers.empty());
        EXPECT_EQ (model().soundboards[0].samples.size(), 1u) << "the sample stays";
    }
}

TEST_F (SoundboardViewPlay, CtrlClickHandsTheSampleOverStoppingOnlyAToggleSampleAndOnlyALocalFile)
{
    std::vector<std::shared_ptr<SoundSample>> handedOver;
    panel->onOpenSampleInFilePlayer = [&] (const std::shared_ptr<SoundSample>& s) { handedOver.push_back (s); };

    const struct { int behaviour; bool stillPlays; } rows[] = {
        { SoundSample::Toggle, false }, { SoundSample::OneShot, true }, { SoundSample::Hold, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.behaviour);
        handedOver.clear();
        auto sample = makeSample ("Sample", Tones::get().longTone, row.behaviour);
        Soundboard board ("Board");
        board.samples = { sample };
        showBoards ({ board });
        auto& b = button (0);

        ASSERT_TRUE (panel->triggerSampleAtIndex (0));
        ASSERT_TRUE (waitPlayingPast (sample, 0.8));
        const auto manager = managerOf (sample);

        // The click as the user makes it (press and release through the peer, Ctrl held), then
        // the button's primary action for it.
        peer_mouse::press (b, b.getLocalBounds().getCentre(), ctrl);
        peer_mouse::release (b, b.getLocalBounds().getCentre(), ctrl);
        if (handedOver.empty())   // the button itself runs it for that click; here, in its place
            b.onPrimaryClick (ctrl);

        ASSERT_EQ (handedOver.size(), 1u);
        EXPECT_EQ (handedOver[0], sample);
        if (row.stillPlays)
        {
            EXPECT_EQ (managerOf (sample), manager);
            EXPECT_GE (manager->getPosition(), 0.7) << "not restarted either";
            EXPECT_TRUE (waitPlayingPast (sample, 1.0));
        }
        else
        {
            EXPECT_TRUE (waitUnloaded (sample));
        }
        channel().unloadAll();
        ASSERT_TRUE (waitUnloaded (sample));
    }

    // A Ctrl-click on a Toggle sample that does not play: handed over, nothing starts.
    handedOver.clear();
    auto idle = makeSample ("Idle", Tones::get().longTone);
    Soundboard idleBoard ("Idle");
    idleBoard.samples = { idle };
    showBoards ({ idleBoard });
    button (0).onPrimaryClick (ctrl);
    EXPECT_EQ (handedOver.size(), 1u);
    EXPECT_TRUE (channel().playbackManagers.empty());

    // A sample on a remote URL is not handed to the file player (it would open the URL).
    handedOver.clear();
    auto remote = std::make_shared<SoundSample> ("Remote", juce::URL ("https://example.com/remote.wav"));
    Soundboard board ("Board");
    board.samples = { remote };
    showBoards ({ board });
    button (0).onPrimaryClick (ctrl);
    EXPECT_TRUE (handedOver.empty());
    EXPECT_TRUE (channel().playbackManagers.empty());
}

TEST_F (SoundboardViewPlay, ASidewaysDragOverFivePixelsScrubsTheProgressAndSeeksOnlyOnRelease)
{
    auto sample = makeSample ("Scrub", Tones::get().longTone);
    auto idle = makeSample ("Idle", Tones::get().longTone);
    Soundboard board ("Board");
    board.samples = { sample, idle };
    showBoards ({ board });
    auto& b = button (0);
    const int y = b.getHeight() / 2;

    b.onPrimaryClick ({});
    ASSERT_TRUE (waitPlayingPast (sample, 0.3));
    const auto manager = managerOf (sample);
    const double length = manager->getLength();
    ASSERT_NEAR (length, 8.0, 0.01);

    int clicks = 0;
    b.onPrimaryClick = [&clicks, click = b.onPrimaryClick] (const juce::ModifierKeys& mods) { ++clicks; click (mods); };

    peer_mouse::press (b, { 20, y });
    peer_mouse::dragTo (b, { 25, y });
    EXPECT_FALSE (b.isScrubbing) << "5 px is still a click";
    EXPECT_FALSE (b.ignoreNextClick);

    peer_mouse::dragTo (b, { 26, y });
    ASSERT_TRUE (b.isScrubbing);
    EXPECT_TRUE (b.ignoreNextClick) << "the click that ends the press does nothing";
    const double startPosition = manager->getPosition();

    const int dx = b.getWidth() / 2;
    peer_mouse::dragTo (b, { 26 + dx, y });
    const double target = startPosition + dx * length / b.getWidth();
    EXPECT_NEAR (sample->lastPlaybackPosition, target, 0.1);
    EXPECT_NEAR (b.playbackProgress, target / length, 0.02);
    EXPECT_LT (manager->getPosition(), target - 2.0) << "the audio does not move during the drag";

    peer_mouse::release (b, { 26 + dx, y });
    EXPECT_FALSE (b.isScrubbing);
    EXPECT_EQ (clicks, 0) << "no click action follows a scrub";
    EXPECT_TRUE (pumpUntil ([&] { return manager->getPosition() >= target - 0.1; }, waitMs)) << "seeks on release";
    EXPECT_LT (manager->getPosition(), target + 1.0);
    EXPECT_TRUE (playing (sample));

    pumpMessages (100);
    EXPECT_TRUE (test_artefacts::screenshot (window, "soundboard-panel-playing").existsAsFile());

    // A sample that is not loaded: the drag moves nothing, still swallows the click.
    auto& other = button (1);
    peer_mouse::press (other, { 20, y });
    peer_mouse::dragTo (other, { 40, y });
    peer_mouse::dragTo (other, { 120, y });
    EXPECT_TRUE (other.ignoreNextClick);
    peer_mouse::release (other, { 120, y });
    EXPECT_EQ (idle->lastPlaybackPosition, 0.0);
    EXPECT_EQ (managerOf (idle), nullptr);
}

//==============================================================================
// Hotkeys: real keys into the real main window, whose key handler asks the panel.
namespace
{
struct SoundboardViewKeys : FocusedMainWindowWith<VelorinNeighbourFactory>
{
    std::unique_ptr<AudioPump> pump;
    std::vector<juce::String> warnings;
    std::shared_ptr<SoundSample> a1, a2, third, noFile;

    static void SetUpTestSuite() { Tones::get(); }
    static void TearDownTestSuite() { Tones::remove(); }

    void SetUp() override
    {
        ASSERT_TRUE (Tones::get().written);
        engine->setRateAndBufferSizeDetails (rate, blockSize);
        engine->prepareToPlay (rate, blockSize);
        pump = std::make_unique<AudioPump> (*engine);
        FocusedMainWindowWith::SetUp();
        window->setSize (1000, 700);

        ASSERT_NE (dynamic_cast<SoundboardView*> (window->soundboardView.get()), nullptr) << "the window's own panel";
        panel().showWarning = [this] (const juce::String& title, const juce::String&) { warnings.push_back (title); };
        panel().setVisible (true);
        window->resized();

        // Two samples on "A" (stored as 65, as another system writes it), a third without a
        // hotkey, one without a file on "B".
        a1 = makeSample ("A one", Tones::get().longTone);
        a1->hotkey = 65;
        a2 = makeSample ("A two", Tones::get().longTone, SoundSample::OneShot);
        a2->hotkey = 65;
        third = makeSample ("Third", Tones::get().longTone);
        noFile = makeSample ("No file", {});
        noFile->hotkey = 'B';
        Soundboard board ("Keys");
        board.samples = { a1, a2, third, noFile };
        panel().getModel().soundboards = { board };
        panel().getModel().selectedSoundboardIndex = 0;
        panel().updateSoundboardSelector();
        panel().rebuildButtons();
        ASSERT_TRUE (x11_input::focus (*window));
    }

    void TearDown() override
    {
        engine->getSoundboardChannelProcessor()->unloadAll();
        pumpUntil ([this] { return engine->getSoundboardChannelProcessor()->playbackManagers.empty(); }, waitMs);
        FocusedMainWindowWith::TearDown();
        pump->stop();
    }

    SoundboardView& panel() { return *dynamic_cast<SoundboardView*> (window->soundboardView.get()); }
    SoundboardChannelProcessor& channel() { return *engine->getSoundboardChannelProcessor(); }
    bool loaded (const std::shared_ptr<SoundSample>& s) { return channel().getPlaybackManager (s.get()) != nullptr; }

    bool stopAll()
    {
        channel().unloadAll();
        return pumpUntil ([this] { return channel().playbackManagers.empty(); }, waitMs);
    }

    /** Presses the key, then M (the window's send mute): once M has toggled the mute, the key
        before it has been handled. */
    bool pressThenSync (const juce::String& key)
    {
        const float before = paramValue (*engine, "mastsendmute");
        return x11_input::keys ({ key }) && x11_input::keys ({ "m" })
            && pumpUntil ([&] { return paramValue (*engine, "mastsendmute") != before; }, 5000);
    }
};
} // namespace

TEST_F (SoundboardViewKeys, KeysTriggerTheirSamplesThenTheNumberKeysUnlessModifiedMutedOrHidden)
{
    // "a" as X11 gives it (97) starts both samples stored as 65.
    ASSERT_TRUE (x11_input::keys ({ "a" }));
    ASSERT_TRUE (pumpUntil ([&] { return loaded (a1) && loaded (a2); }, 5000)) << "two samples on one key";
    EXPECT_FALSE (loaded (third));
    EXPECT_EQ (panel().getSampleButtons()[0]->getPlaybackManager(), channel().getPlaybackManager (a1.get()))
        << "a sample started by its key shows on its button";
    pumpMessages (150);
    EXPECT_TRUE (test_artefacts::screenshot (*window, "soundboard-main-window-playing").existsAsFile());
    ASSERT_TRUE (stopAll());

    // A modifier blocks; "0" is never a number hotkey.
    for (const char* key : { "shift+a", "ctrl+a", "alt+a", "0", "KP_0" })
    {
        ASSERT_TRUE (pressThenSync (key)) << key;
        EXPECT_TRUE (channel().playbackManagers.empty()) << key;
    }

    // "3" and keypad 3 name the third sample.
    for (const char* key : { "3", "KP_3" })
    {
        ASSERT_TRUE (x11_input::keys ({ key })) << key;
        EXPECT_TRUE (pumpUntil ([&] { return loaded (third); }, 5000)) << key;
        EXPECT_EQ (channel().playbackManagers.size(), 1u) << key;
        ASSERT_TRUE (stopAll());
    }

    // Unless a sample has "3" as its own key: then only that one plays.
    a1->hotkey = '3';
    ASSERT_TRUE (x11_input::keys ({ "3" }));
    EXPECT_TRUE (pumpUntil ([&] { return loaded (a1); }, 5000));
    ASSERT_TRUE (pressThenSync ("F12"));
    EXPECT_FALSE (loaded (third));
    ASSERT_TRUE (stopAll());
    a1->hotkey = 65;

    // Numeric hotkeys off: "3" is nobody's key.
    panel().getModel().hotkeysAllowNumeric = false;
    ASSERT_TRUE (pressThenSync ("3"));
    EXPECT_TRUE (channel().playbackManagers.empty());
    panel().getModel().hotkeysAllowNumeric = true;

    // Muted, then hidden: nothing.
    panel().getModel().hotkeysMuted = true;
    ASSERT_TRUE (pressThenSync ("a"));
    ASSERT_TRUE (pressThenSync ("3"));
    EXPECT_TRUE (channel().playbackManagers.empty()) << "muted";
    panel().getModel().hotkeysMuted = false;
    panel().setVisible (false);
    ASSERT_TRUE (pressThenSync ("a"));
    EXPECT_TRUE (channel().playbackManagers.empty()) << "hidden";
    panel().setVisible (true);

    // A key whose sample has no file: the warning.
    EXPECT_TRUE (warnings.empty());
    ASSERT_TRUE (x11_input::keys ({ "b" }));
    ASSERT_TRUE (pumpUntil ([&] { return ! warnings.empty(); }, 5000));
    EXPECT_EQ (warnings[0], "Cannot play file");
    EXPECT_TRUE (channel().playbackManagers.empty());
}
