#include "ChannelGroupsView.h"

void ChannelGroupsView::updateLayoutForInput (bool) {}
void ChannelGroupsView::updateLayoutForRemotePeer (bool) {}
