// The soundboard panel in a window under Xvfb, on a running engine: an empty model, the layout
// of the sample column, the control row (toggles written to the file, stop all, the send
// parameter, the knob's texts, range, drag and double-click), re-synchronisation when the mouse
// enters, another board leaving samples playing, and a panel destroyed and built again while a
// sample plays (the model is the channel's) finding its sample and Play Next; Add Sample and
// the close button.
#include "SoundboardViewTestSupport.h"

using namespace soundboard_view_test;

namespace
{
using SoundboardViewPanel = PanelWindow;

// Looks at direct children only and returns the first match in child order, or null. A component
// nested deeper, such as the Add Sample button inside the viewport's container, has to be searched
// for from its own parent, and of several children with one name only the first can be reached.
juce::Component* findNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}
} // namespace

// The board list stays empty throughout, so this covers a panel with nothing selected as well as
// one whose model holds an index that points at no board.
TEST_F (SoundboardViewPanel, AnEmptyModelShowsNoButtonsAndTriggersNothing)
{
    ASSERT_TRUE (model().soundboards.empty());
    EXPECT_TRUE (panel->getSampleButtons().empty());
    EXPECT_EQ (panel->getBoardSelector().getNumItems(), 0);
    EXPECT_EQ (panel->selectedSoundboard(), nullptr);
    // False means that no sample has this index. A sample that exists but has no file still gives
    // true, so the result says whether an index was matched, not whether sound started.
    EXPECT_FALSE (panel->triggerSampleAtIndex (0));
    EXPECT_TRUE (panel->getSelectedSoundboardHotkeys().empty());

    // Not even the Add Sample button: the sample area is empty.
    for (auto* child : panel->getChildren())
        if (auto* v = dynamic_cast<juce::Viewport*> (child))
            EXPECT_EQ (v->getViewedComponent()->getNumChildComponents(), 0);

    // A stale selection in the model still addresses nothing.
    model().selectedSoundboardIndex = 3;
    // The index was set directly in the model, so the selector and the buttons are refreshed by
    // hand. Without these two calls the checks below would look at the state from before the
    // change.
    panel->updateSoundboardSelector();
    panel->rebuildButtons();
    EXPECT_TRUE (panel->getSampleButtons().empty());
    EXPECT_FALSE (panel->triggerSampleAtIndex (0));
}

// The expected positions are written as sums of heights and gaps, so a changed constant in the
// layout shows up in the term it belongs to.
TEST_F (SoundboardViewPanel, TheSampleColumnStacksButtonsThenAddSampleAndTheControlsSitInTheirRows)
{
    const auto& tones = Tones::get();
    Soundboard board ("Drums");
    board.samples = { makeSample ("Kick", tones.longTone), makeSample ("Snare", tones.shortTone) };
    showBoards ({ board });

    // An assertion rather than an expectation, because the two references below need both buttons
    // to exist.
    ASSERT_EQ (panel->getSampleButtons().size(), 2u);
    auto& kick = button (0);
    auto& snare = button (1);
    EXPECT_EQ (kick.getButtonText(), "Kick");
    EXPECT_EQ (kick.getTooltip(), "Kick");
    EXPECT_EQ (kick.getHeight(), 32);
    // Samples follow each other every 34 px: 32 px of button and a 2 px gap.
    EXPECT_EQ (snare.getY(), kick.getBottom() + 2);
    EXPECT_EQ (kick.getX(), 2);

    auto* container = kick.getParentComponent();
    ASSERT_NE (container, nullptr);
    auto* add = findNamed (*container, "addSample");
    ASSERT_NE (add, nullptr);
    // The Add Sample button keeps the usual 2 px gap and gets 4 px more to set it apart. With the
    // first button at 0, the second ends at 66 and this one starts at 72.
    EXPECT_EQ (add->getY(), snare.getBottom() + 2 + 4);
    EXPECT_EQ (add->getHeight(), 32);
    EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient*> (add)->getTooltip(), "Add Sample");
    // 104 px in total, which is exactly where the Add Sample button ends (72 + 32), so the
    // container has no spare space below it.
    EXPECT_EQ (container->getHeight(), 32 + 2 + 32 + 2 + 4 + 32);
    // 2 px are left free on each side, matching the left edge checked above.
    EXPECT_EQ (kick.getWidth(), container->getWidth() - 4);
    EXPECT_EQ (add->getWidth(), kick.getWidth());

    // Title, selector and control row, from top to bottom inside the 2 px border.
    auto* title = findNamed (*panel, "title");
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getY(), 2);
    EXPECT_EQ (title->getHeight(), 32);
    // 38 px: the border, the title's height and a 4 px gap.
    EXPECT_EQ (panel->getBoardSelector().getY(), 2 + 32 + 4);
    EXPECT_EQ (panel->getBoardSelector().getItemName (0), "Drums");
    EXPECT_EQ (panel->getBoardSelector().getSelectedItemIndex(), 0);
    auto& knob = panel->getVolumeKnob();
    EXPECT_EQ (knob.getName(), "level");
    EXPECT_EQ (knob.getBottom(), panel->getHeight() - 2 - 2) << "the control row's items fill its height";
    EXPECT_GE (knob.getWidth(), 38);
}

