/*
 * Lookups try the copy before the backend; store and remove go to the backend first. backendMutex
 * spans the backend call and the copy's update, keeping both in one order. cached and keep lock
 * cacheMutex themselves, so callers must not hold it.
 */
#include "CachingCredentialStore.h"

#include <utility>

CachingCredentialStore::CachingCredentialStore (std::unique_ptr<CredentialStore> backendToUse)
    : backend (std::move (backendToUse))
{
    jassert (backend != nullptr);
}

// Outer empty: the key is not in the copy. Inner empty: the key is known to hold no secret.
std::optional<std::optional<juce::String>> CachingCredentialStore::cached (const juce::String& key)
{
    const std::lock_guard<std::mutex> lock (cacheMutex);
    const auto found = copy.find (key);
    if (found == copy.end())
        return std::nullopt;
    return found->second;
}

void CachingCredentialStore::keep (const juce::String& key, std::optional<juce::String> secret)
{
    const std::lock_guard<std::mutex> lock (cacheMutex);
    copy[key] = std::move (secret);
}

bool CachingCredentialStore::store (const juce::String& key, const juce::String& secret)
{
    const std::lock_guard<std::mutex> lock (backendMutex);
    const bool kept = backend->store (key, secret);
    keep (key, secret);
    return kept;
}

std::optional<juce::String> CachingCredentialStore::lookup (const juce::String& key)
{
    if (auto hit = cached (key))
        return *hit;

    const std::lock_guard<std::mutex> lock (backendMutex);
    // Another thread may have read or written the key while this one waited for the backend.
    if (auto hit = cached (key))
        return *hit;

    // A failed backend read also gives nothing, and is kept like a missing secret.
    auto secret = backend->lookup (key);
    keep (key, secret);
    return secret;
}

bool CachingCredentialStore::remove (const juce::String& key)
{
    const std::lock_guard<std::mutex> lock (backendMutex);
    const bool removed = backend->remove (key);
    keep (key, std::nullopt);
    return removed;
}

juce::String CachingCredentialStore::backendName() const
{
    return backend->backendName();
}

void CachingCredentialStore::clearCache()
{
    // Waits for a lookup in flight, whose keep would otherwise refill the copy after the clear.
    const std::lock_guard<std::mutex> lock (backendMutex);
    const std::lock_guard<std::mutex> cacheLock (cacheMutex);
    copy.clear();
}
