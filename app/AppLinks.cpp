/*
 * Finds an application link inside longer text: linkStart() locates a prefix, containsLink() tests
 * for one, and linkFromArguments() hands the first matching argument to linkFromOpenRequest(),
 * which cuts the link out.
 */
#include "AppLinks.h"

namespace
{
const char* const primaryPrefix = "quorv://";
const char* const legacyPrefix = "velorin://";

int linkStart (const juce::String& text)
{
    const auto primary = text.indexOfIgnoreCase (primaryPrefix);
    return primary >= 0 ? primary : text.indexOfIgnoreCase (legacyPrefix);
}
} // namespace

juce::String AppLinks::linkFromOpenRequest (const juce::String& text)
{
    const auto start = linkStart (text);

    if (start < 0)
        return {};

    auto link = text.substring (start).upToFirstOccurrenceOf ("\"", false, false);

    for (auto p = link.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (juce::CharacterFunctions::isWhitespace (*p))
        {
            // p points into the text of link, so the loop has to end once link is replaced.
            link = juce::String (link.getCharPointer(), p);
            break;
        }
    }

    return link.trim();
}

juce::String AppLinks::linkFromArguments (const juce::StringArray& args)
{
    for (const auto& arg : args)
        if (containsLink (arg))
            return linkFromOpenRequest (arg);

    return {};
}

bool AppLinks::containsLink (const juce::String& text)
{
    return linkStart (text) >= 0;
}
