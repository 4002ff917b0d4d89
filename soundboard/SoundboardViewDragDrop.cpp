// SoundboardView: reordering samples by dragging their buttons, and dropped audio files.
#include "SoundboardView.h"

// (To be written.)
void SoundboardView::mouseDown (const juce::MouseEvent&) {}
void SoundboardView::mouseDrag (const juce::MouseEvent&) {}
void SoundboardView::mouseUp (const juce::MouseEvent&) {}
int SoundboardView::dragTargetAt (juce::Point<int>) const { return -1; }
void SoundboardView::showDropIndicator() {}
bool SoundboardView::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void SoundboardView::fileDragEnter (const juce::StringArray&, int, int) {}
void SoundboardView::fileDragMove (const juce::StringArray&, int, int) {}
void SoundboardView::fileDragExit (const juce::StringArray&) {}
void SoundboardView::filesDropped (const juce::StringArray&, int, int) {}
