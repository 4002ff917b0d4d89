#include "TeskTextButton.h"

#include "TeskLookAndFeel.h"

#include <cmath>

namespace
{
/** The outline when none is set on the button itself. */
constexpr juce::uint32 defaultOutline = 0x804c4c4c;

/** Adds to the path's current piece the arc of the circle (centre, radius) from the point in
    direction `from` to the point in direction `to`, turning clockwise (on screen) or back.
    Angles run clockwise from straight up, as the framework's arcs take them; the end angle is
    taken a turn further where needed so that the arc turns the given way. */
void addArc (juce::Path& path, juce::Point<float> centre, float radius, juce::Point<float> from, juce::Point<float> to,
             bool clockwise)
{
    const auto angleOf = [] (juce::Point<float> d) { return std::atan2 (d.y, d.x) + juce::MathConstants<float>::halfPi; };
    const float start = angleOf (from);
    float end = angleOf (to);
    if (clockwise && end < start)
        end += juce::MathConstants<float>::twoPi;
    else if (! clockwise && end > start)
        end -= juce::MathConstants<float>::twoPi;
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, end, false);
}
} // namespace

TeskTextButton::TeskTextButton (const juce::String& name) : juce::TextButton (name) {}

TeskTextButton::~TeskTextButton() = default;

bool TeskTextButton::hitTest (int x, int y)
{
    return backgroundPath.contains ((float) x, (float) y);
}

void TeskTextButton::resized()
{
    juce::TextButton::resized();
    buildPaths();
}

