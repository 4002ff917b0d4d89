// The main window as it is built and torn down, on an X server: its size and limits, its
// neighbours from the factory it is given and where they sit, the connection target it starts
// from, its look-and-feel with two windows open, its registration with the engine, the built-in
// server in the application and none in the plug-in, the timer's hooked duties, and the entry
// points that give each deliverable's engine this window as its editor.
#include "PluginEntry.h"
#include "SoundboardChannelProcessor.h"
#include "VelorinPluginEditor.h"

#include "DefaultConnectionTarget.h"
#include "as_plugin.h"
#include "EngineTestSupport.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "tcp_probe.h"

#include <gtest/gtest.h>

// JUCE's plug-in wrappers call this function to get their processor. It is declared here by hand
// so that the last test can call it as a wrapper would; the caller owns the returned pointer.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace {

using Access = VelorinAudioProcessorTestAccess;

// The order of the members matters. The engine is built from home's support folder, so home must
// be declared first, and the port variable has to be set before a window is built. Destruction
// runs backwards: the engine goes first, while its folder still exists. The port value 0 leaves
// the choice of a free port to the system, so test programs can run side by side.
struct MainWindowFixture : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());

    // The window keeps a reference to whatever engine the member holds at the time of the call. A
    // test that replaces or clears the engine must therefore close its windows first.
    std::unique_ptr<VelorinAudioProcessorEditor> makeWindow()
    {
        return std::make_unique<VelorinAudioProcessorEditor> (*engine, neighbours);
    }

    // The test body's locals, windows included, are already destroyed when this runs, but the
    // fixture's members are not. Messages that a closing window left in the queue are thus
    // delivered while the engine is still alive.
    void TearDown() override { pumpMessages (20); }
};

using MainWindow = MainWindowFixture;

// Looks at direct children, which is where JUCE puts the corner resizer when an editor asks for
// one; a resizer nested deeper, inside a panel, would not count.
bool hasCornerResizer (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return true;
    return false;
}

