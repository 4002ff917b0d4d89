/*
 * Runs a connection and then a group join as a polled sequence. start asks for the connection and
 * arms the timer; the client events leave flags and a message, which timerCallback reads to join,
 * report a failure or keep waiting. Once the join is sent, the timer goes on at a slower pace,
 * looking for a refusal alone. fail stops the timer, so a connection that comes after the limit is
 * not followed by a join.
 */
#include "HeadlessConnector.h"

#include <iostream>

// A negative limit becomes 0: timerCallback casts it to unsigned, where -1 would turn into
// 4294967295 ms and the wait would hardly end.
HeadlessConnector::HeadlessConnector (VelorinAudioProcessor& e, const OvoServerConnectionInfo& t,
                                      int limitMs, ErrorOutput out)
    : engine (e), target (t), timeLimitMs (juce::jmax (0, limitMs)), errorOutput (std::move (out))
{
    if (errorOutput == nullptr)
        errorOutput = [] (const juce::String& text) { std::cerr << text << std::endl; };

    engine.addClientListener (this);
}

HeadlessConnector::~HeadlessConnector()
{
    stopTimer();
    engine.removeClientListener (this);
}

void HeadlessConnector::start()
{
    engine.connectToServer (target.serverHost, target.serverPort, target.userName, target.userPassword);

    target.timestamp = juce::Time::currentTimeMillis();
    engine.addRecentServerConnectionInfo (target);

    startedAtMs = juce::Time::getMillisecondCounter();
    startTimer (50);
}

void HeadlessConnector::ovoClientConnected (VelorinAudioProcessor*, bool success, const juce::String& message)
{
    if (success)
    {
        connectedReported = true;
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (messageLock);
        eventMessage = message;
    }
    // Set after the message is stored, so a timer tick that sees the flag finds the text already
    // there.
    connectRefused = true;
}

void HeadlessConnector::ovoClientGroupJoined (VelorinAudioProcessor*, bool success, const juce::String& group,
                                              const juce::String& message)
{
    if (success || group != target.groupName)
        return;

    {
        const std::lock_guard<std::mutex> lock (messageLock);
        eventMessage = message;
    }
    joinRefused = true;
}

void HeadlessConnector::timerCallback()
{
    const auto serverText = target.serverHost + ":" + juce::String (target.serverPort);

    auto takeMessage = [this]
    {
        const std::lock_guard<std::mutex> lock (messageLock);
        return eventMessage.isNotEmpty() ? " (" + eventMessage + ")" : juce::String();
    };

    if (joinSent)
    {
        // Only a refusal of the join is left to report.
        if (joinRefused.exchange (false))
            fail ("Error: could not join the group " + target.groupName + takeMessage());
        return;
    }

    // The engine's own state counts as well as the event, so either is enough to join. This comes
    // before the limit check, so a connection found on the last tick still leads to a join.
    if (connectedReported.load() || engine.isConnectedToServer())
    {
        engine.setWatchPublicGroups (false);
        engine.joinServerGroup (target.groupName, target.groupPassword, target.groupIsPublic);
        joinSent = true;
        startTimer (500);
        return;
    }

    // A refused attempt is not the end: the client may still get through before the limit.
    if (juce::Time::getMillisecondCounter() - startedAtMs >= (juce::uint32) timeLimitMs)
        fail ("Error: no connection to the connection server " + serverText + " within "
              + juce::String (timeLimitMs / 1000.0, 1) + " s" + (connectRefused.load() ? takeMessage() : juce::String())
              + "; the group " + target.groupName + " was not joined");
}

void HeadlessConnector::fail (const juce::String& text)
{
    failed = true;
    stopTimer();
    errorOutput (text);
}
