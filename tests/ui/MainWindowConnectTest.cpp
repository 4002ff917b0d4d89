// The connect panel in the real main window under Xvfb, made by the window's own neighbour
// factory, used as a person uses it: the window's Connect button opens it, keys typed through
// the X server fill the displayed name, the group and the connection server (a test server on
// 127.0.0.1), and a click on "Connect to Group" joins that group, where another engine sees
// the window's user arrive. A group name longer than the connection protocol takes (counted
// in bytes of UTF-8) is refused in the panel's status line before anything connects, one of
// exactly that length joins. Screenshots of the panel at 701 wide (the recents beside the
// private group) and of the refused name are kept.
#include "VelorinPluginEditor.h"

#include "ConnectView.h"
#include "EngineNetworkTestSupport.h"
#include "VelorinNeighbourFactory.h"
#include "focused_main_window.h"
#include "message_pump.h"
#include "net_protocol.h"
#include "test_artefacts.h"
#include "x11_clipboard.h"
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

    /** Clicks into the field, selects what it holds and pastes the text over it from another
        program (xdotool types only what the keyboard map has). */
    static bool pasteInto (juce::TextEditor& field, const juce::String& text)
    {
        return x11_clipboard::setFromOtherClient (text)
            && x11_input::click (field, field.getLocalBounds().getCentre())
            && pumpUntil ([&field] { return field.hasKeyboardFocus (false); }, 3000)
            && x11_input::keys ({ "ctrl+a", "ctrl+v" })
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

TEST_F (MainWindowConnect, AGroupNameLongerThanTheServerTakesIsRefusedInThePanel)
{
    ASSERT_TRUE (x11_input::click (*window->connectButton, window->connectButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return panel().isShowing(); }, 3000));
    ASSERT_TRUE (typeInto (*panel().userNameEditor, "ann"));
    ASSERT_TRUE (typeInto (*panel().serverHostEditor, "127.0.0.1:" + juce::String (server.port)));

    // "€" is three bytes of UTF-8: the limit counts bytes, not characters.
    constexpr int limit = (int) ovo::net::protocol::max_name_size;
    const juce::String euro (juce::CharPointer_UTF8 ("\xe2\x82\xac"));
    const auto euros = juce::String::repeatedString (euro, limit / 3);
    struct Case { juce::String name; bool refused; };
    const Case cases[] = {
        { euros + "ab", true },    // one byte over, in far fewer characters than the limit
        { euros + "a", false },    // exactly the limit
    };
    for (const auto& c : cases)
    {
        const int bytes = (int) c.name.getNumBytesAsUTF8();
        SCOPED_TRACE (juce::String (bytes) + " bytes in " + juce::String (c.name.length()) + " characters");
        ASSERT_EQ (bytes, c.refused ? limit + 1 : limit);
        ASSERT_TRUE (pasteInto (*panel().groupNameEditor, c.name));
        auto& connect = *panel().connectToGroupButton;
        ASSERT_TRUE (connect.isShowing());
        ASSERT_TRUE (x11_input::click (connect, connect.getLocalBounds().getCentre()));

        if (c.refused)
        {
            ASSERT_TRUE (pumpUntil ([&] { return panel().serverStatusLabel->isVisible()
                                                  && panel().serverStatusLabel->getText() == TRANS ("Group name is too long!"); }, 3000))
                << panel().serverStatusLabel->getText();
            EXPECT_EQ (panel().groupNameEditor->findColour (juce::TextEditor::backgroundColourId), ConnectView::errorFieldColour);
            EXPECT_FALSE (panel().isTimerRunning (ConnectView::delayedConnectTimerId)) << "no connect waits";
            // Several times the delay a started connect waits: still nothing connects.
            pumpMessages (10 * ConnectView::connectDelayMs);
            EXPECT_FALSE (engine->isConnectedToServer());
            EXPECT_FALSE (panel().connectionStarted);
            EXPECT_EQ (panel().groupNameEditor->getText(), c.name) << "the name stays for the user to shorten";
            pumpMessages (100);
            EXPECT_TRUE (test_artefacts::screenshot (*window, "connect-group-name-too-long").existsAsFile());
        }
        else
        {
            EXPECT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup() == c.name; }, 15000))
                << engine->getCurrentJoinedGroup().getNumBytesAsUTF8();
            EXPECT_EQ (panel().groupNameEditor->findColour (juce::TextEditor::backgroundColourId), ConnectView::normalFieldColour);
        }
    }
    x11_clipboard::clear();
}
