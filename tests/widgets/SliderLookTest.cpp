// Sliders drawn and laid out by TeskLookAndFeel: bars with their fill and thumb line (filling
// from the centre or not at all by the "fromCentre" and "noFill" properties, whatever their
// values), linear tracks with their thumb, the pointers of two- and three-value sliders, rotary
// arcs in the look-and-feel's colours, the thumb radius, the text box and buttons it makes, the
// value popup's placement, and where the text box and the track go.
#include "TeskLookAndFeel.h"

#include "image_checks.h"
#include "painting.h"
#include "slider_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using painting::drawInto;
using painting::paintOf;
using painting::sameArea;
using slider_fixture::areasFilledWith;
using slider_fixture::backgroundColour;
using slider_fixture::thumbColour;
using slider_fixture::trackColour;
using Rect = juce::Rectangle<float>;
using Style = juce::Slider::SliderStyle;

/** A slider drawing through the program's look-and-feel. */
struct SliderFixture : slider_fixture::SliderFixture<TeskLookAndFeel>
{
    // Fixes the look-and-feel type and the last base argument, so a test gives only the style and
    // size and then works with the inherited slider and lnf.
    SliderFixture (Style style, int width, int height)
        : slider_fixture::SliderFixture<TeskLookAndFeel> (style, width, height, false)
    {
    }
};
} // namespace

// Calls drawLinearSlider directly with a chosen area and position, so no value-to-pixel conversion
// is involved, and compares the recorded rectangles by colour.
TEST (SliderLook, BarsFillFromTheirStartOrCentreAndDrawAThumbLine)
{
    struct Row
    {
        const char* what;
        Style style;
        // Set on the slider before drawing. The rows use false, 1 and an empty string on purpose:
        // it is the presence of the property that counts, not its value.
        std::vector<std::pair<const char*, juce::var>> properties;
        // The position is in the coordinates of the canvas, not relative to x or y. With x = 10
        // and w = 100 the centre is 60, so position 30 fills from 30 to 60.
        float x, y, w, h, pos;
        // Empty when no fill may be drawn at all. That differs from a fill of zero width, which
        // the bar at its centre still records as a rectangle.
        std::optional<Rect> fill;
        Rect thumb;
    };
    // Across its thickness a bar is inset by half a pixel: 20 high at y = 2 gives 2.5 and 19. The
    // thumb line starts one pixel before the position and is 3 thick, or 2 with "fromCentre", even
    // when "noFill" hides the fill. Vertical bars fill from the position down to the bottom: at y
    // = 5 and 100 high, from 40 to 105 is 65.
    const Row rows[] = {
        { "horizontal", juce::Slider::LinearBar, {}, 0, 0, 100, 20, 30, Rect (0, 0.5f, 30, 19), Rect (29, 0.5f, 3, 19) },
        { "horizontal, from the centre, left of it", juce::Slider::LinearBar, { { "fromCentre", true } },
          10, 2, 100, 20, 30, Rect (30, 2.5f, 30, 19), Rect (29, 2.5f, 2, 19) },
        { "horizontal, from the centre, right of it", juce::Slider::LinearBar, { { "fromCentre", true } },
          0, 0, 100, 20, 70, Rect (50, 0.5f, 20, 19), Rect (69, 0.5f, 2, 19) },
        { "horizontal, at the centre", juce::Slider::LinearBar, { { "fromCentre", true } },
          0, 0, 100, 20, 50, Rect (50, 0.5f, 0, 19), Rect (49, 0.5f, 2, 19) },
        { "\"fromCentre\" set to false still counts", juce::Slider::LinearBar, { { "fromCentre", false } },
          0, 0, 100, 20, 30, Rect (30, 0.5f, 20, 19), Rect (29, 0.5f, 2, 19) },
        { "no fill", juce::Slider::LinearBar, { { "noFill", false } }, 0, 0, 100, 20, 30, std::nullopt,
          Rect (29, 0.5f, 3, 19) },
        { "no fill, from the centre", juce::Slider::LinearBar, { { "noFill", 1 }, { "fromCentre", 1 } },
          0, 0, 100, 20, 30, std::nullopt, Rect (29, 0.5f, 2, 19) },
        { "vertical", juce::Slider::LinearBarVertical, {}, 0, 0, 20, 100, 40, Rect (0.5f, 40, 19, 60),
          Rect (0.5f, 39, 19, 3) },
        { "vertical, offset", juce::Slider::LinearBarVertical, {}, 3, 5, 20, 100, 40, Rect (3.5f, 40, 19, 65),
          Rect (3.5f, 39, 19, 3) },
        { "vertical, from the centre", juce::Slider::LinearBarVertical, { { "fromCentre", "" } },
          0, 0, 20, 100, 40, Rect (0.5f, 40, 19, 10), Rect (0.5f, 39, 19, 2) },
        { "vertical, from the centre, below it", juce::Slider::LinearBarVertical, { { "fromCentre", "" } },
          0, 0, 20, 100, 80, Rect (0.5f, 50, 19, 30), Rect (0.5f, 79, 19, 2) },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        SliderFixture f (r.style, (int) r.w, (int) r.h);
        for (const auto& [key, value] : r.properties)
            f.slider.getProperties().set (key, value);

        // The canvas holds the largest reach of the rows: 10 + 100 = 110 across and 5 + 100 = 105
        // down.
        const auto p = drawInto (120, 120, [&] (juce::Graphics& g) {
            f.lnf.drawLinearSlider (g, (int) r.x, (int) r.y, (int) r.w, (int) r.h, r.pos, 0.0f, 0.0f, r.style, f.slider);
        });

        // Two rectangles at most, the fill first: no outline, no track.
        ASSERT_EQ (p.calls->fills.size(), r.fill ? 2u : 1u);
        // When no fill is expected there is no check of this list: the single recorded fill has to
        // be the thumb line found below, which leaves none for the track colour.
        const auto fills = p.calls->rectsFilledWith (trackColour);
        if (r.fill)
        {
            ASSERT_EQ (fills.size(), 1u);
            EXPECT_TRUE (sameArea (fills[0], *r.fill));
        }
        const auto thumbs = p.calls->rectsFilledWith (thumbColour);
        ASSERT_EQ (thumbs.size(), 1u);
        EXPECT_TRUE (sameArea (thumbs[0], r.thumb));
    }
}

