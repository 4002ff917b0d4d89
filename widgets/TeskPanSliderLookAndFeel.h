// TeskPanSliderLookAndFeel: TeskLookAndFeel for pan sliders: a thin track below the middle that
// can fill from the centre, a small pointer for the thumb, and a plain value box and popup.
#pragma once

#include "TeskLookAndFeel.h"

/** The program's look for pan (and monitor) sliders. A linear slider gets a thin track placed
    below its middle, a value track from its start or, with the "fromCentre" property, from its
    middle (a round dot while the value sits there), and an upward pointer whose tip rests on the
    value instead of a round knob. Bars are drawn in the slider's track colour alone. The text box
    has no background or outline; the value popup shows light bold text.

    A slider reads maxTextSize and textBoxJustification when it makes its text box, which it does
    when its look-and-feel or text-box style changes: set the justification before that.

    Threads: message thread only. */
class TeskPanSliderLookAndFeel : public TeskLookAndFeel
{
public:
    explicit TeskPanSliderLookAndFeel (float maxTextSize);
    ~TeskPanSliderLookAndFeel() override;

    /** The justification of the text inside a slider's text box (framework flags; centred). */
    int textBoxJustification = juce::Justification::centred;
    /** The height of the text box's text (not scaled) and of the popup's (scaled by fontScale). */
    const float maxTextSize;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    /** The indent at both ends of the track: min(14, a quarter of the height) across horizontal
        sliders, min(14, half the width) for all others. */
    int getSliderThumbRadius (juce::Slider&) override;
    /** A "+" or "-" text button drawn through this instance. */
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;
    /** The framework's text box at maxTextSize, justified by textBoxJustification. */
    juce::Label* createSliderTextBox (juce::Slider&) override;
    /** Bold, maxTextSize x fontScale high. */
    juce::Font getSliderPopupFont (juce::Slider&) override;
    /** Above, left or right of the slider, never below it. */
    int getSliderPopupPlacement (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskPanSliderLookAndFeel)
};
