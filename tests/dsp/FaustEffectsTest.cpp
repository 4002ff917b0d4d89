// The generated compressor and expander, and the equaliser as the channel groups run it
// (TeskAudio::ParametricEq over its two generated classes), driven through our UI map.
#include "DspTestHelpers.h"

#include "MapUI.h"
#include "faustCompressor.h"
#include "faustExpander.h"
#include "ParametricEq.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TeskAudio::MapUI;

namespace
{

// Joins an effect to the map that reaches its controls by path. buildUserInterface hands the map
// the addresses of the effect's own control variables, so a copied Prepared would have a map that
// still points into the first one; build it where it is used.
template <typename Effect>
struct Prepared
{
    explicit Prepared (int rate)
    {
        // init puts the controls back to their initial values, so it runs before any set; calling
        // it again later would undo them.
        effect.init (rate);
        effect.buildUserInterface (&map);
    }

    // A fatal assertion leaves only the function it stands in. After an unknown path the test is
    // marked as failed but goes on, with the control at its former value.
    void set (const std::string& path, float value) { ASSERT_TRUE (map.setParamValue (path, value)) << path; }
    float get (const std::string& path) const       { return map.getParamValue (path); }

    Effect effect;
    MapUI map;
};

/** Runs a stereo effect over the same signal on both channels, in place. */
template <typename Effect>
std::vector<float> runStereo (Effect& fx, std::vector<float> signal)
{
    // Processing is in place, so the second channel needs storage of its own. Only the first
    // channel is returned.
    auto other = signal;
    float* io[2] = { signal.data(), other.data() };
    fx.compute ((int) signal.size(), io, io);
    return signal;
}

// Takes the base class, so the call goes through the virtual compute. The filter state stays in
// eq: a second run on the same object continues from the first.
std::vector<float> runMono (faustdsp& eq, std::vector<float> signal)
{
    float* io[1] = { signal.data() };
    eq.compute ((int) signal.size(), io, io);
    return signal;
}

// A constant input makes the gain readable from a single sample, as output divided by level.
std::vector<float> dc (float level, int n) { return std::vector<float> ((size_t) n, level); }

} // namespace

//==============================================================================
TEST (FaustEffects, ControlsAreRegisteredUnderThePathsTheOwnersUse)
{
    struct Row { std::string name; std::vector<std::string> paths; };

    Prepared<faustCompressor> c (48000);
    Prepared<faustExpander> e (48000);
    Prepared<TeskAudio::ParametricEq> q (48000);

    // The order within each list matters: the paths are compared by index with the order in which
    // the effect registers its controls.
    const Row rows[] = {
        { "compressor", { "/compressor/attack", "/compressor/knee", "/compressor/makeup_gain",
                          "/compressor/outgain", "/compressor/ratio", "/compressor/release",
                          "/compressor/threshold" } },
        { "expander", { "/expander/attack", "/expander/gain", "/expander/knee", "/expander/ratio",
                        "/expander/release", "/expander/threshold" } },
        { "equaliser", { "/parametric_eq/low_shelf/gain", "/parametric_eq/low_shelf/transition_freq",
                         "/parametric_eq/para1/peak_gain", "/parametric_eq/para1/peak_frequency",
                         "/parametric_eq/para1/peak_q", "/parametric_eq/para2/peak_gain",
                         "/parametric_eq/para2/peak_frequency", "/parametric_eq/para2/peak_q",
                         "/parametric_eq/high_shelf/gain", "/parametric_eq/high_shelf/transition_freq" } },
    };
    // Same order as rows, since r indexes both arrays.
    const MapUI* maps[] = { &c.map, &e.map, &q.map };

    for (size_t r = 0; r < std::size (rows); ++r)
    {
        const auto& map = *maps[r];
        // Fatal, because the loop below uses the map's count to index the expected paths and would
        // run past their end if the effect had more controls. With equal counts, the comparison by
        // index also rules out missing and extra controls.
        ASSERT_EQ (map.getParamsCount(), (int) rows[r].paths.size()) << rows[r].name;
        for (int i = 0; i < map.getParamsCount(); ++i)
        {
            EXPECT_EQ (map.getParamAddress (i), rows[r].paths[(size_t) i]) << rows[r].name;
            EXPECT_NE (map.getZone (rows[r].paths[(size_t) i]), nullptr) << rows[r].name;
        }
    }

    // A path the effect does not define is ignored.
    EXPECT_FALSE (c.map.setParamValue ("/compressor/no_such_control", 1.0f));
    // A map knows only the effect that filled it, so another effect's path finds no zone.
    EXPECT_EQ (c.map.getZone ("/expander/threshold"), nullptr);
    // Initial values as registered.
    EXPECT_FLOAT_EQ (c.get ("/compressor/threshold"), -20.0f);
    EXPECT_FLOAT_EQ (e.get ("/expander/threshold"), -40.0f);
    EXPECT_FLOAT_EQ (q.get ("/parametric_eq/para2/peak_q"), 40.0f);
}

