#include "WakeEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace
{
int* futexWord (std::atomic<int>& word) noexcept
{
    return reinterpret_cast<int*> (&word);
}
} // namespace

bool WakeEvent::wait (int timeoutMs) noexcept
{
    if (signalled.exchange (0) != 0)
        return true;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);
    // Announced before the word is looked at again: a signaller that sets the word after this
    // sees a sleeper and wakes it; one that set it before is seen below (both sequentially
    // consistent, so one of the two always holds).
    sleepers.fetch_add (1);
    bool woken = false;
    for (;;)
    {
        if (signalled.exchange (0) != 0)
        {
            woken = true;
            break;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (left).count();
        timespec relative { (time_t) (ns / 1000000000), (long) (ns % 1000000000) };
        // Sleeps only while the word is still 0; returns on a wake, the time-out or a signal.
        ::syscall (SYS_futex, futexWord (signalled), FUTEX_WAIT_PRIVATE, 0, &relative, nullptr, 0);
    }
    sleepers.fetch_sub (1);
    return woken;
}

void WakeEvent::signal() noexcept
{
    // Only the signal that sets the word wakes; one already set has woken or will be seen.
    if (signalled.exchange (1) == 0 && sleepers.load() > 0)
        ::syscall (SYS_futex, futexWord (signalled), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
