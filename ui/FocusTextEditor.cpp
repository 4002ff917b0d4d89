/*
 * Runs the base editor's own focus handling first, then the owner's callback if one is set.
 */
#include "FocusTextEditor.h"

FocusTextEditor::FocusTextEditor (const juce::String& componentName) : juce::TextEditor (componentName) {}

FocusTextEditor::~FocusTextEditor() = default;

void FocusTextEditor::focusGained (juce::Component::FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    if (onFocusGained)
        onFocusGained (cause);
}
