// PeersContainerView: the refresh of the rows and pending rows from the engine.
#include "PeersContainerView.h"

void PeersContainerView::updatePeerViews (int) {}