TEST_F (MainWindow, OpensAt800By600NoSmallerThan320By340AndAtTheEnginesRememberedSizeLater)
{
    {
        // This window closes at the end of the block, before the next one is built, so its size
        // and values can reach its successor only through the engine.
        auto window = makeWindow();
        EXPECT_EQ (window->getWidth(), 800);
        EXPECT_EQ (window->getHeight(), 600);
        auto* limits = window->getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), 320);
        EXPECT_EQ (limits->getMinimumHeight(), 340);
        EXPECT_EQ (limits->getMaximumWidth(), 10000);
        EXPECT_EQ (limits->getMaximumHeight(), 10000);

        // 100 by 50 lies below both minimums, so the constrainer has to raise the width and the
        // height.
        window->setBoundsConstrained ({ 0, 0, 100, 50 });
        EXPECT_EQ (window->getWidth(), 320);
        EXPECT_EQ (window->getHeight(), 340);

        window->setSize (930, 710);
        // The user's settings in the first window, made with its controls.
        window->outLevelSlider->setValue (window->outLevelSlider->proportionOfLengthToValue (0.35), juce::sendNotificationSync);
        // A synchronous notification runs the control's listeners before the call returns. An
        // asynchronous one could still be waiting when the closing brace destroys the window, and
        // the value would never reach the engine.
        window->metronomeTempoSlider->setValue (137.0, juce::sendNotificationSync);
        window->sendMuteButton->setToggleState (true, juce::sendNotificationSync);
        window->reverbEnableButton->setToggleState (true, juce::sendNotificationSync);
    }

    {
        auto next = makeWindow();
        EXPECT_EQ (next->getWidth(), 930) << "a new window takes the size the last one had";
        EXPECT_EQ (next->getHeight(), 710);
        // The level is compared as a position along the slider, the same unit it was set in,
        // because the slider's value scale need not be linear. The tolerance is therefore wider
        // than the tempo's.
        EXPECT_NEAR (next->outLevelSlider->valueToProportionOfLength (next->outLevelSlider->getValue()), 0.35, 1.0e-3)
            << "and the values";
        EXPECT_NEAR (next->metronomeTempoSlider->getValue(), 137.0, 1.0e-6);
        EXPECT_TRUE (next->sendMuteButton->getToggleState());
        EXPECT_TRUE (next->reverbEnableButton->getToggleState());
        // This button was not touched in the first window, so it shows that restoring does not
        // simply switch all the buttons on.
        EXPECT_FALSE (next->inMuteButton->getToggleState());
    }

    // A remembered size from a saved state opens within the limits.
    struct Case { int width, height, expectedWidth, expectedHeight; };
    // The two sides are limited independently: in the last case the width 319 goes up by one to
    // 320 while the height 20000 is cut to 10000.
    for (const auto& c : { Case { 5, 3, 320, 340 }, Case { 50000, 70000, 10000, 10000 }, Case { 319, 20000, 320, 10000 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // Writing the size straight into the engine avoids the limits that a living window would
        // apply, as a saved state with odd numbers would.
        engine->setLastWindowSize (c.width, c.height);
        auto window = makeWindow();
        EXPECT_EQ (window->getWidth(), c.expectedWidth);
        EXPECT_EQ (window->getHeight(), c.expectedHeight);
    }
}

TEST_F (MainWindow, BuildsItsNeighboursFromTheFactoryInTheirPlaces)
{
    auto window = makeWindow();

    // This must be an ASSERT, since the next line reads element 0 of the vector.
    ASSERT_EQ (neighbours->engines.size(), 1u);
    EXPECT_EQ (neighbours->engines[0], engine.get());
    // The comparison is by address: the window has to hold the very objects that the factory made,
    // not others of the same type. The recorder's pointers are of use only while this window
    // lives, as the window owns the views.
    EXPECT_EQ (window->peersView.get(), neighbours->peers);
    EXPECT_EQ (window->inputMixerView.get(), neighbours->inputMixer);
    EXPECT_EQ (window->connectView.get(), neighbours->connect);
    EXPECT_EQ (window->chatView.get(), neighbours->chat);
    EXPECT_EQ (window->soundboardView.get(), neighbours->soundboard);
    EXPECT_EQ (window->guidedSetup.get(), neighbours->guidedSetup);

    // The connect and chat panels share the window's connection info; the soundboard gets the
    // engine's channel and support folder.
    EXPECT_EQ (neighbours->connectionInfo, &window->currentConnectionInfo);
    // Sharing one address means that a target written into the window's info later is seen by both
    // panels without copying it to them.
    EXPECT_EQ (neighbours->chatConnectionInfo, &window->currentConnectionInfo);
    EXPECT_EQ (neighbours->soundboardChannel, engine->getSoundboardChannelProcessor());
    EXPECT_EQ (neighbours->soundboardFolder, engine->getSupportDir());
    // This is also the starting count for the test of connectWithInfo below, which expects 2 after
    // one more refresh.
    EXPECT_EQ (neighbours->connect->fieldRefreshes, 1) << "the connect panel's form is filled once";

    // Where they sit, and what shows at first.
    EXPECT_EQ (window->peersView->getName(), "pcv");
    EXPECT_EQ (window->peersView->getParentComponent(), &window->peerListContainer);
    EXPECT_TRUE (window->peersView->isVisible());
    // The input mixer shares the scrolled container with the peer list, so switching between the
    // two is a matter of visibility, not of moving components.
    EXPECT_EQ (window->inputMixerView->getParentComponent(), &window->peerListContainer);
    EXPECT_FALSE (window->inputMixerView->isVisible());
    EXPECT_EQ (window->peerViewport.getViewedComponent(), &window->peerListContainer);
    EXPECT_EQ (window->chatView->getParentComponent(), &window->mainArea);
    EXPECT_EQ (window->soundboardView->getParentComponent(), &window->mainArea);
    EXPECT_FALSE (window->chatView->isVisible());
    EXPECT_FALSE (window->soundboardView->isVisible());
    // Each resizer is a child of the panel it resizes, so it disappears together with that panel
    // and needs no visibility handling of its own.
    EXPECT_EQ (window->chatEdgeResizer->getParentComponent(), window->chatView.get());
    EXPECT_EQ (window->soundboardEdgeResizer->getParentComponent(), window->soundboardView.get());

    // The connect panel is the last child of the window, over the main area, and hidden.
    const int mainAreaIndex = window->getIndexOfChildComponent (&window->mainArea);
    const int connectIndex = window->getIndexOfChildComponent (window->connectView.get());
    // A child's index is its place in the drawing order, later ones in front, and -1 means that it
    // is not a child at all. Without this check a missing main area would satisfy the comparison
    // that follows.
    EXPECT_GE (mainAreaIndex, 0);
    EXPECT_GT (connectIndex, mainAreaIndex);
    EXPECT_TRUE (window->mainArea.isVisible());
    EXPECT_FALSE (window->connectView->isVisible());
    EXPECT_TRUE (window->connectView->getWantsKeyboardFocus());
    EXPECT_EQ (window->mainArea.getBounds(), window->getLocalBounds());

    // The later views wait for their first use.
    EXPECT_EQ (window->optionsView, nullptr);
    EXPECT_EQ (window->latencyMatchView, nullptr);
    EXPECT_EQ (window->suggestGroupView, nullptr);
}

TEST_F (MainWindow, StartsWithEveryHookEmpty)
{
    auto window = makeWindow();
    // An empty std::function converts to false, so these lines test for the absence of a target
    // and call nothing.
    const MainWindowAccess& hooks = *window;

    EXPECT_FALSE (hooks.deviceManagerHook);
    EXPECT_FALSE (hooks.interAppConnectedHook);
    EXPECT_FALSE (hooks.hostIconHook);
    EXPECT_FALSE (hooks.switchToHostHook);
    EXPECT_FALSE (hooks.overrideSampleRateValueHook);
    EXPECT_FALSE (hooks.checkForNewVersionValueHook);
    EXPECT_FALSE (hooks.allowBluetoothInputValueHook);
    EXPECT_FALSE (hooks.recentSetupFilesHook);
    EXPECT_FALSE (hooks.lastSetupFolderHook);
    EXPECT_FALSE (hooks.saveAppStateHook);
    EXPECT_FALSE (hooks.isSetupDoneHook);
    EXPECT_FALSE (hooks.markSetupDoneHook);
    EXPECT_FALSE (hooks.getAppSettingHook);
    EXPECT_FALSE (hooks.setAppSettingHook);
    // The two views have device-manager hooks of their own, apart from the window's, which
    // setViewDeviceManagerHooks fills; they are checked separately for that reason.
    EXPECT_FALSE (window->inputMixerView->deviceManagerHook);
    EXPECT_FALSE (window->peersView->deviceManagerHook);
    EXPECT_EQ (window->updateFlow, nullptr);
}

TEST_F (MainWindow, StartsFromTheNewestRecentConnectionElseTheDefaultTarget)
{
    {
        // The temporary home is new, so the engine has neither recent connections nor a user name,
        // and what appears here is the plain fallback for each field.
        auto window = makeWindow();
        const auto& info = window->currentConnectionInfo;
        EXPECT_EQ (info.userName, DefaultConnectionTarget::defaultUserName()) << "no recents, no user name";
        EXPECT_EQ (info.groupName, "");
        EXPECT_EQ (info.serverHost, juce::String (QUORVANE_DEFAULT_SERVER_HOST));
        EXPECT_EQ (info.serverPort, 10999);
        EXPECT_EQ (info.groupPassword, "");
        EXPECT_FALSE (info.groupIsPublic);
    }

    // There are still no recents at this point, so the name alone changes and the port stays at
    // the default. The spaces around it check the trimming.
    engine->setCurrentUsername ("  Engine Name ");
    {
        auto window = makeWindow();
        EXPECT_EQ (window->currentConnectionInfo.userName, "Engine Name") << "the engine's user name, trimmed";
        EXPECT_EQ (window->currentConnectionInfo.serverPort, 10999);
    }

    OvoServerConnectionInfo older, newer;
    older.userName = "Old"; older.groupName = "first"; older.serverHost = "old.example"; older.serverPort = 2000;
    older.timestamp = 1000;
    newer.userName = "New"; newer.userPassword = "u"; newer.groupName = "band"; newer.groupPassword = "g";
    newer.groupIsPublic = true; newer.serverHost = "new.example"; newer.serverPort = 3000; newer.timestamp = 2000;
    // The entry with the higher timestamp, 2000 against 1000, is also the one added last. The two
    // entries differ in all the fields compared below, so a target mixed from both would show.
    engine->addRecentServerConnectionInfo (older);
    engine->addRecentServerConnectionInfo (newer);

    for (const auto* user : { "", "Engine Name" })
    {
        SCOPED_TRACE (user);
        // The empty name in the first round is needed to clear the one set earlier in this test;
        // otherwise the recent entry's own name could never come through.
        engine->setCurrentUsername (user);
        auto window = makeWindow();
        const auto& info = window->currentConnectionInfo;
        EXPECT_EQ (info.userName, juce::String (*user != 0 ? user : "New")) << "a non-empty engine user name wins";
        EXPECT_EQ (info.userPassword, "u");
        EXPECT_EQ (info.groupName, "band");
        EXPECT_EQ (info.groupPassword, "g");
        EXPECT_TRUE (info.groupIsPublic);
        EXPECT_EQ (info.serverHost, "new.example");
        EXPECT_EQ (info.serverPort, 3000);
        EXPECT_EQ (info.timestamp, 2000);
    }
}

TEST_F (MainWindow, DrawsWithItsOwnLookAndFeelSoClosingAnotherWindowLeavesItsLook)
{
    // Taken before any window exists, as the address to which the default must return once both
    // windows are closed.
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();

    auto first = makeWindow();
    EXPECT_EQ (&first->getLookAndFeel(), first->lookAndFeel.get());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first->lookAndFeel.get());
    EXPECT_EQ (&first->mainArea.getLookAndFeel(), first->lookAndFeel.get()) << "children draw with it";

    auto second = makeWindow();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), second->lookAndFeel.get());
    // A component without a look-and-feel of its own asks its parents and then falls back on the
    // global default. With one window open that fallback gives the same answer; with a second
    // window as the default, this line passes only if the first window set its own.
    EXPECT_EQ (&first->getLookAndFeel(), first->lookAndFeel.get()) << "not the newer window's";

    // Closing the newer window: the older keeps its look, and the default is the older's again.
    second = nullptr;
    EXPECT_EQ (&first->getLookAndFeel(), first->lookAndFeel.get());
    EXPECT_EQ (&first->peersView->getLookAndFeel(), first->lookAndFeel.get());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first->lookAndFeel.get());

    first = nullptr;
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before) << "the default from before the windows";
}

