// The connect panel in the real main window under Xvfb, used with the keyboard as a person does:
// Return typed in any field of the private group joins the group (a member of it, on a test
// server on 127.0.0.1, sees the window's user arrive), Return in the direct connection's address
// field connects to the engine there, and the focus can be seen: the field typed in shows its
// focused outline, and Escape or Tab to a button draws a ring around that button (read from
// screenshots of the X server's screen). The screenshots are kept.
#include "VelorinPluginEditor.h"

#include "GenericItemChooser.h"
#include "MainWindowWithAMember.h"
#include "component_search.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using P = VelorinAudioProcessor;

struct MainWindowConnectKeys : MainWindowWithAMember
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (setUpWith (701, 600, false));
        ASSERT_TRUE (bobJoins ("band"));
    }

    /** The window's Connect button opens the panel. */
    void openPanel()
    {
        if (panel().isShowing())
            return;
        ASSERT_TRUE (x11_input::click (*window->connectButton, window->connectButton->getLocalBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return panel().isShowing(); }, 3000));
        pumpMessages (100);
    }

    /** Clicks into the field, selects what it holds and types the text over it (nothing typed
        for an empty text: the field is emptied). */
    static bool typeInto (juce::TextEditor& field, const juce::String& text)
    {
        if (! (x11_input::click (field, field.getLocalBounds().getCentre())
               && pumpUntil ([&field] { return field.hasKeyboardFocus (false); }, 3000)
               && x11_input::keys ({ "ctrl+a", "BackSpace" })))
            return false;
        return (text.isEmpty() || x11_input::xdotool ({ "type", "--delay", "15", text }))
            && pumpUntil ([&field, text] { return field.getText() == text; }, 5000);
    }

    /** The window as the X server shows it. */
    juce::Image screen (const juce::String& name)
    {
        pumpMessages (150);
        const auto shot = test_artefacts::screenshot (*window, name);
        return shot.existsAsFile() ? juce::ImageFileFormat::loadFrom (shot) : juce::Image();
    }

    /** The area of a control of the window, in the window's pixels. */
    juce::Rectangle<int> areaOf (juce::Component& control) { return window->getLocalArea (&control, control.getLocalBounds()); }

    /** How many pixels of the band just outside the area (2 wide) are near the colour. */
    static int pixelsAround (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;
        const auto outer = area.expanded (2);
        for (int y = outer.getY(); y < outer.getBottom(); ++y)
            for (int x = outer.getX(); x < outer.getRight(); ++x)
            {
                if (area.contains (x, y) || ! image.getBounds().contains (x, y))
                    continue;
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                        + std::abs (p.getBlue() - colour.getBlue()) < 60)
                    ++count;
            }
        return count;
    }

    /** The mean brightness of the area's edge, 2 pixels inside it. */
    static float edgeBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        float sum = 0.0f;
        int n = 0;
        const auto inner = area.reduced (2);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! inner.contains (x, y))
                {
                    sum += image.getPixelAt (x, y).getBrightness();
                    ++n;
                }
        return n > 0 ? sum / (float) n : 0.0f;
    }
};

} // namespace

TEST_F (MainWindowConnectKeys, ReturnInAnyFieldOfThePrivateGroupJoinsIt)
{
    const struct
    {
        const char* name;
        std::unique_ptr<juce::TextEditor> ConnectView::*field;
    } cases[] = {
        { "group name", &ConnectView::groupNameEditor },
        { "password", &ConnectView::groupPasswordEditor },
        { "displayed name", &ConnectView::userNameEditor },
        { "connection server", &ConnectView::serverHostEditor },
    };

    int joins = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NO_FATAL_FAILURE (openPanel());
        ASSERT_TRUE (typeInto (*panel().userNameEditor, "ann"));
        ASSERT_TRUE (typeInto (*panel().groupNameEditor, "band"));
        ASSERT_TRUE (typeInto (*panel().groupPasswordEditor, ""));
        ASSERT_TRUE (typeInto (*panel().serverHostEditor, "127.0.0.1:" + juce::String (server.port)));

        // Into the field, and Return.
        auto& typedIn = *(panel().*c.field);
        ASSERT_TRUE (x11_input::click (typedIn, typedIn.getLocalBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&typedIn] { return typedIn.hasKeyboardFocus (false); }, 3000));
        ASSERT_TRUE (x11_input::keys ({ "Return" }));

        ++joins;
        EXPECT_TRUE (pumpUntil ([&] { return bobEvents.count ("peerjoined:band:ann") == joins; }, 15000))
            << "Return did not join: " << bobEvents.copy().joinIntoString (" ");
        EXPECT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup() == "band"; }, 5000));

        // Out again for the next field.
        engine->disconnectFromServer();
        ASSERT_TRUE (pumpUntil ([&] { return bobEvents.count ("peerleft:band:ann") == joins; }, 15000));
        window->updateState (true);
        pumpMessages (200);
    }
}

