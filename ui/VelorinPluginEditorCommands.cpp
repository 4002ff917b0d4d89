// The main window's commands (menus and keys), its key shortcuts and its own key handling:
// push to talk, Escape on the connect panel, the soundboard hotkeys.
#include "VelorinPluginEditor.h"

void VelorinAudioProcessorEditor::getAllCommands (juce::Array<juce::CommandID>&) {}
void VelorinAudioProcessorEditor::getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) {}
bool VelorinAudioProcessorEditor::perform (const InvocationInfo&) { return false; }

void VelorinAudioProcessorEditor::beginPushToTalk (bool) {}
void VelorinAudioProcessorEditor::endPushToTalk (bool) {}
