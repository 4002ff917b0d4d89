// The standalone window on a real X server: placement from the window keys, the host hooks it
// hands the main window, the close button's save and quit request, the reset to the default
// state, the bounds it writes when it goes; and the application's look-and-feel, link hand-over,
// quit question and notice of a settings file set aside on that window, and a headless run that
// never connects to the X server.
// What the main window is handed, and the built-in server it starts, also with the real main
// window (its neighbours recording doubles) in place of the stand-in, where Ctrl+Q pressed in it
// reaches the application's quit.
#include "StandaloneFilterWindow.h"
#include "TeskStandaloneFilterApp.h"

#include "EngineTestSupport.h"
#include "MainWindowDouble.h"
#include "PluginEntry.h"
#include "SystemLanguage.h"
#include "TranslationTables.h"
#include "UnreadableFileKeeper.h"
#include "VelorinPluginEditor.h"

#include "image_checks.h"
#include "recording_graphics.h"
#include "recording_neighbours.h"
#include "sanitizer_build.h"
#include "scoped_environment.h"
#include "tcp_probe.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

// After the framework's headers: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <cstdlib>

namespace {

/** The engine with a stand-in main window as its editor. */
struct EngineWithMainWindowDouble : VelorinAudioProcessor
{
    using VelorinAudioProcessor::VelorinAudioProcessor;
    juce::AudioProcessorEditor* createEditor() override { return new MainWindowEditorDouble (*this); }
};

struct WindowFixture : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::unique_ptr<juce::PropertiesFile> settings;
    /** The engines show the real main window (else the stand-in), its neighbours from here. */
    bool realMainWindow = false;
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();

    void SetUp() override
    {
        settings = std::make_unique<juce::PropertiesFile> (juce::VelorinStandaloneFilterApp::settingsOptions());
    }

    juce::StandaloneFilterWindow::HolderFactory holders()
    {
        const auto dir = home.supportDir();
        const bool real = realMainWindow;
        auto views = neighbours;
        return [dir, real, views] (juce::PropertySet* props)
        {
            const auto setup = juce::StandalonePluginHolder::preferredApplicationSetup();
            return std::make_unique<juce::StandalonePluginHolder> (
                [dir, real, views]() -> std::unique_ptr<juce::AudioProcessor>
                {
                    VelorinAudioProcessor::ConstructionOptions o;
                    o.deliverable = Deliverable::application;
                    o.supportDirectory = dir;
                    o.credentialStore = std::make_shared<InMemoryCredentialStore>();
                    if (real)
                        return std::make_unique<VelorinAudioProcessor> (PluginEntry::withMainWindow (o, views));
                    return std::make_unique<EngineWithMainWindowDouble> (o);
                },
                props, false, juce::String(), &setup);
        };
    }

    std::unique_ptr<juce::StandaloneFilterWindow> makeWindow (juce::PropertySet* props)
    {
        return std::make_unique<juce::StandaloneFilterWindow> ("Quorvane", juce::Colours::black, props, false,
                                                               juce::String(), nullptr,
                                                               juce::Array<juce::StandaloneFilterWindow::PluginInOuts>(),
                                                               false, holders());
    }

    static juce::AudioProcessorEditor* editorOf (juce::StandaloneFilterWindow& w)
    {
        auto* content = dynamic_cast<juce::StandaloneFilterWindow::MainContentComponent*> (w.getContentComponent());
        return content != nullptr ? content->getEditor() : nullptr;
    }

    static MainWindowEditorDouble* mainWindowOf (juce::StandaloneFilterWindow& w)
    {
        return dynamic_cast<MainWindowEditorDouble*> (editorOf (w));
    }

    static VelorinAudioProcessorEditor* realMainWindowOf (juce::StandaloneFilterWindow& w)
    {
        return dynamic_cast<VelorinAudioProcessorEditor*> (editorOf (w));
    }

