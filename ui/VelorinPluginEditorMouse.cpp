// The main window's raw mouse handling of a few of its components (title, Settings button,
// main meters, push to talk, the reverb title) and the slider-snap option.
#include "VelorinPluginEditor.h"

void VelorinAudioProcessorEditor::mouseDown (const juce::MouseEvent&) {}
void VelorinAudioProcessorEditor::mouseUp (const juce::MouseEvent&) {}
void VelorinAudioProcessorEditor::updateSliderSnap() {}
