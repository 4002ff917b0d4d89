#include "ChannelGroupsView.h"

void ChannelGroupsView::updatePeerModeChannelViews (int) {}