    /** The host hooks the window hands its main window, and the window following the main
        window's size; viewHooks are the device-manager hooks its views were given. */
    static void expectHostHooksAndSizeFollowing (juce::StandaloneFilterWindow& window, MainWindowAccess& mainWindow,
                                                 const std::vector<std::function<juce::AudioDeviceManager*()>>& viewHooks)
    {
        auto* holder = window.getPluginHolder();

        ASSERT_TRUE (mainWindow.deviceManagerHook);
        EXPECT_EQ (mainWindow.deviceManagerHook(), &holder->deviceManager);
        for (const auto& hook : viewHooks)
        {
            ASSERT_TRUE (hook) << "a view without the device-manager hook";
            EXPECT_EQ (hook(), &holder->deviceManager);
        }
        EXPECT_FALSE (mainWindow.interAppConnectedHook());
        EXPECT_FALSE (mainWindow.hostIconHook (0).isValid());
        EXPECT_EQ (mainWindow.overrideSampleRateValueHook(), &holder->shouldOverrideSampleRate);
        EXPECT_EQ (mainWindow.checkForNewVersionValueHook(), &holder->shouldCheckForNewVersion);
        EXPECT_EQ (mainWindow.allowBluetoothInputValueHook(), &holder->allowBluetoothInput);
        EXPECT_EQ (mainWindow.recentSetupFilesHook(), &holder->recentSetupFiles);
        EXPECT_EQ (mainWindow.lastSetupFolderHook(), &holder->lastRecentsSetupFolder);

        // The window follows the main window's own size changes.
        auto* editor = editorOf (window);
        ASSERT_NE (editor, nullptr);
        editor->setSize (800, 520);
        EXPECT_EQ (window.getContentComponent()->getWidth(), 800);
        EXPECT_EQ (window.getContentComponent()->getHeight(), 520);
    }
};

using StandaloneWindow = WindowFixture;

TEST_F (StandaloneWindow, PlacementFromTheWindowKeys)
{
    struct Case { const char* name; int x, y, w, h; };
    const Case cases[] = {
        { "first start: centred at the main window's size", -100, -100, -100, -100 },
        { "position without size: the content's size there", 40, 50, -100, -100 },
        { "size without position: centred with that size", -100, -100, 700, 500 },
        { "position and size", 30, 60, 720, 480 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings->clear();
        for (auto [key, v] : { std::pair { "windowX", c.x }, { "windowY", c.y }, { "windowW", c.w }, { "windowH", c.h } })
            if (v != -100)
                settings->setValue (key, v);

        auto window = makeWindow (settings.get());
        auto* mainWindow = mainWindowOf (*window);
        ASSERT_NE (mainWindow, nullptr);

        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        const int w = c.w != -100 ? c.w : mainWindow->getWidth();
        const int h = c.h != -100 ? c.h : mainWindow->getHeight();
        EXPECT_EQ (window->getWidth(), w);
        EXPECT_EQ (window->getHeight(), h);

        if (c.x != -100)
        {
            EXPECT_EQ (window->getX(), c.x);
            EXPECT_EQ (window->getY(), c.y);
        }
        else
        {
            EXPECT_NEAR (window->getBounds().getCentreX(), area.getCentreX(), 1);
            EXPECT_NEAR (window->getBounds().getCentreY(), area.getCentreY(), 1);
        }
    }
}

TEST_F (StandaloneWindow, HandsTheMainWindowTheHoldersDeviceManagerAndOptions)
{
    auto window = makeWindow (settings.get());
    auto* mainWindow = mainWindowOf (*window);
    ASSERT_NE (mainWindow, nullptr);
    expectHostHooksAndSizeFollowing (*window, *mainWindow, { mainWindow->viewDeviceManagerHook });
}

/** The same window around the real main window. */
struct StandaloneWindowWithTheMainWindow : WindowFixture
{
    StandaloneWindowWithTheMainWindow() { realMainWindow = true; }
};

TEST_F (StandaloneWindowWithTheMainWindow, HandsTheMainWindowTheHoldersDeviceManagerAndOptions)
{
    auto window = makeWindow (settings.get());
    auto* mainWindow = realMainWindowOf (*window);
    ASSERT_NE (mainWindow, nullptr);
    ASSERT_EQ (mainWindow->inputMixerView.get(), neighbours->inputMixer);
    ASSERT_EQ (mainWindow->peersView.get(), neighbours->peers);

    // The input mixer's and the peer list's device-manager hooks too.
    expectHostHooksAndSizeFollowing (*window, *mainWindow,
                                     { neighbours->inputMixer->deviceManagerHook, neighbours->peers->deviceManagerHook });
}

TEST_F (StandaloneWindowWithTheMainWindow, OpensAtTheMainWindowsSizeAndTakesItsSizeLimits)
{
    auto window = makeWindow (settings.get());
    ASSERT_NE (realMainWindowOf (*window), nullptr);
    EXPECT_EQ (window->getContentComponent()->getWidth(), 800);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 600);

    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 320);
    EXPECT_EQ (limits->getMinimumHeight(), 340);

    // A user making the window smaller than that gets the main window's minimum.
    window->setBoundsConstrained ({ window->getX(), window->getY(), 200, 150 });
    EXPECT_EQ (window->getWidth(), 320);
    EXPECT_EQ (window->getHeight(), 340);
    EXPECT_EQ (editorOf (*window)->getWidth(), 320);
    EXPECT_EQ (editorOf (*window)->getHeight(), 340);

    // The window after a reset has the limits again.
    window->resetToDefaultState();
    ASSERT_NE (realMainWindowOf (*window), nullptr);
    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), 320);
    EXPECT_EQ (window->getConstrainer()->getMinimumHeight(), 340);
}

