// TeskBigTextLookAndFeel: TeskLookAndFeel with a text-size cap of the view's choosing for text
// buttons, toggles and slider text boxes.
#pragma once

#include "TeskLookAndFeel.h"

/** The program's look with the largest text of text buttons, toggle buttons and slider text
    boxes set per instance (the base caps them at fixed sizes). Views hold one as a member and
    give it to the components that need the larger (or smaller) text.

    A slider reads maxTextSize and textBoxJustification when it makes its text box, which it does
    when its look-and-feel or text-box style changes: set the justification before that. It reads
    textJustification at each layout.

    Threads: message thread only. */
class TeskBigTextLookAndFeel : public TeskLookAndFeel
{
public:
    explicit TeskBigTextLookAndFeel (float maxTextSize);
    ~TeskBigTextLookAndFeel() override;

    /** The justification of the text inside a slider's text box (framework flags; centred). */
    int textBoxJustification = juce::Justification::centred;
    /** The largest text height, before the font scale (not scaled in slider text boxes). */
    const float maxTextSize;
    /** Where a slider's text box sits along its side (framework flags; centred): views that
        right-align the text in the box may move the box with it. */
    using TeskLookAndFeel::textJustification;

    /** min(height x ratio, maxTextSize) x fontScale: the ratio of a TeskTextButton, 0.8 for others. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** The base's toggle with its text capped at maxTextSize instead of 15. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    /** A "+" or "-" text button drawn through this instance. */
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;
    /** The framework's text box at maxTextSize, justified by textBoxJustification. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskBigTextLookAndFeel)
};
