// A test fixture: the real main window (its own neighbours, shown and focused on the X server)
// and a second engine, bob, on a connection server of the test's own on 127.0.0.1.
#pragma once

#include "ConnectView.h"
#include "EngineNetworkTestSupport.h"
#include "VelorinNeighbourFactory.h"
#include "focused_main_window.h"

#include <gtest/gtest.h>

struct MainWindowWithAMember : FocusedMainWindowWith<VelorinNeighbourFactory>
{
    engine_net::TestServer server;
    std::unique_ptr<VelorinAudioProcessor> bob;
    engine_net::Recorder bobEvents;

    /** The window at the size given, the server (on a port it can start on again when
        restartable) and bob, not yet connected. */
    void setUpWith (int width, int height, bool restartable)
    {
        FocusedMainWindowWith::SetUp();
        window->setSize (width, height);
        ASSERT_NE (dynamic_cast<ConnectView*> (window->connectView.get()), nullptr) << "the window's own panel";
        ASSERT_TRUE (restartable ? server.startRestartable() : server.start());
        bob = engine_net::preparedEngine (home.dir.getChildFile ("bob"));
        bob->addClientListener (&bobEvents);
        bob->setCurrentUsername ("bob");
    }

    void TearDown() override
    {
        engine->disconnectFromServer();
        FocusedMainWindowWith::TearDown();
        if (bob != nullptr)
            bob->removeClientListener (&bobEvents);
        bob.reset();
        server.stop();
        pumpMessages (20);
    }

    /** bob logs in and joins the group, keeping the target among his recent connections as his
        window would (the one he gets back to after losing the server). */
    bool bobJoins (const juce::String& group)
    {
        if (! bob->connectToServer ("127.0.0.1", server.port, "bob", "")
            || ! pumpUntil ([&] { return bobEvents.has ("connected:1"); }, 8000))
            return false;
        OvoServerConnectionInfo target;
        target.userName = "bob";
        target.groupName = group;
        target.serverHost = "127.0.0.1";
        target.serverPort = server.port;
        target.timestamp = juce::Time::currentTimeMillis();
        bob->addRecentServerConnectionInfo (target);
        bob->joinServerGroup (group, "", false);
        return pumpUntil ([&] { return bobEvents.has ("joined:1:" + group); }, 8000);
    }

    ConnectView& panel() { return *dynamic_cast<ConnectView*> (window->connectView.get()); }
};
