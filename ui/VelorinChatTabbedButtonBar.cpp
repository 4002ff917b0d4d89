/*
 * Passes tab selection changes and right clicks on to the chat panel by tab index alone, dropping
 * the tab's name, and does nothing when the bar was built without a panel.
 */
#include "VelorinChatTabbedButtonBar.h"

#include "ChatView.h"

VelorinChatTabbedButtonBar::VelorinChatTabbedButtonBar (juce::TabbedButtonBar::Orientation orientation, ChatView* owner)
    : juce::TabbedButtonBar (orientation), chatView (owner)
{
}

VelorinChatTabbedButtonBar::~VelorinChatTabbedButtonBar() = default;

void VelorinChatTabbedButtonBar::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    if (chatView != nullptr)
        chatView->chatTabChanged (newCurrentTabIndex);
}

void VelorinChatTabbedButtonBar::popupMenuClickOnTab (int tabIndex, const juce::String&)
{
    if (chatView != nullptr)
        chatView->chatTabRightClicked (tabIndex);
}
