// SliderDrawing: what the look-and-feels that draw sliders share: which kind of style a slider
// has, the "fromCentre" and "noFill" marks a view puts on a slider, the areas of a flat bar and
// the stroked track line.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** Helpers for drawing sliders. A view marks a slider by putting the key "fromCentre" (bars and
    arcs grow from the middle) or "noFill" (bars show their thumb line only) into its component
    properties; only the key's presence counts, never its value.
    Threads: message thread (they read a component's properties). Owner: none (static). */
class SliderDrawing
{
public:
    using Style = juce::Slider::SliderStyle;

    static bool isHorizontal (Style style) noexcept
    {
        return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
            || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    }

    static bool isBar (Style style) noexcept
    {
        return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    }

    static bool isTwoValue (Style style) noexcept
    {
        return style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    }

    static bool isThreeValue (Style style) noexcept
    {
        return style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
    }

    static bool fillsFromCentre (const juce::Component& c) { return c.getProperties().contains ("fromCentre"); }
    static bool drawsNoFill (const juce::Component& c) { return c.getProperties().contains ("noFill"); }

    /** Where a flat bar's value fill and thumb line go for a value at pos: from the middle, with a
        2-pixel line, for a bar filling from the centre; else from the start (the left or the
        bottom), with a 3-pixel line. */
    struct BarAreas
    {
        juce::Rectangle<float> fill, thumbLine;
    };

    static BarAreas barAreas (float x, float y, float w, float h, float pos, bool horizontal, bool fromCentre) noexcept
    {
        using Rect = juce::Rectangle<float>;
        const float thumbThickness = fromCentre ? 2.0f : 3.0f;
        if (horizontal)
        {
            const float c = x + 0.5f * w;
            return { fromCentre ? Rect (juce::jmin (pos, c), y + 0.5f, std::abs (pos - c), h - 1.0f)
                                : Rect (x, y + 0.5f, pos - x, h - 1.0f),
                     Rect (pos - 1.0f, y + 0.5f, thumbThickness, h - 1.0f) };
        }
        const float c = y + 0.5f * h;
        return { fromCentre ? Rect (x + 0.5f, juce::jmin (pos, c), w - 1.0f, std::abs (pos - c))
                            : Rect (x + 0.5f, pos, w - 1.0f, y + h - pos),
                 Rect (x + 0.5f, pos - 1.0f, w - 1.0f, thumbThickness) };
    }

    /** A straight track from one point to another: curved joints, round ends. */
    static void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float width,
                            juce::Colour colour)
    {
        juce::Path path;
        path.startNewSubPath (from);
        path.lineTo (to);
        g.setColour (colour);
        g.strokePath (path, { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }
};
