/*
 * Runs an action on a separate thread unless it is called off before a deadline. Arming creates
 * the shared State and a thread that sleeps on its condition variable; disarming sets the flag,
 * wakes the thread and joins it before State is freed. After the action returns, the object still
 * counts as armed until it is disarmed.
 */
#include "ShutdownWatchdog.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <unistd.h>

struct ShutdownWatchdog::State
{
    std::mutex lock;
    std::condition_variable wake;
    bool disarmed = false;   // guarded by lock
    std::thread thread;      // joined by disarm()
};

ShutdownWatchdog::ShutdownWatchdog (Action actionAtLimit)
    : action (std::move (actionAtLimit))
{
    if (action == nullptr)
        action = [] (int exitCode) { endProcess (exitCode); };
}

ShutdownWatchdog::~ShutdownWatchdog()
{
    disarm();
}

void ShutdownWatchdog::endProcess (int exitCode)
{
    static const char message[] = "Quorvane: quitting did not finish in time after the state was saved; ending now\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
    ::_exit (exitCode);
}

void ShutdownWatchdog::arm (int timeLimitMs, int exitCode)
{
    if (state != nullptr)
        return;

    state = std::make_unique<State>();
    // Fixed before the thread starts, so a slow start does not extend the limit. Zero or a
    // negative limit expires at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeLimitMs > 0 ? timeLimitMs : 0);

    state->thread = std::thread ([shared = state.get(), deadline, exitCode, this]
    {
        pthread_setname_np (pthread_self(), "quit watchdog");

        {
            std::unique_lock<std::mutex> hold (shared->lock);

            // The predicate catches a disarm that came before the wait and ignores spurious
            // wakeups.
            if (shared->wake.wait_until (hold, deadline, [shared] { return shared->disarmed; }))
                return;
        }

        action (exitCode);
    });
}

void ShutdownWatchdog::disarm()
{
    if (state == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> hold (state->lock);
        state->disarmed = true;
    }

    state->wake.notify_all();

    // If the action has already begun, this waits for it to return, so the action itself must not
    // call disarm.
    if (state->thread.joinable())
        state->thread.join();

    state = nullptr;
}
