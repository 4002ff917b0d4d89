#pragma once
// NTP time tag: seconds since 1 January 1900 in the high 32 bits, fraction in units of
// 2^-32 s in the low 32 bits. The value 0 stands for no time at all.

#include <cstdint>

namespace ovo {

class time_tag
{
public:
    constexpr time_tag() = default;
    constexpr explicit time_tag(uint64_t value) : value_(value) {}
    constexpr time_tag(uint32_t seconds, uint32_t fraction)
        : value_((uint64_t(seconds) << 32) | fraction) {}

    /** The system clock as a time tag. */
    static time_tag now();

    constexpr uint64_t to_uint64() const { return value_; }
    constexpr uint32_t seconds() const { return uint32_t(value_ >> 32); }
    constexpr uint32_t fraction() const { return uint32_t(value_ & 0xffffffffu); }
    constexpr bool empty() const { return value_ == 0; }

    /** Signed seconds from `earlier` to `later`; negative when `later` is the earlier time.
        Whole seconds and fraction are subtracted apart so that far-apart tags keep
        full fraction precision. */
    static double duration(time_tag earlier, time_tag later);

    friend constexpr bool operator==(time_tag a, time_tag b) { return a.value_ == b.value_; }
    friend constexpr bool operator!=(time_tag a, time_tag b) { return a.value_ != b.value_; }

private:
    uint64_t value_ = 0;
};

} // namespace ovo