TEST_F (SoundboardViewPanel, TheKnobShowsLevelsInDecibelsReadsThemBackAndDrivesTheSoundboardGain)
{
    auto& knob = panel->getVolumeKnob();
    // Levels are 20 * log10 (gain), rounded to one decimal: 0.5 gives -6.02 and shows as -6.0. The
    // last row is -120 dB, which is already shown as silence although the gain is not zero.
    const struct { double gain; const char* text; } rows[] = {
        { 1.0, "Level: +0.0 dB" }, { 0.5, "Level: -6.0 dB" }, { 0.0, "Level: -INF dB" },
        { 2.0, "Level: +6.0 dB" }, { 0.000001, "Level: -INF dB" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (knob.getTextFromValue (row.gain), row.text) << row.gain;

    // Reading back is the inverse, 10 ^ (dB / 20), so a rounded text does not restore the exact
    // gain: 0.5 is shown as -6.0 dB, which reads as 0.501. The second text shows that the knob's
    // own prefix and suffix are accepted too.
    EXPECT_NEAR (knob.getValueFromText ("-6"), 0.501, 0.001);
    EXPECT_NEAR (knob.getValueFromText ("Level: +6.0 dB"), 1.995, 0.001);
    EXPECT_EQ (knob.getValueFromText ("-INF"), 0.0);
    EXPECT_EQ (knob.getValueFromText ("-120"), 0.0);

    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 2.0);
    // With this skew the gain is 2 * p * p for a knob position p between 0 and 1, so the lower
    // gains get more of the travel and 1.0 sits at about 71 % of it.
    EXPECT_NEAR (knob.getSkewFactor(), 0.5, 1e-9);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 1.0);
    EXPECT_FALSE (knob.isScrollWheelEnabled());
    EXPECT_EQ (knob.getSliderSnapsToMousePosition(), engine->getSliderSnapToMouse());

    // 90 px of upward drag through the peer cover the whole range; the gain follows.
    knob.setValue (0.0, juce::sendNotificationSync);
    // The synchronous notification runs the knob's callback inside setValue, so the channel's gain
    // can be checked without pumping messages first.
    ASSERT_EQ (channel().getGain(), 0.0f);
    const auto centre = knob.getLocalBounds().getCentre();
    peer_mouse::press (knob, centre);
    // The drag goes 10 px beyond the 90 that are needed, so the value must also stop at the
    // maximum.
    for (int dy = 10; dy <= 100; dy += 10)
        peer_mouse::dragTo (knob, centre.translated (0, -dy));
    peer_mouse::release (knob, centre.translated (0, -100));
    EXPECT_EQ (knob.getValue(), 2.0);
    EXPECT_EQ (channel().getGain(), 2.0f);

    // Half of it, from the bottom: in the middle of the skewed range, a quarter of the gain.
    knob.setValue (0.0, juce::sendNotificationSync);
    // 45 of 90 px is position 0.5, and 2 * 0.5 * 0.5 gives 0.5. The tolerance is narrower than a
    // pixel: 46 px would already give about 0.522.
    peer_mouse::press (knob, centre);
    for (int dy = 5; dy <= 45; dy += 5)
        peer_mouse::dragTo (knob, centre.translated (0, -dy));
    peer_mouse::release (knob, centre.translated (0, -45));
    EXPECT_NEAR (knob.getValue(), 0.5, 0.02);
    EXPECT_NEAR (channel().getGain(), 0.5f, 0.02f);

    // A double-click returns it to 1.0.
    peer_mouse::click (knob, centre);
    // The second click at the same spot completes the double-click. The knob stands near 0.5 from
    // the drag before, so reaching 1.0 proves a real reset.
    peer_mouse::click (knob, centre);
    EXPECT_TRUE (pumpUntil ([&] { return knob.getValue() == 1.0 && channel().getGain() == 1.0f; }, 3000));
}

