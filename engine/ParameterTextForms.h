// ParameterTextForms: how the engine's float parameters are shown as text and read back.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The text forms of the engine's float parameters (gain, pan, percent, milliseconds, buffer
    time, tempo). Each form has a value-to-text function and a text-to-value function.

    Text to value reads the number at the start of the text as juce::String does (white space
    skipped, sign and decimal point accepted, the rest ignored, 0 when there is no number). A
    text whose value is not a finite number ("nan", "inf", a number too large for a float) is
    refused: the function gives no value, and the parameter keeps the value it has. The one
    exception is the gain form, where any level at or below -100 dB, "-INF" included, is a gain
    of 0. Value to text treats a value that is not a finite number as 0 (as silence for a gain).

    Threads: any; no state (the pan form's "C" goes through the current translation).
    Owner: none; the engine binds these functions to its parameters. */
struct ParameterTextForms
{
    /** Decibels with one decimal, "+" when the shown number is 0 or more, "-INF" at -100 dB or
        below, then " dB": 1.0 reads "+0.0 dB", 0 reads "-INF dB". */
    static juce::String gainToText (float gain);
    /** dB from the text; above -100 dB the gain 10^(dB/20), else 0. */
    static std::optional<float> gainFromText (const juce::String& text);

    /** "C" (translated) below 0.01 either way; else the rounded percentage and "% R" or "% L":
        -0.3 reads "30% L". */
    static juce::String panToText (float pan);
    /** The number times 0.01; letters are ignored, so only a minus sign pans left. */
    static std::optional<float> panFromText (const juce::String& text);

    /** The value times 100 truncated toward zero, then " %": 0.157 reads "15 %". */
    static juce::String percentToText (float value);
    /** The number times 0.01. */
    static std::optional<float> percentFromText (const juce::String& text);

    /** The value in plain number form, then " ms": 20 reads "20 ms". */
    static juce::String millisecondsToText (float value);
    static std::optional<float> millisecondsFromText (const juce::String& text);

    /** Seconds shown as milliseconds (times 1000 in double precision), then " ms":
        0.001 reads "1 ms". */
    static juce::String bufferTimeToText (float seconds);
    /** Milliseconds typed, seconds stored: the number times 0.001. */
    static std::optional<float> bufferTimeFromText (const juce::String& text);

    /** The value in plain number form, then " bpm": 100 reads "100 bpm". */
    static juce::String tempoToText (float bpm);
    static std::optional<float> tempoFromText (const juce::String& text);

    /** The number at the start of the text, as juce::String reads it: "nan" gives NaN, "inf"
        and "-INF" give infinities. */
    static double readLeadingNumber (const juce::String& text);

private:
    static std::optional<float> finite (double value);
};
