/*
 * Applies one text cap per instance to buttons, toggles and slider text boxes, leaving the rest of
 * the drawing to the base class.
 */
#include "TeskBigTextLookAndFeel.h"

#include "TeskTextButton.h"

TeskBigTextLookAndFeel::TeskBigTextLookAndFeel (float maxTextSizeToUse)
    : TeskLookAndFeel (false), maxTextSize (maxTextSizeToUse)
{
}

TeskBigTextLookAndFeel::~TeskBigTextLookAndFeel() = default;

juce::Font TeskBigTextLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto* own = dynamic_cast<TeskTextButton*> (&button);
    const float ratio = own != nullptr ? own->getTextHeightRatio() : 0.8f;
    // The cap applies before the scale: height 40 at ratio 0.8 gives 32, a cap of 20 makes it 20,
    // and a scale of 1.5 then gives 30.
    return baseFont.withHeight (juce::jmin ((float) buttonHeight * ratio, maxTextSize) * fontScale);
}

void TeskBigTextLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawToggleButtonWithTextCap (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, maxTextSize);
}

juce::Button* TeskBigTextLookAndFeel::createSliderButton (juce::Slider& slider, bool isIncrement)
{
    auto* button = TeskLookAndFeel::createSliderButton (slider, isIncrement);
    // Set on the button itself, so it doesn't take its look from its parents.
    button->setLookAndFeel (this);
    return button;
}

juce::Label* TeskBigTextLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    return createSliderTextBoxWith (slider, maxTextSize, textBoxJustification);
}
