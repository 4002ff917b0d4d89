// The chat panel's sending side on three real engines met through a connection server: what
// each peer's engine receives, the private tabs with their unread marks and the tab menu,
// deleting a private chat, a message that reaches no one, a partner who left, and line breaks
// typed with Shift+Return and Control+Return.
#include "PeersContainerViewTestSupport.h"

#include "ChatView.h"
#include "ChatViewTestSupport.h"
#include "x11_input.h"

#include <gtest/gtest.h>

using namespace peers_test;

namespace
{
/** The messages of that type the engine holds, oldest first. */
juce::StringArray messagesOf (P& engine, int type)
{
    juce::StringArray out;
    for (int i = 0; i < engine.getNumberChatEvents(); ++i)
    {
        const auto e = engine.getChatEvent (i);
        if (e.type == type)
            out.add (e.message);
    }
    return out;
}

/** A chooser the panel opened: its rows and the callback that stands for a choice. */
struct OpenedChooser
{
    juce::Array<GenericItemChooserItem> items;
    std::function<void (GenericItemChooser*, int)> choose;
    int selected = -2;
};

/** "me", "pat" and "xena" in one group, with the panel on "me"; choosers are kept, not shown. */
struct ChatGroup : ::testing::Test
{
    Group group;
    OvoServerConnectionInfo info;
    std::unique_ptr<ChatView> view;
    std::vector<OpenedChooser> choosers;
    int markers = 0;

    void SetUp() override
    {
        group.add ("me");
        group.add ("pat");
        group.add ("xena");
        ASSERT_TRUE (group.meet());
        info.userName = "me";
        info.groupName = "g";
        view = std::make_unique<ChatView> (group.me(), info);
        view->setSize (400, 600);
        view->launchChooser = [this] (const juce::Array<GenericItemChooserItem>& items, juce::Rectangle<int>,
                                      juce::Component*, std::function<void (GenericItemChooser*, int)> callback,
                                      int selected, int) {
            choosers.push_back ({ items, std::move (callback), selected });
        };
    }

    void TearDown() override { view.reset(); }

    P& pat() { return *group.engines[1]; }
    P& xena() { return *group.engines[2]; }

    /** Types the text into the entry and sends it as Return or the send button does. */
    void send (const juce::String& text)
    {
        view->messageEntry.setText (text);
        view->commitChatMessage();
    }

    /** What a peer sent reaches "me" and is rendered. */
    void receive (P& from, const juce::String& targets, const juce::String& text)
    {
        ASSERT_TRUE (from.broadcastChatEvent (chat_test::event (VLChatEvent::ownMessage, from.getCurrentUsername(), targets, text)));
        ASSERT_TRUE (pumpUntil ([&] { return messagesOf (group.me(), VLChatEvent::remoteMessage).contains (text); }, 8000));
        view->refreshMessages();
    }

    /** A public marker sent after the message under test: once a peer has the marker, a
        message sent before it that the peer lacks never reached it. */
    void expectOnlyReached (const juce::String& text, bool patGets, bool xenaGets)
    {
        VLChatEvent marker;
        marker.group = "g";
        marker.from = "me";
        marker.message = "marker " + juce::String (++markers);
        ASSERT_TRUE (group.me().broadcastChatEvent (marker));   // to everyone, whatever tab is selected
        for (auto* e : { &pat(), &xena() })
            ASSERT_TRUE (pumpUntil ([&] { return messagesOf (*e, VLChatEvent::remoteMessage).contains (marker.message); }, 8000))
                << e->getCurrentUsername();
        EXPECT_EQ (messagesOf (pat(), VLChatEvent::remoteMessage).contains (text), patGets) << "pat";
        EXPECT_EQ (messagesOf (xena(), VLChatEvent::remoteMessage).contains (text), xenaGets) << "xena";
    }

    int tabOf (const juce::String& name) { return view->chatTabs->getTabNames().indexOf (name); }
    juce::String transcript() { return view->chatTextEditor.getText(); }
    bool unread (int tab) { return view->chatTabs->getTabButton (tab)->getExtraComponent() != nullptr; }
};
} // namespace

