// The main window's click dispatch, its choosers and the engine parameters it follows: what
// each button does to the engine and the panels, on real connections to the application's
// built-in server and real loopback peers; the parameter listener as a host thread calls it.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "allocation_hooks.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

struct MainWindowActions : ::testing::Test
{
    TempHome home;
    // Declared before the engine, so the variable is already set when the engine is built and
    // stays set until the engine is gone.
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<P> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<Editor> window = std::make_unique<Editor> (*engine, neighbours);
    Editor& w = *window;
    std::vector<std::unique_ptr<P>> peers;

    // Without its main timer the window does no periodic update between a test's action and its
    // checks, so what they see comes from the action or from messages the test pumps.
    void SetUp() override { w.stopTimer (Editor::timerIdMain); }

    void TearDown() override
    {
        // The current modifiers are global to the process; a simulated Alt left set would leak
        // into the next test.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        engine->disconnectFromServer();
        // The window goes while its engine still exists; after this the reference w must not be
        // used. The pump then lets messages still under way be delivered before the engine goes
        // too.
        window.reset();
        pumpMessages (20);
    }

    /** Connected to the window's own server and in the group, the window's copies up to date. */
    void joinGroup (const juce::String& group)
    {
        // The port is asked of the engine rather than assumed. An ASSERT that fails in this helper
        // leaves only the helper, so the calling test carries on and reports further failures.
        ASSERT_GT (engine->getOvoServerPort(), 0);
        ASSERT_TRUE (engine->connectToServer ("127.0.0.1", engine->getOvoServerPort(), "alice", ""));
        ASSERT_TRUE (pumpUntil ([&] { return engine->isConnectedToServer(); }, 5000));
        engine->joinServerGroup (group, "", false);
        ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup() == group; }, 5000));
        // The engine knows its group before the window does. A button pressed between the two
        // would act on the window's outdated copy, so the wait covers both.
        ASSERT_TRUE (pumpUntil ([&] { return w.currentGroupName == group; }, 5000));
    }

    /** Two engines on 127.0.0.1 that the window's engine invited. */
    void addTwoPeers()
    {
        // Peer 0 is bob and peer 1 is carol, the indices the solo tests use. Each engine gets a
        // directory of its own under the temporary home, so their stored settings do not mix.
        for (const char* name : { "bob", "carol" })
        {
            peers.push_back (makeEngine (Deliverable::application, home.dir.getChildFile (name)));
            ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", peers.back()->getUdpLocalPort(), name, ""));
        }
        // Connecting completes through messages, so the count is awaited; touching peer 0 or 1
        // earlier could address a peer that is not there yet.
        ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 2; }, 5000));
    }
};

//==============================================================================
// Connecting

