/*
 * Changes one answer of its base: the border size for call-out boxes.
 */
#include "TeskChoiceLookAndFeel.h"

TeskChoiceLookAndFeel::TeskChoiceLookAndFeel() : TeskLookAndFeel (false) {}

TeskChoiceLookAndFeel::~TeskChoiceLookAndFeel() = default;

int TeskChoiceLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return 40;
}