TEST_F (ChatGroup, PublicMessageReachesBothPeersAndPrivateOneOnlyItsPartnerInItsOwnTab)
{
    send ("hello all");
    EXPECT_TRUE (view->messageEntry.getText().isEmpty());
    EXPECT_TRUE (transcript().contains ("hello all"));
    for (auto* e : { &pat(), &xena() })
        ASSERT_TRUE (pumpUntil ([&] { return messagesOf (*e, VLChatEvent::remoteMessage).contains ("hello all"); }, 8000));
    EXPECT_EQ (pat().getChatEvent (0).from, "me");
    EXPECT_EQ (pat().getChatEvent (0).targets, "");
    EXPECT_EQ (messagesOf (group.me(), VLChatEvent::ownMessage), juce::StringArray ("hello all")) << "stored once";

    // The tab menu lists the peers after the disabled heading; on ALL nothing can be deleted.
    view->showTabMenu();
    ASSERT_EQ (choosers.size(), 1u);
    const auto& menu = choosers[0].items;
    ASSERT_EQ (menu.size(), 4);
    EXPECT_TRUE (menu[0].disabled);
    EXPECT_TRUE (menu[1].disabled && menu[1].separator);
    EXPECT_EQ (juce::StringArray (menu[2].name, menu[3].name),
               juce::StringArray (group.me().getRemotePeerUserName (0), group.me().getRemotePeerUserName (1)));
    EXPECT_EQ (choosers[0].selected, -1);
    choosers[0].choose (nullptr, 2 + group.peerIndexOf ("pat"));
    ASSERT_EQ (view->chatTabs->getCurrentTabName(), "pat");
    EXPECT_TRUE (view->messageEntry.isEnabled());
    EXPECT_EQ (view->messageEntry.getTextToShowWhenEmpty(), "Enter message here... -> pat");
    EXPECT_EQ (view->titleLabel.getText(), "Chat : pat");

    send ("just for pat");
    ASSERT_TRUE (pumpUntil ([&] { return messagesOf (pat(), VLChatEvent::remoteMessage).contains ("just for pat"); }, 8000));
    EXPECT_EQ (pat().getChatEvent (pat().getNumberChatEvents() - 1).targets, "pat");
    EXPECT_TRUE (transcript().contains ("just for pat"));
    EXPECT_FALSE (transcript().contains ("hello all")) << "P's tab shows the private chat only";
    expectOnlyReached ("just for pat", true, false);

    view->chatTabs->setCurrentTabIndex (0);
    EXPECT_TRUE (transcript().contains ("hello all"));
    EXPECT_FALSE (transcript().contains ("just for pat"));
    EXPECT_EQ (view->titleLabel.getText(), "Chat : ALL");
    for (const auto& m : messagesOf (group.me(), VLChatEvent::localStatus))
        ADD_FAILURE() << "no status line for messages that reached their peers: " << m;
}

