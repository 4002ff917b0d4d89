// TeskAudio::PlateReverb: settings, the size change by flag, and bad input.
#include "PlateReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The fixed default seed makes each call of the same length return the same samples. nextFloat()
// lies in 0 to 1, so times 2 minus 1 gives -1 to 1. One generator fills channel 0 first and then
// channel 1, so the channels differ.
juce::AudioBuffer<float> noise (int samples, int seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return b;
}

juce::AudioBuffer<float> silence (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    // A new AudioBuffer does not zero its memory, so the clear is what makes this silence.
    b.clear();
    return b;
}

/** A plate prepared as the engine prepares it at 48 kHz, fully wet, no pre-delay. */
struct PreparedPlate
{
    PreparedPlate()
    {
        plate.setSampleRate (48000.0f);
        plate.setControlRate (48);
        plate.setMix (1.0f);
        plate.setGain (1.0f);
        plate.setDecay (0.9f);
        plate.setSize (0.8f);
        plate.setPreDelay (0.0f);
        // Comes after the setters. Tests that change the mix or pre-delay call reset() again
        // before processing; the size test leaves it out on purpose.
        plate.reset();
    }
    TeskAudio::PlateReverb plate;
};
} // namespace

TEST (PlateReverb, SettingsAreLimitedAndNotANumberIsIgnored)
{
    TeskAudio::PlateReverb plate;
    plate.setGain (0.3f);
    plate.setGain (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (plate.getGain(), 0.3f);
    plate.setMix (7.0f);
    EXPECT_EQ (plate.getMix(), 1.0f);
    plate.setDecay (-1.0f);
    EXPECT_EQ (plate.getDecay(), 0.0f);
    // Infinity is not clamped to the upper limit as 7.0 was for the mix: a plate whose size was
    // never set has to read 0.5.
    plate.setSize (std::numeric_limits<float>::infinity());
    EXPECT_EQ (plate.getSize(), 0.5f);
    plate.setControlRate (0);
    EXPECT_EQ (plate.getControlRate(), 1);
}

TEST (PlateReverb, MixZeroPassesTheInputAndNoLinesGiveTheDryPart)
{
    TeskAudio::PlateReverb unprepared;
    // Without setSampleRate() only the dry share comes out: 1 - 0.25 = 0.75 of the input.
    unprepared.setMix (0.25f);
    auto b = noise (256);
    const auto original = b;
    unprepared.process (b, 256);
    EXPECT_NEAR (b.getSample (0, 10), 0.75f * original.getSample (0, 10), 1e-6f);

    PreparedPlate prepared;
    prepared.plate.setMix (0.0f);
    prepared.plate.reset();
    auto d = noise (512);
    const auto dry = d;
    prepared.plate.process (d, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (d.getSample (1, i), dry.getSample (1, i));
}

TEST (PlateReverb, ASizeChangeArrivesByFlagAndStartsAnEmptyRoom)
{
    PreparedPlate p;
    auto b = noise (4800);
    p.plate.process (b, 4800);

    // The tail rings on into silence...
    auto tail = silence (4800);
    p.plate.process (tail, 4800);
    EXPECT_GT (tail.getMagnitude (0, 4800), 1e-3f);

    // ...until a new size: the next block re-dimensions and clears the tank.
    p.plate.setSize (0.3f);
    // The getter shows the new size at once, before a block has run.
    EXPECT_EQ (p.plate.getSize(), 0.3f);
    auto after = silence (4800);
    p.plate.process (after, 4800);
    EXPECT_EQ (after.getMagnitude (0, 4800), 0.0f);   // both channels
}

TEST (PlateReverb, PreDelayHoldsTheReverbBack)
{
    PreparedPlate p;
    p.plate.setPreDelay (0.5f);   // 100 ms
    p.plate.reset();
    juce::AudioBuffer<float> b (2, 9600);
    b.clear();
    // At full wet there is no dry part, so a single impulse keeps the output at zero until the
    // reverb itself arrives.
    b.setSample (0, 0, 1.0f);
    p.plate.process (b, 9600);
    // 100 ms at 48 kHz is 4800 samples. This covers samples 0 to 4798, the next check 4800 to
    // 9599.
    EXPECT_EQ (b.getMagnitude (0, 4799), 0.0f);
    EXPECT_GT (b.getMagnitude (4800, 4800), 0.0f);
}

TEST (PlateReverb, NotANumberInTheInputNeverReachesTheTank)
{
    PreparedPlate p;
    auto b = noise (1024);
    b.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 200, std::numeric_limits<float>::infinity());
    p.plate.process (b, 1024);
    // One second of silence lets a bad value circulating in the tank come back out.
    auto tail = silence (48000);
    p.plate.process (tail, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            ASSERT_TRUE (std::isfinite (tail.getSample (c, i)));
    // A plate that had simply gone silent would pass the loop above, so some tail is required too.
    EXPECT_GT (tail.getMagnitude (0, 48000), 0.0f);
}

TEST (PlateReverb, OneChannelBufferIsProcessedInPlace)
{
    PreparedPlate p;
    juce::AudioBuffer<float> mono (1, 2000);
    mono.clear();
    mono.setSample (0, 0, 1.0f);
    p.plate.process (mono, 2000);
    EXPECT_GT (mono.getMagnitude (0, 2000), 0.0f);
}

TEST (PlateReverb, RatesAreBoundedAndLinesReusedForALowerRate)
{
    TeskAudio::PlateReverb plate;
    plate.setSampleRate (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (plate.getSampleRate(), 48000.0f);
    // Above the range the rate is held at 384000, whereas NaN left a new plate at 48000.
    plate.setSampleRate (1.0e9f);
    EXPECT_EQ (plate.getSampleRate(), 384000.0f);
    plate.setSampleRate (44100.0f);
    auto b = noise (4410);
    plate.process (b, 4410);
    EXPECT_GT (b.getMagnitude (0, 4410), 0.0f);
}
