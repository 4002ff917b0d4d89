// The text forms of the engine's float parameters, value to text and text to value.
#include "ParameterTextForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using ToText = juce::String (*) (float);
using FromText = std::optional<float> (*) (const juce::String&);

// The value-to-text rows feed this in to fix what a NaN parameter shows: gain falls back to "-INF
// dB" and pan to "C", so "nan" never reaches the user in those two forms.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Plain function pointers let one loop drive every form. The form name takes no part in the check;
// it is printed when a row fails.
struct ToTextRow { const char* form; ToText f; float value; const char* text; };

const ToTextRow toTextRows[] = {
    { "gain", ParameterTextForms::gainToText, 1.0f, "+0.0 dB" },
    { "gain", ParameterTextForms::gainToText, 0.99999994f, "+0.0 dB" },   // unity after the normalised range
    { "gain", ParameterTextForms::gainToText, 0.994f, "-0.1 dB" },
    { "gain", ParameterTextForms::gainToText, 0.0f, "-INF dB" },
    { "gain", ParameterTextForms::gainToText, 4.0f, "+12.0 dB" },
    { "gain", ParameterTextForms::gainToText, 0.5f, "-6.0 dB" },
    { "gain", ParameterTextForms::gainToText, 0.00001f, "-INF dB" },    // exactly -100 dB
    { "gain", ParameterTextForms::gainToText, 0.0000101f, "-99.9 dB" },
    { "gain", ParameterTextForms::gainToText, -1.0f, "-INF dB" },
    { "gain", ParameterTextForms::gainToText, nan, "-INF dB" },
    { "pan", ParameterTextForms::panToText, 0.004f, "C" },
    { "pan", ParameterTextForms::panToText, -0.009f, "C" },
    { "pan", ParameterTextForms::panToText, -0.3f, "30% L" },
    { "pan", ParameterTextForms::panToText, 1.0f, "100% R" },
    { "pan", ParameterTextForms::panToText, 0.015f, "2% R" },
    { "pan", ParameterTextForms::panToText, nan, "C" },
    { "percent", ParameterTextForms::percentToText, 0.15f, "15 %" },
    { "percent", ParameterTextForms::percentToText, 0.157f, "15 %" },  // truncated, not rounded
    { "percent", ParameterTextForms::percentToText, 0.999f, "99 %" },
    { "percent", ParameterTextForms::percentToText, 1.0f, "100 %" },
    { "percent", ParameterTextForms::percentToText, inf, "0 %" },
    { "milliseconds", ParameterTextForms::millisecondsToText, 20.0f, "20 ms" },
    { "milliseconds", ParameterTextForms::millisecondsToText, 12.5f, "12.5 ms" },
    { "buffer time", ParameterTextForms::bufferTimeToText, 0.001f, "1 ms" },
    { "buffer time", ParameterTextForms::bufferTimeToText, 0.025f, "25 ms" },
    { "buffer time", ParameterTextForms::bufferTimeToText, 1.0f, "1000 ms" },
    { "tempo", ParameterTextForms::tempoToText, 100.0f, "100 bpm" },
    { "tempo", ParameterTextForms::tempoToText, 1.00000005f, "1 bpm" },
};

// An empty value means that the text must be refused. A tolerance of 0 demands the exact float.
struct FromTextRow { const char* form; FromText f; const char* text; std::optional<float> value; float tolerance; };

