// The look-and-feel's drawing of controls: where a text button's text goes (indents by size,
// text share and connected edges) and in which colour, toggles and their tick box, image
// buttons' background, overlays and text by style, tree-view boxes, file rows by width and
// kind, the go-up button and the browser's layout, bubbles, popup menus and the combo box's
// menu options, labels, tooltips and call-out boxes.
#include "TeskDrawableButton.h"
#include "TeskLookAndFeel.h"
#include "TeskTextButton.h"

#include "image_checks.h"
#include "painting.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using painting::drawInto;
using painting::fittedTextOrigins;
using painting::glyphOrigins;
using painting::sameOrigins;
using Fill = RecordingGraphics::Fill;
using Rect = juce::Rectangle<float>;
using Just = juce::Justification;

// Wider than the areas the cases give it, so the fitting rules (line count, smallest horizontal
// scale) affect where the glyphs land. A two-letter text would fit anyway and leave those
// arguments untested.
const juce::String longText ("A label far too long for the space it is given here");

/** Restores the font scale after each case. */
class ControlDrawing : public ::testing::Test
{
protected:
    // fontScale is static and so shared by the whole test program. The fixture resets it even when
    // an ASSERT leaves the body early; otherwise a 1.25 set in one case would change the font
    // heights expected in the next.
    void TearDown() override { TeskLookAndFeel::fontScale = 1.0f; }
};

/** The look-and-feel with square labels. */
struct SquareLabelLookAndFeel : TeskLookAndFeel
{
    // A radius of zero selects the square branch of label drawing: the background is then recorded
    // as a plain rect and the outline as a rectList, where the default radius gives paths.
    SquareLabelLookAndFeel() : TeskLookAndFeel (false) { labelCornerRadius = 0.0f; }
};

/** The fills of one kind and colour. */
std::vector<Fill> fillsOf (const RecordingGraphics& calls, Fill::Kind kind, juce::Colour colour)
{
    // Keeps the drawing order and compares the colour exactly, alpha included. A fill in the right
    // place but with another alpha is therefore missed, and the caller's size check fails.
    std::vector<Fill> out;
    for (const auto& f : calls.fills)
        if (f.kind == kind && f.colour == colour)
            out.push_back (f);
    return out;
}

// Compares the four numbers separately and without aborting, so one run reports each wrong side
// together with both rectangles. Cases whose drawing involves paths or insets pass a wider
// tolerance.
void expectRect (Rect actual, Rect expected, float tolerance = 0.001f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << actual.toString() << " vs " << expected.toString();
}

// Counts exact colour matches. Compared with the expected number of glyphs, the count shows both
// that a text has its colour and that no other text shares it.
int glyphsIn (const RecordingGraphics& calls, juce::Colour colour)
{
    int n = 0;
    for (const auto& g : calls.drawnGlyphs)
        n += g.colour == colour ? 1 : 0;
    return n;
}
} // namespace

