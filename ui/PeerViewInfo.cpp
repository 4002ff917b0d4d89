// PeerViewInfo: the row's painting and the placement of its overlaid controls.
#include "PeerViewInfo.h"

PeerViewInfo::PeerViewInfo() = default;
PeerViewInfo::~PeerViewInfo() = default;

void PeerViewInfo::paint (juce::Graphics&) {}

void PeerViewInfo::resized() {}
