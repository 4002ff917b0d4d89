// PeersContainerView: the handlers of the rows' controls, the option call-outs, the meter
// timer, the strips' callbacks and the pop tip.
#include "PeersContainerView.h"

void PeersContainerView::buttonClicked (juce::Button*) {}
void PeersContainerView::sliderValueChanged (juce::Slider*) {}
void PeersContainerView::choiceButtonSelected (TeskChoiceButton*, int, int) {}
void PeersContainerView::timerCallback (int) {}
void PeersContainerView::channelLayoutChanged (ChannelGroupsViewBase*) {}
void PeersContainerView::nameLabelClicked (ChannelGroupsViewBase*) {}
void PeersContainerView::showPopTip (const juce::String&, int, juce::Component*) {}
void PeersContainerView::showRecvOptions (int, juce::Component*) {}
void PeersContainerView::showSendOptions (int, juce::Component*) {}
