// CoreLock: the engine's read/write lock over the networking objects, the remote peers and the
// endpoints, with the scoped helpers that take it.
#pragma once

#include <shared_mutex>

/** Guards the existence of the engine's networking objects, its remote peer list and its
    endpoint list. Readers: every network-thread pass (send, receive, event), the peer getters
    and setters, the audio callback's peer stages. Writers: network set-up and tear-down, the
    built-in server's start, adding and removing peers.

    The rule every user keeps: no thread that holds the read side ever waits for the write
    side, or for a lock that a waiting writer holds. Code that must change the peer list after
    reading it releases the read side, takes the write side, finds its object again (it may
    have gone meanwhile) and only then applies the change. The audio thread only ever tries
    the read side (CoreReadTry) and leaves the peers silent for a block when it cannot have it.

    Built on std::shared_mutex (a pthread read/write lock): trying the read side neither
    allocates nor blocks, whatever the number of readers.
    Threads: any. Owner: the engine. */
class CoreLock
{
public:
    void enterRead() noexcept      { mutex.lock_shared(); }
    bool tryEnterRead() noexcept   { return mutex.try_lock_shared(); }
    void exitRead() noexcept       { mutex.unlock_shared(); }
    void enterWrite() noexcept     { mutex.lock(); }
    void exitWrite() noexcept      { mutex.unlock(); }

private:
    std::shared_mutex mutex;
};

/** Holds the read side for its scope; can release it early. */
class CoreReadLock
{
public:
    explicit CoreReadLock (CoreLock& l) noexcept : lock (l) { lock.enterRead(); }
    ~CoreReadLock() { release(); }
    void release() noexcept { if (held) { lock.exitRead(); held = false; } }
    CoreReadLock (const CoreReadLock&) = delete;
    CoreReadLock& operator= (const CoreReadLock&) = delete;
private:
    CoreLock& lock;
    bool held = true;
};

/** Holds the write side for its scope. Never built while the same thread holds the read side. */
class CoreWriteLock
{
public:
    explicit CoreWriteLock (CoreLock& l) noexcept : lock (l) { lock.enterWrite(); }
    ~CoreWriteLock() { lock.exitWrite(); }
    CoreWriteLock (const CoreWriteLock&) = delete;
    CoreWriteLock& operator= (const CoreWriteLock&) = delete;
private:
    CoreLock& lock;
};

/** Tries the read side once (the audio thread's form); acquired() tells whether it has it. */
class CoreReadTry
{
public:
    explicit CoreReadTry (CoreLock& l) noexcept : lock (l), held (l.tryEnterRead()) {}
    ~CoreReadTry() { if (held) lock.exitRead(); }
    bool acquired() const noexcept { return held; }
    CoreReadTry (const CoreReadTry&) = delete;
    CoreReadTry& operator= (const CoreReadTry&) = delete;
private:
    CoreLock& lock;
    const bool held;
};