void TeskTextButton::buildPaths()
{
    backgroundPath.clear();
    outlinePath.clear();

    const float W = (float) getWidth(), H = (float) getHeight();
    // Half-pixel insets keep a one-pixel outline on whole pixels.
    const float l = 0.5f, r = W - 0.5f, t = 0.5f, b = H - 0.5f, mid = H / 2.0f, c = W / 2.0f;
    auto& bg = backgroundPath;
    auto& ol = outlinePath;

    const bool arcShape = (buttonShape >= HalfBowlRight && buttonShape <= HalfDomeLeft) || buttonShape == Dome;
    if (arcShape && (W <= 0.0f || H <= 0.0f))
        return;   // no arc to draw (and no automatic radius) without both dimensions

    // The half shapes: the circle through both ends of a chord 2W long that rises H, so two
    // neighbours of width W make one figure; the dome: a chord W long rising H.
    const float halfR = arcRadius > 0.0f ? arcRadius : H / 2.0f + W * W / (2.0f * H);
    const float M = juce::jmax (H, 2.0f * W);
    const float domeR = arcRadius > 0.0f ? arcRadius : H / 2.0f + W * W / (8.0f * H);
    const float N = juce::jmax (H, W);
    using P = juce::Point<float>;

    // A quarter: the straight edges from the first corner to the second, the curve (with the
    // third as control point) to the fourth; only the curve is stroked.
    const auto quarter = [&] (P first, P second, P control, P end)
    {
        bg.startNewSubPath (first); bg.lineTo (second); bg.quadraticTo (control, end); bg.lineTo (first);
        ol.startNewSubPath (second); ol.quadraticTo (control, end);
    };
    // A round end: two curves from the start through the middle of the far side to the end,
    // closed by the straight (unstroked) side.
    const auto rounded = [&] (P start, P control1, P middle, P control2, P end)
    {
        for (auto* p : { &bg, &ol })
        {
            p->startNewSubPath (start); p->quadraticTo (control1, middle); p->quadraticTo (control2, end);
        }
        bg.lineTo (start);
    };

    switch (buttonShape)
    {
        case QuarterBottomRight: quarter ({ l, t }, { r, t }, { r, b }, { l, b }); break;
        case QuarterBottomLeft:  quarter ({ r, t }, { r, b }, { l, b }, { l, t }); break;
        case QuarterTopRight:    quarter ({ l, b }, { l, t }, { r, t }, { r, b }); break;
        case QuarterTopLeft:     quarter ({ r, b }, { l, b }, { l, t }, { r, t }); break;
        case HalfBowlRight:
        {
            // From the bottom-left corner (straight below the centre) to the top-right corner.
            const P centre (M / 2.0f - W, H - halfR), from (W - M / 2.0f, halfR), to (2.0f * W - M / 2.0f, halfR - H);
            bg.startNewSubPath (l, t); bg.lineTo (l, b); addArc (bg, centre, halfR, from, to, false); bg.lineTo (l, t);
            ol.startNewSubPath (l, b); ol.lineTo (l, b); addArc (ol, centre, halfR, from, to, false); ol.lineTo (l, t);
            break;
        }
        case HalfBowlLeft:
        {
            // From the top-left corner to the bottom-right corner (straight below the centre).
            const P centre (M / 2.0f, H - halfR), from (M / 2.0f - 2.0f * W, halfR - H), to (W - M / 2.0f, halfR);
            bg.startNewSubPath (l, t); addArc (bg, centre, halfR, from, to, false); bg.lineTo (r, t); bg.lineTo (l, t);
            ol.startNewSubPath (l, t); addArc (ol, centre, halfR, from, to, false);
            ol.startNewSubPath (r, t); ol.lineTo (l, t);
            break;
        }
        case HalfDomeRight:
        {
            // From the apex (straight above the centre, the top-left corner) to the bottom-right corner.
            const P centre (M / 2.0f - W, halfR), from (W - M / 2.0f, -halfR), to (2.0f * W - M / 2.0f, H - halfR);
            for (auto* p : { &bg, &ol })
            {
                p->startNewSubPath (l, b); p->lineTo (l, t); addArc (*p, centre, halfR, from, to, true); p->lineTo (l, b);
            }
            break;
        }
        case HalfDomeLeft:
        {
            // From the bottom-left corner to the apex (straight above the centre, the top-right corner).
            const P centre (M / 2.0f, halfR), from (M / 2.0f - 2.0f * W, H - halfR), to (W - M / 2.0f, -halfR);
            for (auto* p : { &bg, &ol })
            {
                p->startNewSubPath (l, b); addArc (*p, centre, halfR, from, to, true); p->lineTo (r, b); p->lineTo (l, b);
            }
            break;
        }
        case RoundRight: rounded ({ l, t }, { r, t }, { r, mid }, { r, b }, { l, b }); break;
        case RoundLeft:  rounded ({ r, t }, { l, t }, { l, mid }, { l, b }, { r, b }); break;
        case Bowl:
            bg.startNewSubPath (l, t); bg.quadraticTo (c, b, r, t); bg.lineTo (l, t);
            ol.startNewSubPath (l, t); ol.quadraticTo (c, b, r, t);
            break;
        case Dome:
        {
            const P centre (N / 2.0f, domeR), from (N / 2.0f - W, H - domeR), to (W - N / 2.0f, H - domeR);
            for (auto* p : { &bg, &ol })
            {
                p->startNewSubPath (l, b); addArc (*p, centre, domeR, from, to, true); p->lineTo (l, b);
            }
            break;
        }
        default:
        {
            const float w = juce::jmax (0.0f, W - 1.0f), h = juce::jmax (0.0f, H - 1.0f);
            bg.addRoundedRectangle (l, t, w, h, cornerRadius);
            ol.addRoundedRectangle (l, t, w, h, cornerRadius);
            break;
        }
    }
}

void TeskTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto fill = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
    if (shouldDrawButtonAsDown)
        fill = fill.withMultipliedBrightness (1.8f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.withMultipliedBrightness (1.3f);

    if (! backgroundPath.isEmpty())
    {
        g.setColour (fill);
        g.fillPath (backgroundPath);
    }

    // Only a colour set on this button counts: the look-and-feel's entry for the id is not read.
    g.setColour (isColourSpecified (outlineColourId) ? findColour (outlineColourId) : juce::Colour (defaultOutline));
    g.strokePath (outlinePath, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    auto& lf = getLookAndFeel();
    if (auto* tesk = dynamic_cast<TeskLookAndFeel*> (&lf))
    {
        const auto justification = buttonShape == QuarterTopRight  ? juce::Justification (juce::Justification::centredLeft)
                                 : buttonShape == QuarterTopLeft   ? juce::Justification (juce::Justification::centredRight)
                                                                   : textJustification;
        tesk->drawButtonTextWithAlignment (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, justification);
    }
    else
    {
        lf.drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    }
}
