// The look-and-feel variants for text sizes and dashed buttons: the big-text look's capped
// button and toggle fonts, its slider text box and "+"/"-" buttons (which keep drawing through
// it), and the dashed-border button background: its body and traced dashed border, square
// corners on connected sides, and its colour by focus, enablement, hover and press.
#include "TeskBigTextLookAndFeel.h"
#include "TeskDashedBorderButtonLookAndFeel.h"
#include "TeskPanSliderLookAndFeel.h"
#include "TeskTextButton.h"

#include "image_checks.h"
#include "painting.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using painting::drawInto;
using painting::fittedTextOrigins;
using painting::glyphOrigins;
using painting::paintOf;
using painting::sameArea;
using painting::sameOrigins;
using Fill = RecordingGraphics::Fill;
using Rect = juce::Rectangle<float>;
using Just = juce::Justification;

/** Restores the font scale after each case. */
class LookAndFeelVariants : public ::testing::Test
{
protected:
    // The scale is static and shared by every look-and-feel, so a case that leaves it at 1.25
    // would change the sizes the next case measures.
    void TearDown() override { TeskLookAndFeel::fontScale = 1.0f; }
};

// Picks out the recorded fills of exactly this solid colour, in the order they were drawn.
// Gradient fills are skipped, because their colour field is not what this comparison is about. The
// match has no tolerance, so a caller must pass the colour after any saturation or alpha change.
std::vector<Fill> fillsIn (const RecordingGraphics& calls, juce::Colour colour)
{
    std::vector<Fill> out;
    for (const auto& f : calls.fills)
        if (! f.gradient && f.colour == colour)
            out.push_back (f);
    return out;
}

/** The children of a component that are of this type, in order. */
template <typename Child>
std::vector<Child*> childrenOf (juce::Component& parent)
{
    // Looks at direct children only, not at deeper ones. The pointers are borrowed from the parent
    // and dangle once it replaces those children, so collect them again after a change that
    // rebuilds the parent.
    std::vector<Child*> out;
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<Child*> (child))
            out.push_back (c);
    return out;
}
} // namespace

//==============================================================================
TEST_F (LookAndFeelVariants, EveryVariantKeepsTheProgramsLookWithoutTheUniversalFont)
{
    TeskBigTextLookAndFeel big (14.0f);
    TeskPanSliderLookAndFeel pan (12.0f);
    TeskDashedBorderButtonLookAndFeel dashed;
    // The casts give the three different types one pointer type, which the braced list needs to be
    // deduced.
    for (TeskLookAndFeel* lnf : { static_cast<TeskLookAndFeel*> (&big), static_cast<TeskLookAndFeel*> (&pan),
                                  static_cast<TeskLookAndFeel*> (&dashed) })
    {
        EXPECT_FALSE (lnf->usesUniversalFont());
        // This value and the label's are the ones the shared colour table gives these ids, so a
        // variant that replaced the table instead of adding to it would fail here.
        EXPECT_EQ (lnf->findColour (juce::TextButton::buttonColourId).getARGB(), 0xb2262626u);
        EXPECT_EQ (lnf->findColour (juce::Label::textColourId).getARGB(), 0xffccccccu);
    }
    EXPECT_EQ (big.textBoxJustification, Just::centred);
    EXPECT_EQ (big.textJustification, Just::centred);
    EXPECT_FLOAT_EQ (big.maxTextSize, 14.0f);
}