TEST_F (ChatGroup, DeletingAPrivateChatRemovesBothDirectionsAndKeepsThePartnersPublicMessages)
{
    receive (pat(), "me", "pat to me");
    receive (xena(), "", "xena to all");
    receive (xena(), "me", "xena to me");

    // Tabs came with the private messages, unselected and marked unread; selecting one clears it.
    const int xenaTab = tabOf ("xena");
    ASSERT_GT (xenaTab, 0);
    ASSERT_GT (tabOf ("pat"), 0);
    EXPECT_EQ (view->chatTabs->getCurrentTabIndex(), 0);
    EXPECT_TRUE (unread (xenaTab));
    EXPECT_FALSE (transcript().contains ("xena to me"));
    view->chatTabs->setCurrentTabIndex (xenaTab);
    EXPECT_FALSE (unread (xenaTab));
    EXPECT_TRUE (transcript().contains ("xena to me"));
    send ("me to xena");
    ASSERT_TRUE (pumpUntil ([&] { return messagesOf (xena(), VLChatEvent::remoteMessage).contains ("me to xena"); }, 8000));
    view->chatTabs->setCurrentTabIndex (0);

    // Right click on ALL: nothing; on xena's tab: one row, which deletes the tab it names.
    view->chatTabRightClicked (0);
    EXPECT_TRUE (choosers.empty());
    view->chatTabRightClicked (tabOf ("xena"));
    ASSERT_EQ (choosers.size(), 1u);
    ASSERT_EQ (choosers[0].items.size(), 1);
    EXPECT_EQ (choosers[0].items[0].name, "Delete Chat with: xena");
    choosers[0].choose (nullptr, 0);

    EXPECT_EQ (view->chatTabs->getTabNames(), juce::StringArray ({ "ALL", "pat" }));
    EXPECT_EQ (view->chatTabs->getCurrentTabIndex(), 0);
    EXPECT_EQ (view->privateChatMap, (std::map<juce::String, int> { { "pat", 1 } }));
    juce::StringArray left;
    for (int i = 0; i < group.me().getNumberChatEvents(); ++i)
        left.add (group.me().getChatEvent (i).message);
    EXPECT_EQ (left, juce::StringArray ({ "pat to me", "xena to all" }));
    EXPECT_TRUE (transcript().contains ("xena to all"));

    // "Delete Selected Tab" in the tab menu, confirmed, deletes pat's chat the same way.
    view->chatTabs->setCurrentTabIndex (tabOf ("pat"));
    view->showTabMenu();
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_FALSE (choosers[1].items[0].disabled);
    choosers[1].choose (nullptr, 0);
    ASSERT_EQ (choosers.size(), 3u);
    ASSERT_EQ (choosers[2].items.size(), 1);
    EXPECT_EQ (choosers[2].items[0].name, "Confirm Delete Chat with: pat");
    EXPECT_EQ (tabOf ("pat"), 1) << "nothing before the confirmation";
    choosers[2].choose (nullptr, 0);
    EXPECT_EQ (view->chatTabs->getTabNames(), juce::StringArray ("ALL"));
    EXPECT_EQ (view->chatTabs->getCurrentTabIndex(), 0);
    EXPECT_EQ (messagesOf (group.me(), VLChatEvent::remoteMessage), juce::StringArray ("xena to all"));

    // Messages after the deletion show at once on ALL; a new private one opens a new tab.
    receive (xena(), "", "xena again");
    EXPECT_TRUE (transcript().contains ("xena again"));
    receive (xena(), "me", "xena private again");
    ASSERT_GT (tabOf ("xena"), 0);
    EXPECT_TRUE (unread (tabOf ("xena"))) << "a new message is not taken for a deleted one already seen";
}

TEST_F (ChatGroup, MessageTooLongForOnePacketReachesNoOneAndSaysSo)
{
    const juce::String longText = juce::String::repeatedString ("a", 5000);
    send (longText);
    EXPECT_TRUE (messagesOf (group.me(), VLChatEvent::ownMessage).isEmpty()) << "not kept as sent";
    EXPECT_EQ (messagesOf (group.me(), VLChatEvent::localStatus), juce::StringArray ("Message not sent: it is too long"));
    EXPECT_TRUE (transcript().contains ("==  Message not sent: it is too long      "));
    EXPECT_FALSE (transcript().contains ("aaaa"));
    EXPECT_TRUE (view->messageEntry.getText() == longText) << "left in the entry to shorten";
    expectOnlyReached (longText, false, false);
}

