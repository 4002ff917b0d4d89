// PeersContainerView: the list's layout (every row's flex boxes, the content height and the
// minimum width).
#include "PeersContainerView.h"

void PeersContainerView::updateLayout() {}
