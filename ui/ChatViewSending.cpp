// The chat panel's writing side and its private chats: sending the entry's text, line breaks
// in the entry, private tabs with their unread marks, the title and entry hint, the tab menu
// and deleting a private chat. See ChatView.h for threads.
#include "ChatView.h"

#include <BinaryData.h>

#include <vector>

namespace
{
/** Whether one of the engine's remote peers has that user name (each name read under the
    engine's core read lock). */
bool isRemotePeer (VelorinAudioProcessor& processor, const juce::String& userName)
{
    for (int i = 0; i < processor.getNumberRemotePeers(); ++i)
        if (processor.getRemotePeerUserName (i) == userName)
            return true;
    return false;
}

/** A status line (public, so it shows on every tab) about the event just sent. */
void addStatusLine (VelorinAudioProcessor& processor, const VLChatEvent& sent, const juce::String& about,
                    const juce::String& text)
{
    VLChatEvent status;
    status.type = VLChatEvent::localStatus;
    status.group = sent.group;
    status.from = about;
    status.message = text;
    processor.addChatEvent (status);
}

/** The tab index of the first private tab of that name, or -1. */
int privateTabNamed (const juce::TabbedButtonBar& tabs, const juce::String& userName)
{
    for (int i = 1; i < tabs.getNumTabs(); ++i)
        if (tabs.getTabNames()[i] == userName)
            return i;
    return -1;
}
} // namespace

//==============================================================================
void ChatView::commitChatMessage()
{
    const auto text = messageEntry.getText();
    if (text.isEmpty())
        return;   // spaces alone are still sent

    VLChatEvent event;
    event.type = VLChatEvent::ownMessage;
    event.group = currentConnectionInfo.groupName;
    event.from = currentConnectionInfo.userName;
    if (chatTabs->getCurrentTabIndex() > 0)
        event.targets = chatTabs->getCurrentTabName();
    event.message = text;

    // The partner is looked up before sending: a private message to someone who is no longer
    // a peer reaches no one, and the user is told so below.
    const bool partnerHere = event.targets.isEmpty() || isRemotePeer (processor, event.targets);

    // The engine sends it and stores it once as our own message. One too long to send is
    // neither sent nor stored: it stays in the entry, for the user to shorten.
    const bool fitted = processor.broadcastChatEvent (event);
    if (! fitted)
        addStatusLine (processor, event, {}, TRANS ("Message not sent: it is too long"));
    else if (! partnerHere)
        addStatusLine (processor, event, event.targets, event.targets + TRANS (" is not connected: message not sent"));

    refreshMessages();

    if (fitted)
    {
        messageEntry.clear();   // with its undo history
        messageEntry.repaint();
    }
}

bool ChatView::keyPressed (const juce::KeyPress& key)
{
    const bool inEntry = messageEntry.hasKeyboardFocus (true);
    if (inEntry && key.getKeyCode() == juce::KeyPress::returnKey
        && (key.getModifiers().isShiftDown() || key.getModifiers().isCtrlDown()))
    {
        messageEntry.insertTextAtCaret ("\n");
        return true;
    }
    return false;
}

//==============================================================================
void ChatView::appendPrivateChatTab (const juce::String& userName, bool select)
{
    if (userName.isEmpty())
        return;

    const auto colour = getOrGenerateUserColor (userName);
    chatTabs->addTab (userName, juce::Colour (tabColour), -1);
    const int index = chatTabs->getNumTabs() - 1;
    if (auto* button = chatTabs->getTabButton (index))
    {
        button->setColour (juce::TabbedButtonBar::tabTextColourId, colour);
        button->setColour (juce::TabbedButtonBar::frontTextColourId, colour);
    }
    updatePrivateChatMap();

    if (select)
        chatTabs->setCurrentTabIndex (index);
}

void ChatView::setMesgUnreadForTab (int tabIndex, bool unread)
{
    auto* button = chatTabs->getTabButton (tabIndex);
    if (button == nullptr)
        return;

    if (! unread)
    {
        button->setExtraComponent (nullptr, juce::TabBarButton::afterText);
        return;
    }
    if (button->getExtraComponent() != nullptr)
        return;

    auto mark = std::make_unique<TeskDrawableButton> ("unread", juce::DrawableButton::ImageFitted);
    auto icon = juce::Drawable::createFromImageData (BinaryData::mesgunread_svg, BinaryData::mesgunread_svgSize);
    mark->setImages (icon.get());
    mark->setSize (20, 20);
    mark->setInterceptsMouseClicks (false, false);
    button->setExtraComponent (mark.release(), juce::TabBarButton::afterText);   // the button owns it
}

void ChatView::updatePrivateChatMap()
{
    privateChatMap.clear();
    const auto names = chatTabs->getTabNames();
    for (int i = 1; i < names.size(); ++i)
        privateChatMap.emplace (names[i], i);   // the first tab of a name keeps the entry
}

