#pragma once
// One paint of a component or a drawing call, recorded (RecordingGraphics) and in pixels, and
// the glyphs that the framework's fitted-text drawing gives for a text in a given rectangle:
// a drawing whose glyphs match those drew its text into that rectangle; areas compared with a
// tolerance.

#include "recording_graphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace painting
{
// The paint helpers of recording_graphics.h, under this namespace too.
using ::Painting;
using ::drawInto;
using ::paintOf;

/** Where the glyphs of one paint start, in order. */
inline std::vector<juce::Point<float>> glyphOrigins (const RecordingGraphics& calls)
{
    std::vector<juce::Point<float>> out;
    for (const auto& glyph : calls.drawnGlyphs)
        out.push_back (glyph.origin);
    return out;
}

/** The glyph origins of drawFittedText with these arguments. */
inline std::vector<juce::Point<float>> fittedTextOrigins (const juce::Font& font, const juce::String& text,
                                                          juce::Rectangle<int> area, juce::Justification justification,
                                                          int maximumLines, float minimumHorizontalScale)
{
    const auto p = drawInto (juce::jmax (1, area.getRight() + 1), juce::jmax (1, area.getBottom() + 1), [&] (juce::Graphics& g) {
        g.setFont (font);
        g.drawFittedText (text, area, justification, maximumLines, minimumHorizontalScale);
    });
    return glyphOrigins (*p.calls);
}

/** Whether two areas agree to the tolerance on each of x, y, width and height. */
inline ::testing::AssertionResult sameArea (juce::Rectangle<float> actual, juce::Rectangle<float> expected,
                                            float tolerance = 0.01f)
{
    if (std::abs (actual.getX() - expected.getX()) <= tolerance && std::abs (actual.getY() - expected.getY()) <= tolerance
        && std::abs (actual.getWidth() - expected.getWidth()) <= tolerance
        && std::abs (actual.getHeight() - expected.getHeight()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}

/** Whether two runs of glyph origins are the same (to a hundredth of a pixel). */
inline ::testing::AssertionResult sameOrigins (const std::vector<juce::Point<float>>& actual,
                                               const std::vector<juce::Point<float>>& expected)
{
    if (expected.empty())
        return ::testing::AssertionFailure() << "the reference drew no glyphs";
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " glyphs drawn, " << expected.size() << " expected";
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i].getDistanceFrom (expected[i]) > 0.01f)
            return ::testing::AssertionFailure() << "glyph " << i << " at " << actual[i].toString() << ", expected at "
                                                 << expected[i].toString();
    return ::testing::AssertionSuccess();
}
} // namespace painting
