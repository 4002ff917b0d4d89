// The main window's texts in the language of the run, as drawn on the X server at the narrow
// window's smallest size and at 320, 690 and 800 pixels wide: every text whole (fitted or
// elided by the framework, never cut mid-glyph by its box, a parent or the window's edge) and
// none running into another. The language is LANGUAGE's code, taken as the user's choice of
// language (tests/CMakeLists.txt runs this once for each of the twelve); English without one.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "drawn_text.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using Editor = VelorinAudioProcessorEditor;

/** The language this run lays the window out in: LANGUAGE's first code, "en" without one. */
juce::String languageOfTheRun()
{
    const char* set = std::getenv ("LANGUAGE");
    const auto code = juce::String (set != nullptr ? set : "").upToFirstOccurrenceOf (":", false, false).trim();
    return code.isNotEmpty() ? code : juce::String ("en");
}

/** Every text the window draws, left out the scrolled peer area (its rows are doubles here,
    and a scrolled row is cut by design). */
std::vector<drawn_text::ShownText> textsOf (Editor& w)
{
    std::vector<drawn_text::ShownText> texts;
    drawn_text::collectTexts (w, w, [&w] (juce::Component& c) { return &c == &w.peerViewport; }, texts);
    return texts;
}

struct MainWindowTexts : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<Editor> window;

    void TearDown() override
    {
        window.reset();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        pumpMessages (20);
    }
};

TEST_F (MainWindowTexts, EveryTextIsWholeAndApartFromTheOthersAtEveryWidth)
{
    const auto language = languageOfTheRun();
    engine->setLangOverrideCode (language == "en" ? juce::String() : language);
    window = std::make_unique<Editor> (*engine, std::make_shared<RecordingNeighbourFactory>());
    auto& w = *window;
    if (language != "en")
    {
        auto* mappings = juce::LocalisedStrings::getCurrentMappings();
        ASSERT_NE (mappings, nullptr) << "no translation for " << language.toStdString();
        ASSERT_EQ (w.languageCode, language);
        ASSERT_NE (w.connectButton->getButtonText(), "Connect...") << "the window speaks " << mappings->getLanguageName().toStdString();
    }
    ASSERT_TRUE (x11_input::showAndFocus (w));

    for (const auto& widthAndHeight : { std::pair (320, 340), std::pair (320, 600), std::pair (690, 600), std::pair (800, 600) })
    {
        const int width = widthAndHeight.first, height = widthAndHeight.second;
        const auto size = std::to_string (width) + "x" + std::to_string (height);
        SCOPED_TRACE ((language + " at " + juce::String (size)).toStdString());
        w.setSize (width, height);
        pumpUntil ([&] { return w.getPeer() != nullptr && w.getPeer()->getBounds().getWidth() == width; }, 3000);
        pumpMessages (200);
        EXPECT_TRUE (test_artefacts::screenshot (w, "main-window-texts-" + language + "-" + juce::String (size)).existsAsFile());

        const auto texts = textsOf (w);
        EXPECT_GE (texts.size(), 8u) << "the window's captions, buttons and menus";

        for (const auto& text : texts)
        {
            SCOPED_TRACE (text.what.toStdString());
            int cut = 0;
            for (const auto& g : text.glyphs)
                cut += drawn_text::cut (g) ? 1 : 0;
            EXPECT_EQ (cut, 0) << "glyphs cut of " << text.glyphs.size() << ", the text drawn over "
                               << text.ink.toString().toStdString() << " in the part shown "
                               << text.glyphs.front().clip.toString().toStdString();
        }

        // A text runs into another when their inks come closer than two pixels.
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE (texts[i].ink.expanded (1.0f, 0.0f).intersects (texts[j].ink.expanded (1.0f, 0.0f)))
                    << texts[i].what.toStdString() << " over " << texts[i].ink.toString().toStdString() << " runs into "
                    << texts[j].what.toStdString() << " over " << texts[j].ink.toString().toStdString();
    }
}
} // namespace
