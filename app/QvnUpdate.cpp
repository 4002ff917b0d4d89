// QvnUpdate: feed reading, version and address rules, notes cleaning, the gpgv signature check
// and the self check of the standalone application's updater. See QvnUpdate.h for threads.
#include "QvnUpdate.h"

#include <unistd.h>

// The build fixes these three values through CMake cache values (app/CMakeLists.txt).
#ifndef QUORVANE_UPDATE_KEYRING_PATH
 #error "QUORVANE_UPDATE_KEYRING_PATH must name the keyring file of the installer-signing key"
#endif
#ifndef QUORVANE_UPDATE_DOWNLOAD_PREFIX
 #error "QUORVANE_UPDATE_DOWNLOAD_PREFIX must be the installer address prefix"
#endif
#ifndef QUORVANE_UPDATE_SIGNER_TEXT
 #error "QUORVANE_UPDATE_SIGNER_TEXT must be the user ID text of the installer-signing key"
#endif

namespace
{

// gpgv lives here on Debian; a fixed path keeps a changed PATH from choosing the verifier.
constexpr const char* gpgvProgram = "/usr/bin/gpgv";

// Longest version part: six digits, so the largest part value is 999999.
constexpr int maxVersionPartLength = 6;
constexpr int maxVersionParts = 4;
constexpr int maxInstallerNameLength = 80;
constexpr int maxNotesLength = 300;
constexpr int digestLength = 64;

// Splits a version text into its part values; false when the text is not a version.
bool versionParts (const juce::String& text, juce::Array<int>& values)
{
    values.clearQuick();
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    juce::StringArray parts;
    parts.addTokens (trimmed, ".", "");
    if (parts.size() < 1 || parts.size() > maxVersionParts)
        return false;

    for (const auto& part : parts)
    {
        if (part.isEmpty() || part.length() > maxVersionPartLength
            || ! part.containsOnly ("0123456789"))
            return false;
        values.add (part.getIntValue());
    }
    return true;
}

// The text of a feed value where a text is expected: strings as they are, whole numbers as
// their decimal digits; every other kind of value (fractions, booleans, objects, arrays,
// absent members) reads as the empty text.
juce::String textOf (const juce::var& value)
{
    if (value.isString())
        return value.toString();
    if (value.isInt() || value.isInt64())
        return juce::String (static_cast<juce::int64> (value));
    return {};
}

juce::var memberOf (const juce::var& object, const char* name)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperty (juce::Identifier (name));
    return {};
}

const char* entryName (QvnUpdate::Platform platform)
{
    switch (platform)
    {
        case QvnUpdate::Platform::windows:  return "win";
        case QvnUpdate::Platform::linuxDeb: return "linux";
        case QvnUpdate::Platform::mac:      break;
    }
    return "mac";
}

const char* installerSuffix (QvnUpdate::Platform platform)
{
    switch (platform)
    {
        case QvnUpdate::Platform::windows:  return "-win-Setup.exe";
        case QvnUpdate::Platform::linuxDeb: return "-linux.deb";
        case QvnUpdate::Platform::mac:      break;
    }
    return "-mac.pkg";
}

QvnUpdate::Platform platformFor (bool windows)
{
    return windows ? QvnUpdate::Platform::windows : QvnUpdate::Platform::mac;
}

bool digestFormOk (const juce::String& digest)
{
    return digest.length() == digestLength && digest.containsOnly ("0123456789abcdef");
}

// The built-in cases of the self check. Each group stops at its first wrong case.
bool versionGroupPasses()
{
    struct Case { const char* a; const char* b; bool newer; };
    static const Case cases[] = {
        { "1.7.12", "1.7.11", true },   { "1.8", "1.7.99", true },
        { "1.7.12.1", "1.7.12", true }, { "2.0.0", "1.9.9", true },
        { "1.7.12", "1.7.12", false },  { "1.7.12.0", "1.7.12", false },
        { "1.7.11", "1.7.12", false },  { "1.7.x", "1.7.1", false },
        { "", "1.7.1", false },         { "1.7.13 ", "1.7.13", false },
        { "-1.8", "1.7", false },
    };
    for (const auto& c : cases)
        if (QvnUpdate::isNewer (c.a, c.b) != c.newer)
            return false;
    return true;
}

// The download host's name, taken from the prefix: what lies between "://" and the next "/".
juce::String downloadHost()
{
    return QvnUpdate::updateDownloadPrefix().fromFirstOccurrenceOf ("://", false, false)
                                            .upToFirstOccurrenceOf ("/", false, false);
}

