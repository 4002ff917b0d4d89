// The main window's once-a-second timer, its ticks called one by one: the update check's
// schedule and the offer's conditions, the peer rows, the side panels the engine remembers,
// the recording light and the clocks, the tooltip window; and the reset of every jitter buffer.
// Peers are real engines on 127.0.0.1, groups real ones on the application's built-in server.
#include "VelorinPluginEditor.h"

#include "TeskUtility.h"

#include "EngineTestSupport.h"
#include "as_plugin.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

/** The application's update flow as the window sees it: the offer ends the check. */
struct OfferingUpdateFlow : RecordingUpdateFlow
{
    // Records the offer, then moves the window's state on to 3. In state 2 the timer would offer
    // again at the next tick, so the double has to end the check for "offered once" to hold.
    void qvnUpdateOffer (Editor& window) override
    {
        RecordingUpdateFlow::qvnUpdateOffer (window);
        window.updateCheckState = 3;
    }
};

// The window is made before w is bound to it, so w must stay below window. After TearDown has
// reset the window, w refers to nothing and may not be used.
struct MainWindowTimer : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<P> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<Editor> window = std::make_unique<Editor> (*engine, neighbours);
    Editor& w = *window;
    std::shared_ptr<OfferingUpdateFlow> flow = std::make_shared<OfferingUpdateFlow>();
    juce::StringArray settingsRead;
    // What the settings hook answers for "qvnTuning". A test can replace it before its first tick.
    juce::String tuningSetting = R"({"joinDelayMs": 1500})";
    std::vector<std::unique_ptr<P>> peers;

    void SetUp() override
    {
        // The ticks come from the test alone.
        w.stopTimer (Editor::timerIdMain);
        w.updateFlow = flow;
        // The hook notes each key it is asked for and answers the others with an empty string. It
        // captures the fixture, which outlives the window holding the hook.
        w.getAppSettingHook = [this] (const juce::String& key)
        {
            settingsRead.add (key);
            return key == "qvnTuning" ? tuningSetting : juce::String();
        };
    }

    void TearDown() override
    {
        // The connection ends while the window still listens, then the window goes, then the
        // peers. The engine is a member and goes after all of them, so the window never outlives
        // it.
        engine->disconnectFromServer();
        window.reset();
        peers.clear();
        pumpMessages (20);
    }

    // Calls the timer's callback directly, so a test decides how many ticks have passed and no
    // real second has to.
    void tick() { w.timerCallback (Editor::timerIdMain); }

    void joinGroup (const juce::String& group)
    {
        ASSERT_TRUE (engine->connectToServer ("127.0.0.1", engine->getOvoServerPort(), "alice", ""));
        ASSERT_TRUE (pumpUntil ([&] { return engine->isConnectedToServer(); }, 5000));
        engine->joinServerGroup (group, "", false);
        // Waits for the window's own copy of the group and not the engine's, so the window has
        // already heard of the join when a test calls its next tick.
        ASSERT_TRUE (pumpUntil ([&] { return w.currentGroupName == group; }, 5000));
    }

    // The expected count is the number of peers made here, so the tests add theirs only through
    // this function. The engine's indices follow the order of the calls: the first peer is 0, the
    // second 1. EXPECT is used because ASSERT can't leave a function that returns a value.
    P& addPeer (const juce::String& name)
    {
        peers.push_back (makeEngine (Deliverable::application, home.dir.getChildFile (name)));
        EXPECT_TRUE (engine->connectRemotePeer ("127.0.0.1", peers.back()->getUdpLocalPort(), name, ""));
        const int expected = (int) peers.size();
        EXPECT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == expected; }, 5000));
        return *peers.back();
    }
};

//==============================================================================
// The update check

