#pragma once
// Counts the heap allocations made while a counter is alive. Include this header in exactly one
// source file of a program.
//   alloc_hooks::ThreadCounter   counts the allocations of the thread that created it (tests)
//   alloc_hooks::countingAllThreads, alloc_hooks::allocations
//                                count every thread's allocations (benchmarks' timed loops)
//
// Normal builds replace the program's global allocation functions (operator new and delete,
// and malloc, calloc and realloc, which JUCE's HeapBlock uses) with versions that count.
// Sanitizer builds must keep the sanitizer's own allocator (replacements would run before its
// runtime is ready, and mix allocators afterwards), so there the count comes from the
// sanitizer's allocation hook, which sees every malloc, calloc, realloc and operator new; with
// QUORVANE_ALLOC_STACKS set in the environment it prints the stack of each allocation it counts.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QUORVANE_ALLOCATION_HOOKS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define QUORVANE_ALLOCATION_HOOKS_SANITIZER 1
 #endif
#endif

namespace alloc_hooks
{

inline std::atomic<long> allocations { 0 };
inline std::atomic<bool> countingAllThreads { false };
inline thread_local bool countingThisThread = false;

inline void noteAllocation() noexcept
{
    if (countingThisThread || countingAllThreads.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

/** Counts the allocations this thread makes while it lives. */
struct ThreadCounter
{
    ThreadCounter()  { allocations = 0; countingThisThread = true; }
    ~ThreadCounter() { countingThisThread = false; }
    long count() const { return allocations.load(); }
};

} // namespace alloc_hooks

#if QUORVANE_ALLOCATION_HOOKS_SANITIZER

// The sanitizer runtime's hook registration (sanitizer/allocator_interface.h, which not every
// compiler installs).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace alloc_hooks
{
extern "C" void __sanitizer_print_stack_trace();
inline void sanitizerMallocHook (const volatile void*, size_t)
{
    const long before = allocations.load();
    noteAllocation();
    if (allocations.load() != before && std::getenv ("QUORVANE_ALLOC_STACKS") != nullptr)
        __sanitizer_print_stack_trace();
}
inline void sanitizerFreeHook (const volatile void*) {}

// Installed before main(); the sanitizer's runtime is initialised before any constructor runs.
inline const int sanitizerHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (&sanitizerMallocHook, &sanitizerFreeHook);
} // namespace alloc_hooks

#else

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (size_t, size_t);

namespace alloc_hooks
{

inline void* allocate (size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

inline void* allocateAligned (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace alloc_hooks

extern "C" void* malloc (size_t size)              { alloc_hooks::noteAllocation(); return __libc_malloc (size); }
extern "C" void* calloc (size_t n, size_t size)    { alloc_hooks::noteAllocation(); return __libc_calloc (n, size); }
extern "C" void* realloc (void* p, size_t size)    { alloc_hooks::noteAllocation(); return __libc_realloc (p, size); }
extern "C" void free (void* p)                     { __libc_free (p); }

void* operator new (size_t size)                                   { return alloc_hooks::allocate (size); }
void* operator new[] (size_t size)                                 { return alloc_hooks::allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept   { alloc_hooks::noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { alloc_hooks::noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t a)               { return alloc_hooks::allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a)             { return alloc_hooks::allocateAligned (size, a); }
void operator delete (void* p) noexcept                            { __libc_free (p); }
void operator delete[] (void* p) noexcept                          { __libc_free (p); }
void operator delete (void* p, size_t) noexcept                    { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept                  { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept          { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept        { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept  { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }

#endif