//==============================================================================
TEST_F (LookAndFeelVariants, BigTextButtonFontsAreCappedAtTheInstancesSize)
{
    // The expected height is min(height x share, cap) x font scale, so the cap is applied before
    // the scale. With a share of 0.8, a height of 30 and a cap of 14, 24 is cut to 14, and at
    // scale 1.25 it becomes 17.5. The framework's button has no share of its own and gets 0.8
    // here: 10 high gives 8.
    struct Row
    {
        const char* what;
        float fontScale;
        bool ownButton;   // a TeskTextButton, else the framework's text button
        float ratio;      // the TeskTextButton's text share
        int height;
        float expected;
    };
    const Row rows[] = {
        { "own button, capped", 1.0f, true, 0.8f, 30, 14.0f },
        { "own button, capped and scaled", 1.25f, true, 0.8f, 30, 17.5f },
        { "own button, its own share", 1.0f, true, 0.5f, 20, 10.0f },
        { "framework button, under the cap", 1.0f, false, 0.0f, 10, 8.0f },
        { "framework button, scaled", 1.25f, false, 0.0f, 10, 10.0f },
        { "framework button, capped below the base's 16", 1.0f, false, 0.0f, 30, 14.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        TeskLookAndFeel::fontScale = r.fontScale;
        TeskBigTextLookAndFeel lnf (14.0f);
        std::unique_ptr<juce::TextButton> button;
        if (r.ownButton)
        {
            // Kept in its own type until the ratio is set, since the framework's button type that
            // holds it afterwards has no such setter.
            auto own = std::make_unique<TeskTextButton> ("Go");
            own->setTextHeightRatio (r.ratio);
            button = std::move (own);
        }
        else
        {
            button = std::make_unique<juce::TextButton> ("Go");
        }
        const auto font = lnf.getTextButtonFont (*button, r.height);
        EXPECT_FLOAT_EQ (font.getHeight(), r.expected);
        // This is the framework's placeholder name, not a real family. It leaves the face to the
        // look-and-feel, which picks it by language; a font naming a real family would keep that
        // one.
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

        // The button as painted: its glyphs come out at that height.
        button->setLookAndFeel (&lnf);
        button->setSize (120, r.height);
        const auto p = paintOf (*button);
        // Without this check, a button that drew no text would pass, because the loop below would
        // have nothing to compare.
        ASSERT_FALSE (p.calls->drawnGlyphs.empty());
        for (const auto& glyph : p.calls->drawnGlyphs)
            EXPECT_FLOAT_EQ (glyph.fontHeight, r.expected);
        // A component does not own its look-and-feel, and lnf ends with this row, so the button
        // lets go of it first.
        button->setLookAndFeel (nullptr);
    }
}

// The font is min(three quarters of the height, cap) x font scale, and the tick box and the text's
// left edge are both derived from it. At a font of 14 the box is 15.4 square, so in a toggle 30
// high it starts at y = (30 - 15.4) / 2 = 7.3.
TEST_F (LookAndFeelVariants, BigTextTogglesCapTheirTextAndTickBoxAtTheInstancesSize)
{
    struct Row
    {
        float maxTextSize, fontScale;
        int height;
        float fontSize;
    };
    const Row rows[] = {
        { 14, 1.0f, 30, 14.0f },    // min(22.5, 14)
        { 14, 1.25f, 30, 17.5f },   // the cap is scaled too
        { 14, 1.0f, 12, 9.0f },     // under the cap: three quarters of the height
        { 20, 1.0f, 30, 20.0f },    // above the base's 15
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.maxTextSize) + " at " + juce::String (r.fontScale) + ", " + juce::String (r.height) + " high");
        TeskLookAndFeel::fontScale = r.fontScale;
        TeskBigTextLookAndFeel lnf (r.maxTextSize);
        juce::ToggleButton toggle ("Loop");
        // The drawing below is called on lnf directly, but a colour looked up through the toggle
        // comes from the toggle's own look-and-feel, so it is set as well.
        toggle.setLookAndFeel (&lnf);
        toggle.setSize (160, r.height);

        const auto p = drawInto (160, r.height, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, toggle, false, false); });
        const float tick = 1.1f * r.fontSize;
        std::vector<Fill> boxes;
        // The tick box's frame is recognised by its kind and colour together. The toggle is off,
        // so exactly one such fill is expected.
        for (const auto& f : p.calls->fills)
            if (f.kind == Fill::Kind::rectList && f.colour == juce::Colour (0xb2808080))
                boxes.push_back (f);
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_TRUE (sameArea (boxes[0].area, { 4.0f, ((float) r.height - tick) * 0.5f, tick, tick }, 1.0e-3f));

        // The tick size is cut to a whole number before it places the text. With 15.4 the text
        // starts at 15 + 10 = 25 and is 160 - 15 - 12 = 133 wide, ending 2 short of the right
        // edge. Using the uncut size would shift the glyphs by a fraction.
        EXPECT_TRUE (sameOrigins (glyphOrigins (*p.calls),
                                  fittedTextOrigins (juce::Font (r.fontSize), "Loop",
                                                     { (int) tick + 10, 0, 160 - (int) tick - 12, r.height },
                                                     Just::centredLeft, 10, 0.0f)));
        for (const auto& glyph : p.calls->drawnGlyphs)
            EXPECT_FLOAT_EQ (glyph.fontHeight, r.fontSize);
        toggle.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelVariants, BigTextSliderTextBoxTakesTheInstancesSizeAndJustification)
{
    TeskLookAndFeel::fontScale = 1.25f;
    TeskBigTextLookAndFeel lnf (20.0f);
    // Set before the slider takes this look-and-feel, because the slider makes its text box at
    // that moment and the justification is read then.
    lnf.textBoxJustification = Just::centredLeft;

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setSize (200, 30);
    slider.setLookAndFeel (&lnf);
    const auto labels = childrenOf<juce::Label> (slider);
    ASSERT_EQ (labels.size(), 1u);
    auto* box = labels[0];
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 20.0f) << "not scaled";
    EXPECT_EQ (box->getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (box->getJustificationType().getFlags(), Just::centredLeft);
    // Long values may be squeezed to half their width before they are cut short.
    EXPECT_FLOAT_EQ (box->getMinimumHorizontalScale(), 0.5f);
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId).getARGB(), 0xff0d0d0du) << "the base's box colours";
    // The label has an editor only while it is being edited, so the keyboard type can be checked
    // only with the editor open.
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    EXPECT_EQ (box->getCurrentTextEditor()->getKeyboardType(), juce::TextInputTarget::decimalKeyboard);
    // True discards what is in the editor, so the slider's value is not touched.
    box->hideEditor (true);

    // A justification set later reaches the slider when it makes its box again.
    lnf.textBoxJustification = Just::centredRight;
    // A changed box style makes the slider delete its label and ask for a new one. From here on
    // box and labels point to a deleted component, which is why the children are collected again.
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    const auto remade = childrenOf<juce::Label> (slider);
    ASSERT_EQ (remade.size(), 1u);
    EXPECT_EQ (remade[0]->getJustificationType().getFlags(), Just::centredRight);

    // The box's place along its side follows the base's justification, which views may set too.
    lnf.textJustification = Just::centredRight;
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 60, 20);
    // Right-justified, the box ends 1 short of the slider's right edge: 139 + 60 = 199. The height
    // asked for was 20, but in a slider 30 high the box gets 15.
    EXPECT_EQ (lnf.getSliderLayout (slider).textBoxBounds, juce::Rectangle<int> (200 - 60 - 1, 0, 60, 15));
    slider.setLookAndFeel (nullptr);
}

