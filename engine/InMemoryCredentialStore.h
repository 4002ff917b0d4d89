// InMemoryCredentialStore: secrets kept in this process's memory for the session only.
#pragma once

#include "CredentialStore.h"

#include <map>
#include <mutex>

/** A CredentialStore in memory: what it holds is gone when it is destroyed, and it never
    writes anything anywhere. The engine's fallback when no Secret Service answers, and the
    store the tests give the engine.

    Threads: any; calls are serialised by an internal mutex and never block for long (no I/O).
    Owner: whoever made it (the engine, through CredentialStore::createDefault). */
class InMemoryCredentialStore final : public CredentialStore
{
public:
    InMemoryCredentialStore() = default;

    bool store (const juce::String& key, const juce::String& secret) override;
    std::optional<juce::String> lookup (const juce::String& key) override;
    bool remove (const juce::String& key) override;
    juce::String backendName() const override;

private:
    std::mutex mutex;
    std::map<juce::String, juce::String> secrets;   // by key, compared exactly
};
