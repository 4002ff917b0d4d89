// UpdateStreamOpener: see UpdateStreamOpener.h.
#include "UpdateStreamOpener.h"

UpdateStreamOpener::Hop UpdateStreamOpener::openWithJuce (const juce::String& address, int timeoutMs)
{
    Hop hop;
    juce::StringPairArray headers;
    // The status and headers are filled in during this call, so both can be read once it returns.
    hop.stream = juce::URL (address).createInputStream (
        juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
            .withConnectionTimeoutMs (timeoutMs)
            .withNumRedirectsToFollow (0)
            .withStatusCode (&hop.status)
            .withResponseHeaders (&headers));
    // StringPairArray matches keys without regard to case, as header names are.
    hop.location = headers["Location"].trim();
    return hop;
}

bool UpdateStreamOpener::addressAllowed (const juce::String& address, const juce::String& requiredPrefix)
{
    if (! address.startsWithIgnoreCase ("https://"))
        return false;
    const auto host = address.substring (8).upToFirstOccurrenceOf ("/", false, false);
    if (host.isEmpty())
        return false;
    // Refuses spaces, control characters and DEL anywhere in the address.
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p == 0x7f)
            return false;
    // Unlike the scheme test, the prefix must match in case too.
    return requiredPrefix.isEmpty() || address.startsWith (requiredPrefix);
}

juce::String UpdateStreamOpener::resolveLocation (const juce::String& from, const juce::String& location)
{
    if (location.containsIgnoreCase ("://"))
        return location;
    if (location.startsWithChar ('/') && ! location.startsWith ("//"))
    {
        const auto schemeEnd = from.indexOf ("://");
        if (schemeEnd < 0)
            return {};
        // The search starts behind "://": for https that is 5 + 3 = 8, so a four-letter host ends
        // at 12 and the first 12 characters are kept. Without a path, the whole address is the
        // base.
        const auto hostEnd = from.indexOfChar (schemeEnd + 3, '/');
        return (hostEnd < 0 ? from : from.substring (0, hostEnd)) + location;
    }
    return {};
}

std::unique_ptr<juce::InputStream> UpdateStreamOpener::open (const juce::String& address, int timeoutMs,
                                                             const juce::String& requiredPrefix, const OpenHop& openHop)
{
    auto current = address;
    // Six openings at most: the first address and five redirects. A sixth redirect ends the loop
    // with nothing.
    for (int redirects = 0; redirects <= maxRedirects; ++redirects)
    {
        // Also catches the empty string resolveLocation() returns for an unusable "Location".
        if (! addressAllowed (current, requiredPrefix))
            return nullptr;

        auto hop = openHop (current, timeoutMs);
        // 304 names no new address, so it falls through to the status test and fails there.
        if (hop.status >= 300 && hop.status <= 399 && hop.status != 304)
        {
            current = resolveLocation (current, hop.location);
            continue;
        }
        // An error answer can carry a stream of its own, so the status is tested as well.
        if (hop.stream == nullptr || hop.status < 200 || hop.status > 299)
            return nullptr;
        return std::move (hop.stream);
    }
    return nullptr;
}
