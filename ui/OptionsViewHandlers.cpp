// OptionsView's handlers: buttons, choosers, the UDP port field and the restart prompts.
#include "OptionsView.h"

void OptionsView::buttonClicked (juce::Button* button) { recordingButtonClicked (button); }

void OptionsView::choiceButtonSelected (TeskChoiceButton* chooser, int index, int ident)
{
    recordingChoiceSelected (chooser, index, ident);
}

void OptionsView::textEditorReturnKeyPressed (juce::TextEditor&) {}

void OptionsView::textEditorEscapeKeyPressed (juce::TextEditor&) {}

void OptionsView::textEditorTextChanged (juce::TextEditor&) {}

void OptionsView::textEditorFocusLost (juce::TextEditor&) {}

void OptionsView::restartConfirmed() {}

void OptionsView::commitUdpPortField() {}
