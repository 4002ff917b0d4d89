// OptionsView's layout: the flex-box tree of the pages, the page heights and the preferred
// height, and the placement of the pages and the slider labels.
#include "OptionsView.h"

void OptionsView::updateLayout() {}

void OptionsView::resized() {}
