// The shaped text button: its paths for each shape and size (rounded rectangle, quarters, halves
// that join into one bowl or dome, the dome's own radius), clicks only inside the shape, the
// fill by state, the outline colour only from the button, and where its text goes.
#include "TeskLookAndFeel.h"
#include "TeskTextButton.h"

#include "image_checks.h"
#include "painting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using painting::glyphOrigins;
using painting::paintOf;
using painting::sameOrigins;
using Shape = TeskTextButton::ButtonShape;

const juce::Colour fillColour (0xff3060c0), outlineColour (0xffff0000);

/** Points along the path (curves flattened finely) that the predicate keeps. */
std::vector<juce::Point<float>> pointsOf (const juce::Path& path, const std::function<bool (juce::Point<float>)>& keep)
{
    // The ends of the flattened pieces lie on the curve itself, so they can be measured against an
    // exact circle. Both ends of each piece are taken, which means a point shared by two pieces
    // appears twice.
    std::vector<juce::Point<float>> out;
    juce::PathFlatteningIterator it (path, {}, 0.01f);
    while (it.next())
        for (auto p : { juce::Point<float> (it.x1, it.y1), juce::Point<float> (it.x2, it.y2) })
            if (keep (p))
                out.push_back (p);
    return out;
}

/** Whether every point lies on the circle, to a twentieth of a pixel. */
::testing::AssertionResult onCircle (const std::vector<juce::Point<float>>& points, juce::Point<float> centre, float radius)
{
    // Without a minimum, a path whose points were all filtered out would pass with nothing
    // checked.
    if (points.size() < 10)
        return ::testing::AssertionFailure() << "only " << points.size() << " points";
    for (auto p : points)
        if (std::abs (p.getDistanceFrom (centre) - radius) > 0.05f)
            return ::testing::AssertionFailure() << p.toString() << " is " << p.getDistanceFrom (centre) << " from the centre";
    return ::testing::AssertionSuccess();
}

/** Two buttons of one shape pair side by side, 50 x 25 each, opaque, outlined in red. */
struct Pair
{
    Pair (int leftShape, int rightShape)
    {
        // The buttons get no look-and-feel of their own and find this one through their parent.
        parent.setLookAndFeel (&lnf);
        parent.setSize (100, 25);
        for (auto* b : { &left, &right })
        {
            b->setColour (juce::TextButton::buttonColourId, fillColour);
            b->setColour (TeskTextButton::outlineColourId, outlineColour);
            parent.addAndMakeVisible (*b);
        }
        // The shapes are set before the bounds because the paths are built when a button is
        // resized. The halves meet at x = 50 with no gap.
        left.setButtonShape (leftShape);
        right.setButtonShape (rightShape);
        left.setBounds (0, 0, 50, 25);
        right.setBounds (50, 0, 50, 25);
    }

    // Members are destroyed in reverse order: the buttons first, then the parent that holds them
    // without owning them, and last the look-and-feel they all draw with.
    TeskLookAndFeel lnf { false };
    juce::Component parent;
    TeskTextButton left, right;
};

// Loose enough for antialiased edges, yet out of reach of the fill, whose red is 0x30. An even mix
// of outline and fill has a red of about 0x97 and still counts.
bool reddish (juce::Colour c) { return c.getRed() > 0x90 && c.getAlpha() > 0x80; }
} // namespace