TEST_F (MainWindowTimer, TheTuningIsReadOnTheFirstTickAndTheCheckStartsOnceOnTheSixth)
{
    auto& setup = *neighbours->guidedSetup;
    // Twelve ticks go well past the sixth, so a check that started again every six ticks would be
    // counted twice.
    for (int n = 1; n <= 12; ++n)
    {
        SCOPED_TRACE ("tick " + juce::String (n));
        tick();
        EXPECT_EQ (settingsRead.size(), 1) << settingsRead.joinIntoString (",");
        EXPECT_EQ (flow->ticks, n >= 6 ? 1 : 0);
        EXPECT_EQ (w.updateCheckState, n >= 6 ? 1 : 0);
        EXPECT_EQ (flow->offers, 0);
    }
    EXPECT_EQ (settingsRead[0], "qvnTuning");
    ASSERT_EQ (setup.usedTunings.size(), 1u);
    // The default of 0 tells a missing property from the 1500 of the setting, so this also shows
    // that the text was parsed and not handed on as a string.
    EXPECT_EQ ((int) setup.usedTunings[0].getProperty ("joinDelayMs", 0), 1500) << "the setting as parsed JSON";
}

TEST_F (MainWindowTimer, AnEmptyTuningIsNotParsedAndWithoutTheHookOrInThePluginNothingIsChecked)
{
    struct Case { const char* what; bool hook; bool plugin; int reads; };
    for (const auto c : { Case { "empty setting", true, false, 1 }, Case { "no hook", false, false, 0 },
                          Case { "plug-in", true, true, 0 } })
    {
        SCOPED_TRACE (c.what);
        // A window reads the tuning and starts the check once in its life, so each case needs a
        // new one. The engine is shared.
        auto other = std::make_unique<Editor> (*engine, neighbours);
        other->stopTimer (Editor::timerIdMain);
        other->updateFlow = flow;
        settingsRead.clear();
        flow->ticks = 0;
        tuningSetting = {};
        if (c.hook)
            other->getAppSettingHook = [this] (const juce::String& key) { settingsRead.add (key); return juce::String(); };
        {
            // Exists only during the ticks, while the window was made as the application's. The
            // case therefore holds only if the timer asks at the tick which deliverable it runs
            // in.
            std::unique_ptr<AsPlugin> plugin (c.plugin ? new AsPlugin() : nullptr);
            for (int n = 0; n < 8; ++n)
                other->timerCallback (Editor::timerIdMain);
        }
        EXPECT_EQ (settingsRead.size(), c.reads);
        EXPECT_TRUE (neighbours->guidedSetup->usedTunings.empty());
        EXPECT_EQ (flow->ticks, c.hook && ! c.plugin ? 1 : 0);
        other.reset();
    }
}

TEST_F (MainWindowTimer, TheOfferWaitsForAQuestionADialogOrAGroupToGo)
{
    // The state in which an offer is due, set by hand. It skips the check itself, so the flow's
    // tick count must stay 0 to the end although the test makes eight ticks, more than the six
    // after which a check starts.
    w.updateCheckState = 2;

    w.joinQuestionOpen = true;
    tick();
    tick();
    EXPECT_EQ (flow->offers, 0) << "a join question is up";
    w.joinQuestionOpen = false;

    {
        juce::Component dialog;
        dialog.setSize (40, 40);
        dialog.addToDesktop (0);
        // Made modal without taking the keyboard focus. A modal component is enough for the timer
        // to hold the offer back; it need not be one of the window's own dialogs.
        dialog.enterModalState (false);
        ASSERT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        tick();
        EXPECT_EQ (flow->offers, 0) << "a modal dialog is up";
        dialog.exitModalState (0);
    }
    // Lets JUCE finish ending the modal state, which it does from the message loop.
    pumpMessages (20);

    joinGroup ("g");
    tick();
    tick();
    EXPECT_EQ (flow->offers, 0) << "in a group";

    engine->leaveServerGroup ("g");
    ASSERT_TRUE (pumpUntil ([&] { return w.currentGroupName.isEmpty(); }, 5000));
    tick();
    EXPECT_EQ (flow->offers, 1) << "offered on the first tick out of the group";
    tick();
    tick();
    EXPECT_EQ (flow->offers, 1) << "offered once";
    EXPECT_EQ (flow->ticks, 0) << "a check that has run is not started again";
}