// buildPath joins the groups and the label with slashes and turns each space into an underscore.
// Upper case, hyphens, dots and brackets stay as they are, so a path literal has to spell them
// exactly as the effect does.
TEST (FaustEffects, PathsReplaceSpacesOnly)
{
    EXPECT_EQ (MapUI::buildPath ({ "parametric eq", "low shelf" }, "transition freq"),
               "/parametric_eq/low_shelf/transition_freq");
    EXPECT_EQ (MapUI::buildPath ({ "Zita Rev1", "Output" }, "Level"), "/Zita_Rev1/Output/Level");
    EXPECT_EQ (MapUI::buildPath ({ "a-b", "c.d" }, "e(f)"), "/a-b/c.d/e(f)");
}

TEST (FaustEffects, RatesOfChannelsThatDoNotExistAreMinusOne)
{
    faustCompressor c;
    TeskAudio::ParametricEq q;
    faustdsp* compressor = &c;
    faustdsp* eq = &q;

    // Channels count from 0. The compressor has two, so 2 is the first one outside; the equaliser
    // has one, so 1 already is. A negative channel gives -1 as well.
    EXPECT_EQ (compressor->getInputRate (0), 1);
    EXPECT_EQ (compressor->getInputRate (1), 1);
    EXPECT_EQ (compressor->getInputRate (2), -1);
    EXPECT_EQ (compressor->getOutputRate (2), -1);
    EXPECT_EQ (eq->getInputRate (0), 1);
    EXPECT_EQ (eq->getInputRate (1), -1);
    EXPECT_EQ (eq->getOutputRate (-1), -1);
}

TEST (FaustEffects, SampleRatesOutsideTheSupportedRangeUseItsLimits)
{
    // The same samples go into every run, whatever rate the effect is told. Differences in the
    // output can then come only from the constants the effect derives from its rate.
    const auto input = dsptest::sine (3000.0, 48000.0, 4000);

    // The equaliser's constants: 384 kHz computes as 192 kHz.
    auto eqOutput = [&] (int rate, int* reported)
    {
        Prepared<TeskAudio::ParametricEq> q (rate);
        // With its gains at 0 dB the equaliser keeps the magnitude at any rate. A raised peak and
        // a lowered shelf make the output depend on the rate.
        q.set ("/parametric_eq/para1/peak_gain", 12.0f);
        q.set ("/parametric_eq/high_shelf/gain", -6.0f);
        *reported = q.effect.getSampleRate();
        return runMono (q.effect, input);
    };

    int reported = -1;
    const auto at384k = eqOutput (384000, &reported);
    // The effect reports the rate it was given, not the limit it computes with.
    EXPECT_EQ (reported, 384000);
    const auto at192k = eqOutput (192000, &reported);
    EXPECT_EQ (at384k, at192k);
    // 96 kHz lies inside the range and must differ; without this check the equality above would
    // also hold for an equaliser that ignored its rate.
    EXPECT_NE (at192k, eqOutput (96000, &reported));

    // The compressor's: 0 computes as 1 (a sample period of one second).
    auto compressorOutput = [&] (int rate, int* reportedRate)
    {
        Prepared<faustCompressor> c (rate);
        // The input peaks at 0.5, about -6 dB, well above this threshold, so the compressor is at
        // work. The attack time then brings the sample period into the result.
        c.set ("/compressor/threshold", -30.0f);
        c.set ("/compressor/attack", 2.0f);
        *reportedRate = c.effect.getSampleRate();
        return runStereo (c.effect, input);
    };

    const auto at0 = compressorOutput (0, &reported);
    EXPECT_EQ (reported, 0);
    EXPECT_EQ (at0, compressorOutput (1, &reported));
    EXPECT_NE (at0, compressorOutput (48000, &reported));
}

