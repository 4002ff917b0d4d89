#include "dll_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

TEST(DllFilter, RateIsNominalAfterSetup)
{
    ovo::dll_filter dll;
    dll.setup(48000, 256, 0.008);
    EXPECT_EQ(dll.rate(), 48000.0);
    EXPECT_DOUBLE_EQ(dll.period(), 1.0 / 187.5);
}

TEST(DllFilter, IdealTimesKeepTheNominalRate)
{
    ovo::dll_filter dll;
    dll.setup(48000, 256, 0.008);
    const double period = 256.0 / 48000.0;
    for (int k = 1; k <= 20000; ++k)
    {
        dll.update(k * period);
        ASSERT_NEAR(dll.rate(), 48000.0, 1e-6) << "block " << k;
    }
    EXPECT_NEAR(dll.error(), 0.0, 1e-9); // rounding of t1 near 100 s only
}

// Uniform in [-1, 1) from the raw generator output, which the standard fixes, so the
// sequence is the same with every standard library.
double jitter(std::mt19937& gen) { return double(gen()) / 2147483648.0 - 1.0; }

TEST(DllFilter, JitteredTimesSettleOnTheTrueRate)
{
    // The remote clock runs 0.1 % fast (48048 Hz for a nominal 48000) and every callback time
    // jitters by up to +-1 ms (a fifth of the 5.3 ms block period). With a bandwidth of
    // 0.008 Hz the loop settles within tens of thousands of blocks; we look at blocks
    // 60000..100000 (about 2 min of audio).
    // - Each rate still carries the phase term b * e of the current jitter:
    //   b * 1 ms / T * rate = 3.8e-4 * 1e-3 / 5.33e-3 * 48048 = 3.4 Hz at most; bound 5 Hz.
    // - Their mean, and the rate of the smoothed period, are far closer (observed < 0.01 Hz
    //   and < 0.06 Hz); bounds 0.2 Hz and 0.5 Hz. The nominal rate is 48 Hz away.
    ovo::dll_filter dll;
    dll.setup(48000, 256, 0.008);
    const double true_period = 256.0 / 48048.0;
    std::mt19937 gen(12345);
    double worst = 0;
    double worst_period_rate = 0;
    double sum = 0;
    int count = 0;
    for (int k = 1; k <= 100000; ++k)
    {
        dll.update(k * true_period + 0.001 * jitter(gen));
        if (k > 60000)
        {
            worst = std::max(worst, std::fabs(dll.rate() - 48048.0));
            worst_period_rate = std::max(worst_period_rate, std::fabs(256.0 / dll.period() - 48048.0));
            sum += dll.rate();
            ++count;
        }
    }
    EXPECT_LT(worst, 5.0);
    EXPECT_LT(std::fabs(sum / count - 48048.0), 0.2);
    EXPECT_LT(worst_period_rate, 0.5);
}

TEST(DllFilter, WithoutAPeriodTheRateIsZero)
{
    ovo::dll_filter dll;
    EXPECT_EQ(dll.rate(), 0.0);
    dll.setup(0, 256, 0.008);
    EXPECT_EQ(dll.rate(), 0.0);
    dll.setup(std::numeric_limits<double>::quiet_NaN(), 256, 0.008);
    EXPECT_EQ(dll.rate(), 0.0);
    dll.setup(48000, 0, 0.008);
    EXPECT_EQ(dll.rate(), 0.0);
    EXPECT_FALSE(ovo::dll_filter::usable(dll.rate(), 48000));
}

TEST(DllFilter, BrokenClockReadingIsIgnored)
{
    ovo::dll_filter dll;
    dll.setup(48000, 256, 0.008);
    dll.update(std::numeric_limits<double>::quiet_NaN());
    dll.update(std::numeric_limits<double>::infinity());
    EXPECT_EQ(dll.rate(), 48000.0);
}

struct RateCase
{
    double measured;
    double nominal;
    bool usable;
};

class DllFilterUsableRate : public testing::TestWithParam<RateCase>
{
};

TEST_P(DllFilterUsableRate, NominalReplacesRatesOffByMoreThanTenPercent)
{
    const auto& c = GetParam();
    EXPECT_EQ(ovo::dll_filter::usable(c.measured, c.nominal), c.usable);
    const double chosen = ovo::dll_filter::usable_rate(c.measured, c.nominal);
    EXPECT_EQ(chosen, c.usable ? c.measured : c.nominal);
}

INSTANTIATE_TEST_SUITE_P(
    , DllFilterUsableRate,
    testing::Values(RateCase{48000, 48000, true},
                    RateCase{48048, 48000, true},
                    RateCase{52800, 48000, true},   // exactly +10 %
                    RateCase{43200, 48000, true},   // exactly -10 %
                    RateCase{52801, 48000, false},
                    RateCase{43199, 48000, false},
                    RateCase{0, 48000, false},
                    RateCase{-48000, 48000, false},
                    RateCase{std::numeric_limits<double>::quiet_NaN(), 48000, false},
                    RateCase{std::numeric_limits<double>::infinity(), 48000, false}));

} // namespace
