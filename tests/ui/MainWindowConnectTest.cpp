// The connect panel in the real main window under Xvfb, made by the window's own neighbour
// factory, used as a person uses it: the window's Connect button opens it, keys typed through
// the X server fill the displayed name, the group and the connection server (a test server on
// 127.0.0.1), and a click on "Connect to Group" joins that group, where another engine sees
// the window's user arrive. A screenshot of the panel at 701 wide (the recents beside the
// private group) is kept.
#include "VelorinPluginEditor.h"

#include "ConnectView.h"
#include "EngineNetworkTestSupport.h"
#include "VelorinNeighbourFactory.h"
#include "focused_main_window.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using P = VelorinAudioProcessor;

struct MainWindowConnect : FocusedMainWindowWith<VelorinNeighbourFactory>
{
    engine_net::TestServer server;
    std::unique_ptr<P> bob;
    engine_net::Recorder bobEvents;

    void SetUp() override
    {
        FocusedMainWindowWith::SetUp();
        ASSERT_NE (dynamic_cast<ConnectView*> (window->connectView.get()), nullptr) << "the window's own panel";
        ASSERT_TRUE (server.start());

        bob = engine_net::preparedEngine (home.dir.getChildFile ("bob"));
        bob->addClientListener (&bobEvents);
        bob->setCurrentUsername ("bob");
        ASSERT_TRUE (bob->connectToServer ("127.0.0.1", server.port, "bob", ""));
        ASSERT_TRUE (pumpUntil ([&] { return bobEvents.has ("connected:1"); }, 8000));
        bob->joinServerGroup ("band", "", false);
        ASSERT_TRUE (pumpUntil ([&] { return bobEvents.has ("joined:1:band"); }, 8000));
    }

    void TearDown() override
    {
        FocusedMainWindowWith::TearDown();
        bob->removeClientListener (&bobEvents);
        bob.reset();
        server.stop();
        pumpMessages (20);
    }

    ConnectView& panel() { return *dynamic_cast<ConnectView*> (window->connectView.get()); }

    /** Clicks into the field, selects what it holds and types the text over it. */
    static bool typeInto (juce::TextEditor& field, const juce::String& text)
    {
        return x11_input::click (field, field.getLocalBounds().getCentre())
            && pumpUntil ([&field] { return field.hasKeyboardFocus (false); }, 3000)
            && x11_input::keys ({ "ctrl+a" })
            && x11_input::xdotool ({ "type", "--delay", "15", text })
            && pumpUntil ([&field, text] { return field.getText() == text; }, 5000);
    }
};

} // namespace

TEST_F (MainWindowConnect, TypingTheFieldsAndClickingConnectJoinsTheGroup)
{
    window->setSize (701, 600);
    pumpMessages (50);

    // The window's Connect button opens the panel, which covers the window.
    ASSERT_TRUE (x11_input::click (*window->connectButton, window->connectButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return panel().isShowing(); }, 3000));
    EXPECT_EQ (panel().getWidth(), 701);
    // Wide: the private group is the only tab, the recents stand beside it.
    EXPECT_EQ (panel().getTabs().getNumTabs(), 1);
    EXPECT_TRUE (panel().recentsGroup->isShowing());
    EXPECT_GE (panel().recentsGroup->getWidth(), 335);

    ASSERT_TRUE (typeInto (*panel().userNameEditor, "ann"));
    ASSERT_TRUE (typeInto (*panel().groupNameEditor, "band"));
    ASSERT_TRUE (typeInto (*panel().serverHostEditor, "127.0.0.1:" + juce::String (server.port)));

    pumpMessages (100);
    const auto shot = test_artefacts::screenshot (*window, "connect-panel-701");
    EXPECT_TRUE (shot.existsAsFile());
    // As the host checks do: QUORVANE_KEEP_SCREENSHOT=file.png keeps a copy there too.
    if (const char* keep = std::getenv ("QUORVANE_KEEP_SCREENSHOT"); keep != nullptr && *keep != 0 && shot.existsAsFile())
        EXPECT_TRUE (shot.copyFileTo (juce::File (juce::String::fromUTF8 (keep))));

    auto& connect = *panel().connectToGroupButton;
    ASSERT_TRUE (connect.isShowing());
    ASSERT_TRUE (x11_input::click (connect, connect.getLocalBounds().getCentre()));

    // bob sees ann join the group; the window's engine logged in under the typed name.
    EXPECT_TRUE (pumpUntil ([&] { return bobEvents.has ("peerjoined:band:ann"); }, 15000)) << bobEvents.copy().joinIntoString (" ");
    EXPECT_EQ (engine->getCurrentUsername(), "ann");
    EXPECT_EQ (window->currentConnectionInfo.serverPort, server.port);
    EXPECT_EQ (window->currentConnectionInfo.groupName, "band");
}