//==============================================================================
TEST_F (ControlDrawing, TextButtonTextSitsInsideIndentsSetByItsSizeTextShareAndConnectedEdges)
{
    // The same text is drawn through the framework's button and the program's own subclass,
    // because connected edges affect their indents differently. The look-and-feel is declared
    // first so that it outlives the buttons.
    TeskLookAndFeel lnf (false);
    juce::TextButton plain ("Go");
    TeskTextButton own ("Go");
    TeskTextButton tall ("Go");
    // A share of 0.95 of a height of 40 leaves 2 pixels, one above and one below the text, hence
    // the area { 5, 1, 90, 38 } in the last row.
    tall.setTextHeightRatio (0.95f);
    constexpr int left = juce::Button::ConnectedOnLeft, right = juce::Button::ConnectedOnRight;

    // text is the area the glyphs must be fitted into. For the own button, a free side is indented
    // by 5 and a joined one by 4: joined on the left gives x 4 and width 100 - 4 - 5 = 91, joined
    // on both sides width 92.
    struct Row { const char* what; juce::TextButton* button; int w, h, edges; juce::Rectangle<int> text; };
    const Row rows[] = {
        { "framework button 100 x 40", &plain, 100, 40, 0, { 5, 2, 90, 36 } },
        { "the same joined on both sides: the font's indent is the smaller", &plain, 100, 40, left | right, { 5, 2, 90, 36 } },
        { "own button 100 x 20", &own, 100, 20, 0, { 5, 2, 90, 16 } },
        { "own, joined on both sides", &own, 100, 20, left | right, { 4, 2, 92, 16 } },
        { "own, joined on the left", &own, 100, 20, left, { 4, 2, 91, 16 } },
        { "own, joined on the right", &own, 100, 20, right, { 5, 2, 91, 16 } },
        { "own, text share 0.95", &tall, 100, 40, 0, { 5, 1, 90, 38 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        r.button->setSize (r.w, r.h);
        r.button->setConnectedEdges (r.edges);
        // The expected text uses the font the look-and-feel itself chooses for this height, so the
        // comparison below is about placement and not about font size.
        const auto font = lnf.getTextButtonFont (*r.button, r.h);
        // Opposite corners pin down the whole area: topLeft depends on the left and top indents,
        // bottomRight on the right and bottom ones. Centred text alone would hide an error made
        // equally on both sides.
        for (auto justification : { Just::topLeft, Just::bottomRight })
        {
            const auto p = drawInto (r.w, r.h, [&] (juce::Graphics& g) {
                lnf.drawButtonTextWithAlignment (g, *r.button, false, false, justification);
            });
            EXPECT_TRUE (sameOrigins (glyphOrigins (*p.calls), fittedTextOrigins (font, "Go", r.text, justification, 2, 0.7f)));
        }
        // drawButtonText centres; a long text is squeezed to the same width.
        r.button->setButtonText (longText);
        // Highlighted and down are both passed as true here, against false above, so the area must
        // also hold for a button being pressed.
        const auto p = drawInto (r.w, r.h, [&] (juce::Graphics& g) { lnf.drawButtonText (g, *r.button, true, true); });
        EXPECT_TRUE (sameOrigins (glyphOrigins (*p.calls), fittedTextOrigins (font, longText, r.text, Just::centred, 2, 0.7f)));
        // Several rows share one button object, so the short text has to be put back before the
        // next row draws.
        r.button->setButtonText ("Go");
    }
}

TEST_F (ControlDrawing, TextButtonTextTakesTheColourOfItsToggleStateAndHalfItsAlphaWhenDisabled)
{
    // The button has no look-and-feel of its own and finds the one set on its parent. The parent
    // is also what gets disabled, since a component counts as enabled only while its parents are.
    TeskLookAndFeel lnf (false);
    juce::Component parent;
    juce::TextButton button ("Go");
    parent.setLookAndFeel (&lnf);
    parent.addAndMakeVisible (button);
    button.setSize (80, 30);
    // The colours already carry an alpha of 0xdd. Disabling must multiply that alpha by a half,
    // not replace it with 0x80, which is why the rows use withMultipliedAlpha.
    const juce::Colour off (0xdde9e9e9), on (0xddcccccc);

    struct Row { bool toggled, parentEnabled; juce::Colour colour; };
    const Row rows[] = {
        { false, true, off },
        { true, true, on },
        { false, false, off.withMultipliedAlpha (0.5f) },   // disabled through its parent
        { true, false, on.withMultipliedAlpha (0.5f) },
    };
    for (const auto& r : rows)
    {
        // The state is set without telling listeners, since drawing reads just the state.
        button.setToggleState (r.toggled, juce::dontSendNotification);
        parent.setEnabled (r.parentEnabled);
        const auto p = drawInto (80, 30, [&] (juce::Graphics& g) { lnf.drawButtonText (g, button, false, false); });
        // Without this check the loop below would pass when no text was drawn at all.
        ASSERT_FALSE (p.calls->drawnGlyphs.empty());
        for (const auto& glyph : p.calls->drawnGlyphs)
            EXPECT_EQ (glyph.colour, r.colour) << r.toggled << r.parentEnabled;
    }
}

TEST_F (ControlDrawing, AVariantsFontAndAlignmentApplyThroughTheVirtualSlots)
{
    // Overrides both virtual functions on the path of drawButtonText: the font is replaced
    // outright, while the alignment call is recorded and then passed on to the base class so that
    // glyphs are still drawn.
    struct Variant : TeskLookAndFeel
    {
        Variant() : TeskLookAndFeel (false) {}
        juce::Font getTextButtonFont (juce::TextButton&, int) override { return juce::Font (11.0f); }
        void drawButtonTextWithAlignment (juce::Graphics& g, juce::TextButton& b, bool hi, bool down, juce::Justification j) override
        {
            justifications.push_back (j.getFlags());
            TeskLookAndFeel::drawButtonTextWithAlignment (g, b, hi, down, j);
        }
        std::vector<int> justifications;
    } lnf;
    juce::TextButton button ("Go");
    button.setSize (100, 40);
    const auto p = drawInto (100, 40, [&] (juce::Graphics& g) { lnf.drawButtonText (g, button, false, false); });
    // 36 is the flag value of Justification::centred, horizontallyCentred (4) plus
    // verticallyCentred (32). A vector of one element also proves that drawButtonText goes through
    // the override exactly once.
    EXPECT_EQ (lnf.justifications, std::vector<int> { 36 });
    ASSERT_FALSE (p.calls->drawnGlyphs.empty());
    // The height of 11 can come only from the override, so the base class's drawing code must ask
    // for the font virtually instead of working it out from the button's height.
    EXPECT_FLOAT_EQ (p.calls->drawnGlyphs.front().fontHeight, 11.0f);
}

//==============================================================================
TEST_F (ControlDrawing, AToggleDrawsItsTickBoxAndTextScaledAndDimsWhenDisabled)
{
    // A scale other than 1 shows that the tick box grows along with the text, since its size is
    // derived from the scaled font size.
    TeskLookAndFeel::fontScale = 1.25f;
    TeskLookAndFeel lnf (false);
    juce::ToggleButton toggle ("Loop");
    toggle.setLookAndFeel (&lnf);
    toggle.setSize (120, 20);

    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled);
        toggle.setEnabled (enabled);
        const auto p = drawInto (120, 20, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, toggle, false, false); });

        // fontSize min(15, 15) x 1.25 = 18.75, tick box 20.625: taller than the button.
        const auto box = fillsOf (*p.calls, Fill::Kind::rectList, juce::Colour (0xb2808080));
        // The box is looked up by one fixed colour in both passes, so it must be found unchanged
        // when the toggle is disabled.
        ASSERT_EQ (box.size(), 1u);
        // The box is 18.75 x 1.1 = 20.625 wide and centred in the height of 20, so its top is (20
        // - 20.625) / 2 = -0.3125, slightly above the button.
        expectRect (box[0].area, { 4.0f, -0.3125f, 20.625f, 20.625f }, 1.0e-4f);

        const auto font = juce::Font (18.75f);
        // The text starts at 30, the box's width cut to 20 plus 10, and is 88 wide, ending at 118,
        // 2 short of the right edge. A minimum scale of zero leaves the squeezing to the
        // framework's default.
        EXPECT_TRUE (sameOrigins (glyphOrigins (*p.calls), fittedTextOrigins (font, "Loop", { 30, 0, 120 - 20 - 12, 20 },
                                                                              Just::centredLeft, 10, 0.0f)));
        for (const auto& glyph : p.calls->drawnGlyphs)
        {
            EXPECT_FLOAT_EQ (glyph.fontHeight, 18.75f);
            EXPECT_EQ (glyph.colour, juce::Colour (0xddcccccc));
            // Dimming goes through the opacity of the graphics context while the glyph colour
            // stays the same. Text buttons do it the other way, by changing the colour's alpha.
            EXPECT_FLOAT_EQ (glyph.opacity, enabled ? 1.0f : 0.5f);
        }
    }
}