// Goes through the slider's own painting, so the layout, the value-to-position mapping and the
// drawing have to agree.
TEST (SliderLook, ABarSliderPaintsItsFillUpToItsValue)
{
    // A bar's track is inset by one pixel on each side, so 102 wide leaves 100 pixels from x = 1.
    // The value 0.5 then lands on 1 + 50 = 51, and the thumb line covers 50 to 53.
    SliderFixture f (juce::Slider::LinearBar, 102, 22);
    f.slider.setRange (0.0, 1.0);
    f.slider.setValue (0.5);
    const auto image = paintOf (f.slider).image;
    // Samples on the middle row: 20 lies in the fill, 51 on the thumb line and 80 past the value,
    // where nothing is painted.
    EXPECT_TRUE (image_checks::pixelIs (image, 20, 11, trackColour));
    EXPECT_TRUE (image_checks::pixelIs (image, 51, 11, thumbColour));
    EXPECT_TRUE (image_checks::pixelIs (image, 80, 11, juce::Colours::transparentBlack));

    f.slider.getProperties().set ("noFill", true);
    // Painted afresh after the property is set; the pixel that was filled is now empty while the
    // thumb line stays.
    const auto bare = paintOf (f.slider).image;
    EXPECT_TRUE (image_checks::pixelIs (bare, 20, 11, juce::Colours::transparentBlack));
    EXPECT_TRUE (image_checks::pixelIs (bare, 51, 11, thumbColour));
}

