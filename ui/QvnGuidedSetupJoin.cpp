// QvnGuidedSetup: the room-link join (the question, its answer, when a link's list may rebuild
// the rows).
#include "QvnGuidedSetup.h"

#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

void QvnGuidedSetup::handleURL (Window&, const juce::String&) {}
void QvnGuidedSetup::qvnJoinAnswered (Window&, int, bool, bool, int, int, const juce::String&) {}
bool QvnGuidedSetup::qvnPlaysCanApply (Window&, const juce::String&) { return false; }
