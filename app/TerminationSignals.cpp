/*
 * Turns SIGTERM into an ordinary callback: the handler stores a flag, and a 100 ms timer on the
 * message thread reads it and runs the action once.
 */
#include "TerminationSignals.h"

#include <csignal>

namespace
{
// A handler may write this type without tearing, and volatile makes each timer tick read it
// afresh.
volatile std::sig_atomic_t terminationFlag = 0;

extern "C" void onTerminationSignal (int)
{
    terminationFlag = 1;
}
} // namespace

TerminationSignals::TerminationSignals (std::function<void()> action)
    : onTerminate (std::move (action))
{
    if (onTerminate == nullptr)
        onTerminate = [] { juce::JUCEApplicationBase::quit(); };

    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset (&sa.sa_mask);
    sa.sa_flags = 0;   // interrupt a sleeping message loop rather than restarting its wait
    sigaction (SIGTERM, &sa, nullptr);

    startTimer (100);
}

TerminationSignals::~TerminationSignals()
{
    stopTimer();
}

bool TerminationSignals::terminationRequested() noexcept
{
    return terminationFlag != 0;
}

void TerminationSignals::timerCallback()
{
    if (handled || terminationFlag == 0)
        return;

    handled = true;
    stopTimer();
    onTerminate();
}
