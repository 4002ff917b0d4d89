// Share links: the writer's form, what the readers accept and refuse for the default host, the
// link found in pasted share text, and a written link read back.
#include "ShareLink.h"

#include <gtest/gtest.h>

namespace
{
// Passed to read as the default host, so an accepted record must carry exactly this lower-case
// spelling, however the link spelt it.
const juce::String host ("rooms.example.org");

// Gives each field a value that shows what read did with it. The group fields, elsewhere and port
// 5 must be replaced on success, and groupIsPublic starts true so that a false afterwards proves
// read cleared it. The user name, user password and 1234 must survive.
OvoServerConnectionInfo filledRecord()
{
    OvoServerConnectionInfo r;
    r.userName = "ann";
    r.userPassword = "up";
    r.groupName = "old";
    r.groupPassword = "oldpw";
    r.groupIsPublic = true;
    r.serverHost = "elsewhere";
    r.serverPort = 5;
    r.timestamp = 1234;
    return r;
}
} // namespace

TEST (ShareLink, WritesTheServerAsTypedAndOnlyTheParametersThatApply)
{
    // The server text goes in untouched, so h:5 keeps its port and a server typed without one gets
    // none. An empty password drops the p parameter, and public=1 appears just for a public group.
    const struct { const char* server; const char* group; const char* password; bool isPublic; const char* link; } cases[] = {
        { "rooms.example.org", "band", "pw", false, "quorv://rooms.example.org/?g=band&p=pw" },
        { "rooms.example.org", "band", "", false, "quorv://rooms.example.org/?g=band" },
        { "h:5", "band", "pw", true, "quorv://h:5/?g=band&p=pw&public=1" },
        { "h", "my band", "p&w", false, "quorv://h/?g=my%20band&p=p%26w" },
        { "h", "caf\xc3\xa9_-.~()", "", false, "quorv://h/?g=caf%C3%A9_-.~%28%29" },
    };
    // The group literal holds raw UTF-8, so it must be decoded with fromUTF8 first. The two bytes
    // of the accented letter then come out as %C3%A9, while the underscore, hyphen, dot and tilde
    // stay and the parentheses are escaped.
    for (const auto& c : cases)
        EXPECT_EQ (ShareLink::write (c.server, juce::String::fromUTF8 (c.group), c.password, c.isPublic), c.link) << c.link;

    EXPECT_EQ (ShareLink::shareText ("quorv://h/?g=a"),
               "Share this link with others to connect in Quorvane: \nquorv://h/?g=a\n");
}

