#include "timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

ovo::time_tag tag(uint32_t seconds, uint32_t fraction) { return ovo::time_tag(seconds, fraction); }

TEST(Timer, FirstUpdateAfterResetAddsNothingThenDifferencesAccumulate)
{
    ovo::timer t;
    EXPECT_FALSE(t.update(tag(100, 0x80000000u)));
    EXPECT_EQ(t.get_elapsed(), 0.0);
    EXPECT_EQ(t.get_last(), tag(100, 0x80000000u));

    EXPECT_TRUE(t.update(tag(101, 0x40000000u))); // +0.75 s across a second boundary
    EXPECT_DOUBLE_EQ(t.get_elapsed(), 0.75);
    EXPECT_TRUE(t.update(tag(101, 0xC0000000u))); // +0.5 s
    EXPECT_DOUBLE_EQ(t.get_elapsed(), 1.25);

    t.reset();
    EXPECT_EQ(t.get_elapsed(), 0.0);
    EXPECT_TRUE(t.get_last().empty());
    EXPECT_FALSE(t.update(tag(500, 0)));
    EXPECT_EQ(t.get_elapsed(), 0.0);
    EXPECT_TRUE(t.update(tag(500, 0x40000000u)));
    EXPECT_DOUBLE_EQ(t.get_elapsed(), 0.25);
}

TEST(Timer, ResetFromAnotherThreadWhileUpdating)
{
    // The audio thread updates with a steady clock while the control thread resets; after
    // every reset elapsed restarts, and it never exceeds the time that was fed.
    ovo::timer t;
    constexpr int updates = 200000;
    constexpr double step = 1.0 / 1024.0; // exact in binary: sums have no rounding
    std::atomic<bool> done{false};
    std::atomic<int> resets{0};

    std::thread control([&] {
        while (!done.load())
        {
            t.reset();
            resets.fetch_add(1);
            std::this_thread::yield();
        }
    });

    int firsts = 0;
    for (int i = 1; i <= updates; ++i)
    {
        const uint64_t value = (uint64_t(1000) << 32) + uint64_t(i) * (uint64_t(1) << 22); // i/1024 s
        if (!t.update(ovo::time_tag(value)))
            ++firsts;
        const double e = t.get_elapsed();
        ASSERT_GE(e, 0.0);
        ASSERT_LE(e, (i - 1) * step);
    }
    done.store(true);
    control.join();
    EXPECT_GE(firsts, 1);
    EXPECT_LE(firsts, resets.load() + 1);
}

} // namespace