TEST_F (StandaloneWindow, CloseButtonSavesTheEngineStateThenAsksToQuit)
{
    auto window = makeWindow (settings.get());
    auto& engine = *dynamic_cast<VelorinAudioProcessor*> (window->getAudioProcessor());
    setParam (engine, VelorinAudioProcessor::paramMetTempo, 133.0f);

    int quitRequests = 0;
    window->onQuitRequested = [&]
    {
        ++quitRequests;
        // The state is on the settings before the quit question is asked.
        EXPECT_NE (settings->getXmlValue ("filterStateXML"), nullptr);
    };

    window->closeButtonPressed();
    EXPECT_EQ (quitRequests, 1);

    // The next window restores it.
    window = nullptr;
    auto next = makeWindow (settings.get());
    EXPECT_FLOAT_EQ (paramValue (*dynamic_cast<VelorinAudioProcessor*> (next->getAudioProcessor()),
                                 VelorinAudioProcessor::paramMetTempo), 133.0f);
}

TEST_F (StandaloneWindow, ResetGivesANewEngineWithDefaultsAndKeepsTheXmlStateUntilTheNextSave)
{
    auto window = makeWindow (settings.get());
    auto* first = window->getAudioProcessor();
    setParam (*dynamic_cast<VelorinAudioProcessor*> (first), VelorinAudioProcessor::paramMetTempo, 133.0f);
    window->getPluginHolder()->savePluginState();
    settings->setValue ("filterState", "c3RhbGU=");

    window->resetToDefaultState();

    auto* engine = dynamic_cast<VelorinAudioProcessor*> (window->getAudioProcessor());
    ASSERT_NE (engine, nullptr);
    EXPECT_FLOAT_EQ (paramValue (*engine, VelorinAudioProcessor::paramMetTempo), 100.0f);
    EXPECT_FALSE (settings->containsKey ("filterState"));
    EXPECT_NE (settings->getXmlValue ("filterStateXML"), nullptr);

    auto* mainWindow = mainWindowOf (*window);
    ASSERT_NE (mainWindow, nullptr);
    EXPECT_EQ (mainWindow->deviceManagerHook(), &window->getPluginHolder()->deviceManager) << "the new editor has the host hooks";
    EXPECT_FALSE (mainWindow->saveAppStateHook) << "without an application object nothing puts the application's hooks on it";
    EXPECT_EQ (mainWindow->getAudioProcessor(), engine);
}

TEST_F (StandaloneWindow, WritesItsBoundsWhenItGoes)
{
    {
        auto window = makeWindow (settings.get());
        window->setBounds (25, 35, 710, 470);
    }

    EXPECT_EQ (settings->getIntValue ("windowX"), 25);
    EXPECT_EQ (settings->getIntValue ("windowY"), 35);
    EXPECT_EQ (settings->getIntValue ("windowW"), 710);
    EXPECT_EQ (settings->getIntValue ("windowH"), 470);
}

TEST_F (StandaloneWindow, MenuResultForAGoneWindowIsIgnored)
{
    juce::StandaloneFilterWindow::menuCallback (4, nullptr);
    juce::StandaloneFilterWindow::menuCallback (1, nullptr);

    auto window = makeWindow (settings.get());
    auto* engine = window->getAudioProcessor();
    juce::StandaloneFilterWindow::menuCallback (2, window.get());
    juce::StandaloneFilterWindow::menuCallback (3, window.get());
    juce::StandaloneFilterWindow::menuCallback (0, window.get());
    EXPECT_EQ (window->getAudioProcessor(), engine) << "items 2 and 3 and a dismissed menu do nothing";
}

TEST_F (StandaloneWindow, MenuItemOneOpensTheAudioSettingsDialog)
{
    auto window = makeWindow (settings.get());
    juce::StandaloneFilterWindow::menuCallback (1, window.get());
    pumpMessages (100);

    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    auto* dialog = dynamic_cast<juce::DialogWindow*> (modal);
    ASSERT_NE (dialog, nullptr) << "a dialog is open";
    EXPECT_EQ (dialog->getName(), "Audio Settings");
    ASSERT_NE (dialog->getContentComponent(), nullptr);
    // 500 by 550, or a little more where the frame is the framework's own (no window manager).
    EXPECT_GE (dialog->getContentComponent()->getWidth(), 500);
    EXPECT_GE (dialog->getContentComponent()->getHeight(), 550);
    EXPECT_NE (dynamic_cast<juce::StandalonePluginHolder::SettingsComponent*> (dialog->getContentComponent()), nullptr);

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (50);
}