TEST (SliderLook, LinearTracksKeepTheirWidthAndThumbOnTallSliders)
{
    struct Row { Style style; int w, h; float trackWidth, thumb; };
    // The track is a quarter of the slider's thickness, at most 10: 20 gives 5, 24 gives 6 and 80
    // stays at 10. The thumb's diameter is half the thickness, at most 16: 20 gives 10, 24 gives
    // 12, while 40 would give 20 and is capped.
    const Row rows[] = {
        { juce::Slider::LinearHorizontal, 200, 20, 5, 10 },
        { juce::Slider::LinearHorizontal, 200, 40, 10, 16 },
        { juce::Slider::LinearHorizontal, 200, 80, 10, 16 },
        { juce::Slider::LinearVertical, 40, 200, 10, 16 },
        { juce::Slider::LinearVertical, 24, 200, 6, 12 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.w) + "x" + juce::String (r.h));
        SliderFixture f (r.style, r.w, r.h);
        const bool horizontal = r.style == juce::Slider::LinearHorizontal;
        const float pos = 120.0f;
        const auto p = drawInto (r.w, r.h, [&] (juce::Graphics& g) {
            f.lnf.drawLinearSlider (g, 0, 0, r.w, r.h, pos, 0.0f, 0.0f, r.style, f.slider);
        });
        const float half = r.trackWidth / 2;
        // Strokes with round ends: each line's box grows by half the track width all round.
        const auto stroke = [&] (float from, float to) {
            return horizontal ? Rect (from - half, (float) r.h / 2 - half, to - from + r.trackWidth, r.trackWidth)
                              : Rect ((float) r.w / 2 - half, to - half, r.trackWidth, from - to + r.trackWidth);
        };
        const auto background = areasFilledWith (*p.calls, backgroundColour);
        ASSERT_EQ (background.size(), 1u);
        EXPECT_TRUE (sameArea (background[0], horizontal ? stroke (0, (float) r.w) : stroke ((float) r.h, 0), 0.1f));
        const auto value = areasFilledWith (*p.calls, trackColour);
        ASSERT_EQ (value.size(), 1u);
        // The value track starts at the left end, or at the bottom of a vertical slider, and stops
        // at the thumb's centre.
        EXPECT_TRUE (sameArea (value[0], horizontal ? stroke (0, pos) : stroke ((float) r.h, pos), 0.1f));
        const auto thumb = areasFilledWith (*p.calls, thumbColour);
        ASSERT_EQ (thumb.size(), 1u);
        // The thumb sits on the track's middle line: for 200x20 its centre is (120, 10), and its
        // box (115, 5, 10, 10).
        const auto centre = horizontal ? juce::Point<float> (pos, (float) r.h / 2) : juce::Point<float> ((float) r.w / 2, pos);
        EXPECT_TRUE (sameArea (thumb[0], Rect (r.thumb, r.thumb).withCentre (centre)));
    }
}

