// HeadlessConnector: connects a headless engine to its connection server and joins the group
// given on the command line as soon as the engine reports the connection, within a time limit
// (a fixed wait before joining would lose the join whenever the connection is slower). Failures
// (no connection in time, a refused connection, a refused join) are written to standard error.
//
// Threads: constructed, started and destroyed on the message thread, where its timer runs. The
// engine's client events arrive on the engine's event thread and only set atomics and a
// message text under a mutex; the timer acts on them.
#pragma once

#include "OvoServerConnectionInfo.h"
#include "VelorinPluginProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

class HeadlessConnector : private juce::Timer,
                          private VelorinAudioProcessor::ClientListener
{
public:
    /** Where failures are reported; by default standard error, a line each. */
    using ErrorOutput = std::function<void (const juce::String&)>;

    HeadlessConnector (VelorinAudioProcessor& engine, const OvoServerConnectionInfo& target,
                       int timeLimitMs = 20000, ErrorOutput errorOutput = nullptr);
    ~HeadlessConnector() override;

    /** Asks the engine to connect, stamps the target with the current time and adds it to the
        engine's recent connections (its passwords go to the credential store, never a file). */
    void start();

    bool joinRequested() const noexcept { return joinSent; }
    bool hasFailed() const noexcept { return failed; }

private:
    void timerCallback() override;
    void ovoClientConnected (VelorinAudioProcessor*, bool success, const juce::String& message) override;
    void ovoClientGroupJoined (VelorinAudioProcessor*, bool success, const juce::String& group,
                               const juce::String& message) override;
    void fail (const juce::String& text);

    VelorinAudioProcessor& engine;
    OvoServerConnectionInfo target;
    const int timeLimitMs;
    ErrorOutput errorOutput;

    std::atomic<bool> connectedReported { false };
    std::atomic<bool> connectRefused { false };
    std::atomic<bool> joinRefused { false };
    std::mutex messageLock;
    juce::String eventMessage;   ///< guarded by messageLock

    juce::uint32 startedAtMs = 0;
    bool joinSent = false;
    bool failed = false;
};
