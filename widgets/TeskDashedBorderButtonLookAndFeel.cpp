/*
 * Draws a button's background in two layers, a filled body and a dashed border inside it. The
 * border's path comes from roundedShape, as does the body's when the button is joined to a
 * neighbour, so both square off the same corners. Focus, enablement, hover and press alter only
 * the fill.
 */
#include "TeskDashedBorderButtonLookAndFeel.h"

namespace
{
constexpr float cornerSize = 6.0f;

/** A rounded rectangle whose corners are square where the button joins a neighbour on either
    of the corner's two sides. */
juce::Path roundedShape (juce::Rectangle<float> area, const juce::Button& button)
{
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
    juce::Path path;
    // The flags run top left, top right, bottom left, bottom right, and true means rounded: a
    // button joined only on its left gets square left corners.
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerSize, cornerSize,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    return path;
}
} // namespace

TeskDashedBorderButtonLookAndFeel::TeskDashedBorderButtonLookAndFeel() : TeskLookAndFeel (false) {}

TeskDashedBorderButtonLookAndFeel::~TeskDashedBorderButtonLookAndFeel() = default;

void TeskDashedBorderButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                              const juce::Colour& backgroundColour,
                                                              bool shouldDrawButtonAsHighlighted,
                                                              bool shouldDrawButtonAsDown)
{
    const float w = (float) juce::jmax (0, button.getWidth() - 1), h = (float) juce::jmax (0, button.getHeight() - 1);
    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);

    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                      .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);
    g.setColour (colour);

    const int connected = button.getConnectedEdgeFlags();
    if (connected == 0)
        g.fillRoundedRectangle (body, cornerSize);
    else
        g.fillPath (roundedShape (body, button));

    // Each dash is drawn as its traced outline: the dashed stroke's outline stroked once more.
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const float dashes[] = { 10.0f, 10.0f };
    // For a button 100 wide, w is 99: the body spans 0.5 to 99.5 and the border 2 to 98, 1.5
    // inside it on both sides.
    const juce::Rectangle<float> border (2.0f, 2.0f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f));
    juce::Path dashed;
    stroke.createDashedStroke (dashed, roundedShape (border, button), dashes, juce::numElementsInArray (dashes));
    g.setColour (button.findColour (juce::ComboBox::outlineColourId));
    // Stroking the outline adds 0.75 on each side of a dash 1.5 wide, so dashes come out 3 wide
    // and reach the body's edge.
    g.strokePath (dashed, stroke);
}