TEST_F (ChatGroup, PartnerWhoLeftGetsNothingAndItsTabDisablesTheEntryWhenSelected)
{
    // The tab menu is opened while both peers are there; pat leaves before a row is chosen.
    view->showTabMenu();
    ASSERT_EQ (choosers.size(), 1u);
    const int patRow = 2 + group.peerIndexOf ("pat");
    ASSERT_EQ (choosers[0].items[patRow].name, "pat");

    pat().leaveServerGroup ("g");
    ASSERT_TRUE (pumpUntil ([&] { return group.me().getNumberRemotePeers() == 1; }, 15000));

    // The row opens the chat it showed, not that of the peer now at its position.
    choosers[0].choose (nullptr, patRow);
    ASSERT_EQ (view->chatTabs->getCurrentTabName(), "pat");
    EXPECT_FALSE (view->messageEntry.isEnabled());
    EXPECT_EQ (view->messageEntry.getTextToShowWhenEmpty(), "pat is not connected");
    EXPECT_EQ (tabOf ("xena"), -1);

    // Back on ALL the entry works; text typed there goes when pat's tab is selected again.
    view->chatTabs->setCurrentTabIndex (0);
    EXPECT_TRUE (view->messageEntry.isEnabled());
    view->messageEntry.setText ("draft");
    view->chatTabs->setCurrentTabIndex (tabOf ("pat"));
    EXPECT_FALSE (view->messageEntry.isEnabled());
    EXPECT_TRUE (view->messageEntry.getText().isEmpty());
}

TEST_F (ChatGroup, PrivateMessageToAPartnerWhoLeftAfterTheTabWasSelectedSaysItReachedNoOne)
{
    view->appendPrivateChatTab ("pat", true);
    ASSERT_TRUE (view->messageEntry.isEnabled());
    pat().leaveServerGroup ("g");
    ASSERT_TRUE (pumpUntil ([&] { return group.me().getNumberRemotePeers() == 1; }, 15000));

    EXPECT_TRUE (view->messageEntry.isEnabled()) << "checked only when a tab is selected";
    send ("are you there?");
    EXPECT_EQ (messagesOf (group.me(), VLChatEvent::ownMessage), juce::StringArray ("are you there?"));
    EXPECT_EQ (messagesOf (group.me(), VLChatEvent::localStatus),
               juce::StringArray ("pat is not connected: message not sent"));
    EXPECT_TRUE (transcript().contains ("are you there?"));
    EXPECT_TRUE (transcript().contains ("==  pat is not connected: message not sent"));
    EXPECT_FALSE (messagesOf (pat(), VLChatEvent::remoteMessage).contains ("are you there?"));
}

TEST_F (ChatGroup, ShiftOrControlReturnBreaksTheLineAndTheMessageArrivesAsOne)
{
    view->setTopLeftPosition (0, 0);
    ASSERT_TRUE (x11_input::showAndFocus (*view));
    view->messageEntry.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return view->messageEntry.hasKeyboardFocus (true); }, 3000));

    // Return in the empty entry sends nothing.
    ASSERT_TRUE (x11_input::keys ({ "Return" }));
    pumpMessages (200);
    EXPECT_TRUE (messagesOf (group.me(), VLChatEvent::ownMessage).isEmpty());

    ASSERT_TRUE (x11_input::keys ({ "o", "n", "e", "shift+Return", "t", "w", "o", "ctrl+Return", "s", "i", "x" }));
    ASSERT_TRUE (pumpUntil ([&] { return view->messageEntry.getText() == "one\ntwo\nsix"; }, 3000))
        << view->messageEntry.getText();
    ASSERT_TRUE (x11_input::keys ({ "Return" }));

    for (auto* e : { &pat(), &xena() })
        ASSERT_TRUE (pumpUntil ([&] { return messagesOf (*e, VLChatEvent::remoteMessage).contains ("one\ntwo\nsix"); }, 8000))
            << e->getCurrentUsername();
    EXPECT_EQ (messagesOf (pat(), VLChatEvent::remoteMessage).size(), 1);
    EXPECT_EQ (messagesOf (group.me(), VLChatEvent::ownMessage), juce::StringArray ("one\ntwo\nsix"));
    EXPECT_TRUE (view->messageEntry.getText().isEmpty());
    EXPECT_TRUE (transcript().contains ("one\ntwo\nsix"));
}
