#include "ChannelGroupsView.h"

// Placeholder bodies, replaced as the view is built.
ChannelGroupsView::ChannelGroupsView (VelorinAudioProcessor& engine, bool isPeerMode) : processor (engine), peerMode (isPeerMode) {}
ChannelGroupsView::~ChannelGroupsView() {}
void ChannelGroupsView::setPeerMode (bool, int) {}
void ChannelGroupsView::rebuildChannelViews (bool) {}
void ChannelGroupsView::updateChannelViews() {}
void ChannelGroupsView::setMetersActive (bool) {}
void ChannelGroupsView::clearClipIndicators() {}
void ChannelGroupsView::applyToAllSliders (const std::function<void (juce::Slider*)>&) {}
void ChannelGroupsView::visibilityChanged() {}
void ChannelGroupsView::paint (juce::Graphics&) {}
void ChannelGroupsView::resized() {}
void ChannelGroupsView::updateInputModeChannelViews (int) {}
std::unique_ptr<ChannelGroupView> ChannelGroupsView::createChannelGroupView (bool) { return std::make_unique<ChannelGroupView>(); }
void ChannelGroupsView::setupChildren (ChannelGroupView&) {}
void ChannelGroupsView::configLevelSlider (juce::Slider&, bool) {}
void ChannelGroupsView::nameLabelChanged (int, const juce::String&) {}
juce::String ChannelGroupsView::levelToText (const juce::String&, double) { return {}; }
double ChannelGroupsView::levelFromText (const juce::String&) { return 0.0; }
juce::String ChannelGroupsView::panToText (double) { return {}; }
double ChannelGroupsView::panFromText (const juce::String&) { return 0.0; }
juce::String ChannelGroupsView::rangeText (int, int) { return {}; }
void ChannelGroupsView::callChannelLayoutChanged() {}