// Checks the buttons in two ways: as the slider makes them for itself, and as createSliderButton
// returns them. The painted height is worked out from each button's real height, so the case does
// not depend on how the slider lays them out.
TEST_F (LookAndFeelVariants, SliderButtonsOfBothSliderVariantsDrawThroughTheVariant)
{
    TeskLookAndFeel::fontScale = 1.25f;
    TeskBigTextLookAndFeel big (14.0f);
    TeskPanSliderLookAndFeel pan (12.0f);
    // The rows hold references, so big and pan must be declared before them and outlive them.
    struct Row
    {
        const char* what;
        TeskLookAndFeel& lnf;
        float cap, ratio;   // the button font's cap and text share for a framework text button
    };
    // The pan slider's 12 does not reach its buttons, which use a cap of 16. At scale 1.25 a
    // button 40 high would get min(32, 14) x 1.25 = 17.5 with the big text and min(20, 16) x 1.25
    // = 20 with the pan slider.
    const Row rows[] = {
        { "big text", big, 14.0f, 0.8f },
        { "pan slider: the base's button font", pan, 16.0f, 0.5f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        juce::Slider slider (juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 40);
        slider.setSize (200, 40);
        slider.setLookAndFeel (&r.lnf);

        const auto buttons = childrenOf<juce::TextButton> (slider);
        ASSERT_EQ (buttons.size(), 2u);
        juce::StringArray texts;
        for (auto* button : buttons)
        {
            texts.add (button->getButtonText());
            EXPECT_EQ (button->getTooltip(), juce::String());
            EXPECT_EQ (&button->getLookAndFeel(), &r.lnf);

            const float expected = juce::jmin ((float) button->getHeight() * r.ratio, r.cap) * 1.25f;
            const auto p = paintOf (*button);
            ASSERT_FALSE (p.calls->drawnGlyphs.empty());
            for (const auto& glyph : p.calls->drawnGlyphs)
                EXPECT_FLOAT_EQ (glyph.fontHeight, expected);
        }
        // Sorted because the order in which the slider adds its two buttons does not matter here;
        // "+" sorts before "-".
        texts.sort (false);
        EXPECT_EQ (texts.joinIntoString (" "), "+ -");

        // Made directly, too.
        for (const bool increment : { true, false })
        {
            // The method returns a raw pointer that belongs to the caller, so the unique_ptr
            // deletes the button at the end of each turn.
            std::unique_ptr<juce::Button> button (r.lnf.createSliderButton (slider, increment));
            EXPECT_EQ (button->getButtonText(), increment ? "+" : "-");
            // This button has no parent to inherit from and would otherwise report the default
            // look-and-feel. The match therefore shows that createSliderButton set the variant on
            // it, unlike the check on the slider's children, which could pass by inheritance.
            EXPECT_EQ (&button->getLookAndFeel(), &r.lnf);
        }
        slider.setLookAndFeel (nullptr);
    }
}

//==============================================================================
namespace
{
// The body and dash colours differ clearly, so the recorded fills can be told apart by colour
// alone.
const juce::Colour bodyColour (0xff3060a0);
const juce::Colour dashColour (0xffe0e0e0);

/** A rounded rectangle of corner 6 with the corners the flags make square. */
juce::Path roundedWithSquareCorners (Rect area, bool squareTopLeft, bool squareTopRight, bool squareBottomLeft,
                                     bool squareBottomRight)
{
    juce::Path path;
    // The framework's flags say which corners are curved, the opposite of this helper's, hence the
    // negations.
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 6.0f, 6.0f, ! squareTopLeft,
                              ! squareTopRight, ! squareBottomLeft, ! squareBottomRight);
    return path;
}
} // namespace

