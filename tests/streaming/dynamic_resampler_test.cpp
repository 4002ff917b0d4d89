#include "dynamic_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(DynamicResampler, RingHoldsTwoAndAHalfBlocks)
{
    ovo::dynamic_resampler r;
    ASSERT_TRUE(r.setup(2, 256, 256));
    EXPECT_EQ(r.buffer_size(), 1280);
    EXPECT_EQ(r.write_available(), 1280);
    EXPECT_EQ(r.ratio(), 1.0);
    ASSERT_TRUE(r.setup(1, 64, 480));
    EXPECT_EQ(r.buffer_size(), 1200);
    // Odd block with two channels: 637 whole frames, never half a frame.
    ASSERT_TRUE(r.setup(2, 255, 100));
    EXPECT_EQ(r.buffer_size(), 1274);
}

TEST(DynamicResampler, RatioOneCopiesExactlyAcrossTheWrap)
{
    // Writes of 100 frames and reads of 77 frames do not divide the 640-frame ring, so the
    // copies wrap at ever different places.
    ovo::dynamic_resampler r;
    ASSERT_TRUE(r.setup(2, 256, 256));
    constexpr int nch = 2;
    std::vector<float> in(100 * nch), out(77 * nch);
    float next_in = 0, next_out = 0;
    int reads = 0;
    for (int round = 0; round < 300; ++round)
    {
        while (r.write_available() >= int32_t(in.size()))
        {
            for (auto& v : in)
                v = next_in++;
            ASSERT_EQ(r.write(in.data(), int32_t(in.size())), int32_t(in.size()));
        }
        while (r.read_available(int32_t(out.size())))
        {
            ASSERT_TRUE(r.read(out.data(), int32_t(out.size())));
            for (float v : out)
                ASSERT_EQ(v, next_out++) << "read " << reads;
            ++reads;
        }
    }
    EXPECT_GT(next_out, 20000.0f); // many wraps of the 1280-sample ring
}

struct RatioCase
{
    double outrate;
    double inrate;
};

class DynamicResamplerSine : public testing::TestWithParam<RatioCase>
{
};

TEST_P(DynamicResamplerSine, FollowsTheIdealResampledSine)
{
    // A 1 kHz sine at 48 kHz (channel 0, amplitude 1) and a cosine (channel 1, amplitude 0.5)
    // go in as 256-frame blocks and come out as 256-frame blocks, the way a sink feeds and
    // drains it. Output frame j lies at input frame j / ratio, so the ideal output is the
    // sine at that time. Linear interpolation of a sine of amplitude A errs by at most
    // (2 pi f / fs)^2 / 8 * A = (2 pi / 48)^2 / 8 = 0.00214 * A; float storage adds ~1e-7.
    // Bound: 0.003 * A.
    const auto& c = GetParam();
    constexpr int nch = 2;
    constexpr int frames = 256;
    constexpr double fs = 48000.0, f = 1000.0;
    constexpr double two_pi = 6.283185307179586;
    ovo::dynamic_resampler r;
    ASSERT_TRUE(r.setup(nch, frames, frames));
    ASSERT_TRUE(r.set_ratio(c.outrate, c.inrate));
    const double step = 1.0 / r.ratio();

    std::vector<float> in(frames * nch), out(frames * nch);
    long written = 0; // input frames
    long produced = 0; // output frames
    double worst0 = 0, worst1 = 0;
    for (int block = 0; block < 2000; ++block)
    {
        while (!r.read_available(frames * nch) && r.write_available() >= frames * nch)
        {
            for (int i = 0; i < frames; ++i, ++written)
            {
                const double phase = two_pi * f * double(written) / fs;
                in[i * nch] = float(std::sin(phase));
                in[i * nch + 1] = float(0.5 * std::cos(phase));
            }
            ASSERT_EQ(r.write(in.data(), frames * nch), frames * nch);
        }
        ASSERT_TRUE(r.read(out.data(), frames * nch)) << "block " << block;
        for (int i = 0; i < frames; ++i, ++produced)
        {
            const double phase = two_pi * f * (double(produced) * step) / fs;
            worst0 = std::max(worst0, std::fabs(out[i * nch] - std::sin(phase)));
            worst1 = std::max(worst1, std::fabs(out[i * nch + 1] - 0.5 * std::cos(phase)));
        }
    }
    EXPECT_LT(worst0, 0.003);
    EXPECT_LT(worst1, 0.003 * 0.5);
    // Consumption follows the ratio: input used = output / ratio (within one block).
    EXPECT_NEAR(double(written) - r.balance() / nch, double(produced) * step, 1e-6 * produced);
}

INSTANTIATE_TEST_SUITE_P(, DynamicResamplerSine,
                         testing::Values(RatioCase{48048, 48000},   // ratio 1.001
                                         RatioCase{48000, 48048})); // ratio 1 / 1.001

