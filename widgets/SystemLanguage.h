// SystemLanguage: the user's preferred language as the environment gives it, as a language
// code ("de", "pt-BR", "zh-Hans"; "en" when nothing names one).
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Reads LANGUAGE (its first non-empty entry of a ":" list), LC_ALL, LC_MESSAGES and LANG, in
    that order, and takes the first that names a language: "pt_BR.UTF-8" gives "pt-BR" (the
    encoding after "." and a modifier after "@" are dropped, "_" becomes "-"); "C", "POSIX"
    and no value at all give "en". What remains keeps only letters, digits and "-": a value
    that names no language that way (say "../de") is passed over, so a code never carries a
    path or other characters into a resource name.
    Threads: any (reads the environment at every call). Owner: none (static). */
class SystemLanguage
{
public:
    using Lookup = std::function<const char* (const char* name)>;

    /** The language of this process's environment. */
    static juce::String current();
    /** The language that `lookup` (in place of getenv) gives. */
    static juce::String fromEnvironment (const Lookup& lookup);
    /** One variable's value as a code: "en" for "C" and "POSIX", empty when it names none. */
    static juce::String codeOf (const juce::String& value);
};
