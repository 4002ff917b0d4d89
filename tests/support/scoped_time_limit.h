#pragma once
// ScopedTimeLimit: a bound on how long a test's step may take when the fault it looks for is a
// hang. Work that hangs cannot be stopped from outside, so the test program ends instead.

#include "sanitizer_build.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

/** While it lives, a watchdog thread waits. When the scope is not left within the limit (times
    the sanitizer build's slowdown), the watchdog prints "TIME LIMIT: <what> did not end within
    N s" on standard error and ends the test program at once with exit code 1: a hang fails the
    test instead of hanging the suite. `whatRuns` is called on the watchdog thread, so it may
    only read what is safe to read from there (an atomic step number, constant tables). */
class ScopedTimeLimit
{
public:
    ScopedTimeLimit (std::function<std::string()> whatRuns, int seconds = 30)
        : describe (std::move (whatRuns)), limitSeconds (seconds * sanitizer_build::slowdown),
          watchdog ([this] { watch(); })
    {
    }

    explicit ScopedTimeLimit (const std::string& what, int seconds = 30)
        : ScopedTimeLimit ([what] { return what; }, seconds)
    {
    }

    ~ScopedTimeLimit()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            left = true;
        }
        woken.notify_all();
        watchdog.join();
    }

    ScopedTimeLimit (const ScopedTimeLimit&) = delete;
    ScopedTimeLimit& operator= (const ScopedTimeLimit&) = delete;

private:
    void watch()
    {
        std::unique_lock<std::mutex> hold (lock);
        if (woken.wait_for (hold, std::chrono::seconds (limitSeconds), [this] { return left; }))
            return;

        std::fprintf (stderr, "TIME LIMIT: %s did not end within %d s\n", describe().c_str(), limitSeconds);
        std::fflush (stderr);
        std::_Exit (1);
    }

    const std::function<std::string()> describe;
    const int limitSeconds;
    std::mutex lock;
    std::condition_variable woken;
    bool left = false;
    std::thread watchdog;   // last: it starts once everything it reads exists
};