//==============================================================================
struct AppWindowFixture : WindowFixture
{
    std::unique_ptr<juce::VelorinStandaloneFilterApp> app;

    void SetUp() override
    {
        WindowFixture::SetUp();
        app = std::make_unique<juce::VelorinStandaloneFilterApp>();
        app->standardError = [] (const juce::String&) {};
        app->holderFactory = holders();
        app->mainWindow = app->createWindow();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        if (app != nullptr)
            app->mainWindow = nullptr;
        app = nullptr;
    }

    MainWindowEditorDouble& mainWindow() { return *mainWindowOf (*app->mainWindow); }

    /** The alert shown first within `ms` from now (the message loop pumped meanwhile), or null. */
    static juce::AlertWindow* alertWithin (int ms)
    {
        auto* modals = juce::ModalComponentManager::getInstance();
        for (int waited = 0; modals->getNumModalComponents() == 0 && waited < ms; waited += 20)
            pumpMessages (20);
        return dynamic_cast<juce::AlertWindow*> (modals->getModalComponent (0));
    }
};

using AppWindow = AppWindowFixture;

TEST_F (AppWindow, TheWindowDrawsWithTheProgramsLookAndFeelUntilTheApplicationGoes)
{
    auto* lnf = dynamic_cast<TeskLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (lnf, nullptr) << "the default look-and-feel is not the program's";
    EXPECT_EQ (lnf->findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff111111u);
    EXPECT_EQ (app->mainWindow->getBackgroundColour().getARGB(), 0xff111111u);
    EXPECT_FALSE (lnf->usesUniversalFont());

    // A second window keeps the same instance as the default.
    app->mainWindow = nullptr;
    app->mainWindow = app->createWindow();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lnf);

    app->mainWindow = nullptr;
    app = nullptr;
    EXPECT_EQ (dynamic_cast<TeskLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the default still points at the application's look-and-feel after it went";
}

TEST_F (AppWindow, LinksFromLaterLaunchesReachTheMainWindow)
{
    struct Case { juce::String commandLine; juce::StringArray links; };
    const Case cases[] = {
        { "\"quorv://join/band?pw=x\"", { "quorv://join/band?pw=x" } },
        { "--something QUORV://join/band more", { "QUORV://join/band" } },
        { "velorin://room/abc", { "velorin://room/abc" } },
        { "no link here", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        mainWindow().links.clear();
        app->anotherInstanceStarted (c.commandLine);
        EXPECT_EQ (mainWindow().links, c.links);
    }
}

TEST_F (AppWindow, CrashedStartMovesTheSettingsAsideAndShowsTheNoticeShortlyAfter)
{
    app->getSettings()->setValue ("allowBluetoothInput", true);
    app->mainWindow = nullptr;
    ASSERT_TRUE (app->getSettings()->saveIfNeeded());
    ASSERT_TRUE (app->settingsFile().getSiblingFile ("SENTINEL").replaceWithText (""));

    const auto startedAt = juce::Time::getMillisecondCounter();
    app->mainWindow = app->createWindow();
    EXPECT_FALSE (app->settingsFile().getSiblingFile ("SENTINEL").exists());
    EXPECT_EQ (app->settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "POSSIBLY_BAD_*").size(), 1);

    EXPECT_FALSE (app->getSettings()->getBoolValue ("allowBluetoothInput", false)) << "started from the defaults";

    // Not at once: nothing shows in the first 300 ms after the start, however long building the
    // window took (its audio devices may wait for another process's start lock); then it comes.
    // (The notice waits 800 ms, but the framework's timers can fire early on a loaded machine:
    // a timer started while the timer thread is late counts that lateness too.)
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "not at once";
    while (juce::Time::getMillisecondCounter() - startedAt < 300)
    {
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "not at once";
        pumpMessages (20);
    }
    auto* notice = alertWithin (3000);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getName(), "Crashed Last Time");
}

TEST_F (AppWindow, AnUnreadableSettingsFileIsSetAsideAndTheWindowSaysSoShortlyAfter)
{
    app->mainWindow = nullptr;
    app->appProperties.closeFiles();
    UnreadableFileKeeper::takeNotices();
    const auto settingsFile = app->settingsFile();
    ASSERT_TRUE (settingsFile.replaceWithText ("<a><?x?>b</a>"));

    app->mainWindow = app->createWindow();
    const auto copy = settingsFile.getSiblingFile ("Quorvane.settings.unreadable");
    EXPECT_EQ (copy.loadFileAsString(), "<a><?x?>b</a>");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "not at once";

    auto* notice = alertWithin (4000);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getName(), "Error while loading");
    // The accessible description: the title, ". ", the message.
    const auto message = notice->getDescription();
    EXPECT_TRUE (message.contains ("Couldn't read from the specified file!")) << message;
    EXPECT_TRUE (message.contains (settingsFile.getFullPathName())) << message;
    EXPECT_TRUE (message.contains (copy.getFullPathName())) << message;
}

