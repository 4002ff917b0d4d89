#pragma once
// Waiting on the JUCE message loop in tests: timers, async updates and repaints run while the
// test waits for them.

#include "sanitizer_build.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>

/** Lets the message thread run for a while (timers, handed-over work). */
inline void pumpMessages (int milliseconds = 120)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds or the time is up; the condition's last
    answer. Under a sanitizer the time is longer by its slowdown, as everything runs slower. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs * sanitizer_build::slowdown);
    while (Clock::now() < end)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return condition();
}