TEST (ShareLink, ReadsOnlyLinksForTheDefaultHostWithAcceptableValues)
{
    // A group name of 64 characters is the longest accepted here, and 65 is refused. The row for
    // long64 keeps a raw pointer into this string, so the string has to outlive the table.
    const juce::String long64 = juce::String::repeatedString ("a", 64), long65 = long64 + "a";
    // Values are judged after unescaping: %20, %25 and %2F are refused like a plain dot, while
    // letters, digits, hyphen and underscore pass. A missing p means no password, but a p that is
    // present and empty refuses the link. With two g parameters the first one counts.
    const struct { juce::String link; bool accepted; const char* group; const char* password; } cases[] = {
        { "quorv://rooms.example.org/?g=a&p=b", true, "a", "b" },
        { "QUORV://Rooms.Example.ORG:10999/?G=a&P=b", true, "a", "b" },
        { "velorin://rooms.example.org/?g=a-b_c&p=X9", true, "a-b_c", "X9" },
        { "Velorin:// rooms.example.org /?g=a&p=b", true, "a", "b" },   // blanks around the host
        { "quorv://rooms.example.org/?g=a", true, "a", "" },            // no password
        { "quorv://rooms.example.org/?g=a&p=b&public=1&room=x", true, "a", "b" },
        { "quorv://rooms.example.org/?g=first&g=second&p=b", true, "first", "b" },
        { "quorv://rooms.example.org/?g=" + long64 + "&p=b", true, long64.toRawUTF8(), "b" },
        { "quorv://rooms.example.org:10998/?g=a&p=b", false, "", "" },
        { "quorv://other.example.org/?g=a&p=b", false, "", "" },
        { "quorv://rooms.example.org.evil/?g=a&p=b", false, "", "" },
        { "http://rooms.example.org/?g=a&p=b", false, "", "" },
        { "rooms.example.org/?g=a&p=b", false, "", "" },
        { "quorv://rooms.example.org/", false, "", "" },
        { "quorv://rooms.example.org/?p=b", false, "", "" },
        { "quorv://rooms.example.org/?g=" + long65 + "&p=b", false, "", "" },
        { "quorv://rooms.example.org/?g=a%20b&p=b", false, "", "" },
        { "quorv://rooms.example.org/?g=a.b&p=b", false, "", "" },
        { "quorv://rooms.example.org/?g=a%25b&p=b", false, "", "" },
        { "quorv://rooms.example.org/?g=&p=b", false, "", "" },
        { "quorv://rooms.example.org/?g=a&p=", false, "", "" },
        { "quorv://rooms.example.org/?g=a&p=b%2Fc", false, "", "" },
    };
    for (const auto& c : cases)
    {
        // A fresh record for each row, so values stored by an earlier accepted link cannot make a
        // later row pass.
        auto record = filledRecord();
        const bool accepted = ShareLink::read (c.link, host, record);
        EXPECT_EQ (accepted, c.accepted) << c.link;
        // A refused link must leave the caller's record as it was, including for rows where g is
        // fine and just p or the port is wrong.
        if (! accepted)
        {
            EXPECT_TRUE (record.sameTarget (filledRecord()) && record.groupIsPublic) << "unchanged: " << c.link;
            continue;
        }
        EXPECT_EQ (record.groupName, c.group) << c.link;
        EXPECT_EQ (record.groupPassword, c.password) << c.link;
        EXPECT_FALSE (record.groupIsPublic);
        EXPECT_EQ (record.serverHost, host);
        // The port is 10999 whether the link names it or leaves it out; a link naming 10998 is
        // refused.
        EXPECT_EQ (record.serverPort, 10999);
        EXPECT_EQ (record.userName, "ann");
        EXPECT_EQ (record.userPassword, "up");
        EXPECT_EQ (record.timestamp, 1234);
    }
}

TEST (ShareLink, FindsTheLinkInPastedTextAndReadsBackWhatItWrote)
{
    // The scheme is found in either case and the link is returned in the case it was typed. It
    // ends at the first blank or line break, so the carriage return in the third row is not part
    // of it. Text without a link gives an empty string.
    const struct { const char* text; const char* link; } cases[] = {
        { "Share this link with others to connect in Quorvane: \nquorv://h/?g=a&p=b\n", "quorv://h/?g=a&p=b" },
        { "see QUORV://h/?g=a and more words", "QUORV://h/?g=a" },
        { "  velorin://h/?g=a\r\nnext line", "velorin://h/?g=a" },
        { "velorin://first quorv://second", "quorv://second" },   // "quorv://" is looked for first
        { "no link here", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ShareLink::findIn (c.text), c.link) << c.text;

    // The name and password use just characters that read accepts. The group is written as public,
    // so the link carries public=1 and the last check shows that reading ignores it.
    const auto written = ShareLink::write (host, "Band-1", "S3cret_pw", true);
    auto record = filledRecord();
    // Asserted, because after a refusal the checks below would be looking at the untouched
    // starting record.
    ASSERT_TRUE (ShareLink::read (ShareLink::findIn (ShareLink::shareText (written)), host, record)) << written;
    EXPECT_EQ (record.groupName, "Band-1");
    EXPECT_EQ (record.groupPassword, "S3cret_pw");
    EXPECT_FALSE (record.groupIsPublic) << "a read link is never public";
}
