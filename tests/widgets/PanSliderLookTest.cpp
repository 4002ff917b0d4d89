// Pan sliders drawn by TeskPanSliderLookAndFeel: the thin track below the middle, the value
// track from the start or (with "fromCentre") from the middle, a dot at the middle, pointers in
// place of a round thumb (also on two- and three-value sliders), bars in the track colour alone
// by their "fromCentre" and "noFill" marks, the thumb radius and the indent it gives, the plain
// text box and the value popup's light bold text, shown while the slider is dragged.
#include "TeskPanSliderLookAndFeel.h"

#include "image_checks.h"
#include "message_pump.h"
#include "painting.h"
#include "slider_fixture.h"
#include "x11_input.h"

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

/** A slider drawing through a pan look-and-feel. */
struct PanSliderFixture : slider_fixture::SliderFixture<TeskPanSliderLookAndFeel>
{
    PanSliderFixture (Style style, int width, int height)
        : slider_fixture::SliderFixture<TeskPanSliderLookAndFeel> (style, width, height, 12.0f)
    {
    }

    /** What drawLinearSlider draws over the slider's whole area (the image a little larger). */
    Painting draw (int x, int y, int w, int h, float pos, float minPos = 0, float maxPos = 0,
                   std::optional<Style> style = std::nullopt)
    {
        return drawInto (x + w + 10, y + h + 10, [&] (juce::Graphics& g) {
            lnf.drawLinearSlider (g, x, y, w, h, pos, minPos, maxPos, style.value_or (slider.getSliderStyle()), slider);
        });
    }
};

/** The box a straight track from one point to another strokes with round ends of this width. */
Rect strokeBox (juce::Point<float> from, juce::Point<float> to, float width)
{
    return Rect (from, to).expanded (0.5f * width);
}

/** A pointer's square. */
Rect pointerAt (float x, float y, float size) { return { x, y, size, size }; }

/** Whether some pointer was filled over exactly this square. */
::testing::AssertionResult hasPointer (const std::vector<Rect>& fills, Rect expected)
{
    for (const auto& f : fills)
        if (sameArea (f, expected, 0.02f))
            return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "no pointer at " << expected.toString() << "; pointers:";
    for (const auto& f : fills)
        failure << " " << f.toString();
    return failure;
}
} // namespace

TEST (PanSliderLook, HorizontalTracksSitBelowTheMiddleWithAPointerOnTheValue)
{
    struct Row
    {
        int x, y, w, h;
        float pos;
        float trackWidth, trackY;
    };
    const Row rows[] = {
        { 0, 0, 100, 20, 30, 5, 12.5f },    // offset 2.5 below the middle
        { 0, 0, 100, 20, 70, 5, 12.5f },
        { 0, 0, 100, 40, 30, 7, 23.5f },    // a quarter of 40 is over the cap of 7
        { 5, 10, 100, 20, 40, 5, 22.5f },   // the drawing area's position counts
        { 0, 0, 100, 120, 60, 7, 63.5f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.w) + "x" + juce::String (r.h) + " at " + juce::String (r.x) + "," + juce::String (r.y)
                      + ", value at " + juce::String (r.pos));
        PanSliderFixture f (juce::Slider::LinearHorizontal, r.w, r.h);
        const auto p = f.draw (r.x, r.y, r.w, r.h, r.pos);

        const auto background = areasFilledWith (*p.calls, backgroundColour);
        ASSERT_EQ (background.size(), 1u);
        EXPECT_TRUE (sameArea (background[0], strokeBox ({ (float) r.x, r.trackY }, { (float) (r.x + r.w), r.trackY }, r.trackWidth)));

        const auto value = areasFilledWith (*p.calls, trackColour);
        ASSERT_EQ (value.size(), 1u);
        EXPECT_TRUE (sameArea (value[0], strokeBox ({ (float) r.x, r.trackY }, { r.pos, r.trackY }, r.trackWidth)));

        // One pointer and no round thumb: its tip at the value on the track's centre line.
        const auto thumbs = areasFilledWith (*p.calls, thumbColour);
        ASSERT_EQ (thumbs.size(), 1u);
        const float size = 1.5f * r.trackWidth;
        EXPECT_TRUE (sameArea (thumbs[0], pointerAt (r.pos - 0.5f * size, r.trackY, size)));
        EXPECT_LE (thumbs[0].getBottom(), (float) (r.y + r.h) + 0.01f) << "within the slider";
    }
}