TEST_F (MainWindowConnectKeys, ReturnInTheDirectConnectionsAddressConnectsThere)
{
    auto carol = engine_net::preparedEngine (home.dir.getChildFile ("carol"));
    const int carolPort = carol->getUdpLocalPort();
    ASSERT_GT (carolPort, 0);
    engine_net::StreamPump pump ({ engine.get(), carol.get() });

    // The panel's menu, its one item, the address field.
    ASSERT_NO_FATAL_FAILURE (openPanel());
    auto& menu = *panel().menuButton;
    ASSERT_TRUE (x11_input::click (menu, menu.getLocalBounds().getCentre()));
    GenericItemChooser* chooser = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (chooser = findBelow<GenericItemChooser> (*window)) != nullptr && chooser->isShowing(); }, 3000));
    letTheBoxSettle();
    auto* list = findBelow<juce::ListBox> (*chooser);
    ASSERT_NE (list, nullptr);
    ASSERT_TRUE (x11_input::click (*list, list->getRowPosition (0, true).getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return panel().remoteAddressEditor->isShowing(); }, 3000));
    letTheBoxSettle();

    ASSERT_TRUE (typeInto (*panel().remoteAddressEditor, "127.0.0.1:" + juce::String (carolPort)));
    ASSERT_TRUE (x11_input::keys ({ "Return" }));
    EXPECT_TRUE (pumpUntil ([&] { return carol->getNumberRemotePeers() == 1; }, 8000)) << "Return did not connect to carol";
    EXPECT_TRUE (pumpUntil ([&] { return ! panel().isVisible(); }, 3000)) << "the panel stays after a direct connection";
    engine->removeAllRemotePeers();
}

TEST_F (MainWindowConnectKeys, TheFocusedFieldAndTheFocusedButtonShow)
{
    ASSERT_NO_FATAL_FAILURE (openPanel());
    ASSERT_TRUE (typeInto (*panel().groupNameEditor, "band"));

    // The field typed in: its edge lit (the focused outline) against a field without the focus.
    const auto typing = screen ("connect-focus-field");
    ASSERT_TRUE (typing.isValid());
    EXPECT_GT (edgeBrightness (typing, areaOf (*panel().groupNameEditor)),
               edgeBrightness (typing, areaOf (*panel().userNameEditor)) + 0.15f)
        << "the focused field's outline does not show";

    // Escape leaves the field for "Connect to Group": a ring shows around the button, and none
    // around the field.
    const juce::Colour ring (KeyboardFocusRing::ringColour);
    auto& connect = *panel().connectToGroupButton;
    EXPECT_EQ (pixelsAround (typing, areaOf (connect), ring), 0);
    ASSERT_TRUE (x11_input::keys ({ "Escape" }));
    ASSERT_TRUE (pumpUntil ([&] { return connect.hasKeyboardFocus (false); }, 3000));
    ASSERT_TRUE (panel().isShowing()) << "Escape in a field closed the panel";
    const auto onButton = screen ("connect-focus-button");
    ASSERT_TRUE (onButton.isValid());
    const int around = 2 * (areaOf (connect).getWidth() + areaOf (connect).getHeight());
    EXPECT_GT (pixelsAround (onButton, areaOf (connect), ring), around / 2) << "no ring shows around the focused button";
    EXPECT_LT (pixelsAround (onButton, areaOf (*panel().groupNameEditor), ring), 10);

    // Tab moves the focus on, and the ring with it.
    ASSERT_TRUE (x11_input::keys ({ "Tab" }));
    juce::Component* next = nullptr;
    ASSERT_TRUE (pumpUntil ([&] {
        next = juce::Component::getCurrentlyFocusedComponent();
        return next != nullptr && next != &connect && panel().isParentOf (next);
    }, 3000));
    const auto moved = screen ("connect-focus-next");
    ASSERT_TRUE (moved.isValid());
    EXPECT_LT (pixelsAround (moved, areaOf (connect), ring), around / 4) << "the ring stayed on the button";
    if (dynamic_cast<juce::TextEditor*> (next) == nullptr)
        EXPECT_GT (pixelsAround (moved, areaOf (*next), ring), (next->getWidth() + next->getHeight()) / 2)
            << "no ring around " << next->getName();
}
