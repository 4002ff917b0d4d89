// The chat and options panels in the real main window under Xvfb, made by the window's own
// neighbour factory, used as a person uses them: with a peer engine in the group, text typed
// into the chat's entry and Return reach the peer (in the group chat and in a private chat with
// it); a message too long to send stays in the entry for shortening and out of the transcript,
// and goes once shortened; a click on "Disable keyboard shortcuts" in the options panel switches
// the engine's option and leaves the window's commands without keys. Screenshots of the chat
// with a private tab, of the refused message and of each options page are kept.
#include "VelorinPluginEditor.h"

#include "ChatView.h"
#include "EngineNetworkTestSupport.h"
#include "OptionsView.h"
#include "VelorinNeighbourFactory.h"
#include "focused_main_window.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_clipboard.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using P = VelorinAudioProcessor;

/** Keeps the screenshot in the test artefacts, and a copy where QUORVANE_KEEP_SCREENSHOT names
    a folder (as the host checks keep theirs). */
bool keepScreenshot (juce::Component& window, const juce::String& name)
{
    const auto shot = test_artefacts::screenshot (window, name);
    if (! shot.existsAsFile())
        return false;
    if (const char* keep = std::getenv ("QUORVANE_KEEP_SCREENSHOT"); keep != nullptr && *keep != 0)
    {
        const juce::File target (juce::String::fromUTF8 (keep));
        if (target.isDirectory())
            return shot.copyFileTo (target.getChildFile (shot.getFileName()));
    }
    return true;
}

struct MainWindowChatOptions : FocusedMainWindowWith<VelorinNeighbourFactory>
{
    engine_net::TestServer server;
    engine_net::Recorder myEvents, bobEvents;
    std::unique_ptr<P> bob;

    void SetUp() override
    {
        FocusedMainWindowWith::SetUp();
        window->setSize (1000, 700);
        ASSERT_TRUE (server.start());
        engine->setRateAndBufferSizeDetails (48000.0, 256);
        engine->prepareToPlay (48000.0, 256);
        engine->setCurrentUsername ("me");
        engine->addClientListener (&myEvents);
        bob = engine_net::preparedEngine (home.dir.getChildFile ("bob"));
        bob->addClientListener (&bobEvents);
        bob->setCurrentUsername ("bob");
    }

    void TearDown() override
    {
        FocusedMainWindowWith::TearDown();
        engine->removeClientListener (&myEvents);
        bob->removeClientListener (&bobEvents);
        engine->removeAllRemotePeers();
        bob.reset();
        server.stop();
        pumpMessages (20);
    }

    bool join (P& e, engine_net::Recorder& events)
    {
        if (! e.connectToServer ("127.0.0.1", server.port, e.getCurrentUsername(), ""))
            return false;
        if (! pumpUntil ([&] { return events.has ("connected:1"); }, 8000))
            return false;
        e.joinServerGroup ("g", "", false);
        return pumpUntil ([&] { return events.count ("joined:1:g") > 0; }, 8000);
    }

    /** Both engines in "g", each with the other as a connected, named peer. */
    bool meet()
    {
        return join (*engine, myEvents) && join (*bob, bobEvents)
            && pumpUntil ([&] {
                   return engine->getNumberRemotePeers() == 1 && bob->getNumberRemotePeers() == 1
                       && engine->getRemotePeerConnected (0) && bob->getRemotePeerConnected (0)
                       && engine->getRemotePeerUserName (0) == "bob" && bob->getRemotePeerUserName (0) == "me";
               }, 15000);
    }

    /** Whether bob's chat list holds a message with the text (and, when given, the targets). */
    bool bobHas (const juce::String& text)
    {
        for (int i = 0; i < bob->getNumberChatEvents(); ++i)
            if (bob->getChatEvent (i).message == text)
                return true;
        return false;
    }

