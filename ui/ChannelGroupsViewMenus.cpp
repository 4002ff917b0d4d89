#include "ChannelGroupsView.h"

// Placeholder bodies, replaced as the menus are built.
void ChannelGroupsView::toggleAllMonitorDelay() {}
void ChannelGroupsView::addGroupPressed() {}
void ChannelGroupsView::clearGroupsPressed() {}
void ChannelGroupsView::showDestSelectionMenu (juce::Component*, int) {}
void ChannelGroupsView::inputButtonPressed (juce::Component*, int) {}
void ChannelGroupsView::showChangeGroupChannels (int, juce::Component*) {}
void ChannelGroupsView::showChangePeerChannelsLayout (int, juce::Component*) {}
juce::Component* ChannelGroupsView::chooserParentFor (juce::Component* button) { return button != nullptr ? button->getParentComponent() : nullptr; }
void ChannelGroupsView::returnFocusLater (juce::Component*) {}
