#include "ChannelGroupsView.h"

// Placeholder bodies, replaced as the controls are built.
void ChannelGroupsView::buttonClicked (juce::Button*) {}
void ChannelGroupsView::sliderValueChanged (juce::Slider*) {}
void ChannelGroupsView::showEffects (int, juce::Component*) {}
void ChannelGroupsView::showMonitorEffects (int, juce::Component*) {}
void ChannelGroupsView::applyReceiveRule() {}