//==============================================================================
// Peer rows and the connection watch

TEST_F (MainWindowTimer, AJoiningPeerRebuildsTheRowsAndOnlyAChangedConnectionRefreshesTheState)
{
    auto& rows = *neighbours->peers;
    auto& mixer = *neighbours->inputMixer;
    tick();   // the first tick's own work (tooltip, channel counts) out of the way

    // Nothing changed: the rows are refreshed in place, nothing is laid out again.
    auto rebuilds = rows.rebuilds;
    auto mixerRebuilds = mixer.rebuilds.size();
    // A mark and not a width: a layout works the value out anew, so finding -1 after a tick means
    // that no layout ran.
    w.sendMeterWidth = -1;   // made again by every layout
    tick();
    EXPECT_EQ (w.sendMeterWidth, -1) << "an idle tick lays nothing out";
    EXPECT_EQ (rows.rebuilds, rebuilds);
    ASSERT_FALSE (rows.updatedRows.empty());
    EXPECT_EQ (rows.updatedRows.back(), -1);
    EXPECT_EQ (mixer.rebuilds.size(), mixerRebuilds) << "an idle tick refreshes no state";

    // A peer the rows do not hold yet.
    addPeer ("bob");
    // Lets the window deal with the news of the peer first. The counts are taken afterwards, so a
    // rebuild made by that news is not put down to the tick.
    pumpMessages (300);
    // Makes the double claim that it holds no row while the engine has one peer. This difference
    // is what the tick has to notice.
    rows.rows = 0;
    rebuilds = rows.rebuilds;
    mixerRebuilds = mixer.rebuilds.size();
    tick();
    EXPECT_EQ (rows.rebuilds, rebuilds + 1);
    EXPECT_EQ (rows.rows, 1);
    EXPECT_NE (w.sendMeterWidth, -1) << "the window is laid out for the new rows";
    EXPECT_EQ (mixer.rebuilds.size(), mixerRebuilds) << "the rebuild's own refresh rebuilds no strips";

    // The window's copy of the connection is out of date: the watch refreshes the state.
    w.connectedToServer = true;
    mixerRebuilds = mixer.rebuilds.size();
    tick();
    EXPECT_EQ (mixer.rebuilds.size(), mixerRebuilds + 1);
    EXPECT_FALSE (w.connectedToServer);
}

TEST_F (MainWindowTimer, AChangedInputChannelCountLaysTheWindowOutAndShowsTheStateOnce)
{
    auto& mixer = *neighbours->inputMixer;
    tick();
    const int total = w.lastTotalInputChannels;
    const int main = w.lastMainInputChannels;
    EXPECT_EQ (total, engine->getTotalNumInputChannels());

    struct Case { const char* what; int total; int main; };
    // Each case changes one remembered count by one and leaves the other correct, so either alone
    // must be enough. The engine's own channels do not change, and the tick has to bring the
    // remembered numbers back to them.
    for (const auto c : { Case { "total count", total + 1, main }, Case { "main bus count", total, main + 1 } })
    {
        SCOPED_TRACE (c.what);
        w.lastTotalInputChannels = c.total;
        w.lastMainInputChannels = c.main;
        w.sendMeterWidth = -1;
        const auto mixerRebuilds = mixer.rebuilds.size();
        tick();
        EXPECT_EQ (w.lastTotalInputChannels, total);
        EXPECT_EQ (w.lastMainInputChannels, main);
        EXPECT_NE (w.sendMeterWidth, -1);
        EXPECT_EQ (mixer.rebuilds.size(), mixerRebuilds + 1);
        // The first tick has stored the real counts, so a second one must find nothing to do.
        tick();
        EXPECT_EQ (mixer.rebuilds.size(), mixerRebuilds + 1) << "seen once";
    }
}

