/*
 * Finds the user's language by trying environment variables in turn and reducing each value to a
 * plain code. The lookup is passed in, so the same search runs on the real environment or on a
 * substitute.
 */
#include "SystemLanguage.h"

#include <cstdlib>

juce::String SystemLanguage::current()
{
    return fromEnvironment ([] (const char* name) { return std::getenv (name); });
}

juce::String SystemLanguage::fromEnvironment (const Lookup& lookup)
{
    auto value = [&] (const char* name) { return juce::String::fromUTF8 (lookup != nullptr ? lookup (name) : nullptr); };

    // An entry that yields no code is skipped: "../x:de" gives "de".
    for (const auto& entry : juce::StringArray::fromTokens (value ("LANGUAGE"), ":", ""))
        if (const auto code = codeOf (entry); code.isNotEmpty())
            return code;
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const auto code = codeOf (value (name)); code.isNotEmpty())
            return code;
    return "en";
}

juce::String SystemLanguage::codeOf (const juce::String& value)
{
    // Cut before the comparison, so "C.UTF-8" also counts as "C".
    auto text = value.trim().upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
    if (text == "C" || text == "POSIX")
        return "en";
    juce::String code;
    for (auto c : text)
    {
        if (c == '_')
            c = '-';
        // The limit of 127 is needed because isLetterOrDigit also accepts letters outside ASCII.
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '-') || c > 127)
            return {};   // not a locale name: passed over whole
        code += juce::String::charToString (c);
    }
    // A code starts with its language letters.
    return code.isNotEmpty() && juce::CharacterFunctions::isLetter (code[0]) ? code : juce::String();
}
