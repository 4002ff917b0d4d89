// The embedded translation tables: each loads whole through the framework's reader with its
// keys case-blind, every language code of the options' language list finds its table by its
// full or base name, and every character of each table has a glyph of its own in the face the
// look-and-feel picks for the language and in the universal face.
#include "FallbackTypeface.h"
#include "TeskLookAndFeel.h"
#include "TranslationTables.h"

#include "glyph_checks.h"

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
struct Table
{
    const char* code;       // as the options' language list names it
    const char* resource;
    const char* language;   // the table's "language:" line
    const char* family;     // the face the look-and-feel draws the language with
};

const Table tables[] = {
    { "es", "localized_es_txt", "Español", "DejaVu Sans" },
    { "fr", "localized_fr_txt", "Français", "DejaVu Sans" },
    { "it", "localized_it_txt", "Italiano", "DejaVu Sans" },
    { "de", "localized_de_txt", "Deutsch", "DejaVu Sans" },
    { "pt-pt", "localized_ptpt_txt", "Português (Portugal)", "DejaVu Sans" },
    { "pt-br", "localized_ptbr_txt", "Português (Brasil)", "DejaVu Sans" },
    { "nl", "localized_nl_txt", "Nederlands", "DejaVu Sans" },
    { "ja", "localized_ja_txt", "日本語", "IPAGothic" },
    { "ko", "localized_ko_txt", "한국어", "NanumGothic" },
    { "zh-hans", "localized_zhhans_txt", "简体中文", "AR PL SungtiL GB" },
    { "ru", "localized_ru_txt", "Русский", "DejaVu Sans" },
};

juce::String resourceText (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

/** Every text of a loaded table, English and translated, in one string. */
juce::String allTextsOf (const juce::LocalisedStrings& strings)
{
    juce::String all;
    const auto& mappings = strings.getMappings();
    for (int i = 0; i < mappings.size(); ++i)
        all << mappings.getAllKeys()[i] << mappings.getAllValues()[i];
    return all;
}

/** Restores the framework's current translation after each case. */
class TranslationTablesTest : public ::testing::Test
{
protected:
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};
} // namespace

TEST_F (TranslationTablesTest, EachTableLoadsWholeWithItsLanguageAndCaseBlindKeys)
{
    for (const auto& t : tables)
    {
        const auto text = resourceText (t.resource);
        ASSERT_TRUE (text.isNotEmpty()) << t.resource;
        // One entry per line that opens with a quote: a line the reader cannot read, or two
        // keys it folds into one, would leave the count short.
        juce::StringArray lines;
        lines.addLines (text);
        int entryLines = 0;
        for (const auto& line : lines)
            entryLines += line.startsWithChar ('"') ? 1 : 0;

        const auto strings = TranslationTables::load (text);
        EXPECT_EQ (strings->getMappings().size(), entryLines) << t.resource;
        EXPECT_GT (entryLines, 500) << t.resource;
        EXPECT_EQ (strings->getLanguageName(), juce::String::fromUTF8 (t.language)) << t.resource;
        EXPECT_FALSE (strings->getCountryCodes().isEmpty()) << t.resource;
        EXPECT_TRUE (lines[0].startsWith ("language: ")) << t.resource;
        EXPECT_TRUE (lines[1].startsWith ("countries: ")) << t.resource;

        // Keys match without regard to case; edge spaces and line breaks survive the escapes.
        EXPECT_NE (strings->translate ("Cancel"), "Cancel") << t.resource;
        EXPECT_EQ (strings->translate ("CANCEL"), strings->translate ("Cancel")) << t.resource;
        EXPECT_TRUE (strings->translate (" version ").startsWithChar (' ')) << t.resource;
        EXPECT_TRUE (strings->translate (" version ").endsWithChar (' ')) << t.resource;
        const auto notice = juce::String ("Audio input is muted to avoid\nfeedback loop.\nHeadphones recommended!");
        EXPECT_NE (strings->translate (notice), notice) << t.resource;
        EXPECT_EQ (juce::StringArray::fromLines (strings->translate (notice)).size(), 3) << t.resource;
    }
}

