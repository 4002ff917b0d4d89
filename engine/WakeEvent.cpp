#include "WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

WakeEvent::WakeEvent() noexcept
    : descriptor (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

WakeEvent::~WakeEvent()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool WakeEvent::wait (int timeoutMs) noexcept
{
    if (signalled.exchange (0) != 0)
        return true;

    using Clock = std::chrono::steady_clock;
    const bool untilSignalled = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds (untilSignalled ? 0 : timeoutMs);
    // Announced before the flag is looked at again: a signaller that sets the flag after this
    // sees a sleeper and writes to the descriptor; one that set it before is seen below (both
    // sequentially consistent, so one of the two always holds).
    sleepers.fetch_add (1);
    bool woken = false;
    for (;;)
    {
        if (signalled.exchange (0) != 0)
        {
            woken = true;
            break;
        }
        const auto left = untilSignalled ? -1 : std::chrono::ceil<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (! untilSignalled && left <= 0)
            break;
        // Returns when a signaller has written, at the time-out or on a signal of the system;
        // the count is read away, and the flag decides. Without a descriptor nothing could
        // wake a sleep without end: it looks at the flag every 20 ms instead.
        pollfd p { descriptor, POLLIN, 0 };
        const int pollMs = (untilSignalled && descriptor < 0) ? 20 : (int) left;
        if (::poll (descriptor >= 0 ? &p : nullptr, descriptor >= 0 ? 1 : 0, pollMs) > 0)
        {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read (descriptor, &count, sizeof (count));
        }
    }
    sleepers.fetch_sub (1);
    return woken;
}

void WakeEvent::signal() noexcept
{
    // Only the signal that sets the flag wakes; one already set has woken or will be seen. The
    // write never blocks: the descriptor is non-blocking and its count only needs to be above 0.
    if (signalled.exchange (1) == 0 && sleepers.load() > 0 && descriptor >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write (descriptor, &one, sizeof (one));
    }
}