TEST_F (SoundboardViewPanel, TheControlRowWritesTheModelStopsEverythingAndSwitchesTheSendParameter)
{
    const auto& tones = Tones::get();
    Soundboard board ("Drums");
    board.samples = { makeSample ("Kick", tones.longTone), makeSample ("Snare", tones.longTone, SoundSample::OneShot) };
    showBoards ({ board });
    pumpMessages (50);

    // Both toggles carry the same name, so they are collected in child order and told apart by
    // their titles below.
    std::vector<juce::Button*> toggles;
    for (auto* child : panel->getChildren())
        if (child->getName() == "Hotkey switch")
            toggles.push_back (dynamic_cast<juce::Button*> (child));
    ASSERT_EQ (toggles.size(), 2u);
    auto& hotkeys = *toggles[0];
    auto& numeric = *toggles[1];
    EXPECT_EQ (hotkeys.getTitle(), "Toggle hotkeys");
    EXPECT_EQ (numeric.getTitle(), "Toggle numeric hotkeys");
    const auto file = model().soundboardsFile;

    peer_mouse::click (hotkeys, hotkeys.getLocalBounds().getCentre());
    EXPECT_TRUE (model().hotkeysMuted);
    EXPECT_TRUE (hotkeys.getToggleState());
    // Read straight after the click with no pumping in between: the file has to be written while
    // the click is handled.
    EXPECT_TRUE (file.loadFileAsString().contains ("hotkeysMuted=\"1\""));

    peer_mouse::click (numeric, numeric.getLocalBounds().getCentre());
    // This toggle is inverted: switched on means that numeric hotkeys are not allowed.
    EXPECT_FALSE (model().hotkeysAllowNumeric);
    EXPECT_TRUE (numeric.getToggleState());
    EXPECT_TRUE (file.loadFileAsString().contains ("hotkeysAllowNumeric=\"0\""));

    // Stop all.
    const auto& samples = model().soundboards[0].samples;
    ASSERT_TRUE (panel->triggerSampleAtIndex (0));
    ASSERT_TRUE (panel->triggerSampleAtIndex (1));
    // Both samples must really be running before the stop, one Toggle and one 1-shot, so that
    // neither behaviour escapes it.
    ASSERT_TRUE (waitPlayingPast (samples[0], 0.1) && waitPlayingPast (samples[1], 0.1));
    auto* stopAll = findNamed (*panel, "StopAllPlayback");
    ASSERT_NE (stopAll, nullptr);
    peer_mouse::click (*stopAll, stopAll->getLocalBounds().getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return channel().playbackManagers.empty(); }, waitMs));

    // The send button is the engine's "sendsoundboardaudio".
    auto* send = dynamic_cast<juce::Button*> (findNamed (*panel, "sendaudio"));
    ASSERT_NE (send, nullptr);
    // The starting value is not assumed; the test only requires that the click changes it and that
    // the button then agrees with the parameter.
    const float before = paramValue (*engine, VelorinAudioProcessor::paramSendSoundboardAudio);
    peer_mouse::click (*send, send->getLocalBounds().getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return paramValue (*engine, VelorinAudioProcessor::paramSendSoundboardAudio) != before; }, 3000));
    EXPECT_EQ (send->getToggleState(), paramValue (*engine, VelorinAudioProcessor::paramSendSoundboardAudio) > 0.5f);
}

