// The channel equaliser (TeskAudio::ParametricEq: the generated faustParametricEQ while controls
// move, faustParametricEQHeld while they are still) against the equaliser computed as
// filters.lib computes it, every coefficient at every sample (faustParametricEQReference, built
// from tests/dsp/faust/parametric_eq_reference.dsp for these tests).
#include "ChannelGroup.h"
#include "MapUI.h"
#include "ParametricEq.h"
#include "faustParametricEQReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using TeskAudio::MapUI;
using TeskAudio::ParametricEq;

namespace
{

constexpr double pi = 3.14159265358979323846;

struct Setting { const char* path; float value; };

/** Band controls that differ from the program's defaults, two ways. */
const std::vector<Setting> gentleSettings = {
    { "/parametric_eq/low_shelf/gain", 6.0f },    { "/parametric_eq/low_shelf/transition_freq", 60.0f },
    { "/parametric_eq/para1/peak_gain", -4.0f },  { "/parametric_eq/para1/peak_frequency", 90.0f },
    { "/parametric_eq/para1/peak_q", 1.5f },      { "/parametric_eq/para2/peak_gain", 5.0f },
    { "/parametric_eq/para2/peak_frequency", 360.0f }, { "/parametric_eq/para2/peak_q", 4.0f },
    { "/parametric_eq/high_shelf/gain", -3.0f },  { "/parametric_eq/high_shelf/transition_freq", 10000.0f },
};

const std::vector<Setting> strongSettings = {
    { "/parametric_eq/low_shelf/gain", -12.0f },  { "/parametric_eq/low_shelf/transition_freq", 200.0f },
    { "/parametric_eq/para1/peak_gain", 9.0f },   { "/parametric_eq/para1/peak_frequency", 1000.0f },
    { "/parametric_eq/para1/peak_q", 40.0f },     { "/parametric_eq/para2/peak_gain", -9.0f },
    { "/parametric_eq/para2/peak_frequency", 3000.0f }, { "/parametric_eq/para2/peak_q", 2.0f },
    { "/parametric_eq/high_shelf/gain", 6.0f },   { "/parametric_eq/high_shelf/transition_freq", 6000.0f },
};

enum class Signal { noise, lowSine, highSine };

const char* nameOf (Signal s)
{
    switch (s)
    {
        case Signal::noise:    return "noise";
        case Signal::lowSine:  return "97 Hz sine";
        case Signal::highSine: return "2500 Hz sine";
    }
    return "?";
}

std::vector<float> makeSignal (Signal s, int rate, int n)
{
    std::vector<float> v ((size_t) n);
    juce::Random random (11);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        switch (s)
        {
            case Signal::noise:    v[(size_t) i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f); break;
            case Signal::lowSine:  v[(size_t) i] = 0.5f * (float) std::sin (2.0 * pi * 97.0 * t); break;
            case Signal::highSine: v[(size_t) i] = 0.5f * (float) std::sin (2.0 * pi * 2500.0 * t); break;
        }
    }
    return v;
}

/** The equaliser and the reference side by side, fed the same blocks (of changing sizes, so
    that changes of instance fall anywhere) and the same control writes. */
struct SideBySide
{
    explicit SideBySide (int rate)
    {
        eq.init (rate);
        eq.buildUserInterface (&eqMap);
        reference.init (rate);
        reference.buildUserInterface (&referenceMap);
    }

    void set (const std::string& path, float value)
    {
        ASSERT_TRUE (eqMap.setParamValue (path, value)) << path;
        ASSERT_TRUE (referenceMap.setParamValue (path, value)) << path;
    }

    void set (const std::vector<Setting>& settings)
    {
        for (const auto& s : settings)
            set (s.path, s.value);
    }

    /** Runs the whole signal; before each block, controlsAt (first sample of the block) may
        write controls. Records at which samples the equaliser changed instance. */
    void run (const std::vector<float>& input, const std::function<void (int)>& controlsAt = {})
    {
        out = input;
        expected = input;
        static constexpr int sizes[] = { 128, 37, 256, 1, 200, 64 };
        bool wasHolding = eq.isHolding();
        for (int start = 0, k = 0; start < (int) input.size(); ++k)
        {
            const int n = std::min (sizes[k % 6], (int) input.size() - start);
            if (controlsAt)
                controlsAt (start);
            float* a[1] = { out.data() + start };
            float* b[1] = { expected.data() + start };
            eq.compute (n, a, a);
            reference.compute (n, b, b);
            start += n;
            if (eq.isHolding() != wasHolding)
                (eq.isHolding() ? settledAt : resumedAt).push_back (start);
            wasHolding = eq.isHolding();
        }
    }

