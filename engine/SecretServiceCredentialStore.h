// SecretServiceCredentialStore: secrets kept in the desktop's keyring (the freedesktop.org
// Secret Service: GNOME Keyring, KWallet, KeePassXC) through libsecret.
#pragma once

#include "CredentialStore.h"

#include <mutex>

/** A CredentialStore on the Secret Service of the session bus. Each secret is one item of the
    default collection (the user's login keyring), labelled "Quorvane", under the schema
    "app.quorvane.Credential" with one attribute "key" holding the key. The keyring keeps the
    secret encrypted on disk across sessions; this class writes no file itself.

    A failed call (no service, a locked keyring whose unlock prompt was dismissed, a bus error)
    returns false or nothing and leaves its message, which never holds the secret, in
    getLastError().

    Threads: any; calls are serialised by an internal mutex. Every call blocks on the bus, and
    an unlock prompt waits for the user, so only threads that may wait call it (never the
    audio thread), and the engine puts a CachingCredentialStore in front of it for its state
    saves.
    Owner: the engine, through CredentialStore::createDefault. */
class SecretServiceCredentialStore final : public CredentialStore
{
public:
    SecretServiceCredentialStore() = default;

    bool store (const juce::String& key, const juce::String& secret) override;
    std::optional<juce::String> lookup (const juce::String& key) override;
    bool remove (const juce::String& key) override;
    juce::String backendName() const override;

    /** The message of the last failed call ("" when none failed yet). */
    juce::String getLastError() const;

    /** The session bus address from the environment (DBUS_SESSION_BUS_ADDRESS), "" when unset. */
    static juce::String sessionBusAddress();

    /** True when a Secret Service (the name org.freedesktop.secrets) has an owner on the bus at
        the address and that owner answers a ping, all within the time-out. Starts no service
        (no bus activation) and returns false at once for an empty address. The probe runs on
        its own connection and thread: when the bus does not answer in time the call returns
        false and leaves the thread to finish when the bus gives up. */
    static bool isServiceAnswering (const juce::String& busAddress, int timeoutMs = 1000);

private:
    void fail (const juce::String& what, const juce::String& message);

    std::mutex mutex;                 // serialises the calls on the bus
    mutable std::mutex errorMutex;    // guards lastError alone
    juce::String lastError;
};