    /** Clicks into the entry and types the text, then Return. */
    static bool typeAndSend (juce::TextEditor& entry, const juce::String& text)
    {
        return x11_input::click (entry, entry.getLocalBounds().getCentre())
            && pumpUntil ([&entry] { return entry.hasKeyboardFocus (false); }, 3000)
            && x11_input::xdotool ({ "type", "--delay", "15", text })
            && pumpUntil ([&entry, text] { return entry.getText() == text; }, 5000)
            && x11_input::keys ({ "Return" });
    }

    ChatView& chat() { return *dynamic_cast<ChatView*> (window->chatView.get()); }
};

} // namespace

TEST_F (MainWindowChatOptions, TypedChatAndReturnReachThePeerInTheGroupAndInAPrivateChat)
{
    ASSERT_NE (dynamic_cast<ChatView*> (window->chatView.get()), nullptr) << "the window's own chat panel";
    ASSERT_TRUE (meet());

    ASSERT_TRUE (x11_input::click (*window->chatButton, window->chatButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return chat().isShowing() && chat().messageEntry.isShowing(); }, 3000));

    ASSERT_TRUE (typeAndSend (chat().messageEntry, "hello everyone"));
    EXPECT_TRUE (pumpUntil ([&] { return bobHas ("hello everyone"); }, 8000)) << "the group message reached bob";
    EXPECT_TRUE (pumpUntil ([&] { return chat().messageEntry.isEmpty(); }, 3000));

    // A private chat with bob: its tab, and a message only for him.
    chat().appendPrivateChatTab ("bob", true);
    pumpMessages (50);
    ASSERT_TRUE (typeAndSend (chat().messageEntry, "just for you"));
    ASSERT_TRUE (pumpUntil ([&] { return bobHas ("just for you"); }, 8000)) << "the private message reached bob";
    for (int i = 0; i < bob->getNumberChatEvents(); ++i)
        if (bob->getChatEvent (i).message == "just for you")
            EXPECT_TRUE (bob->getChatEvent (i).targets.isNotEmpty()) << "sent as a private message";

    pumpMessages (100);
    EXPECT_TRUE (keepScreenshot (*window, "chat-private-tab"));
}

TEST_F (MainWindowChatOptions, AMessageTooLongToSendStaysInTheEntryAndOutOfTheTranscript)
{
    ASSERT_TRUE (meet());
    ASSERT_TRUE (x11_input::click (*window->chatButton, window->chatButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return chat().isShowing() && chat().messageEntry.isShowing(); }, 3000));
    auto& entry = chat().messageEntry;
    auto transcript = [&] { return chat().chatTextEditor.getText(); };
    auto ownMessages = [&] {
        juce::StringArray own;
        for (int i = 0; i < engine->getNumberChatEvents(); ++i)
            if (engine->getChatEvent (i).type == VLChatEvent::ownMessage)
                own.add (engine->getChatEvent (i).message);
        return own;
    };

    // A long text pasted from another program (4500 bytes: more than a peer datagram holds),
    // a word typed after it, and Return.
    const auto pasted = juce::String::repeatedString ("la ", 1500);
    const auto typed = pasted + "end";
    ASSERT_TRUE (x11_clipboard::setFromOtherClient (pasted));
    ASSERT_TRUE (x11_input::click (entry, entry.getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return entry.hasKeyboardFocus (false); }, 3000));
    ASSERT_TRUE (x11_input::keys ({ "ctrl+v" }));
    ASSERT_TRUE (pumpUntil ([&] { return entry.getText() == pasted; }, 5000));
    ASSERT_TRUE (x11_input::xdotool ({ "type", "--delay", "15", "end" }));
    ASSERT_TRUE (pumpUntil ([&] { return entry.getText() == typed; }, 5000));
    ASSERT_TRUE (x11_input::keys ({ "Return" }));

    // The panel says why; the text waits in the entry for shortening and is in no transcript.
    ASSERT_TRUE (pumpUntil ([&] { return transcript().contains ("Message not sent: it is too long"); }, 3000))
        << transcript().substring (0, 200);
    pumpMessages (200);
    EXPECT_TRUE (entry.getText() == typed) << entry.getText().length() << " characters in the entry";
    EXPECT_FALSE (transcript().contains ("la la la")) << transcript().substring (0, 200);
    EXPECT_TRUE (ownMessages().isEmpty()) << ownMessages().joinIntoString ("|").substring (0, 80);
    EXPECT_TRUE (keepScreenshot (*window, "chat-message-too-long"));

    // Shortened to what fits, the same entry sends it: to bob, into the transcript, once.
    ASSERT_TRUE (x11_input::keys ({ "ctrl+a" }));
    ASSERT_TRUE (x11_input::xdotool ({ "type", "--delay", "15", "la la end" }));
    ASSERT_TRUE (pumpUntil ([&] { return entry.getText() == "la la end"; }, 5000)) << entry.getText().substring (0, 80);
    ASSERT_TRUE (x11_input::keys ({ "Return" }));
    EXPECT_TRUE (pumpUntil ([&] { return bobHas ("la la end"); }, 8000));
    EXPECT_TRUE (pumpUntil ([&] { return entry.isEmpty(); }, 3000));
    EXPECT_TRUE (transcript().contains ("la la end"));
    EXPECT_EQ (ownMessages().joinIntoString ("|").substring (0, 80), "la la end");
    EXPECT_FALSE (bobHas (typed));
    x11_clipboard::clear();
}

