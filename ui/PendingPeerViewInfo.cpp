// PendingPeerViewInfo: the pending row's controls, painting and layout.
#include "PendingPeerViewInfo.h"

PendingPeerViewInfo::PendingPeerViewInfo() = default;
PendingPeerViewInfo::~PendingPeerViewInfo() = default;

void PendingPeerViewInfo::paint (juce::Graphics&) {}

void PendingPeerViewInfo::resized() {}