// Checks the drawing twice: first the recorded fills, for their number, colour and extent, then
// the pixels against a drawing built here from the same shapes. The fills alone would not show
// wrong corners or a wrong dash pattern, since the bounds stay the same.
TEST_F (LookAndFeelVariants, DashedBorderButtonsDrawTheirBodyAndATracedDashedBorderInside)
{
    using B = juce::Button;
    struct Row
    {
        const char* what;
        int connected;
        bool squareTopLeft, squareTopRight, squareBottomLeft, squareBottomRight;
    };
    // A corner is square when either of the sides meeting there is connected. Joined on the top
    // and right, only the bottom-left stays round, because it touches neither of them.
    const Row rows[] = {
        { "free standing", 0, false, false, false, false },
        { "joined on the left", B::ConnectedOnLeft, true, false, true, false },
        { "joined on the top and right", B::ConnectedOnTop | B::ConnectedOnRight, true, true, false, true },
        { "joined on the bottom", B::ConnectedOnBottom, false, false, true, true },
    };
    TeskDashedBorderButtonLookAndFeel lnf;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        juce::TextButton button;
        button.setSize (100, 30);
        button.setConnectedEdges (r.connected);
        // The dashes take their colour from the combo box outline id, looked up on the button, so
        // each button can have its own.
        button.setColour (juce::ComboBox::outlineColourId, dashColour);

        const auto p = drawInto (100, 30, [&] (juce::Graphics& g) { lnf.drawButtonBackground (g, button, bodyColour, false, false); });

        // The body (saturation x 0.9 without focus), filled once, over (0.5, 0.5, 99, 29).
        const auto bodyFill = bodyColour.withMultipliedSaturation (0.9f);
        const auto bodies = fillsIn (*p.calls, bodyFill);
        ASSERT_EQ (bodies.size(), 1u);
        EXPECT_EQ (bodies[0].kind, Fill::Kind::path);
        EXPECT_TRUE (sameArea (bodies[0].area, { 0.5f, 0.5f, 99.0f, 29.0f }, 0.02f));

        // The border (2, 2, 96, 26): its dashes' outlines stroked 1.5 wide reach 1.5 beyond it
        // (a plain dashed line would reach 0.75).
        const auto dashes = fillsIn (*p.calls, dashColour);
        ASSERT_EQ (dashes.size(), 1u);
        EXPECT_EQ (dashes[0].kind, Fill::Kind::path);
        EXPECT_TRUE (sameArea (dashes[0].area, { 0.5f, 0.5f, 99.0f, 29.0f }, 0.05f));
        EXPECT_EQ (p.calls->fills.size(), 2u) << "no other outline";

        // The whole drawing, pixel for pixel, as the body and the traced dashes of the border.
        const auto expected = drawInto (100, 30, [&] (juce::Graphics& g) {
            g.setColour (bodyFill);
            g.fillPath (roundedWithSquareCorners ({ 0.5f, 0.5f, 99.0f, 29.0f }, r.squareTopLeft, r.squareTopRight,
                                                  r.squareBottomLeft, r.squareBottomRight));
            const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
            // Ten on, then ten off, measured along the path.
            const float pattern[] = { 10.0f, 10.0f };
            juce::Path traced;
            stroke.createDashedStroke (traced,
                                       roundedWithSquareCorners ({ 2.0f, 2.0f, 96.0f, 26.0f }, r.squareTopLeft,
                                                                 r.squareTopRight, r.squareBottomLeft, r.squareBottomRight),
                                       pattern, 2);
            g.setColour (dashColour);
            // The traced path already holds the outline of each dash at full width. Stroking that
            // outline, rather than filling it, adds another 0.75 on each side and gives the wider
            // reach checked above; fillPath here would not match.
            g.strokePath (traced, stroke);
        });
        // Differences are counted so that a mismatch gives one failure with its size instead of up
        // to 3000 separate ones.
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x)
                if (! image_checks::near (p.image.getPixelAt (x, y), expected.image.getPixelAt (x, y)))
                    ++differing;
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (LookAndFeelVariants, DashedBorderCornersAreSquareOnlyOnConnectedSides)
{
    TeskDashedBorderButtonLookAndFeel lnf;
    for (const bool connectedLeft : { false, true })
    {
        SCOPED_TRACE (connectedLeft ? "joined on the left" : "free standing");
        juce::TextButton button;
        button.setSize (100, 30);
        button.setConnectedEdges (connectedLeft ? juce::Button::ConnectedOnLeft : 0);

        // The body alone (transparent dashes): its top-left corner pixel is filled only when square.
        button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        const auto body = drawInto (100, 30, [&] (juce::Graphics& g) {
            lnf.drawButtonBackground (g, button, bodyColour, false, false);
        }).image;
        const auto bodyFill = bodyColour.withMultipliedSaturation (0.9f);
        // The round corner's centre is (6.5, 6.5) and its radius 6. The nearest point of this
        // pixel, (2, 2), is about 6.36 away, so the pixel lies wholly outside the curve and stays
        // transparent. With a square corner it lies wholly inside the body. The pixels at (1, 28)
        // and (98, 1) mirror it.
        EXPECT_TRUE (image_checks::pixelIs (body, 1, 1, connectedLeft ? bodyFill : juce::Colours::transparentBlack));
        EXPECT_TRUE (image_checks::pixelIs (body, 1, 28, connectedLeft ? bodyFill : juce::Colours::transparentBlack));
        EXPECT_TRUE (image_checks::pixelIs (body, 98, 1, juce::Colours::transparentBlack)) << "the right stays round";
        // The middle must be filled, or a button that drew nothing would pass as one with round
        // corners.
        EXPECT_TRUE (image_checks::pixelIs (body, 50, 15, bodyFill));

        // The border alone (a transparent body): a square corner starts a dash at (2, 2); a round
        // corner's curve passes well inside it.
        button.setColour (juce::ComboBox::outlineColourId, dashColour);
        const auto border = drawInto (100, 30, [&] (juce::Graphics& g) {
            lnf.drawButtonBackground (g, button, juce::Colours::transparentBlack, false, false);
        }).image;
        // The limit is not zero because the curve may just touch this pixel. Its centre is (8, 8),
        // and the stroked dashes reach 6 + 1.5 = 7.5 from there, while the pixel spans about 7.07
        // to 8.49. A round corner can therefore tint it only partly.
        if (connectedLeft)
            EXPECT_TRUE (image_checks::pixelIs (border, 2, 2, dashColour));
        else
            EXPECT_LT (border.getPixelAt (2, 2).getAlpha(), 160);
        EXPECT_LT (border.getPixelAt (97, 2).getAlpha(), 160) << "the right stays round";
    }
}

