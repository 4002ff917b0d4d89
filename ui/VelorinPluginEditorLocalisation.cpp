// The main window's translation: which language is in use, and whether its texts come from a
// file in the support folder, from a table embedded in the program, or stay in English.
#include "VelorinPluginEditor.h"

#include "SystemLanguage.h"
#include "TranslationTables.h"

namespace
{
/** A code as a part of a file name: its ASCII letters, digits, "-" and "_" only, so that it can
    never reach outside the support folder. */
juce::String fileNamePartOf (const juce::String& code)
{
    return code.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

/** The code up to its first "_", then up to its first "-", lower-cased: "de-AT" gives "de". */
juce::String baseOf (const juce::String& code)
{
    return code.upToFirstOccurrenceOf ("_", false, false).upToFirstOccurrenceOf ("-", false, false).toLowerCase();
}

void install (const juce::String& tableText)
{
    juce::LocalisedStrings::setCurrentMappings (TranslationTables::load (tableText).release());
}
} // namespace

bool VelorinAudioProcessorEditor::isKnownLanguage (const juce::String& code)
{
    if (code.isEmpty() || fileNamePartOf (code) != code)
        return false;
    return baseOf (code) == "en" || TranslationTables::embeddedTextFor (code).isNotEmpty();
}

bool VelorinAudioProcessorEditor::setupLocalisation (const juce::String& overrideLanguage)
{
    auto lang = SystemLanguage::current();

    // Dutch and Japanese systems are not translated unless the user chooses the language.
    if (const auto systemBase = baseOf (lang); systemBase == "nl" || systemBase == "ja")
        lang = "en-us";

    // An override from a saved state or a setup file counts only when it is a language this
    // program knows; any other leaves the system's language in force.
    const bool overrideTaken = overrideLanguage.isEmpty() || isKnownLanguage (overrideLanguage);
    if (overrideLanguage.isNotEmpty() && overrideTaken)
        lang = overrideLanguage;

    juce::LocalisedStrings::setCurrentMappings (nullptr);

    const auto fileLang = fileNamePartOf (lang);
    bool installed = false;

    // In the application a translation file in the support folder comes first, so that one can
    // be tried without rebuilding: by the whole code, then by its base.
    if (runsAsApplication() && supportFolderPath.isNotEmpty())
    {
        const juce::File folder (supportFolderPath);
        for (const auto& name : { "localized_" + fileLang.toLowerCase() + ".txt", "localized_" + baseOf (fileLang) + ".txt" })
        {
            if (const auto file = folder.getChildFile (name); file.existsAsFile())
            {
                install (file.loadFileAsString());   // an unreadable file gives an empty translation
                installed = true;
                break;
            }
        }
    }

    if (! installed)
    {
        if (const auto table = TranslationTables::embeddedTextFor (fileLang); table.isNotEmpty())
        {
            install (table);
            installed = true;
        }
    }

    if (! installed && ! lang.startsWith ("en"))
    {
        languageCode = "en-us";
        return false;
    }

    languageCode = lang;
    return overrideTaken;
}
