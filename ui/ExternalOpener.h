// ExternalOpener: hands a web address or a local file to the desktop's default handler.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/** Opens web addresses (http, https) and local files or folders (absolute paths) in the program
    the desktop chooses, through `xdg-open TARGET` started as a child process with an argument
    list. No shell ever sees the target, so an address or a file name is never read as a command
    (JUCE's own Process::openDocument and URL::launchInDefaultBrowser run /bin/sh -c on Linux).

    open() returns at once: it never waits for the handler (a browser may keep xdg-open running
    for as long as the page is open). The children are reaped on the message thread by a timer
    that polls them, so none is left as a zombie; the one process-wide instance outlives every
    window, until the framework's shutdown.

    A target that is empty, starts with "-" (it would be an option to xdg-open), holds a control
    character, or is neither an http(s) address nor an absolute path is refused.

    Tests replace the launch with openOverride, which is given each target that passed the
    checks instead of a child being started.

    Threads: message thread only. */
class ExternalOpener : public juce::DeletedAtShutdown,
                       private juce::Timer
{
public:
    ExternalOpener();
    ~ExternalOpener() override;

    /** Opens the target with the desktop's handler; false when the target is refused or
        xdg-open could not be started (the caller does not learn more). */
    bool open (const juce::String& target);

    /** Whether open() would pass the target on. */
    static bool isOpenableTarget (const juce::String& target);

    /** While set, open() hands every target that passes the checks to it, starts nothing, and
        returns its answer. */
    std::function<bool (const juce::String&)> openOverride;

    /** Children started and not yet reaped. */
    int getNumRunningChildren() const noexcept { return (int) running.size(); }

    /** The program run: "xdg-open", found on PATH. */
    static constexpr const char* programName = "xdg-open";

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ExternalOpener)

private:
    void timerCallback() override;
    /** Drops the children that have ended (waitpid without blocking, through ChildProcess). */
    void reapFinished();

    std::vector<std::unique_ptr<juce::ChildProcess>> running;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalOpener)
};
