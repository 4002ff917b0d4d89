// TranslationTables: the embedded translation tables of the interface, found by language code
// and loaded as the framework's translation.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The eleven embedded tables are named "localized_<code>_txt": a language code finds its
    table by its full name first ("pt-BR" gives ptbr, "zh-Hans" gives zhhans: the code up to
    its first "_", lower-cased, without "-") and then by its base name ("de-AT" gives de: up to
    the first "_", then up to the first "-", lower-cased). English has no table.

    A table is the framework's localised-strings text; loaded here its keys match without regard
    to case, as the interface looks its texts up.

    Threads: any (reads only the embedded data). Owner: none (static). */
class TranslationTables
{
public:
    struct Names
    {
        juce::String full;   ///< "localized_" + full code + "_txt"
        juce::String base;   ///< "localized_" + base code + "_txt"
    };

    /** The two resource names a language code is looked up by, in the order they are tried. */
    static Names namesFor (const juce::String& languageCode);

    /** The text of the table for the code (by its full name, else its base name), empty when
        neither exists. Only the names of the embedded resource list are taken: the framework's
        lookup compares name hashes alone, so a code that happens to hash like a font or an icon
        finds nothing rather than that resource. */
    static juce::String embeddedTextFor (const juce::String& languageCode);

    /** The translation a table's text holds, keys matched without regard to case. */
    static std::unique_ptr<juce::LocalisedStrings> load (const juce::String& tableText);
};
