// The main window's translation: the language the environment or an override names, the table
// installed for it (a file in the support folder in the application, an embedded table, or
// none), the code the look-and-feels get, and the options panel's language callback.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "as_plugin.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace
{
using Editor = VelorinAudioProcessorEditor;

/** An embedded table, by its resource name; empty when there is none. */
juce::LocalisedStrings tableOfResource (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return juce::LocalisedStrings (data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String(), true);
}

/** The language name of an embedded table, by its resource name. */
juce::String languageOfResource (const char* name)
{
    const auto language = tableOfResource (name).getLanguageName();
    return language.isNotEmpty() ? language : "(no resource " + juce::String (name) + ")";
}

/** The language name of the translation in force; "none" without one. */
juce::String currentLanguage()
{
    auto* current = juce::LocalisedStrings::getCurrentMappings();
    return current != nullptr ? current->getLanguageName() : juce::String ("none");
}

/** A translation that no case installs, so a case that leaves none shows it removed it. */
void installStaleTranslation()
{
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Stale\n\"Connect\" = \"Stale\"\n", true));
}

/** The four variables of the environment's language, each set or (null) removed. */
struct LanguageEnvironment
{
    LanguageEnvironment (const char* language, const char* lcAll, const char* lcMessages, const char* lang)
        : a ("LANGUAGE", language), b ("LC_ALL", lcAll), c ("LC_MESSAGES", lcMessages), d ("LANG", lang) {}
    ScopedEnvironment a, b, c, d;
};

struct MainWindowLocalisation : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());

    void SetUp() override { ASSERT_TRUE (home.supportDir().createDirectory()); }

    void TearDown() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        TeskLookAndFeel::fontScale = 1.0f;
        pumpMessages (20);
    }

    std::unique_ptr<Editor> makeWindow() { return std::make_unique<Editor> (*engine, neighbours); }

    /** A translation file in the support folder, of the language name given. */
    void writeSupportFile (const juce::String& fileName, const juce::String& languageName)
    {
        ASSERT_TRUE (home.supportDir().getChildFile (fileName).replaceWithText (
            "language: " + languageName + "\ncountries: xx\n\n\"Connect\" = \"" + languageName + " connect\"\n"));
    }
};
} // namespace

//==============================================================================
// The system's language and the override: which embedded table is installed, the code left for
// the look-and-feels and the result.
TEST_F (MainWindowLocalisation, TheSystemLanguageOrAKnownOverridePicksTheEmbeddedTable)
{
    struct Case
    {
        const char* system;        // LANGUAGE
        const char* overrideCode;
        const char* table;         // resource installed, or nullptr for none
        const char* code;          // languageCode afterwards
        bool result;
    };
    const Case cases[] = {
        { "de-AT", "", "localized_de_txt", "de-AT", true },          // by its base name
        { "pt_BR", "", "localized_ptbr_txt", "pt-BR", true },        // by its full name
        { "zh-Hans-CN", "", nullptr, "en-us", false },               // neither zhhanscn nor zh exists
        { "zh-Hans-CN", "zh-Hans", "localized_zhhans_txt", "zh-Hans", true },
        { "ja-JP", "", nullptr, "en-us", true },                      // a Japanese system stays in English
        { "ja-JP", "ja", "localized_ja_txt", "ja", true },            // unless the user asks for it
        { "nl_BE", "", nullptr, "en-us", true },
        { "nl_BE", "nl", "localized_nl_txt", "nl", true },
        { "en-GB", "", nullptr, "en-GB", true },
        { "de-AT", "en-us", nullptr, "en-us", true },                  // English asked for: no table
        { "fr_CA", "pt-PT", "localized_ptpt_txt", "pt-PT", true },
        // Overrides this program does not know are not taken: the system's language stays.
        { "de-AT", "../x", "localized_de_txt", "de-AT", false },
        { "de-AT", "xx", "localized_de_txt", "de-AT", false },
        { "de-AT", "de/../../fr", "localized_de_txt", "de-AT", false },
        { "en-GB", "zh-Hans-CN", nullptr, "en-GB", false },
    };

    auto window = makeWindow();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.system) + " with override \"" + c.overrideCode + "\"");
        const LanguageEnvironment environment (c.system, nullptr, nullptr, nullptr);
        installStaleTranslation();
        EXPECT_EQ (window->setupLocalisation (c.overrideCode), c.result);
        EXPECT_EQ (currentLanguage(), c.table != nullptr ? languageOfResource (c.table) : juce::String ("none"));
        EXPECT_EQ (window->languageCode, c.code);
    }

    // What an installed table translates, keys matched without regard to case.
    const LanguageEnvironment german ("de-AT", nullptr, nullptr, nullptr);
    ASSERT_TRUE (window->setupLocalisation (""));
    const auto table = tableOfResource ("localized_de_txt");
    EXPECT_NE (TRANS ("Filled in Group information from clipboard! Press 'Connect to Group' to join..."),
               "Filled in Group information from clipboard! Press 'Connect to Group' to join...");
    EXPECT_EQ (juce::translate ("FILLED IN GROUP INFORMATION FROM CLIPBOARD! PRESS 'CONNECT TO GROUP' TO JOIN..."),
               table.translate ("Filled in Group information from clipboard! Press 'Connect to Group' to join..."));
}

