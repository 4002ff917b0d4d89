// The fallback typeface on the real faces: each character of a Japanese, Korean or Chinese text
// comes from a face that has it (one face for a text's CJK characters where one has them all),
// the font's own characters keep its glyphs and widths, a fallback's letters are as large as
// the font's own and sit on its baseline, and a fallback is made only when a text needs it and
// asked once per character, not at each layout; a font of a family that is not installed
// draws with the faces behind it.
#include "FallbackTypeface.h"
#include "TeskLookAndFeel.h"

#include "glyph_checks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::Typeface::Ptr systemFace (const char* family)
{
    return juce::Typeface::createSystemTypefaceFor (juce::Font (family, 16.0f, juce::Font::plain));
}

/** A face that hands every call to another and counts the layouts asked of it. */
struct CountingFace : juce::Typeface
{
    explicit CountingFace (juce::Typeface::Ptr real)
        : juce::Typeface (real->getName(), real->getStyle()), inner (std::move (real)) {}

    float getAscent() const override { return inner->getAscent(); }
    float getDescent() const override { return inner->getDescent(); }
    float getHeightToPointsFactor() const override { return inner->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String& t) override { ++layouts; return inner->getStringWidth (t); }
    void getGlyphPositions (const juce::String& t, juce::Array<int>& g, juce::Array<float>& x) override
    {
        ++layouts;
        inner->getGlyphPositions (t, g, x);
    }
    bool getOutlineForGlyph (int g, juce::Path& p) override { return inner->getOutlineForGlyph (g, p); }

    juce::Typeface::Ptr inner;
    int layouts = 0;
};

/** The family of the face drawing each character, joined by "|". */
juce::String familiesOf (FallbackTypeface& face, const juce::String& text)
{
    juce::StringArray names;
    for (const auto& f : face.facesFor (text))
        names.add (f != nullptr ? f->getName() : juce::String ("(none)"));
    return names.joinIntoString ("|");
}

/** The bounds of the outline the typeface draws for the text's first glyph (height 1). */
juce::Rectangle<float> firstGlyphBounds (juce::Typeface& face, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (text, glyphs, offsets);
    juce::Path outline;
    if (! glyphs.isEmpty())
        face.getOutlineForGlyph (glyphs[0], outline);
    return outline.getBounds();
}
} // namespace

TEST (FallbackTypeface, EachCharacterComesFromAFaceThatHasItAndACjkTextFromOneFace)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto* family : { "IPAGothic", "NanumGothic", "AR PL SungtiL GB" })
        ASSERT_TRUE (installed.contains (family)) << family << " is missing (scripts/install-deps)";

    constexpr auto ja = "IPAGothic", ko = "NanumGothic", zh = "AR PL SungtiL GB", latin = "DejaVu Sans";
    struct Row
    {
        const char* language;   // of the interface: its face is the primary
        const char* utf8Text;
        std::vector<const char*> families;   // per character
    };
    const Row rows[] = {
        // A Latin interface: kana, Hangul and simplified Han each from their face; the Latin
        // letters and the space stay DejaVu Sans.
        { "en", "Hi \xe3\x81\x93\xe3\x82\x93", { latin, latin, latin, ja, ja } },                 // Hi こん
        { "en", "\xec\x95\x88\xeb\x85\x95", { ko, ko } },                                         // 안녕
        // 欢 is in neither the Japanese nor the Korean character set: the whole line comes from
        // the Chinese face, the Han both others have (大) included.
        { "en", "\xe5\xa4\xa7\xe5\xae\xb6\xe6\xac\xa2", { zh, zh, zh } },                         // 大家欢
        // A Chinese interface: its face has kana and 日本 but not 語, so the Japanese face
        // draws the whole Japanese word rather than one character of it.
        { "zh-hans", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99", { ja, ja, ja, ja, ja } },   // 日本語です
        // A Japanese interface: its face keeps the Latin letters; Hangul from the Korean face.
        { "ja", "OK \xed\x95\x9c", { ja, ja, ja, ko } },                                          // OK 한
        // A character no face has: the font's own missing-glyph box, and the line's Han still
        // from the one face that has them all.
        { "en", "a\xf4\x8f\xbf\xbd", { latin, latin } },                                          // a U+10FFFD
        { "en", "\xe5\xa4\xa7\xe5\xae\xb6\xe6\xac\xa2\xf4\x8f\xbf\xbd", { zh, zh, zh, latin } },        // 大家欢 U+10FFFD
    };
    TeskLookAndFeel lnf (false);
    for (const auto& r : rows)
    {
        const auto text = utf8 (r.utf8Text);
        SCOPED_TRACE (juce::String (r.language) + ": " + text);
        lnf.setLanguageCode (r.language, false);
        auto face = lnf.getTypefaceForFont (juce::Font (16.0f));
        auto* fallback = dynamic_cast<FallbackTypeface*> (face.get());
        ASSERT_NE (fallback, nullptr);
        EXPECT_EQ (familiesOf (*fallback, text), juce::StringArray (r.families.data(), (int) r.families.size()).joinIntoString ("|"));
        const auto drawable = text.removeCharacters (juce::String::charToString (0x10fffd));
        EXPECT_EQ (glyph_checks::missingCharacters (*face, drawable), juce::String()) << "characters drawn as boxes";
    }
    lnf.setLanguageCode ("en", false);
    EXPECT_FALSE (glyph_checks::drawsCharacter (*lnf.getTypefaceForFont (juce::Font (16.0f)), 0x10fffd));
}

