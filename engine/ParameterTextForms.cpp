/*
 * Turns parameter values into display text and typed text back into values, one pair of functions
 * per unit. The readers take the leading number, scale it to the parameter's unit and end in
 * finite(), so a result that is not finite becomes nullopt; gain alone also gives 0 early. No
 * parameter range is applied here: "250" read as a percentage gives 2.5.
 */
#include "ParameterTextForms.h"

#include "Decibels.h"

#include <cmath>

namespace
{
inline float orZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

double ParameterTextForms::readLeadingNumber (const juce::String& text)
{
    // Text with no leading number gives 0, so an empty gain text reads as 0 dB, a gain of 1.
    return text.getDoubleValue();
}

std::optional<float> ParameterTextForms::finite (double value)
{
    const auto f = (float) value;
    // Tested after narrowing: 1e300 is finite as a double but not as a float.
    if (! std::isfinite (f))
        return std::nullopt;
    return f;
}

juce::String ParameterTextForms::gainToText (float gain)
{
    const float db = TeskAudio::Decibels::fromGain (gain);   // -100 for 0, negative or NaN
    if (db <= TeskAudio::Decibels::minusInfinityDb)
        return "-INF dB";

    // The sign follows the shown (rounded) number, so that a unity gain that went through the
    // parameter's normalised range (0.99999994) reads "+0.0 dB", never "-0.0 dB".
    const float shown = std::round (db * 10.0f) / 10.0f;
    // Rounding can leave minus zero, which passes >= 0; without the swap to plain zero the text
    // could carry both signs.
    return (shown >= 0.0f ? "+" : "") + juce::String (shown == 0.0f ? 0.0f : shown, 1) + " dB";
}

std::optional<float> ParameterTextForms::gainFromText (const juce::String& text)
{
    const double db = readLeadingNumber (text);
    if (std::isnan (db))
        return std::nullopt;
    // Exactly 0 here, where the power below would still give 0.00001 for -100 dB.
    if (! (db > (double) TeskAudio::Decibels::minusInfinityDb))   // "-INF" and -100 dB or below
        return 0.0f;

    return finite (std::pow (10.0, db / 20.0));                  // refuses +inf and overflow
}

juce::String ParameterTextForms::panToText (float pan)
{
    const float v = orZero (pan);
    // Less than one percent off centre reads as centre; -0.25 gives "25% L".
    if (std::abs (v) < 0.01f)
        return TRANS ("C");

    return juce::String (juce::roundToInt (std::abs (v) * 100.0f)) + (v > 0.0f ? "% R" : "% L");
}

std::optional<float> ParameterTextForms::panFromText (const juce::String& text)
{
    return finite (readLeadingNumber (text) * 0.01);
}

juce::String ParameterTextForms::percentToText (float value)
{
    const float scaled = orZero (value) * 100.0f;
    // Limited before the cast, since converting a float beyond the range of long long is
    // undefined. 0.567 shows as "56 %".
    const auto whole = (long long) juce::jlimit (-1.0e15f, 1.0e15f, scaled);   // toward zero
    return juce::String (whole) + " %";
}

std::optional<float> ParameterTextForms::percentFromText (const juce::String& text)
{
    return finite (readLeadingNumber (text) * 0.01);
}

juce::String ParameterTextForms::millisecondsToText (float value)
{
    return juce::String (orZero (value)) + " ms";
}

std::optional<float> ParameterTextForms::millisecondsFromText (const juce::String& text)
{
    return finite (readLeadingNumber (text));
}

juce::String ParameterTextForms::bufferTimeToText (float seconds)
{
    return juce::String ((double) orZero (seconds) * 1000.0) + " ms";
}

std::optional<float> ParameterTextForms::bufferTimeFromText (const juce::String& text)
{
    // The value is kept in seconds: "250 ms" gives 0.25.
    return finite (readLeadingNumber (text) * 0.001);
}

juce::String ParameterTextForms::tempoToText (float bpm)
{
    return juce::String (orZero (bpm)) + " bpm";
}

std::optional<float> ParameterTextForms::tempoFromText (const juce::String& text)
{
    return finite (readLeadingNumber (text));
}