TEST(DynamicResampler, NeverInterpolatesTowardsUnwrittenFrames)
{
    // At ratio 1.25 four input frames admit five output frames at input positions 0, 0.8,
    // 1.6, 2.4 and 3.2; the last one's right neighbour (frame 4) is not written yet and still
    // holds an old value from the previous pass through the ring. It must not leak out.
    ovo::dynamic_resampler r;
    ASSERT_TRUE(r.setup(1, 4, 4)); // 10 frames
    std::vector<float> old(10, 1000.0f), out(10);
    ASSERT_EQ(r.write(old.data(), 10), 10);
    ASSERT_TRUE(r.read(out.data(), 10));

    ASSERT_TRUE(r.set_ratio(1.25, 1.0));
    const float ramp[4] = {1, 2, 3, 4};
    ASSERT_EQ(r.write(ramp, 4), 4);
    ASSERT_TRUE(r.read_available(5));
    ASSERT_TRUE(r.read(out.data(), 5));
    const float expected[5] = {1.0f, 1.8f, 2.6f, 3.4f, 4.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-5) << i;
}

TEST(DynamicResampler, AvailabilityFollowsBalanceAndRatio)
{
    ovo::dynamic_resampler r;
    ASSERT_TRUE(r.setup(1, 100, 100)); // 250 samples
    std::vector<float> in(250, 1.0f), out(250);

    EXPECT_EQ(r.write(in.data(), 100), 100);
    EXPECT_EQ(r.write_available(), 150);
    ASSERT_TRUE(r.set_ratio(96000, 48000)); // 2 outputs per input
    EXPECT_TRUE(r.read_available(200));
    EXPECT_FALSE(r.read_available(201));
    ASSERT_TRUE(r.read(out.data(), 120));
    EXPECT_DOUBLE_EQ(r.balance(), 40.0);
    EXPECT_EQ(r.write_available(), 210);

    ASSERT_TRUE(r.set_ratio(24000, 48000)); // 2 inputs per output
    EXPECT_TRUE(r.read_available(20));
    EXPECT_FALSE(r.read_available(21));
    ASSERT_TRUE(r.read(out.data(), 20));
    EXPECT_DOUBLE_EQ(r.balance(), 0.0);
    EXPECT_EQ(r.write_available(), 250);
}

TEST(DynamicResampler, OverlongWritesAndReadsStayInBounds)
{
    ovo::dynamic_resampler r;
    ASSERT_TRUE(r.setup(2, 100, 100)); // 500 samples
    std::vector<float> in(1000, 1.0f);
    EXPECT_EQ(r.write(in.data(), 1000), 500); // only what fits
    EXPECT_EQ(r.write_available(), 0);
    EXPECT_EQ(r.write(in.data(), 10), 0);
    EXPECT_EQ(r.write(in.data(), -5), 0);

    std::vector<float> out(1000, 9.0f);
    EXPECT_FALSE(r.read(out.data(), 1000)); // more than the ring holds
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[999], 0.0f);
    EXPECT_DOUBLE_EQ(r.balance(), 500.0); // nothing consumed
    EXPECT_FALSE(r.read(out.data(), 3)); // not a whole number of stereo frames
    EXPECT_FALSE(r.read(out.data(), -2));
    EXPECT_TRUE(r.read(out.data(), 500));
    EXPECT_EQ(out[499], 1.0f);
}

TEST(DynamicResampler, HostileRatesKeepThePreviousRatio)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double outrate, inrate;
    };
    ovo::dynamic_resampler r;
    ASSERT_TRUE(r.setup(1, 64, 64));
    ASSERT_TRUE(r.set_ratio(48000, 44100));
    const double ratio = r.ratio();
    EXPECT_DOUBLE_EQ(ratio, 48000.0 / 44100.0);
    for (const Case c : {Case{nan, 48000}, Case{48000, nan}, Case{0, 48000}, Case{48000, 0},
                         Case{-48000, 48000}, Case{inf, 48000}, Case{48000, inf}, Case{1e308, 1e-308},
                         Case{1e-308, 1e308}})
    {
        EXPECT_FALSE(r.set_ratio(c.outrate, c.inrate)) << c.outrate << " / " << c.inrate;
        EXPECT_EQ(r.ratio(), ratio);
    }
    EXPECT_TRUE(r.set_ratio(44100, 44100));
    EXPECT_EQ(r.ratio(), 1.0);
}

TEST(DynamicResampler, HostileSetupLeavesNoRing)
{
    struct Case
    {
        int32_t nchannels, inblock, outblock;
    };
    for (const Case c : {Case{0, 256, 256}, Case{-1, 256, 256}, Case{256, 256, 256}, Case{2, 0, 256},
                         Case{2, 256, -4}, Case{64, 1 << 20, 256}, Case{1, INT32_MAX, INT32_MAX}})
    {
        ovo::dynamic_resampler r;
        EXPECT_FALSE(r.setup(c.nchannels, c.inblock, c.outblock)) << c.nchannels << " " << c.inblock;
        EXPECT_EQ(r.buffer_size(), 0);
        EXPECT_EQ(r.write_available(), 0);
        float sample = 1.0f;
        EXPECT_EQ(r.write(&sample, 1), 0);
        EXPECT_FALSE(r.read_available(1));
        EXPECT_FALSE(r.read(&sample, 1));
    }
}

} // namespace
