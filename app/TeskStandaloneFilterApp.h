// VelorinStandaloneFilterApp: the application object of "Quorvane". It owns what lives outside
// the engine and the main window: the settings file (~/.config/Quorvane/Quorvane.settings), the
// connection target from the command line, and either the standalone window (holder, engine,
// main window) or, headless, a holder without any window. It guards the settings file with a
// crash sentinel and opens it through the XML guard (a file that cannot be read is set aside, and
// the window says so), applies the first-run defaults once, hands links to the main window, asks
// before quitting while connected, and saves state on quit, suspension and shutdown. Quitting
// writes the state to the settings file before anything is closed, then arms the quit watchdog
// (closing a JACK client can block inside libjack; the watchdog ends the process then).
//
// Threads: message thread only (the framework calls every operation there). The link hand-over
// has a reader thread of its own (LinkHandover) that posts links to the message thread, and the
// quit watchdog a waiting thread of its own (ShutdownWatchdog).
#pragma once

#include "AppCommandLine.h"
#include "GuardedApplicationProperties.h"
#include "OvoServerConnectionInfo.h"
#include "ShutdownWatchdog.h"
#include "TeskLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VelorinAudioProcessor;
class MainWindowAccess;
class HeadlessConnector;
class LinkHandover;
class TerminationSignals;
class CrashSentinel;

namespace juce
{

class StandaloneFilterWindow;
class StandalonePluginHolder;

class VelorinStandaloneFilterApp : public JUCEApplication,
                                   public Timer
{
public:
    VelorinStandaloneFilterApp();
    ~VelorinStandaloneFilterApp() override;

    static constexpr const char* applicationName = "Quorvane";
    static constexpr const char* applicationVersion = "1.7.13";

    const String getApplicationName() override { return applicationName; }
    const String getApplicationVersion() override { return applicationVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;
    void memoryWarningReceived() override {}
    void timerCallback() override {}

    /** Builds the holder without a window (headless mode); the caller owns it. */
    std::unique_ptr<StandalonePluginHolder> createHeadlessPlugin();
    /** Builds the window (window mode); the caller owns it. Files set aside meanwhile (the
        settings file, the global state) are named in an alert shortly after. */
    std::unique_ptr<StandaloneFilterWindow> createWindow();

    /** Reads the process arguments (after the program path) into the members below. */
    void handleCommandLine();
    void handleCommandLine (const StringArray& argumentsAfterProgramPath);

    /** The default connection target: the user's full name (else the computer's name), the
        default server host and port 10999. */
    void setupDefaultConnInfo();

    /** Puts the application's five hooks on a main window (saving the state, the set-up flag,
        the settings by key) and, when the build names an update feed, a fresh update flow
        (QvnUpdateFlow). The standalone window calls it for every main window it builds, the
        first one and those after a reset. */
    void installApplicationHooks (MainWindowAccess& mainWindow);

    /** The window-mode start-up work on the main window, once per run: the five hooks when it
        lacks them, the first-run defaults, the start-up connection and the setup file. */
    void runMainWindowStartup (VelorinAudioProcessor& engine, MainWindowAccess& mainWindow);

    /** The main window of the current window, when there is one. */
    MainWindowAccess* findMainWindow() const;

    /** Whether a quit request must ask first: the main window last saw the engine in a group,
        connected or getting back to a server it lost. */
    bool quitNeedsConfirmation() const;

    /** Called with the result of the quit question: non-zero quits (endRun). */
    static void doActuallyQuit (int result, MainWindowAccess* mainWindow);

    /** Ends the run once a quit request is granted (the framework's quit, which ends the message
        loop); tests record it instead, as the loop must go on for the cases after them. */
    std::function<void()> endRun = [] { JUCEApplicationBase::quit(); };

    /** The storage options of the settings file: ~/.config/Quorvane/Quorvane.settings, XML,
        saved 3 s after the last change, key names case-sensitive. */
    static PropertiesFile::Options settingsOptions();

    /** The settings file as the storage options name it. */
    File settingsFile() const;
    PropertiesFile* getSettings() { return appProperties.getUserSettings(); }

    /** Where the command line's informational output and start-up messages go; tests capture
        them. */
    std::function<void (const String&)> standardOutput, standardError;

    /** Builds the engine's holder; tests replace it to give the engine a private support
        folder and credentials. By default the application's holder on the settings. */
    std::function<std::unique_ptr<StandalonePluginHolder> (PropertySet*)> holderFactory;

    /** How long quitting may take once the state is saved before the watchdog ends the
        process (with the application's return value); 0: no watchdog. By default 3000 ms in the
        program "Quorvane" and 0 in programs that only make an application object (tests). */
    int quitWatchdogTimeLimitMs = 0;

    // Members named as the application's design names them.
    /** The process's default look-and-feel, made with the window (building one opens the X
        display, so a headless run never makes it); the first member, so it goes last. */
    std::unique_ptr<TeskLookAndFeel> lookAndFeel;
    OvoServerConnectionInfo connectionInfo;
    bool connectInfoGiven = false;
    bool connectAtStart = false;
    bool quitAfterCommandLine = false;
    bool headless = false;
    String loadSetupFile;
    String startupLink;   ///< a link the command line carried (opened once the main window exists)
    int exitCode = 0;
    GuardedApplicationProperties appProperties;   ///< the settings file, through the XML guard
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
    std::unique_ptr<StandalonePluginHolder> headlessHolder;

private:
    bool crashSentinelCheck();
    void releaseCrashSentinel();
    static void showCrashNoticeNow();
    /** The notice of the files set aside while a window was built (UnreadableFileKeeper): an
        alert a second later, as the crash notice is shown; nothing when there were none. */
    static void showSetAsideNotice();
    void startHeadless();
    void startWindowMode();
    /** A link opened while the window runs (a later launch's, through the hand-over pipe). */
    void handOverLink (const String& link);
    StandalonePluginHolder* windowHolder() const;
    /** The holder that runs: the window's, else the headless one. */
    StandalonePluginHolder* currentHolder() const;
    /** The current holder saves the engine state, then the device state. */
    void saveHolderState();
    void bringWindowToFront();

    std::unique_ptr<HeadlessConnector> headlessConnector;
    std::unique_ptr<LinkHandover> linkHandover;
    std::unique_ptr<TerminationSignals> terminationSignals;
    std::unique_ptr<CrashSentinel> crashSentinel;   ///< of the window or holder being built
    ShutdownWatchdog quitWatchdog;   ///< armed by shutdown() once the state is saved

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinStandaloneFilterApp)
};

} // namespace juce