// On these sizes the insets and the corner of 6 are larger than the button itself. Whatever is
// filled must stay within 2 of the button's bounds on every side; drawing nothing at all is
// accepted too.
TEST_F (LookAndFeelVariants, DashedBorderButtonsDoNotFailOnTinySizes)
{
    TeskDashedBorderButtonLookAndFeel lnf;
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 40), juce::Point<int> (40, 2) })
    {
        juce::TextButton button;
        button.setSize (size.x, size.y);
        button.setConnectedEdges (juce::Button::ConnectedOnLeft);
        const auto p = drawInto (size.x, size.y, [&] (juce::Graphics& g) {
            lnf.drawButtonBackground (g, button, bodyColour, true, true);
        });
        for (const auto& f : p.calls->fills)
            EXPECT_TRUE (Rect (-2.0f, -2.0f, (float) size.x + 4, (float) size.y + 4).contains (f.area)) << f.area.toString();
    }
}

//==============================================================================
namespace
{
/** A window holding a button (and a focusable component inside it) on the X server, with the
    X input focus, so the button or its child can take the keyboard focus. */
class DashedButtonInAWindow : public LookAndFeelVariants
{
protected:
    // Builds the three places the focus can be: the button, a child inside it, and a sibling that
    // takes the focus away from both. The framework gives keyboard focus only to components that
    // are showing, so the window goes on the real desktop last, with its children in place. If
    // that fails, the assertion keeps the test body from running.
    void SetUp() override
    {
        window.setSize (200, 60);
        window.addAndMakeVisible (button);
        button.setBounds (10, 10, 100, 30);
        button.setWantsKeyboardFocus (true);
        button.addAndMakeVisible (inside);
        inside.setBounds (70, 5, 20, 20);
        inside.setWantsKeyboardFocus (true);
        other.setWantsKeyboardFocus (true);
        window.addAndMakeVisible (other);
        other.setBounds (150, 10, 30, 30);
        ASSERT_TRUE (x11_input::showAndFocus (window));
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        // This override replaces the base fixture's, so it must call it for the font scale to be
        // restored.
        LookAndFeelVariants::TearDown();
    }