    /** The difference from the reference over [from, to), in dB relative to the reference's
        RMS there. */
    double errorDb (int from, int to) const
    {
        double e = 0.0, r = 0.0;
        for (int i = std::max (0, from); i < std::min (to, (int) out.size()); ++i)
        {
            const double d = (double) out[(size_t) i] - (double) expected[(size_t) i];
            e += d * d;
            r += (double) expected[(size_t) i] * (double) expected[(size_t) i];
        }
        return e == 0.0 ? -400.0 : 10.0 * std::log10 (e / r);
    }

    ParametricEq eq;
    faustParametricEQReference reference;
    MapUI eqMap, referenceMap;
    std::vector<float> out, expected;
    std::vector<int> settledAt, resumedAt;   ///< samples after which the held instance started / stopped
};

/** One band's gain and frequency swept over a second: gain from g0 to g1 dB, frequency from f0
    to f1 Hz on a logarithmic scale. */
struct Sweep
{
    const char* band;
    const char* gainPath;
    const char* freqPath;
    float g0, g1, f0, f1;

    void writeAt (SideBySide& s, double t) const
    {
        const double x = std::clamp (t, 0.0, 1.0);
        s.set (gainPath, (float) (g0 + (g1 - g0) * x));
        s.set (freqPath, (float) (f0 * std::pow (f1 / f0, x)));
    }
};

const Sweep sweeps[] = {
    { "low shelf",  "/parametric_eq/low_shelf/gain",  "/parametric_eq/low_shelf/transition_freq", -10.0f, 10.0f, 40.0f, 800.0f },
    { "first peak", "/parametric_eq/para1/peak_gain", "/parametric_eq/para1/peak_frequency", 12.0f, -12.0f, 100.0f, 4000.0f },
    { "second peak", "/parametric_eq/para2/peak_gain", "/parametric_eq/para2/peak_frequency", -12.0f, 12.0f, 8000.0f, 200.0f },
    { "high shelf", "/parametric_eq/high_shelf/gain", "/parametric_eq/high_shelf/transition_freq", 8.0f, -8.0f, 9000.0f, 1500.0f },
};

/** Runs body (what, rate, signal) at 44.1, 48 and 96 kHz on each test signal; "what" names the
    case for the failure messages. */
template <typename Body>
void atEveryRateAndSignal (const char* name, Body&& body)
{
    for (int rate : { 44100, 48000, 96000 })
        for (Signal signal : { Signal::noise, Signal::lowSine, Signal::highSine })
            body (std::string (name) + ", " + nameOf (signal) + ", " + std::to_string (rate) + " Hz", rate, signal);
}

} // namespace

//==============================================================================
TEST (ParametricEq, StillControlsGiveTheReferenceOutput)
{
    struct Row { const char* name; const std::vector<Setting>* settings; };
    const Row rows[] = { { "gentle", &gentleSettings }, { "strong", &strongSettings } };

    for (const auto& row : rows)
        atEveryRateAndSignal (row.name, [&] (const std::string& what, int rate, Signal signal)
            {
                SideBySide s (rate);
                s.set (*row.settings);
                s.run (makeSignal (signal, rate, 3 * rate));

                // The smoothed controls settle within about 10^4 samples; from then on the held
                // instance runs.
                ASSERT_EQ (s.settledAt.size(), 1u) << what;
                EXPECT_LT (s.settledAt[0], rate / 2) << what;
                EXPECT_TRUE (s.resumedAt.empty()) << what;
                EXPECT_LE (s.errorDb (s.settledAt[0], 3 * rate), -120.0) << what;
                EXPECT_LE (s.errorDb (0, s.settledAt[0]), -120.0) << what << " (settling)";
            });
}

TEST (ParametricEq, SweptControlsFollowTheReference)
{
    for (const auto& sweep : sweeps)
        atEveryRateAndSignal (sweep.band, [&] (const std::string& what, int rate, Signal signal)
            {
                SideBySide s (rate);
                s.set (gentleSettings);
                // The sweep starts once the first settings have settled, and runs for a second.
                const int start = rate / 2;
                s.run (makeSignal (signal, rate, start + rate), [&] (int at)
                {
                    if (at >= start)
                        sweep.writeAt (s, (double) (at - start) / rate);
                });

                EXPECT_LE (s.errorDb (start, start + rate), -60.0) << what;
                // Held before the sweep, computed live during it.
                ASSERT_FALSE (s.settledAt.empty()) << what;
                EXPECT_LT (s.settledAt[0], start) << what;
                ASSERT_FALSE (s.resumedAt.empty()) << what;
                EXPECT_LE (s.resumedAt[0], start + 256) << what;
            });
}