TEST_F (ControlDrawing, TheTickIsStrokedThroughTheBoxAndGreyWhenDisabled)
{
    // The enabled state under test is the argument given to drawTickBox. The toggle itself stays
    // enabled throughout, so grey has to follow from the argument.
    TeskLookAndFeel lnf (false);
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&lnf);
    const juce::Colour tick (0xff66ccff), grey (0xff808080);

    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled);
        // Box 18 x 18 at the origin: the tick runs (5, 7) - (8, 13) - (14, 1).
        const auto p = drawInto (24, 24, [&] (juce::Graphics& g) {
            lnf.drawTickBox (g, toggle, 0.0f, 0.0f, 18.0f, 18.0f, true, enabled, false, false);
        });
        const auto colour = enabled ? tick : grey;
        // The samples lie close to the centre line: halfway down pixel row 10 the first stroke is
        // at x = 5 + 3 x 3.5 / 6 = 6.75, inside pixel 6. The tolerance of 40 allows for the
        // softened edges of a thin stroke.
        EXPECT_TRUE (image_checks::pixelIs (p.image, 6, 10, colour, 40)) << "on the first stroke";
        EXPECT_TRUE (image_checks::pixelIs (p.image, 8, 12, colour, 40)) << "at the corner";
        EXPECT_TRUE (image_checks::pixelIs (p.image, 11, 6, colour, 40)) << "on the second stroke";
        EXPECT_TRUE (image_checks::pixelIs (p.image, 4, 12, juce::Colours::transparentBlack)) << "left of the tick";
        EXPECT_TRUE (image_checks::pixelIs (p.image, 13, 12, juce::Colours::transparentBlack)) << "right of the tick";
        // The second stroke ends at (14, 1). A square or rounded cap would carry it on towards
        // this pixel.
        EXPECT_TRUE (image_checks::pixelIs (p.image, 15, 1, juce::Colours::transparentBlack)) << "past its butt end";
    }

    const auto unticked = drawInto (24, 24, [&] (juce::Graphics& g) {
        lnf.drawTickBox (g, toggle, 0.0f, 0.0f, 18.0f, 18.0f, false, true, false, false);
    });
    // A single fill means that the tick adds nothing when the ticked argument is false.
    EXPECT_EQ (unticked.calls->fills.size(), 1u) << "the box only";
    // A box wider than high is a square centred in the height.
    const auto wide = drawInto (40, 40, [&] (juce::Graphics& g) {
        lnf.drawTickBox (g, toggle, 2.0f, 3.0f, 10.0f, 30.0f, false, true, false, false);
    });
    ASSERT_EQ (wide.calls->fills.size(), 1u);
    // The side is the width, 10, and the top is 3 + (30 - 10) / 2 = 13; x stays at the 2 passed
    // in.
    expectRect (wide.calls->fills[0].area, { 2.0f, 13.0f, 10.0f, 10.0f });
}

//==============================================================================
TEST_F (ControlDrawing, AnImageButtonOnItsBackgroundGetsBackgroundAndOverlayOnly)
{
    // The button is given a text on purpose, so that finding no glyphs proves the style suppresses
    // it.
    TeskLookAndFeel lnf (false);
    TeskDrawableButton button ("b", TeskDrawableButton::ImageOnButtonBackground);
    button.setButtonText ("Text");
    button.setSize (60, 40);
    const auto p = drawInto (60, 40, [&] (juce::Graphics& g) { lnf.drawDrawableButton (g, button, true, false); });
    // The order matters: the background covers the full bounds first and the translucent overlay
    // for the highlighted state goes on top, where it tints the background instead of being hidden
    // by it.
    ASSERT_EQ (p.calls->fills.size(), 2u);
    EXPECT_EQ (p.calls->fills[1].colour, juce::Colour (0x14cccccc));
    expectRect (p.calls->fills[0].area, { 0.0f, 0.0f, 60.0f, 40.0f });
    EXPECT_EQ (p.calls->glyphs, 0);
}

TEST_F (ControlDrawing, ImageButtonTextGoesWhereItsStyleSaysAtItsStylesHeight)
{
    TeskLookAndFeel lnf (false);
    using S = TeskDrawableButton::Style;
    // textH is the font height before scaling, area the rectangle the text is fitted into, lines
    // the most lines allowed, and the last field the smallest horizontal scale, zero standing for
    // the framework's default.
    struct Row { const char* what; S style; float ratio; int w, h; int textH; juce::Rectangle<int> area; int lines; float scale; };
    // Above or below the image, the text is a fifth of the height, at most 14: 60 gives 12, 100 is
    // capped at 14. Beside the image it takes the share the image leaves: 120 x 0.25 = 30 wide,
    // ending 4 short of the right edge at 116, so x is 86. At a width of 40 that share would be
    // 10, and the minimum of 20 applies.
    const Row rows[] = {
        { "image above", S::ImageAboveTextLabel, 0.75f, 120, 60, 12, { 2, 47, 116, 12 }, 1, 0.0f },
        { "image above, 10 high", S::ImageAboveTextLabel, 0.75f, 120, 10, 2, { 2, 7, 116, 2 }, 1, 0.0f },
        { "image below", S::ImageBelowTextLabel, 0.75f, 120, 60, 12, { 2, 1, 116, 12 }, 1, 0.0f },
        { "image below, tall: at most 14", S::ImageBelowTextLabel, 0.75f, 120, 100, 14, { 2, 1, 116, 14 }, 1, 0.0f },
        { "image left", S::ImageLeftOfTextLabel, 0.75f, 120, 60, 14, { 86, 1, 30, 58 }, 2, 0.6f },
        { "image left, ratio 0.55", S::ImageLeftOfTextLabel, 0.55f, 120, 60, 14, { 62, 1, 54, 58 }, 2, 0.6f },
        { "image right", S::ImageRightOfTextLabel, 0.75f, 120, 60, 14, { 2, 1, 30, 58 }, 2, 0.6f },
        { "image right, narrow: at least 20 wide", S::ImageRightOfTextLabel, 0.75f, 40, 12, 10, { 2, 1, 20, 10 }, 2, 0.6f },
    };
    // The areas in the rows are the same for both scales: the font scale enlarges the letters but
    // must not move or resize the space reserved for them.
    for (float scale : { 1.0f, 1.25f })
    {
        TeskLookAndFeel::fontScale = scale;
        for (const auto& r : rows)
        {
            SCOPED_TRACE (juce::String (r.what) + " at scale " + juce::String (scale));
            // A new button for each row keeps the image ratio and style of one row out of the
            // next.
            TeskDrawableButton button ("b", r.style);
            button.setForegroundImageRatio (r.ratio);
            button.setButtonText (longText);
            button.setSize (r.w, r.h);
            const auto p = drawInto (r.w, r.h, [&] (juce::Graphics& g) { lnf.drawDrawableButton (g, button, false, false); });
            const auto font = juce::Font ((float) r.textH * scale);
            // The long text makes the last two arguments count. Text beside an image may wrap to
            // two lines and shrink to 0.6 of its width, text above or below it stays on one line.
            EXPECT_TRUE (sameOrigins (glyphOrigins (*p.calls), fittedTextOrigins (font, longText, r.area, Just::centred, r.lines, r.scale)));
        }
    }

    // A framework image button is drawn by its own style.
    TeskLookAndFeel::fontScale = 1.0f;
    // This is not the program's own subclass, so the drawing must also cope with a button that has
    // no adjustable image ratio. Its numbers follow the same rule as above: a fifth of 10 is 2,
    // placed at 10 - 2 - 1 = 7.
    juce::DrawableButton plain ("p", juce::DrawableButton::ImageAboveTextLabel);
    plain.setButtonText ("Up");
    plain.setSize (50, 10);
    const auto p = drawInto (50, 10, [&] (juce::Graphics& g) { lnf.drawDrawableButton (g, plain, false, false); });
    EXPECT_TRUE (sameOrigins (glyphOrigins (*p.calls), fittedTextOrigins (juce::Font (2.0f), "Up", { 2, 7, 46, 2 }, Just::centred, 1, 0.0f)));
    // The text is still "Up" for these two styles, so the absence of glyphs is due to the style
    // and not to an empty text.
    for (auto style : { juce::DrawableButton::ImageFitted, juce::DrawableButton::ImageStretched })
    {
        plain.setButtonStyle (style);
        const auto none = drawInto (50, 10, [&] (juce::Graphics& g) { lnf.drawDrawableButton (g, plain, false, false); });
        EXPECT_EQ (none.calls->glyphs, 0) << style;
    }
}

