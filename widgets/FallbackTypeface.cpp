#include "FallbackTypeface.h"

namespace
{
/** The glyph a face gives for one character, and its advance (height 1). */
struct Shape
{
    juce::Path outline;
    float advance = 0.0f;
    bool valid = false;
};

Shape shapeOf (juce::Typeface& face, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    Shape shape;
    if (glyphs.size() == 1 && offsets.size() == 2)
    {
        face.getOutlineForGlyph (glyphs[0], shape.outline);
        shape.advance = offsets[1];
        shape.valid = true;
    }
    return shape;
}

// U+FFFF is no character: every font gives its missing-glyph box for it.
constexpr juce::juce_wchar noCharacter = 0xffff;
} // namespace

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, std::vector<FaceSource> fallbacks)
    : juce::Typeface (primaryFace != nullptr ? primaryFace->getName() : juce::String(),
                      primaryFace != nullptr ? primaryFace->getStyle() : juce::String()),
      primary (std::move (primaryFace))
{
    jassert (primary != nullptr);
    jassert (fallbacks.size() < (size_t) maxFaces);
    faces.resize (1);
    faces[0].typeface = primary;
    for (auto& source : fallbacks)
        if (faces.size() < (size_t) maxFaces)
        {
            faces.emplace_back();
            faces.back().source = std::move (source);
        }

    // Control characters (line breaks, tabs) stay with the primary, as they did without this.
    for (juce::juce_wchar c = 0; c < 0x20; ++c)
        asciiCoverage[c] = { 1, 1 };
}

FallbackTypeface::~FallbackTypeface() = default;

//==============================================================================
FallbackTypeface::Face* FallbackTypeface::ready (int index)
{
    auto& face = faces[(size_t) index];
    if (! face.asked)
    {
        face.asked = true;
        if (index > 0)
        {
            ready (0);
            face.typeface = face.source != nullptr ? face.source() : nullptr;
        }
        if (face.typeface != nullptr)
        {
            const auto missing = shapeOf (*face.typeface, noCharacter);
            face.missingOutline = missing.outline;
            face.missingAdvance = missing.advance;
            face.em = emOf (face);
            if (index > 0 && face.em > 0.0f && faces[0].em > 0.0f)
                face.scale = juce::jlimit (0.5f, 2.0f, faces[0].em / face.em);
        }
    }
    return face.typeface != nullptr ? &face : nullptr;
}

bool FallbackTypeface::drawsOwnGlyph (const Face& face, juce::juce_wchar character)
{
    const auto shape = shapeOf (*face.typeface, character);
    return shape.valid && ! (shape.outline == face.missingOutline && shape.advance == face.missingAdvance);
}

float FallbackTypeface::emOf (const Face& face)
{
    // A face with Han characters sets them one em wide (一, 国; then the ideographic space,
    // which AR PL SungtiL GB draws as its missing-glyph blank).
    for (const juce::juce_wchar c : { 0x4e00, 0x56fd, 0x3000 })
        if (drawsOwnGlyph (face, c))
            return shapeOf (*face.typeface, c).advance;
    // Any other: from the height of its "H", about 0.72 of an em in Latin faces (0.73 in DejaVu
    // Sans and its monospaced cut, where the em space is no help: it is a cell wide).
    if (drawsOwnGlyph (face, 'H'))
        return shapeOf (*face.typeface, 'H').outline.getBounds().getHeight() / 0.72f;
    return 0.0f;
}

bool FallbackTypeface::has (int index, juce::juce_wchar character)
{
    auto& entry = juce::isPositiveAndBelow ((int) character, 128) ? asciiCoverage[character] : coverage[character];
    const auto bit = (std::uint8_t) (1u << index);
    if ((entry.known & bit) == 0)
    {
        entry.known |= bit;
        if (auto* face = ready (index); face != nullptr && drawsOwnGlyph (*face, character))
            entry.has |= bit;
    }
    return (entry.has & bit) != 0;
}

bool FallbackTypeface::isCjk (juce::juce_wchar c) noexcept
{
    return (c >= 0x1100 && c <= 0x11ff)       // Hangul jamo
        || (c >= 0x2e80 && c <= 0x9fff)       // radicals, CJK punctuation, kana, Hangul compatibility jamo, Han
        || (c >= 0xa960 && c <= 0xa97f)       // Hangul jamo extended A
        || (c >= 0xac00 && c <= 0xd7ff)       // Hangul syllables, jamo extended B
        || (c >= 0xf900 && c <= 0xfaff)       // compatibility ideographs
        || (c >= 0xfe30 && c <= 0xfe4f)       // compatibility forms
        || (c >= 0xff00 && c <= 0xffef)       // full- and half-width forms
        || (c >= 0x20000 && c <= 0x3ffff);    // the supplementary ideographic planes
}