TEST (TeskTextButton, NormalIsARoundedRectangleHalfAPixelInAndOtherShapeValuesAreNormal)
{
    for (int shape : { 0, 13, -1 })
    {
        TeskTextButton button;
        button.setButtonShape (shape);
        button.setSize (100, 30);
        juce::Path expected;
        // The half-pixel inset lets a one-pixel stroke centred on the path cover the outermost row
        // of pixels exactly. Path equality compares the elements themselves, so the expected path
        // has to be built by the same call.
        expected.addRoundedRectangle (0.5f, 0.5f, 99.0f, 29.0f, 6.0f);
        EXPECT_TRUE (button.getBackgroundPath() == expected) << shape;
        EXPECT_TRUE (button.getOutlinePath() == expected) << shape;
    }

    TeskTextButton button;
    button.setSize (100, 30);
    button.setCornerRadius (10.0f);
    EXPECT_FLOAT_EQ (button.getCornerRadius(), 10.0f);
    // With the radius of 6 still in the path, the corner's centre is (6.5, 6.5) and (3, 3) is
    // about 4.9 from it, inside. After resized() the centre is (10.5, 10.5) and the distance about
    // 10.6, just beyond the new radius of 10.
    EXPECT_TRUE (button.hitTest (3, 3)) << "the paths are those of the last resize";
    button.resized();
    EXPECT_FALSE (button.hitTest (3, 3)) << "outside the larger corner";
    EXPECT_TRUE (button.hitTest (50, 15));

    TeskTextButton empty;
    // A new component is already 0 x 0, so this causes no resized() call, and the paths must be
    // usable without one.
    empty.setSize (0, 0);
    EXPECT_TRUE (empty.getBackgroundPath().getBounds().isEmpty());
    EXPECT_FALSE (empty.hitTest (0, 0));
    const auto p = paintOf (empty);   // nothing to draw, nothing fails
    EXPECT_EQ (p.calls->glyphs, 0);
}

TEST (TeskTextButton, ClicksOutsideTheShapeFallThroughToWhatLiesBelow)
{
    juce::Component parent;
    parent.setSize (40, 40);
    // getComponentAt() finds nothing in an invisible component, so without this the rows inside
    // the shape would fail.
    parent.setVisible (true);
    TeskTextButton button;
    button.setButtonShape (Shape::QuarterBottomRight);
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 40, 40);

    // The curve passes (29.75, 29.75) at its middle.
    struct Row { int x, y; bool inside; };
    // The middle quoted above is that of a quadratic curve from (39.5, 0.5) to (0.5, 39.5) pulled
    // towards (39.5, 39.5): 39.5 / 4 + 39.5 / 2 + 0.5 / 4 = 29.75. Pixel (33, 31) lies a little
    // beyond it.
    for (const auto& r : { Row { 3, 3, true }, Row { 20, 20, true }, Row { 37, 3, true }, Row { 3, 37, true },
                           Row { 36, 36, false }, Row { 33, 31, false } })
    {
        EXPECT_EQ (button.hitTest (r.x, r.y), r.inside) << r.x << ", " << r.y;
        // Where the button refuses the point, the parent itself is found instead.
        EXPECT_EQ (parent.getComponentAt (r.x, r.y) == &button, r.inside) << r.x << ", " << r.y;
    }
}

