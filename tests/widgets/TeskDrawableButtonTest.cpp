// The image button: where its image goes in each style (halves rounding to even), the styles the
// framework lacks and what the framework is given for them, its background drawable, and the
// framework's painting of the image-on-background style through the button background.
#include "TeskDrawableButton.h"
#include "TeskLookAndFeel.h"

#include "image_checks.h"
#include "painting.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Style = TeskDrawableButton::Style;
using Rect = juce::Rectangle<float>;

/** A filled square from (0, 0) to (10, 10). */
std::unique_ptr<juce::DrawablePath> square (juce::Colour colour)
{
    // The shape is solid and its sides are equal, so a placement that keeps proportions leaves a
    // square in the middle of its area, while a stretching one covers the area completely. The
    // tests tell the two apart from bounds or single pixels.
    auto d = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    d->setPath (p);
    d->setFill (colour);
    return d;
}
} // namespace

TEST (TeskDrawableButton, TheImageBoundsFollowTheStyleTheEdgeIndentAndTheImageRatio)
{
    // On the button background the ratio is the share of each side left to the image, with half of
    // the rest going to each edge: 120 x (1 - 0.75) / 2 = 15 across and 40 x 0.25 / 2 = 5 down.
    // Left or right of text it sets the strip given up to the label instead: 100 x 0.25 = 25, so
    // of the 94 inside the indents 69 remain.
    struct Row { const char* what; Style style; int w, h, indent; float ratio; Rect expected; };
    // In the tiny row the ratio's share is 4 x 0.125 = 0.5, which rounds to 0, yet an indent of 1
    // is expected; that matches the edge indent of 3 held to 0.3 of the side, 1.2, cut to 1. Below
    // text a quarter of the height goes: 8.5 becomes 8, giving y = 3 + 8 = 11 and height 34 - 6 -
    // 8 = 20. At a height of 100 that quarter, 25, is held to 14.
    const Row rows[] = {
        { "on background: indents 15 across and 5 down", Style::ImageOnButtonBackground, 120, 40, 3, 0.75f, { 15, 5, 90, 30 } },
        { "on background: 12.5 rounds to 12", Style::ImageOnButtonBackground, 100, 40, 3, 0.75f, { 12, 5, 76, 30 } },
        { "on background, ratio 0.55", Style::ImageOnButtonBackground, 100, 40, 3, 0.55f, { 22, 9, 56, 22 } },
        { "on background, tiny", Style::ImageOnButtonBackground, 4, 4, 3, 0.75f, { 1, 1, 2, 2 } },
        { "stretched: the whole button", Style::ImageStretched, 100, 40, 3, 0.75f, { 0, 0, 100, 40 } },
        { "fitted", Style::ImageFitted, 100, 40, 3, 0.75f, { 3, 3, 94, 34 } },
        { "fitted: the indent at most 0.3 of each side", Style::ImageFitted, 50, 20, 20, 0.75f, { 15, 6, 20, 8 } },
        { "raw", Style::ImageRaw, 100, 40, 3, 0.75f, { 3, 3, 94, 34 } },
        { "original size on background: no trim", Style::ImageOnButtonBackgroundOriginalSize, 100, 40, 3, 0.75f, { 3, 3, 94, 34 } },
        { "above text: the bottom 8 cut", Style::ImageAboveTextLabel, 100, 40, 3, 0.75f, { 3, 3, 94, 26 } },
        { "above text: at most 14 cut", Style::ImageAboveTextLabel, 100, 100, 3, 0.75f, { 3, 3, 94, 80 } },
        { "below text: the top 10 cut", Style::ImageBelowTextLabel, 100, 40, 3, 0.75f, { 3, 13, 94, 24 } },
        { "below text: 8.5 rounds to 8", Style::ImageBelowTextLabel, 100, 34, 3, 0.75f, { 3, 11, 94, 20 } },
        { "below text: at most 14 cut", Style::ImageBelowTextLabel, 100, 100, 3, 0.75f, { 3, 17, 94, 80 } },
        { "left of text: the right quarter cut", Style::ImageLeftOfTextLabel, 100, 40, 3, 0.75f, { 3, 3, 69, 34 } },
        { "left of text, ratio 0.55", Style::ImageLeftOfTextLabel, 100, 40, 3, 0.55f, { 3, 3, 49, 34 } },
        { "right of text: the left quarter cut", Style::ImageRightOfTextLabel, 100, 40, 3, 0.75f, { 28, 3, 69, 34 } },
        { "right of text: 12.5 rounds to 12", Style::ImageRightOfTextLabel, 25, 40, 3, 0.5f, { 15, 3, 7, 34 } },
        { "empty button", Style::ImageAboveTextLabel, 0, 0, 3, 0.75f, { 0, 0, 0, 0 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        TeskDrawableButton button ("b", r.style);
        button.setEdgeIndent (r.indent);
        button.setForegroundImageRatio (r.ratio);
        button.setSize (r.w, r.h);
        // The floats can be compared exactly because the indents and cuts are rounded to whole
        // pixels first.
        EXPECT_EQ (button.getImageBounds(), r.expected);
    }
}

TEST (TeskDrawableButton, TheImageIsPlacedInItsBoundsAndPlacedAgainWhenTheRatioChanges)
{
    TeskDrawableButton button ("b", Style::ImageOnButtonBackground);
    button.setSize (120, 40);
    const auto image = square (juce::Colours::red);
    // The framework copies the drawables it is given, so the test keeps its own image and must
    // look at the button's copy through getCurrentImage().
    button.setImages (image.get());
    ASSERT_NE (button.getCurrentImage(), nullptr);
    // (15, 5, 90, 30): the square, centred, 30 on a side.
    EXPECT_EQ (button.getCurrentImage()->getBoundsInParent(), juce::Rectangle<int> (45, 5, 30, 30));
    // No resize follows, so the setter itself has to lay the image out again. At 0.5 the bounds
    // become (30, 10, 60, 20), and a square of 20 centred there starts at x = 30 + 20 = 50.
    button.setForegroundImageRatio (0.5f);
    EXPECT_FLOAT_EQ (button.getForegroundImageRatio(), 0.5f);
    EXPECT_EQ (button.getCurrentImage()->getBoundsInParent(), juce::Rectangle<int> (50, 10, 20, 20));
}

TEST (TeskDrawableButton, StylesTheFrameworkLacksAreKeptHereAndTheFrameworkGetsOneOfItsOwn)
{
    // Values 0 to 5 mean the same in both enums, so they pass straight through. For 6 to 8 the
    // framework is told ImageAboveTextLabel, and getTeskStyle() is the one that still tells them
    // apart.
    for (int s = 0; s <= 8; ++s)
    {
        SCOPED_TRACE (s);
        TeskDrawableButton button ("b", static_cast<Style> (s));
        EXPECT_EQ ((int) button.getTeskStyle(), s);
        const int framework = (int) button.getStyle();
        EXPECT_EQ (framework, s <= 5 ? s : (int) juce::DrawableButton::ImageAboveTextLabel);
    }

    TeskDrawableButton button ("b", juce::DrawableButton::ImageFitted);
    button.setButtonStyle (Style::ImageRightOfTextLabel);
    EXPECT_EQ (button.getTeskStyle(), Style::ImageRightOfTextLabel);
    // Right-of-text and below-text both reach the framework as ImageAboveTextLabel, so the
    // framework's style does not change here. The button has to record and lay out the new style
    // regardless.
    button.setButtonStyle (Style::ImageBelowTextLabel);
    EXPECT_EQ (button.getTeskStyle(), Style::ImageBelowTextLabel);
    button.setSize (100, 40);
    EXPECT_EQ (button.getImageBounds(), Rect (3, 13, 94, 24));

    // A style given through the framework's own setter wins.
    juce::DrawableButton& framework = button;
    // Through the base reference this is the framework's own non-virtual setter, so the button's
    // overload does not run. The below-text style kept from before must still give way, both in
    // the reported style and in the bounds.
    framework.setButtonStyle (juce::DrawableButton::ImageStretched);
    EXPECT_EQ (button.getTeskStyle(), Style::ImageStretched);
    EXPECT_EQ (button.getImageBounds(), Rect (0, 0, 100, 40));
}

TEST (TeskDrawableButton, TheBackgroundDrawableLiesUnderEverythingAndFillsTheButtonByItsPlacement)
{
    // Declared before the button so that it is destroyed after it; the button still refers to it
    // when the test ends.
    TeskLookAndFeel lnf (false);
    TeskDrawableButton button ("b", Style::ImageFitted);
    button.setLookAndFeel (&lnf);
    button.setSize (100, 40);
    // Half transparent, so that a drawable underneath shows through and the order of the two
    // layers can be read from the mixed colour.
    const juce::Colour blue (0x800000ff);
    button.setColour (juce::DrawableButton::backgroundColourId, blue);
    EXPECT_EQ (button.getBackgroundImagePlacement().getFlags(), juce::RectanglePlacement::stretchToFit);
    button.setBackgroundImage (square (juce::Colours::red));
    ASSERT_NE (button.getBackgroundImage(), nullptr);

    auto image = image_checks::snapshot (button);
    EXPECT_TRUE (image_checks::pixelIs (image, 0, 0, juce::Colours::red)) << "outside the rounded background: the drawable";
    EXPECT_TRUE (image_checks::pixelIs (image, 99, 39, juce::Colours::red)) << "stretched over the whole button";
    EXPECT_TRUE (image_checks::pixelIs (image, 50, 20, juce::Colours::red.overlaidWith (blue), 3)) << "the background over it";

    // Keeping its proportions, the 10 x 10 square grows to 40 x 40 and spans x = 30 to 70. Pixel
    // (31, 1) is therefore just inside it and (28, 20) just outside, where the blue background is
    // alone.
    button.setBackgroundImagePlacement (juce::RectanglePlacement::centred);
    image = image_checks::snapshot (button);
    EXPECT_TRUE (image_checks::pixelIs (image, 0, 0, juce::Colours::transparentBlack)) << "a 40 x 40 square in the middle";
    EXPECT_TRUE (image_checks::pixelIs (image, 31, 1, juce::Colours::red.overlaidWith (blue), 3));
    EXPECT_TRUE (image_checks::pixelIs (image, 28, 20, blue));

    // Null takes the drawable away: (31, 1), mixed a moment ago, is plain blue again.
    button.setBackgroundImage (nullptr);
    image = image_checks::snapshot (button);
    EXPECT_TRUE (image_checks::pixelIs (image, 31, 1, blue));
}

TEST (TeskDrawableButton, OnItsBackgroundTheFrameworkPaintsTheButtonBackgroundInTheTextButtonColour)
{
    TeskLookAndFeel lnf (false);
    TeskDrawableButton button ("b", Style::ImageOnButtonBackground);
    button.setLookAndFeel (&lnf);
    button.setButtonText ("never drawn");
    button.setSize (80, 30);
    const auto image = square (juce::Colours::red);
    button.setImages (image.get());

    for (bool on : { false, true })
    {
        SCOPED_TRACE (on);
        button.setToggleState (on, juce::dontSendNotification);
        const auto p = painting::paintOf (button);
        // A fatal check, because the first fill is indexed below. The off colour is a pure grey
        // with no saturation to reduce, so it is the toggled pass that proves the 0.9 factor.
        ASSERT_FALSE (p.calls->fills.empty());
        // The framework's button background: the colour at 0.9 of its saturation.
        const auto expected = juce::Colour (on ? 0xcc806699 : 0xb2262626).withMultipliedSaturation (0.9f);
        EXPECT_TRUE (image_checks::near (p.calls->fills[0].colour, expected, 1)) << p.calls->fills[0].colour.toDisplayString (true);
        EXPECT_EQ (p.calls->glyphs, 0);
        EXPECT_TRUE (image_checks::pixelIs (p.image, 40, 15, juce::Colours::red)) << "the image on it";
    }
}