// Text without a number reads as 0 in the form's own unit, which is unity for gain and centre for
// pan, but a number that is not finite is refused. "-INF" is the one exception, because silence is
// a real gain. The range check comes after the conversion: "1e41" percent of pan is 1e39, above
// the largest float of about 3.4e38. "-6" gives 10^(-6/20) = 0.50119.
const FromTextRow fromTextRows[] = {
    { "gain", ParameterTextForms::gainFromText, "-INF", 0.0f, 0.0f },
    { "gain", ParameterTextForms::gainFromText, "-INF dB", 0.0f, 0.0f },
    { "gain", ParameterTextForms::gainFromText, "-inf", 0.0f, 0.0f },
    { "gain", ParameterTextForms::gainFromText, "-6", 0.50119f, 1e-4f },
    { "gain", ParameterTextForms::gainFromText, "+0.0 dB", 1.0f, 1e-6f },
    { "gain", ParameterTextForms::gainFromText, "  12 dB", 3.98107f, 1e-4f },
    { "gain", ParameterTextForms::gainFromText, "-100", 0.0f, 0.0f },
    { "gain", ParameterTextForms::gainFromText, "-99.9", 0.0000101f, 1e-7f },
    { "gain", ParameterTextForms::gainFromText, "-150 dB", 0.0f, 0.0f },
    { "gain", ParameterTextForms::gainFromText, "loud", 1.0f, 1e-6f },          // no number: 0 dB
    { "gain", ParameterTextForms::gainFromText, "nan", std::nullopt, 0.0f },
    { "gain", ParameterTextForms::gainFromText, "inf", std::nullopt, 0.0f },
    { "gain", ParameterTextForms::gainFromText, "+INF dB", std::nullopt, 0.0f },
    { "gain", ParameterTextForms::gainFromText, "1000", std::nullopt, 0.0f },   // 10^50 is no float
    { "pan", ParameterTextForms::panFromText, "30% L", 0.3f, 1e-6f },            // letters ignored
    { "pan", ParameterTextForms::panFromText, "-30", -0.3f, 1e-6f },
    { "pan", ParameterTextForms::panFromText, "C", 0.0f, 0.0f },
    { "pan", ParameterTextForms::panFromText, "NaN", std::nullopt, 0.0f },
    { "pan", ParameterTextForms::panFromText, "1e41", std::nullopt, 0.0f },    // 1e39 is no float
    { "percent", ParameterTextForms::percentFromText, "15 %", 0.15f, 1e-6f },
    { "percent", ParameterTextForms::percentFromText, "inf", std::nullopt, 0.0f },
    { "milliseconds", ParameterTextForms::millisecondsFromText, "20 ms", 20.0f, 0.0f },
    { "milliseconds", ParameterTextForms::millisecondsFromText, "nan ms", std::nullopt, 0.0f },
    { "buffer time", ParameterTextForms::bufferTimeFromText, "25", 0.025f, 1e-7f },
    { "buffer time", ParameterTextForms::bufferTimeFromText, "1e999", std::nullopt, 0.0f },
    { "tempo", ParameterTextForms::tempoFromText, "120 bpm", 120.0f, 0.0f },
    { "tempo", ParameterTextForms::tempoFromText, "Inf", std::nullopt, 0.0f },
};
} // namespace

// The whole string is compared, so the sign, the number of decimals and the spacing before the
// unit are all part of the contract.
TEST (ParameterTextForms, ValueToText)
{
    for (const auto& row : toTextRows)
        EXPECT_EQ (row.f (row.value), juce::String (row.text)) << row.form << " " << row.value;
}

TEST (ParameterTextForms, TextToValueRefusesNaNAndInfinity)
{
    for (const auto& row : fromTextRows)
    {
        const auto value = row.f (juce::String (row.text));
        // A fatal check, because the next step dereferences both optionals. If only one of them
        // held a value, the test stops here instead of reading an empty one.
        ASSERT_EQ (value.has_value(), row.value.has_value()) << row.form << " \"" << row.text << "\"";
        if (value.has_value())
            EXPECT_NEAR (*value, *row.value, row.tolerance) << row.form << " \"" << row.text << "\"";
    }
}

// Starts from decibels, so the loss measured is that of the text and not of the gain scale.
TEST (ParameterTextForms, GainTextRoundTripsToOneDecimal)
{
    // The lowest value stays above the -100 dB floor. At the floor the text is "-INF dB", which
    // reads back as gain 0, and the logarithm below would then be minus infinity.
    for (float db : { -99.0f, -60.0f, -6.0f, -0.1f, 0.0f, 3.5f, 12.0f })
    {
        const float gain = std::pow (10.0f, db / 20.0f);
        const auto back = ParameterTextForms::gainFromText (ParameterTextForms::gainToText (gain));
        ASSERT_TRUE (back.has_value());
        // One decimal loses at most 0.05 dB; the further 0.001 covers float error in the power and
        // the logarithm.
        EXPECT_NEAR (20.0f * std::log10 (*back), db, 0.051f) << db;
    }
}