//==============================================================================
// Side panels, the recording light, the clocks

TEST_F (MainWindowTimer, RememberedPanelsComeBackOneATickChatFirst)
{
    ASSERT_FALSE (w.chatView->isVisible());
    ASSERT_FALSE (w.soundboardView->isVisible());
    engine->setLastChatShown (true);
    engine->setLastSoundboardShown (true);
    // Set by hand to show that bringing a panel back clears its flag. The soundboard's is cleared
    // a tick later, with its panel.
    w.chatWidenedWindow = w.soundboardWidenedWindow = true;

    tick();
    EXPECT_TRUE (w.chatView->isVisible());
    EXPECT_FALSE (w.soundboardView->isVisible()) << "one panel a tick";
    EXPECT_FALSE (w.chatWidenedWindow);

    tick();
    EXPECT_TRUE (w.soundboardView->isVisible());
    EXPECT_FALSE (w.soundboardWidenedWindow);

    // The tick works in both directions: a panel no longer remembered as shown is hidden again.
    engine->setLastChatShown (false);
    tick();
    EXPECT_FALSE (w.chatView->isVisible());

    // Unread messages light the chat button.
    w.chatView->lastMessageTime = 20.0;
    // The last message at 20 is newer than the last one seen at 10, so the button lights. Once 30
    // has been seen nothing is unread and it goes out.
    w.chatView->lastSeenTime = 10.0;
    tick();
    EXPECT_TRUE (w.chatButton->getToggleState());
    w.chatView->lastSeenTime = 30.0;
    tick();
    EXPECT_FALSE (w.chatButton->getToggleState());
}

TEST_F (MainWindowTimer, APeerThatRecordsLightsTheRecordingIndicator)
{
    auto& bob = addPeer ("bob");
    bob.setRateAndBufferSizeDetails (48000.0, 128);
    bob.prepareToPlay (48000.0, 128);
    // addPeer() waits for our side only. Bob has to know us as well before he can tell us that he
    // records.
    ASSERT_TRUE (pumpUntil ([&] { return bob.getNumberRemotePeers() == 1; }, 5000));

    tick();
    EXPECT_FALSE (w.recordingIndicatorImage->isVisible());

    const auto folder = makeUniqueTempFolder ("quorvane-timer-recording");
    juce::URL mainFile;
    ASSERT_TRUE (bob.startRecordingToFile (juce::URL (folder), "take", mainFile)) << bob.getLastErrorMessage();
    ASSERT_TRUE (pumpUntil ([&] { return engine->getRemotePeerRecording (0); }, 5000)) << "bob tells us";
    // With our own engine idle, the light can come only from bob.
    ASSERT_FALSE (engine->isRecordingToFile());
    tick();
    EXPECT_TRUE (w.recordingIndicatorImage->isVisible());

    bob.stopRecordingToFile();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine->getRemotePeerRecording (0); }, 5000));
    tick();
    EXPECT_FALSE (w.recordingIndicatorImage->isVisible());
    bob.releaseResources();

    // Our own recording lights it too, and its clock runs.
    engine->setRateAndBufferSizeDetails (48000.0, 128);
    engine->prepareToPlay (48000.0, 128);
    // Wrong on purpose, so the comparison below passes only if the tick wrote the time.
    w.recordingTimeLabel->setText ("stale", juce::dontSendNotification);
    ASSERT_TRUE (engine->startRecordingToFile (juce::URL (folder), "own", mainFile)) << engine->getLastErrorMessage();
    tick();
    EXPECT_TRUE (w.recordingIndicatorImage->isVisible());
    EXPECT_EQ (w.recordingTimeLabel->getText(), TeskUtility::durationToString (engine->getElapsedRecordTime()));
    // The prefix leaves the last digit open and accepts any time below ten seconds, since the
    // tick's exact moment is not fixed.
    EXPECT_TRUE (w.recordingTimeLabel->getText().startsWith ("00:0"));
    engine->stopRecordingToFile();
    tick();
    EXPECT_FALSE (w.recordingIndicatorImage->isVisible());
    engine->releaseResources();
    folder.deleteRecursively();
}