// The Linux locale variables, in their order: LANGUAGE (its first entry), LC_ALL, LC_MESSAGES,
// LANG; "C" and "POSIX" mean English.
TEST_F (MainWindowLocalisation, TheLocaleVariablesNameTheSystemLanguage)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* table;
        const char* code;
    };
    const Case cases[] = {
        { nullptr, nullptr, nullptr, "pt_BR.UTF-8", "localized_ptbr_txt", "pt-BR" },
        { "de:fr", nullptr, nullptr, "ru_RU.UTF-8", "localized_de_txt", "de" },
        { ":fr", nullptr, nullptr, nullptr, "localized_fr_txt", "fr" },
        { nullptr, "C", "fr_FR.UTF-8", "de_DE.UTF-8", nullptr, "en" },
        { nullptr, nullptr, "POSIX", "de_DE.UTF-8", nullptr, "en" },
        { nullptr, nullptr, "it_IT.UTF-8", "de_DE.UTF-8", "localized_it_txt", "it-IT" },
        { nullptr, "ko_KR.UTF-8@euro", nullptr, "de_DE.UTF-8", "localized_ko_txt", "ko-KR" },
        { nullptr, nullptr, nullptr, "C.UTF-8", nullptr, "en" },
        { nullptr, nullptr, nullptr, nullptr, nullptr, "en" },
        // A value that names no language is passed over, never cut into a file name.
        { "../../etc/x", nullptr, nullptr, "es_ES.UTF-8", "localized_es_txt", "es-ES" },
    };

    auto window = makeWindow();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("LANGUAGE=") + (c.language != nullptr ? c.language : "(unset)") + " LC_ALL="
                      + (c.lcAll != nullptr ? c.lcAll : "(unset)") + " LC_MESSAGES=" + (c.lcMessages != nullptr ? c.lcMessages : "(unset)")
                      + " LANG=" + (c.lang != nullptr ? c.lang : "(unset)"));
        const LanguageEnvironment environment (c.language, c.lcAll, c.lcMessages, c.lang);
        installStaleTranslation();
        EXPECT_TRUE (window->setupLocalisation (""));
        EXPECT_EQ (currentLanguage(), c.table != nullptr ? languageOfResource (c.table) : juce::String ("none"));
        EXPECT_EQ (window->languageCode, c.code);
    }
}