TEST (SliderLook, TwoAndThreeValueSlidersDrawPointersAndOnlyThreeValueOnesARoundThumb)
{
    struct Row
    {
        Style style;
        int x, y, w, h;
        float minPos, maxPos, pos;
        // Compared by index below, so the order here has to follow the order of drawing.
        std::vector<Rect> thumbFills;   // the round thumb (three-value only), then the two pointers
    };
    // Horizontally, the lower pointer's box starts 10 before its position (50 gives 40) and the
    // upper one's is centred on its position (150 - 7.5 = 142.5). Vertically, both start 10 above
    // their positions: 150 gives 140 and 50 gives 40.
    const Row rows[] = {
        // 40 high: track width 10, pointers 15 across, sr 10.
        { juce::Slider::TwoValueHorizontal, 0, 0, 200, 40, 50, 150, 100,
          { Rect (40, 5, 15, 15), Rect (142.5f, 20, 15, 15) } },
        // Thumb 10 across (a quarter of the height), on the middle of the slider's own height:
        // the drawing area's offset is not added.
        { juce::Slider::ThreeValueHorizontal, 0, 10, 200, 40, 50, 150, 100,
          { Rect (95, 15, 10, 10), Rect (40, 15, 15, 15), Rect (142.5f, 30, 15, 15) } },
        { juce::Slider::TwoValueVertical, 0, 0, 40, 200, 150, 50, 100,
          { Rect (0, 140, 15, 15), Rect (20, 40, 15, 15) } },
        { juce::Slider::ThreeValueVertical, 0, 0, 40, 200, 150, 50, 100,
          { Rect (13, 93, 14, 14), Rect (0, 140, 15, 15), Rect (20, 40, 15, 15) } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE ((int) r.style);
        SliderFixture f (r.style, r.w, r.h);
        // The canvas includes the offset, so the row that starts at y = 10 is drawn whole.
        const auto p = drawInto (r.x + r.w, r.y + r.h, [&] (juce::Graphics& g) {
            f.lnf.drawLinearSlider (g, r.x, r.y, r.w, r.h, r.pos, r.minPos, r.maxPos, r.style, f.slider);
        });
        const auto thumbs = areasFilledWith (*p.calls, thumbColour);
        // The count separates the styles: two areas mean pointers only, three mean the round thumb
        // as well. It also keeps the indexing below in range.
        ASSERT_EQ (thumbs.size(), r.thumbFills.size());
        for (size_t i = 0; i < thumbs.size(); ++i)
            EXPECT_TRUE (sameArea (thumbs[i], r.thumbFills[i], 0.05f)) << i;
        EXPECT_EQ (areasFilledWith (*p.calls, trackColour).size(), 1u) << "one value track";
    }
}

TEST (SliderLook, RotaryKnobsUseTheLookAndFeelsColoursAndShowNoValueArcWhenDisabled)
{
    // One fixture serves all rows, so each row has to set or clear the state it depends on.
    SliderFixture f (juce::Slider::RotaryHorizontalVerticalDrag, 100, 100);
    const juce::Colour outline (0xff404040), fill (0xff20c020), thumb (0xff2020c0);
    // Each colour is used for one part only, which lets the test pick out outline, value arc and
    // thumb by colour.
    f.lnf.setColour (juce::Slider::rotarySliderOutlineColourId, outline);
    f.lnf.setColour (juce::Slider::rotarySliderFillColourId, fill);
    f.lnf.setColour (juce::Slider::thumbColourId, thumb);
    // The slider's own colours (set by the fixture and here) never reach a knob.
    f.slider.setColour (juce::Slider::rotarySliderFillColourId, trackColour);
    f.slider.setColour (juce::Slider::rotarySliderOutlineColourId, backgroundColour);

    // Angles are in radians, clockwise from the top, so this symmetric range has its middle at 0,
    // straight up.
    const float start = -2.5f, end = 2.5f;
    // Bounds (3, 3, 94, 94): radius 47, line 8, arc radius 43 about (50, 50).
    const auto thumbAt = [] (float angle) {
        // Taking off a quarter turn converts from "0 is up" to the "0 is right" of cos and sin.
        // Angle 0 gives the centre (50, 7). The arc radius is 47 less half the line, 43. Position
        // 0.9 means angle -2.5 + 0.9 x 5 = 2, with its centre near (89.1, 67.9).
        return Rect (8, 8).withCentre ({ 50.0f + 43.0f * std::cos (angle - juce::MathConstants<float>::halfPi),
                                         50.0f + 43.0f * std::sin (angle - juce::MathConstants<float>::halfPi) });
    };

    struct Row { const char* what; bool enabled, fromCentre; float position; bool longValueArc; };
    const Row rows[] = {
        { "enabled", true, false, 0.5f, true },
        { "disabled", false, false, 0.5f, false },
        { "from the centre at the centre", true, true, 0.5f, false },
        { "from the centre, past it", true, true, 0.9f, true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        f.slider.setEnabled (r.enabled);
        // Removed, not set to false, because the property counts whenever it is present; left over
        // from an earlier row it would change the next one.
        f.slider.getProperties().remove ("fromCentre");
        if (r.fromCentre)
            f.slider.getProperties().set ("fromCentre", false);

        const auto p = drawInto (100, 100, [&] (juce::Graphics& g) {
            f.lnf.drawRotarySlider (g, 0, 0, 100, 100, r.position, start, end, f.slider);
        });
        const auto background = areasFilledWith (*p.calls, outline);
        ASSERT_EQ (background.size(), 1u);
        // The range passes both sides of the knob, so the arc spans its full diameter: 86, plus
        // the line width of 8.
        EXPECT_GT (background[0].getWidth(), 80.0f) << "the whole range's arc";

        const auto thumbs = areasFilledWith (*p.calls, thumb);
        ASSERT_EQ (thumbs.size(), 1u);
        // The thumb is expected in each row, including the disabled one, where only the value arc
        // disappears.
        EXPECT_TRUE (sameArea (thumbs[0], thumbAt (start + r.position * (end - start)), 0.05f));

        // A zero-length arc strokes to nothing, or at most to a dot under the thumb.
        const auto value = areasFilledWith (*p.calls, fill);
        // A dot left by a zero-length arc is at most as wide as the line, 8 pixels, so a box over
        // 9 in either direction means a real arc.
        const bool longArc = ! value.empty() && (value[0].getWidth() > 9.0f || value[0].getHeight() > 9.0f);
        EXPECT_EQ (longArc, r.longValueArc);
        // An arc from the top starts at x = 50, or 46 with a round end 4 pixels wide. One that
        // began at the start of the range would reach the knob's left side, far below 45.
        if (r.longValueArc && r.fromCentre)
            EXPECT_GT (value[0].getX(), 45.0f) << "starts at the top, the middle of the range";
        EXPECT_TRUE (areasFilledWith (*p.calls, trackColour).empty());
        EXPECT_TRUE (areasFilledWith (*p.calls, backgroundColour).empty());
    }
}

TEST (SliderLook, ThumbRadiusFollowsTheStyleAndSize)
{
    struct Row { Style style; int w, h, radius; };
    // Two- and three-value sliders take a quarter of the height or half the width, at most 14: 40
    // high gives 10, 21 wide gives 10. The other styles take half, at most 16, from the height
    // when horizontal and from the width otherwise. Rotary ones go by width, so 100x20 gives 16
    // and not 10. Halves round down: 21 gives 10 and 25 gives 12.
    const Row rows[] = {
        { juce::Slider::TwoValueHorizontal, 200, 40, 10 },
        { juce::Slider::ThreeValueHorizontal, 200, 59, 14 },
        { juce::Slider::TwoValueHorizontal, 200, 100, 14 },
        { juce::Slider::TwoValueVertical, 21, 200, 10 },
        { juce::Slider::ThreeValueVertical, 40, 200, 14 },
        { juce::Slider::LinearHorizontal, 200, 21, 10 },
        { juce::Slider::LinearHorizontal, 200, 40, 16 },
        { juce::Slider::LinearBar, 200, 25, 12 },
        { juce::Slider::LinearVertical, 25, 200, 12 },
        { juce::Slider::LinearBarVertical, 60, 200, 16 },
        { juce::Slider::Rotary, 30, 100, 15 },
        { juce::Slider::RotaryHorizontalVerticalDrag, 100, 20, 16 },
    };
    for (const auto& r : rows)
    {
        SliderFixture f (r.style, r.w, r.h);
        EXPECT_EQ (f.lnf.getSliderThumbRadius (f.slider), r.radius) << (int) r.style << " " << r.w << "x" << r.h;
    }
}

namespace
{
/** A look-and-feel whose text-box justification a test sets. */
struct JustifiedLookAndFeel : TeskLookAndFeel
{
    // The member belongs to the base class, so it can't go in the initialiser list; it is set once
    // the base has been constructed.
    explicit JustifiedLookAndFeel (int justification) : TeskLookAndFeel (false)
    {
        textJustification = justification;
    }
};
} // namespace

TEST (SliderLook, LayoutPlacesTheTextBoxAndIndentsTheTrackByTheThumb)
{
    using J = juce::Justification;
    using IRect = juce::Rectangle<int>;
    struct Row
    {
        const char* what;
        Style style;
        int w, h;
        // Passed to both the slider's constructor and setTextBoxStyle, so the two agree; the box
        // size is the size asked for, which the layout may reduce.
        juce::Slider::TextEntryBoxPosition position;
        int boxW, boxH, justification;
        IRect textBox, slider;
    };
    // The box is limited first, to the width less 30 beside the track or the height less 15 above
    // or below it, and never below 0. The rest is then indented at both ends by the thumb radius.
    // First row: min (120, 100 - 30) = 70 for the box, which leaves 30, and 10 off each end gives
    // 10 pixels from x = 80. A box above or below, pushed to a side, keeps one pixel from the
    // edge: 100 - 50 - 1 = 49.
    const Row rows[] = {
        { "a box too wide for the slider keeps 30 pixels of track", juce::Slider::LinearHorizontal, 100, 20,
          juce::Slider::TextBoxLeft, 120, 20, J::centred, { 0, 0, 70, 20 }, { 80, 0, 10, 20 } },
        { "right, centred down its side", juce::Slider::LinearHorizontal, 100, 20, juce::Slider::TextBoxRight, 40, 16,
          J::centred, { 60, 2, 40, 16 }, { 10, 0, 40, 20 } },
        { "left, at the top", juce::Slider::LinearHorizontal, 100, 20, juce::Slider::TextBoxLeft, 40, 16,
          J::topLeft, { 0, 0, 40, 16 }, { 50, 0, 40, 20 } },
        { "left, at the bottom", juce::Slider::LinearHorizontal, 100, 20, juce::Slider::TextBoxLeft, 40, 16,
          J::bottomRight, { 0, 4, 40, 16 }, { 50, 0, 40, 20 } },
        { "above, centred", juce::Slider::LinearHorizontal, 100, 60, juce::Slider::TextBoxAbove, 50, 20, J::centred,
          { 25, 0, 50, 20 }, { 16, 20, 68, 40 } },
        { "above, to the left", juce::Slider::LinearHorizontal, 100, 60, juce::Slider::TextBoxAbove, 50, 20,
          J::centredLeft, { 1, 0, 50, 20 }, { 16, 20, 68, 40 } },
        { "below, to the right", juce::Slider::LinearHorizontal, 100, 60, juce::Slider::TextBoxBelow, 50, 20,
          J::topRight, { 49, 40, 50, 20 }, { 16, 0, 68, 40 } },
        { "below, never higher than leaves 15 pixels", juce::Slider::LinearHorizontal, 100, 30,
          juce::Slider::TextBoxBelow, 50, 20, J::centred, { 25, 15, 50, 15 }, { 15, 0, 70, 15 } },
        { "bars: the box over the whole slider", juce::Slider::LinearBar, 100, 20, juce::Slider::TextBoxLeft, 50, 20,
          J::centred, { 0, 0, 100, 20 }, { 1, 1, 98, 18 } },
        { "rotary keeps its bounds", juce::Slider::RotaryVerticalDrag, 80, 100, juce::Slider::TextBoxBelow, 60, 20,
          J::centred, { 10, 80, 60, 20 }, { 0, 0, 80, 80 } },
        { "vertical indents top and bottom", juce::Slider::LinearVertical, 40, 200, juce::Slider::TextBoxBelow, 40, 20,
          J::centred, { 0, 180, 40, 20 }, { 0, 16, 40, 148 } },
        { "no box", juce::Slider::LinearHorizontal, 100, 20, juce::Slider::NoTextBox, 40, 20, J::centred, {},
          { 10, 0, 80, 20 } },
        { "too narrow for anything", juce::Slider::LinearHorizontal, 20, 20, juce::Slider::TextBoxLeft, 50, 20,
          J::centred, { 0, 0, 0, 20 }, { 10, 0, 0, 20 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        // Handed the slider directly and not installed on it, so the layout must come from the
        // slider's size, style and text box settings alone.
        JustifiedLookAndFeel lnf (r.justification);
        juce::Slider slider (r.style, r.position);
        slider.setTextBoxStyle (r.position, false, r.boxW, r.boxH);
        slider.setSize (r.w, r.h);
        const auto layout = lnf.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, r.textBox) << layout.textBoxBounds.toString();
        EXPECT_EQ (layout.sliderBounds, r.slider) << layout.sliderBounds.toString();
    }
}

TEST (SliderLook, TextBoxButtonsAndPopupAreMadeForTheSlider)
{
    // The scale is static and shared by all look-and-feels. It is raised only while this one is
    // constructed and put back at once, so later tests aren't affected.
    TeskLookAndFeel::fontScale = 1.25f;
    TeskLookAndFeel lnf (false);
    TeskLookAndFeel::fontScale = 1.0f;

    // The text box the slider makes through the look-and-feel: the font is not scaled.
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    // Makes the slider rebuild its text box through this look-and-feel, so it must come before the
    // search for the label.
    slider.setLookAndFeel (&lnf);
    slider.setSize (200, 30);
    juce::Label* box = nullptr;
    // The slider has no accessor for its text box, so it is found among the children by type.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    // With the scale of 1.25 applied, this would be 17.5.
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
    EXPECT_EQ (box->getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (box->getJustificationType().getFlags(), juce::Justification::centredRight);
    EXPECT_FLOAT_EQ (box->getMinimumHorizontalScale(), 0.5f);
    EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), 0xddccccccu) << "the framework's colours stay";
    // The editor exists only while the label is being edited, so it has to be opened before its
    // keyboard type can be read.
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    EXPECT_EQ (box->getCurrentTextEditor()->getKeyboardType(), juce::TextInputTarget::decimalKeyboard);
    // True discards the editor's text, so the slider's value isn't touched.
    box->hideEditor (true);

    for (const bool increment : { true, false })
    {
        // createSliderButton returns a raw pointer that the caller owns; the unique_ptr deletes it
        // at the end of each pass.
        std::unique_ptr<juce::Button> button (lnf.createSliderButton (slider, increment));
        ASSERT_NE (dynamic_cast<juce::TextButton*> (button.get()), nullptr);
        EXPECT_EQ (button->getButtonText(), increment ? "+" : "-");
        EXPECT_EQ (button->getTooltip(), juce::String());
    }

    EXPECT_EQ (lnf.getSliderPopupPlacement (slider),
               juce::BubbleComponent::above | juce::BubbleComponent::left | juce::BubbleComponent::right);
    // Pins the number behind the flags as well: above 1, left 4 and right 8 add up to 13, without
    // below, which is 2.
    EXPECT_EQ (lnf.getSliderPopupPlacement (slider), 13);
    // The slider doesn't own the look-and-feel, so it is detached before the local object goes
    // away.
    slider.setLookAndFeel (nullptr);
}