TEST_F (MainWindowActions, ConnectInAGroupShowsTheLastSessionAndDisconnectsOrOnlyLeavesWhenWatchingPublicGroups)
{
    // Both cases run in one window and engine, so each has to end disconnected before the next can
    // join the group again.
    struct Case { bool watchPublic; bool staysConnected; };
    for (const auto c : { Case { false, false }, Case { true, true } })
    {
        SCOPED_TRACE (c.watchPublic ? "watching public groups" : "not watching");
        joinGroup ("g");
        engine->setWatchPublicGroups (c.watchPublic);

        w.buttonClicked (w.connectButton.get());
        // The prefix accepts 00:00 to 00:09, so the test does not depend on the exact second, only
        // on the session lasting less than ten.
        EXPECT_TRUE (w.connectionTimeLabel->getText().startsWith ("Last Session: 00:0")) << w.connectionTimeLabel->getText();
        EXPECT_TRUE (w.connectionTimeLabel->isEnabled());
        EXPECT_FALSE (w.connectView->isVisible()) << "ending a session opens no panel";

        ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup().isEmpty(); }, 5000));
        if (c.staysConnected)
        {
            // That something does not happen cannot be polled for. The pause gives an unwanted
            // disconnect time to arrive before the check.
            pumpMessages (200);
            EXPECT_TRUE (engine->isConnectedToServer());
        }
        else
        {
            EXPECT_TRUE (pumpUntil ([&] { return ! engine->isConnectedToServer(); }, 5000));
        }
        // The next press depends on the window's own copy of the group name; pressed before it is
        // empty, the button would end a session again instead of opening the panel.
        ASSERT_TRUE (pumpUntil ([&] { return w.currentGroupName.isEmpty(); }, 5000));
        // The state display keeps the text at the top while the last session's length shows.
        EXPECT_EQ (w.connectButton->getTextJustification().getFlags(), juce::Justification::centredTop);

        // Out of the group the same button opens the connect panel and clears the clock.
        w.buttonClicked (w.connectButton.get());
        // In the second case the engine is still connected at this point, so it is being out of
        // the group, not being offline, that makes the button open the panel.
        EXPECT_EQ (w.connectionTimeLabel->getText(), "");
        EXPECT_FALSE (w.connectionTimeLabel->isEnabled());
        EXPECT_EQ (w.connectButton->getTextJustification().getFlags(), juce::Justification::centred);
        EXPECT_TRUE (w.connectView->isVisible());
        w.buttonClicked (w.connectButton.get());
        EXPECT_FALSE (w.connectView->isVisible()) << "a second press closes it";

        // Puts the engine back to the starting state for the next case, the only disconnect when
        // the public groups were being watched.
        engine->disconnectFromServer();
        ASSERT_TRUE (pumpUntil ([&] { return ! engine->isConnectedToServer(); }, 5000));
        pumpMessages (50);
    }
}

TEST_F (MainWindowActions, ConnectToOtherInAGroupOnlyOpensAndClosesTheConnectPanel)
{
    joinGroup ("g");
    // A made-up time, so that clearing or rewriting the clock would show. The stopped main timer
    // cannot overwrite it.
    w.connectionTimeLabel->setText ("00:07", juce::dontSendNotification);

    w.buttonClicked (w.altConnectButton.get());
    EXPECT_TRUE (w.connectView->isVisible());
    EXPECT_EQ (w.connectionTimeLabel->getText(), "00:07") << "the connect button's clock is not its business";

    w.buttonClicked (w.altConnectButton.get());
    EXPECT_FALSE (w.connectView->isVisible());

    // Leaves time for a disconnect or a leave to take effect before the session is checked to be
    // intact.
    pumpMessages (200);
    EXPECT_TRUE (engine->isConnectedToServer());
    EXPECT_EQ (engine->getCurrentJoinedGroup(), "g");
}

//==============================================================================
// Solo, the jitter buffers, the views

TEST_F (MainWindowActions, AltSoloClearsThePeersSolosAndLeavesOnlyTheLocalOne)
{
    addTwoPeers();
    auto& rows = *neighbours->peers;

    // With Alt the peers' solos go and only the local one counts: { true, false } leaves nothing
    // soloed at all. Without Alt both peers stay soloed, so something is soloed whatever the local
    // state.
    struct Case { bool alt; bool localSolo; };
    for (const auto c : { Case { true, true }, Case { true, false }, Case { false, true } })
    {
        SCOPED_TRACE (juce::String (c.alt ? "alt" : "plain") + (c.localSolo ? ", soloed" : ", not soloed"));
        engine->setRemotePeerSoloed (0, true);
        engine->setRemotePeerSoloed (1, true);
        // The attachment clicks the button when the parameter changes: no modifier then.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        setParam (*engine, "mastmonsolo", c.localSolo ? 1.0f : 0.0f);
        juce::ModifierKeys::currentModifiers = c.alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        // Taken after the parameter was set, because that change may refresh the rows as well;
        // only refreshes caused by the press below should count.
        const auto refreshes = rows.updatedRows.size();

        // Calling the listener directly does not flip the button, so the local solo stays as the
        // parameter set it and can be compared with c.localSolo.
        w.buttonClicked (w.inSoloButton.get());

        EXPECT_EQ (engine->getRemotePeerSoloed (0), ! c.alt);
        EXPECT_EQ (engine->getRemotePeerSoloed (1), ! c.alt);
        EXPECT_EQ (engine->getAnythingSoloed(), c.alt ? c.localSolo : true);
        EXPECT_GT (rows.updatedRows.size(), refreshes) << "the rows show the new solos";
    }
}