bool FallbackTypeface::anyFallbackHas (juce::juce_wchar character)
{
    for (int f = 1; f < (int) faces.size(); ++f)
        if (has (f, character))
            return true;
    return false;
}

int FallbackTypeface::firstFallbackWithAll (const juce::String& text, bool withOwnCjk)
{
    // Characters no face has stay boxes whichever face is chosen: they do not count.
    for (int f = 1; f < (int) faces.size(); ++f)
    {
        bool all = true;
        for (auto p = text.getCharPointer(); all && ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if ((! has (0, c) || (withOwnCjk && isCjk (c))) && ! has (f, c) && anyFallbackHas (c))
                all = false;
        }
        if (all)
            return f;
    }
    return -1;
}

bool FallbackTypeface::planFor (const juce::String& text)
{
    bool primaryLacksSome = false;
    for (auto p = text.getCharPointer(); ! primaryLacksSome && ! p.isEmpty();)
        primaryLacksSome = ! has (0, p.getAndAdvance());
    if (! primaryLacksSome)
        return false;

    // One face for all the characters the primary lacks (and the text's CJK characters the
    // primary has, when that face has them too), else the first face for each.
    int chosen = firstFallbackWithAll (text, true);
    const bool withOwnCjk = chosen > 0;
    if (! withOwnCjk)
        chosen = firstFallbackWithAll (text, false);

    plan.clear();
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool lacking = ! has (0, c);
        int face = 0;
        if (chosen > 0 && (lacking || (withOwnCjk && isCjk (c))) && has (chosen, c))
            face = chosen;
        else if (lacking)
            for (int f = 1; f < (int) faces.size() && face == 0; ++f)
                if (has (f, c))
                    face = f;
        plan.push_back ((std::uint8_t) face);
    }
    return true;
}

int FallbackTypeface::decodeFace (int glyphNumber) const noexcept
{
    const int face = glyphNumber >= 0 ? (glyphNumber >> faceShift) : 0;
    return face > 0 && face < (int) faces.size() && faces[(size_t) face].typeface != nullptr ? face : 0;
}

//==============================================================================
juce::Array<juce::Typeface::Ptr> FallbackTypeface::facesFor (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    juce::Array<juce::Typeface::Ptr> result;
    const bool mixed = planFor (text);
    for (int i = 0; i < text.length(); ++i)
        result.add (mixed ? faces[plan[(size_t) i]].typeface : primary);
    return result;
}

float FallbackTypeface::getAscent() const                { return primary->getAscent(); }
float FallbackTypeface::getDescent() const               { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const  { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const                  { return primary->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    if (! planFor (text))
        return primary->getStringWidth (text);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    layOut (text, glyphs, offsets);
    return offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    const juce::ScopedLock sl (lock);
    if (! planFor (text))
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }
    layOut (text, glyphs, xOffsets);
}

void FallbackTypeface::layOut (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    // Each run of characters drawn by one face is laid out by that face (its kerning kept).
    xOffsets.add (0.0f);
    float x = 0.0f;
    size_t index = 0;
    juce::Array<int> runGlyphs;
    juce::Array<float> runOffsets;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto start = p;
        const int f = plan[index];
        while (! p.isEmpty() && plan[index] == f)
        {
            p.getAndAdvance();
            ++index;
        }
        runGlyphs.clearQuick();
        runOffsets.clearQuick();
        faces[(size_t) f].typeface->getGlyphPositions (juce::String (start, p), runGlyphs, runOffsets);
        const float scale = faces[(size_t) f].scale;
        for (int g = 0; g < runGlyphs.size(); ++g)
        {
            const int glyph = runGlyphs[g];
            glyphs.add (f > 0 && juce::isPositiveAndBelow (glyph, 1 << faceShift) ? (glyph | (f << faceShift)) : glyph);
            xOffsets.add (x + runOffsets[g + 1] * scale);
        }
        x += runOffsets.getLast() * scale;
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const juce::ScopedLock sl (lock);
    const int f = decodeFace (glyphNumber);
    if (f == 0)
        return primary->getOutlineForGlyph (glyphNumber, path);
    const auto& face = faces[(size_t) f];
    if (! face.typeface->getOutlineForGlyph (glyphNumber & ((1 << faceShift) - 1), path))
        return false;
    if (face.scale != 1.0f)
        path.applyTransform (juce::AffineTransform::scale (face.scale));
    return true;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    const juce::ScopedLock sl (lock);
    const int f = decodeFace (glyphNumber);
    if (f == 0)
        return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
    const auto& face = faces[(size_t) f];
    return face.typeface->getEdgeTableForGlyph (glyphNumber & ((1 << faceShift) - 1),
                                                juce::AffineTransform::scale (face.scale).followedBy (transform),
                                                fontHeight * face.scale);
}