TEST_F (AppWindow, AsksBeforeQuittingOnlyWhileConnectedInAGroup)
{
    EXPECT_EQ (app->findMainWindow(), static_cast<MainWindowAccess*> (&mainWindow()));

    mainWindow().connectedInGroup = false;
    EXPECT_FALSE (app->quitNeedsConfirmation());

    mainWindow().connectedInGroup = true;
    EXPECT_TRUE (app->quitNeedsConfirmation());

    app->systemRequestedQuit();
    pumpMessages (50);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1) << "the quit question is open";
    EXPECT_NE (app->getSettings()->getXmlValue ("filterStateXML"), nullptr) << "saved before asking";

    // Cancel: nothing quits, the window stays.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (50);
    EXPECT_NE (app->mainWindow, nullptr);
}

/** The application's window around the real main window. */
struct AppWindowWithTheMainWindow : AppWindowFixture
{
    AppWindowWithTheMainWindow() { realMainWindow = true; }

    VelorinAudioProcessor& engine() { return *dynamic_cast<VelorinAudioProcessor*> (app->mainWindow->getAudioProcessor()); }

    /** The one modal window is the quit question; it is cancelled. */
    static void expectQuitQuestionThenCancel()
    {
        auto* question = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), "Quit Confirmation");
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
    }
};

TEST_F (AppWindowWithTheMainWindow, TheBuiltInServerAcceptsATcpConnectionAndGoesWithTheEngine)
{
    ASSERT_NE (realMainWindowOf (*app->mainWindow), nullptr);
    const int port = engine().getOvoServerPort();
    ASSERT_GT (port, 0) << "the application's main window started no built-in server";
    EXPECT_NE (port, 10999);
    EXPECT_TRUE (tcp_probe::acceptsConnection (port));
    EXPECT_EQ (tcp_probe::listeningSocketsOfThisProcess(), 1);

    // A reset: the old engine's server goes with it, the new window starts the new engine's.
    app->mainWindow->resetToDefaultState();
    const int newPort = engine().getOvoServerPort();
    ASSERT_GT (newPort, 0);
    EXPECT_TRUE (tcp_probe::acceptsConnection (newPort));
    EXPECT_EQ (tcp_probe::listeningSocketsOfThisProcess(), 1);

    app->mainWindow = nullptr;
    EXPECT_EQ (tcp_probe::listeningSocketsOfThisProcess(), 0) << "a listening socket outlived the window and engine";
    EXPECT_FALSE (tcp_probe::acceptsConnection (newPort));
}

TEST_F (AppWindowWithTheMainWindow, EveryNewMainWindowGetsTheApplicationsHooksTheOneAfterAResetToo)
{
    auto* first = realMainWindowOf (*app->mainWindow);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->saveAppStateHook && first->isSetupDoneHook && first->markSetupDoneHook
                 && first->getAppSettingHook && first->setAppSettingHook);

    app->mainWindow->resetToDefaultState();
    auto* mainWindow = realMainWindowOf (*app->mainWindow);
    ASSERT_NE (mainWindow, nullptr);
    ASSERT_TRUE (mainWindow->saveAppStateHook && mainWindow->isSetupDoneHook && mainWindow->markSetupDoneHook
                 && mainWindow->getAppSettingHook && mainWindow->setAppSettingHook);

    // The new window's save writes the new engine's state to the settings file now.
    setParam (engine(), VelorinAudioProcessor::paramMetTempo, 141.0f);
    auto* props = app->getSettings();
    props->removeValue ("filterStateXML");
    ASSERT_TRUE (props->saveIfNeeded());
    mainWindow->saveAppStateHook();
    const auto onDisk = std::make_unique<juce::PropertiesFile> (juce::VelorinStandaloneFilterApp::settingsOptions());
    const auto saved = onDisk->getXmlValue ("filterStateXML");
    ASSERT_NE (saved, nullptr) << "the hook saved no engine state";
    EXPECT_TRUE (saved->toString().contains ("141")) << "not the new engine's state";

    // And its settings hooks reach the application's settings.
    mainWindow->setAppSettingHook ("qvnOwnInput", "Vocals");
    EXPECT_EQ (props->getValue ("qvnOwnInput"), "Vocals");
    EXPECT_EQ (mainWindow->getAppSettingHook ("qvnOwnInput"), "Vocals");
    mainWindow->markSetupDoneHook();
    EXPECT_TRUE (mainWindow->isSetupDoneHook());
}