TEST_F (MainWindowActions, ARealAltClickOnSoloSolosOneselfAlone)
{
    addTwoPeers();
    engine->setRemotePeerSoloed (0, true);
    engine->setRemotePeerSoloed (1, true);
    // The local solo starts off, so the one real click has to turn it on as well as clear both
    // peers.
    setParam (*engine, "mastmonsolo", 0.0f);

    ASSERT_TRUE (x11_input::showAndFocus (w));
    ASSERT_TRUE (w.inSoloButton->isShowing());
    ASSERT_TRUE (x11_input::xdotool ({ "keydown", "alt" }));
    // The result is kept and asserted only after Alt is released. Asserting here would leave the
    // test on a failed click with the key still held down for whatever runs next.
    const bool clicked = x11_input::click (*w.inSoloButton, w.inSoloButton->getLocalBounds().getCentre());
    ASSERT_TRUE (x11_input::xdotool ({ "keyup", "alt" }));
    ASSERT_TRUE (clicked);

    // The real click arrives as window-system events, so its effects are awaited: first the
    // parameter, then the peers' solos.
    ASSERT_TRUE (pumpUntil ([&] { return paramValue (*engine, "mastmonsolo") > 0.5f; }, 3000)) << "the click soloed";
    EXPECT_TRUE (pumpUntil ([&] { return ! engine->getRemotePeerSoloed (0) && ! engine->getRemotePeerSoloed (1); }, 3000));
    EXPECT_TRUE (engine->getAnythingSoloed());
}

TEST_F (MainWindowActions, TheMuteButtonsTellWhatTheyDidAndMuteAllOthersOnlyWithPeers)
{
    // The tip may not have been created yet, so a null pointer counts as no tip.
    auto tip = [&] { return w.popTip != nullptr && w.popTip->isVisible(); };
    auto click = [&] (juce::Button& b)
    {
        // A tip left from the previous click is hidden first; otherwise it would pass for the
        // answer to this one.
        if (w.popTip != nullptr)
            w.popTip->setVisible (false);
        // The button is shown whatever the layout has done with it, so that the click does not
        // depend on the current view.
        b.setVisible (true);
        // triggerClick() only posts the click, so the messages must be pumped before its effect
        // can be seen. Unlike a direct buttonClicked() call it also toggles the button, which the
        // mute parameters follow.
        b.triggerClick();
        pumpMessages (50);
    };

    // Sending muted and unmuted: a tip each time.
    click (*w.sendMuteButton);
    EXPECT_TRUE (tip());
    click (*w.sendMuteButton);
    EXPECT_TRUE (tip());

    // Mute All Others changes its parameter but tells nothing while nobody is there.
    auto* recvMute = engine->getValueTreeState().getParameter (P::paramMainRecvMute);
    // Compared with the value before the click rather than with a fixed one, so the test does not
    // rely on the parameter's default.
    const float before = recvMute->getValue();
    click (*w.recvMuteButton);
    EXPECT_NE (recvMute->getValue(), before);
    EXPECT_FALSE (tip()) << "no peers: no tip";

    addTwoPeers();
    // This second click turns the parameter back the other way, so the tip depends on peers being
    // there, not on the first change.
    click (*w.recvMuteButton);
    EXPECT_TRUE (tip()) << "with peers";
}