TEST_F (ControlDrawing, ImageButtonOverlaysComeFromTheLookAndFeelAndColoursFollowTheToggleState)
{
    // The over and down colours are set to red on the button itself, yet no row expects red:
    // overlays must come from the look-and-feel. The blue background, in contrast, is used while
    // the button is off, and the toggled background replaces it when on.
    TeskLookAndFeel lnf (false);
    juce::Component parent;
    TeskDrawableButton button ("b", TeskDrawableButton::ImageAboveTextLabel);
    parent.setLookAndFeel (&lnf);
    parent.addAndMakeVisible (button);
    button.setButtonText ("Text");
    button.setSize (80, 60);
    const juce::Colour red (0xffff0000), blue (0xff0000ff);
    button.setColour (TeskDrawableButton::overColourId, red);
    button.setColour (TeskDrawableButton::downColourId, red);
    button.setColour (juce::DrawableButton::backgroundColourId, blue);

    // fills lists the complete expected sequence, background first. Down wins over highlighted, so
    // both together give one overlay and not two, and down alone gives the same one. Disabling
    // reduces the text's alpha to 0.4 but leaves the background as it is.
    struct Row { bool highlighted, down, toggled, enabled; std::vector<juce::uint32> fills; juce::uint32 text; };
    const Row rows[] = {
        { false, false, false, true, { 0xff0000ff }, 0xffb9b9b9 },
        { true, false, false, true, { 0xff0000ff, 0x14cccccc }, 0xffb9b9b9 },
        { true, true, false, true, { 0xff0000ff, 0x4ccccccc }, 0xffb9b9b9 },
        { false, true, true, true, { 0xcc806699, 0x4ccccccc }, 0xffe9e9e9 },
        { false, false, true, false, { 0xcc806699 }, juce::Colour (0xffe9e9e9).withMultipliedAlpha (0.4f).getARGB() },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.highlighted << r.down << r.toggled << r.enabled);
        button.setToggleState (r.toggled, juce::dontSendNotification);
        parent.setEnabled (r.enabled);
        const auto p = drawInto (80, 60, [&] (juce::Graphics& g) { lnf.drawDrawableButton (g, button, r.highlighted, r.down); });
        // The colours are collected into one list and compared as a whole, so an extra, missing or
        // reordered fill fails the row.
        std::vector<juce::uint32> fills;
        for (const auto& f : p.calls->fills)
            fills.push_back (f.colour.getARGB());
        EXPECT_EQ (fills, r.fills);
        ASSERT_FALSE (p.calls->drawnGlyphs.empty());
        EXPECT_EQ (p.calls->drawnGlyphs.front().colour.getARGB(), r.text);
    }
}

//==============================================================================
TEST_F (ControlDrawing, TreeViewBoxesAreTrianglesPointingRightWhenClosedAndDownWhenOpen)
{
    // Red is passed as the background colour, while the expected fills are white at two strengths:
    // the argument has no influence on the triangle's colour.
    TeskLookAndFeel lnf (false);
    for (bool open : { false, true })
        for (bool over : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "open " << open << ", mouse over " << over);
            // Area 20 x 20 less 2 across and 5 down: a 10 x 10 triangle centred in (2, 5, 16, 10).
            const auto p = drawInto (20, 20, [&] (juce::Graphics& g) {
                lnf.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::red, open, over);
            });
            ASSERT_EQ (p.calls->fills.size(), 1u);
            // Both triangles have the same bounds, so this check alone cannot tell open from
            // closed; the pixel samples below do that.
            expectRect (p.calls->fills[0].area, { 5.0f, 5.0f, 10.0f, 10.0f });
            EXPECT_EQ (p.calls->fills[0].colour, juce::Colours::white.withAlpha ((juce::uint8) (over ? 0x80 : 0x4c)));
            // The threshold of 0x30 lies below the fainter of the two alphas, 0x4c, so a fully
            // covered pixel counts as filled with or without the mouse over it.
            const auto filled = [&] (int x, int y) { return p.image.getPixelAt (x, y).getAlpha() > 0x30; };
            // In the row of pixel 6 the downward triangle still spans about 5.75 to 14.25 and
            // covers x 13, while the rightward one has barely left its vertical side at x 5. The
            // sample at (6, 13) is the mirror image, and (7, 7) lies inside both.
            EXPECT_EQ (filled (13, 6), open) << "top right: only the downward triangle";
            EXPECT_EQ (filled (6, 13), ! open) << "bottom left: only the rightward triangle";
            EXPECT_TRUE (filled (7, 7));
        }
}

