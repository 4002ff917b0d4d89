// ShutdownWatchdog: the action runs once at the limit, with the exit code it was armed with,
// and never after disarm(); the real action ends a process whose main thread is stuck (as in
// libjack's read) with that exit code and one line on standard error.
#include "ShutdownWatchdog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

struct Recorded
{
    std::atomic<int> calls { 0 };
    std::atomic<int> exitCode { -1 };
};

TEST (ShutdownWatchdog, RunsItsActionOnceAtTheLimitUnlessDisarmed)
{
    Recorded fired, cancelled;

    {
        ShutdownWatchdog watchdog ([&] (int code) { fired.exitCode = code; ++fired.calls; });
        const auto armedAt = std::chrono::steady_clock::now();
        watchdog.arm (150, 7);
        watchdog.arm (10, 9);   // already armed: no change
        EXPECT_TRUE (watchdog.isArmed());

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const int callsSoFar = fired.calls.load();
        if (std::chrono::steady_clock::now() - armedAt < std::chrono::milliseconds (150))
            EXPECT_EQ (callsSoFar, 0) << "not before the limit";

        while (fired.calls.load() == 0 && std::chrono::steady_clock::now() - armedAt < std::chrono::seconds (5))
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        EXPECT_GE (std::chrono::steady_clock::now() - armedAt, std::chrono::milliseconds (150));
    }
    EXPECT_EQ (fired.calls.load(), 1);
    EXPECT_EQ (fired.exitCode.load(), 7);

    {
        ShutdownWatchdog watchdog ([&] (int code) { cancelled.exitCode = code; ++cancelled.calls; });
        watchdog.arm (100, 0);
        watchdog.disarm();
        EXPECT_FALSE (watchdog.isArmed());
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

        watchdog.arm (50, 0);   // the object's destruction disarms too
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_EQ (cancelled.calls.load(), 0);
}

TEST (ShutdownWatchdogDeathTest, EndsAProcessStuckInAReadWithTheArmedExitCode)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    auto stuckAfterArming = [] (int exitCode)
    {
        ShutdownWatchdog watchdog;
        watchdog.arm (200, exitCode);

        int fds[2];
        if (::pipe (fds) == 0)
        {
            char byte;
            [[maybe_unused]] auto n = ::read (fds[0], &byte, 1);   // nobody ever writes
        }
        ::_exit (99);
    };

    EXPECT_EXIT (stuckAfterArming (0), ::testing::ExitedWithCode (0), "quitting did not finish in time after the state was saved");
    EXPECT_EXIT (stuckAfterArming (3), ::testing::ExitedWithCode (3), "quitting did not finish in time");
}

} // namespace