TEST_F (AppWindowWithTheMainWindow, AsksBeforeQuittingOnlyWhileConnectedInAGroup)
{
    auto* mainWindow = realMainWindowOf (*app->mainWindow);
    ASSERT_NE (mainWindow, nullptr);
    EXPECT_EQ (app->findMainWindow(), static_cast<MainWindowAccess*> (mainWindow));
    auto& e = engine();

    // The question follows what the window last copied from the engine: connected, then joined.
    EXPECT_FALSE (app->quitNeedsConfirmation()) << "not connected";
    const int port = e.getOvoServerPort();
    ASSERT_GT (port, 0);
    ASSERT_TRUE (e.connectToServer ("127.0.0.1", port, "ann", ""));
    ASSERT_TRUE (pumpUntil ([&] { return e.isConnectedToServer(); }, 5000));
    mainWindow->updateState (false);
    EXPECT_TRUE (mainWindow->connectedToServer);
    EXPECT_FALSE (app->quitNeedsConfirmation()) << "connected, in no group";

    e.joinServerGroup ("band", "", false);
    ASSERT_TRUE (pumpUntil ([&] { return e.getCurrentJoinedGroup() == "band"; }, 5000));
    mainWindow->updateState (false);
    EXPECT_EQ (mainWindow->currentGroupName, "band");
    EXPECT_TRUE (app->quitNeedsConfirmation());

    app->systemRequestedQuit();
    pumpMessages (50);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1) << "the quit question is open";

    // Cancel: nothing quits, the window and the connection stay.
    expectQuitQuestionThenCancel();
    ASSERT_NE (app->mainWindow, nullptr);
    EXPECT_TRUE (e.isConnectedToServer());

    // Out of the group again: quitting asks nothing.
    e.leaveServerGroup ("band");
    ASSERT_TRUE (pumpUntil ([&] { return e.getCurrentJoinedGroup().isEmpty(); }, 5000));
    mainWindow->updateState (false);
    EXPECT_FALSE (app->quitNeedsConfirmation()) << "left the group";

    e.disconnectFromServer();
    ASSERT_TRUE (pumpUntil ([&] { return ! e.isConnectedToServer(); }, 5000));
}

TEST_F (AppWindowWithTheMainWindow, CtrlQInTheMainWindowAsksTheApplicationToQuit)
{
#if QUORVANE_TSAN_BUILD
    // Under ThreadSanitizer this case has not finished within the program's time limit (the
    // key's way through the X server and the quit question); the other builds run it.
    GTEST_SKIP() << "not under ThreadSanitizer";
#endif
    auto* mainWindow = realMainWindowOf (*app->mainWindow);
    ASSERT_NE (mainWindow, nullptr);
    auto& e = engine();

    // In a group, so that the quit question shows instead of the program ending.
    const int port = e.getOvoServerPort();
    ASSERT_GT (port, 0);
    ASSERT_TRUE (e.connectToServer ("127.0.0.1", port, "ann", ""));
    ASSERT_TRUE (pumpUntil ([&] { return e.isConnectedToServer(); }, 5000));
    e.joinServerGroup ("band", "", false);
    ASSERT_TRUE (pumpUntil ([&] { return e.getCurrentJoinedGroup() == "band"; }, 5000));
    mainWindow->updateState (false);
    ASSERT_TRUE (app->quitNeedsConfirmation());

    // The real key press in the window with the keyboard focus: the main window does not list
    // quitting, so the command goes on to the application.
    app->mainWindow->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return app->mainWindow->isShowing() && app->mainWindow->getPeer() != nullptr; }, 3000));
    pumpMessages (200);
    ASSERT_TRUE (x11_input::focus (*app->mainWindow));
    ASSERT_TRUE (pumpUntil ([&] { return app->mainWindow->getPeer()->isFocused(); }, 3000));
    mainWindow->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return mainWindow->hasKeyboardFocus (true); }, 3000));
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    ASSERT_TRUE (x11_input::keys ({ "ctrl+q" }));
    // Saving the state before asking takes a while under a sanitizer or on a loaded machine.
    ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; },
                            10000 * sanitizer_build::slowdown))
        << "Ctrl+Q did not reach the application";
    expectQuitQuestionThenCancel();
    ASSERT_NE (app->mainWindow, nullptr);
    e.disconnectFromServer();
    ASSERT_TRUE (pumpUntil ([&] { return ! e.isConnectedToServer(); }, 5000));
}