//==============================================================================
TEST (FaustCompressor, ReducesGainAtGivenLevels)
{
    struct Row { const char* name; float knee; float ratio; float levelDb; float expectedReductionDb; };
    // The reductions follow from over = level - (threshold - knee), p = over / (knee + 0.001)
    // limited to 0..1, r = 1 + p (ratio - 1) and reduction = over (1 - r) / r. At -21 dB: over =
    // 2, p = 2 / 3.001 = 0.6664, r = 2.9993, which gives -1.3332 dB. At -10 dB with the soft knee:
    // over = 13, p = 1, r = 4, which gives -9.75 dB.
    const Row rows[] = {
        { "below threshold minus knee", 3.0f, 4.0f, -30.0f, 0.0f },
        { "inside the soft knee",       3.0f, 4.0f, -21.0f, -1.333185f },
        { "above, soft knee",           3.0f, 4.0f, -10.0f, -9.75f },
        { "above, hard knee",           0.0f, 4.0f, -10.0f, -7.5f },
        { "full scale at 20:1",         0.0f, 20.0f, 0.0f, -19.0f },
    };

    for (const auto& r : rows)
    {
        // A new compressor for each row, so no envelope is carried over from the row before.
        Prepared<faustCompressor> c (48000);
        c.set ("/compressor/threshold", -20.0f);
        c.set ("/compressor/knee", r.knee);
        c.set ("/compressor/ratio", r.ratio);
        // With no attack or release time the gain follows the level at once, and the last of 4800
        // samples shows the static curve.
        c.set ("/compressor/attack", 0.0f);
        c.set ("/compressor/release", 0.0f);

        const float level = std::pow (10.0f, r.levelDb / 20.0f);
        const auto out = runStereo (c.effect, dc (level, 4800));

        // The meter and the signal are checked separately: the first tells what the compressor
        // reports, the second what it applied.
        EXPECT_NEAR (c.get ("/compressor/outgain"), r.expectedReductionDb, 0.002f) << r.name;
        EXPECT_NEAR (dsptest::toDb (out.back() / level), r.expectedReductionDb, 0.002) << r.name;
    }
}

TEST (FaustCompressor, RatioOneLeavesTheSignalUnchanged)
{
    Prepared<faustCompressor> c (48000);
    c.set ("/compressor/ratio", 1.0f);
    // A threshold this low puts nearly all of the noise above it, so it is the ratio, not a low
    // level, that keeps the gain at 0 dB.
    c.set ("/compressor/threshold", -60.0f);

    juce::Random random (7);
    std::vector<float> noise (9000);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    // Compared exactly, without a tolerance: the gain has to be exactly 1 at every sample.
    EXPECT_EQ (runStereo (c.effect, noise), noise);
    EXPECT_EQ (c.get ("/compressor/outgain"), 0.0f);
}

TEST (FaustCompressor, MakeupGainGlidesWithTheSameTimeConstantAtEveryRate)
{
    // The glide is counted in samples, not seconds: 1000 samples are about 22.7 ms at 44.1 kHz and
    // 10.4 ms at 96 kHz, and both must reach 3.79 dB.
    for (int rate : { 44100, 96000 })
    {
        Prepared<faustCompressor> c (rate);
        c.set ("/compressor/threshold", 10.0f);   // no reduction at -20 dB
        c.set ("/compressor/makeup_gain", 6.0f);

        const float level = 0.1f;
        const auto out = runStereo (c.effect, dc (level, 20000));

        // s[n] = 6 (1 - 0.999^(n+1)) dB: 1000 samples give 63 % of the way at any rate.
        const double expectedAt999 = 6.0 * (1.0 - std::pow (0.999, 1000.0));
        EXPECT_NEAR (dsptest::toDb (out[999] / level), expectedAt999, 0.01) << rate;
        EXPECT_NEAR (dsptest::toDb (out.back() / level), 6.0, 0.001) << rate;
    }
}

//==============================================================================
TEST (FaustExpander, DefaultsLeaveLoudLevelsAndLowerQuietOnes)
{
    struct Row { float levelDb; float expectedChangeDb; };
    // With the initial threshold of -40 dB and a knee of 3 dB, expansion starts at -37 dB. At -30
    // dB nothing changes. At -50 dB, under = 13 and w has reached its limit of 1, so the full 13
    // dB come off.
    const Row rows[] = { { -30.0f, 0.0f }, { -50.0f, -13.0f }, { -38.0f, -1.0f / 3.001f } };

    for (const auto& r : rows)
    {
        Prepared<faustExpander> e (48000);
        const float level = std::pow (10.0f, r.levelDb / 20.0f);
        // The attack and release keep their initial values here, so the level gets a full second
        // to settle before the last sample is read.
        const auto out = runStereo (e.effect, dc (level, 48000));

        // -38 dB sits inside the knee: under = 1, w = 1 / 3.001, reduction = -w.
        EXPECT_NEAR (dsptest::toDb (out.back() / level), r.expectedChangeDb, 0.01) << r.levelDb;
        EXPECT_NEAR (e.get ("/expander/gain"), r.expectedChangeDb, 0.01) << r.levelDb;
    }
}

