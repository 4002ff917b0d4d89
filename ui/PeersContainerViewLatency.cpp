// PeersContainerView: the legacy latency test and the latency message.
#include "PeersContainerView.h"

void PeersContainerView::startLatencyTest (int) {}
void PeersContainerView::stopLatencyTest (int) {}
juce::String PeersContainerView::generateLatencyMessage (const VelorinAudioProcessor::LatencyInfo&) { return {}; }
