// The main window's call-out panels (settings, metronome, main effects, group menu) and its
// pop tips.
#include "VelorinPluginEditor.h"

void VelorinAudioProcessorEditor::showSettings (bool) {}
void VelorinAudioProcessorEditor::showMetConfig (bool) {}
void VelorinAudioProcessorEditor::showEffectsConfig (bool) {}
void VelorinAudioProcessorEditor::showGroupMenu (bool) {}
void VelorinAudioProcessorEditor::showPopTip (const juce::String&, int, juce::Component*, int) {}
