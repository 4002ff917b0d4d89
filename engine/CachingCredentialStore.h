// CachingCredentialStore: serves repeated lookups of another credential store from memory.
#pragma once

#include "CredentialStore.h"

#include <map>
#include <memory>
#include <mutex>

/** Puts a memory copy in front of another CredentialStore (the Secret Service one), so that
    the engine's frequent state saves on a host thread look their secrets up without reaching
    the keyring each time.

    The first lookup of a key reads through to the backend; its answer, a missing secret
    included, is kept and every later lookup of that key is served from memory. store and
    remove write through to the backend and then update the copy. When the backend fails to
    keep a secret, store returns false but the copy still holds the secret, so the session goes
    on with it (as InMemoryCredentialStore would); when the backend fails to remove one, the
    copy forgets it all the same and remove returns false.

    Nothing else may write the backend's keys while this wrapper is in use: the copy would not
    see it.

    Threads: any. The backend is called under one mutex (so its calls stay in order with the
    copy) and the copy is guarded by a second one, taken inside the first and never around it:
    a lookup served from memory never waits for a backend call in flight on another thread.
    Owner: the engine; the wrapper owns its backend. */
class CachingCredentialStore final : public CredentialStore
{
public:
    explicit CachingCredentialStore (std::unique_ptr<CredentialStore> backend);

    bool store (const juce::String& key, const juce::String& secret) override;
    std::optional<juce::String> lookup (const juce::String& key) override;
    bool remove (const juce::String& key) override;
    /** The backend's name. */
    juce::String backendName() const override;

    /** Drops the memory copy, so that the next lookup of each key reads through again. */
    void clearCache();

private:
    std::optional<std::optional<juce::String>> cached (const juce::String& key);
    void keep (const juce::String& key, std::optional<juce::String> secret);

    const std::unique_ptr<CredentialStore> backend;
    std::mutex backendMutex;   // taken first, around every backend call
    std::mutex cacheMutex;     // taken second, around the copy alone
    std::map<juce::String, std::optional<juce::String>> copy;   // nothing: the key holds no secret
};