TEST_F (MainWindow, HasTheLooksAndChooserColoursItsControlsUse)
{
    auto window = makeWindow();
    EXPECT_FLOAT_EQ (window->knobLookAndFeel->maxTextSize, 13.0f);
    EXPECT_EQ (window->knobLookAndFeel->textBoxJustification, (int) juce::Justification::centredRight);
    EXPECT_FLOAT_EQ (window->buttonLookAndFeel->maxTextSize, 14.0f);
    EXPECT_EQ (window->buttonLookAndFeel->textBoxJustification, (int) juce::Justification::centred);
    EXPECT_FALSE (window->inputMeterLookAndFeel->usesUniversalFont());

    // Item choosers opened from the window (or any of its children) take its colours.
    EXPECT_EQ (window->mainArea.findColour (GenericItemChooser::textColourId, true).getARGB(), 0xe6ffffffu);
    // getARGB puts the opacity in the top byte, so 0x80 here is about half transparent. A colour
    // with the right tint but full opacity would fail.
    EXPECT_EQ (window->findColour (GenericItemChooser::selectedRowColourId).getARGB(), 0x800066ccu);
    EXPECT_EQ (window->findColour (GenericItemChooser::currentItemTextColourId).getARGB(), 0x4c4c4c4cu);
}

TEST_F (MainWindow, IsTheEnginesListenerOnlyWhileItLives)
{
    // The count starts from nothing, so the 1 below can be put down to the window alone.
    ASSERT_EQ (Access::clientListenerCount (*engine), 0);
    auto window = makeWindow();
    EXPECT_EQ (Access::clientListenerCount (*engine), 1);

    // A listened parameter queues a refresh; an unlistened one does not.
    window->handleUpdateNowIfNeeded();
    // The flush just before this line removes any refresh queued while the window was being built.
    // A pending one can now come only from a parameter change.
    setParam (*engine, VelorinAudioProcessor::paramMetGain, 0.3f);
    EXPECT_FALSE (window->isUpdatePending());
    setParam (*engine, VelorinAudioProcessor::paramMainSendMute, 1.0f);
    EXPECT_TRUE (window->isUpdatePending());

    // The refresh queued by the mute change is still pending here, so the window is also closed
    // with an update outstanding.
    window = nullptr;
    EXPECT_EQ (Access::clientListenerCount (*engine), 0);
    // Parameters and the transport change after the window went: nothing reaches it.
    setParam (*engine, VelorinAudioProcessor::paramMainSendMute, 0.0f);
    // A synchronous message calls the listeners within this call, so a registration left behind by
    // the window would be used right here and not at some later time.
    engine->getTransportSource().sendSynchronousChangeMessage();
}

