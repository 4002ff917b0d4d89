// TeskLookAndFeel's drawing and layout of sliders and tabbed button bars.
//
// Sliders: flat bars with a thin thumb line, linear tracks with a round thumb (pointers on two-
// and three-value sliders), and rotary arcs; a view marks a slider with the component property
// "fromCentre" (bars and arcs grow from the middle) or "noFill" (bars show their thumb line only),
// where only the key's presence counts. Tabs: flat rectangles with centred, wrapped text, an
// extra component beside, above or below the text, and a soft shadow behind the front tab.
// Message thread only.
#include "TeskLookAndFeel.h"

#include "SliderDrawing.h"

#include <cmath>

namespace
{
using Style = juce::Slider::SliderStyle;

// A tab's extra-component placement when it is one the framework's enumeration lacks.
const juce::Identifier tabPlacementKey ("tabExtraComponentPlacement");

// Used by getSliderLayout to pick the axis for the thumb indent. A style that is neither
// horizontal nor listed here, such as a rotary one, keeps its slider area unindented.
bool isVerticalStyle (Style style) noexcept
{
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
        || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
}

/** A flat bar: the value fill (unless "noFill") and a thumb line at the value. */
void drawBar (juce::Graphics& g, float x, float y, float w, float h, float pos, bool horizontal, juce::Slider& slider)
{
    // Both rectangles come from one call, so the fill's edge and the thumb line are worked out
    // from the same pos, which is a pixel coordinate and not the slider's value.
    const auto areas = SliderDrawing::barAreas (x, y, w, h, pos, horizontal, SliderDrawing::fillsFromCentre (slider));
    if (! SliderDrawing::drawsNoFill (slider))
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (areas.fill);
    }
    // The thumb line goes on after the fill, so it stays visible where the two overlap.
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRect (areas.thumbLine);
}

// Strokes an arc whose angles are in radians, clockwise from twelve o'clock. The radius is that of
// the stroke's middle, so the ink reaches half of width further out and further in, and the round
// caps run half of width past both angles.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width,
                juce::Colour colour)
{
    juce::Path arc;
    // The last argument starts a new sub-path at the arc's first point; without it the empty path
    // would begin with a line from the origin.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

//==============================================================================
bool isVerticalTab (const juce::TabBarButton& button)
{
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    return orientation == juce::TabbedButtonBar::TabsAtLeft || orientation == juce::TabbedButtonBar::TabsAtRight;
}

/** The area a tab's text goes in. The framework's calculation trims the text area once more
    beside the strip the look-and-feel took for the extra component; for a strip above or below
    the text of a top or bottom tab that trim takes the whole width, so these are worked out here
    as the framework does, without the second trim. */
juce::Rectangle<int> tabTextArea (TeskLookAndFeel& lnf, const juce::TabBarButton& button)
{
    auto* extra = button.getExtraComponent();
    const int placement = TeskLookAndFeel::getTabExtraComponentPlacement (button);
    const bool aboveOrBelow = placement == TeskLookAndFeel::extraComponentAboveText
                           || placement == TeskLookAndFeel::extraComponentBelowText;
    // Without an extra component, or with one before or after the text, the framework's own text
    // area is right. Left and right tabs use it for all placements.
    if (extra == nullptr || ! aboveOrBelow || isVerticalTab (button))
        return button.getTextArea();

    auto area = button.getActiveArea();
    // Only top and bottom tabs get this far, so the area's height is the tab's depth and the
    // overlap comes off its left and right ends.
    const int overlap = lnf.getTabButtonOverlap (area.getHeight());
    if (overlap > 0)
        area.reduce (overlap, 0);
    // Called for its effect on area, which it trims by the component's strip; the returned
    // component bounds are not needed. With a 15-pixel component above the text, a 40-pixel-high
    // area keeps its lower 25 pixels.
    lnf.getTabButtonExtraComponentBounds (button, area, *extra);
    return area;
}

/** Puts (0, 0, length, depth) onto a tab's text area, turned for left and right tabs. */
juce::AffineTransform tabTextTransform (const juce::TabBarButton& button, juce::Rectangle<float> area)
{
    using juce::MathConstants;
    // On a left tab the text's origin goes to the bottom-left corner and its x axis points up; on
    // a right tab it goes to the top-right corner and x points down. For a left tab's area (0, 0,
    // 30, 100), length is 100 and depth 30: the text point (100, 0) turns to (0, -100) and is then
    // moved down by 100 to (0, 0), the top.
    switch (button.getTabbedButtonBar().getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            return juce::AffineTransform::rotation (-MathConstants<float>::halfPi).translated (area.getX(), area.getBottom());
        case juce::TabbedButtonBar::TabsAtRight:
            return juce::AffineTransform::rotation (MathConstants<float>::halfPi).translated (area.getRight(), area.getY());
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            return juce::AffineTransform::translation (area.getX(), area.getY());
    }
}

/** Opaque black on a light tab, opaque white on a dark one. */
juce::Colour textColourOn (juce::Colour background)
{
    // A brightness of exactly 0.5 counts as light. The result is opaque, so callers apply the
    // fading for disabled and idle tabs themselves.
    return background.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
}
} // namespace

