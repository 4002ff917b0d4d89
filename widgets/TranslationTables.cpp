/*
 * Turns a language code into two resource names and copies out the embedded text of the first that
 * has any. Parsing is a separate step: the text found is plain until it is handed to load.
 */
#include "TranslationTables.h"

#include <BinaryData.h>

namespace
{
juce::String upToFirst (const juce::String& text, juce::juce_wchar character)
{
    const int index = text.indexOfChar (character);
    return index < 0 ? text : text.substring (0, index);
}

/** The embedded resource of exactly this name, as text; empty when there is none. */
juce::String embeddedText (const juce::String& name)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (name != BinaryData::namedResourceList[i])
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
    }
    return {};
}
} // namespace

TranslationTables::Names TranslationTables::namesFor (const juce::String& languageCode)
{
    const auto beforeUnderscore = upToFirst (languageCode, '_').toLowerCase();
    const auto full = beforeUnderscore.removeCharacters ("-");
    // Taken from the form that still has its hyphen, since full has lost the place to cut:
    // "pt-BR_x" becomes "pt-br", then full "ptbr" and base "pt".
    const auto base = upToFirst (beforeUnderscore, '-');
    return { "localized_" + full + "_txt", "localized_" + base + "_txt" };
}

juce::String TranslationTables::embeddedTextFor (const juce::String& languageCode)
{
    const auto names = namesFor (languageCode);
    auto text = embeddedText (names.full);
    // An empty table counts as missing here, so the base name is tried after it too.
    return text.isNotEmpty() ? text : embeddedText (names.base);
}

std::unique_ptr<juce::LocalisedStrings> TranslationTables::load (const juce::String& tableText)
{
    return std::make_unique<juce::LocalisedStrings> (tableText, true);
}
