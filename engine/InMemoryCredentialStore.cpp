/*
 * Keeps secrets in one map under one mutex, held for the whole of each store, lookup and remove.
 */
#include "InMemoryCredentialStore.h"

bool InMemoryCredentialStore::store (const juce::String& key, const juce::String& secret)
{
    const std::lock_guard<std::mutex> lock (mutex);
    secrets[key] = secret;
    return true;
}

std::optional<juce::String> InMemoryCredentialStore::lookup (const juce::String& key)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = secrets.find (key);
    if (found == secrets.end())
        return std::nullopt;
    // Copied while the lock is held, so a later store or remove cannot change it.
    return found->second;
}

bool InMemoryCredentialStore::remove (const juce::String& key)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // An unknown key erases nothing and still gives true.
    secrets.erase (key);
    return true;
}

juce::String InMemoryCredentialStore::backendName() const
{
    return "memory (this session only)";
}
