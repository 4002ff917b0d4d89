// ConnectView: the connect flow, the buttons' and fields' handlers and the form refresh.
#include "ConnectView.h"

void ConnectView::connectWithInfo (const OvoServerConnectionInfo&, bool) {}
void ConnectView::updateServerFieldsFromConnectionInfo() {}
void ConnectView::updateState() {}
void ConnectView::updatePublicGroups() {}
void ConnectView::updateServerStatusLabel (const juce::String&) {}
void ConnectView::showAdvancedMenu() {}
void ConnectView::configServerLabel (juce::Label*) {}
void ConnectView::connectToGroupPressed() {}
void ConnectView::directConnectPressed() {}
void ConnectView::showDirectConnectCallout() {}
void ConnectView::buttonClicked (juce::Button*) {}
void ConnectView::textEditorReturnKeyPressed (juce::TextEditor&) {}
void ConnectView::textEditorEscapeKeyPressed (juce::TextEditor&) {}
void ConnectView::textEditorTextChanged (juce::TextEditor&) {}
void ConnectView::textEditorFocusLost (juce::TextEditor&) {}
void ConnectView::visibilityChanged() {}
void ConnectView::timerCallback (int) {}