TEST_F (MainWindowActions, TheViewButtonsSetThePeerDisplayMode)
{
    // Minimal is mode 1 and detailed is mode 0. Going back to minimal at the end makes sure that a
    // change in each direction is seen, whichever mode the engine started in.
    struct Case { bool minimal; int mode; };
    for (const auto c : { Case { true, 1 }, Case { false, 0 }, Case { true, 1 } })
    {
        const auto rebuilds = neighbours->inputMixer->rebuilds.size();
        w.buttonClicked (c.minimal ? w.minimalViewButton.get() : w.detailedViewButton.get());
        EXPECT_EQ (engine->getPeerDisplayMode(), c.mode);
        // back() on an empty vector is undefined, so the test has to stop here if no mode was
        // recorded.
        ASSERT_FALSE (neighbours->peers->displayModes.empty());
        EXPECT_EQ (neighbours->peers->displayModes.back(), c.mode);
        EXPECT_EQ (w.minimalViewButton->getToggleState(), c.mode == 1) << "the state is shown again";
        EXPECT_GT (neighbours->inputMixer->rebuilds.size(), rebuilds);
    }
}

TEST_F (MainWindowActions, TheInputMixerButtonShowsOrHidesTheMixerAndRebuildsIt)
{
    for (const bool on : { true, false, true })
    {
        // Set without notification, so the listener runs just once, through the call below. A
        // click sent from here as well would break the exact count of one rebuild.
        w.inputMixerButton->setToggleState (on, juce::dontSendNotification);
        const auto rebuilds = neighbours->inputMixer->rebuilds.size();
        w.buttonClicked (w.inputMixerButton.get());
        EXPECT_EQ (w.inputMixerView->isVisible(), on);
        ASSERT_EQ (neighbours->inputMixer->rebuilds.size(), rebuilds + 1);
        EXPECT_FALSE (neighbours->inputMixer->rebuilds.back()) << "a rebuild that tells no listener";
    }
}

TEST_F (MainWindowActions, MyInstrumentsOpensTheGuidedSetupsRowsMenu)
{
    // The recorder counts the opened menus. The two other set-up buttons are pressed afterwards
    // and must leave the count at 1.
    w.buttonClicked (w.myInstrumentsButton.get());
    EXPECT_EQ (neighbours->guidedSetup->rowsMenus, 1);
    w.buttonClicked (w.setUpMySoundButton.get());
    w.buttonClicked (w.setupAudioButton.get());
    EXPECT_EQ (neighbours->guidedSetup->rowsMenus, 1) << "only its own button";
}

//==============================================================================
// The settings panel's tab

struct TabbedOptions : InertNeighbourFactory::InertOptionsView
{
    // An options panel with a chosen number of tabs. The tabs sit one level down, inside the
    // holder, so the window has to look deeper than the panel's direct children to find them.
    explicit TabbedOptions (int count)
    {
        // The last argument hands the new component to the TabbedComponent, which deletes it along
        // with the tab.
        for (int i = 0; i < count; ++i)
            tabs.addTab ("tab " + juce::String (i), juce::Colours::black, new juce::Component(), true);
        addAndMakeVisible (holder);
        holder.addAndMakeVisible (tabs);
    }
    juce::Component holder;   // the tab bar sits inside the panel's own layout
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
};