    /** The colour the look-and-feel fills the body with now. */
    juce::Colour bodyFillFor (juce::Colour background, bool highlighted, bool down)
    {
        // The result also depends on the button's focus and enablement at the moment of the call,
        // so set both first. It relies on the body being the first fill drawn; when nothing is
        // filled, the caller gets a transparent colour.
        const auto p = drawInto (100, 30, [&] (juce::Graphics& g) {
            lnf.drawButtonBackground (g, button, background, highlighted, down);
        });
        return p.calls->fills.empty() ? juce::Colour() : p.calls->fills.front().colour;
    }

    TeskDashedBorderButtonLookAndFeel lnf;
    // A parent does not own these children; they are plain members, and each one detaches from its
    // parent when it is destroyed.
    juce::Component window, inside, other;
    juce::TextButton button;
};
} // namespace

TEST_F (DashedButtonInAWindow, TheBodyColourFollowsFocusEnablementHoverAndPress)
{
    // Built from hue and saturation so that the expected factors are easy to read: 0.5 x 0.9 =
    // 0.45 without focus and 0.5 x 1.3 = 0.65 with it.
    const auto background = juce::Colour::fromHSV (0.6f, 0.5f, 0.8f, 1.0f);
    enum Focus { none, onButton, onChild };
    struct Row
    {
        const char* what;
        Focus focus;
        bool enabled, highlighted, down;
        float saturation;
        juce::uint8 alpha;
        float contrast;   // 0: not shaded
    };
    // Focus on a child counts as the button's own. Disabling halves the alpha, 255 to 128, and
    // leaves the saturation alone. Pressing wins over hovering: with both set the contrast is 0.2,
    // not 0.05 or their sum.
    const Row rows[] = {
        { "plain", none, true, false, false, 0.45f, 255, 0.0f },
        { "focused", onButton, true, false, false, 0.65f, 255, 0.0f },
        { "a component inside focused", onChild, true, false, false, 0.65f, 255, 0.0f },
        { "disabled", none, false, false, false, 0.45f, 128, 0.0f },
        { "hovered", none, true, true, false, 0.45f, 255, 0.05f },
        { "held", none, true, false, true, 0.45f, 255, 0.2f },
        { "held while hovered", none, true, true, true, 0.45f, 255, 0.2f },
        { "focused and held", onButton, true, false, true, 0.65f, 255, 0.2f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        button.setEnabled (r.enabled);
        // Rows without focus still move it, to the sibling, because the previous row may have left
        // it on the button or its child.
        auto* target = r.focus == onButton ? static_cast<juce::Component*> (&button)
                     : r.focus == onChild  ? &inside
                                           : &other;
        target->grabKeyboardFocus();
        // False asks about the target itself, not its children, so the focus is known to be
        // exactly where the row wants it before the colour is read.
        ASSERT_TRUE (target->hasKeyboardFocus (false));

        // The order matters: the contrast is worked out from the colour after its saturation and
        // alpha have changed, not from the background passed in.
        const auto base = background.withSaturation (r.saturation).withAlpha (r.alpha);
        const auto expected = r.contrast > 0.0f ? base.contrasting (r.contrast) : base;
        // One step per channel is allowed, because the conversions between hue and saturation and
        // 8-bit channels round.
        EXPECT_TRUE (image_checks::near (bodyFillFor (background, r.highlighted, r.down), expected, 1))
            << bodyFillFor (background, r.highlighted, r.down).toDisplayString (true) << " vs "
            << expected.toDisplayString (true);
    }
}
