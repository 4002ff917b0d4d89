// ShareLink: the one line of text that carries a group and its password, so that one member
// can copy it and another paste or open it and land in the same group; room links have the
// same form. Written as
//     quorv://SERVER/?g=GROUP&p=PASSWORD&public=1
// where SERVER is the connect panel's server text as typed (the default connection server when
// empty), "p" comes only with a password and "public" only for a public group of a connected
// engine; names and values are percent-encoded (letters, digits and "_-.~" stay). Readers
// accept "quorv" and "velorin" in any letter case, only for the default connection server
// (port none or 10999), a group name and a password (a link without "p" has none) of 1 to 64
// letters, digits, "-" and "_".
//
// Threads: any (pure functions).
#pragma once

#include "OvoServerConnectionInfo.h"

#include <juce_core/juce_core.h>

class ShareLink
{
public:
    ShareLink() = delete;

    /** The link; the server part goes in unchanged. */
    static juce::String write (const juce::String& serverPart, const juce::String& groupName,
                               const juce::String& groupPassword, bool markPublic);

    /** The copied share text: the sentence, a space, a line break, the link, a line break. */
    static juce::String shareText (const juce::String& link);

    /** Accepts a share or room link for the default host into the record: group name and
        password from the link, not public, the default host and port 10999 (user name, user
        password and time stamp stay). False, with the record unchanged, for any other link. */
    static bool read (const juce::String& link, const juce::String& defaultHost, OvoServerConnectionInfo& record);

    /** The link inside pasted text: from the first "quorv://" (else "velorin://"), any letter
        case, up to the line's end and the first space; empty when there is none. */
    static juce::String findIn (const juce::String& text);

    /** A group name or password a link may carry. */
    static bool acceptableValue (const juce::String& value);

    static constexpr int maxValueLength = 64;
    static constexpr int acceptedPort = 10999;
};
