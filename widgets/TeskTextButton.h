// TeskTextButton: the program's text button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button with the program's look. The look-and-feel sizes its text from
    textHeightRatio (framework buttons get a fixed share of their height).
    Threads: message thread only. */
class TeskTextButton : public juce::TextButton
{
public:
    enum ColourIds
    {
        outlineColourId = 0x1008015   ///< the outline, when set on the button itself
    };

    explicit TeskTextButton (const juce::String& name = {}) : juce::TextButton (name) {}

    /** The share of the button's height that its text may take. */
    float textHeightRatio = 0.8f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskTextButton)
};
