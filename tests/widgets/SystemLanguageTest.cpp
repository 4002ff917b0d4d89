// The user's language from the environment: the variables' order, locale names turned into
// codes, the "C" locale, and values that name no language.
#include "SystemLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace
{
// Looks the variables up in a map in place of the process environment. An absent name gives
// nullptr and a variable set to "" gives an empty string, so the rows can test unset and empty
// apart. The pointer belongs to the caller's map, which outlives the call.
juce::String languageOf (const std::map<std::string, std::string>& environment)
{
    return SystemLanguage::fromEnvironment ([&] (const char* name) -> const char* {
        const auto found = environment.find (name);
        return found != environment.end() ? found->second.c_str() : nullptr;
    });
}
} // namespace

TEST (SystemLanguage, TheFirstVariableThatNamesALanguageGivesItsCode)
{
    struct Row { const char* what; std::map<std::string, std::string> environment; const char* code; };
    // A value is cut at its encoding or modifier and its underscore becomes a hyphen: pt_BR.UTF-8
    // gives pt-BR. C and POSIX settle the answer as en, so LC_ALL=POSIX wins over LANG=de_DE,
    // whereas an empty or malformed value passes to the next variable.
    const Row rows[] = {
        { "a locale with its encoding", { { "LANG", "pt_BR.UTF-8" } }, "pt-BR" },
        { "a locale with its modifier", { { "LANG", "sr_RS@latin" } }, "sr-RS" },
        { "a script subtag stays", { { "LANG", "zh-Hans" } }, "zh-Hans" },
        { "a language alone", { { "LANG", "de" } }, "de" },
        { "LANGUAGE's first entry", { { "LANGUAGE", "de:fr" }, { "LANG", "ja_JP.UTF-8" } }, "de" },
        { "LANGUAGE's first non-empty entry", { { "LANGUAGE", ":fr_FR" } }, "fr-FR" },
        { "an empty LANGUAGE passes to LC_ALL", { { "LANGUAGE", "" }, { "LC_ALL", "ja_JP.UTF-8" } }, "ja-JP" },
        { "LC_ALL before LC_MESSAGES and LANG",
          { { "LC_ALL", "ko_KR.UTF-8" }, { "LC_MESSAGES", "de_DE" }, { "LANG", "fr_FR" } }, "ko-KR" },
        { "LC_MESSAGES before LANG", { { "LC_MESSAGES", "de_DE" }, { "LANG", "fr_FR" } }, "de-DE" },
        { "the C locale", { { "LANG", "C" } }, "en" },
        { "the POSIX locale", { { "LC_ALL", "POSIX" }, { "LANG", "de_DE" } }, "en" },
        { "C with an encoding", { { "LANG", "C.UTF-8" } }, "en" },
        { "nothing set", {}, "en" },
        { "all empty", { { "LANGUAGE", "" }, { "LC_ALL", "" }, { "LC_MESSAGES", "" }, { "LANG", "" } }, "en" },
        // Never a path or other characters into a resource name: such a value is passed over.
        { "a path", { { "LANGUAGE", "../de" }, { "LANG", "it_IT.UTF-8" } }, "it-IT" },
        { "a slash inside", { { "LANG", "de/x" } }, "en" },
        { "spaces inside", { { "LC_ALL", "de DE" }, { "LANG", "es_ES" } }, "es-ES" },
        { "a digit first", { { "LANG", "1de" } }, "en" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (languageOf (r.environment), juce::String (r.code)) << r.what;
}

TEST (SystemLanguage, CurrentReadsThisProcesssEnvironmentAtEveryCall)
{
    // The real environment is changed here, so its values are kept first. An unset variable gets
    // no entry, which keeps it apart from an empty one when they are put back.
    const char* names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::map<std::string, std::string> saved;
    for (const char* n : names)
        if (const char* v = std::getenv (n))
            saved[n] = v;
    // A language left in one of the first three would be read before LANG and decide the result.
    for (const char* n : names)
        unsetenv (n);

    setenv ("LANG", "pt_BR.UTF-8", 1);
    EXPECT_EQ (SystemLanguage::current(), "pt-BR");
    // LANG stays set, so the answer changes only if the environment is read again and LANGUAGE
    // comes first.
    setenv ("LANGUAGE", "de", 1);
    EXPECT_EQ (SystemLanguage::current(), "de");

    // Clears what the test set, since the loop below writes back only the variables that had a
    // value before.
    for (const char* n : names)
        unsetenv (n);
    for (const auto& [n, v] : saved)
        setenv (n.c_str(), v.c_str(), 1);
}
