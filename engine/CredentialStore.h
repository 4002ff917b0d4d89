// CredentialStore: where the engine keeps the passwords of the recent server connections, so
// that no password is ever written to a state file.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** A store of secrets (passwords) by key. The engine's state files hold only a key per recent
    connection entry (a random id the engine makes per entry, so two entries never share a key,
    whatever their passwords); the secrets themselves live here.

    Keys are compared exactly: two keys that differ in one character, in case, or in a Unicode
    normalisation form are two keys. A secret may be empty and may hold any Unicode text.

    Implementations: SecretServiceCredentialStore (the desktop's keyring through libsecret,
    kept across sessions), InMemoryCredentialStore (this session only), and
    CachingCredentialStore (serves repeated lookups of another store from memory).
    createDefault() picks the first two by whether a Secret Service answers.

    Threads: any; every implementation serialises its own calls. Calls on the Secret Service
    block (on the bus, and on a keyring unlock prompt), so the audio thread never calls a store.
    Owner: the engine, for its whole life. */
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    /** Keeps the secret under the key, replacing what the key held. False when it could not be
        kept (the backend failed); the store then holds what it held before, unless the
        implementation says otherwise. */
    virtual bool store (const juce::String& key, const juce::String& secret) = 0;

    /** The secret under the key, or nothing when the key holds none (or the backend failed). */
    virtual std::optional<juce::String> lookup (const juce::String& key) = 0;

    /** Forgets the key's secret. True when the key holds no secret afterwards (a key that held
        none is not a failure); false when the backend failed and the secret may still be kept. */
    virtual bool remove (const juce::String& key) = 0;

    /** A short name of where the secrets live, for the settings view and diagnostics. */
    virtual juce::String backendName() const = 0;

    /** The store the engine uses: the Secret Service one when a Secret Service answers on the
        session bus, else an in-memory one (the passwords are then kept for this session only).
        Probes the bus once per call, for at most about a second, and not at all when no session
        bus address is set; call it once at start-up, not on the message thread's busy paths.
        The engine puts a CachingCredentialStore in front of what it returns. */
    static std::unique_ptr<CredentialStore> createDefault();

protected:
    CredentialStore() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (CredentialStore)
};