bool addressGroupPasses()
{
    using P = QvnUpdate::Platform;
    const auto prefix = QvnUpdate::updateDownloadPrefix();
    const auto host = downloadHost();
    const auto plainWeb = prefix.replaceFirstOccurrenceOf ("https://", "http://");
    const auto longerHost = prefix.replaceFirstOccurrenceOf (host, host + ".example.net");
    const auto fillerFor80 = juce::String::repeatedString ("1", maxInstallerNameLength
                                                                 - (int) strlen ("Quorvane--linux.deb"));

    struct Case { juce::String url; P platform; bool ok; };
    const Case cases[] = {
        { prefix + "Quorvane-1.7.13-win-Setup.exe", P::windows, true },
        { prefix + "Quorvane-1.7.13-mac.pkg", P::mac, true },
        { prefix + "Quorvane-1.7.13-mac.pkg", P::windows, false },
        { plainWeb + "Quorvane-1.7.13-win-Setup.exe", P::windows, false },
        { longerHost + "Quorvane-1.7.13-win-Setup.exe", P::windows, false },
        { prefix + "../Quorvane-1.7.13-win-Setup.exe", P::windows, false },
        { prefix + "sub/Quorvane-1.7.13-win-Setup.exe", P::windows, false },
        { prefix + "Other-1.7.13-win-Setup.exe", P::windows, false },
        { "https://elsewhere.example.net/get/Quorvane-1.7.13-win-Setup.exe", P::windows, false },
        { prefix + "Quorvane-1.7.13-linux.deb", P::linuxDeb, true },
        { prefix + "Quorvane-1.7.13-mac.pkg", P::linuxDeb, false },
        { prefix + "Quorvane-" + fillerFor80 + "-linux.deb", P::linuxDeb, true },
        { prefix + "Quorvane-" + fillerFor80 + "1-linux.deb", P::linuxDeb, false },
    };
    for (const auto& c : cases)
        if (QvnUpdate::installerUrlOk (c.url, c.platform) != c.ok)
            return false;
    return true;
}

bool recordGroupPasses()
{
    using P = QvnUpdate::Platform;
    const auto prefix = QvnUpdate::updateDownloadPrefix();
    const juce::String upperDigest = juce::String::repeatedString ("0123456789ABCDEF", 4);

    const auto feed = juce::JSON::parse (
        "{\"version\": \"1.7.13\", \"notes\": \"Line one\\nLine two\","
        " \"win\": {\"url\": \"" + prefix + "Quorvane-1.7.13-win-Setup.exe\", \"sha256\": \"" + upperDigest + "\"},"
        " \"mac\": {\"url\": \"" + prefix + "Quorvane-1.7.13-mac.pkg\", \"sha256\": \"" + upperDigest + "\"},"
        " \"linux\": {\"url\": \"" + prefix + "Quorvane-1.7.13-linux.deb\", \"sha256\": \"" + upperDigest + "\"}}");
    for (auto platform : { P::windows, P::mac, P::linuxDeb })
    {
        const auto info = QvnUpdate::parseInfo (feed, platform);
        if (! info.valid || info.sha256 != upperDigest.toLowerCase() || info.notes != "Line one\nLine two")
            return false;
    }

    const auto elsewhere = juce::JSON::parse (
        "{\"version\": \"1.7.13\", \"win\": {\"url\": "
        "\"https://elsewhere.example.net/get/Quorvane-1.7.13-win-Setup.exe\", \"sha256\": \""
        + upperDigest + "\"}}");
    if (QvnUpdate::parseInfo (elsewhere, P::windows).valid)
        return false;

    const auto shortDigest = juce::JSON::parse (
        "{\"version\": \"1.7.13\", \"mac\": {\"url\": \"" + prefix
        + "Quorvane-1.7.13-mac.pkg\", \"sha256\": \"abc\"}}");
    if (QvnUpdate::parseInfo (shortDigest, P::mac).valid)
        return false;

    if (QvnUpdate::parseInfo (juce::JSON::parse ("[1, 2]"), P::windows).valid)
        return false;
    if (QvnUpdate::parseInfo (juce::var(), P::windows).valid)
        return false;

    const juce::String bell = juce::String ("a") + juce::String::charToString ((juce::juce_wchar) 7) + "b";
    return QvnUpdate::plainNotes (bell) == "ab";
}

} // namespace

QvnUpdate::Verifier QvnUpdate::defaultVerifier()
{
    return { gpgvProgram, juce::File (QUORVANE_UPDATE_KEYRING_PATH), 60000 };
}

juce::String QvnUpdate::updateDownloadPrefix()
{
    return QUORVANE_UPDATE_DOWNLOAD_PREFIX;
}

juce::String QvnUpdate::updateSignerText()
{
    return QUORVANE_UPDATE_SIGNER_TEXT;
}

QvnUpdate::Info QvnUpdate::parseInfo (const juce::var& feed, bool windows)
{
    return parseInfo (feed, platformFor (windows));
}

QvnUpdate::Info QvnUpdate::parseInfo (const juce::var& feed, Platform platform)
{
    return parseInfo (feed, platform, updateDownloadPrefix());
}

QvnUpdate::Info QvnUpdate::parseInfo (const juce::var& feed, Platform platform, const juce::String& downloadPrefix)
{
    Info info;
    if (! feed.isObject())
        return info;

    info.version = textOf (memberOf (feed, "version")).trim();
    info.notes = plainNotes (textOf (memberOf (feed, "notes")));

    const auto entry = memberOf (feed, entryName (platform));
    if (entry.isObject())
    {
        info.url = textOf (memberOf (entry, "url")).trim();
        info.sha256 = textOf (memberOf (entry, "sha256")).trim().toLowerCase();
    }

    info.valid = isNewer (info.version, "0")
              && installerUrlOk (info.url, platform, downloadPrefix)
              && digestFormOk (info.sha256);
    return info;
}

