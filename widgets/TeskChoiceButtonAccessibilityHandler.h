// TeskChoiceButtonAccessibilityHandler: how a choice button shows itself to accessibility
// clients, as a combo box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TeskChoiceButton;

/** A combo box whose title is the button's title, a comma, a space and the shown item's name;
    press and show-menu both open the popup; expandable, and expanded while the popup's box
    exists.

    Owner: the button (through the framework). Threads: message thread only. */
class TeskChoiceButtonAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit TeskChoiceButtonAccessibilityHandler (TeskChoiceButton& button);

    juce::String getTitle() const override;
    juce::AccessibleState getCurrentState() const override;

private:
    TeskChoiceButton& button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskChoiceButtonAccessibilityHandler)
};