TEST_F (MainWindowActions, SetupAudioTurnsToTheAudioTabOnlyWhenThePanelHasThreeTabs)
{
    // Each case starts on the last tab, so a turn to the first one shows. With three tabs the
    // index goes from 2 to 0; with two it stays at 1; with the settings already open it stays at
    // 2.
    struct Case { int tabs; bool settingsOpen; int expected; };
    for (const auto c : { Case { 3, false, 0 }, Case { 2, false, 1 }, Case { 3, true, 2 } })
    {
        SCOPED_TRACE (juce::String (c.tabs) + " tabs" + (c.settingsOpen ? ", settings open" : ""));
        auto options = std::make_unique<TabbedOptions> (c.tabs);
        auto& tabs = options->tabs;
        tabs.setCurrentTabIndex (c.tabs - 1);
        // The window now owns the panel. The reference tabs stays valid only until optionsView is
        // reset at the end of the case.
        w.optionsView = std::move (options);

        juce::Component content;
        content.setSize (50, 50);
        std::unique_ptr<juce::CallOutBox> box;
        if (c.settingsOpen)
        {
            // The box refers to content without owning it, so content is declared first and
            // outlives it.
            box = std::make_unique<juce::CallOutBox> (content, juce::Rectangle<int> (10, 10, 20, 20), &w);
            w.settingsCalloutBox = box.get();
        }

        w.buttonClicked (w.setupAudioButton.get());
        EXPECT_EQ (tabs.getCurrentTabIndex(), c.expected);

        // The window lets go of the box before it is destroyed, and the panel goes last, after the
        // final look at its tabs.
        w.settingsCalloutBox = nullptr;
        box.reset();
        w.optionsView.reset();
    }
}

//==============================================================================
// Choosers

TEST_F (MainWindowActions, TheSendChannelsChooserSetsTheParameterAndRelaysTheSendMeter)
{
    // The index passed is 0 for every item, so the result can only come from the ident: 2 for
    // stereo, 0 for multichannel, 1 for mono.
    struct Case { const char* item; int ident; };
    for (const auto c : { Case { "Send Stereo", 2 }, Case { "Send Multichannel", 0 }, Case { "Send Mono", 1 },
                          Case { "Send Stereo", 2 } })
    {
        SCOPED_TRACE (c.item);
        // Mono and stereo both give a width of 22, so an unchanged value would prove nothing. The
        // impossible -1 shows that the width was worked out again for this choice.
        w.sendMeterWidth = -1;
        w.choiceButtonSelected (w.sendChannelsChoice.get(), 0, c.ident);
        EXPECT_EQ ((int) paramValue (*engine, "sendchannels"), c.ident);
        EXPECT_EQ (engine->getSendChannelsMode(), c.ident);
        // Only multichannel takes its width from a channel count, the one the engine finds by
        // itself.
        const int expected = c.ident == 0 ? Editor::meterWidthForChannels (engine->getAutoSendChannelCount()) : 22;
        EXPECT_EQ (w.sendMeterWidth, expected) << "the layout is made again";
    }
}

TEST_F (MainWindowActions, TheReverbStyleChooserSetsTheModelAndIgnoresAnUnknownOne)
{
    // The order matters: after 2, 1 and 0 have each been set, 7 and -1 must both leave the model
    // at 0.
    for (const int ident : { 2, 1, 0, 7, -1 })
    {
        SCOPED_TRACE (ident);
        const auto before = engine->getMainReverbModel();
        w.choiceButtonSelected (w.reverbStyleChoice.get(), 0, ident);
        EXPECT_EQ ((int) engine->getMainReverbModel(), ident >= 0 && ident <= 2 ? ident : (int) before);
    }
}

TEST_F (MainWindowActions, AChosenItemDismissesTheCalloutThatHoldsTheChooser)
{
    // In the foreground, so that only the choice can close the framework's box (it closes
    // itself while the application is in the background).
    ASSERT_TRUE (x11_input::showAndFocus (w));
    ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem ("Trim to new"));
    auto owned = std::make_unique<GenericItemChooser> (items, 1000);
    owned->setSize (100, 40);
    // The call-out takes ownership of the chooser below, so this pointer is good only while the
    // box exists.
    auto* chooser = owned.get();
    // The SafePointer turns null when the box is deleted, which is how the test sees the dismissal
    // without touching a deleted object.
    juce::Component::SafePointer<juce::CallOutBox> box =
        &juce::CallOutBox::launchAsynchronously (std::move (owned), { 10, 10, 20, 20 }, &w);
    pumpMessages (20);
    // The box must have survived the first messages; had it closed by itself, the wait below would
    // succeed without the choice having done anything.
    ASSERT_NE (box, nullptr);

    w.genericItemChooserSelected (chooser, 0);
    EXPECT_TRUE (pumpUntil ([&] { return box == nullptr; }, 3000));

    // A chooser that no call-out holds is left alone.
    GenericItemChooser loose (items, 1000);
    // There is no result to compare: the call has to cope with a chooser that has no parent to
    // search.
    w.genericItemChooserSelected (&loose, 0);
}