TEST_F (MainWindow, TheApplicationsWindowStartsTheBuiltInServerAndThePluginsDoesNot)
{
    // JUCE takes a process for a standalone application when this pointer is set. Without it the
    // window would count as a plug-in's and the first half of this test would have no server to
    // look at.
    ASSERT_NE (juce::JUCEApplicationBase::createInstance, nullptr) << "this program runs as the application";
    // The later checks compare with absolute counts, so a socket already listening in this process
    // would spoil them.
    ASSERT_EQ (tcp_probe::listeningSocketsOfThisProcess(), 0);

    auto window = makeWindow();
    const int port = engine->getOvoServerPort();
    ASSERT_GT (port, 0) << "no built-in server";
    // The fixture sets the variable to 0, so the system picks the port and the engine reports the
    // one really in use.
    EXPECT_NE (port, 10999) << "the test variable names the port";
    EXPECT_TRUE (tcp_probe::acceptsConnection (port));
    EXPECT_EQ (tcp_probe::listeningSocketsOfThisProcess(), 1);
    EXPECT_FALSE (hasCornerResizer (*window)) << "the application's window frame resizes it";

    // A second window replaces it: one server, on a new port, the first one's closed.
    auto second = makeWindow();
    const int secondPort = engine->getOvoServerPort();
    EXPECT_GT (secondPort, 0);
    EXPECT_EQ (tcp_probe::listeningSocketsOfThisProcess(), 1);
    EXPECT_TRUE (tcp_probe::acceptsConnection (secondPort));
    // The system may hand out the same number again. Probing it would then reach the second
    // server, and the check for a closed port would fail for no reason.
    if (secondPort != port)
        EXPECT_FALSE (tcp_probe::acceptsConnection (port)) << "the first server is gone";

    // Gone with the engine: nothing listens afterwards.
    second = nullptr;
    // Both windows refer to the engine and must be gone before it is. The probes come after all
    // three, when no owner of the server is left.
    window = nullptr;
    engine = nullptr;
    EXPECT_FALSE (tcp_probe::acceptsConnection (secondPort));
    EXPECT_EQ (tcp_probe::listeningSocketsOfThisProcess(), 0);

    // The plug-in's window starts none, and has the corner resizer.
    const AsPlugin plugin;
    // The engine is built with the plug-in role already in force. makeWindow reads the member, so
    // the next window belongs to this new engine.
    engine = makeEngine (Deliverable::plugin, home.supportDir());
    auto pluginWindow = makeWindow();
    EXPECT_EQ (engine->getOvoServerPort(), 0);
    EXPECT_EQ (tcp_probe::listeningSocketsOfThisProcess(), 0);
    EXPECT_TRUE (hasCornerResizer (*pluginWindow));
}