namespace
{
/** A file list to draw rows for (its folder is never read). */
struct FileList
{
    // The order of these members is needed: the contents list refers to the thread and the
    // component to the list, so they are built in this order and destroyed in reverse. The thread
    // is never started.
    juce::TimeSliceThread thread { "unused" };
    juce::DirectoryContentsList contents { nullptr, thread };
    juce::FileListComponent component { contents };
};
} // namespace

TEST_F (ControlDrawing, FileRowsShowSizeAndDateOnlyForFilesFromWidth451AndFoldersGetTheirImage)
{
    // Rows are drawn by direct calls with the texts passed in, so the file argument can stay
    // empty. The component serves as the source of the text colours.
    TeskLookAndFeel lnf (false);
    FileList list;
    list.component.setLookAndFeel (&lnf);
    const juce::Colour text (0xffe9e9e9), grey (0xff555555);
    juce::Image icon (juce::Image::ARGB, 16, 16, true);
    icon.clear (icon.getBounds(), juce::Colours::red);

    // textX and nameRight bound the name: 4 for files, 32 for folders, whose image takes the space
    // before it. columns tells whether size and date are expected as well. Widths 450 and 451 lie
    // on either side of the limit.
    struct Row { const char* what; int width; bool directory; juce::Image* icon; int textX; int nameRight; bool columns; };
    const Row rows[] = {
        { "file 450 wide", 450, false, nullptr, 4, 450, false },
        { "file 451 wide", 451, false, nullptr, 4, 316, true },
        { "file with an icon", 451, false, &icon, 4, 316, true },
        { "folder 451 wide", 451, true, nullptr, 32, 451, false },
        { "folder with an icon", 300, true, &icon, 32, 300, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const int h = 24;
        const auto p = drawInto (r.width, h, [&] (juce::Graphics& g) {
            lnf.drawFileBrowserRow (g, r.width, h, juce::File(), "name.wav", r.icon, "1.2 MB", "1 Jan 2026", r.directory,
                                    false, 0, list.component);
        });
        // The glyphs come in drawing order: name, then size, then date. The checks below cut the
        // list at the length of the name and rely on that order.
        const auto origins = glyphOrigins (*p.calls);
        const auto name = fittedTextOrigins (juce::Font (12.0f), "name.wav", { r.textX, 0, r.nameRight - r.textX, h },
                                             Just::centredLeft, 1, 0.0f);
        // Fatal, because the next line forms an iterator name.size() elements into origins, which
        // must not run past its end.
        ASSERT_GE (origins.size(), name.size());
        EXPECT_TRUE (sameOrigins ({ origins.begin(), origins.begin() + (long) name.size() }, name));
        // Equality means that the size and date do not use the name's colour.
        EXPECT_EQ (glyphsIn (*p.calls, text), (int) name.size());
        if (r.columns)
        {
            // Size into (316, 0, 37, h) and date into (361, 0, 82, h), both centred-right.
            auto expected = fittedTextOrigins (juce::Font (12.0f), "1.2 MB", { 316, 0, 37, h }, Just::centredRight, 1, 0.0f);
            // At width 451 the columns start at 0.7 and 0.8 of the width, rounded: 316 and 361.
            // Each stops 8 short of what follows, so the size is 361 - 8 - 316 = 37 wide and the
            // date 451 - 8 - 361 = 82.
            const auto date = fittedTextOrigins (juce::Font (12.0f), "1 Jan 2026", { 361, 0, 82, h }, Just::centredRight, 1, 0.0f);
            expected.insert (expected.end(), date.begin(), date.end());
            EXPECT_TRUE (sameOrigins ({ origins.begin() + (long) name.size(), origins.end() }, expected));
            EXPECT_EQ (glyphsIn (*p.calls, grey), (int) expected.size());
        }
        else
        {
            // Folder rows are given a size and date as well, and at 451 they are wide enough for
            // columns, so leaving them out depends on the kind of row too.
            EXPECT_EQ (origins.size(), name.size()) << "no size or date";
        }

        // The image alone, with the text drawn invisibly.
        list.component.setColour (juce::DirectoryContentsDisplayComponent::textColourId, juce::Colours::transparentBlack);
        const auto icons = drawInto (r.width, h, [&] (juce::Graphics& g) {
            lnf.drawFileBrowserRow (g, r.width, h, juce::File(), "name.wav", r.icon, "", "", r.directory, false, 0, list.component);
        });
        // The component is shared by the rows, so the override has to go before the next one
        // checks its text colour against the look-and-feel's.
        list.component.removeColour (juce::DirectoryContentsDisplayComponent::textColourId);
        // The region runs from x 2 to 30, left of a folder's name at 32. A file's name starts at
        // 4, inside the region, which is why it had to be made invisible before counting.
        const int iconPixels = image_checks::countPixels (icons.image, { 2, 2, 28, h - 4 },
                                                          [] (juce::Colour c) { return c.getAlpha() > 0; });
        // This also covers the file row that is given an icon: the image must be ignored there.
        EXPECT_EQ (iconPixels > 0, r.directory) << "only folders get an image";
        if (r.directory && r.icon != nullptr)
            EXPECT_TRUE (image_checks::pixelIs (icons.image, 16, 12, juce::Colours::red)) << "the icon given, centred";
        // Without an icon the folder still gets an image, the look-and-feel's own, so the pixel
        // must not have the red of the test icon.
        if (r.directory && r.icon == nullptr)
            EXPECT_FALSE (image_checks::near (icons.image.getPixelAt (16, 12), juce::Colours::red));
    }
}

TEST_F (ControlDrawing, ASelectedFileRowIsFilledWithTheListsHighlightAndKeepsItsTextColour)
{
    // The colours are set on the list component itself, so they must take precedence over those of
    // the look-and-feel.
    TeskLookAndFeel lnf (false);
    FileList list;
    const juce::Colour highlight (0xff123456), text (0xff654321);
    list.component.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, highlight);
    list.component.setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
    for (bool selected : { false, true })
    {
        const auto p = drawInto (200, 20, [&] (juce::Graphics& g) {
            lnf.drawFileBrowserRow (g, 200, 20, juce::File(), "a", nullptr, "", "", false, selected, 0, list.component);
        });
        EXPECT_EQ (p.calls->rectsFilledWith (highlight).size(), selected ? 1u : 0u);
        // The one-letter name gives one glyph, which allows the direct access to element 0 below.
        ASSERT_EQ (p.calls->drawnGlyphs.size(), 1u);
        EXPECT_EQ (p.calls->drawnGlyphs[0].colour, text) << selected;
    }
}

