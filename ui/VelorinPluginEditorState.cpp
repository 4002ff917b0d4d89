// The main window showing the engine's state, and its side panels opening and closing.
#include "VelorinPluginEditor.h"

void VelorinAudioProcessorEditor::showChatPanel (bool, bool) {}
void VelorinAudioProcessorEditor::componentVisibilityChanged (juce::Component&) {}
void VelorinAudioProcessorEditor::componentParentHierarchyChanged (juce::Component&) {}