//==============================================================================
// The support folder's translation files: read in the application only, by the whole code
// before the base, a folder of that name passed over, before any embedded table.
TEST_F (MainWindowLocalisation, ASupportFolderFileWinsInTheApplicationOnly)
{
    writeSupportFile ("localized_fr.txt", "Fixture French");
    writeSupportFile ("localized_de.txt", "Fixture German");
    writeSupportFile ("localized_pt-br.txt", "Fixture Brazilian");
    writeSupportFile ("localized_sv.txt", "Fixture Swedish");
    ASSERT_TRUE (home.supportDir().getChildFile ("localized_de-at.txt").createDirectory());

    struct Case
    {
        const char* system;
        bool application;
        juce::String language;
        const char* code;
    };
    const Case cases[] = {
        { "fr-FR", true, "Fixture French", "fr-FR" },
        { "fr-FR", false, languageOfResource ("localized_fr_txt"), "fr-FR" },
        { "de-AT", true, "Fixture German", "de-AT" },   // the folder named for de-at is passed over
        { "pt-BR", true, "Fixture Brazilian", "pt-BR" },
        { "sv-SE", true, "Fixture Swedish", "sv-SE" },  // a language without an embedded table
        { "sv-SE", false, "none", "en-us" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.system) + (c.application ? " in the application" : " in the plug-in"));
        const LanguageEnvironment environment (c.system, nullptr, nullptr, nullptr);
        std::unique_ptr<AsPlugin> plugin = c.application ? nullptr : std::make_unique<AsPlugin>();
        auto window = makeWindow();
        EXPECT_EQ (window->supportFolderPath, home.supportDir().getFullPathName());
        EXPECT_EQ (currentLanguage(), c.language);
        EXPECT_EQ (window->languageCode, c.code);
        if (c.application)
            EXPECT_EQ (TRANS ("Connect"), c.language + " connect");
    }

    // A file that cannot be read installs an empty translation: the texts stay in English.
    const auto unreadable = home.supportDir().getChildFile ("localized_it.txt");
    ASSERT_TRUE (unreadable.replaceWithText ("language: Unread\n\"Connect\" = \"Unread\"\n"));
    ASSERT_EQ (::chmod (unreadable.getFullPathName().toRawUTF8(), 0), 0);
    if (unreadable.loadFileAsString().isEmpty())   // (root reads it anyway)
    {
        const LanguageEnvironment italian ("it-IT", nullptr, nullptr, nullptr);
        auto window = makeWindow();
        EXPECT_EQ (TRANS ("Connect"), "Connect");
        EXPECT_EQ (window->languageCode, "it-IT");
    }
    ::chmod (unreadable.getFullPathName().toRawUTF8(), 0644);
}

// The engine's override at construction: the code it settles on reaches all five of the
// window's look-and-feels with the engine's universal-font option; the texts the window builds
// are translated.
TEST_F (MainWindowLocalisation, TheWindowSpeaksTheOverrideAndItsLookAndFeelsGetTheCode)
{
    const LanguageEnvironment environment ("de-AT", nullptr, nullptr, nullptr);
    struct Case
    {
        const char* overrideCode;
        bool universalFont;
        const char* code;
        const char* table;
    };
    for (const auto& c : { Case { "ja", true, "ja", "localized_ja_txt" }, Case { "", false, "de-AT", "localized_de_txt" },
                           Case { "xx", false, "de-AT", "localized_de_txt" } })
    {
        SCOPED_TRACE (juce::String ("override \"") + c.overrideCode + "\"");
        engine->setLangOverrideCode (c.overrideCode);
        engine->setUseUnivFont (c.universalFont);
        auto window = makeWindow();
        EXPECT_EQ (currentLanguage(), languageOfResource (c.table));
        for (TeskLookAndFeel* look : std::initializer_list<TeskLookAndFeel*> { window->lookAndFeel.get(), window->knobLookAndFeel.get(),
                                                                             window->buttonLookAndFeel.get(), window->inputMeterLookAndFeel.get(),
                                                                             window->outputMeterLookAndFeel.get() })
        {
            EXPECT_EQ (look->getLanguageCode(), c.code);
            EXPECT_EQ (look->usesUniversalFont(), c.universalFont);
        }
        const auto table = tableOfResource (c.table);
        ASSERT_NE (table.translate ("Connect..."), "Connect...");
        EXPECT_EQ (window->connectButton->getButtonText(), table.translate ("Connect...")) << "the window's texts are translated";
    }
}

// The options panel's language choice goes through the same setup: its result is whether the
// language was taken.
TEST_F (MainWindowLocalisation, TheOptionsPanelsLanguageChoiceInstallsItsTranslation)
{
    const LanguageEnvironment environment ("en-GB", nullptr, nullptr, nullptr);
    auto window = makeWindow();
    window->setSize (800, 600);
    window->showSettings();
    auto* options = neighbours->options;
    ASSERT_NE (options, nullptr);
    ASSERT_TRUE (options->languageChosen);

    EXPECT_TRUE (options->languageChosen ("ru"));
    EXPECT_EQ (currentLanguage(), languageOfResource ("localized_ru_txt"));
    EXPECT_FALSE (options->languageChosen ("xx"));
    EXPECT_EQ (currentLanguage(), "none") << "the system's English";
    EXPECT_TRUE (options->languageChosen (""));
    EXPECT_EQ (window->languageCode, "en-GB");
    window->closeCalloutPanels();
}
