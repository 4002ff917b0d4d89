// ShareLink: writing, reading and finding share links.
#include "ShareLink.h"

namespace
{
// Turns server, group and password into one line of text and reads such a line back into a
// connection record. Text from write can be wrapped by shareText, cut out again by findIn and
// checked by read. Reading is stricter than writing: write encodes whatever name it gets, while
// read takes only the default host and values that pass acceptableValue.
juce::String encoded (const juce::String& text)
{
    // Escaped as a parameter, so that a separator inside a name cannot end it: "a&b" becomes
    // "a%26b".
    return juce::URL::addEscapeChars (text, true, false);
}
} // namespace

juce::String ShareLink::write (const juce::String& serverPart, const juce::String& groupName,
                               const juce::String& groupPassword, bool markPublic)
{
    juce::String link ("quorv://" + serverPart + "/?g=" + encoded (groupName));
    if (groupPassword.isNotEmpty())
        link << "&p=" << encoded (groupPassword);
    if (markPublic)
        link << "&public=1";
    return link;
}

juce::String ShareLink::shareText (const juce::String& link)
{
    return "Share this link with others to connect in Quorvane: \n" + link + "\n";
}

bool ShareLink::acceptableValue (const juce::String& value)
{
    return value.isNotEmpty() && value.length() <= maxValueLength
           && value.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

bool ShareLink::read (const juce::String& link, const juce::String& defaultHost, OvoServerConnectionInfo& record)
{
    // Scheme.
    const int schemeEnd = link.indexOf ("://");
    // Without "://" the scheme is empty and fails the test below, so schemeEnd is a real position
    // from there on.
    const auto scheme = (schemeEnd >= 0 ? link.substring (0, schemeEnd) : juce::String()).toLowerCase();
    if (scheme != "quorv" && scheme != "velorin")
        return false;

    // Host and port, from the link without its query.
    const auto withoutQuery = link.upToFirstOccurrenceOf ("?", false, false);
    int hostStart = schemeEnd + 3;
    while (hostStart < withoutQuery.length() && withoutQuery[hostStart] == '/')
        ++hostStart;
    const auto serverPart = withoutQuery.substring (hostStart).upToFirstOccurrenceOf ("/", false, false);
    const auto host = serverPart.upToFirstOccurrenceOf (":", false, false).removeCharacters (" \t\r\n").toLowerCase();
    if (host != defaultHost.trim().toLowerCase())
        return false;
    const int colon = serverPart.indexOfChar (':');
    // A missing port, or one that is not a number, reads as 0 and counts as none.
    const int port = colon >= 0 ? serverPart.substring (colon + 1).getIntValue() : 0;
    if (port > 0 && port != acceptedPort)
        return false;

    // Parameters, percent-decoded; the first "g" and the first "p" count, in any letter case.
    const juce::URL url (link);
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();
    if (names.isEmpty())
        return false;
    int g = -1, p = -1;
    for (int i = 0; i < names.size(); ++i)
    {
        if (g < 0 && names[i].equalsIgnoreCase ("g"))
            g = i;
        if (p < 0 && names[i].equalsIgnoreCase ("p"))
            p = i;
    }
    if (g < 0 || ! acceptableValue (values[g]))
        return false;
    // A link without "p" is a group without a password; a "p" that is there must be valid.
    if (p >= 0 && ! acceptableValue (values[p]))
        return false;

    // The record is first written here, after the last check, which is what keeps it unchanged on
    // failure.
    record.groupName = values[g];
    record.groupPassword = p >= 0 ? values[p] : juce::String();
    // A "public=1" in the link is not looked at.
    record.groupIsPublic = false;
    record.serverHost = defaultHost;
    record.serverPort = acceptedPort;
    return true;
}

juce::String ShareLink::findIn (const juce::String& text)
{
    int start = text.indexOfIgnoreCase ("quorv://");
    if (start < 0)
        start = text.indexOfIgnoreCase ("velorin://");
    if (start < 0)
        return {};
    auto found = text.substring (start);
    // In the text made by shareText the link stands on its own line, so this returns it whole;
    // spaces in a written group name are "%20" and do not cut it short.
    found = found.upToFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\r", false, false).trim();
    return found.upToFirstOccurrenceOf (" ", false, false).trim();
}
