// TerminationSignals: makes SIGTERM end the application the way the framework ends it on
// SIGINT: the message loop stops and the normal shutdown saves what it saves. The handler only
// sets a flag; a timer on the message thread sees it and asks the application to quit.
//
// Threads: the signal handler runs on whichever thread the signal interrupts; everything else on
// the message thread. One instance per process (the application object owns it).
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class TerminationSignals : private juce::Timer
{
public:
    /** Installs the handler; `onTerminate` runs once on the message thread after a SIGTERM
        (by default the application's quit). */
    explicit TerminationSignals (std::function<void()> onTerminate = nullptr);
    ~TerminationSignals() override;

    /** True once a SIGTERM arrived (also before the timer acted on it). */
    static bool terminationRequested() noexcept;

private:
    void timerCallback() override;

    std::function<void()> onTerminate;
    bool handled = false;
};
