// ConnectView: construction of the connect panel. See ConnectView.h.
#include "ConnectView.h"

ConnectView::ConnectView (VelorinAudioProcessor& p, OvoServerConnectionInfo& info)
    : processor (p), currentConnectionInfo (info), recentsModel (this)
{
}

ConnectView::~ConnectView() = default;

juce::Array<juce::TextEditor*> ConnectView::getTextFields()
{
    return {};
}

void ConnectView::callConnectionsChanged()
{
    callListeners ([this] (Listener& l) { l.connectionsChanged (this); });
}
