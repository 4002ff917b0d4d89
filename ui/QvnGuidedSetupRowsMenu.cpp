// QvnGuidedSetup: the "My instruments" menu (a row per instrument ticked on or off in its place).
#include "QvnGuidedSetup.h"

#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

void QvnGuidedSetup::qvnRowsMenu (Window&) {}
void QvnGuidedSetup::rowsMenuItemChosen (Window&, int, const juce::StringArray&, const QvnDefaultSetup::Plan&) {}
