#include "TeskPanSliderLookAndFeel.h"

#include "SliderDrawing.h"

#include <cmath>

TeskPanSliderLookAndFeel::TeskPanSliderLookAndFeel (float maxTextSizeToUse)
    : TeskLookAndFeel (false), maxTextSize (maxTextSizeToUse)
{
    // The value popup draws its text in the tooltip text colour: light, on the popup's dark body.
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xeecccccc));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xaa555555));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

TeskPanSliderLookAndFeel::~TeskPanSliderLookAndFeel() = default;

void TeskPanSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int xIn, int yIn, int width, int height, float pos,
                                                 float minPos, float maxPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    using Point = juce::Point<float>;
    const auto x = (float) xIn, y = (float) yIn, w = (float) width, h = (float) height;
    // Orientation and bar-ness are the slider's own; whether it has two or three values comes
    // with the call.
    const auto ownStyle = slider.getSliderStyle();
    const bool horizontal = SliderDrawing::isHorizontal (ownStyle);
    const bool fromCentre = SliderDrawing::fillsFromCentre (slider);
    const auto trackColour = slider.findColour (juce::Slider::trackColourId);

    if (SliderDrawing::isBar (ownStyle))
    {
        const bool noFill = SliderDrawing::drawsNoFill (slider);
        const auto areas = SliderDrawing::barAreas (x, y, w, h, pos, horizontal, fromCentre);
        g.setColour (trackColour);
        if (! noFill)
            g.fillRect (areas.fill);
        // A bar filled from its start shows its value by where the fill ends: no line there.
        if (fromCentre || noFill)
            g.fillRect (areas.thumbLine);
        return;
    }

    const bool twoValue = SliderDrawing::isTwoValue (style);
    const bool threeValue = SliderDrawing::isThreeValue (style);
    const float trackWidth = juce::jmin (7.0f, 0.25f * (horizontal ? h : w));
    const float offset = (twoValue || threeValue ? 0.75f : 0.5f) * trackWidth;
    const float trackY = y + 0.5f * h + offset;   // a horizontal track sits below the middle

    const Point start = horizontal ? Point (x, trackY) : Point (x + 0.5f * w, y + h);
    const Point end = horizontal ? Point (x + w, trackY) : Point (x + 0.5f * w, y);
    SliderDrawing::strokeLine (g, start, end, trackWidth, slider.findColour (juce::Slider::backgroundColourId));

    Point from, to;
    if (twoValue || threeValue)
    {
        // These points sit on the middle of the slider's own height (or width), without the
        // drawing area's offset.
        const auto alongTrack = [&] (float p) {
            return horizontal ? Point (p, 0.5f * h + offset) : Point (0.5f * w, p);
        };
        from = alongTrack (minPos);
        to = alongTrack (threeValue ? pos : maxPos);
    }
    else
    {
        const Point value = horizontal ? Point (pos, trackY) : Point (x + 0.5f * w, pos);
        from = start;
        to = value;
        if (fromCentre)
        {
            // From the middle to the value, drawn from its left (or upper) end. A value at the
            // middle gets a stub a tenth of a pixel long, which strokes to a round dot.
            const Point centre = horizontal ? Point (x + (float) (width / 2), trackY)
                                            : Point (x + 0.5f * w, y + (float) (height / 2));
            const auto along = [horizontal] (Point p) { return horizontal ? p.x : p.y; };
            const bool pastCentre = along (value) > along (centre);
            from = pastCentre ? centre : value;
            to = pastCentre ? value : centre;
            if (std::abs (along (to) - along (from)) < 0.5f)
                to += horizontal ? Point (0.1f, 0.0f) : Point (0.0f, 0.1f);
        }
    }
    SliderDrawing::strokeLine (g, from, to, trackWidth, trackColour);

    // Pointers instead of a round thumb. The value and maximum pointers point up (left on a
    // vertical slider) with their tip on the track's centre line; on a horizontal slider they
    // never reach below its bottom edge.
    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    const float size = 1.5f * trackWidth;
    const float sr = juce::jmin (0.4f * (horizontal ? h : w), trackWidth);
    const auto drawTipPointer = [&] (float p) {
        if (horizontal)
            drawPointer (g, p - 0.75f * trackWidth, juce::jmin (trackY, y + h - size), size, thumbColour, 4);
        else
            drawPointer (g, juce::jmin (x + 0.5f * w, x + w - 2.0f * trackWidth), p - sr, size, thumbColour, 3);
    };

    if (! twoValue)
        drawTipPointer (pos);
    if (twoValue || threeValue)
    {
        if (horizontal)
            drawPointer (g, minPos - sr, juce::jmax (0.0f, trackY - size), size, thumbColour, 2);
        else
            drawPointer (g, juce::jmax (0.0f, x + 0.5f * w - 2.0f * trackWidth), minPos - trackWidth, size,
                         thumbColour, 1);
        drawTipPointer (maxPos);
    }
}

int TeskPanSliderLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (SliderDrawing::isHorizontal (slider.getSliderStyle()))
        return juce::jmin (14, (int) ((float) slider.getHeight() * 0.25f));
    return juce::jmin (14, (int) ((float) slider.getWidth() * 0.5f));
}

juce::Button* TeskPanSliderLookAndFeel::createSliderButton (juce::Slider& slider, bool isIncrement)
{
    auto* button = TeskLookAndFeel::createSliderButton (slider, isIncrement);
    button->setLookAndFeel (this);
    return button;
}

juce::Label* TeskPanSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    return createSliderTextBoxWith (slider, maxTextSize, textBoxJustification);
}

juce::Font TeskPanSliderLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (maxTextSize * fontScale, juce::Font::bold);
}

int TeskPanSliderLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above | juce::BubbleComponent::left | juce::BubbleComponent::right;
}