//==============================================================================
void TeskLookAndFeel::setTabExtraComponentPlacement (juce::TabBarButton& button, int placement)
{
    // The property has to be stored before resized(), because the layout that resized() runs asks
    // getTabButtonExtraComponentBounds for the component's place, and that reads the property.
    button.getProperties().set (tabPlacementKey, placement);
    button.resized();
}

// A stored property wins over the placement given to the framework, even if that one is set later.
// Only its presence is tested, so a stored 0 is a placement like the others.
int TeskLookAndFeel::getTabExtraComponentPlacement (const juce::TabBarButton& button)
{
    if (const auto* placement = button.getProperties().getVarPointer (tabPlacementKey))
        return static_cast<int> (*placement);
    return static_cast<int> (button.getExtraComponentPlacement());
}

//==============================================================================
void TeskLookAndFeel::drawLinearSlider (juce::Graphics& g, int xIn, int yIn, int width, int height, float pos,
                                        float minPos, float maxPos, juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
{
    const auto x = (float) xIn, y = (float) yIn, w = (float) width, h = (float) height;
    const bool horizontal = SliderDrawing::isHorizontal (style);

    // Bars have no separate track, round thumb or pointers, so they are finished here.
    if (SliderDrawing::isBar (style))
    {
        drawBar (g, x, y, w, h, pos, horizontal, slider);
        return;
    }

    const bool twoValue = SliderDrawing::isTwoValue (style);
    const bool threeValue = SliderDrawing::isThreeValue (style);
    // A quarter of the slider's thickness, at most 10: an area 24 pixels thick gets a 6-pixel
    // track, and from 40 pixels on the track stays at 10.
    const float trackWidth = juce::jmin (10.0f, 0.25f * (horizontal ? h : w));

    // The start is the low end of the range: the left for a horizontal slider, the bottom for a
    // vertical one, since y grows downwards. The single-value fill below depends on this order.
    const juce::Point<float> start = horizontal ? juce::Point<float> (x, y + 0.5f * h) : juce::Point<float> (x + 0.5f * w, y + h);
    const juce::Point<float> end = horizontal ? juce::Point<float> (x + w, y + 0.5f * h) : juce::Point<float> (x + 0.5f * w, y);
    SliderDrawing::strokeLine (g, start, end, trackWidth, slider.findColour (juce::Slider::backgroundColourId));

    // The points of two- and three-value sliders sit on the middle of the slider's own height
    // (or width), without the drawing area's offset.
    const auto alongTrack = [&] (float p) {
        return horizontal ? juce::Point<float> (p, 0.5f * h) : juce::Point<float> (0.5f * w, p);
    };
    juce::Point<float> minPoint, maxPoint, thumbPoint;
    if (twoValue || threeValue)
    {
        minPoint = alongTrack (minPos);
        maxPoint = alongTrack (maxPos);
        thumbPoint = alongTrack (pos);
    }
    else
    {
        // With one value the fill runs from the track's low end to pos; minPos and maxPos play no
        // part.
        minPoint = start;
        maxPoint = horizontal ? juce::Point<float> (pos, y + 0.5f * h) : juce::Point<float> (x + 0.5f * w, pos);
    }

    // This number is used as the full width of the round thumb, so the circle drawn has half of it
    // as its radius.
    const auto thumbWidth = (float) getSliderThumbRadius (slider);
    // A three-value slider is filled from its minimum to the middle thumb, a two-value one from
    // minimum to maximum, and a single-value one from the low end to its value.
    const auto valueEnd = threeValue ? thumbPoint : maxPoint;
    SliderDrawing::strokeLine (g, minPoint, valueEnd, trackWidth, slider.findColour (juce::Slider::trackColourId));

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    // A two-value slider has no middle value to mark; its two pointers serve as its thumbs.
    if (! twoValue)
    {
        g.setColour (thumbColour);
        g.fillEllipse (juce::Rectangle<float> (thumbWidth, thumbWidth).withCentre (valueEnd));
    }

    if (twoValue || threeValue)
    {
        const float diameter = 1.5f * trackWidth;
        const float sr = juce::jmin (trackWidth, 0.4f * (horizontal ? h : w));
        // The minimum's pointer sits above the track's middle and the maximum's below it, so they
        // stay apart when the values meet. With y = 0 and h = 24 the track is 6 wide and the
        // diameter 9: the pointers' tops are at 12 - 9 = 3 and at min (15, 12) = 12. The jmax and
        // jmin keep them from leaving a very thin slider.
        if (horizontal)
        {
            drawPointer (g, minPos - sr, juce::jmax (0.0f, y + 0.5f * h - diameter), diameter, thumbColour, 2);
            drawPointer (g, maxPos - 0.75f * trackWidth, juce::jmin (y + h - diameter, y + 0.5f * h), diameter,
                         thumbColour, 4);
        }
        else
        {
            // The same arrangement turned: the minimum's pointer is to the left of the track and
            // the maximum's to the right.
            drawPointer (g, juce::jmax (0.0f, x + 0.5f * w - 2.0f * trackWidth), minPos - trackWidth, diameter,
                         thumbColour, 1);
            drawPointer (g, juce::jmin (x + w - 2.0f * trackWidth, x + 0.5f * w), maxPos - sr, diameter, thumbColour, 3);
        }
    }
}

// Draws the whole range as an outline arc, the value arc over it, and the thumb last. The position
// is a proportion from 0 to 1. A disabled knob loses the value arc but keeps its thumb, so the
// value can still be read.
void TeskLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    // The look-and-feel's colours: a colour set on the slider does not change a knob.
    const auto outline = findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = findColour (juce::Slider::rotarySliderFillColourId);
    const auto thumb = findColour (juce::Slider::thumbColourId);

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (3.0f);
    // The smaller side sets the radius, so the knob stays round and centred in an oblong area.
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const float lineW = juce::jmin (8.0f, 0.3f * radius);
    // Pulls the stroke's middle in by half its width so that its outer edge lies on radius. For a
    // 66 by 66 area, the inset leaves 60, radius is 30, lineW is capped at 8 and arcRadius is 26.
    const float arcRadius = radius - 0.5f * lineW;
    const auto centre = bounds.getCentre();

    strokeArc (g, centre, arcRadius, startAngle, endAngle, lineW, outline);

    const float toAngle = startAngle + position * (endAngle - startAngle);
    if (slider.isEnabled())
    {
        // Below the middle, a "fromCentre" arc runs backwards: with angles from 1 to 5 and a
        // position of 0.25, it goes from 3 to 2.
        const float fromAngle = SliderDrawing::fillsFromCentre (slider) ? (startAngle + endAngle) * 0.5f : startAngle;
        strokeArc (g, centre, arcRadius, fromAngle, toAngle, lineW, fill);
    }

    // Arc angles start at twelve o'clock but cos and sin start at three o'clock, hence the quarter
    // turn taken off. An angle of 0 gives cos 0 and sin -1, the point straight above the centre.
    const juce::Point<float> thumbPoint (centre.x + arcRadius * std::cos (toAngle - juce::MathConstants<float>::halfPi),
                                         centre.y + arcRadius * std::sin (toAngle - juce::MathConstants<float>::halfPi));
    g.setColour (thumb);
    // As wide as the arc, so the thumb exactly covers the value arc's rounded end.
    g.fillEllipse (juce::Rectangle<float> (lineW, lineW).withCentre (thumbPoint));
}

