// WakeEvent: one thread sleeps until others wake it, with no lock on either side.
#pragma once

#include <atomic>

/** An auto-reset event for one waiting thread and any number of signalling ones: a flag, and
    a non-blocking event descriptor the waiter sleeps on. signal() takes no lock and makes a
    system call (a write that never blocks) only while the waiter sleeps, so the audio thread may call it (the framework's WaitableEvent takes a mutex that
    the waiter holds around its wait). A signal given while nobody waits is kept for the next
    wait; signals before a wait count as one.
    Threads: wait() one thread at a time (the send thread); signal() any thread, the audio
    thread too. Owner: the engine. */
class WakeEvent
{
public:
    WakeEvent() noexcept;
    ~WakeEvent();
    WakeEvent (const WakeEvent&) = delete;
    WakeEvent& operator= (const WakeEvent&) = delete;

    /** Sleeps until signalled or until the time (ms) is up, with a negative time until
        signalled; true when signalled. The signal is used up. */
    bool wait (int timeoutMs) noexcept;
    void signal() noexcept;

private:
    const int descriptor;               // the event descriptor; without one a wait lasts its time-out
    std::atomic<int> signalled { 0 };   // 1 while a signal waits to be taken
    std::atomic<int> sleepers { 0 };    // 1 while the waiter is in (or about to enter) its sleep
    static_assert (std::atomic<int>::is_always_lock_free);
};
