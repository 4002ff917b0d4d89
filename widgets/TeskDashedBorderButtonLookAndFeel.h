// TeskDashedBorderButtonLookAndFeel: TeskLookAndFeel whose button backgrounds carry a dashed
// border inside the rounded fill.
#pragma once

#include "TeskLookAndFeel.h"

/** The program's look with a dashed rounded border drawn inside each button's rounded body
    (square at the corners of sides connected to a neighbour). The soundboard panel gives it to
    its plus-icon button.

    Threads: message thread only. */
class TeskDashedBorderButtonLookAndFeel : public TeskLookAndFeel
{
public:
    TeskDashedBorderButtonLookAndFeel();
    ~TeskDashedBorderButtonLookAndFeel() override;

    /** The framework's body (saturation by focus, alpha by enablement, a contrasting shade while
        hovered or held), then a traced dashed border 2 pixels in, in the button's combo-box
        outline colour. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskDashedBorderButtonLookAndFeel)
};
