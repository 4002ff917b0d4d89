// DefaultConnectionTarget: the full name from GECOS texts and from the real password database,
// the computer's name as its fallback, and the fields it fills and leaves.
#include "DefaultConnectionTarget.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// The text is cut at its first comma and then trimmed. A blank first field therefore gives an
// empty name, and "   ,x" does not fall through to "x".
TEST (DefaultConnectionTarget, FullNameIsTheFirstGecosField)
{
    struct Case { const char* gecos; const char* name; };
    const Case cases[] = {
        { "Jane Doe,Room 12,555-1234,,", "Jane Doe" },
        { "  Jane Doe  ", "Jane Doe" },
        { "root", "root" },
        { "", "" },
        { ",Room 12,,", "" },
        { "   ,x", "" },
        { "Zo\xc3\xab \xc3\x9cnal,,", "Zo\xc3\xab \xc3\x9cnal" },   // UTF-8
        { "Zo\xeb,,", "Zo\xc3\xab" },                             // Latin-1 read as such
    };

    // The expected names are decoded as UTF-8, so the byte eb and the bytes c3 ab must both arrive
    // as the same character.
    for (const auto& c : cases)
        EXPECT_EQ (DefaultConnectionTarget::fullNameFromGecos (c.gecos), juce::String::fromUTF8 (c.name)) << c.gecos;

    EXPECT_EQ (DefaultConnectionTarget::fullNameFromGecos (nullptr), "");
}

TEST (DefaultConnectionTarget, UserNameComesFromThePasswordDatabaseElseTheComputerName)
{
    const auto* entry = ::getpwuid (::getuid());
    ASSERT_NE (entry, nullptr);
    // Copied into a string before the functions under test run, because getpwuid may return static
    // storage that a later password lookup overwrites.
    const auto gecos = juce::String::fromUTF8 (entry->pw_gecos != nullptr ? entry->pw_gecos : "");
    const auto firstField = gecos.upToFirstOccurrenceOf (",", false, false).trim();

    EXPECT_EQ (DefaultConnectionTarget::userFullName(), firstField);
    // Which branch is checked depends on the account running the test: with a blank first field,
    // the trimmed computer name is expected instead.
    EXPECT_EQ (DefaultConnectionTarget::defaultUserName(),
               firstField.isNotEmpty() ? firstField : juce::SystemStats::getComputerName().trim());
    EXPECT_TRUE (DefaultConnectionTarget::defaultUserName().isNotEmpty());
}

TEST (DefaultConnectionTarget, FillsUserHostAndPortAndKeepsGroupAndSecrets)
{
    // User name, host and port start at values other than the expected ones, so a pass shows that
    // apply replaced them (the port goes from 1234 to 10999).
    OvoServerConnectionInfo info;
    info.userName = "Initial";
    info.userPassword = "user-secret";
    info.groupPassword = "old-group-secret";
    info.groupIsPublic = true;
    info.groupName = "band";
    info.serverHost = "elsewhere";
    info.serverPort = 1234;

    DefaultConnectionTarget::apply (info);

    EXPECT_EQ (info.userName, DefaultConnectionTarget::defaultUserName());
    EXPECT_EQ (info.serverHost, QUORVANE_DEFAULT_SERVER_HOST);
    EXPECT_EQ (info.serverPort, 10999);
    EXPECT_EQ (info.groupName, "band");
    EXPECT_EQ (info.groupPassword, "old-group-secret");
    EXPECT_EQ (info.userPassword, "user-secret");
    EXPECT_TRUE (info.groupIsPublic);
}

} // namespace
