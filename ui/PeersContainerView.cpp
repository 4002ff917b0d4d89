// PeersContainerView: construction, building a row, matching rows to the engine's peers and
// the pending users, the display mode and the label style.
#include "PeersContainerView.h"

PeersContainerView::PeersContainerView (VelorinAudioProcessor& p) : processor (p) {}

PeersContainerView::~PeersContainerView() = default;

void PeersContainerView::rebuildPeerViews() {}

void PeersContainerView::setPeerDisplayMode (int) {}

ChannelGroupsViewBase* PeersContainerView::getPeerRowChannelGroups (int rowIndex)
{
    auto* row = peerViews[rowIndex];
    return row != nullptr ? row->channelGroupsView.get() : nullptr;
}

PeerViewInfo* PeersContainerView::createPeerViewInfo() { return new PeerViewInfo(); }

void PeersContainerView::configLabel (juce::Label*, int) {}

void PeersContainerView::tellSizesChanged()
{
    callListeners ([this] (PeersContainerViewBase::Listener& l) { l.internalSizesChanged (this); });
}