TEST (PanSliderLook, ThePointerPointsUpFromTheTrack)
{
    // 100 x 40: track 7 wide on y 23.5, the pointer 10.5 across at (45, 23.5) for a value at 50.25.
    PanSliderFixture f (juce::Slider::LinearHorizontal, 100, 40);
    const auto image = f.draw (0, 0, 100, 40, 50.25f).image;
    EXPECT_TRUE (image_checks::pixelIs (image, 50, 24, thumbColour)) << "the tip";
    EXPECT_TRUE (image_checks::pixelIs (image, 45, 32, thumbColour)) << "bottom left";
    EXPECT_TRUE (image_checks::pixelIs (image, 54, 32, thumbColour)) << "bottom right";
    EXPECT_TRUE (image_checks::pixelIs (image, 45, 24, trackColour)) << "beside the tip, the value track";
    EXPECT_TRUE (image_checks::pixelIs (image, 54, 24, backgroundColour)) << "beside the tip, the background track";
    EXPECT_TRUE (image_checks::pixelIs (image, 50, 19, juce::Colours::transparentBlack)) << "nothing above the track";
}

TEST (PanSliderLook, TracksFromTheCentreRunToTheValueAndShowADotAtTheCentre)
{
    struct Row
    {
        const char* what;
        Style style;
        int w, h;
        float pos;
        Rect value;   // the stroked value track's box
    };
    // Horizontal 100 x 20: track 5 wide on y 12.5, centre x 50. Vertical 20 x 100: track 5 wide
    // on x 10, centre y 50.
    const Row rows[] = {
        { "at the centre: a dot", juce::Slider::LinearHorizontal, 100, 20, 50, Rect (47.5f, 10, 5.1f, 5) },
        { "at the minimum: from the left end to the middle", juce::Slider::LinearHorizontal, 100, 20, 0,
          Rect (-2.5f, 10, 55, 5) },
        { "right of the centre", juce::Slider::LinearHorizontal, 100, 20, 80, Rect (47.5f, 10, 35, 5) },
        { "just left of the centre: the centre moves on", juce::Slider::LinearHorizontal, 100, 20, 49.8f,
          Rect (47.3f, 10, 5.3f, 5) },
        // An odd width's centre is at half the width rounded down.
        { "odd width, just right of the centre", juce::Slider::LinearHorizontal, 101, 20, 50.2f,
          Rect (47.5f, 10, 5.3f, 5) },
        { "vertical, at the centre", juce::Slider::LinearVertical, 20, 100, 50, Rect (7.5f, 47.5f, 5, 5.1f) },
        { "vertical, above the centre", juce::Slider::LinearVertical, 20, 100, 20, Rect (7.5f, 17.5f, 5, 35) },
        { "vertical, below the centre", juce::Slider::LinearVertical, 20, 100, 90, Rect (7.5f, 47.5f, 5, 45) },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        PanSliderFixture f (r.style, r.w, r.h);
        f.slider.getProperties().set ("fromCentre", false);   // the key alone counts
        const auto p = f.draw (0, 0, r.w, r.h, r.pos);
        const auto value = areasFilledWith (*p.calls, trackColour);
        ASSERT_EQ (value.size(), 1u);
        EXPECT_TRUE (sameArea (value[0], r.value));
        EXPECT_EQ (areasFilledWith (*p.calls, backgroundColour).size(), 1u) << "the whole track beneath";
        EXPECT_EQ (areasFilledWith (*p.calls, thumbColour).size(), 1u) << "the pointer";
    }
}

TEST (PanSliderLook, VerticalTracksRunUpFromTheBottomWithAPointerBesideTheValue)
{
    // 20 x 100: track 5 wide on x 10 from the bottom; pointer 7.5 across at (10, pos - 5).
    PanSliderFixture f (juce::Slider::LinearVertical, 20, 100);
    const auto p = f.draw (0, 0, 20, 100, 30);
    const auto background = areasFilledWith (*p.calls, backgroundColour);
    ASSERT_EQ (background.size(), 1u);
    EXPECT_TRUE (sameArea (background[0], strokeBox ({ 10, 100 }, { 10, 0 }, 5)));
    const auto value = areasFilledWith (*p.calls, trackColour);
    ASSERT_EQ (value.size(), 1u);
    EXPECT_TRUE (sameArea (value[0], strokeBox ({ 10, 100 }, { 10, 30 }, 5)));
    const auto thumbs = areasFilledWith (*p.calls, thumbColour);
    ASSERT_EQ (thumbs.size(), 1u);
    EXPECT_TRUE (sameArea (thumbs[0], pointerAt (10, 25, 7.5f)));
}

