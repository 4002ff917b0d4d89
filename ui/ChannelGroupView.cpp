#include "ChannelGroupView.h"

// Placeholder bodies, replaced as the strip is built.
ChannelGroupView::ChannelGroupView() {}
ChannelGroupView::~ChannelGroupView() {}
void ChannelGroupView::paint (juce::Graphics&) {}
void ChannelGroupView::resized() {}
