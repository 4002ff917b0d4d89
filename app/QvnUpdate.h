// QvnUpdate: the stateless rules of the standalone application's updater. It reads the maker's
// update feed into a QvnUpdate::Info, tells a newer version from the same or an older one, checks
// that an installer address points into the maker's own download folder and that its digest has
// the SHA-256 form, cleans release notes for display, checks the detached OpenPGP signature of a
// downloaded installer with gpgv, and reports its own rules as a self check.
//
// Threads: every function may be called on any thread; they share no state. signedByUs blocks
// its caller while gpgv runs (up to its time limit), so the update flow calls it on its download
// worker thread and the command-line check calls it before any window exists — never on the
// message thread.
//
// Only the standalone program contains this class; the VST3 plug-in does not.
#pragma once

#include <juce_core/juce_core.h>

class QvnUpdate
{
public:
    QvnUpdate() = delete;

    // One offered release as read from the feed for one platform.
    struct Info
    {
        juce::String version; // release version, trimmed
        juce::String notes;   // release notes after plainNotes
        juce::String url;     // installer address of the chosen platform, trimmed
        juce::String sha256;  // installer digest of the chosen platform, trimmed, lower case
        bool valid = false;   // version, address and digest passed the checks of parseInfo
    };

    // The feed's per-platform installer entries: "mac" (…-mac.pkg), "win" (…-win-Setup.exe)
    // and "linux" (…-linux.deb), the entry this build's update flow reads.
    enum class Platform
    {
        mac,
        windows,
        linuxDeb
    };

    // The platform entry this build reads from the feed.
    static constexpr Platform thisPlatform = Platform::linuxDeb;

    // Who checks an installer's signature: the gpgv program, the keyring holding the maker's
    // signing key, and how long gpgv may take. defaultVerifier() is the build's fixed choice
    // (keyring from the CMake cache value QUORVANE_UPDATE_KEYRING); tests pass their own to
    // the three-argument signedByUs, so nothing outside the program can redirect the check.
    struct Verifier
    {
        juce::String program;
        juce::File keyring;
        int timeoutMs = 60000;
    };

    static Verifier defaultVerifier();

    // The text every installer address must begin with (HTTPS, the maker's download host, "/get/").
    static juce::String updateDownloadPrefix();

    // The text gpgv's report of a good signature contains for a genuine installer: the user ID
    // of the maker's installer-signing key.
    static juce::String updateSignerText();

    // Reads the parsed feed for one platform; windows true reads "win", false reads "mac".
    static Info parseInfo (const juce::var& feed, bool windows);
    static Info parseInfo (const juce::var& feed, Platform platform);
    /** The same with the installer addresses checked against the given download prefix in place
        of the build's (the update flow's tests serve installers from 127.0.0.1). */
    static Info parseInfo (const juce::var& feed, Platform platform, const juce::String& downloadPrefix);

    // True when version text a is greater than version text b; false when either is not a version.
    static bool isNewer (const juce::String& a, const juce::String& b);

    // True when the address may be downloaded for the platform (windows true: "win", false: "mac").
    static bool installerUrlOk (const juce::String& url, bool windows);
    static bool installerUrlOk (const juce::String& url, Platform platform);
    static bool installerUrlOk (const juce::String& url, Platform platform, const juce::String& downloadPrefix);

    // The first 300 code points, without control characters other than line feed, trimmed.
    static juce::String plainNotes (const juce::String& text);

    // Checks FILE against its detached signature FILE.sig with gpgv and the build's keyring
    // (gpgv --status-fd 1 --keyring KEYRING FILE.sig FILE, no shell, within the time limit).
    // On false, reason holds why (a lower-case phrase); on true, reason is left untouched.
    // The reasons: "this computer could not check it" (no keyring, or gpgv cannot be run),
    // "its signature could not be read" (no FILE.sig), "the signature check did not finish"
    // (gpgv ran past the time limit and was killed), "the signature check did not accept it"
    // (gpgv refused, or reported no valid signature), "its signature is not ours" (a good
    // signature whose key's user ID lacks updateSignerText).
    static bool signedByUs (const juce::File& installer, juce::String& reason);
    static bool signedByUs (const juce::File& installer, juce::String& reason, const Verifier& verifier);

    // Four lines, each ending with a line feed: one mark per group of built-in cases, then
    // "QVN UPDATE CHECK: PASS" or "... FAIL". Exiting on the result is the caller's business.
    static juce::String selfCheck();
};