TEST (PanSliderLook, TwoAndThreeValueSlidersDrawPointersAtTheirPositions)
{
    struct Row
    {
        const char* what;
        Style style;
        int x, y, w, h;
        float minPos, maxPos, pos;
        Rect valueTrack;
        std::vector<Rect> pointers;
    };
    const Row rows[] = {
        // 200 x 40: track 7 wide, offset 5.25, on y 25.25; pointers 10.5 across, sr 7.
        { "three values", juce::Slider::ThreeValueHorizontal, 0, 0, 200, 40, 50, 150, 100,
          strokeBox ({ 50, 25.25f }, { 100, 25.25f }, 7),
          { pointerAt (94.75f, 25.25f, 10.5f), pointerAt (43, 14.75f, 10.5f), pointerAt (144.75f, 25.25f, 10.5f) } },
        // The value track keeps to the slider's own height; the pointers follow the area's offset.
        { "three values, area moved down", juce::Slider::ThreeValueHorizontal, 0, 10, 200, 40, 50, 150, 100,
          strokeBox ({ 50, 25.25f }, { 100, 25.25f }, 7),
          { pointerAt (94.75f, 35.25f, 10.5f), pointerAt (43, 24.75f, 10.5f), pointerAt (144.75f, 35.25f, 10.5f) } },
        // 200 x 20: track 5 wide, offset 3.75, on y 13.75; the upper pointers stop at 20 - 7.5.
        { "three values, low", juce::Slider::ThreeValueHorizontal, 0, 0, 200, 20, 50, 150, 100,
          strokeBox ({ 50, 13.75f }, { 100, 13.75f }, 5),
          { pointerAt (96.25f, 12.5f, 7.5f), pointerAt (45, 6.25f, 7.5f), pointerAt (146.25f, 12.5f, 7.5f) } },
        { "two values: no value pointer", juce::Slider::TwoValueHorizontal, 0, 0, 200, 40, 50, 150, 100,
          strokeBox ({ 50, 25.25f }, { 150, 25.25f }, 7),
          { pointerAt (43, 14.75f, 10.5f), pointerAt (144.75f, 25.25f, 10.5f) } },
        // 40 x 200: track 7 wide on x 20; sr 7.
        { "two values, vertical", juce::Slider::TwoValueVertical, 0, 0, 40, 200, 150, 50, 100,
          strokeBox ({ 20, 150 }, { 20, 50 }, 7), { pointerAt (6, 143, 10.5f), pointerAt (20, 43, 10.5f) } },
        { "three values, vertical", juce::Slider::ThreeValueVertical, 0, 0, 40, 200, 150, 50, 100,
          strokeBox ({ 20, 150 }, { 20, 100 }, 7),
          { pointerAt (20, 93, 10.5f), pointerAt (6, 143, 10.5f), pointerAt (20, 43, 10.5f) } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        PanSliderFixture f (r.style, r.w, r.h);
        const auto p = f.draw (r.x, r.y, r.w, r.h, r.pos, r.minPos, r.maxPos);
        const auto value = areasFilledWith (*p.calls, trackColour);
        ASSERT_EQ (value.size(), 1u);
        EXPECT_TRUE (sameArea (value[0], r.valueTrack));
        const auto thumbs = areasFilledWith (*p.calls, thumbColour);
        EXPECT_EQ (thumbs.size(), r.pointers.size()) << "pointers only, no round thumb";
        for (const auto& pointer : r.pointers)
            EXPECT_TRUE (hasPointer (thumbs, pointer));
    }
}

TEST (PanSliderLook, BarsDrawInTheTrackColourByTheirMarks)
{
    struct Row
    {
        const char* what;
        Style style;
        bool fromCentre, noFill;
        float pos;
        std::vector<Rect> fills;   // in order, all in the track colour
    };
    // Horizontal bars 100 x 20, vertical ones 20 x 100.
    const Row rows[] = {
        { "from the centre", juce::Slider::LinearBar, true, false, 30, { Rect (30, 0.5f, 20, 19), Rect (29, 0.5f, 2, 19) } },
        { "from the centre, right of it", juce::Slider::LinearBar, true, false, 70,
          { Rect (50, 0.5f, 20, 19), Rect (69, 0.5f, 2, 19) } },
        { "from the centre, no fill: the line alone", juce::Slider::LinearBar, true, true, 30, { Rect (29, 0.5f, 2, 19) } },
        { "no fill: a 3-pixel line", juce::Slider::LinearBar, false, true, 30, { Rect (29, 0.5f, 3, 19) } },
        { "neither: the fill alone", juce::Slider::LinearBar, false, false, 30, { Rect (0, 0.5f, 30, 19) } },
        { "vertical, from the centre", juce::Slider::LinearBarVertical, true, false, 40,
          { Rect (0.5f, 40, 19, 10), Rect (0.5f, 39, 19, 2) } },
        { "vertical, from the centre, no fill", juce::Slider::LinearBarVertical, true, true, 80, { Rect (0.5f, 79, 19, 2) } },
        { "vertical, no fill", juce::Slider::LinearBarVertical, false, true, 40, { Rect (0.5f, 39, 19, 3) } },
        { "vertical, neither", juce::Slider::LinearBarVertical, false, false, 40, { Rect (0.5f, 40, 19, 60) } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const bool horizontal = r.style == juce::Slider::LinearBar;
        const int w = horizontal ? 100 : 20, h = horizontal ? 20 : 100;
        PanSliderFixture f (r.style, w, h);
        if (r.fromCentre)
            f.slider.getProperties().set ("fromCentre", 0);
        if (r.noFill)
            f.slider.getProperties().set ("noFill", juce::var());
        const auto p = f.draw (0, 0, w, h, r.pos);
        ASSERT_EQ (p.calls->fills.size(), r.fills.size());
        for (size_t i = 0; i < r.fills.size(); ++i)
        {
            EXPECT_EQ (p.calls->fills[i].kind, RecordingGraphics::Fill::Kind::rect) << i;
            EXPECT_EQ (p.calls->fills[i].colour, trackColour) << i;
            EXPECT_TRUE (sameArea (p.calls->fills[i].area, r.fills[i])) << i;
        }
    }

    // A bar is a bar by the slider's own style, whatever style the call names.
    PanSliderFixture f (juce::Slider::LinearBar, 100, 20);
    const auto p = f.draw (0, 0, 100, 20, 30, 0, 0, juce::Slider::LinearHorizontal);
    ASSERT_EQ (p.calls->fills.size(), 1u);
    EXPECT_TRUE (sameArea (p.calls->fills[0].area, Rect (0, 0.5f, 30, 19)));
}

TEST (PanSliderLook, APaintedPanSliderShowsOnlyItsLineWhenMarkedFromCentreWithoutFill)
{
    // As the channel strips mark theirs: a 2-pixel line at the value, in the track colour.
    PanSliderFixture f (juce::Slider::LinearBar, 102, 22);
    f.slider.setRange (-1.0, 1.0);
    f.slider.setValue (0.5);
    f.slider.getProperties().set ("fromCentre", true);
    f.slider.getProperties().set ("noFill", true);
    const auto painted = paintOf (f.slider);
    std::vector<Rect> drawn;
    for (const auto& fill : painted.calls->fills)
        if (fill.colour.getAlpha() > 0)
            drawn.push_back (fill.area);
    ASSERT_EQ (drawn.size(), 1u);
    EXPECT_FLOAT_EQ (drawn[0].getWidth(), 2.0f);
    EXPECT_TRUE (image_checks::pixelIs (painted.image, (int) drawn[0].getX() + 1, 11, trackColour));
    EXPECT_TRUE (image_checks::pixelIs (painted.image, 51, 11, juce::Colours::transparentBlack)) << "no fill from the centre";
}

TEST (PanSliderLook, ThumbRadiusSetsTheTracksIndent)
{
    struct Row { Style style; int w, h, radius; };
    const Row rows[] = {
        { juce::Slider::LinearHorizontal, 100, 20, 5 },
        { juce::Slider::LinearHorizontal, 100, 80, 14 },   // the base would give 16
        { juce::Slider::LinearBar, 100, 41, 10 },
        { juce::Slider::TwoValueHorizontal, 100, 40, 10 },
        { juce::Slider::LinearVertical, 21, 100, 10 },
        { juce::Slider::LinearVertical, 40, 100, 14 },
        { juce::Slider::ThreeValueVertical, 12, 100, 6 },
        { juce::Slider::RotaryVerticalDrag, 20, 100, 10 },
    };
    for (const auto& r : rows)
    {
        PanSliderFixture f (r.style, r.w, r.h);
        EXPECT_EQ (f.lnf.getSliderThumbRadius (f.slider), r.radius) << (int) r.style << " " << r.w << "x" << r.h;
    }

    PanSliderFixture f (juce::Slider::LinearHorizontal, 100, 20);
    EXPECT_EQ (f.lnf.getSliderLayout (f.slider).sliderBounds, juce::Rectangle<int> (5, 0, 90, 20));
}

TEST (PanSliderLook, TheTextBoxHasNoBackgroundOrOutlineAndAFixedTextHeight)
{
    for (const float scale : { 1.0f, 1.25f })
    {
        SCOPED_TRACE (scale);
        TeskLookAndFeel::fontScale = scale;
        TeskPanSliderLookAndFeel lnf (12.0f);
        lnf.textBoxJustification = juce::Justification::centredLeft;

        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
        slider.setSize (150, 30);
        slider.setLookAndFeel (&lnf);
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);

        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 12.0f);
        EXPECT_EQ (box->getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (box->getJustificationType().getFlags(), juce::Justification::centredLeft);
        EXPECT_FLOAT_EQ (box->getMinimumHorizontalScale(), 0.5f);
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (box->findColour (juce::TextEditor::highlightColourId).getARGB(), 0xaa555555u);

        // Painted, the box shows its text and nothing around it.
        box->setText ("0.5", juce::dontSendNotification);
        const auto painted = paintOf (*box);
        EXPECT_GT (painted.calls->glyphs, 0);
        const auto image = painted.image;
        EXPECT_TRUE (image_checks::pixelIs (image, 1, 1, juce::Colours::transparentBlack));
        EXPECT_TRUE (image_checks::pixelIs (image, image.getWidth() - 2, image.getHeight() - 2, juce::Colours::transparentBlack));

        box->showEditor();
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        EXPECT_EQ (box->getCurrentTextEditor()->getKeyboardType(), juce::TextInputTarget::decimalKeyboard);
        box->hideEditor (true);

        const auto popupFont = lnf.getSliderPopupFont (slider);
        EXPECT_FLOAT_EQ (popupFont.getHeight(), 12.0f * scale);
        EXPECT_TRUE (popupFont.isBold());
        EXPECT_EQ (popupFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (lnf.getSliderPopupPlacement (slider), 13);
        slider.setLookAndFeel (nullptr);
        TeskLookAndFeel::fontScale = 1.0f;
    }
}

//==============================================================================
namespace
{
/** A window with a pan slider that shows its value popup in the window while dragged. */
class PanSliderInAWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TeskLookAndFeel::fontScale = 1.25f;
        lnf = std::make_unique<TeskPanSliderLookAndFeel> (12.0f);

        slider.setLookAndFeel (lnf.get());
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (-1.0, 1.0);
        slider.setPopupDisplayEnabled (true, false, &window);
        window.setSize (240, 120);
        window.addAndMakeVisible (slider);
        slider.setBounds (20, 60, 200, 30);
        ASSERT_TRUE (x11_input::showAndFocus (window));
    }

    void TearDown() override
    {
        // The release reaches the framework before the window goes, so that it does not take the
        // button as still held afterwards.
        x11_input::xdotool ({ "mouseup", "1" });
        pumpUntil ([] { return ! juce::Desktop::getInstance().getMainMouseSource().isDragging(); }, 3000);
        window.removeFromDesktop();
        slider.setLookAndFeel (nullptr);
        TeskLookAndFeel::fontScale = 1.0f;
    }

    std::unique_ptr<TeskPanSliderLookAndFeel> lnf;
    juce::Component window;
    juce::Slider slider;
};
} // namespace

