// QvnUpdate: version order, installer address rules, digest form, notes cleaning, feed reading,
// the self check's report, and the gpgv signature check against throw-away keys made with the
// real gpg in a temporary home folder.
#include "QvnUpdate.h"
#include "throwaway_signing_keys.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>

namespace {

using Platform = QvnUpdate::Platform;

const juce::String lowerDigest = juce::String::repeatedString ("0123456789abcdef", 4);

// ---------------------------------------------------------------------------------------------
// Version comparison

struct VersionCase { const char* a; const char* b; bool newer; };

class VersionOrder : public ::testing::TestWithParam<VersionCase> {};

TEST_P (VersionOrder, TellsNewerFromSameOrOlder)
{
    const auto& c = GetParam();
    EXPECT_EQ (QvnUpdate::isNewer (c.a, c.b), c.newer) << '"' << c.a << "\" vs \"" << c.b << '"';
}

INSTANTIATE_TEST_SUITE_P (Cases, VersionOrder, ::testing::Values (
    VersionCase { "1.7.12", "1.7.11", true },
    VersionCase { "1.8", "1.7.99", true },
    VersionCase { "1.7.12.1", "1.7.12", true },
    VersionCase { "2.0.0", "1.9.9", true },
    VersionCase { "1.7.12", "1.7.12", false },
    VersionCase { "1.7.12.0", "1.7.12", false },
    VersionCase { "1.7.12", "1.7.12.0", false },
    VersionCase { "1.7.11", "1.7.12", false },
    VersionCase { "1.7.x", "1.7.1", false },
    VersionCase { "", "1.7.1", false },
    VersionCase { "1.7.1", "", false },
    VersionCase { "1.7.13 ", "1.7.13", false },
    VersionCase { " 1.7.14\t", "1.7.13", true },
    VersionCase { "-1.8", "1.7", false },
    VersionCase { "+1.8", "1.7", false },
    VersionCase { "1..8", "1.7", false },
    VersionCase { ".1.8", "1.7", false },
    VersionCase { "1.8.", "1.7", false },
    VersionCase { "1. 8", "1.7", false },
    VersionCase { "1.2.3.4", "1.2.3.3", true },
    VersionCase { "1.2.3.4.5", "1.0", false },      // five parts are not a version
    VersionCase { "999999", "999998", true },       // six digits is the longest part
    VersionCase { "1000000", "1", false },          // seven digits are not a version
    VersionCase { "01.10", "1.9", true },           // leading zeros: "01" is 1, "10" is 10
    VersionCase { "1.10", "1.9", true },            // compared as numbers, not as text
    VersionCase { "0.0.1", "0", true },
    VersionCase { "0", "0", false },
    VersionCase { "0.0", "0", false }));

// ---------------------------------------------------------------------------------------------
// Installer addresses

struct AddressCase { juce::String url; Platform platform; bool ok; };

std::vector<AddressCase> addressCases()
{
    const auto p = QvnUpdate::updateDownloadPrefix();
    const auto host = p.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    const auto name80 = [] (const juce::String& suffix, int extra)
    {
        const auto fill = 80 - (int) juce::String ("Quorvane-").length() - suffix.length() + extra;
        return "Quorvane-" + juce::String::repeatedString ("7", fill) + suffix;
    };

    return {
        { p + "Quorvane-1.7.13-win-Setup.exe", Platform::windows, true },
        { p + "Quorvane-1.7.13-mac.pkg", Platform::mac, true },
        { p + "Quorvane-1.7.13-linux.deb", Platform::linuxDeb, true },
        { p + "Quorvane-1.7.13-mac.pkg", Platform::windows, false },
        { p + "Quorvane-1.7.13-win-Setup.exe", Platform::mac, false },
        { p + "Quorvane-1.7.13-mac.pkg", Platform::linuxDeb, false },
        { p + "Quorvane-1.7.13-linux.deb", Platform::mac, false },
        { p + "Quorvane-1.7.13-linux.deb", Platform::windows, false },
        { p + "Quorvane-1.7.13-Linux.deb", Platform::linuxDeb, false },       // suffix is case-sensitive
        { p + "quorvane-1.7.13-linux.deb", Platform::linuxDeb, false },       // name prefix too
        { p.replaceFirstOccurrenceOf ("https://", "http://") + "Quorvane-1.7.13-win-Setup.exe", Platform::windows, false },
        { p.replaceFirstOccurrenceOf ("https://", "HTTPS://") + "Quorvane-1.7.13-linux.deb", Platform::linuxDeb, false },
        { p.replaceFirstOccurrenceOf (host, host + ".example.net") + "Quorvane-1.7.13-win-Setup.exe", Platform::windows, false },
        { p.replaceFirstOccurrenceOf (host, host + ":8443") + "Quorvane-1.7.13-linux.deb", Platform::linuxDeb, false },
        { p + "../Quorvane-1.7.13-win-Setup.exe", Platform::windows, false },
        { p + "Quorvane-1..7.13-linux.deb", Platform::linuxDeb, false },
        { p + "sub/Quorvane-1.7.13-win-Setup.exe", Platform::windows, false },
        { p + "Other-1.7.13-win-Setup.exe", Platform::windows, false },
        { "https://elsewhere.example.net/get/Quorvane-1.7.13-win-Setup.exe", Platform::windows, false },
        { p + "Quorvane-1.7.13-linux.deb?x=1", Platform::linuxDeb, false },
        { p + "Quorvane-1.7.13%2flinux.deb", Platform::linuxDeb, false },
        { p + "Quorvane-1.7 13-linux.deb", Platform::linuxDeb, false },
        { p + "Quorvane-1.7.13-linux.deb ", Platform::linuxDeb, false },
        { p + "Quorvane-1.7.13_beta-linux.deb", Platform::linuxDeb, true },
        { p + juce::String::fromUTF8 ("Quorvane-\xc3\xa9-linux.deb"), Platform::linuxDeb, false },
        { p, Platform::linuxDeb, false },
        { "", Platform::linuxDeb, false },
        { p + name80 ("-linux.deb", 0), Platform::linuxDeb, true },
        { p + name80 ("-linux.deb", 1), Platform::linuxDeb, false },
        { p + name80 ("-win-Setup.exe", 0), Platform::windows, true },
        { p + name80 ("-win-Setup.exe", 1), Platform::windows, false },
        { p + name80 ("-mac.pkg", 0), Platform::mac, true },
        { p + name80 ("-mac.pkg", 1), Platform::mac, false },
    };
}

class InstallerAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P (InstallerAddress, AcceptsOnlyOwnDownloadFolder)
{
    const auto& c = GetParam();
    EXPECT_EQ (QvnUpdate::installerUrlOk (c.url, c.platform), c.ok) << c.url;
}

INSTANTIATE_TEST_SUITE_P (Cases, InstallerAddress, ::testing::ValuesIn (addressCases()));

TEST (InstallerAddressFlag, WindowsFlagChoosesWinElseMac)
{
    const auto p = QvnUpdate::updateDownloadPrefix();
    EXPECT_TRUE (QvnUpdate::installerUrlOk (p + "Quorvane-1.7.13-win-Setup.exe", true));
    EXPECT_FALSE (QvnUpdate::installerUrlOk (p + "Quorvane-1.7.13-win-Setup.exe", false));
    EXPECT_TRUE (QvnUpdate::installerUrlOk (p + "Quorvane-1.7.13-mac.pkg", false));
    EXPECT_FALSE (QvnUpdate::installerUrlOk (p + "Quorvane-1.7.13-mac.pkg", true));
}

TEST (DownloadPrefix, IsHttpsAndEndsInGetFolder)
{
    const auto p = QvnUpdate::updateDownloadPrefix();
    EXPECT_TRUE (p.startsWith ("https://"));
    EXPECT_TRUE (p.endsWith ("/get/"));
    EXPECT_FALSE (p.fromFirstOccurrenceOf ("https://", false, false).upToFirstOccurrenceOf ("/", false, false).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Feed records

juce::String feedText (const juce::String& platformEntries, const juce::String& version = "\"1.7.13\"")
{
    return "{\"version\": " + version + ", \"notes\": \"Line one\\nLine two\"" + platformEntries + "}";
}

juce::String entry (const char* name, const juce::String& url, const juce::String& sha)
{
    return juce::String (", \"") + name + "\": {\"url\": " + juce::JSON::toString (url)
         + ", \"sha256\": " + juce::JSON::toString (sha) + "}";
}

juce::String linuxUrl() { return QvnUpdate::updateDownloadPrefix() + "Quorvane-1.7.13-linux.deb"; }

struct DigestCase { juce::String written; bool valid; juce::String stored; };

class DigestForm : public ::testing::TestWithParam<DigestCase> {};

TEST_P (DigestForm, NeedsSixtyFourHexDigits)
{
    const auto& c = GetParam();
    const auto info = QvnUpdate::parseInfo (juce::JSON::parse (feedText (entry ("linux", linuxUrl(), c.written))),
                                            Platform::linuxDeb);
    EXPECT_EQ (info.valid, c.valid) << c.written;
    EXPECT_EQ (info.sha256, c.stored);
}

INSTANTIATE_TEST_SUITE_P (Cases, DigestForm, ::testing::Values (
    DigestCase { lowerDigest, true, lowerDigest },
    DigestCase { lowerDigest.toUpperCase(), true, lowerDigest },
    DigestCase { "  " + lowerDigest + "\n", true, lowerDigest },
    DigestCase { lowerDigest.dropLastCharacters (1), false, lowerDigest.dropLastCharacters (1) },
    DigestCase { lowerDigest + "0", false, lowerDigest + "0" },
    DigestCase { lowerDigest.replaceSection (10, 1, "g"), false, lowerDigest.replaceSection (10, 1, "g") },
    DigestCase { lowerDigest.replaceSection (10, 1, " "), false, lowerDigest.replaceSection (10, 1, " ") },
    DigestCase { "abc", false, "abc" },
    DigestCase { "", false, "" }));

TEST (FeedRecord, ReadsEveryPlatformEntryOfAFullFeed)
{
    const auto p = QvnUpdate::updateDownloadPrefix();
    const auto upper = lowerDigest.toUpperCase();
    const auto feed = juce::JSON::parse (feedText (entry ("win", p + "Quorvane-1.7.13-win-Setup.exe", upper)
                                                 + entry ("mac", p + "Quorvane-1.7.13-mac.pkg", upper)
                                                 + entry ("linux", " " + linuxUrl() + " ", upper)
                                                 + ", \"tuning\": {\"x\": 1}, \"extra\": [1, 2]"));
    struct Expect { Platform platform; juce::String url; };
    for (const auto& e : { Expect { Platform::windows, p + "Quorvane-1.7.13-win-Setup.exe" },
                           Expect { Platform::mac, p + "Quorvane-1.7.13-mac.pkg" },
                           Expect { Platform::linuxDeb, linuxUrl() } })
    {
        const auto info = QvnUpdate::parseInfo (feed, e.platform);
        EXPECT_TRUE (info.valid) << e.url;
        EXPECT_EQ (info.version, "1.7.13");
        EXPECT_EQ (info.notes, "Line one\nLine two");
        EXPECT_EQ (info.url, e.url);
        EXPECT_EQ (info.sha256, lowerDigest);
    }
    EXPECT_TRUE (QvnUpdate::parseInfo (feed, true).url.endsWith ("-win-Setup.exe"));
    EXPECT_TRUE (QvnUpdate::parseInfo (feed, false).url.endsWith ("-mac.pkg"));
    static_assert (QvnUpdate::thisPlatform == Platform::linuxDeb, "a Linux build reads the linux entry");
}

struct FeedCase
{
    const char* what;
    juce::String json;     // parsed with juce::JSON::parse
    bool valid;
    juce::String version;  // expected fields
    juce::String notes;
    juce::String url;
};

std::vector<FeedCase> feedCases()
{
    const auto p = QvnUpdate::updateDownloadPrefix();
    const auto good = entry ("linux", linuxUrl(), lowerDigest);
    const juce::String notes = "Line one\nLine two";
    const auto longName = "Quorvane-" + juce::String::repeatedString ("1", 100000) + "-linux.deb";
    const auto longNotes = juce::String::repeatedString ("n", 150000);

    return {
        { "valid", feedText (good), true, "1.7.13", notes, linuxUrl() },
        { "platform entry missing", feedText (entry ("win", p + "Quorvane-1.7.13-win-Setup.exe", lowerDigest)),
          false, "1.7.13", notes, "" },
        { "platform entry is a string", feedText (", \"linux\": " + juce::JSON::toString (linuxUrl())),
          false, "1.7.13", notes, "" },
        { "platform entry is an array", feedText (", \"linux\": [" + juce::JSON::toString (linuxUrl()) + "]"),
          false, "1.7.13", notes, "" },
        { "entry name in other case", feedText (entry ("Linux", linuxUrl(), lowerDigest)), false, "1.7.13", notes, "" },
        { "url missing", feedText (", \"linux\": {\"sha256\": \"" + lowerDigest + "\"}"), false, "1.7.13", notes, "" },
        { "url is a number", feedText (", \"linux\": {\"url\": 17, \"sha256\": \"" + lowerDigest + "\"}"),
          false, "1.7.13", notes, "17" },
        { "url is an object", feedText (", \"linux\": {\"url\": {\"a\": 1}, \"sha256\": \"" + lowerDigest + "\"}"),
          false, "1.7.13", notes, "" },
        { "version missing", "{\"notes\": \"n\"" + good + "}", false, "", "n", linuxUrl() },
        { "version as whole number", feedText (good, "2"), true, "2", notes, linuxUrl() },
        { "version as fraction", feedText (good, "1.5"), false, "", notes, linuxUrl() },
        { "version as boolean", feedText (good, "true"), false, "", notes, linuxUrl() },
        { "version as array", feedText (good, "[1, 7]"), false, "", notes, linuxUrl() },
        { "version zero", feedText (good, "\"0\""), false, "0", notes, linuxUrl() },
        { "version zero zero", feedText (good, "\"0.0\""), false, "0.0", notes, linuxUrl() },
        { "version padded", feedText (good, "\" 1.7.13\\n\""), true, "1.7.13", notes, linuxUrl() },
        { "version with letters", feedText (good, "\"1.7.13b\""), false, "1.7.13b", notes, linuxUrl() },
        { "member names are case-sensitive", "{\"Version\": \"1.7.13\"" + good + "}", false, "", "", linuxUrl() },
        { "notes as number", "{\"version\": \"1.7.13\", \"notes\": 42" + good + "}", true, "1.7.13", "42", linuxUrl() },
        { "oversized version", feedText (good, "\"" + juce::String::repeatedString ("1.", 50000) + "1\""),
          false, juce::String::repeatedString ("1.", 50000) + "1", notes, linuxUrl() },
        { "oversized address", feedText (entry ("linux", p + longName, lowerDigest)), false, "1.7.13", notes, p + longName },
        { "oversized notes", "{\"version\": \"1.7.13\", \"notes\": \"" + longNotes + "\"" + good + "}",
          true, "1.7.13", longNotes.substring (0, 300), linuxUrl() },
        { "array", "[1, 2]", false, "", "", "" },
        { "string", "\"1.7.13\"", false, "", "", "" },
        { "number", "17", false, "", "", "" },
        { "not JSON", "version: 1.7.13", false, "", "", "" },
        { "cut-off JSON", feedText (good).dropLastCharacters (3), false, "", "", "" },
        { "empty text", "", false, "", "", "" },
    };
}

class FeedRecord : public ::testing::TestWithParam<FeedCase> {};

TEST_P (FeedRecord, ReadsOrRefuses)
{
    const auto& c = GetParam();
    const auto info = QvnUpdate::parseInfo (juce::JSON::parse (c.json), Platform::linuxDeb);
    EXPECT_EQ (info.valid, c.valid) << c.what;
    EXPECT_EQ (info.version, c.version) << c.what;
    EXPECT_EQ (info.notes, c.notes) << c.what;
    EXPECT_EQ (info.url, c.url) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, FeedRecord, ::testing::ValuesIn (feedCases()));

TEST (FeedRecordFresh, HasEmptyTextsAndIsInvalid)
{
    const QvnUpdate::Info info;
    EXPECT_TRUE (info.version.isEmpty() && info.notes.isEmpty() && info.url.isEmpty() && info.sha256.isEmpty());
    EXPECT_FALSE (info.valid);
}

// ---------------------------------------------------------------------------------------------
// Release notes

juce::String withChar (const juce::String& before, juce::juce_wchar c, const juce::String& after)
{
    return before + juce::String::charToString (c) + after;
}

struct NotesCase { const char* what; juce::String text; juce::String expected; };

std::vector<NotesCase> notesCases()
{
    const auto a300 = juce::String::repeatedString ("a", 300);
    const auto euro = juce::String::charToString ((juce::juce_wchar) 0x20ac);
    return {
        { "bell", withChar ("a", 7, "b"), "ab" },
        { "line feed kept", "one\ntwo", "one\ntwo" },
        { "tab and carriage return dropped", "one\r\n\ttwo", "one\ntwo" },
        { "space kept", "one two", "one two" },
        { "delete and above kept", withChar ("a", 127, "b"), withChar ("a", 127, "b") },
        { "unit separator dropped", withChar ("a", 31, "b"), "ab" },
        { "ends trimmed", "  \n hello \n ", "hello" },
        { "control characters at the ends", "\x01 hello \x02", "hello" },
        { "only control characters", "\x01\x02\x03", "" },
        { "empty", "", "" },
        { "exactly 300 kept", a300, a300 },
        { "400 cut to 300", a300 + juce::String::repeatedString ("b", 100), a300 },
        { "cut before cleaning", juce::String::repeatedString ("\x01", 100) + juce::String::repeatedString ("c", 300),
          juce::String::repeatedString ("c", 200) },
        { "counted in code points", juce::String::repeatedString (euro, 400), juce::String::repeatedString (euro, 300) },
    };
}

class ReleaseNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P (ReleaseNotes, AreCleanedForDisplay)
{
    const auto& c = GetParam();
    EXPECT_EQ (QvnUpdate::plainNotes (c.text), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, ReleaseNotes, ::testing::ValuesIn (notesCases()));

// ---------------------------------------------------------------------------------------------
// Self check

TEST (SelfCheck, ReportsEveryGroupAndPasses)
{
    EXPECT_EQ (QvnUpdate::selfCheck(),
               "pass: updates: a newer version is told from the same or an older one\n"
               "pass: updates: installers come only from our own server's download folder\n"
               "pass: updates: the website's file is read, and a file pointing anywhere else is refused\n"
               "QVN UPDATE CHECK: PASS\n");
}

// ---------------------------------------------------------------------------------------------
// Installer signature

using throwaway_keys::run;

juce::File writeScript (const juce::File& folder, const char* name, const juce::String& body)
{
    const auto script = folder.getChildFile (name);
    script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    script.setExecutePermission (true);
    return script;
}

// Two throw-away signing keys in a private gpg home: the maker's (its user ID holds the
// build's signer text) and another one. Both public keys go into one keyring file, so a
// signature by the other key is good for gpgv but not ours.
class InstallerSignature : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::String error;
        keys = throwaway_keys::SigningKeys::make ({ ourUid(), otherUid() }, error);
        ASSERT_NE (keys, nullptr) << error;
        root = std::make_unique<juce::TemporaryFile>();
        ASSERT_TRUE (root->getFile().createDirectory());
        home = keys->home;
        keyring = keys->keyring;
    }

    static void TearDownTestSuite()
    {
        keys.reset();
        root.reset();
    }

    static juce::String ourUid() { return QvnUpdate::updateSignerText() + " <installers@example.invalid>"; }
    static juce::String otherUid() { return "Someone Else <someone@example.invalid>"; }

    void SetUp() override
    {
        folder = root->getFile().getChildFile (juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE (folder.createDirectory());
        installer = folder.getChildFile ("Quorvane-1.7.13-linux.deb");
        ASSERT_TRUE (installer.replaceWithText ("installer contents\n"));
    }

    static bool sign (const juce::File& file, const juce::String& uid) { return keys->sign (file, uid); }

    QvnUpdate::Verifier verifier (int timeoutMs = 30000) const
    {
        return { QvnUpdate::defaultVerifier().program, keyring, timeoutMs };
    }

    static inline std::unique_ptr<throwaway_keys::SigningKeys> keys;
    static inline std::unique_ptr<juce::TemporaryFile> root;
    static inline juce::File home, keyring;
    juce::File folder, installer;
};

TEST_F (InstallerSignature, BuildUsesTheSystemGpgv)
{
    EXPECT_TRUE (juce::File (QvnUpdate::defaultVerifier().program).existsAsFile());
}

struct SignatureCase
{
    const char* what;
    bool signByUs;              // sign with our key, else with the other key
    bool tamper;                // change the installer after signing
    bool dropSignature;         // remove FILE.sig
    bool truncateSignature;     // replace FILE.sig with garbage
    bool accepted;
    const char* reason;
};

class InstallerSignatureCases : public InstallerSignature,
                                public ::testing::WithParamInterface<SignatureCase> {};

TEST_P (InstallerSignatureCases, AcceptsOnlyOurUntouchedInstaller)
{
    const auto& c = GetParam();
    ASSERT_TRUE (sign (installer, c.signByUs ? ourUid() : otherUid()));
    const juce::File signature (installer.getFullPathName() + ".sig");
    if (c.tamper)
    {
        ASSERT_TRUE (installer.appendText ("more"));
    }
    if (c.dropSignature)
    {
        ASSERT_TRUE (signature.deleteFile());
    }
    if (c.truncateSignature)
    {
        ASSERT_TRUE (signature.replaceWithText ("not a signature"));
    }

    juce::String reason = "as passed";
    EXPECT_EQ (QvnUpdate::signedByUs (installer, reason, verifier()), c.accepted) << c.what;
    EXPECT_EQ (reason, c.reason) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, InstallerSignatureCases, ::testing::Values (
    SignatureCase { "signed by us", true, false, false, false, true, "as passed" },
    SignatureCase { "tampered", true, true, false, false, false, "the signature check did not accept it" },
    SignatureCase { "no signature", true, false, true, false, false, "its signature could not be read" },
    SignatureCase { "garbage signature", true, false, false, true, false, "the signature check did not accept it" },
    SignatureCase { "signed by another key", false, false, false, false, false, "its signature is not ours" },
    SignatureCase { "another key, tampered", false, true, false, false, false, "the signature check did not accept it" }));

TEST_F (InstallerSignature, KeyringWithoutOurKeyRefuses)
{
    ASSERT_TRUE (sign (installer, ourUid()));
    const auto otherOnly = folder.getChildFile ("other.gpg");
    ASSERT_TRUE (run ({ "gpg", "--homedir", home.getFullPathName(), "--batch", "--yes",
                        "--output", otherOnly.getFullPathName(), "--export", otherUid() }));
    juce::String reason;
    EXPECT_FALSE (QvnUpdate::signedByUs (installer, reason, { verifier().program, otherOnly, 30000 }));
    EXPECT_EQ (reason, "the signature check did not accept it");
}

TEST_F (InstallerSignature, MissingKeyringRefuses)
{
    ASSERT_TRUE (sign (installer, ourUid()));
    juce::String reason;
    EXPECT_FALSE (QvnUpdate::signedByUs (installer, reason, { verifier().program, folder.getChildFile ("none.gpg"), 30000 }));
    EXPECT_EQ (reason, "this computer could not check it");
}

TEST_F (InstallerSignature, PathWithSpacesAndQuotesIsOneArgument)
{
    const auto odd = folder.getChildFile ("with space; 'quote' $(x)").getChildFile ("Quorvane-1.7.13-linux.deb");
    ASSERT_TRUE (odd.getParentDirectory().createDirectory());
    ASSERT_TRUE (installer.copyFileTo (odd));
    ASSERT_TRUE (sign (odd, ourUid()));
    juce::String reason;
    EXPECT_TRUE (QvnUpdate::signedByUs (odd, reason, verifier())) << reason;
}

struct FakeVerifierCase { const char* what; const char* body; const char* reason; };

class FakeVerifier : public InstallerSignature,
                     public ::testing::WithParamInterface<FakeVerifierCase> {};

// Verifiers that misbehave: the check must not take an exit status of 0, or a status line
// without the rest, as a good signature.
TEST_P (FakeVerifier, IsNotTrustedBlindly)
{
    const auto& c = GetParam();
    ASSERT_TRUE (sign (installer, ourUid()));
    const auto fake = writeScript (folder, "fake-gpgv", c.body);
    juce::String reason;
    EXPECT_FALSE (QvnUpdate::signedByUs (installer, reason, { fake.getFullPathName(), keyring, 30000 })) << c.what;
    EXPECT_EQ (reason, c.reason) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, FakeVerifier, ::testing::Values (
    FakeVerifierCase { "exits 0 silently", "exit 0", "the signature check did not accept it" },
    FakeVerifierCase { "good line only", "echo '[GNUPG:] GOODSIG 0123 Holtmere Quorvane Installer Signing'",
                       "the signature check did not accept it" },
    FakeVerifierCase { "valid but fails", "echo '[GNUPG:] VALIDSIG 0123'; exit 1", "the signature check did not accept it" },
    FakeVerifierCase { "valid, someone else", "echo '[GNUPG:] VALIDSIG 0123'; echo '[GNUPG:] GOODSIG 0123 Someone'",
                       "its signature is not ours" }));

TEST_F (InstallerSignature, MissingVerifierRefuses)
{
    ASSERT_TRUE (sign (installer, ourUid()));
    juce::String reason;
    EXPECT_FALSE (QvnUpdate::signedByUs (installer, reason,
                                         { folder.getChildFile ("no-such-gpgv").getFullPathName(), keyring, 30000 }));
    EXPECT_EQ (reason, "this computer could not check it");
}

TEST_F (InstallerSignature, HungVerifierTimesOut)
{
    ASSERT_TRUE (sign (installer, ourUid()));
    const auto hung = writeScript (folder, "hung-gpgv", "exec sleep 60");
    juce::String reason;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE (QvnUpdate::signedByUs (installer, reason, { hung.getFullPathName(), keyring, 500 }));
    EXPECT_EQ (reason, "the signature check did not finish");
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (10));
}

} // namespace
