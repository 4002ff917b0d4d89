// ConnectView: share and room links over the pasteboard, and the pop tip.
#include "ConnectView.h"

bool ConnectView::copyInfoToClipboard (bool, juce::String*) { return false; }
bool ConnectView::clipboardHoldsRoomLink() { return false; }
bool ConnectView::attemptToPasteConnectionFromClipboard() { return false; }
bool ConnectView::handleVelorinURL (const juce::URL&) { return false; }
void ConnectView::showPopTip (const juce::String&, int, juce::Component*, int) {}
juce::String ConnectView::findLinkOnPasteboard() { return {}; }
