// The main window's own listeners: its buttons' click dispatch, the engine parameters it
// follows, its choosers and the file-playback transport.
#include "VelorinPluginEditor.h"

void VelorinAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    // Any thread: the refresh runs on the message thread.
    triggerAsyncUpdate();
}

void VelorinAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == camerasButton.get())
        openCameraPage();
}
