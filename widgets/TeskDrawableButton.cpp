/*
 * Keeps a nine-value style beside the framework button's own and turns it into the rectangle the
 * image is laid out in. A style change stores the wider value, hands the framework its nearest
 * equivalent, then lays out and repaints. Layout goes through the framework's resized, which asks
 * the overridden getImageBounds for the area; that in turn reads the style through getTeskStyle,
 * so a style set behind this class's back is noticed.
 */
#include "TeskDrawableButton.h"

#include <cmath>

namespace
{
/** Rounds to the nearest integer, halves to the even neighbour (12.5 gives 12). */
int roundHalfEven (float value) noexcept
{
    // nearbyint follows the current floating-point rounding mode; halves go to even under the
    // default one.
    return (int) std::nearbyint (value);
}
} // namespace

TeskDrawableButton::TeskDrawableButton (const juce::String& name, Style styleIn)
    : juce::DrawableButton (name, frameworkStyleFor (styleIn)), style (styleIn)
{
}

TeskDrawableButton::TeskDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle styleIn)
    : TeskDrawableButton (name, static_cast<Style> (styleIn))
{
}

TeskDrawableButton::~TeskDrawableButton() = default;

juce::DrawableButton::ButtonStyle TeskDrawableButton::frameworkStyleFor (Style s) noexcept
{
    // The image-and-text styles the framework lacks: its own image-with-text style, which
    // paints through the look-and-feel's drawDrawableButton and centres the image in the
    // bounds given here.
    if (s >= ImageFitted && s <= ImageStretched)
        return static_cast<juce::DrawableButton::ButtonStyle> (s);
    return juce::DrawableButton::ImageAboveTextLabel;
}

TeskDrawableButton::Style TeskDrawableButton::getTeskStyle() const noexcept
{
    const auto framework = getStyle();
    // Example: ImageLeftOfTextLabel maps to ImageAboveTextLabel, so it holds while the framework
    // reports that; if the framework reports ImageRaw, ImageRaw is returned.
    return frameworkStyleFor (style) == framework ? style : static_cast<Style> (framework);
}

void TeskDrawableButton::setButtonStyle (Style newStyle)
{
    style = newStyle;
    juce::DrawableButton::setButtonStyle (frameworkStyleFor (newStyle));
    // Needed even after the base call: going from ImageBelowTextLabel to ImageLeftOfTextLabel
    // leaves the framework's style unchanged, so it would not move the image itself.
    resized();
    repaint();
}

void TeskDrawableButton::setButtonStyle (juce::DrawableButton::ButtonStyle newStyle)
{
    setButtonStyle (static_cast<Style> (newStyle));
}

void TeskDrawableButton::setForegroundImageRatio (float ratio)
{
    foregroundImageRatio = ratio;
    resized();
    repaint();
}

void TeskDrawableButton::setBackgroundImage (std::unique_ptr<juce::Drawable> image)
{
    backgroundImage = std::move (image);
    repaint();
}

void TeskDrawableButton::setBackgroundImagePlacement (juce::RectanglePlacement placement)
{
    backgroundImagePlacement = placement;
    repaint();
}

void TeskDrawableButton::paint (juce::Graphics& g)
{
    if (backgroundImage != nullptr)
        backgroundImage->drawWithin (g, getLocalBounds().toFloat(), backgroundImagePlacement, 1.0f);
    juce::DrawableButton::paint (g);
}

void TeskDrawableButton::resized()
{
    juce::DrawableButton::resized();
}

juce::Rectangle<float> TeskDrawableButton::getImageBounds() const
{
    auto r = getLocalBounds();
    const auto s = getTeskStyle();
    if (s == ImageStretched)
        return r.toFloat();

    const int W = getWidth(), H = getHeight();
    // The indent is capped at 30% of each side, so a small button keeps at least about 40% for the
    // image before any text strip is taken off.
    int indentX = juce::jmin (getEdgeIndent(), roundHalfEven (0.3f * (float) W));
    int indentY = juce::jmin (getEdgeIndent(), roundHalfEven (0.3f * (float) H));
    const float textShare = 1.0f - foregroundImageRatio;

    switch (s)
    {
        case ImageAboveTextLabel:
            r.setHeight (juce::jmax (0, r.getHeight() - juce::jmin (14, roundHalfEven (0.2f * (float) H))));
            break;
        case ImageBelowTextLabel:
        {
            // At height 40 the strip is min(14, 10) = 10, leaving 30 for the image; from 56 up it
            // stays 14.
            const int top = juce::jmin (14, roundHalfEven (0.25f * (float) H));
            r.setY (r.getY() + top);
            r.setHeight (juce::jmax (0, H - top));
            break;
        }
        case ImageOnButtonBackground:
            // With ratio 0.75 and width 100 the margin is 12.5, rounded to 12, so the image is 76
            // wide. A larger edge indent wins.
            indentX = juce::jmax (indentX, roundHalfEven (textShare / 2.0f * (float) W));
            indentY = juce::jmax (indentY, roundHalfEven (textShare / 2.0f * (float) H));
            break;
        case ImageLeftOfTextLabel:
            r.setWidth (juce::jmax (0, W - roundHalfEven (textShare * (float) W)));
            break;
        case ImageRightOfTextLabel:
        {
            const int left = roundHalfEven (textShare * (float) W);
            r.setX (r.getX() + left);
            r.setWidth (juce::jmax (0, W - left));
            break;
        }
        default:
            break;
    }

    // The indents come from the full button size, not the reduced area, so they can exceed what a
    // narrow strip leaves; the width and height then stop at zero.
    return juce::Rectangle<int> (r.getX() + indentX, r.getY() + indentY, juce::jmax (0, r.getWidth() - 2 * indentX),
                                 juce::jmax (0, r.getHeight() - 2 * indentY))
        .toFloat();
}