TEST (MainWindowServerPort, TheTestVariableNamesThePortElse10999)
{
    struct Case { const char* value; int port; };
    // Rejected text gives 10999; it is neither clamped nor read in part: 65536 is one above the
    // highest port, and 80x is not taken as 80. The row of twenty nines exceeds a 64-bit integer,
    // so it must be refused without wrapping into the valid range. The text 0 is a valid answer,
    // distinct from the fallback.
    const Case cases[] = {
        { nullptr, 10999 }, { "0", 0 }, { "12345", 12345 }, { "65535", 65535 }, { " 4000 ", 4000 },
        { "65536", 10999 }, { "-1", 10999 }, { "", 10999 }, { "80x", 10999 }, { "123456", 10999 },
        { "99999999999999999999", 10999 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "(unset)");
        const ScopedEnvironment variable ("QUORVANE_TEST_SERVER_PORT", c.value);
        // The function has to read the environment anew on every call; an answer remembered from
        // the first case would fail the second.
        EXPECT_EQ (VelorinAudioProcessorEditor::builtInServerPort(), c.port);
    }
}

TEST_F (MainWindow, TheTimersHookedDutiesRunOnlyWithTheirHooks)
{
    auto window = makeWindow();
    // The test keeps a share in the recorder, so its count can be read after each tick.
    auto flow = std::make_shared<RecordingUpdateFlow>();
    window->updateFlow = flow;
    auto& setup = *neighbours->guidedSetup;
    // It is never initialised, so no audio device is opened; the hook merely hands out its
    // address.
    juce::AudioDeviceManager deviceManager;

    struct Case
    {
        const char* name;
        bool appSetting, deviceManager, setupHooks, plugin;
        int updateTicks, guardTicks, setupTicks;
    };
    // The rules behind the rows: the update step needs the app-setting hook and the application,
    // the device guard needs a device manager, and the automatic set-up needs the set-up hooks as
    // well as a device manager.
    const Case cases[] = {
        { "no hooks", false, false, false, false, 0, 0, 0 },
        { "app setting hook: the update step", true, false, false, false, 1, 0, 0 },
        { "device manager: the device guard", false, true, false, false, 0, 1, 0 },
        { "set-up hooks without a device manager", false, false, true, false, 0, 0, 0 },
        { "set-up hooks and device manager", false, true, true, false, 0, 1, 1 },
        { "the plug-in never checks for updates", true, false, false, true, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The lambda is wrapped by hand because a conditional expression needs a common type, and
        // a bare lambda and nullptr have none.
        window->getAppSettingHook = c.appSetting ? std::function<juce::String (const juce::String&)> ([] (const juce::String&) { return juce::String(); })
                                                 : nullptr;
        window->deviceManagerHook = c.deviceManager ? std::function<juce::AudioDeviceManager*()> ([&] { return &deviceManager; })
                                                    : nullptr;
        // Answering false means that the set-up is still to be done, so a zero count cannot be
        // explained by its being finished already.
        window->isSetupDoneHook = c.setupHooks ? std::function<bool()> ([] { return false; }) : nullptr;
        window->markSetupDoneHook = c.setupHooks ? std::function<void()> ([] {}) : nullptr;
        flow->ticks = setup.deviceGuardTicks = setup.automaticSetupTicks = 0;
        // Every case's tick is the one on which the update check falls due.
        window->updateCheckState = 0;
        // Without a due check a count of zero would prove nothing, least of all in the plug-in
        // case, which differs from the second row in its role alone.
        window->updateCheckTicks = 5;

        {
            // The plug-in role lasts just for this tick and ends with the block; in the other
            // cases the pointer stays null and the program remains the application.
            std::unique_ptr<AsPlugin> plugin (c.plugin ? new AsPlugin() : nullptr);
            window->timerCallback (0);
        }

        EXPECT_EQ (flow->ticks, c.updateTicks);
        EXPECT_EQ (setup.deviceGuardTicks, c.guardTicks);
        EXPECT_EQ (setup.automaticSetupTicks, c.setupTicks);
    }

    // A device-manager hook that yields none counts as none.
    window->deviceManagerHook = [] { return (juce::AudioDeviceManager*) nullptr; };
    setup.deviceGuardTicks = 0;
    window->timerCallback (0);
    EXPECT_EQ (setup.deviceGuardTicks, 0);
}

TEST_F (MainWindow, AnswersWhatTheApplicationAsks)
{
    auto window = makeWindow();
    MainWindowAccess& access = *window;
    juce::AudioDeviceManager deviceManager;

    access.setViewDeviceManagerHooks ([&] { return &deviceManager; });
    // Calling an empty std::function throws, so the test stops here if either view was left
    // without its hook.
    ASSERT_TRUE (window->inputMixerView->deviceManagerHook && window->peersView->deviceManagerHook);
    EXPECT_EQ (window->inputMixerView->deviceManagerHook(), &deviceManager);
    EXPECT_EQ (window->peersView->deviceManagerHook(), &deviceManager);

    OvoServerConnectionInfo target;
    target.userName = "Ann"; target.userPassword = "up"; target.groupName = "band"; target.groupPassword = "gp";
    target.groupIsPublic = true; target.serverHost = "server.example"; target.serverPort = 4321; target.timestamp = 77;

    access.connectWithInfo (target, true);
    EXPECT_TRUE (neighbours->connect->connects.empty()) << "prefill only";
    const auto& info = window->currentConnectionInfo;
    EXPECT_EQ (info.userName, "Ann");
    EXPECT_EQ (info.groupPassword, "gp");
    EXPECT_EQ (info.serverHost, "server.example");
    EXPECT_EQ (info.serverPort, 4321);
    EXPECT_EQ (info.timestamp, 77);
    EXPECT_EQ (neighbours->connect->fieldRefreshes, 2) << "the panel shows the new target";

    // The same target without the prefill flag goes on to the connect panel, whose recorder stores
    // each request as a pair: the target and a flag.
    access.connectWithInfo (target, false);
    ASSERT_EQ (neighbours->connect->connects.size(), 1u);
    EXPECT_EQ (neighbours->connect->connects[0].first.groupName, "band");
    EXPECT_FALSE (neighbours->connect->connects[0].second) << "a group name is required";

    access.handleURL ("quorv://join/band");
    // The link arrives as it was given: the window leaves its reading to the guided set-up.
    EXPECT_EQ (neighbours->guidedSetup->links, juce::StringArray ("quorv://join/band"));

    // The recorder only noted the request made above, so asking for a connection does not by
    // itself count as having been in a group.
    EXPECT_FALSE (access.wasConnectedInGroup()) << "never connected";
}

TEST (PluginEntry, EachDeliverablesEngineHasTheMainWindowAndAPlainEngineTheGenericEditor)
{
    TempHome home;
    const ScopedEnvironment anyServerPort ("QUORVANE_TEST_SERVER_PORT", "0");

    {
        const AsPlugin plugin;
        std::unique_ptr<juce::AudioProcessor> engine (createPluginFilter());
        ASSERT_NE (dynamic_cast<VelorinAudioProcessor*> (engine.get()), nullptr);
        // The engine remembers this pointer as its active editor but does not own it. The editor
        // is declared after the engine, so it is destroyed first.
        std::unique_ptr<juce::AudioProcessorEditor> editor (engine->createEditorIfNeeded());
        EXPECT_NE (dynamic_cast<VelorinAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), 800);
        // JUCE requires this call before an editor is deleted, so that the processor forgets the
        // pointer; otherwise it would keep a dangling active editor.
        engine->editorBeingDeleted (editor.get());
    }

    // This engine does not come from the entry point, which is what supplies the main window, so
    // the editor it creates is JUCE's generic one.
    auto plain = makeEngine (Deliverable::plugin, home.supportDir());
    std::unique_ptr<juce::AudioProcessorEditor> generic (plain->createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (generic.get()), nullptr);
    plain->editorBeingDeleted (generic.get());
}

} // namespace
