// ChatView: sending, line breaks in the entry, private tabs, unread marks, titles, the tab
// menu and deleting a private chat.
#include "ChatView.h"

#include <BinaryData.h>

void ChatView::commitChatMessage() {}

bool ChatView::keyPressed (const juce::KeyPress&) { return false; }

// A first version of the tab bookkeeping, enough for the routing to add tabs and marks.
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
    auto icon = std::make_unique<TeskDrawableButton> ("unread", juce::DrawableButton::ImageFitted);
    if (auto image = juce::Drawable::createFromImageData (BinaryData::mesgunread_svg, BinaryData::mesgunread_svgSize))
        icon->setImages (image.get());
    icon->setSize (20, 20);
    icon->setInterceptsMouseClicks (false, false);
    button->setExtraComponent (icon.release(), juce::TabBarButton::afterText);
}

void ChatView::updatePrivateChatMap()
{
    privateChatMap.clear();
    for (int i = 1; i < chatTabs->getNumTabs(); ++i)
        privateChatMap.emplace (chatTabs->getTabNames()[i], i);   // the first of two names keeps it
}

void ChatView::deletePrivateChatTab (int) {}

void ChatView::updateTitles() {}

void ChatView::showTabMenu() {}

void ChatView::chatTabRightClicked (int) {}
