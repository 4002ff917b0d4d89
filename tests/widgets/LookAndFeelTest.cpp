// The look-and-feel: its colour table over the dark scheme, the fonts it hands the framework's
// controls at both font scales, the typeface it picks for each language (the system faces for
// Japanese, Korean and Chinese, the embedded faces otherwise, the universal face standing in
// when a system face is missing), Japanese, Korean and Chinese text drawn without boxes in
// every language without the universal font, and the language a new instance takes from the
// default one.
#include "FallbackTypeface.h"
#include "TeskLookAndFeel.h"
#include "TeskTextButton.h"

#include "glyph_checks.h"
#include "scoped_environment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{

/** Restores the font scale and the default look-and-feel after each case. */
class LookAndFeel : public ::testing::Test
{
protected:
    void TearDown() override
    {
        TeskLookAndFeel::fontScale = 1.0f;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};

juce::String familyFor (TeskLookAndFeel& lnf, const juce::Font& font = juce::Font (16.0f))
{
    auto face = lnf.getTypefaceForFont (font);
    return face != nullptr ? face->getName() : juce::String ("(none)");
}
} // namespace

TEST_F (LookAndFeel, ColourTableSitsOverTheDarkSchemeWhoseChangedEntriesNeverReachTheIds)
{
    TeskLookAndFeel lnf (false);
    struct Row { int id; juce::uint32 argb; };
    const Row rows[] = {
        { 0x1000281, 0xffcccccc }, { 0x1000284, 0xffe9e9e9 }, { 0x1005700, 0xff111111 }, { 0x1000100, 0xb2262626 },
        { 0x1000101, 0xcc806699 }, { 0x1000103, 0xddcccccc }, { 0x1000102, 0xdde9e9e9 }, { 0x1006501, 0xddcccccc },
        { 0x1008015, 0x804c4c4c }, { 0x1000400, 0x99666666 }, { 0x1000b00, 0xb2262626 }, { 0x1000a00, 0xffe9e9e9 },
        { 0x1000c00, 0x804c4c4c }, { 0x1000200, 0xff050505 }, { 0x1000201, 0xffe9e9e9 }, { 0x1000202, 0xff5959f9 },
        { 0x1000205, 0x804c4c4c }, { 0x1000206, 0xb2808080 }, { 0x1001200, 0xff333333 }, { 0x1001312, 0xff333333 },
        { 0x1001400, 0xddcccccc }, { 0x1001500, 0xff0d0d0d }, { 0x1001600, 0xaa555555 }, { 0x1001700, 0x804c4c4c },
        { 0x1001310, 0xcc1a6699 }, { 0x1001300, 0xe6806699 }, { 0x1001311, 0xe6806699 }, { 0x1005812, 0x804c4c4c },
        { 0x1002800, 0xb2262626 }, { 0x1002810, 0x804c4c4c }, { 0x1000af0, 0xff404040 }, { 0x1000af1, 0x80666666 },
        { 0x1001c00, 0xee222222 }, { 0x1001b00, 0xeeffff99 }, { 0x1000700, 0xff333333 }, { 0x1000900, 0xff595966 },
        { 0x100f001, 0xff2b2b2b }, { 0x1004015, 0x14cccccc }, { 0x1004016, 0x4ccccccc }, { 0x1004010, 0xffb9b9b9 },
        { 0x1004013, 0xffe9e9e9 }, { 0x1004012, 0xcc806699 }, { 0x1006502, 0xff66ccff }, { 0x1000540, 0xe61a6699 },
        { 0x1000541, 0xffe9e9e9 },
    };
    for (const auto& r : rows)
    {
        EXPECT_TRUE (lnf.isColourSpecified (r.id)) << std::hex << r.id;
        EXPECT_EQ (lnf.findColour (r.id).getARGB(), r.argb) << std::hex << r.id;
    }
    // The framework's ids the table names, checked against their values above.
    static_assert (juce::ResizableWindow::backgroundColourId == 0x1005700);
    static_assert (juce::SidePanel::backgroundColour == 0x100f001);
    static_assert (juce::DirectoryContentsDisplayComponent::textColourId == 0x1000541);
    static_assert (TeskTextButton::outlineColourId == 0x1008015);

    // The scheme's own entries changed after the ids took theirs.
    auto& scheme = lnf.getCurrentColourScheme();
    using S = juce::LookAndFeel_V4::ColourScheme;
    EXPECT_EQ (scheme.getUIColour (S::windowBackground).getARGB(), 0xff000000u);
    EXPECT_EQ (scheme.getUIColour (S::widgetBackground).getARGB(), 0xff1a1a1au);
    EXPECT_EQ (scheme.getUIColour (S::outline).getARGB(), 0x804c4c4cu);
    EXPECT_EQ (scheme.getUIColour (S::defaultFill).getARGB(), 0xff42a2c8u) << "the rest is the dark scheme";
    // An id outside the table keeps the dark scheme's value (its widget background, not the
    // changed entry).
    EXPECT_EQ (lnf.findColour (juce::AlertWindow::backgroundColourId).getARGB(), 0xff263238u);
}

