// Pixel checks of drawn text: the ink of an area of a screenshot (the pixels that stand out from
// the area's background) and how unlike two inks are, so that a test can tell real glyphs from
// a row of missing-glyph boxes drawn in the same place by comparing them with the rendering of
// characters no face has.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace glyph_pixels
{
/** The pixels of an area that differ from its commonest colour (its background) by more than a
    quarter of full scale in a colour channel, relative to the ink's top-left corner. */
struct Ink
{
    int width = 0, height = 0;    // of the ink's bounds
    std::vector<bool> at;         // width x height, row by row

    int count() const { return (int) std::count (at.begin(), at.end(), true); }
    bool has (int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && at[(size_t) (y * width + x)];
    }
};

inline Ink inkOf (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> colours;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++colours[image.getPixelAt (x, y).getARGB()];
    if (colours.empty())
        return {};
    const auto background = juce::Colour (std::max_element (colours.begin(), colours.end(),
                                                             [] (auto& a, auto& b) { return a.second < b.second; })->first);
    const auto isInk = [&] (juce::Colour c) {
        return std::abs (c.getRed() - background.getRed()) > 64 || std::abs (c.getGreen() - background.getGreen()) > 64
            || std::abs (c.getBlue() - background.getBlue()) > 64;
    };

    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
    Ink ink;
    if (! any)
        return ink;
    ink.width = bounds.getWidth();
    ink.height = bounds.getHeight();
    ink.at.resize ((size_t) (ink.width * ink.height));
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            ink.at[(size_t) (y * ink.width + x)] = isInk (image.getPixelAt (bounds.getX() + x, bounds.getY() + y));
    return ink;
}

/** The share of the two inks' pixels (each ink placed at its own top-left corner) that have no
    pixel of the other within one pixel: about 0 for the same shapes drawn a fraction of a pixel
    apart, towards 1 for different ones. */
inline float unlikeness (const Ink& a, const Ink& b)
{
    const auto unmatched = [] (const Ink& from, const Ink& to) {
        int n = 0;
        for (int y = 0; y < from.height; ++y)
            for (int x = 0; x < from.width; ++x)
                if (from.has (x, y))
                {
                    bool near = false;
                    for (int dy = -1; dy <= 1 && ! near; ++dy)
                        for (int dx = -1; dx <= 1 && ! near; ++dx)
                            near = to.has (x + dx, y + dy);
                    n += near ? 0 : 1;
                }
        return n;
    };
    const int total = a.count() + b.count();
    return total == 0 ? 0.0f : (float) (unmatched (a, b) + unmatched (b, a)) / (float) total;
}

/** The text with each character but the spaces replaced by one that no face has (U+10FFFD,
    private use): the text as a face that lacks its characters draws it. */
inline juce::String missingGlyphsLike (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += juce::String::charToString (c == ' ' ? c : (juce::juce_wchar) 0x10fffd);
    }
    return result;
}

/** The text drawn in white on black in the font (through the process's default look-and-feel,
    as the window draws it). */
inline juce::Image rendering (const juce::String& text, const juce::Font& font)
{
    const int width = (int) std::ceil (font.getStringWidthFloat (text)) + 8;
    const int height = (int) std::ceil (font.getHeight()) + 8;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, 4, 4 + (int) std::round (font.getAscent()));
    return image;
}
} // namespace glyph_pixels
