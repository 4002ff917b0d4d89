// ConnectView: the recents page's list model.
#include "ConnectView.h"

ConnectView::RecentsListModel::RecentsListModel (ConnectView* p) : parent (p) {}

int ConnectView::RecentsListModel::getNumRows() { return 0; }
void ConnectView::RecentsListModel::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}
void ConnectView::RecentsListModel::listBoxItemClicked (int, const juce::MouseEvent&) {}
void ConnectView::RecentsListModel::returnKeyPressed (int) {}
void ConnectView::RecentsListModel::deleteKeyPressed (int) {}
juce::String ConnectView::RecentsListModel::getNameForRow (int) { return {}; }
void ConnectView::RecentsListModel::removeRow (int) {}

void ConnectView::updateRecents() {}
