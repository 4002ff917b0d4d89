// PeersContainerView: ordering rows by dragging them, the row order, and the list's own
// painting and resizing.
#include "PeersContainerView.h"

void PeersContainerView::updatePeerOrdering() {}
int PeersContainerView::dropPositionFor (juce::Point<int>) const { return 0; }
int PeersContainerView::dragHandleRow (const juce::Component*) const { return -1; }
void PeersContainerView::mouseDown (const juce::MouseEvent&) {}
void PeersContainerView::mouseDrag (const juce::MouseEvent&) {}
void PeersContainerView::mouseUp (const juce::MouseEvent&) {}
void PeersContainerView::paint (juce::Graphics&) {}
void PeersContainerView::resized() {}
