// AppLinks: how a "quorv://" or "velorin://" link is found in the text of an open-URL request
// or of a later launch's command line, and in the arguments of a launch.
//
// Threads: any; the functions share no state.
#pragma once

#include <juce_core/juce_core.h>

class AppLinks
{
public:
    AppLinks() = delete;

    /** The link in an open-URL request or command-line text: from the first "quorv://" on
        (found ignoring case, prefix included), else from the first "velorin://" on; cut before
        the first double quote, then before the first blank, and trimmed. "" when neither
        prefix occurs. */
    static juce::String linkFromOpenRequest (const juce::String& text);

    /** The link of the first argument that contains one of the prefixes (any case), taken out
        of that argument by the same rule. "" when no argument contains one. */
    static juce::String linkFromArguments (const juce::StringArray& args);

    /** True when the text contains "quorv://" or "velorin://" in any case. */
    static bool containsLink (const juce::String& text);
};