TEST (TeskTextButton, ArcsTakeTheAutomaticRadiusOrTheOneSet)
{
    // A radius of 0 asks for the automatic one, the circle through the shape's ends. A half of
    // width w and height h gets h / 2 + w x w / (2 x h), and a full dome, whose ends are twice as
    // far apart for the same half, h / 2 + w x w / (8 x h). Domes keep their apex at y = 0, so the
    // centre's y equals the radius; bowls touch the bottom, so it is 25 - 62.5 = -37.5. A set
    // radius moves the centre the same way.
    struct Row { const char* what; int shape, w, h; float arcRadius; juce::Point<float> centre; float radius; };
    const Row rows[] = {
        { "half dome left: 25/2 + 2500/50", Shape::HalfDomeLeft, 50, 25, 0.0f, { 50.0f, 62.5f }, 62.5f },
        { "half dome right", Shape::HalfDomeRight, 50, 25, 0.0f, { 0.0f, 62.5f }, 62.5f },
        { "half bowl left", Shape::HalfBowlLeft, 50, 25, 0.0f, { 50.0f, -37.5f }, 62.5f },
        { "half bowl right", Shape::HalfBowlRight, 50, 25, 0.0f, { 0.0f, -37.5f }, 62.5f },
        { "dome: 10 + 10000/160", Shape::Dome, 100, 20, 0.0f, { 50.0f, 72.5f }, 72.5f },
        { "dome with its radius set", Shape::Dome, 100, 20, 100.0f, { 50.0f, 100.0f }, 100.0f },
        { "half dome left with its radius set", Shape::HalfDomeLeft, 50, 25, 80.0f, { 50.0f, 80.0f }, 80.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        TeskTextButton button;
        button.setButtonShape (r.shape);
        button.setArcRadius (r.arcRadius);
        button.setSize (r.w, r.h);
        // The arc's points: all but the half-pixel-inset straight edges.
        const float W = (float) r.w, H = (float) r.h;
        // The closing edges run half a pixel inside the button and are not on the circle, so their
        // points are left out. The few arc points that happen to cross those lines go with them,
        // which does no harm to the check.
        const auto onArc = [&] (juce::Point<float> p) {
            const bool onInsetEdge = std::abs (p.x - 0.5f) < 0.01f || std::abs (p.x - (W - 0.5f)) < 0.01f
                                  || std::abs (p.y - 0.5f) < 0.01f || std::abs (p.y - (H - 0.5f)) < 0.01f;
            return ! onInsetEdge;
        };
        EXPECT_TRUE (onCircle (pointsOf (button.getBackgroundPath(), onArc), r.centre, r.radius));
        EXPECT_TRUE (onCircle (pointsOf (button.getOutlinePath(), onArc), r.centre, r.radius));
    }

    // Narrower than high (but at least half as wide), the halves still run from corner to corner.
    for (int shape : { Shape::HalfBowlRight, Shape::HalfBowlLeft, Shape::HalfDomeRight, Shape::HalfDomeLeft })
    {
        TeskTextButton narrow;
        narrow.setButtonShape (shape);
        // Here the automatic radius is 20 + 900 / 80 = 31.25, less than the height of 40. The arc
        // must therefore turn through more than a quarter circle to reach the far corner, and the
        // full height shows that it does.
        narrow.setSize (30, 40);
        const auto area = narrow.getBackgroundPath().getBounds();
        EXPECT_NEAR (area.getY(), 0.0f, 0.01f) << shape;
        EXPECT_NEAR (area.getBottom(), 40.0f, 0.01f) << shape;
    }
    // A dome higher than half its width is more than half a circle, still over the top.
    TeskTextButton high;
    high.setButtonShape (Shape::Dome);
    // The radius is 10 + 400 / 160 = 12.5, which puts the centre 7.5 above the base. An arc taken
    // the short way round would miss the top, and the hit at (10, 2) would fail.
    high.setSize (20, 20);
    EXPECT_NEAR (high.getBackgroundPath().getBounds().getY(), 0.0f, 0.01f);
    EXPECT_TRUE (high.hitTest (10, 2));

    // The automatic half shapes run between corners: the left dome from the bottom-left
    // corner to the apex at the top-right.
    TeskTextButton dome;
    dome.setButtonShape (Shape::HalfDomeLeft);
    dome.setSize (50, 25);
    const auto bounds = dome.getBackgroundPath().getBounds();
    EXPECT_NEAR (bounds.getX(), 0.0f, 0.01f);
    EXPECT_NEAR (bounds.getY(), 0.0f, 0.01f);
    EXPECT_NEAR (bounds.getRight(), 50.0f, 0.01f);
    EXPECT_NEAR (bounds.getBottom(), 25.0f, 0.01f);
    // At y = 12 the point is 50.5 above the centre, so the arc is at x = 50 - sqrt(62.5 x 62.5 -
    // 50.5 x 50.5) = 13.18, between the two x values tested.
    EXPECT_TRUE (dome.hitTest (14, 12));
    EXPECT_FALSE (dome.hitTest (12, 12)) << "the arc passes x = 13.18 at y = 12";
}

TEST (TeskTextButton, TwoHalfDomesSideBySideMakeOneDomeMirroredAboutTheirSharedEdge)
{
    Pair pair (Shape::HalfDomeLeft, Shape::HalfDomeRight);
    const auto image = image_checks::snapshot (pair.parent);

    // Compared premultiplied, so that nearly transparent pixels count as little as they show;
    // the shared edge (each half strokes its own side of x = 50) and the base (the right half's
    // runs from its bottom-right corner, the left half's along the inset) aside.
    int worst = 0;
    // Column x is compared with 99 - x, its mirror image about x = 50. Stopping before x = 49 and
    // y = 24 leaves out the shared edge and the base.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 49; ++x)
        {
            const auto a = image.getPixelAt (x, y).getPixelARGB(), b = image.getPixelAt (99 - x, y).getPixelARGB();
            worst = std::max ({ worst, std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                                std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
        }
    // The limit of 40 out of 255 allows for antialiasing that differs slightly between the two
    // sides; a shifted or wrongly curved half would exceed it along the outline.
    EXPECT_LE (worst, 40) << "pixels differ from their mirror image by up to " << worst;

    const auto filled = [&] (int x, int y) { return image_checks::near (image.getPixelAt (x, y), fillColour, 8); };
    const auto empty = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha() == 0; };
    EXPECT_TRUE (filled (45, 3) && filled (54, 3)) << "under the apex";
    // At y = 2 the arc has only reached x = 34, so pixels this near the sides must be untouched.
    EXPECT_TRUE (empty (2, 2) && empty (97, 2)) << "outside the dome's shoulders";
    EXPECT_TRUE (filled (3, 22) && filled (96, 22)) << "the dome's feet, 100 apart";
    EXPECT_TRUE (empty (10, 12) && empty (89, 12));
    EXPECT_TRUE (filled (17, 12) && filled (82, 12));
    // The dome halves stroke the edge they share.
    EXPECT_TRUE (reddish (image.getPixelAt (49, 12)) || reddish (image.getPixelAt (50, 12)));
}

TEST (TeskTextButton, TwoHalfBowlsLeaveTheirSharedEdgeUnstroked)
{
    Pair pair (Shape::HalfBowlLeft, Shape::HalfBowlRight);
    const auto image = image_checks::snapshot (pair.parent);
    // The shared edge shows the fill (half covered, from the half-pixel insets), never the outline.
    for (int y : { 3, 8, 12, 20 })
        for (int x : { 49, 50 })
        {
            // getPixelAt() gives the colour with its alpha divided out, so a half-covered pixel
            // still shows the fill's red of 0x30, while outline there would push it past 0x40. The
            // alpha check rules out a gap between the halves.
            const auto c = image.getPixelAt (x, y);
            EXPECT_TRUE (c.getAlpha() > 0x60 && c.getRed() < 0x40) << x << ", " << y << ": " << c.toDisplayString (true);
        }
    EXPECT_TRUE (reddish (image.getPixelAt (25, 0)) && reddish (image.getPixelAt (75, 0))) << "the rim is stroked";
    // The bowl's curve is at about x = 25 when y = 20, so these pixels lie far outside it.
    EXPECT_TRUE (image.getPixelAt (3, 20).getAlpha() == 0 && image.getPixelAt (96, 20).getAlpha() == 0)
        << "outside the bowl's curve";
    EXPECT_TRUE (image_checks::near (image.getPixelAt (46, 22), fillColour, 8)) << "the bowl's bottom";
    EXPECT_TRUE (image_checks::near (image.getPixelAt (53, 22), fillColour, 8)) << "the bowl's bottom";
}

TEST (TeskTextButton, TheFillBrightensWhenHoveredAndMoreWhenHeldAndFollowsTheToggleState)
{
    TeskLookAndFeel lnf (false);
    TeskTextButton button;
    button.setLookAndFeel (&lnf);
    button.setSize (60, 24);
    const juce::Colour off (0xb2262626), on (0xcc806699);

    struct Row { juce::Button::ButtonState state; bool toggled; juce::Colour fill; };
    // The held factor replaces the hover factor and does not multiply with it. For the toggled
    // colour, brightness 0.6 x 1.8 = 1.08 goes past the top and is limited to 1, in the expected
    // value as in the button.
    const Row rows[] = {
        { juce::Button::buttonNormal, false, off },
        { juce::Button::buttonOver, false, off.withMultipliedBrightness (1.3f) },
        { juce::Button::buttonDown, false, off.withMultipliedBrightness (1.8f) },
        { juce::Button::buttonNormal, true, on },
        { juce::Button::buttonDown, true, on.withMultipliedBrightness (1.8f) },
    };
    for (const auto& r : rows)
    {
        button.setToggleState (r.toggled, juce::dontSendNotification);
        button.setState (r.state);
        const auto p = paintOf (button);
        // The fill is recorded first and the outline second, an order the outline test below
        // relies on as well.
        ASSERT_GE (p.calls->fills.size(), 2u);
        EXPECT_EQ (p.calls->fills[0].colour, r.fill) << r.state << r.toggled;
        EXPECT_EQ (p.calls->fills[0].kind, RecordingGraphics::Fill::Kind::path);
    }
}

TEST (TeskTextButton, TheOutlineColourComesOnlyFromTheButton)
{
    TeskLookAndFeel lnf (false);
    // findColour() would fall back to this green, so the button has to check whether the colour
    // was set on itself. If it was not, the default grey is drawn.
    lnf.setColour (TeskTextButton::outlineColourId, juce::Colours::green);
    TeskTextButton button;
    button.setLookAndFeel (&lnf);
    button.setSize (60, 24);
    // The bounds-checked at() throws if no outline was recorded, so the test fails instead of
    // reading past the end.
    EXPECT_EQ (paintOf (button).calls->fills.at (1).colour, juce::Colour (0x804c4c4c));
    button.setColour (TeskTextButton::outlineColourId, juce::Colours::orange);
    const auto p = paintOf (button);
    EXPECT_EQ (p.calls->fills.at (1).colour, juce::Colours::orange);
    EXPECT_TRUE (image_checks::pixelIs (p.image, 30, 0, juce::Colours::orange, 100)) << "a one-pixel edge";
}

TEST (TeskTextButton, TextIsPlacedByTheShapeOrTheButtonsJustification)
{
    TeskLookAndFeel lnf (false);
    // A look-and-feel without drawButtonTextWithAlignment, for which the button must fall back on
    // the framework's drawButtonText.
    juce::LookAndFeel_V4 other;
    struct Row { int shape; juce::Justification set; juce::Justification drawn; };
    // The top quarters push the text to one side whatever justification is set, as the topLeft row
    // shows. The normal shape and the bottom-left quarter use the button's own.
    const Row rows[] = {
        { Shape::QuarterTopRight, juce::Justification::centred, juce::Justification::centredLeft },
        { Shape::QuarterTopLeft, juce::Justification::centred, juce::Justification::centredRight },
        { Shape::QuarterTopLeft, juce::Justification::topLeft, juce::Justification::centredRight },
        { Shape::Normal, juce::Justification::topRight, juce::Justification::topRight },
        { Shape::Normal, juce::Justification::centred, juce::Justification::centred },
        { Shape::QuarterBottomLeft, juce::Justification::bottomLeft, juce::Justification::bottomLeft },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "shape " << r.shape << ", justification " << r.set.getFlags());
        TeskTextButton button ("Play");
        button.setLookAndFeel (&lnf);
        button.setButtonShape (r.shape);
        button.setTextJustification (r.set);
        button.setSize (120, 40);
        // The expected glyphs come from calling the look-and-feel directly with the justification
        // the row predicts, so the test depends on no font measurements. The two false arguments
        // match a button that is neither hovered nor held.
        const auto expected = painting::drawInto (120, 40, [&] (juce::Graphics& g) {
            lnf.drawButtonTextWithAlignment (g, button, false, false, r.drawn);
        });
        EXPECT_TRUE (sameOrigins (glyphOrigins (*paintOf (button).calls), glyphOrigins (*expected.calls)));

        // Another look-and-feel draws the text its own way.
        button.setLookAndFeel (&other);
        const auto own = painting::drawInto (120, 40, [&] (juce::Graphics& g) { other.drawButtonText (g, button, false, false); });
        EXPECT_TRUE (sameOrigins (glyphOrigins (*paintOf (button).calls), glyphOrigins (*own.calls)));
        button.setLookAndFeel (nullptr);
    }
}