bool QvnUpdate::isNewer (const juce::String& a, const juce::String& b)
{
    juce::Array<int> left, right;
    if (! versionParts (a, left) || ! versionParts (b, right))
        return false;

    for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
    {
        const int l = left[i];   // juce::Array gives 0 past its end: a missing part counts 0
        const int r = right[i];
        if (l != r)
            return l > r;
    }
    return false;
}

bool QvnUpdate::installerUrlOk (const juce::String& url, bool windows)
{
    return installerUrlOk (url, platformFor (windows));
}

bool QvnUpdate::installerUrlOk (const juce::String& url, Platform platform)
{
    return installerUrlOk (url, platform, updateDownloadPrefix());
}

bool QvnUpdate::installerUrlOk (const juce::String& url, Platform platform, const juce::String& prefix)
{
    if (! url.startsWith (prefix))
        return false;

    const auto name = url.substring (prefix.length());
    return name.length() <= maxInstallerNameLength
        && ! name.contains ("..")
        && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_")
        && name.startsWith ("Quorvane-")
        && name.endsWith (installerSuffix (platform));
}

juce::String QvnUpdate::plainNotes (const juce::String& text)
{
    const auto kept = text.substring (0, maxNotesLength);
    juce::String cleaned;
    cleaned.preallocateBytes (kept.getNumBytesAsUTF8());
    for (auto p = kept.getCharPointer(); ! p.isEmpty(); )
    {
        const auto c = p.getAndAdvance();
        if (c >= 32 || c == '\n')
            cleaned += juce::String::charToString (c);
    }
    return cleaned.trim();
}

bool QvnUpdate::signedByUs (const juce::File& installer, juce::String& reason)
{
    return signedByUs (installer, reason, defaultVerifier());
}

bool QvnUpdate::signedByUs (const juce::File& installer, juce::String& reason, const Verifier& verifier)
{
    const auto path = installer.getFullPathName();
    const juce::File signature (path + ".sig");

    // gpgv would refuse these too; checking first names the real cause.
    if (! verifier.keyring.existsAsFile())
    {
        reason = "this computer could not check it";
        return false;
    }
    // JUCE's ChildProcess reports a started child even when the program could not be run
    // (the fork succeeds, the exec fails), so the program is checked first.
    const juce::File program (verifier.program);
    if (! juce::File::isAbsolutePath (verifier.program) || ! program.existsAsFile()
        || access (program.getFullPathName().toRawUTF8(), X_OK) != 0)
    {
        reason = "this computer could not check it";
        return false;
    }
    if (! signature.existsAsFile())
    {
        reason = "its signature could not be read";
        return false;
    }

    // "--status-fd 1" adds gpgv's machine-readable status lines (untranslated, unlike its
    // messages) to the output, so the verdict does not hang on the exit status alone: JUCE reads
    // a child that died of a signal, or one it could not collect, as exit status 0.
    juce::ChildProcess gpgv;
    const juce::StringArray arguments { verifier.program, "--status-fd", "1",
                                        "--keyring", verifier.keyring.getFullPathName(),
                                        signature.getFullPathName(), path };
    if (! gpgv.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        reason = "this computer could not check it";
        return false;
    }

    // gpgv writes a few lines, far below a pipe's buffer, so waiting before reading cannot
    // stall it; reading first would block for as long as a hung verifier keeps its pipe open.
    if (! gpgv.waitForProcessToFinish (verifier.timeoutMs))
    {
        gpgv.kill();
        gpgv.waitForProcessToFinish (1000); // collect the killed child
        reason = "the signature check did not finish";
        return false;
    }
    const auto output = juce::StringArray::fromLines (gpgv.readAllProcessOutput());

    bool valid = false;
    for (const auto& line : output)
        valid = valid || line.startsWith ("[GNUPG:] VALIDSIG ");

    if (gpgv.getExitCode() != 0 || ! valid)
    {
        reason = "the signature check did not accept it";
        return false;
    }

    // The good-signature line names the signing key's user ID, which must be the maker's.
    for (const auto& line : output)
        if (line.startsWith ("[GNUPG:] GOODSIG ") && line.contains (updateSignerText()))
            return true;

    reason = "its signature is not ours";
    return false;
}

juce::String QvnUpdate::selfCheck()
{
    const auto mark = [] (bool passed) { return juce::String (passed ? "pass" : "FAIL"); };
    const bool versions = versionGroupPasses();
    const bool addresses = addressGroupPasses();
    const bool records = recordGroupPasses();

    return mark (versions) + ": updates: a newer version is told from the same or an older one\n"
         + mark (addresses) + ": updates: installers come only from our own server's download folder\n"
         + mark (records) + ": updates: the website's file is read, and a file pointing anywhere else is refused\n"
         + "QVN UPDATE CHECK: " + (versions && addresses && records ? "PASS" : "FAIL") + "\n";
}
