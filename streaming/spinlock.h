#pragma once
// ovo::spinlock: a minimal busy-waiting lock for sections of a few instructions.
//
// Used where a mutex could put the audio thread to sleep: the timer (audio thread against
// the control thread's reset) and the writers of an event queue (receive and audio thread).
// Owned inline by whatever it protects. Meets the Lockable requirements, so it works with
// std::lock_guard and std::unique_lock. Never hold it across anything that can block.

#include <atomic>
#include <cstdint>
#include <thread>

namespace ovo {

class spinlock
{
public:
    spinlock() = default;
    spinlock(const spinlock&) = delete;
    spinlock& operator=(const spinlock&) = delete;

    void lock() noexcept
    {
        for (;;)
        {
            if (state_.exchange(1, std::memory_order_acquire) == 0)
                return;
            // Wait on a plain load so that the cache line is not bounced by writes.
            while (state_.load(std::memory_order_relaxed) != 0)
                pause();
        }
    }

    bool try_lock() noexcept
    {
        return state_.load(std::memory_order_relaxed) == 0
            && state_.exchange(1, std::memory_order_acquire) == 0;
    }

    void unlock() noexcept { state_.store(0, std::memory_order_release); }

    /** One step of a busy wait: tells the processor we spin, or gives up the time slice
        where there is no such instruction. */
    static void pause() noexcept
    {
#if defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 7)
        __asm__ __volatile__("yield");
#else
        std::this_thread::yield();
#endif
    }

private:
    std::atomic<int32_t> state_{0};
};

} // namespace ovo