// Gives both the round thumb's width in drawLinearSlider and the indent of the track's ends in
// getSliderLayout, so a change here moves the track as well as resizing the thumb.
int TeskLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    const bool horizontal = SliderDrawing::isHorizontal (style);
    // Measured across the track on the whole component, text box included. A horizontal slider 24
    // pixels high gives 12 with one value and 6 with two or three.
    const int side = horizontal ? slider.getHeight() : slider.getWidth();
    // Two- and three-value sliders leave room for their pointers beside the track.
    if (SliderDrawing::isTwoValue (style) || SliderDrawing::isThreeValue (style))
        return juce::jmin (14, (int) ((float) side * (horizontal ? 0.25f : 0.5f)));
    return juce::jmin (16, (int) ((float) side * 0.5f));
}

juce::Button* TeskLookAndFeel::createSliderButton (juce::Slider&, bool isIncrement)
{
    // The caller takes ownership. The first argument is the button's name, which is also the text
    // it shows; the empty second one means no tooltip.
    return new juce::TextButton (isIncrement ? "+" : "-", juce::String());
}

juce::Label* TeskLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    return createSliderTextBoxWith (slider, 14.0f, juce::Justification::centredRight);
}

juce::Label* TeskLookAndFeel::createSliderTextBoxWith (juce::Slider& slider, float fontHeight, int justification)
{
    // The explicit base class matters: an unqualified call would reach the override above, which
    // calls this method again without end. The label passes to the caller, who owns it.
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    box->setFont (baseFont.withHeight (fontHeight));
    // Long values are squeezed to as little as half their width before the label shortens them.
    box->setMinimumHorizontalScale (0.5f);
    box->setJustificationType (juce::Justification (justification));
    return box;
}

int TeskLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    // Never below: the finger or pointer dragging the slider would hide it.
    return juce::BubbleComponent::above | juce::BubbleComponent::left | juce::BubbleComponent::right;
}

// Works in a fixed order: limit the text box's size, place it, cut its strip from the slider's
// area, then indent what is left for the thumb. The later steps use the limited size, so box and
// track do not overlap.
juce::Slider::SliderLayout TeskLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const int W = slider.getWidth(), H = slider.getHeight();
    const auto position = slider.getTextBoxPosition();
    const auto style = slider.getSliderStyle();
    const bool beside = position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight;

    const int minXSpace = beside ? 30 : 0;
    const int minYSpace = beside ? 0 : 15;
    // The track keeps at least 30 pixels beside the box, or 15 above or below it, and the box
    // gives way first. In a slider 100 wide, an 80-wide box at the side shrinks to 70; in one 20
    // wide it gets 0, never a negative width.
    const int tbw = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), W - minXSpace));
    const int tbh = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), H - minYSpace));

    const juce::Justification place (textJustification);
    juce::Slider::SliderLayout layout;

    if (position != juce::Slider::NoTextBox)
    {
        if (SliderDrawing::isBar (style))
        {
            // A bar's text box covers the whole slider, so the value is shown over the bar and the
            // requested box size is ignored.
            layout.textBoxBounds = { 0, 0, W, H };
        }
        else
        {
            // The box's position fixes one axis, and textJustification decides the other. For an
            // 80-wide box above a slider 200 wide, tx is 119 for right, 1 for left and 60
            // otherwise.
            int tx = 0, ty = 0;
            if (position == juce::Slider::TextBoxLeft)
                tx = 0;
            else if (position == juce::Slider::TextBoxRight)
                tx = W - tbw;
            else if (place.testFlags (juce::Justification::right))
                tx = W - tbw - 1;
            else if (place.testFlags (juce::Justification::left))
                tx = 1;
            else
                tx = (W - tbw) / 2;

            if (position == juce::Slider::TextBoxAbove)
                ty = 0;
            else if (position == juce::Slider::TextBoxBelow)
                ty = H - tbh;
            else if (place.testFlags (juce::Justification::top))
                ty = 0;
            else if (place.testFlags (juce::Justification::bottom))
                ty = H - tbh;
            else
                ty = (H - tbh) / 2;

            layout.textBoxBounds = { tx, ty, tbw, tbh };
        }
    }

    layout.sliderBounds = { 0, 0, W, H };
    // Bars leave before the strip and the thumb indent: their box lies over them and they have no
    // round thumb.
    if (SliderDrawing::isBar (style))
    {
        layout.sliderBounds.reduce (1, 1);
        return layout;
    }

    if (position == juce::Slider::TextBoxLeft)
        layout.sliderBounds.removeFromLeft (juce::jmin (tbw, W));
    else if (position == juce::Slider::TextBoxRight)
        layout.sliderBounds.removeFromRight (juce::jmin (tbw, W));
    else if (position == juce::Slider::TextBoxAbove)
        layout.sliderBounds.removeFromTop (juce::jmin (tbh, H));
    else if (position == juce::Slider::TextBoxBelow)
        layout.sliderBounds.removeFromBottom (juce::jmin (tbh, H));

    // The indent is along the track only, so the thumb is not cut off at either end. With one
    // value in a slider 200 by 24 without a text box, the track runs from 12 to 188 and the
    // 12-wide thumb reaches from 6 to 194.
    const int thumbIndent = getSliderThumbRadius (slider);
    if (SliderDrawing::isHorizontal (style))
        layout.sliderBounds.reduce (thumbIndent, 0);
    else if (isVerticalStyle (style))
        layout.sliderBounds.reduce (0, thumbIndent);
    return layout;
}