TEST_F (SoundboardViewPanel, TheMouseEnteringThePanelShowsTheGainAndTheHotkeyOptionsAsTheyAreNow)
{
    auto& knob = panel->getVolumeKnob();
    // Going in and then out again makes the later move a genuine entry; a move that began inside
    // the panel would not count as one.
    peer_mouse::move (*panel, { 5, 5 });   // inside first
    pumpMessages (30);
    peer_mouse::move (window, { -50, -50 });
    pumpMessages (30);

    // Set on the channel and the model directly, past the panel, so its controls show old values
    // until the mouse comes in.
    channel().setGain (0.25f);
    model().hotkeysMuted = true;
    model().hotkeysAllowNumeric = false;

    peer_mouse::move (*panel, { 60, 300 });
    EXPECT_TRUE (pumpUntil ([&] { return knob.getValue() == 0.25; }, 3000));
    std::vector<juce::Button*> toggles;
    for (auto* child : panel->getChildren())
        if (child->getName() == "Hotkey switch")
            toggles.push_back (dynamic_cast<juce::Button*> (child));
    ASSERT_EQ (toggles.size(), 2u);
    EXPECT_TRUE (toggles[0]->getToggleState());
    EXPECT_TRUE (toggles[1]->getToggleState()) << "on: numeric hotkeys not allowed";
    // Gives a late knob notification time to arrive, so that one writing back to the channel would
    // be caught by the next check.
    pumpMessages (50);
    EXPECT_EQ (channel().getGain(), 0.25f) << "showing the gain does not change it";
}

TEST_F (SoundboardViewPanel, ChoosingAnotherBoardKeepsItsSamplesPlayingAndWritesTheSelection)
{
    const auto& tones = Tones::get();
    Soundboard drums ("Drums"), voices ("Voices");
    drums.samples = { makeSample ("Kick", tones.longTone) };
    voices.samples = { makeSample ("Hello", tones.longTone), makeSample ("Bye", tones.longTone) };
    showBoards ({ drums, voices });
    // Holding the shared pointer keeps the record at hand after the selection moves to the other
    // board.
    const auto kick = model().soundboards[0].samples[0];

    ASSERT_TRUE (panel->triggerSampleAtIndex (0));
    ASSERT_TRUE (waitPlayingPast (kick, 0.2));

    // Calls the selector's callback directly. The second argument picks the board, as the later
    // call with 5 and 0 shows: it ends on board 1, not 0.
    panel->choiceButtonSelected (&panel->getBoardSelector(), 1, 1);
    EXPECT_EQ (model().selectedSoundboardIndex, 1);
    EXPECT_TRUE (model().soundboardsFile.loadFileAsString().contains ("selected=\"1\""));
    ASSERT_EQ (panel->getSampleButtons().size(), 2u);
    EXPECT_EQ (button (0).getButtonText(), "Hello");
    // The sample was only known to be past 0.2 s before the switch, so reaching 0.5 s shows that
    // it kept advancing.
    EXPECT_TRUE (waitPlayingPast (kick, 0.5)) << "the other board's sample plays on";

    // Back to the first board: its button shows the sample that still plays.
    panel->choiceButtonSelected (&panel->getBoardSelector(), 5, 0);
    EXPECT_EQ (model().selectedSoundboardIndex, 1) << "clamped to the last board";
    model().selectedSoundboardIndex = 0;
    panel->updateSoundboardSelector();
    panel->rebuildButtons();
    ASSERT_EQ (panel->getSampleButtons().size(), 1u);
    // The button is newly built, so it can only have this manager because the rebuild looked up
    // what is already playing.
    EXPECT_EQ (button (0).getPlaybackManager(), managerOf (kick));
}