TEST_F (AppWindowWithTheMainWindow, CommandLineConnectionReachesTheMainWindow)
{
    struct Case
    {
        juce::StringArray args;
        bool connects;
        juce::String user, group, host;
        int port;
    };
    const Case cases[] = {
        { { "-g", "band", "-n", "ann", "-c", "example.net:20000" }, true, "ann", "band", "example.net", 20000 },
        { { "-c", "example.net" }, false, {}, {}, "example.net", 10999 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        // A fresh start: the command line is read before the window is built.
        app->mainWindow = nullptr;
        app = std::make_unique<juce::VelorinStandaloneFilterApp>();
        app->standardError = [] (const juce::String&) {};
        app->holderFactory = holders();
        app->handleCommandLine (c.args);
        ASSERT_FALSE (app->quitAfterCommandLine);
        app->mainWindow = app->createWindow();
        auto* mainWindow = realMainWindowOf (*app->mainWindow);
        ASSERT_NE (mainWindow, nullptr);
        ASSERT_NE (neighbours->connect, nullptr);
        neighbours->connect->connects.clear();

        app->runMainWindowStartup (engine(), *mainWindow);

        const auto& info = mainWindow->currentConnectionInfo;
        EXPECT_EQ (info.groupName, c.group);
        EXPECT_EQ (info.serverHost, c.host);
        EXPECT_EQ (info.serverPort, c.port);
        if (c.user.isNotEmpty())
            EXPECT_EQ (info.userName, c.user);
        EXPECT_FALSE (engine().isConnectedToServer());

        const auto& connects = neighbours->connect->connects;
        if (! c.connects)
        {
            EXPECT_TRUE (connects.empty()) << "a prefill started a connection";
            continue;
        }
        ASSERT_EQ (connects.size(), 1u) << "the window did not ask its connect panel to join";
        EXPECT_FALSE (connects[0].second) << "a group name is required";
        EXPECT_EQ (connects[0].first.groupName, "band");
        EXPECT_EQ (connects[0].first.userName, "ann");
        EXPECT_EQ (connects[0].first.serverHost, "example.net");
        EXPECT_EQ (connects[0].first.serverPort, 20000);
    }
}

// Run by the ctests app_window_language_de, _ru and _ja, each with LANGUAGE set to its language:
// with that table installed as the current translation, the quit question speaks the language
// in the application's look-and-feel, every line of it paints, and a click on its translated
// "Cancel" closes it with the window staying.
TEST_F (AppWindow, TheQuitQuestionSpeaksTheSystemLanguage)
{
    const auto language = SystemLanguage::current();
    const auto table = TranslationTables::embeddedTextFor (language);
    if (table.isEmpty())
        GTEST_SKIP() << "no table for the system language " << language
                     << ": the ctests app_window_language_* run this case with LANGUAGE set";
    juce::LocalisedStrings::setCurrentMappings (TranslationTables::load (table).release());
    struct Restore { ~Restore() { juce::LocalisedStrings::setCurrentMappings (nullptr); } } restore;

    const juce::String title = TRANS ("Quit Confirmation"), message = TRANS ("You are connected, are you sure you want to quit?"),
                       quit = TRANS ("Quit"), cancel = TRANS ("Cancel");
    for (const auto& [english, translated] : { std::pair { "Quit Confirmation", title }, std::pair { "Quit", quit },
                                               std::pair { "Cancel", cancel } })
        ASSERT_NE (translated, english) << "the " << language << " table leaves it in English";

    auto* appLookAndFeel = dynamic_cast<TeskLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (appLookAndFeel, nullptr);
    app->mainWindow->setVisible (true);
    mainWindow().connectedInGroup = true;
    app->systemRequestedQuit();
    pumpMessages (300);

    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr) << "the quit question is not open";
    EXPECT_EQ (alert->getName(), title);
    EXPECT_EQ (&alert->getLookAndFeel(), appLookAndFeel);
    juce::TextButton* cancelButton = nullptr;
    juce::StringArray buttonTexts;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
        {
            buttonTexts.add (b->getButtonText());
            if (b->getButtonText() == cancel)
                cancelButton = b;
        }
    juce::StringArray expectedButtons;
    expectedButtons.add (quit);
    expectedButtons.add (cancel);
    EXPECT_EQ (buttonTexts, expectedButtons);
    ASSERT_NE (cancelButton, nullptr);

    // Paint the question as it shows and read its text back line by line: every line of the
    // title, the message and the two buttons draws its glyphs in the language's face, and
    // paints pixels where it runs.
    auto image = juce::Image (juce::Image::ARGB, alert->getWidth(), alert->getHeight(), true);
    RecordingGraphics calls (image);
    {
        juce::Graphics g (calls);
        alert->paintEntireComponent (g, false);
    }
    const auto expectedFace = appLookAndFeel->getTypefaceForFont (juce::Font (16.0f))->getName();
    std::map<int, juce::Rectangle<float>> lines;   // by baseline: the area the line's glyphs cover
    // (The framework draws the message a second time in a transparent label for screen
    // readers, the warning icon's "!" in a bold face, and the line breaks after the title as
    // blank glyphs; none of those is read here. Its faces number glyphs by their characters.)
    std::vector<RecordingGraphics::Glyph> visible;
    for (const auto& glyph : calls.drawnGlyphs)
        if (! glyph.colour.isTransparent() && glyph.fontHeight < 40.0f
            && ! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) glyph.glyphNumber))
            visible.push_back (glyph);
    for (const auto& glyph : visible)
    {
        EXPECT_EQ (glyph.typefaceName, expectedFace) << "a glyph drawn in another face";
        const auto cell = juce::Rectangle<float> (glyph.origin.x, glyph.origin.y - glyph.fontHeight * 0.8f,
                                                  glyph.fontHeight * 0.6f, glyph.fontHeight);
        auto& line = lines[juce::roundToInt (glyph.origin.y)];
        line = line.isEmpty() ? cell : line.getUnion (cell);
    }
    int nonSpace = 0;
    for (const auto& text : { title, message, quit, cancel })
        nonSpace += text.removeCharacters (" \n").length();
    juce::String drawn;
    for (const auto& glyph : visible)
        drawn << juce::String::charToString ((juce::juce_wchar) glyph.glyphNumber);
    EXPECT_EQ ((int) visible.size(), nonSpace) << "every character of the four texts is drawn once: " << drawn;
    EXPECT_GE (lines.size(), 3u) << "the title, the message and the buttons' line";
    const auto background = alert->findColour (juce::AlertWindow::backgroundColourId);
    for (const auto& [baseline, area] : lines)
    {
        const auto painted = image_checks::countPixels (image, area.getSmallestIntegerContainer().getIntersection (image.getBounds()),
                                                        [background] (juce::Colour c)
                                                        { return ! image_checks::near (c, background, 40); });
        EXPECT_GT (painted, 0) << "the line at y " << baseline << " paints nothing";
    }

    // The screen as a person sees it, then the click on the translated "Cancel".
    EXPECT_TRUE (test_artefacts::screenshot (*alert, "quit-question-" + language).existsAsFile());
    ASSERT_TRUE (x11_input::click (*cancelButton, cancelButton->getLocalBounds().getCentre()));
    for (int waited = 0; juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 && waited < 3000; waited += 20)
        pumpMessages (20);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "Cancel did not close it";
    pumpMessages (200);
    ASSERT_NE (app->mainWindow, nullptr) << "the window went";
    EXPECT_TRUE (app->mainWindow->isVisible());
}

} // namespace

