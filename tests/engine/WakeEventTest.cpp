// Tests of the lock-free event that wakes the send thread: a signal is kept until a wait takes
// it, signals coalesce, a wait times out, and no wake-up is lost between two threads.
#include "WakeEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }
} // namespace

TEST (WakeEvent, KeepsOneSignalForTheNextWaitAndOtherwiseTimesOut)
{
    WakeEvent e;
    e.signal();
    e.signal();   // two signals before a wait are one
    auto t = Clock::now();
    EXPECT_TRUE (e.wait (5000));
    EXPECT_LT (msSince (t), 2000.0);

    t = Clock::now();
    EXPECT_FALSE (e.wait (30));
    EXPECT_GE (msSince (t), 29.0);

    EXPECT_FALSE (e.wait (0));
    e.signal();
    EXPECT_TRUE (e.wait (0));
}

TEST (WakeEvent, ASignalFromAnotherThreadWakesTheSleeper)
{
    WakeEvent e;
    std::thread signaller ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        e.signal();
    });
    const auto t = Clock::now();
    EXPECT_TRUE (e.wait (20000));
    EXPECT_LT (msSince (t), 10000.0) << "woken, not timed out";
    signaller.join();
}

TEST (WakeEvent, NoWakeUpIsLostBetweenTwoThreads)
{
    // Two threads hand a turn to each other many times; each wait may take at most 10 s, so a
    // lost wake-up shows as a failed wait.
    WakeEvent ping, pong;
    constexpr int rounds = 20000;
    int failedWaits = 0;
    std::thread other ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            if (! ping.wait (10000))
                return;
            pong.signal();
        }
    });
    for (int i = 0; i < rounds && failedWaits == 0; ++i)
    {
        ping.signal();
        if (! pong.wait (10000))
            ++failedWaits;
    }
    if (failedWaits != 0)
        ping.signal();   // lets the other thread end
    other.join();
    EXPECT_EQ (failedWaits, 0);
}