TEST_F (TranslationTablesTest, EveryLanguageCodeFindsItsTableByItsFullOrBaseName)
{
    for (const auto& t : tables)
    {
        const auto text = TranslationTables::embeddedTextFor (t.code);
        EXPECT_EQ (text, resourceText (t.resource)) << t.code;
        // Installed as the current translation, the interface's lookups come back translated.
        juce::LocalisedStrings::setCurrentMappings (TranslationTables::load (text).release());
        EXPECT_NE (TRANS ("Quit Confirmation"), "Quit Confirmation") << t.code;
        EXPECT_NE (juce::translate ("quit confirmation"), "quit confirmation") << t.code;
    }

    struct Row { const char* code; const char* full; const char* base; const char* resource; };
    const Row rows[] = {
        { "de-AT", "localized_deat_txt", "localized_de_txt", "localized_de_txt" },
        { "pt-BR", "localized_ptbr_txt", "localized_pt_txt", "localized_ptbr_txt" },
        { "pt_BR", "localized_pt_txt", "localized_pt_txt", nullptr },
        { "zh-Hans", "localized_zhhans_txt", "localized_zh_txt", "localized_zhhans_txt" },
        { "zh-Hans-CN", "localized_zhhanscn_txt", "localized_zh_txt", nullptr },
        { "JA", "localized_ja_txt", "localized_ja_txt", "localized_ja_txt" },
        { "en", "localized_en_txt", "localized_en_txt", nullptr },
        { "en-GB", "localized_engb_txt", "localized_en_txt", nullptr },
        { "", "localized__txt", "localized__txt", nullptr },
    };
    for (const auto& r : rows)
    {
        const auto names = TranslationTables::namesFor (r.code);
        EXPECT_EQ (names.full, r.full) << r.code;
        EXPECT_EQ (names.base, r.base) << r.code;
        EXPECT_EQ (TranslationTables::embeddedTextFor (r.code),
                   r.resource != nullptr ? resourceText (r.resource) : juce::String()) << r.code;
    }

    // Only the names of the resource list count: "localized_azzbhomu_txt" hashes like
    // "x_icon_svg", so the framework's lookup hands out the icon for it; the code finds nothing.
    int iconSize = 0, size = 0;
    const char* icon = BinaryData::getNamedResource ("x_icon_svg", iconSize);
    ASSERT_NE (icon, nullptr);
    ASSERT_EQ (BinaryData::getNamedResource ("localized_azzbhomu_txt", size), icon);
    EXPECT_TRUE (TranslationTables::embeddedTextFor ("azzbhomu").isEmpty());
}

TEST_F (TranslationTablesTest, EveryCharacterOfEachTableHasAGlyphInItsLanguagesFaceAndTheUniversalFace)
{
    TeskLookAndFeel lnf (false);
    auto universal = TeskLookAndFeel::getUniversalTypeface();
    ASSERT_NE (universal, nullptr);
    for (const auto& t : tables)
    {
        const auto strings = TranslationTables::load (resourceText (t.resource));
        const auto texts = allTextsOf (*strings) + strings->getLanguageName();

        lnf.setLanguageCode (t.code, false);
        // The language's own face, not the faces behind it.
        auto face = lnf.getTypefaceForFont (juce::Font (16.0f));
        if (auto* withFallbacks = dynamic_cast<FallbackTypeface*> (face.get()))
            face = withFallbacks->getPrimary();
        ASSERT_NE (face, nullptr) << t.code;
        EXPECT_EQ (face->getName(), t.family) << t.code;
        EXPECT_EQ (glyph_checks::missingCharacters (*face, texts), juce::String())
            << t.code << ": characters " << t.family << " draws as its missing-glyph box";
        EXPECT_EQ (glyph_checks::missingCharacters (*universal, texts), juce::String())
            << t.code << ": characters the universal face draws as its missing-glyph box";
    }
}

TEST_F (TranslationTablesTest, TheGlyphCheckTellsAMissingCharacterFromADrawnOne)
{
    // The check itself: each face lacks something, and draws its letters and its space.
    TeskLookAndFeel lnf (false);
    auto dejaVu = TeskLookAndFeel::getDejaVuTypeface();
    EXPECT_TRUE (glyph_checks::drawsCharacter (*dejaVu, 'A'));
    EXPECT_TRUE (glyph_checks::drawsCharacter (*dejaVu, ' '));
    EXPECT_FALSE (glyph_checks::drawsCharacter (*dejaVu, 0x3042));   // あ: DejaVu has no kana
    auto chinese = juce::Typeface::createSystemTypefaceFor (juce::Font ("AR PL SungtiL GB", 16.0f, juce::Font::plain));
    ASSERT_EQ (chinese->getName(), "AR PL SungtiL GB");
    EXPECT_TRUE (glyph_checks::drawsCharacter (*chinese, 0x4eec));   // 们
    EXPECT_TRUE (glyph_checks::drawsCharacter (*chinese, ' '));
    EXPECT_FALSE (glyph_checks::drawsCharacter (*chinese, 0xd55c));  // 한: a GB2312 face has no Hangul
    EXPECT_EQ (glyph_checks::missingCharacters (*dejaVu, juce::String::fromUTF8 ("ab\xe3\x81\x82" "c\xe3\x81\x82")),
               juce::String::fromUTF8 ("\xe3\x81\x82"));
}