//==============================================================================
// The parameter listener

TEST_F (MainWindowActions, AParameterChangeOnAHostThreadTouchesNoViewAllocatesNothingAndRefreshesOnce)
{
    // Refreshes still queued from building the window are delivered first; otherwise one of them
    // would be counted as the burst's.
    pumpMessages (50);
    auto& rows = *neighbours->peers;
    const int rebuilds = rows.rebuilds;
    long allocations = -1;
    int rebuildsDuringBurst = -1;

    // The host hands over the parameter's own ID string.
    const juce::String reverbSwitch ("mainreverbenabled"), sendChannels ("sendchannels"), pan ("inmonpan1");

    // The three ID strings are built before the thread starts, because making a juce::String from
    // a literal allocates and the counter would include it.
    std::thread host ([&] {
        // Counts from here to count() on this thread, so the 600 listener calls are covered but
        // starting the thread is not.
        alloc_hooks::ThreadCounter counter;
        for (int i = 0; i < 200; ++i)
        {
            w.parameterChanged (reverbSwitch, (float) (i % 2));
            w.parameterChanged (sendChannels, 2.0f);
            w.parameterChanged (pan, 0.5f);   // followed by the controls, not refreshed for
        }
        allocations = counter.count();
        // Read on the host thread while the message thread waits in join(). A rebuild seen here
        // could only have been done by the listener call itself.
        rebuildsDuringBurst = rows.rebuilds;
    });
    // Joining does not pump messages, so the queued refresh cannot run before the checks below,
    // and the values written by the thread can be read without a race.
    host.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (rebuildsDuringBurst, rebuilds) << "nothing happens on the host's thread";
    EXPECT_TRUE (pumpUntil ([&] { return rows.rebuilds > rebuilds; }, 3000));
    // The wait above ends at the first rebuild. This pause gives a second one time to arrive, so
    // that the exact count means something.
    pumpMessages (100);
    EXPECT_EQ (rows.rebuilds, rebuilds + 1) << "one refresh for the burst";

    // A parameter the window does not refresh for queues nothing.
    std::thread other ([&] { w.parameterChanged ("inmonpan2", 0.1f); });
    // Allocation is not measured here, so the ID may be built from a literal inside the thread;
    // only the absence of a refresh counts.
    other.join();
    pumpMessages (100);
    EXPECT_EQ (rows.rebuilds, rebuilds + 1);
}

// Here the parameter itself is changed, so the path from the engine's parameter to the window's
// listener is covered too, not just the listener called by hand.
TEST_F (MainWindowActions, HostAutomationOfTheReverbSwitchRefreshesOnTheMessageThread)
{
    pumpMessages (50);
    auto& rows = *neighbours->peers;
    const int rebuilds = rows.rebuilds;
    std::thread host ([&] {
        for (int i = 0; i < 20; ++i)
            setParam (*engine, "mainreverbenabled", (float) (i % 2));
    });
    host.join();
    // The message thread was blocked in join() and has pumped nothing since, so a changed count
    // would mean that the rows were rebuilt on the host's thread.
    EXPECT_EQ (rows.rebuilds, rebuilds);
    EXPECT_TRUE (pumpUntil ([&] { return rows.rebuilds > rebuilds; }, 3000));
}

} // namespace
