// OptionsView's RECORDING page: its controls, their read-back and handlers, and the folder
// chooser for new recordings.
#include "OptionsView.h"

void OptionsView::createRecordingControls() {}

void OptionsView::updateRecordingState() {}

bool OptionsView::recordingButtonClicked (juce::Button*)
{
    return false;
}

bool OptionsView::recordingChoiceSelected (TeskChoiceButton*, int, int)
{
    return false;
}

void OptionsView::chooseRecDirBrowser() {}

void OptionsView::recordingFolderChosen (const juce::Array<juce::URL>&) {}

juce::String OptionsView::recordingFolderDisplayText (const juce::URL&)
{
    return {};
}