void ChatView::deletePrivateChatTab (int tabIndex)
{
    if (tabIndex < 1 || tabIndex >= chatTabs->getNumTabs())
        return;

    const auto partner = chatTabs->getTabNames()[tabIndex];
    const auto me = currentConnectionInfo.userName;

    // ALL is selected before the tab goes whenever the tab bar would move the selection: the
    // re-render that a selection change brings then routes with tab indices that still hold.
    if (chatTabs->getCurrentTabIndex() >= tabIndex)
        chatTabs->setCurrentTabIndex (0);
    chatTabs->removeTab (tabIndex);

    // Both directions of this private chat; public messages and status lines stay. The engine
    // asks about the events from the last to the first: the answers give the removed positions.
    std::vector<bool> picked;
    processor.removeChatEventsWhere ([&partner, &me, &picked] (const VLChatEvent& e) {
        const bool pick = e.targets.isNotEmpty()
                          && ((e.from == partner && juce::StringArray::fromTokens (e.targets, "|", "").contains (me))
                              || (e.from == me && e.targets == partner));
        picked.push_back (pick);
        return pick;
    });

    // The events after a removed one moved down: the numbers kept of shown events follow
    // them, so that a later message is not taken for one already seen.
    const auto first = processor.getChatEventCounts().firstNumber;
    std::vector<juce::int64> removed;
    for (size_t j = 0; j < picked.size(); ++j)
        if (picked[j])
            removed.push_back (first + (juce::int64) (picked.size() - 1 - j));
    auto renumbered = [&removed] (juce::int64 number) {
        juce::int64 before = 0;
        for (auto r : removed)
            if (r < number)
                ++before;
        return number - before;
    };
    privateLastShown.erase (partner);
    for (auto& shown : privateLastShown)
        shown.second = renumbered (shown.second);
    lastAllTabIndex = renumbered (lastAllTabIndex);

    updatePrivateChatMap();

    if (chatTabs->getCurrentTabIndex() != 0)
        chatTabs->setCurrentTabIndex (0);   // a tab change renders everything again
    else
        fullRerender();
}

void ChatView::updateTitles()
{
    const int index = chatTabs->getCurrentTabIndex();
    const auto name = index >= 0 ? chatTabs->getCurrentTabName() : juce::String();

    const bool enabled = index <= 0 || isRemotePeer (processor, name);
    messageEntry.setEnabled (enabled);
    if (enabled)
    {
        messageEntry.setTextToShowWhenEmpty (TRANS ("Enter message here...") + " -> " + name, juce::Colour (hintColour));
    }
    else
    {
        messageEntry.setTextToShowWhenEmpty (name + TRANS (" is not connected"), juce::Colour (hintColour));
        messageEntry.clear();
    }
    messageEntry.repaint();

    titleLabel.setText (TRANS ("Chat") + " : " + name, juce::dontSendNotification);
}

//==============================================================================
void ChatView::showTabMenu()
{
    auto* parent = chooserParent();
    const auto area = parent->getLocalArea (this, tabMenuButton->getBounds());

    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem (TRANS ("Delete Selected Tab"), {}, nullptr, false, chatTabs->getCurrentTabIndex() <= 0));
    items.add (GenericItemChooserItem (TRANS ("Private Chat with:"), {}, nullptr, true, true));

    // The rows remember the names they show: a peer leaving before the choice does not make
    // a row open the chat of whoever moved into its place.
    juce::StringArray peerNames;
    for (int i = 0; i < processor.getNumberRemotePeers(); ++i)
    {
        const auto name = processor.getRemotePeerUserName (i);
        peerNames.add (name);
        items.add (GenericItemChooserItem (name));
    }

    juce::Component::SafePointer<ChatView> self (this);
    const auto selectedName = chatTabs->getCurrentTabIndex() > 0 ? chatTabs->getCurrentTabName() : juce::String();
    const int maxHeight = parent->getHeight() - 30;

    launchChooser (items, area, parent, [self, peerNames, selectedName, area, maxHeight] (GenericItemChooser*, int row)
    {
        auto* view = self.getComponent();
        if (view == nullptr)
            return;

        if (row == 0)
        {
            if (selectedName.isEmpty())
                return;
            juce::Array<GenericItemChooserItem> confirm;
            confirm.add (GenericItemChooserItem (TRANS ("Confirm Delete Chat with: ") + selectedName));
            view->launchChooser (confirm, area, view->chooserParent(), [self, selectedName] (GenericItemChooser*, int)
            {
                if (auto* v = self.getComponent())
                    v->deletePrivateChatTab (privateTabNamed (*v->chatTabs, selectedName));
            }, -1, maxHeight);
            return;
        }

        if (row < 2 || row - 2 >= peerNames.size())
            return;
        const auto& name = peerNames[row - 2];
        const int existing = privateTabNamed (*view->chatTabs, name);
        if (existing > 0)
            view->chatTabs->setCurrentTabIndex (existing);
        else
            view->appendPrivateChatTab (name, true);
    }, -1, maxHeight);
}

void ChatView::chatTabRightClicked (int tabIndex)
{
    if (tabIndex < 1 || tabIndex >= chatTabs->getNumTabs())
        return;   // "ALL" has no menu

    auto* parent = chooserParent();
    auto* button = chatTabs->getTabButton (tabIndex);
    const auto area = parent->getLocalArea (button, button->getLocalBounds());
    const auto name = chatTabs->getTabNames()[tabIndex];

    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem (TRANS ("Delete Chat with: ") + name));

    juce::Component::SafePointer<ChatView> self (this);
    launchChooser (items, area, parent, [self, name] (GenericItemChooser*, int)
    {
        // The tab of the name the row shows, wherever it is now.
        if (auto* view = self.getComponent())
            view->deletePrivateChatTab (privateTabNamed (*view->chatTabs, name));
    }, -1, parent->getHeight() - 30);
}