//==============================================================================
int TeskLookAndFeel::getTabButtonSpaceAroundImage()
{
    return 0;
}

int TeskLookAndFeel::getTabButtonBestWidth (juce::TabBarButton&, int)
{
    // The same for all tabs, whatever their text or depth; drawTabButton wraps names that do not
    // fit on one line.
    return 250;
}

// Has two results: the returned bounds for the component, and textArea, cut down by the same
// strip. tabTextArea relies on the second. An unknown orientation or placement returns an empty
// rectangle and leaves textArea whole.
juce::Rectangle<int> TeskLookAndFeel::getTabButtonExtraComponentBounds (const juce::TabBarButton& button,
                                                                         juce::Rectangle<int>& textArea,
                                                                         juce::Component& extraComponent)
{
    const int orientation = static_cast<int> (button.getTabbedButtonBar().getOrientation());
    if (orientation < juce::TabbedButtonBar::TabsAtTop || orientation > juce::TabbedButtonBar::TabsAtRight)
        return {};

    const bool acrossTop = orientation == juce::TabbedButtonBar::TabsAtTop
                        || orientation == juce::TabbedButtonBar::TabsAtBottom;
    const bool atLeft = orientation == juce::TabbedButtonBar::TabsAtLeft;
    const int w = extraComponent.getWidth(), h = extraComponent.getHeight();

    // Text on a left tab reads upwards, on a right tab downwards: "before" is at the text's start.
    switch (getTabExtraComponentPlacement (button))
    {
        case extraComponentBeforeText:
            return acrossTop ? textArea.removeFromLeft (w) : atLeft ? textArea.removeFromBottom (h) : textArea.removeFromTop (h);
        case extraComponentAfterText:
            return acrossTop ? textArea.removeFromRight (w) : atLeft ? textArea.removeFromTop (h) : textArea.removeFromBottom (h);
        case extraComponentAboveText:
            // Only the component moves down by 3 pixels, not the text area: a 20-high component at
            // the top covers 3 to 23 while the text area starts at 20.
            return textArea.removeFromTop (h).translated (0, 3);
        case extraComponentBelowText:
            return textArea.removeFromBottom (h);
        default:
            return {};
    }
}

void TeskLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getActiveArea();
    const auto tabColour = button.getTabBackgroundColour();

    auto fill = tabColour;
    // The selected state comes before the pressed one, so pressing the front tab does not brighten
    // it. A tab whose own colour is opaque black keeps it when selected, unless it is being
    // pressed.
    if (button.getToggleState() && tabColour != juce::Colour (0xff000000))
        fill = juce::Colour (0xff003366);
    else if (isMouseDown)
        fill = tabColour.brighter (0.1f);
    g.setColour (fill);
    // Leaves a one-pixel rim unpainted, which separates neighbouring tabs.
    g.fillRect (area.reduced (1));

    const juce::uint8 alpha = ! button.isEnabled() ? 0x4c : (isMouseOver || isMouseDown) ? 0xff : 0xcc;
    auto textColour = textColourOn (tabColour).withAlpha (alpha);

    // A colour set on the button wins over one set on the bar, and that over the look-and-feel's.
    // Any of them replaces the contrast colour together with its alpha, so such text does not fade
    // when the tab is disabled or idle.
    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>())
    {
        const int id = button.isFrontTab() ? juce::TabbedButtonBar::frontTextColourId
                                           : juce::TabbedButtonBar::tabTextColourId;
        if (button.isColourSpecified (id))
            textColour = button.findColour (id);
        else if (bar->isColourSpecified (id))
            textColour = bar->findColour (id);
        else if (isColourSpecified (id))
            textColour = findColour (id);
    }

    const auto textArea = tabTextArea (*this, button).toFloat();
    // A one-pixel margin on each side; the jmax stops a tab under 2 pixels from getting a negative
    // size.
    const auto reducedArea = juce::Rectangle<float> (textArea.getX() + 1.0f, textArea.getY() + 1.0f,
                                                     juce::jmax (0.0f, textArea.getWidth() - 2.0f),
                                                     juce::jmax (0.0f, textArea.getHeight() - 2.0f));
    // From here on, length runs along the text and depth across its lines, whichever way the tab
    // is turned.
    float length = reducedArea.getWidth(), depth = reducedArea.getHeight();
    if (isVerticalTab (button))
        std::swap (length, depth);

    // Half the depth, which counts up to 32: a depth of 32 or more gives 16 before fontScale.
    auto font = baseFont.withHeight (juce::jmin (32.0f, depth) * 0.5f * fontScale);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (button.getButtonText().trim(), font, textColour);
    juce::TextLayout layout;
    // Only the length limits the layout. The practically endless height keeps all wrapped lines,
    // and draw() then centres the block in the tab's depth.
    layout.createLayout (text, length, 10000000.0f);

    // Restores the caller's transform on leaving, so the turn does not affect later drawing.
    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (tabTextTransform (button, reducedArea));
    layout.draw (g, { 0.0f, 0.0f, length, depth });
}

