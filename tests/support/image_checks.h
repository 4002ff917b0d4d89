#pragma once
// Pixel checks for component tests: a component painted into an image as it paints on screen,
// and colour comparisons that allow for the rounding of blending and anti-aliasing.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace image_checks
{
/** The component and its children painted into a transparent ARGB image of its size. */
inline juce::Image snapshot (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** Whether every channel (alpha, red, green, blue) differs by at most the tolerance. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance && std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** A check of one pixel, naming the colour found when it fails. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 2)
{
    if (! juce::isPositiveAndBelow (x, image.getWidth()) || ! juce::isPositiveAndBelow (y, image.getHeight()))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the image";
    const auto found = image.getPixelAt (x, y);
    if (near (found, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << found.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** The first row, from the top, whose pixel in column x satisfies the predicate; -1 if none. */
inline int firstRowFromTop (const juce::Image& image, int x, const std::function<bool (juce::Colour)>& predicate)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (predicate (image.getPixelAt (x, y)))
            return y;
    return -1;
}

/** How many pixels of the area (limited to the image) satisfy the predicate. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& predicate)
{
    area = area.getIntersection (image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}
} // namespace image_checks