TEST_F (PanSliderInAWindow, TheValuePopupShowsLightBoldTextWhileDragging)
{
    // Moving in from elsewhere first, so the window sees the pointer arrive even when it was
    // already at the press point.
    ASSERT_TRUE (x11_input::moveTo (window, { 5, 5 }));
    ASSERT_TRUE (x11_input::moveTo (slider, { 100, 15 }));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (pumpUntil ([this] { return slider.getCurrentPopupDisplay() != nullptr; }, 3000));
    ASSERT_TRUE (x11_input::moveTo (slider, { 150, 15 }));
    pumpMessages (100);

    auto* popup = slider.getCurrentPopupDisplay();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &window);
    EXPECT_LT (popup->getBounds().getCentreY(), slider.getY()) << "above the slider, never below";

    // The bubble's own paint (painting the whole component would go through its shadow's image).
    const auto painted = drawInto (popup->getWidth(), popup->getHeight(), [&] (juce::Graphics& g) { popup->paint (g); });
    ASSERT_FALSE (painted.calls->drawnGlyphs.empty());
    for (const auto& glyph : painted.calls->drawnGlyphs)
    {
        EXPECT_FLOAT_EQ (glyph.fontHeight, 15.0f);
        EXPECT_EQ (glyph.colour.getARGB(), 0xeeccccccu);
    }
}