TEST_F (ControlDrawing, TheGoUpButtonAndTheBrowserLayout)
{
    TeskLookAndFeel lnf (false);
    // The function returns a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr. The casts below only borrow: the button belongs to up and the arrow to the
    // button.
    std::unique_ptr<juce::Button> up (lnf.createFileBrowserGoUpButton());
    auto* drawable = dynamic_cast<juce::DrawableButton*> (up.get());
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (drawable->getName(), "up");
    EXPECT_EQ (drawable->getStyle(), juce::DrawableButton::ImageOnButtonBackground);
    auto* arrow = dynamic_cast<juce::DrawablePath*> (drawable->getNormalImage());
    ASSERT_NE (arrow, nullptr);
    EXPECT_EQ (arrow->getFill().colour, juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    // The path is defined in a 100 x 100 space of its own. What counts is its proportions, as the
    // button fits the image into the space it has.
    expectRect (arrow->getPath().getBounds(), { 0.0f, 0.0f, 100.0f, 100.0f });

    // Only the browser's size matters for the layout. The parts being placed are the test's own
    // objects, passed in one by one, so their bounds can be read back directly.
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        juce::File::getSpecialLocation (juce::File::tempDirectory), nullptr, nullptr);
    browser.setSize (400, 300);
    FileList list;
    juce::ComboBox path;
    juce::TextEditor name;
    juce::Component previewArea;
    // The smallest possible preview: the framework's class is abstract, and the layout needs just
    // a component to place.
    struct Preview : juce::FilePreviewComponent
    {
        void selectedFileChanged (const juce::File&) override {}
    } preview;

    // Margins of 8 leave 400 - 16 = 384 across. The preview takes a third, 128, from x 264 and the
    // full height; with a gap of 4 the rest has 252. The path box gives up 50 for the button and 6
    // for a gap: 196. The list ends at 270, leaving room for the name field, which starts 50
    // further in.
    lnf.layoutFileBrowserComponent (browser, &list.component, &preview, &path, &name, up.get());
    EXPECT_EQ (preview.getBounds(), juce::Rectangle<int> (264, 0, 128, 300));
    EXPECT_EQ (path.getBounds(), juce::Rectangle<int> (8, 4, 196, 22));
    EXPECT_EQ (up->getBounds(), juce::Rectangle<int> (210, 4, 50, 22));
    EXPECT_EQ (list.component.getBounds(), juce::Rectangle<int> (8, 30, 252, 240));
    EXPECT_EQ (name.getBounds(), juce::Rectangle<int> (58, 274, 202, 22));

    // Without a preview the other parts get the full 384: the path box is 384 - 56 = 328 wide.
    // Repeating the call on the same objects also shows that the result depends on the browser's
    // size and not on earlier bounds.
    lnf.layoutFileBrowserComponent (browser, &list.component, nullptr, &path, &name, up.get());
    EXPECT_EQ (path.getBounds(), juce::Rectangle<int> (8, 4, 328, 22));
    EXPECT_EQ (up->getBounds(), juce::Rectangle<int> (342, 4, 50, 22));
    EXPECT_EQ (list.component.getBounds(), juce::Rectangle<int> (8, 30, 384, 240));
    EXPECT_EQ (name.getBounds(), juce::Rectangle<int> (58, 274, 334, 22));
}

