#include "ChannelGroupsView.h"

// Placeholder bodies, replaced as drag regrouping is built.
void ChannelGroupsView::mouseDown (const juce::MouseEvent&) {}
void ChannelGroupsView::mouseDrag (const juce::MouseEvent&) {}
void ChannelGroupsView::mouseUp (const juce::MouseEvent&) {}
int ChannelGroupsView::dropIndexFor (juce::Point<int>) const { return 0; }
