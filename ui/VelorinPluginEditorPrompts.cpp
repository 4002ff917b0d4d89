// The main window's peer prompts (latency match, a suggested group) and its group call-outs
// (latency-match view, suggest-new-group view), all pointing at the group menu button.
#include "VelorinPluginEditor.h"

VelorinAudioProcessorEditor::ApproveComponent::ApproveComponent (const juce::String&, const juce::String&) {}
VelorinAudioProcessorEditor::ApproveComponent::~ApproveComponent() = default;
void VelorinAudioProcessorEditor::ApproveComponent::resized() {}

void VelorinAudioProcessorEditor::showLatencyMatchPrompt (const juce::String&, float) {}
void VelorinAudioProcessorEditor::showSuggestedGroupPrompt (const juce::String&, const juce::String&, const juce::String&, bool,
                                                            const juce::StringArray&) {}
void VelorinAudioProcessorEditor::showLatencyMatchView() {}
void VelorinAudioProcessorEditor::showSuggestGroupView() {}