TEST (FallbackTypeface, TheFontsOwnCharactersKeepItsGlyphsAndWidths)
{
    auto dejaVu = TeskLookAndFeel::getDejaVuTypeface();
    FallbackTypeface face (dejaVu, { [] { return systemFace ("IPAGothic"); } });

    const auto latin = utf8 ("Tea for two, caf\xc3\xa9");
    juce::Array<int> ownGlyphs, glyphs;
    juce::Array<float> ownOffsets, offsets;
    dejaVu->getGlyphPositions (latin, ownGlyphs, ownOffsets);
    face.getGlyphPositions (latin, glyphs, offsets);
    EXPECT_EQ (glyphs, ownGlyphs);
    EXPECT_EQ (offsets, ownOffsets);
    EXPECT_FLOAT_EQ (face.getStringWidth (latin), dejaVu->getStringWidth (latin));
    EXPECT_FLOAT_EQ (face.getAscent(), dejaVu->getAscent());
    EXPECT_EQ (face.getName(), "DejaVu Sans");

    // A mixed text: the Latin run where DejaVu Sans puts it, then a space and the kana, each
    // kana full-width, and a width that ends where the glyphs do.
    const auto mixed = latin + utf8 (" \xe3\x81\x82\xe3\x81\x84");   // あい
    glyphs.clearQuick();
    offsets.clearQuick();
    face.getGlyphPositions (mixed, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), mixed.length());
    ASSERT_EQ (offsets.size(), mixed.length() + 1);
    for (int i = 0; i < latin.length(); ++i)
        EXPECT_EQ (glyphs[i], ownGlyphs[i]);
    EXPECT_FLOAT_EQ (offsets[latin.length()], ownOffsets.getLast());
    for (int i = latin.length() + 1; i < mixed.length(); ++i)
        EXPECT_GT (offsets[i + 1], offsets[i] + 0.3f) << "a full-width character at " << i;
    EXPECT_FLOAT_EQ (face.getStringWidth (mixed), offsets.getLast());
    juce::Path kana;
    ASSERT_TRUE (face.getOutlineForGlyph (glyphs.getLast(), kana));
    EXPECT_FALSE (kana.isEmpty());
}