TEST_F (MainWindowChatOptions, ClickingDisableKeyboardShortcutsSwitchesTheEnginesOptionAndTheWindowsKeys)
{
    // The application's device manager, as the standalone window hands it over: the options
    // panel shows its AUDIO page for it (no device opened).
    juce::AudioDeviceManager deviceManager;
    window->deviceManagerHook = [&deviceManager] { return &deviceManager; };

    ASSERT_FALSE (engine->getDisableKeyShortcuts());
    auto* mappings = window->commandManager.getKeyMappings();
    ASSERT_FALSE (mappings->getKeyPressesAssignedToCommand (1).isEmpty()) << "the send mute has its key at first";

    ASSERT_TRUE (x11_input::click (*window->settingsButton, window->settingsButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return window->optionsView != nullptr && window->optionsView->isShowing(); }, 3000));
    auto& options = *dynamic_cast<OptionsView*> (window->optionsView.get());
    auto& tabs = *options.tabs;
    EXPECT_EQ (tabs.getTabNames(), (juce::StringArray { "AUDIO", "OPTIONS", "RECORDING" }));

    // Each page, as the user sees it.
    for (int i = 0; i < tabs.getNumTabs(); ++i)
    {
        tabs.setCurrentTabIndex (i);
        pumpMessages (100);
        EXPECT_TRUE (keepScreenshot (*window, "options-" + tabs.getTabNames()[i].toLowerCase()));
    }

    // The OPTIONS page, scrolled so that the toggle shows, and a real click on it.
    tabs.setCurrentTabIndex (tabs.getTabNames().indexOf ("OPTIONS"));
    auto& toggle = options.disableShortcutsButton;
    if (auto* viewport = toggle.findParentComponentOfClass<juce::Viewport>())
        viewport->setViewPosition (0, juce::jmax (0, viewport->getViewedComponent()->getLocalPoint (&toggle, juce::Point<int>()).y - 20));
    ASSERT_TRUE (pumpUntil ([&] { return toggle.isShowing(); }, 3000));
    ASSERT_TRUE (x11_input::click (toggle, { 10, toggle.getHeight() / 2 }));

    EXPECT_TRUE (pumpUntil ([&] { return engine->getDisableKeyShortcuts(); }, 3000));
    EXPECT_TRUE (pumpUntil ([&] { return mappings->getKeyPressesAssignedToCommand (1).isEmpty(); }, 3000))
        << "the window's commands lost their keys";

    // The panel goes before the device manager does.
    if (window->settingsCalloutBox != nullptr)
        window->settingsCalloutBox->dismiss();
    EXPECT_TRUE (gone (window->settingsCalloutBox));
    window->optionsView.reset();
    window->deviceManagerHook = nullptr;
}
