#pragma once
// ovo::timer: turns the time tags that the audio callback hands to a source or sink into
// elapsed seconds since the last reset.
//
// Threads: `update` runs on the audio thread, `reset` on the control thread (both take the
// spinlock, held for a few instructions only); `get_elapsed` and `get_last` are plain atomic
// reads for the network threads. Owned inline by a source or sink. Nothing here allocates.

#include "spinlock.h"
#include "time_tag.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ovo {

class timer
{
public:
    timer() = default;
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    /** Forgets the last tag and sets elapsed to 0; the next `update` starts afresh. */
    void reset()
    {
        std::lock_guard<spinlock> guard(lock_);
        last_.store(0, std::memory_order_relaxed);
        elapsed_.store(0.0, std::memory_order_relaxed);
    }

    /** Takes the next tag. False for the first tag after a reset (nothing added); otherwise
        adds the time since the previous tag to the elapsed seconds and returns true. */
    bool update(time_tag t)
    {
        std::lock_guard<spinlock> guard(lock_);
        const uint64_t previous = last_.exchange(t.to_uint64(), std::memory_order_relaxed);
        if (previous == 0)
            return false;
        const double delta = time_tag::duration(time_tag(previous), t);
        // Only this function (under the lock) writes elapsed while running, so a load and a
        // store stand in for the fetch_add that atomic<double> lacks in C++17.
        elapsed_.store(elapsed_.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
        return true;
    }

    /** Seconds summed since the reset. */
    double get_elapsed() const { return elapsed_.load(std::memory_order_relaxed); }

    /** The tag of the last `update`; empty after a reset. */
    time_tag get_last() const { return time_tag(last_.load(std::memory_order_relaxed)); }

private:
    std::atomic<uint64_t> last_{0};
    std::atomic<double> elapsed_{0.0};
    spinlock lock_;
};

} // namespace ovo
