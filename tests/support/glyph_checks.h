// Whether a typeface draws a character with a glyph of its own. The framework's FreeType faces
// load the font's .notdef glyph for a character the font lacks and file it under that
// character, so the glyph number they report is the character itself either way: a character
// is drawn for real when its outline or its advance differs from the .notdef glyph's (that of
// U+FFFF, which no font maps).
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace glyph_checks
{
struct Shape
{
    juce::Path outline;
    float advance = 0.0f;
};

inline Shape shapeOf (juce::Typeface& face, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    Shape shape;
    if (glyphs.size() == 1 && offsets.size() == 2)
    {
        face.getOutlineForGlyph (glyphs[0], shape.outline);
        shape.advance = offsets[1];
    }
    return shape;
}

/** True when `face` has a glyph of its own for `character` (not its missing-glyph box). */
inline bool drawsCharacter (juce::Typeface& face, juce::juce_wchar character)
{
    const auto missing = shapeOf (face, 0xffff);
    const auto shape = shapeOf (face, character);
    return ! (shape.outline == missing.outline && shape.advance == missing.advance);
}

/** The characters of `text` that `face` lacks, each once, in order (empty when it has all). */
inline juce::String missingCharacters (juce::Typeface& face, const juce::String& text)
{
    juce::String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x20 && ! missing.containsChar (c) && ! drawsCharacter (face, c))
            missing += juce::String::charToString (c);
    }
    return missing;
}
} // namespace glyph_checks