//==============================================================================
TEST_F (ControlDrawing, BubblesMenusAndTheComboBoxsMenuOptions)
{
    TeskLookAndFeel lnf (false);
    // Both functions are pure virtual in the framework. The case calls drawBubble directly with
    // its own body and tip, so the content size of 10 plays no part in the expected numbers.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize (int& w, int& h) override { w = h = 10; }
        void paintContent (juce::Graphics&, int, int) override {}
    } bubble;
    const juce::Colour fill (0xff102030), edge (0xff405060);
    bubble.setColour (juce::BubbleComponent::backgroundColourId, fill);
    bubble.setColour (juce::BubbleComponent::outlineColourId, edge);
    const auto b = drawInto (100, 100, [&] (juce::Graphics& g) {
        lnf.drawBubble (g, bubble, { 50.0f, 95.0f }, { 0.0f, 0.0f, 100.0f, 80.0f });
    });
    // The fill must come before the outline, or it would cover the inner half of the edge.
    ASSERT_EQ (b.calls->fills.size(), 2u);
    EXPECT_EQ (b.calls->fills[0].colour, fill);
    EXPECT_EQ (b.calls->fills[1].colour, edge);
    EXPECT_NEAR (b.calls->fills[0].area.getBottom(), 95.0f, 0.6f) << "the arrow reaches the tip";
    EXPECT_NEAR (b.calls->fills[0].area.getX(), 0.5f, 0.01f);
    // The arrow's base reaches at most 10 to each side of the tip (a fifth of this body would be
    // 16): 6.5 below the body it is less than 6 from the middle.
    EXPECT_TRUE (image_checks::pixelIs (b.image, 53, 86, fill, 8));
    // At this row the arrow has 8.5 of its 15 pixels of height left, so a half base of 10 has
    // shrunk to about 5.7. A half base of 16 would still reach about 9 and cover both this pixel
    // and the one at 42, each 7.5 from the middle.
    EXPECT_TRUE (image_checks::pixelIs (b.image, 57, 86, juce::Colours::transparentBlack));
    EXPECT_TRUE (image_checks::pixelIs (b.image, 42, 86, juce::Colours::transparentBlack));

    const auto menu = drawInto (60, 40, [&] (juce::Graphics& g) { lnf.drawPopupMenuBackground (g, 60, 40); });
    // One fill in total, and it spans the whole menu: no border or pattern is drawn on top.
    ASSERT_EQ (menu.calls->fills.size(), 1u);
    EXPECT_EQ (menu.calls->rectsFilledWith (juce::Colour (0xff333333)), std::vector<Rect> { Rect (0, 0, 60, 40) });

    juce::ComboBox combo;
    // The item ids differ from the positions in the list, so an index returned in place of an id
    // would be noticed.
    combo.addItem ("one", 4);
    combo.addItem ("two", 7);
    combo.setSelectedId (7, juce::dontSendNotification);
    combo.setSize (140, 24);
    juce::Label label;
    label.setSize (120, 19);
    const auto options = lnf.getOptionsForComboBoxPopupMenu (combo, label);
    EXPECT_EQ (options.getTargetComponent(), &combo);
    // The selected item is scrolled into view, yet the next check wants it not to be highlighted
    // in advance. The two options are separate, and setting one does not set the other.
    EXPECT_EQ (options.getItemThatMustBeVisible(), 7);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 0) << "no item is selected up front";
    EXPECT_EQ (options.getMinimumWidth(), 140);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    // The item height is the label's 19 and not the combo box's 24, while the minimum width above
    // is the combo box's 140 and not the label's 120.
    EXPECT_EQ (options.getStandardItemHeight(), 19);
}

//==============================================================================
TEST_F (ControlDrawing, LabelsFillAndOutlineByTheirColoursAndCornerRadius)
{
    // Both look-and-feels are declared outside the loop, so they outlive the labels created in it
    // that point to them.
    TeskLookAndFeel rounded (false);
    SquareLabelLookAndFeel square;
    const juce::Colour red (0xffff0000), green (0xff00ff00), text (0xffcccccc);

    struct Row { const char* what; TeskLookAndFeel* lnf; juce::Colour background, outline; bool enabled;
                 // The three lists run in parallel, one entry for each expected fill in drawing
                 // order. Empty lists mean that nothing but the text may be drawn.
                 std::vector<Fill::Kind> kinds; std::vector<juce::Colour> colours; std::vector<Rect> areas; };
    // The rounded shapes are inset: the background by 1 on each side (80 - 2 = 78), the outline
    // path by half a pixel (79 x 19). The square ones use the full bounds. In the disabled row the
    // outline loses half its alpha and the background none.
    const Row rows[] = {
        { "transparent background, no outline", &rounded, juce::Colours::transparentBlack, juce::Colours::transparentBlack, true, {}, {}, {} },
        { "rounded background", &rounded, red, juce::Colours::transparentBlack, true, { Fill::Kind::path }, { red }, { { 1, 1, 78, 18 } } },
        { "square background", &square, red, juce::Colours::transparentBlack, true, { Fill::Kind::rect }, { red }, { { 0, 0, 80, 20 } } },
        { "rounded outline", &rounded, juce::Colours::transparentBlack, green, true, { Fill::Kind::path }, { green }, { { 0.5f, 0.5f, 79, 19 } } },
        { "square outline", &square, juce::Colours::transparentBlack, green, true, { Fill::Kind::rectList }, { green }, { { 0, 0, 80, 20 } } },
        { "disabled: outline at half alpha", &square, red, green, false, { Fill::Kind::rect, Fill::Kind::rectList },
          { red, green.withMultipliedAlpha (0.5f) }, { { 0, 0, 80, 20 }, { 0, 0, 80, 20 } } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        juce::Label label ({}, "Name");
        label.setLookAndFeel (r.lnf);
        label.setSize (80, 20);
        label.setColour (juce::Label::backgroundColourId, r.background);
        label.setColour (juce::Label::outlineColourId, r.outline);
        label.setEnabled (r.enabled);
        const auto p = drawInto (80, 20, [&] (juce::Graphics& g) { r.lnf->drawLabel (g, label); });
        // Fatal, because the loop below indexes the recorded fills by the expected count.
        ASSERT_EQ (p.calls->fills.size(), r.kinds.size());
        for (size_t i = 0; i < r.kinds.size(); ++i)
        {
            EXPECT_EQ (p.calls->fills[i].kind, r.kinds[i]) << i;
            EXPECT_EQ (p.calls->fills[i].colour, r.colours[i]) << i;
            expectRect (p.calls->fills[i].area, r.areas[i], 0.01f);
        }
        // The border is read from the label and not written out as numbers, so the check holds for
        // whatever border the label has.
        const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        EXPECT_TRUE (sameOrigins (glyphOrigins (*p.calls), fittedTextOrigins (label.getFont(), "Name", textArea, label.getJustificationType(),
                                                                              1, label.getMinimumHorizontalScale())));
        for (const auto& glyph : p.calls->drawnGlyphs)
            EXPECT_EQ (glyph.colour, text.withMultipliedAlpha (r.enabled ? 1.0f : 0.5f));
    }
}

TEST_F (ControlDrawing, ALabelBeingEditedDrawsNoTextAndWhenDisabledItsOutlineInItsBackground)
{
    // Colours are set on the label directly and the square variant is used, so the outline is
    // recorded as a rectList that is easy to tell from the background.
    SquareLabelLookAndFeel lnf;
    const juce::Colour red (0xffff0000), green (0xff00ff00);
    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled);
        juce::Label label ({}, "Name");
        label.setSize (80, 20);
        label.setColour (juce::Label::backgroundColourId, red);
        label.setColour (juce::Label::outlineColourId, green);
        label.setEditable (true);
        label.showEditor();
        // Stops the case if no editor was opened; the expectations below would otherwise be tested
        // on an ordinary label. The label is disabled afterwards, with the editor already showing.
        ASSERT_TRUE (label.isBeingEdited());
        label.setEnabled (enabled);
        const auto p = drawInto (80, 20, [&] (juce::Graphics& g) { lnf.drawLabel (g, label); });
        EXPECT_EQ (p.calls->glyphs, 0);
        // Two fills in both states: the outline is drawn even when disabled, and just its colour
        // changes.
        ASSERT_EQ (p.calls->fills.size(), 2u);
        EXPECT_EQ (p.calls->fills[1].kind, Fill::Kind::rectList);
        EXPECT_EQ (p.calls->fills[1].colour, enabled ? green : red);
        // Closes the editor and discards its contents before the label is destroyed at the end of
        // the pass.
        label.hideEditor (true);
    }
}

