// TeskAudio::RelaxedAtomic: a setting that one thread writes while the audio thread reads it.
#pragma once

#include <atomic>
#include <type_traits>

namespace TeskAudio
{

/** A value of a settings record that the message (or network) thread writes while the audio
    thread reads it. Every read and write is a relaxed atomic operation: no value is ever seen
    half-written, and on the machines we build for it costs what a plain load or store does.
    Unlike std::atomic it copies (value by value), so the records that hold it stay plain
    copyable values; a copy of a whole record is not one atomic step, which is why a record's
    writer raises its changed flag (a sequentially consistent atomic) after the record, and
    why structural changes (channel counts and starts) are made under the lock that the audio
    thread tries.
    Threads: any. Owner: the record that holds it. */
template <typename T>
class RelaxedAtomic
{
    static_assert (std::is_trivially_copyable_v<T> && std::atomic<T>::is_always_lock_free,
                   "a setting read on the audio thread must be a lock-free value");

public:
    constexpr RelaxedAtomic() noexcept : value (T {}) {}
    constexpr RelaxedAtomic (T v) noexcept : value (v) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.load()) {}

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept { store (other.load()); return *this; }
    RelaxedAtomic& operator= (T v) noexcept { store (v); return *this; }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

private:
    std::atomic<T> value;
};

} // namespace TeskAudio
