// TeskAudio::ZitaReverb: its control map, controls by flag, and its sizing up to 192 kHz.
#include "ZitaReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using Control = TeskAudio::ZitaReverb::Control;

TEST (ZitaReverb, MapHoldsEveryControlUnderItsPath)
{
    TeskAudio::ZitaReverb zita;
    const auto& map = zita.getControlMap();

    std::set<std::string> paths;
    // Collecting the addresses in a set makes the comparison independent of the order in which the
    // map lists them.
    for (int i = 0; i < map.getParamsCount(); ++i)
        paths.insert (map.getParamAddress (i));

    const std::set<std::string> expected = {
        "/Zita_Rev1/Input/In_Delay",
        "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/LF_X",
        "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Low_RT60",
        "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Mid_RT60",
        "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/HF_Damping",
        "/Zita_Rev1/Output/Dry/Wet_Mix",
        "/Zita_Rev1/Output/Level",
    };
    EXPECT_EQ (paths, expected);

    // The cast relies on the Control values running from 0 to numControls - 1 without gaps; a path
    // that differs from the map's own spelling gives a null zone here.
    for (int i = 0; i < TeskAudio::ZitaReverb::numControls; ++i)
        EXPECT_NE (map.getZone (TeskAudio::ZitaReverb::getControlPath ((Control) i)), nullptr) << i;
}

TEST (ZitaReverb, ControlsReachTheReverbAtTheNextBlockOrPreparation)
{
    TeskAudio::ZitaReverb zita;
    const auto& map = zita.getControlMap();
    const char* level = TeskAudio::ZitaReverb::getControlPath (Control::outputLevel);
    EXPECT_EQ (zita.getControl (Control::outputLevel), -20.0f);   // the generated default

    zita.setControl (Control::outputLevel, 3.0f);
    zita.setControl (Control::outputLevel, std::numeric_limits<float>::quiet_NaN());   // ignored
    EXPECT_EQ (zita.getControl (Control::outputLevel), 3.0f);
    // The set value is only pending: getControl already answers 3, while the map still holds -20
    // until process or prepare hands it over.
    EXPECT_EQ (map.getParamValue (level), -20.0f);

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    zita.process (b, 64);
    EXPECT_EQ (map.getParamValue (level), 3.0f);

    // A preparation keeps what was set (the generated defaults come back, then the values).
    zita.setControl (Control::lowRt60, 7.0f);
    // No block runs between setting lowRt60 and this call, so the 7 read below can only have
    // arrived through prepare.
    zita.prepare (44100);
    EXPECT_EQ (map.getParamValue (TeskAudio::ZitaReverb::getControlPath (Control::lowRt60)), 7.0f);
    EXPECT_EQ (map.getParamValue (level), 3.0f);
}

TEST (ZitaReverb, PreDelayIsRightAtEveryRateUpTo192k)
{
    for (int rate : { 44100, 48000, 96000, 192000 })
    {
        TeskAudio::ZitaReverb zita;
        zita.setControl (Control::inDelay, 100.0f);
        // The mix must carry no dry signal, or the impulse itself would come out at sample 0 and
        // be taken for the first echo.
        zita.setControl (Control::dryWetMix, -1.0f);
        zita.setControl (Control::outputLevel, 0.0f);
        zita.prepare (rate);

        // 250 ms, long enough to hold the latest onset accepted below, which is 150 ms.
        const int length = rate / 4;
        juce::AudioBuffer<float> b (2, length);
        b.clear();
        b.setSample (0, 0, 1.0f);
        zita.process (b, length);

        // Stays -1 if the output is silent, which then fails the lower bound below.
        int first = -1;
        for (int i = 0; i < length && first < 0; ++i)
            if (std::abs (b.getSample (0, i)) > 1e-9f || std::abs (b.getSample (1, i)) > 1e-9f)
                first = i;

        // 100 ms of input delay, then the network's shortest path (at least a few ms).
        EXPECT_GE (first, rate / 10) << rate;
        // At 44100 Hz the onset must lie in samples 4410 to 6614, at 192000 Hz in 19200 to 28799.
        EXPECT_LT (first, rate / 10 + rate / 20) << rate;
    }
}

TEST (ZitaReverb, ClearEndsTheTailAndKeepsTheControls)
{
    TeskAudio::ZitaReverb zita;
    zita.setControl (Control::dryWetMix, -1.0f);
    zita.setControl (Control::outputLevel, 0.0f);
    // Without input delay the tail starts inside the 100 ms block processed below.
    zita.setControl (Control::inDelay, 0.0f);
    zita.prepare (48000);

    juce::AudioBuffer<float> b (2, 4800);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    zita.process (b, 4800);
    // Shows that there is a tail to end; otherwise the silence check after clear would prove
    // nothing.
    EXPECT_GT (b.getMagnitude (0, 4800), 0.0f);

    zita.clear();
    // process works in place, so the buffer still holds the tail and must be emptied to give
    // silent input.
    b.clear();
    zita.process (b, 4800);
    EXPECT_LT (b.getMagnitude (0, 4800), 1e-12f);   // the network keeps a 1e-20 floor against denormals
    EXPECT_EQ (zita.getControlMap().getParamValue (TeskAudio::ZitaReverb::getControlPath (Control::dryWetMix)), -1.0f);
}
