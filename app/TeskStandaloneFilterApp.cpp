/*
 * Runs the standalone program from launch to exit. initialise() reads the arguments into members,
 * then ends at once, starts a headless holder, passes a link to a running window or opens a window
 * of its own. Both ways of building a holder put the crash sentinel around the construction, and
 * its check has to come before the settings are opened. Later steps look up the window, holder and
 * engine editor again when they need them, since each can be absent. Saving takes two stages: the
 * holder writes into the settings object, then the settings are flushed to their file.
 */
#include "TeskStandaloneFilterApp.h"

#include "AppLinks.h"
#include "CrashSentinel.h"
#include "DefaultConnectionTarget.h"
#include "HeadlessConnector.h"
#include "LinkHandover.h"
#include "MainWindowAccess.h"
#include "QvnDefaultSetup.h"
#include "QvnUpdate.h"
#include "QvnUpdateFlow.h"
#include "SetupFileLoader.h"
#include "StandaloneFilterWindow.h"
#include "StandalonePluginHolder.h"
#include "TerminationSignals.h"
#include "TeskDialogs.h"
#include "UnreadableFileKeeper.h"
#include "VelorinPluginProcessor.h"

#include <iostream>

namespace juce
{

//==============================================================================
PropertiesFile::Options VelorinStandaloneFilterApp::settingsOptions()
{
    // On Linux JUCE resolves folderName against the home directory, which is why the value spells
    // out .config itself.
    PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    // The support folder ~/.config/Quorvane, shared with the engine's own files and the plug-in.
    options.folderName = ".config/Quorvane";
    options.osxLibrarySubFolder = "Application Support/Quorvane";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

VelorinStandaloneFilterApp::VelorinStandaloneFilterApp()
{
    // The watchdog only where the framework's main() made this object: the program itself.
    if (isStandaloneApp())
        quitWatchdogTimeLimitMs = 3000;

    appProperties.setStorageParameters (settingsOptions());
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;

    standardOutput = [] (const String& text) { std::cout << text << std::flush; };
    standardError = [] (const String& text) { std::cerr << text << std::endl; };
}

VelorinStandaloneFilterApp::~VelorinStandaloneFilterApp()
{
    // Users go before what they use: the connector was given a reference to the headless engine,
    // and the holders were built on the settings object, so the files close last. After a normal
    // shutdown() these pointers are already null.
    headlessConnector = nullptr;
    linkHandover = nullptr;
    headlessHolder = nullptr;
    mainWindow = nullptr;
    appProperties.closeFiles();

    // Only the window mode made it the default; touching the desktop otherwise would connect a
    // headless run to whatever X server answers.
    if (lookAndFeel != nullptr)
        LookAndFeel::setDefaultLookAndFeel (nullptr);
}

File VelorinStandaloneFilterApp::settingsFile() const
{
    // Only computes the path from the options, so the crash sentinel can be created before the
    // settings are opened.
    return appProperties.getStorageParameters().getDefaultFile();
}

//==============================================================================
void VelorinStandaloneFilterApp::initialise (const String&)
{
    // Installed first, so a SIGTERM during start-up is kept in the flag and acted on once the
    // message loop runs. Its default action stops the loop directly and does not pass through
    // systemRequestedQuit(), so no quit question is asked.
    terminationSignals = std::make_unique<TerminationSignals>();

    handleCommandLine();

    if (quitAfterCommandLine)
    {
        setApplicationReturnValue (exitCode);
        // quit() only asks the message loop to stop and then returns; without the return below, a
        // window or headless holder would still be started.
        quit();
        return;
    }

    // Tested before the link, so a headless run neither hands a link over nor opens one.
    if (headless)
    {
        startHeadless();
        return;
    }

    // A launch that carries a link gives it to the window already running for this user, if
    // there is one, and ends; every other launch starts a window of its own.
    if (startupLink.isNotEmpty() && LinkHandover::sendToRunningInstance (startupLink))
    {
        quit();
        return;
    }

    startWindowMode();
}

void VelorinStandaloneFilterApp::startHeadless()
{
    // Clearing the pointer first destroys an earlier holder before the next is built; assignment
    // alone would keep both alive during the construction.
    headlessHolder = nullptr;
    headlessHolder = createHeadlessPlugin();

    auto* engine = headlessHolder != nullptr ? dynamic_cast<VelorinAudioProcessor*> (headlessHolder->processor.get()) : nullptr;

    if (engine == nullptr)
        return;

    // The setup file is loaded before the connector is created and started, so the connection
    // attempt begins with the loaded settings in place.
    if (loadSetupFile.isNotEmpty())
        SetupFileLoader::loadWithoutWindow (headlessHolder.get(), loadSetupFile,
                                            File::getCurrentWorkingDirectory(), standardError);

    if (connectAtStart)
    {
        headlessConnector = std::make_unique<HeadlessConnector> (*engine, connectionInfo, 20000, standardError);
        headlessConnector->start();
    }
}

void VelorinStandaloneFilterApp::startWindowMode()
{
    mainWindow = nullptr;
    mainWindow = createWindow();
    mainWindow->setVisible (true);
    Desktop::setScreenSaverEnabled (false);

    auto* engine = dynamic_cast<VelorinAudioProcessor*> (mainWindow->getAudioProcessor());
    auto* mainWin = findMainWindow();

    if (engine != nullptr && mainWin != nullptr)
    {
        runMainWindowStartup (*engine, *mainWin);

        // A link that started the application opens once the main window is up.
        if (startupLink.isNotEmpty())
        {
            // The callback runs later from the message loop, so it carries its own copy of the
            // link and finds the application again instead of capturing this.
            const auto link = startupLink;
            MessageManager::callAsync ([link]
            {
                if (auto* app = dynamic_cast<VelorinStandaloneFilterApp*> (JUCEApplicationBase::getInstance()))
                    app->handOverLink (link);
            });
        }
    }

    // Later launches with a link reach this window through the hand-over pipe.
    linkHandover = std::make_unique<LinkHandover> ([this] (const String& link) { handOverLink (link); });
}

// The hooks capture this, so the application has to outlive the main window; shutdown() and the
// destructor drop the window first. Calling this again for the same window just sets the hooks
// anew.
void VelorinStandaloneFilterApp::installApplicationHooks (MainWindowAccess& mainWin)
{
    mainWin.saveAppStateHook = [this]
    {
        saveHolderState();
        appProperties.saveIfNeeded();
    };
    mainWin.isSetupDoneHook = [this]
    {
        auto* props = appProperties.getUserSettings();
        return props != nullptr && props->getBoolValue ("qvnDefaultSetupDone", false);
    };
    mainWin.markSetupDoneHook = [this]
    {
        // Changes the settings in memory only; the file follows after the 3 s save delay or at the
        // next saveIfNeeded().
        if (auto* props = appProperties.getUserSettings())
            props->setValue ("qvnDefaultSetupDone", true);
    };
    mainWin.getAppSettingHook = [this] (const String& key)
    {
        // Missing settings and a missing key both give an empty string, so the caller can't tell
        // them apart.
        auto* props = appProperties.getUserSettings();
        return props != nullptr ? props->getValue (key) : String();
    };
    mainWin.setAppSettingHook = [this] (const String& key, const String& value)
    {
        if (auto* props = appProperties.getUserSettings())
            props->setValue (key, value);
    };
    // The update flow reaches the settings and the save through the hooks just set. A build
    // without a feed address has no update flow.
    if (QvnUpdateFlow::defaultFeedAddress().isNotEmpty())
        mainWin.setUpdateFlow (QvnUpdateFlow::create());
}

void VelorinStandaloneFilterApp::runMainWindowStartup (VelorinAudioProcessor& engine, MainWindowAccess& mainWin)
{
    // The window has them already when it was built in this application's window; a main
    // window from elsewhere gets them here.
    installApplicationHooks (mainWin);

    // The flag is set after the defaults are applied, and the hook then saves engine state and
    // flag together. The hook finds the holder through mainWindow, which startWindowMode() has
    // therefore assigned before this runs. Without settings the defaults are skipped, as there is
    // nowhere to record them.
    if (auto* props = appProperties.getUserSettings(); props != nullptr && ! props->getBoolValue ("qvnDefaults178", false))
    {
        engine.qvnApplyOutOfBoxDefaults();
        props->setValue ("qvnDefaults178", true);
        mainWin.saveAppStateHook();
    }

    // Connection info without a start connection passes true as the second argument; a requested
    // start connection passes false, even when both flags are set.
    if (connectAtStart || connectInfoGiven)
        mainWin.connectWithInfo (connectionInfo, ! connectAtStart);

    if (loadSetupFile.isNotEmpty())
    {
        const auto* holder = windowHolder();
        const auto lastFolder = holder != nullptr ? holder->lastRecentsSetupFolder : String();
        const auto file = SetupFileLoader::resolve (loadSetupFile, File::getCurrentWorkingDirectory(), lastFolder);

        // An empty File means the name could not be resolved. Either case is reported with the
        // name as it was typed, and the start continues without the file.
        if (file == File() || ! file.exists())
        {
            standardError ("Settings file does not exist: " + loadSetupFile);
        }
        else
        {
            Thread::sleep (200);
            mainWin.loadSettingsFromFile (file);
        }
    }
}

// More than a lookup: createEditorIfNeeded() builds the editor when the engine has none, so
// calling this can create the main window's component. The result is null without a window, an
// engine of the expected type or an editor that implements MainWindowAccess.
MainWindowAccess* VelorinStandaloneFilterApp::findMainWindow() const
{
    if (mainWindow == nullptr)
        return nullptr;

    auto* engine = dynamic_cast<VelorinAudioProcessor*> (mainWindow->getAudioProcessor());

    if (engine == nullptr || ! engine->hasEditor())
        return nullptr;

    return dynamic_cast<MainWindowAccess*> (engine->createEditorIfNeeded());
}

//==============================================================================
void VelorinStandaloneFilterApp::handleCommandLine()
{
    handleCommandLine (getCommandLineParameterArray());
}

void VelorinStandaloneFilterApp::handleCommandLine (const StringArray& args)
{
    AppCommandLine::Environment env;
    env.setupDefaultConnInfo = [] (OvoServerConnectionInfo& info) { DefaultConnectionTarget::apply (info); };
    env.setupSelfCheck = [] { return QvnDefaultSetup::selfCheck(); };
    env.updateSelfCheck = [] { return QvnUpdate::selfCheck(); };
    env.levelsCheck = [] (bool& allPassed) { return QvnDefaultSetup::levelsCheck (allPassed); };
    env.signedByUs = [] (const File& file, String& reason) { return QvnUpdate::signedByUs (file, reason); };
    env.workingDirectory = File::getCurrentWorkingDirectory();

    // The present connectionInfo goes in as the starting point and the result replaces it; the
    // other members are overwritten, so nothing from an earlier call survives in them.
    const auto result = AppCommandLine::evaluate (args, env, connectionInfo);

    connectionInfo = result.connectionInfo;
    connectInfoGiven = result.connectInfoGiven;
    connectAtStart = result.connectAtStart;
    quitAfterCommandLine = result.quitAfterCommandLine;
    headless = result.headless;
    loadSetupFile = result.loadSetupFile;
    startupLink = result.startupLink;
    exitCode = result.exitCode;

    if (result.output.isNotEmpty() && standardOutput != nullptr)
        standardOutput (result.output);

    // Trailing line breaks are cut because the default standardError ends each message with its
    // own; standardOutput writes its text unchanged.
    if (result.errorOutput.isNotEmpty() && standardError != nullptr)
        standardError (result.errorOutput.trimEnd());
}

void VelorinStandaloneFilterApp::setupDefaultConnInfo()
{
    DefaultConnectionTarget::apply (connectionInfo);
}

//==============================================================================
bool VelorinStandaloneFilterApp::crashSentinelCheck()
{
    auto& sentinel = crashSentinel;
    // The sentinel stays in the member after this returns, until releaseCrashSentinel(), so it
    // spans the opening of the settings and the building of the holder or window.
    sentinel = std::make_unique<CrashSentinel> (settingsFile());

    if (! sentinel->check())
        return false;

    // The settings object is opened only after this check, so it starts from the defaults.
    appProperties.closeFiles();

    if (headless)
    {
        standardError ("Crashed Last Time: looks like you crashed on launch last time, restoring default settings! "
                       "The previous settings were moved to " + sentinel->movedAsideFile().getFullPathName());
    }
    else
    {
        // The timer can't fire while createWindow() still occupies the message thread, so the
        // alert comes after the window is built.
        Timer::callAfterDelay (800, [] { VelorinStandaloneFilterApp::showCrashNoticeNow(); });
    }

    return true;
}

void VelorinStandaloneFilterApp::showCrashNoticeNow()
{
    TeskDialogs::showMessage (MessageBoxIconType::WarningIcon, TRANS ("Crashed Last Time"),
                              TRANS ("Looks like you crashed on launch last time, restoring default settings!"), nullptr);
}

void VelorinStandaloneFilterApp::showSetAsideNotice()
{
    const auto notices = UnreadableFileKeeper::takeNotices();

    if (notices.empty())
        return;

    // The texts of the setup-file alert; each file and where it went (the lines on standard
    // error say why).
    auto text = TRANS ("Couldn't read from the specified file!");

    for (const auto& notice : notices)
    {
        text << "\n\n" << notice.file.getFullPathName();

        if (notice.copy != File())
            text << "\n" << String (CharPointer_UTF8 ("\xe2\x86\x92 ")) << notice.copy.getFullPathName();
    }

    // Fires 200 ms after the crash notice's 800 ms delay when both are due. The text is captured
    // by value because this function has returned by then.
    Timer::callAfterDelay (1000, [text]
    {
        TeskDialogs::showMessage (MessageBoxIconType::WarningIcon, TRANS ("Error while loading"), text, nullptr);
    });
}

// Reached only after the construction has returned, so a crash inside it leaves the sentinel
// unreleased for the next launch's check. Does nothing when no sentinel is held.
void VelorinStandaloneFilterApp::releaseCrashSentinel()
{
    if (auto& sentinel = crashSentinel)
    {
        sentinel->release();
        sentinel = nullptr;
    }
}

std::unique_ptr<StandalonePluginHolder> VelorinStandaloneFilterApp::createHeadlessPlugin()
{
    crashSentinelCheck();

    auto setup = StandalonePluginHolder::preferredApplicationSetup();
    std::unique_ptr<StandalonePluginHolder> holder;

    if (holderFactory != nullptr)
        holder = holderFactory (appProperties.getUserSettings());
    else
        holder = std::make_unique<StandalonePluginHolder> (appProperties.getUserSettings(), false, String(), &setup);

    releaseCrashSentinel();
    return holder;
}

std::unique_ptr<StandaloneFilterWindow> VelorinStandaloneFilterApp::createWindow()
{
    crashSentinelCheck();

    // Made once: a second window must not take the default away from what the first one drew.
    if (lookAndFeel == nullptr)
        lookAndFeel = std::make_unique<TeskLookAndFeel> (false);
    // JUCE doesn't take ownership of the default, so the member has to stay alive while components
    // draw with it; the destructor resets the default before the member goes.
    LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    auto setup = StandalonePluginHolder::preferredApplicationSetup();
    auto window = std::make_unique<StandaloneFilterWindow> (
        getApplicationName(),
        LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false, String(), &setup, Array<StandaloneFilterWindow::PluginInOuts>(), false,
        holderFactory);

    releaseCrashSentinel();
    // Comes after the construction, so files set aside while the window was being built are
    // included.
    showSetAsideNotice();
    return window;
}

//==============================================================================
void VelorinStandaloneFilterApp::anotherInstanceStarted (const String& commandLine)
{
    if (findMainWindow() == nullptr)
        return;

    const auto link = AppLinks::linkFromOpenRequest (commandLine);

    // A request without a link still brings the window to the front.
    if (link.isNotEmpty())
        findMainWindow()->handleURL (link);

    bringWindowToFront();
}

void VelorinStandaloneFilterApp::handOverLink (const String& link)
{
    auto* mainWin = findMainWindow();

    if (mainWin == nullptr)
        return;

    mainWin->handleURL (link);
    bringWindowToFront();
}

StandalonePluginHolder* VelorinStandaloneFilterApp::windowHolder() const
{
    return mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr;
}

StandalonePluginHolder* VelorinStandaloneFilterApp::currentHolder() const
{
    if (auto* holder = windowHolder())
        return holder;

    return headlessHolder.get();
}

// Fills the settings object but doesn't write the file, so callers follow it with saveIfNeeded().
// With neither a window nor a headless holder it does nothing.
void VelorinStandaloneFilterApp::saveHolderState()
{
    if (auto* holder = currentHolder())
    {
        holder->savePluginState();
        holder->saveAudioDeviceState();
    }
}

void VelorinStandaloneFilterApp::bringWindowToFront()
{
    if (mainWindow != nullptr)
        mainWindow->toFront (true);
}

//==============================================================================
bool VelorinStandaloneFilterApp::quitNeedsConfirmation() const
{
    // A headless run has no main window, so its quit requests are granted without a question.
    auto* mainWin = findMainWindow();
    return mainWin != nullptr && mainWin->wasConnectedInGroup();
}

void VelorinStandaloneFilterApp::systemRequestedQuit()
{
    // Saved before the question is asked, so the state is on disk even if the dialog is never
    // answered.
    saveHolderState();
    appProperties.saveIfNeeded();

    if (quitNeedsConfirmation())
    {
        auto* mainWin = findMainWindow();
        // Becomes null if the editor is deleted while the dialog is open, so the callback never
        // receives a dangling pointer.
        Component::SafePointer<Component> editorRef (dynamic_cast<Component*> (mainWin));

        // In front of the main window, centred on it.
        TeskDialogs::showOkCancel (MessageBoxIconType::WarningIcon, TRANS ("Quit Confirmation"),
                                   TRANS ("You are connected, are you sure you want to quit?"), TRANS ("Quit"), String(),
                                   editorRef.getComponent(), [editorRef] (bool quitting)
                                   {
                                       doActuallyQuit (quitting ? 1 : 0, dynamic_cast<MainWindowAccess*> (editorRef.getComponent()));
                                   });
        return;
    }

    // Cancelled dialogs need the message loop to close, so the request is repeated 100 ms later,
    // and again until no modal component is left to cancel.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (100, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    endRun();
}

void VelorinStandaloneFilterApp::doActuallyQuit (int result, MainWindowAccess*)
{
    if (result == 0)
        return;

    // Falls back to the framework's quit when the application is of another type or endRun is
    // empty.
    if (auto* app = dynamic_cast<VelorinStandaloneFilterApp*> (JUCEApplicationBase::getInstance()); app != nullptr && app->endRun)
        app->endRun();
    else
        JUCEApplicationBase::quit();
}

void VelorinStandaloneFilterApp::suspended()
{
    saveHolderState();

    if (auto* holder = windowHolder())
    {
        auto* engine = dynamic_cast<VelorinAudioProcessor*> (holder->processor.get());

        // With remote peers present the audio device stays open, so a session continues through
        // the suspension; it closes only when the count is 0.
        if (engine != nullptr && engine->getNumberRemotePeers() == 0)
        {
            holder->deviceManager.closeAudioDevice();
            engine->setPlayHead (nullptr);
        }
    }

    appProperties.saveIfNeeded();

    // Headless runs have no desktop to touch.
    if (! headless)
        Desktop::setScreenSaverEnabled (true);
}

void VelorinStandaloneFilterApp::resumed()
{
    if (! headless)
        Desktop::setScreenSaverEnabled (false);

    if (auto* holder = windowHolder())
    {
        auto* device = holder->deviceManager.getCurrentAudioDevice();

        // Restarts only a device that is closed or stopped, so one that suspended() left playing
        // isn't interrupted.
        if (device == nullptr || ! device->isPlaying())
            holder->deviceManager.restartLastAudioDevice();
    }
}

void VelorinStandaloneFilterApp::shutdown()
{
    // The state reaches the settings file before anything is closed: closing the audio device
    // can block inside libjack when the JACK server stopped answering (app/README.md), and the
    // watchdog then ends the process with the state safe. The window's place is part of it.
    if (mainWindow != nullptr)
        mainWindow->saveWindowBounds();
    saveHolderState();
    appProperties.saveIfNeeded();

    // The watchdog gets the application's return value, so a forced end reports the same exit code
    // as a normal one. A limit of 0 leaves it unarmed.
    if (quitWatchdogTimeLimitMs > 0)
        quitWatchdog.arm (quitWatchdogTimeLimitMs, getApplicationReturnValue());

    // The hand-over goes first because its callback reaches into the window, and the connector
    // goes before the holder whose engine it refers to.
    linkHandover = nullptr;
    headlessConnector = nullptr;
    mainWindow = nullptr;
    headlessHolder = nullptr;   // the holder writes its device state once more as it goes
    // Flushes what the holder wrote during its destruction, which came after the first save.
    appProperties.saveIfNeeded();
    terminationSignals = nullptr;
}

} // namespace juce

//==============================================================================
juce::JUCEApplicationBase* juce_CreateApplication();
// JUCE's main() calls this factory and deletes the returned object itself, hence the bare new.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::VelorinStandaloneFilterApp();
}