TEST (FallbackTypeface, AFallbacksGlyphsAreAsLargeAsTheFontsOwnAndSitOnItsBaseline)
{
    // The same ideograph from IPAGothic and AR PL SungtiL GB (whose ems come a sixth larger than
    // DejaVu Sans's at one font height) and from the universal face (a fifth smaller) comes out
    // at one size, as high as an ideograph is beside letters of that size: a little above "H",
    // and one em of DejaVu Sans wide.
    auto dejaVu = TeskLookAndFeel::getDejaVuTypeface();
    const auto ideograph = utf8 ("\xe5\x9b\xbd");   // 国
    const auto letterH = firstGlyphBounds (*dejaVu, "H");
    ASSERT_GT (letterH.getHeight(), 0.0f);
    struct Row { const char* name; FallbackTypeface::FaceSource source; };
    const Row rows[] = {
        { "IPAGothic", [] { return systemFace ("IPAGothic"); } },
        { "AR PL SungtiL GB", [] { return systemFace ("AR PL SungtiL GB"); } },
        { "universal", [] { return TeskLookAndFeel::getUniversalTypeface(); } },
    };
    std::vector<float> heights;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        FallbackTypeface face (dejaVu, { r.source });
        const auto bounds = firstGlyphBounds (face, ideograph);
        EXPECT_GT (bounds.getHeight(), letterH.getHeight() * 1.05f);
        EXPECT_LT (bounds.getHeight(), letterH.getHeight() * 1.3f);
        EXPECT_NEAR (bounds.getBottom(), letterH.getBottom(), 0.1f) << "on the baseline";
        EXPECT_NEAR (face.getStringWidth (ideograph), 0.86f, 0.05f) << "an em of DejaVu Sans";
        heights.push_back (bounds.getHeight());
    }
    const auto [lowest, highest] = std::minmax_element (heights.begin(), heights.end());
    EXPECT_LT (*highest / *lowest, 1.1f) << "one size from each face";
}

TEST (FallbackTypeface, AFallbackIsMadeWhenATextNeedsItAndAskedOncePerCharacter)
{
    int madeJapanese = 0, madeUniversal = 0;
    CountingFace* japanese = nullptr;
    FallbackTypeface face (TeskLookAndFeel::getDejaVuTypeface(),
                           { [&]() -> juce::Typeface::Ptr {
                                 ++madeJapanese;
                                 japanese = new CountingFace (systemFace ("IPAGothic"));
                                 return japanese;
                             },
                             [&] { ++madeUniversal; return TeskLookAndFeel::getUniversalTypeface(); } });

    // Latin text never makes a fallback (the universal face is a 16 MB copy).
    face.getStringWidth ("Hello, world");
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions ("Hello, world", glyphs, offsets);
    EXPECT_EQ (madeJapanese + madeUniversal, 0);

    // Japanese text makes the first fallback, which has it all: the second is never made.
    const auto line = utf8 ("\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf");   // こんにちは
    face.getGlyphPositions (line, glyphs, offsets);
    ASSERT_EQ (madeJapanese, 1);
    ASSERT_NE (japanese, nullptr);
    EXPECT_EQ (madeUniversal, 0);

    // Laid out again and again (as each paint does), the face is asked for one layout of the
    // line each time: which face has which character was found once.
    const int before = japanese->layouts;
    for (int i = 0; i < 10; ++i)
    {
        glyphs.clearQuick();
        offsets.clearQuick();
        face.getGlyphPositions (line, glyphs, offsets);
    }
    EXPECT_EQ (japanese->layouts - before, 10);
    EXPECT_EQ (madeJapanese, 1);
}

TEST (FallbackTypeface, AFontOfAFamilyThatIsNotInstalledDrawsWithTheFacesBehindIt)
{
    // The framework's face for such a family has no glyphs of its own: it asks the framework's
    // fallback typeface, the default sans-serif one, which the default look-and-feel hands out
    // with the faces behind it.
    TeskLookAndFeel lnf (false);
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    juce::Typeface::clearTypefaceCache();
    {
        const juce::Font font ("Quorvane No Such Family", 16.0f, juce::Font::plain);
        auto face = font.getTypefacePtr();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (glyph_checks::missingCharacters (*face, utf8 ("Hi \xe3\x81\x82")), juce::String());   // Hi あ
        EXPECT_GT (font.getStringWidthFloat ("Hi"), 0.0f);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
