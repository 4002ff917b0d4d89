// VelorinChatTabbedButtonBar: the chat panel's tabs ("ALL" and one per private chat).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ChatView;

/** The framework's tabbed button bar, reporting its selection changes and right clicks on a
    tab to the chat panel that owns it: currentTabChanged goes to ChatView::chatTabChanged
    (also for a change to no tab), popupMenuClickOnTab to ChatView::chatTabRightClicked.
    Threads: message thread only. Owner: the chat panel (the pointer never outlives it). */
class VelorinChatTabbedButtonBar : public juce::TabbedButtonBar
{
public:
    VelorinChatTabbedButtonBar (juce::TabbedButtonBar::Orientation orientation, ChatView* owner);
    ~VelorinChatTabbedButtonBar() override;

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void popupMenuClickOnTab (int tabIndex, const juce::String& tabName) override;

private:
    ChatView* chatView = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinChatTabbedButtonBar)
};