TEST (ParametricEq, NoStepWhereMovingAndStillMeet)
{
    // Each sweep once to its end, then still ("moves, then settles"), and again from still
    // ("settles, then moves"): around every change of instance the output is the reference's
    // to within -120 dB, sample by sample.
    for (const auto& sweep : sweeps)
        atEveryRateAndSignal (sweep.band, [&] (const std::string& what, int rate, Signal signal)
            {
                SideBySide s (rate);
                s.set (gentleSettings);
                const int firstSweep = rate / 2, secondSweep = 2 * rate;
                const int sweepLength = rate / 4;
                s.run (makeSignal (signal, rate, 3 * rate), [&] (int at)
                {
                    if (at >= firstSweep && at < firstSweep + sweepLength)
                        sweep.writeAt (s, (double) (at - firstSweep) / sweepLength);
                    else if (at >= secondSweep && at < secondSweep + sweepLength)
                        sweep.writeAt (s, 1.0 - (double) (at - secondSweep) / sweepLength);
                });

                // Settled at the start, after the first sweep and after the second; resumed at
                // the start of each sweep.
                ASSERT_EQ (s.settledAt.size(), 3u) << what;
                ASSERT_EQ (s.resumedAt.size(), 2u) << what;
                EXPECT_GT (s.settledAt[1], firstSweep + sweepLength) << what;
                EXPECT_GT (s.settledAt[2], secondSweep + sweepLength) << what;

                std::vector<int> meetings (s.settledAt);
                meetings.insert (meetings.end(), s.resumedAt.begin(), s.resumedAt.end());
                for (int at : meetings)
                {
                    EXPECT_LE (s.errorDb (at - 512, at + 512), -120.0) << what << ", at " << at;
                    double largest = 0.0;
                    for (int i = at - 64; i < at + 64; ++i)
                        largest = std::max (largest, (double) std::abs (s.out[(size_t) i] - s.expected[(size_t) i]));
                    EXPECT_LE (largest, 1.0e-6) << what << ", at " << at;
                }
                EXPECT_LE (s.errorDb (0, 3 * rate), -120.0) << what << " (whole run)";
            });
}

TEST (ParametricEq, SetUpOperationsLeaveTheHeldInstanceForTheLiveOne)
{
    struct Row { const char* name; std::function<void (ParametricEq&)> operation; };
    const Row rows[] = {
        { "instanceClear", [] (ParametricEq& q) { q.instanceClear(); } },
        { "instanceResetUserInterface", [] (ParametricEq& q) { q.instanceResetUserInterface(); } },
        { "init", [] (ParametricEq& q) { q.init (44100); } },
    };

    for (const auto& row : rows)
    {
        SideBySide s (48000);
        s.set (strongSettings);
        s.run (makeSignal (Signal::noise, 48000, 24000));
        ASSERT_TRUE (s.eq.isHolding()) << row.name;

        // The same operation on the reference gives the same output afterwards: the operation
        // reached the instance that runs next.
        row.operation (s.eq);
        if (std::string (row.name) == "init")
            s.reference.init (44100);
        else if (std::string (row.name) == "instanceClear")
            s.reference.instanceClear();
        else
            s.reference.instanceResetUserInterface();
        EXPECT_FALSE (s.eq.isHolding()) << row.name;

        const auto input = makeSignal (Signal::noise, 48000, 24000);
        std::vector<float> a = input, b = input;
        float* pa[1] = { a.data() };
        float* pb[1] = { b.data() };
        s.eq.compute ((int) a.size(), pa, pa);
        s.reference.compute ((int) b.size(), pb, pb);
        EXPECT_EQ (a, b) << row.name;
    }
}

TEST (ParametricEq, RegistersTheReferenceControlsOnly)
{
    ParametricEq q;
    faustParametricEQReference reference;
    MapUI ours, theirs;
    q.buildUserInterface (&ours);
    reference.buildUserInterface (&theirs);

    ASSERT_EQ (ours.getParamsCount(), theirs.getParamsCount());
    for (int i = 0; i < ours.getParamsCount(); ++i)
        EXPECT_EQ (ours.getParamAddress (i), theirs.getParamAddress (i));
    EXPECT_EQ (ours.getZone ("/parametric_eq/moving"), nullptr);
}

TEST (ParametricEq, ChannelGroupEqualisersHoldOnceSettledAndResumeOnACommit)
{
    TeskAudio::ChannelGroup group;
    auto& p = group.params;
    p.numChannels = 2;
    p.eqParams.enabled = true;
    p.eqParams.para1Gain = 6.0f;
    group.init (48000.0);

    juce::AudioBuffer<float> buffer (2, 128), silent (1, 128);
    silent.clear();
    auto runBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.25f * (float) std::sin (0.05 * (b * 128 + i) + c));
            group.processBlock (buffer, buffer, 0, 2, silent, 128, 1.0f);
        }
    };

    runBlocks (200);   // 25600 samples: settled
    EXPECT_TRUE (group.eq[0]->isHolding());
    EXPECT_TRUE (group.eq[1]->isHolding());

    p.eqParams.para1Gain = -3.0f;
    group.eqParamsChanged = true;
    runBlocks (1);
    EXPECT_FALSE (group.eq[0]->isHolding());
    EXPECT_FALSE (group.eq[1]->isHolding());

    runBlocks (200);
    EXPECT_TRUE (group.eq[0]->isHolding());
    EXPECT_TRUE (group.eq[1]->isHolding());
}
