// Helpers of the peer-list tests: real engines that meet in a group of a connection server on
// 127.0.0.1 (system-chosen ports), each with its streams run at about the pace of real audio,
// and the list on the first engine, shown in a window of its own.
#pragma once

#include "EngineNetworkTestSupport.h"
#include "PeersContainerView.h"
#include "message_pump.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace peers_test
{
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;

using engine_net::preparedEngine;
using engine_net::StreamPump;

/** Engines "me", then the named others, meeting in group "g" of a test server. me is
    engines[0]; its list is made by the test (after or before the meeting, as it needs). */
struct Group
{
    TempHome home;
    engine_net::TestServer server;
    std::vector<std::unique_ptr<P>> engines;
    std::vector<std::unique_ptr<engine_net::Recorder>> events;
    std::unique_ptr<StreamPump> pump;

    Group() { EXPECT_TRUE (server.start()); }

    ~Group()
    {
        pump.reset();
        for (size_t i = 0; i < engines.size(); ++i)
            engines[i]->removeClientListener (events[i].get());
        engines.clear();
        server.stop();
    }

    P& me() { return *engines.front(); }

    /** Adds an engine under the user name (not yet connected). */
    P& add (const juce::String& user)
    {
        engines.push_back (preparedEngine (home.dir.getChildFile (user)));
        events.push_back (std::make_unique<engine_net::Recorder>());
        engines.back()->addClientListener (events.back().get());
        engines.back()->setCurrentUsername (user);
        return *engines.back();
    }

    /** Logs the engine in and joins "g"; true once the join is reported. */
    bool join (size_t index)
    {
        auto& e = *engines[index];
        auto& r = *events[index];
        if (! e.connectToServer ("127.0.0.1", server.port, e.getCurrentUsername(), "pw"))
            return false;
        if (! pumpUntil ([&] { return r.has ("connected:1"); }, 8000))
            return false;
        e.joinServerGroup ("g", "gp", false);
        return pumpUntil ([&] { return r.has ("joined:1:g"); }, 8000);
    }

    /** Every engine joined, streams running, until each engine sees every other as a
        connected, named peer. */
    bool meet()
    {
        for (size_t i = 0; i < engines.size(); ++i)
            if (! join (i))
                return false;
        if (pump == nullptr)
        {
            std::vector<P*> all;
            for (auto& e : engines)
                all.push_back (e.get());
            pump = std::make_unique<StreamPump> (all);
        }
        return everyoneMet();
    }

    bool everyoneMet (int timeoutMs = 15000)
    {
        const int others = (int) engines.size() - 1;
        return pumpUntil ([&] {
            for (auto& e : engines)
            {
                if (e->getNumberRemotePeers() != others)
                    return false;
                for (int i = 0; i < others; ++i)
                    if (! e->getRemotePeerConnected (i) || e->getRemotePeerUserName (i).isEmpty())
                        return false;
            }
            return true;
        }, timeoutMs);
    }

    /** The engine peer index of the user on me, or -1. */
    int peerIndexOf (const juce::String& user)
    {
        for (int i = 0; i < me().getNumberRemotePeers(); ++i)
            if (me().getRemotePeerUserName (i) == user)
                return i;
        return -1;
    }
};
} // namespace peers_test