TEST (FaustExpander, SilenceStaysSilentAndDefined)
{
    // Zero has no finite level in dB. An unlimited logarithm would give minus infinity, and at
    // ratio 1, where the slope is 0, the product would be NaN.
    for (float ratio : { 1.0f, 2.0f, 20.0f })
    {
        Prepared<faustExpander> e (48000);
        e.set ("/expander/ratio", ratio);
        const auto out = runStereo (e.effect, dc (0.0f, 2048));

        for (float x : out)
            ASSERT_EQ (x, 0.0f) << ratio;
        EXPECT_TRUE (std::isfinite (e.get ("/expander/gain"))) << ratio;
        if (ratio == 1.0f)
            EXPECT_EQ (e.get ("/expander/gain"), 0.0f);
    }
}

//==============================================================================
namespace
{

/** Level change in dB of a sine through the equaliser, measured after the controls settled. */
double eqGainDb (Prepared<TeskAudio::ParametricEq>& q, double frequency, int rate = 48000)
{
    // The smoothed controls settle in about 10000 samples, so 30000 leave a wide margin. At 48 kHz
    // the window is one second and holds whole cycles of any frequency in whole Hz, which keeps
    // the RMS free of a cut-off cycle.
    const int settle = 30000, measure = 48000;
    const auto input = dsptest::sine (frequency, rate, settle + measure);
    const auto out = runMono (q.effect, input);
    return dsptest::toDb (dsptest::rms (out.data() + settle, measure)
                          / dsptest::rms (input.data() + settle, measure));
}

} // namespace

// Frequencies and Qs are moved while the gains stay at their initial values, so none of these
// controls may colour the sound alone. Levels are compared rather than samples because a flat band
// may still shift the phase.
TEST (FaustParametricEQ, FlatSettingsKeepTheMagnitudeAtEveryFrequency)
{
    for (double f : { 20.0, 60.0, 90.0, 360.0, 1000.0, 5000.0, 10000.0, 20000.0 })
    {
        Prepared<TeskAudio::ParametricEq> q (48000);
        q.set ("/parametric_eq/low_shelf/transition_freq", 60.0f);
        q.set ("/parametric_eq/para1/peak_frequency", 90.0f);
        q.set ("/parametric_eq/para1/peak_q", 1.5f);
        q.set ("/parametric_eq/para2/peak_frequency", 360.0f);
        q.set ("/parametric_eq/para2/peak_q", 4.0f);
        q.set ("/parametric_eq/high_shelf/transition_freq", 10000.0f);

        EXPECT_NEAR (eqGainDb (q, f), 0.0, 0.01) << f << " Hz";
    }
}

TEST (FaustParametricEQ, EachBandReachesItsGainAtItsCentre)
{
    struct Row { const char* band; const char* gainPath; const char* freqPath; float gainDb; float freq;
                 double testFreq; double tolerance; };
    // Peaks are measured at their centre. A shelf only approaches its gain away from the
    // transition, so the shelves are measured far out, at 30 Hz for 400 Hz and at 18 kHz for 2
    // kHz, with a wider tolerance.
    const Row rows[] = {
        { "first peak",  "/parametric_eq/para1/peak_gain", "/parametric_eq/para1/peak_frequency", 12.0f, 1000.0f, 1000.0, 0.05 },
        { "second peak", "/parametric_eq/para2/peak_gain", "/parametric_eq/para2/peak_frequency", -9.0f, 3000.0f, 3000.0, 0.05 },
        { "low shelf",   "/parametric_eq/low_shelf/gain", "/parametric_eq/low_shelf/transition_freq", 10.0f, 400.0f, 30.0, 0.1 },
        { "high shelf",  "/parametric_eq/high_shelf/gain", "/parametric_eq/high_shelf/transition_freq", -8.0f, 2000.0f, 18000.0, 0.1 },
    };

    for (const auto& r : rows)
    {
        Prepared<TeskAudio::ParametricEq> q (48000);
        q.set ("/parametric_eq/para1/peak_q", 2.0f);
        q.set ("/parametric_eq/para2/peak_q", 4.0f);
        // Only this band gets a gain; the others stay flat, so the measured level is this band's
        // alone.
        q.set (r.gainPath, r.gainDb);
        q.set (r.freqPath, r.freq);

        EXPECT_NEAR (eqGainDb (q, r.testFreq), r.gainDb, r.tolerance) << r.band;
    }
}
