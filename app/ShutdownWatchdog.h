// ShutdownWatchdog: ends the process when quitting takes too long after the state was saved.
// Closing a JACK client can block for ever inside libjack: a JACK server whose request thread is
// stuck answers no client (app/README.md, "Quitting"). Once the engine and device state are in
// the settings file nothing is lost by ending there, so the application arms this watchdog right
// after saving; if the process still runs at the time limit, the watchdog thread writes one line
// to standard error and calls _exit with the application's return value.
//
// The watchdog thread does nothing else: no saving, no destructors, no locks of the
// application, no allocation at the limit (write(2) and _exit(2) only).
//
// Threads: arm(), disarm() and the destructor on one thread (the application's message
// thread); the watchdog's own thread "quit watchdog" waits, and acts at the limit.
// Owner: the application object, whose destruction (the end of the application's own
// teardown) disarms it.
#pragma once

#include <functional>
#include <memory>

class ShutdownWatchdog
{
public:
    /** What the watchdog does at the limit: by default `write` the message to standard error,
        then `_exit (exitCode)`. Tests hand in their own. It runs on the watchdog thread. */
    using Action = std::function<void (int exitCode)>;

    explicit ShutdownWatchdog (Action actionAtLimit = nullptr);
    ~ShutdownWatchdog();   ///< disarms

    /** Starts the countdown: the action runs `timeLimitMs` from now unless disarm() is called
        first. A second call while armed does nothing. */
    void arm (int timeLimitMs, int exitCode);

    /** Stops the countdown; the action will not run. Waits for the watchdog thread to end. */
    void disarm();

    bool isArmed() const noexcept { return state != nullptr; }

    /** The default action: the line on standard error, then _exit (exitCode). */
    static void endProcess (int exitCode);

private:
    struct State;
    Action action;
    std::unique_ptr<State> state;
};