// The chain runs twice, first with the panel gone and then with it present, because starting the
// next sample and attaching its button are separate steps. The first sample uses the short tone so
// that it reaches its end by itself.
TEST_F (SoundboardViewPanel, APanelBuiltAgainWhileASamplePlaysAttachesItsButtonAndHearsPlayNext)
{
    const auto& tones = Tones::get();
    Soundboard board ("Chain");
    auto first = makeSample ("First", tones.shortTone);
    first->endPlaybackBehaviour = SoundSample::PlayNext;
    auto second = makeSample ("Second", tones.longTone);
    board.samples = { first, second };
    showBoards ({ board });

    ASSERT_TRUE (panel->triggerSampleAtIndex (0));
    ASSERT_NE (managerOf (first), nullptr);
    EXPECT_EQ (button (0).getPlaybackManager(), managerOf (first));

    // The panel goes while the first sample plays; its Play Next reaches a model without a
    // panel (the posted step finds none), and a new panel finds both samples where they are.
    panel.reset();
    ASSERT_TRUE (pumpUntil ([&] { return playing (second); }, waitMs)) << "Play Next without a panel";
    pumpMessages (50);

    makePanel();
    ASSERT_EQ (panel->getSampleButtons().size(), 2u);
    // This getter returns the existing model without creating one, so equal addresses mean that
    // the new panel did not cause a second model.
    EXPECT_EQ (&model(), channel().getSoundboardProcessorIfCreated()) << "the channel's model";
    EXPECT_EQ (model().soundboards[0].samples[1], second) << "the same records";
    EXPECT_EQ (button (1).getPlaybackManager(), managerOf (second));

    // Play Next again, now with the panel: the posted step attaches the started sample's button.
    channel().unloadAll();
    ASSERT_TRUE (waitUnloaded (second));
    // Fresh buttons after everything was unloaded: the second one has no manager yet, so the one
    // found below must come from the chain.
    panel->rebuildButtons();
    ASSERT_TRUE (panel->triggerSampleAtIndex (0));
    ASSERT_TRUE (pumpUntil ([&] { return playing (second); }, waitMs));
    // Waited for separately, since the sample may already be playing before the posted step has
    // reached its button.
    EXPECT_TRUE (pumpUntil ([&] { return button (1).getPlaybackManager() == managerOf (second); }, 3000));

    pumpMessages (100);
    EXPECT_TRUE (test_artefacts::screenshot (window, "soundboard-panel-play-next").existsAsFile());
}

TEST_F (SoundboardViewPanel, AddSampleAddsAnEmptySampleToTheFileAndOpensItsDialogAndCloseHidesThePanel)
{
    Soundboard board ("Drums");
    board.samples = { makeSample ("Kick", Tones::get().longTone) };
    showBoards ({ board });
    // Kept to compare by pointer later: adding a sample must extend the list, not replace the
    // records that playback refers to.
    const auto kick = model().soundboards[0].samples[0];

    auto* add = findNamed (*button (0).getParentComponent(), "addSample");
    ASSERT_NE (add, nullptr);
    peer_mouse::move (*add, add->getLocalBounds().getCentre());
    peer_mouse::click (*add, add->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return ! edited.empty(); }, 3000)) << "the new sample's dialog";

    ASSERT_EQ (model().soundboards[0].samples.size(), 2u);
    const auto added = model().soundboards[0].samples[1];
    EXPECT_EQ (edited[0], added);
    EXPECT_TRUE (added->name.isEmpty());
    EXPECT_TRUE (added->fileURL.toString (false).isEmpty());
    EXPECT_EQ (model().soundboards[0].samples[0], kick) << "the other sample keeps its record";
    ASSERT_EQ (panel->getSampleButtons().size(), 2u);
    // Parses the file from disk instead of asking the model, which shows that the sample is stored
    // although it has neither name nor file.
    juce::XmlDocument document (model().soundboardsFile);
    auto xml = document.getDocumentElement();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("soundboard")->getChildByName ("samples")->getNumChildElements(), 2)
        << "written at once";

    // The close button hides the panel (the main window notices).
    auto* close = findNamed (*panel, "x");
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (dynamic_cast<juce::Button*> (close)->getTitle(), "Close Soundboard");
    peer_mouse::click (*close, close->getLocalBounds().getCentre());
    // Checked without pumping, so the panel has to hide while the click is being handled.
    EXPECT_FALSE (panel->isVisible());
}
