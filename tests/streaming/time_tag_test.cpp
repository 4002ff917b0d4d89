#include "time_tag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

struct DurationCase
{
    uint64_t earlier;
    uint64_t later;
    double expected;
};

class TimeTagDuration : public testing::TestWithParam<DurationCase>
{
};

TEST_P(TimeTagDuration, SubtractsHalvesWithBorrow)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(ovo::time_tag::duration(ovo::time_tag(c.earlier), ovo::time_tag(c.later)), c.expected);
}

// Differences across a second boundary need a borrow from the seconds; far-apart tags keep
// the fraction (a conversion of the whole 64-bit values to double would lose it:
// at 2^63 a double resolves only 2^11 fraction units, about 0.5 microseconds).
INSTANTIATE_TEST_SUITE_P(
    , TimeTagDuration,
    testing::Values(
        DurationCase{0x0000000180000000ULL, 0x0000000240000000ULL, 0.75},
        DurationCase{0x0000000240000000ULL, 0x0000000180000000ULL, -0.75},
        DurationCase{0x00000005FFFFFFFFULL, 0x0000000600000000ULL, 1.0 / 4294967296.0},
        DurationCase{0x0000000700000000ULL, 0x0000000700000000ULL, 0.0},
        // about ten years apart near the top of the seconds range
        DurationCase{(uint64_t(0xE0000000u) << 32) | 0x00000001u,
                     (uint64_t(0xE0000000u + 315360000u) << 32) | 0x00001000u,
                     315360000.0 + 4095.0 / 4294967296.0},
        DurationCase{(uint64_t(0xE0000000u + 315360000u) << 32) | 0x00001000u,
                     (uint64_t(0xE0000000u) << 32) | 0x00000001u,
                     -(315360000.0 + 4095.0 / 4294967296.0)},
        // one fraction unit apart at the very top of the range
        DurationCase{0xFFFFFFFF00000001ULL, 0xFFFFFFFF00000002ULL, 1.0 / 4294967296.0}));

TEST(TimeTag, HalvesAndEmpty)
{
    const ovo::time_tag t(0x12345678u, 0x9abcdef0u);
    EXPECT_EQ(t.seconds(), 0x12345678u);
    EXPECT_EQ(t.fraction(), 0x9abcdef0u);
    EXPECT_EQ(t.to_uint64(), 0x123456789abcdef0ULL);
    EXPECT_FALSE(t.empty());
    EXPECT_TRUE(ovo::time_tag().empty());
}

TEST(TimeTag, NowIsNearTheSystemClock)
{
    const auto before = std::chrono::system_clock::now();
    const ovo::time_tag t = ovo::time_tag::now();
    const auto after = std::chrono::system_clock::now();

    auto unix_seconds = [](std::chrono::system_clock::time_point p) {
        return std::chrono::duration<double>(p.time_since_epoch()).count();
    };
    // NTP era 0 (until 2036): Unix seconds = NTP seconds - 2208988800.
    const double tag_unix = double(t.seconds()) - 2208988800.0 + double(t.fraction()) / 4294967296.0;
    EXPECT_GE(tag_unix, unix_seconds(before) - 0.001);
    EXPECT_LE(tag_unix, unix_seconds(after) + 0.001);

    const ovo::time_tag later = ovo::time_tag::now();
    EXPECT_GE(ovo::time_tag::duration(t, later), 0.0);
}

} // namespace
