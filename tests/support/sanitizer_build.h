#pragma once
// Whether this test program was built with a sanitizer, and how much slower it runs for it.
// Checks of speed (a rate that must be reached, a share of blocks that may be late) are
// relaxed by these factors under a sanitizer; no check is dropped.

#if defined(__SANITIZE_THREAD__)
 #define QUORVANE_TSAN_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define QUORVANE_TSAN_BUILD 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__)
 #define QUORVANE_ASAN_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QUORVANE_ASAN_BUILD 1
 #endif
#endif

namespace sanitizer_build
{
#if QUORVANE_TSAN_BUILD
inline constexpr bool active = true;
inline constexpr int slowdown = 10;   ///< ThreadSanitizer: every memory access is checked
#elif QUORVANE_ASAN_BUILD
inline constexpr bool active = true;
inline constexpr int slowdown = 5;   ///< AddressSanitizer: every allocation and access is checked
#else
inline constexpr bool active = false;
inline constexpr int slowdown = 1;
#endif
} // namespace sanitizer_build
