// Throw-away OpenPGP signing keys for the updater's tests, made with the real gpg in a private
// home folder that goes with them: detached signatures as the maker makes them, and a keyring
// file of the public keys for gpgv.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/stat.h>

namespace throwaway_keys
{
/** Runs a program with an argument list and a time limit; true when it ended with status 0. */
inline bool run (const juce::StringArray& arguments, juce::String* output = nullptr, int timeoutMs = 60000)
{
    juce::ChildProcess child;
    if (! child.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    if (! child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        return false;
    }
    const auto text = child.readAllProcessOutput();
    if (output != nullptr)
        *output = text;
    return child.getExitCode() == 0;
}

/** Keys for the given user IDs (ed25519, no passphrase) and a keyring of all of them. */
class SigningKeys
{
public:
    /** Null when gpg could not make them; the reason in error. */
    static std::unique_ptr<SigningKeys> make (const juce::StringArray& userIds, juce::String& error)
    {
        auto keys = std::unique_ptr<SigningKeys> (new SigningKeys());
        const auto root = keys->root.getFile();
        keys->home = root.getChildFile ("gnupg");
        if (! keys->home.createDirectory() || chmod (keys->home.getFullPathName().toRawUTF8(), 0700) != 0)
        {
            error = "no private gpg home";
            return nullptr;
        }
        for (const auto& uid : userIds)
            if (! run ({ "gpg", "--homedir", keys->home.getFullPathName(), "--batch", "--passphrase", "",
                         "--quick-gen-key", uid, "ed25519", "sign", "never" }, &error))
                return nullptr;
        keys->keyring = root.getChildFile ("update-keyring.gpg");
        if (! run ({ "gpg", "--homedir", keys->home.getFullPathName(), "--batch", "--yes",
                     "--output", keys->keyring.getFullPathName(), "--export" }, &error)
            || keys->keyring.getSize() <= 0)
            return nullptr;
        return keys;
    }

    ~SigningKeys()
    {
        run ({ "gpgconf", "--homedir", home.getFullPathName(), "--kill", "gpg-agent" });
        root.getFile().deleteRecursively();
    }

    /** Writes file + ".sig", a detached binary signature by the key of that user ID. */
    bool sign (const juce::File& file, const juce::String& uid) const
    {
        return run ({ "gpg", "--homedir", home.getFullPathName(), "--batch", "--yes", "--local-user", uid,
                      "--output", file.getFullPathName() + ".sig", "--detach-sign", file.getFullPathName() });
    }

    juce::File home, keyring;

private:
    SigningKeys() { root.getFile().createDirectory(); }

    juce::TemporaryFile root;
};
} // namespace throwaway_keys
