// ConnectView: the flex-box layout, the two arrangements and the tabs' reaction.
#include "ConnectView.h"

VelorinConnectTabbedComponent::VelorinConnectTabbedComponent (ConnectView* owner)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), connectView (owner)
{
}

void VelorinConnectTabbedComponent::currentTabChanged (int, const juce::String&) {}

void ConnectView::updateLayout() {}
void ConnectView::resized() {}
void ConnectView::tabChanged (int) {}