TEST_F (LookAndFeel, FontsForTheFrameworksControlsFollowTheFontScaleWhereTheyShould)
{
    juce::Label label ({}, "text");
    label.setFont (juce::Font (14.0f));
    juce::ComboBox combo;
    combo.setSize (100, 15);
    juce::Slider slider;
    juce::MenuBarComponent menuBar;
    menuBar.setSize (200, 20);
    juce::TextButton tall, shortButton;
    TeskTextButton own;
    own.setTextHeightRatio (0.25f);

    struct Row { float scale; float label, combo, popup, menuBar, tallButton, shortButton, ownButton; };
    const Row rows[] = {
        { 1.0f, 14.0f, 13.5f, 17.0f, 14.0f, 16.0f, 10.0f, 10.0f },
        { 1.25f, 17.5f, 13.5f, 21.25f, 17.5f, 20.0f, 12.5f, 12.5f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.scale);
        TeskLookAndFeel::fontScale = r.scale;
        TeskLookAndFeel lnf (false);
        EXPECT_FLOAT_EQ (lnf.getLabelFont (label).getHeight(), r.label);
        EXPECT_FLOAT_EQ (lnf.getComboBoxFont (combo).getHeight(), r.combo);
        EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), r.popup);
        EXPECT_FLOAT_EQ (lnf.getMenuBarFont (menuBar, 0, "File").getHeight(), r.menuBar);
        EXPECT_FLOAT_EQ (lnf.getTextButtonFont (tall, 40).getHeight(), r.tallButton);
        EXPECT_FLOAT_EQ (lnf.getTextButtonFont (shortButton, 20).getHeight(), r.shortButton);
        EXPECT_FLOAT_EQ (lnf.getTextButtonFont (own, 40).getHeight(), r.ownButton);
        const auto popup = lnf.getSliderPopupFont (slider);
        EXPECT_FLOAT_EQ (popup.getHeight(), 18.0f);
        EXPECT_TRUE (popup.isBold());
        // The label's own font is untouched: asking again never compounds the scale.
        EXPECT_FLOAT_EQ (lnf.getLabelFont (label).getHeight(), r.label);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
    }
}

TEST_F (LookAndFeel, EachLanguageGetsAFaceThatDrawsItsScript)
{
    // The system faces first: without their packages the rows below say nothing.
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto& [family, package] : { std::pair { "IPAGothic", "fonts-ipafont-gothic" },
                                           std::pair { "NanumGothic", "fonts-nanum" },
                                           std::pair { "AR PL SungtiL GB", "fonts-arphic-gbsn00lp" },
                                           std::pair { "DejaVu Sans Mono", "fonts-dejavu-core" } })
        ASSERT_TRUE (installed.contains (family)) << family << " is missing: install " << package
                                                  << " (scripts/install-deps)";

    struct Row { const char* code; bool universal; const char* family; };
    const Row rows[] = {
        { "ja_JP", false, "IPAGothic" },
        { "ja", false, "IPAGothic" },
        { "ko", false, "NanumGothic" },
        { "zh_TW", false, "AR PL SungtiL GB" },
        { "zh-Hans", false, "AR PL SungtiL GB" },
        { "ZH-hant", false, "AR PL SungtiL GB" },
        { "de_DE", false, "DejaVu Sans" },
        { "pt-BR", false, "DejaVu Sans" },
        { "ja", true, "Quorvane Universal" },
        { "de", true, "Quorvane Universal" },
    };
    TeskLookAndFeel lnf (false);
    for (const auto& r : rows)
    {
        lnf.setLanguageCode (r.code, r.universal);
        EXPECT_EQ (familyFor (lnf), r.family) << r.code << (r.universal ? " with the universal font" : "");
    }

    // The embedded faces are made once and handed out again: DejaVu Sans as the face of one
    // fallback typeface, the same for every height.
    lnf.setLanguageCode ("de", false);
    const auto latin = lnf.getTypefaceForFont (juce::Font (12.0f));
    EXPECT_EQ (latin.get(), lnf.getTypefaceForFont (juce::Font (20.0f)).get());
    const auto* withFallbacks = dynamic_cast<FallbackTypeface*> (latin.get());
    ASSERT_NE (withFallbacks, nullptr);
    EXPECT_EQ (withFallbacks->getPrimary().get(), TeskLookAndFeel::getDejaVuTypeface().get());
    lnf.setLanguageCode ("de", true);
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font (12.0f)).get(), TeskLookAndFeel::getUniversalTypeface().get());

    // A font that names its own face keeps it, whatever the language.
    lnf.setLanguageCode ("ja", false);
    EXPECT_EQ (familyFor (lnf, juce::Font ("DejaVu Sans Mono", 16.0f, juce::Font::plain)), "DejaVu Sans Mono");

    // No code of its own: the system's language decides.
    lnf.setLanguageCode ({}, false);
    {
        const ScopedEnvironment language ("LANGUAGE", "de:fr");
        EXPECT_EQ (familyFor (lnf), "DejaVu Sans");
    }
    {
        const ScopedEnvironment language ("LANGUAGE", "ko_KR.UTF-8");
        EXPECT_EQ (familyFor (lnf), "NanumGothic");
    }
}

