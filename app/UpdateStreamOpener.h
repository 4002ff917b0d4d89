// UpdateStreamOpener: opens an address of the update flow (the feed, an installer, its
// signature) as a plain GET, following redirects itself: at most five, each to an https address
// and, when a prefix is given, to one that begins with it. JUCE's curl stream would follow
// redirects on its own, also to plain http, so it is asked to follow none (status code and
// "Location" header read back), and every hop is checked here before it is opened.
//
// Threads: any thread; the update flow calls it on its fetch and download jobs. It blocks
// while a hop connects (up to the time limit). It shares no state.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class UpdateStreamOpener
{
public:
    UpdateStreamOpener() = delete;

    /** One request without redirects: the answer's stream (none when nothing answered), its
        status code and its "Location" header. */
    struct Hop
    {
        std::unique_ptr<juce::InputStream> stream;
        int status = 0;
        juce::String location;
    };

    /** Opens one address; the seam the flow's tests replace. */
    using OpenHop = std::function<Hop (const juce::String& address, int timeoutMs)>;

    /** One hop through juce::URL::createInputStream: GET, no extra headers, no redirects
        followed, the connection time limit given. */
    static Hop openWithJuce (const juce::String& address, int timeoutMs);

    static constexpr int maxRedirects = 5;

    /** The answer of the address after our redirects, when it ends in a status of 200 to 299;
        none when a hop fails, a redirect leaves https or the prefix (when not empty), has no
        usable "Location", or more than maxRedirects come. */
    static std::unique_ptr<juce::InputStream> open (const juce::String& address, int timeoutMs,
                                                    const juce::String& requiredPrefix, const OpenHop& openHop);

    /** Whether the flow may open the address: https (any case of the scheme) with a host, and
        starting with the prefix when it is not empty. */
    static bool addressAllowed (const juce::String& address, const juce::String& requiredPrefix);

    /** The address a "Location" value names, seen from the address that answered: an absolute
        address as it is, a path from "/" on the same scheme and host; "" for anything else. */
    static juce::String resolveLocation (const juce::String& from, const juce::String& location);
};