//==============================================================================
namespace {
/** The clients connected to the X server, as its X-Resource extension lists them; -1 if it
    cannot tell. */
int xServerClients (Display* display)
{
    int count = 0;
    XResClient* clients = nullptr;
    if (XResQueryClients (display, &count, &clients) == 0)
        return -1;
    if (clients != nullptr)
        XFree (clients);
    return count;
}
} // namespace

TEST_F (StandaloneWindow, AHeadlessRunConnectsNothingToTheXServer)
{
    // In a process of its own, since this one's framework has its connection open already: the
    // child counts the server's clients through a connection of its own, runs the application
    // headless for a second, and counts again.
    if (std::getenv ("QUORVANE_HEADLESS_X_CHILD") == nullptr)
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray {
            // The child runs this one case whatever share of the cases this process runs.
            "env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "QUORVANE_HEADLESS_X_CHILD=1",
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
            "--gtest_filter=StandaloneWindow.AHeadlessRunConnectsNothingToTheXServer" }));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X server in DISPLAY";
    const int before = xServerClients (display);
    ASSERT_GT (before, 0) << "the server has no X-Resource extension";

    auto app = std::make_unique<juce::VelorinStandaloneFilterApp>();
    app->standardError = [] (const juce::String&) {};
    app->holderFactory = holders();
    app->headless = true;
    // Closing the audio devices in shutdown() can outlast the quit watchdog's few seconds on a
    // busy machine, and the watchdog would then end this process before the counts below: the
    // watchdog has tests of its own.
    app->quitWatchdogTimeLimitMs = 0;
    app->headlessHolder = app->createHeadlessPlugin();
    ASSERT_NE (app->headlessHolder, nullptr);
    pumpMessages (1000);
    EXPECT_EQ (xServerClients (display), before) << "the headless run connected to the X server";
    app->shutdown();
    app = nullptr;
    EXPECT_EQ (xServerClients (display), before);

    // The count sees a connection when one comes: the desktop opens the framework's.
    juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (xServerClients (display), before + 1) << "the check cannot see a new client";
    XCloseDisplay (display);
}
