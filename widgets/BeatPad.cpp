/*
 * Builds a pad from two rounded rectangles and a label, and leaves bounds, fills and text to the
 * code that holds it.
 */
#include "BeatPad.h"

namespace
{
std::unique_ptr<juce::DrawableRectangle> makeRoundedRectangle()
{
    auto rectangle = std::make_unique<juce::DrawableRectangle>();
    rectangle->setCornerSize ({ 12.0f, 12.0f });
    rectangle->setInterceptsMouseClicks (false, false);
    return rectangle;
}
} // namespace

BeatPad::BeatPad()
    : label (std::make_unique<juce::Label>()),
      selectionRect (makeRoundedRectangle()),
      valueRect (makeRoundedRectangle())
{
    setInterceptsMouseClicks (false, false);

    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setJustificationType (juce::Justification::centred);
    // Long text is squeezed to as little as 30% of its width before it gets cut short.
    label->setMinimumHorizontalScale (0.3f);
    label->setInterceptsMouseClicks (false, false);

    // Bottom to top: the value's colour, the selection inside it, the text over both.
    addAndMakeVisible (*valueRect);
    // Added hidden, which matches `selected` starting as false.
    addChildComponent (*selectionRect);
    addAndMakeVisible (*label);
}

BeatPad::~BeatPad() = default;
