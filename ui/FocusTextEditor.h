// FocusTextEditor: a text editor that tells its owner when it gains the keyboard focus.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A juce::TextEditor with one extra callback, onFocusGained, called with the focus-change
    type after the editor's own focus handling. (The framework's TextEditor already offers
    onFocusLost.) The chat panel's message entry is one.
    Threads: message thread only. Owner: the view that shows it. */
class FocusTextEditor : public juce::TextEditor
{
public:
    explicit FocusTextEditor (const juce::String& componentName = {});
    ~FocusTextEditor() override;

    void focusGained (juce::Component::FocusChangeType cause) override;

    /** Called after the editor took the focus; may be empty. */
    std::function<void (juce::Component::FocusChangeType)> onFocusGained;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusTextEditor)
};