TEST (MainWindowClockText, MinutesAndSecondsBelowAnHourHoursFromOneOn)
{
    struct Case { double seconds; const char* text; };
    // Fractions are cut and not rounded: 3599.9 stays 59:59 and does not become an hour. 36061 is
    // ten hours, one minute and one second. Negative and not-a-number input shows zero. 1.0e12
    // does not fit in 32 bits; it makes 277777777 hours and leaves 2800 seconds, which is 46:40.
    const Case cases[] = {
        { 0.0, "00:00" }, { 59.99, "00:59" }, { 61.0, "01:01" }, { 3599.9, "59:59" }, { 3600.0, "1:00:00" },
        { 36061.0, "10:01:01" }, { -5.0, "00:00" }, { std::nan (""), "00:00" }, { 1.0e12, "277777777:46:40" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TeskUtility::durationToString (c.seconds), c.text) << c.seconds;
}

TEST_F (MainWindowTimer, InAGroupTheConnectionClockRuns)
{
    // Switched off first, so that finding it enabled at the end shows that being in the group
    // switched it on.
    w.connectionTimeLabel->setEnabled (false);
    joinGroup ("g");
    tick();
    EXPECT_TRUE (w.connectionTimeLabel->getText().startsWith ("00:0")) << w.connectionTimeLabel->getText();
    EXPECT_TRUE (w.connectionTimeLabel->isEnabled());
}

TEST_F (MainWindowTimer, TheTooltipWindowIsMadeOnTheFirstTickWithAParent)
{
    tick();
    EXPECT_EQ (w.tooltipWindow, nullptr) << "no parent yet";

    // The window is on no desktop and in no parent until here. Adding it to a plain component is
    // enough for the next tick to make the tooltip window.
    juce::Component host;
    host.addAndMakeVisible (w);
    tick();
    ASSERT_NE (w.tooltipWindow, nullptr);
    EXPECT_EQ (w.tooltipWindow->getParentComponent(), &w);
    auto* first = w.tooltipWindow.get();
    tick();
    EXPECT_EQ (w.tooltipWindow.get(), first) << "made once";
    // The host ends with this test while the window lives on until TearDown, so the two are parted
    // first.
    host.removeChildComponent (&w);
}

//==============================================================================
// Jitter buffers

TEST_F (MainWindowTimer, ResettingEveryJitterBufferLeavesAManualPeersBuffer)
{
    engine->setRateAndBufferSizeDetails (48000.0, 128);
    engine->prepareToPlay (48000.0, 128);
    addPeer ("bob");
    addPeer ("carol");
    // Index 0 is bob and 1 is carol, in the order they were added. The modes are set before the
    // buffer times, so both peers start from 80 ms and differ only in their mode.
    engine->setRemotePeerAutoNetbufMode (0, 0);   // Manual
    engine->setRemotePeerAutoNetbufMode (1, 1);
    for (int i = 0; i < 2; ++i)
        engine->setRemotePeerBufferTime (i, 80.0f);
    // If the time had not been taken over, carol's buffer could be below 80 before the reset and
    // the last check would prove nothing.
    ASSERT_NEAR (engine->getRemotePeerBufferTime (1), 80.0f, 0.01f);

    // Calls the window's handler directly, as a click on the button would, so no pointer and no
    // visible window are needed.
    w.buttonClicked (w.resetJitterButton.get());

    EXPECT_NEAR (engine->getRemotePeerBufferTime (0), 80.0f, 0.01f) << "Manual keeps its buffer";
    EXPECT_LT (engine->getRemotePeerBufferTime (1), 80.0f) << "the automatic one starts from its minimum";
    engine->releaseResources();
}

} // namespace