//==============================================================================
TEST_F (ControlDrawing, TooltipsAreDrawnAtAFixedBoldSizeOnTheirColours)
{
    // The scale is raised to show that it has no effect here: the glyphs below must still be 13
    // high and not 16.25.
    TeskLookAndFeel::fontScale = 1.25f;
    TeskLookAndFeel lnf (false);
    const auto p = drawInto (120, 30, [&] (juce::Graphics& g) { lnf.drawTooltip (g, "Mute", 120, 30); });
    // A lower bound, since just the first two fills are examined: the background and then the
    // outline, both across the full area.
    ASSERT_GE (p.calls->fills.size(), 2u);
    EXPECT_EQ (p.calls->fills[0].colour, juce::Colour (0xeeffff99));
    expectRect (p.calls->fills[0].area, { 0, 0, 120, 30 }, 0.01f);
    EXPECT_EQ (p.calls->fills[1].colour, lnf.findColour (juce::TooltipWindow::outlineColourId));
    expectRect (p.calls->fills[1].area, { 0, 0, 120, 30 }, 0.01f);
    ASSERT_EQ (p.calls->drawnGlyphs.size(), 4u);
    for (const auto& glyph : p.calls->drawnGlyphs)
    {
        EXPECT_FLOAT_EQ (glyph.fontHeight, 13.0f);
        EXPECT_EQ (glyph.colour, juce::Colour (0xee222222));
    }
    // Centred: the text's middle is the tooltip's.
    const auto first = p.calls->drawnGlyphs.front().origin.x;
    // Measured in the bold font on purpose, because a plain one has a different width and the
    // starting point is worked out from it.
    const float width = juce::Font (13.0f, juce::Font::bold).getStringWidthFloat ("Mute");
    EXPECT_NEAR (first, (120.0f - width) / 2.0f, 1.0f);
}

TEST_F (ControlDrawing, CallOutShadowsAreDrawnIntoTheCallersImageOnlyWhileItIsEmpty)
{
    TeskLookAndFeel lnf (false);
    juce::Component parent, content;
    parent.setSize (300, 300);
    content.setSize (100, 60);
    // With a parent given, the box becomes a child of it and needs no desktop window. It is
    // declared after parent and content because it refers to both, and so is destroyed before
    // them.
    juce::CallOutBox box (content, { 100, 100, 20, 20 }, &parent);
    juce::Path outline;
    // The path is placed relative to the box's actual size, 20 in from each side, which leaves the
    // margin in which the shadow can be seen.
    outline.addRoundedRectangle (20.0f, 20.0f, box.getWidth() - 40.0f, box.getHeight() - 40.0f, 6.0f);

    // An invalid image plays the part of an empty cache: the drawing function takes it by
    // reference and must leave a finished shadow image in it.
    juce::Image cached;
    const auto first = drawInto (box.getWidth(), box.getHeight(), [&] (juce::Graphics& g) {
        lnf.drawCallOutBoxBackground (box, g, outline, cached);
    });
    // Fatal, as the pixel and size checks below mean nothing for an image that was never created.
    ASSERT_TRUE (cached.isValid());
    EXPECT_EQ (cached.getBounds(), box.getLocalBounds());
    // The shadow lies below the path (offset 2 down) and fades out within about 8 pixels.
    const int belowX = box.getWidth() / 2, belowY = box.getHeight() - 20 + 2;
    EXPECT_GT (cached.getPixelAt (belowX, belowY).getAlpha(), 0x20);
    // This pixel is 15 below the path, beyond the offset of 2 plus the fade of 8, so it must be
    // fully transparent.
    EXPECT_EQ (cached.getPixelAt (belowX, box.getHeight() - 5).getAlpha(), 0);
    EXPECT_GT (first.image.getPixelAt (belowX, belowY).getAlpha(), 0x20) << "the image is drawn";
    // Drawing the shadow image is not recorded as a fill, which leaves the path's background and
    // its outline.
    ASSERT_EQ (first.calls->fills.size(), 2u);
    EXPECT_EQ (first.calls->fills[0].colour, juce::Colour (0xff1a1a1a));
    EXPECT_EQ (first.calls->fills[1].colour, juce::Colour (0xcc4c4c4c));

    // An image the caller already holds is drawn as it is.
    juce::Image mine (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    // A red mark in a corner the path does not reach, and otherwise transparent: it shows whether
    // this very image is drawn, without confusing it with a shadow.
    mine.clear ({ 0, 0, 10, 10 }, juce::Colours::red);
    const auto before = mine.getPixelAt (belowX, belowY);
    const auto second = drawInto (box.getWidth(), box.getHeight(), [&] (juce::Graphics& g) {
        lnf.drawCallOutBoxBackground (box, g, outline, mine);
    });
    EXPECT_EQ (mine.getPixelAt (belowX, belowY), before) << "no shadow drawn into it";
    EXPECT_TRUE (image_checks::pixelIs (second.image, 3, 3, juce::Colours::red));
    // The same point had a visible shadow in the first drawing. Here it stays empty, so no shadow
    // was drawn straight into the output either.
    EXPECT_EQ (second.image.getPixelAt (belowX, belowY).getAlpha(), 0);
}