TEST_F (LookAndFeel, WithoutTheUniversalFontJapaneseKoreanAndChineseTextDrawsInEveryLanguage)
{
    // Chat lines, peer and group names and the language list's own names come in any script,
    // whatever the interface speaks: with the universal font off, the face of each language,
    // the bold one and a font naming its own face draw all three without a box.
    const char* texts[] = {
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf",   // 日本語 こんにちは
        "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94",   // 한국어 안녕하세요
        "\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x88\xe7\xae\x80\xe4\xbd\x93\xef\xbc\x89 "
        "\xe5\xa4\xa7\xe5\xae\xb6\xe5\xa5\xbd\xef\xbc\x8c\xe6\xac\xa2\xe8\xbf\x8e",   // 中文（简体） 大家好，欢迎
    };
    struct Row { const char* code; juce::Font font; };
    const Row rows[] = {
        { "en", juce::Font (16.0f) },
        { "de", juce::Font (16.0f, juce::Font::bold) },
        { "ja", juce::Font (16.0f) },
        { "ko", juce::Font (16.0f, juce::Font::bold) },
        { "zh-hans", juce::Font (16.0f) },
        { "en", juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain) },
    };
    TeskLookAndFeel lnf (false);
    for (const auto& r : rows)
    {
        lnf.setLanguageCode (r.code, false);
        auto face = lnf.getTypefaceForFont (r.font);
        ASSERT_NE (face, nullptr);
        for (const auto* text : texts)
            EXPECT_EQ (glyph_checks::missingCharacters (*face, juce::String::fromUTF8 (text)), juce::String())
                << r.code << ", " << face->getName() << " " << r.font.getTypefaceStyle() << ": drawn as boxes";
    }
}

TEST_F (LookAndFeel, WithoutTheSystemFacesTheUniversalFaceDrawsJapaneseKoreanAndChinese)
{
    // In a process of its own whose framework finds no system fonts at all (the choice of the
    // installed families is made once per process).
    if (std::getenv ("QUORVANE_NO_SYSTEM_FONTS_CHILD") == nullptr)
    {
        const auto empty = juce::File::createTempFile ("-no-fonts");
        ASSERT_TRUE (empty.createDirectory());
        juce::ChildProcess child;
        const juce::StringArray command { "env", "JUCE_FONT_PATH=" + empty.getFullPathName(),
                                          "QUORVANE_NO_SYSTEM_FONTS_CHILD=1",
                                          juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                          "--gtest_filter=LookAndFeel.WithoutTheSystemFaces*" };
        ASSERT_TRUE (child.start (command));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        empty.deleteRecursively();
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    ASSERT_FALSE (juce::Font::findAllTypefaceNames().contains ("IPAGothic")) << "the child still sees system fonts";
    TeskLookAndFeel lnf (false);
    struct Row { const char* code; const char* utf8Text; };
    const Row rows[] = {
        { "ja", "\xe3\x81\x82" },   // あ
        { "ko", "\xed\x95\x9c" },   // 한
        { "zh_CN", "\xe4\xbb\xac" },   // 们
    };
    for (const auto& r : rows)
    {
        lnf.setLanguageCode (r.code, false);
        auto face = lnf.getTypefaceForFont (juce::Font (16.0f));
        ASSERT_NE (face, nullptr) << r.code;
        EXPECT_EQ (face->getName(), "Quorvane Universal") << r.code;
        EXPECT_EQ (glyph_checks::missingCharacters (*face, juce::String::fromUTF8 (r.utf8Text)), juce::String())
            << r.code << ": the character would show as a box";
    }
    // Latin text keeps the embedded DejaVu Sans, and the universal face draws what it lacks.
    lnf.setLanguageCode ("fr", false);
    EXPECT_EQ (familyFor (lnf), "DejaVu Sans");
    auto latin = lnf.getTypefaceForFont (juce::Font (16.0f));
    EXPECT_EQ (glyph_checks::missingCharacters (*latin, juce::String::fromUTF8 ("\xe3\x81\x82\xed\x95\x9c\xe4\xbb\xac")),
               juce::String()) << "a Japanese, Korean or Chinese chat line would show as boxes";
}

TEST_F (LookAndFeel, ANewInstanceSpeaksTheDefaultInstancesLanguage)
{
    TeskLookAndFeel main (false);
    main.setLanguageCode ("ja", false);
    {
        // Before it is the default: nothing to copy.
        TeskLookAndFeel view (false);
        EXPECT_EQ (view.getLanguageCode(), "");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (&main);
    {
        TeskLookAndFeel view (true);
        EXPECT_EQ (view.getLanguageCode(), "ja");
        EXPECT_TRUE (view.usesUniversalFont()) << "the universal-font choice is the instance's own";
    }
    juce::LookAndFeel_V4 plain;
    juce::LookAndFeel::setDefaultLookAndFeel (&plain);
    {
        TeskLookAndFeel view (false);
        EXPECT_EQ (view.getLanguageCode(), "");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
