// FallbackTypeface: a typeface that draws the characters its own face lacks with other faces.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

/** The framework's FreeType faces draw a character their font lacks as the font's missing-glyph
    box, and the framework asks no other face for it. This typeface stands for one face (the
    primary: its name, style, ascent and descent are this typeface's) and draws each character
    of a text with the primary when the primary has it, else with one of the other faces
    (fallbacks), asked in the order given:
    - the characters of a text that the primary lacks are drawn with the first fallback that
      has all of them, and so are the text's Japanese, Korean and Chinese characters the primary
      has, when that fallback has those too (a line of Han characters comes from one face);
    - when no fallback has all of them, each comes from the first fallback that has it;
    - a character no face has is the primary's missing-glyph box (and leaves the choice of
      the face for the others alone).
    A fallback's glyphs are scaled so that its em is the primary's (the fonts' heights span
    different shares of an em: at one font height IPAGothic's em is a sixth larger than DejaVu
    Sans's, the universal face's a fifth smaller), and sit on the primary's baseline. A face's
    em is the advance of its Han characters (or of its ideographic space), else the height of
    its "H" / 0.72.

    Glyph numbers: the primary's own; a fallback's glyph number with the fallback's place in the
    list (1, 2, ...) above bit 21, clear of the Unicode range that the framework's FreeType faces
    use as glyph numbers.

    Cost: each face is asked once per character whether it has it (its glyph against its
    missing-glyph box), and the answer kept; a fallback is made on first need (the embedded
    universal face is a 16 MB copy). A text whose characters the primary all has goes straight
    to the primary after one look-up per character.

    Threads: as the framework's typefaces, whichever thread draws (the message thread); one
    lock serialises the calls into this typeface, its answers and the faces it asks.
    Owner: shared (reference counted); the look-and-feel keeps one per font. */
class FallbackTypeface : public juce::Typeface
{
public:
    /** Makes a fallback face (nullptr when it cannot be made), called once on first need. */
    using FaceSource = std::function<juce::Typeface::Ptr()>;

    FallbackTypeface (juce::Typeface::Ptr primary, std::vector<FaceSource> fallbacks);
    ~FallbackTypeface() override;

    const juce::Typeface::Ptr& getPrimary() const noexcept { return primary; }

    /** The face that draws each character of the text, as getGlyphPositions lays it out (the
        primary for a character no face has). */
    juce::Array<juce::Typeface::Ptr> facesFor (const juce::String& text);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String&) override;
    void getGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path&) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;
    bool isHinted() const override;

private:
    static constexpr int faceShift = 21;
    static constexpr int maxFaces = 8;   // the primary and up to seven fallbacks

    struct Face
    {
        FaceSource source;
        juce::Typeface::Ptr typeface;
        bool asked = false;               // source called
        juce::Path missingOutline;        // the face's missing-glyph box
        float missingAdvance = 0.0f;
        float em = 0.0f;                  // in font heights (0: unknown)
        float scale = 1.0f;               // the primary's em over its own
    };

    /** Bits of the faces known to have the character, and of the faces asked about it. */
    struct Coverage
    {
        std::uint8_t has = 0, known = 0;
    };

    juce::Typeface::Ptr primary;
    std::vector<Face> faces;              // [0] is the primary
    std::unordered_map<juce::juce_wchar, Coverage> coverage;
    Coverage asciiCoverage[128];
    std::vector<std::uint8_t> plan;       // a face per character of the text being laid out
    juce::CriticalSection lock;

    Face* ready (int index);
    bool has (int index, juce::juce_wchar character);
    /** Fills `plan` for the text; false when the primary draws all of it. */
    bool planFor (const juce::String& text);
    /** Lays the text out by `plan`, a run of characters per face. */
    void layOut (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets);
    bool anyFallbackHas (juce::juce_wchar);
    int firstFallbackWithAll (const juce::String& text, bool withOwnCjk);
    int decodeFace (int glyphNumber) const noexcept;
    static bool isCjk (juce::juce_wchar) noexcept;
    static bool drawsOwnGlyph (const Face&, juce::juce_wchar);
    static float emOf (const Face&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};