// Draws the text alone, on one line, and is not called by drawTabButton, which lays out its own
// wrapped text. A change to the tab text's look may be needed in both.
void TeskLookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                         bool isMouseDown)
{
    const auto area = tabTextArea (*this, button).toFloat();
    float length = area.getWidth(), depth = area.getHeight();
    if (isVerticalTab (button))
        std::swap (length, depth);

    auto font = baseFont.withHeight (juce::jmin (30.0f, depth) * 0.6f * fontScale);
    font.setUnderline (button.hasKeyboardFocus (false));

    const auto given = [&] (int id) { return button.isColourSpecified (id) || isColourSpecified (id); };
    const auto colourFor = [&] (int id) { return button.isColourSpecified (id) ? button.findColour (id) : findColour (id); };
    juce::Colour colour;
    // A front tab without a front colour falls back to the ordinary tab text colour before the
    // contrast colour, and the bar's own colours are not consulted.
    if (button.isFrontTab() && given (juce::TabbedButtonBar::frontTextColourId))
        colour = colourFor (juce::TabbedButtonBar::frontTextColourId);
    else if (given (juce::TabbedButtonBar::tabTextColourId))
        colour = colourFor (juce::TabbedButtonBar::tabTextColourId);
    else
        colour = textColourOn (button.getTabBackgroundColour());

    const float alpha = ! button.isEnabled() ? 0.3f : (isMouseOver || isMouseDown) ? 1.0f : 0.8f;

    const juce::Graphics::ScopedSaveState saved (g);
    // The fading multiplies the alpha of whichever colour was chosen, so unlike in drawTabButton,
    // specified colours fade too.
    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.addTransform (tabTextTransform (button, area));
    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth, juce::Justification::centred, 1,
                      0.5f);
}

// Deliberately empty: whatever lies behind the bar shows between the tabs.
void TeskLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&)
{
}

void TeskLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{
    // Both gradient points start at the origin, and each case moves only the coordinates that
    // differ. The shadow is faint black, with half the alpha when the bar is disabled.
    juce::ColourGradient gradient (juce::Colour (bar.isEnabled() ? 0x14000000u : 0x0a000000u), 0.0f, 0.0f,
                                   juce::Colours::transparentBlack, 0.0f, 0.0f, false);
    juce::Rectangle<int> shadow, line;
    const auto fw = (float) w, fh = (float) h;

    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtTop:
            gradient.point1.y = fh;
            gradient.point2.y = 0.85f * fh;
            // The shadow lies against the edge where the bar meets its content and fades out over
            // 15 percent of the depth. For h = 40 it starts at 34 and is 6 high, with the line at
            // 39. Subtracting the truncated start from h makes it end exactly at the edge.
            shadow = { 0, (int) (0.85f * fh), w, h - (int) (0.85f * fh) };
            line = { 0, h - 1, w, 1 };
            break;
        case juce::TabbedButtonBar::TabsAtBottom:
            gradient.point2.y = 0.15f * fh;
            shadow = { 0, 0, w, (int) (0.15f * fh) };
            line = { 0, 0, w, 1 };
            break;
        case juce::TabbedButtonBar::TabsAtLeft:
            gradient.point1.x = fw;
            gradient.point2.x = 0.85f * fw;
            shadow = { (int) (0.85f * fw), 0, w - (int) (0.85f * fw), h };
            line = { w - 1, 0, 1, h };
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            gradient.point2.x = 0.15f * fw;
            shadow = { 0, 0, (int) (0.15f * fw), h };
            line = { 0, 0, 1, h };
            break;
        default:
            break;
    }

    g.setGradientFill (gradient);
    g.fillRect (shadow.expanded (2));
    // Drawn after the shadow so the outline keeps its full colour.
    g.setColour (bar.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    g.fillRect (line);
}
