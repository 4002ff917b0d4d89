// TeskLookAndFeel's drawing of level meters (foleys::LevelMeter::LookAndFeelMethods).
//
// The program's meters use the minimal layout only: bars side by side, a clip light at most
// 7 pixels high across the top of each, and a scale of nine ticks (with labels on tall, wide
// bars) on the bar. Levels are shown linearly in dB from 0 dB at the top of a bar to -80 dB at
// its bottom (-30 dB for gain-reduction meters). The other layouts are drawn plainly from the
// same parts. Message thread only.
#include "TeskLookAndFeel.h"

#include <cmath>

namespace
{
using Flags = foleys::LevelMeter::MeterFlags;
using Ids = foleys::LevelMeter::ColourIds;
using Rect = juce::Rectangle<float>;

bool has (Flags flags, Flags bit) noexcept { return (flags & bit) != 0; }
bool isMinimal (Flags flags) noexcept { return has (flags, foleys::LevelMeter::minimal); }
bool isHorizontal (Flags flags) noexcept { return has (flags, foleys::LevelMeter::horizontal); }
// Narrow or low meters can produce parts of zero or negative size, and a part that is absent is an
// empty rectangle; the callers use this test to leave them out.
bool hasArea (Rect r) noexcept { return r.getWidth() > 0.0f && r.getHeight() > 0.0f; }

/** The level shown at the bottom of a bar (and by a silent channel). */
float floorDb (Flags flags) noexcept
{
    // The result is used as a divisor when levels are turned into positions, so it must stay below
    // zero.
    return has (flags, foleys::LevelMeter::reductionMeter) ? -30.0f : -80.0f;
}

/** A linear level in dB, never below the floor; 0, negative and not-a-number levels give the
    floor. A level is limited to the loudest a source reports (1e6, 120 dB), so an infinite
    one cannot send a bar's rectangle to infinity. */
float toDb (float level, float floor) noexcept
{
    // With a floor of -80, a level of 1 gives 0, 0.5 gives about -6 and 0.00001 gives -80 instead
    // of -100. Levels above 1 give positive values, which the callers have to expect.
    return level > 0.0f ? juce::jmax (20.0f * std::log10 (juce::jmin (level, 1.0e6f)), floor) : floor;
}

/** The part of a bar rectangle that levels are drawn in: inside its outline, on whole pixels. */
struct DrawnArea
{
    // A bar at (10.4, 5.2) of 20 by 100 gives left 12, top 7, width 30 - 13 = 17, height 105 - 6 -
    // 2 = 97 and bottom 104. A bar just a few pixels across can give a zero or negative size, so
    // users test it before filling.
    explicit DrawnArea (Rect r) noexcept
        : left (std::ceil (r.getX()) + 1.0f),
          top (std::ceil (r.getY()) + 1.0f),
          width (std::floor (r.getRight()) - std::ceil (r.getX() + 2.0f)),
          height (std::floor (r.getBottom()) - std::ceil (r.getY()) - 2.0f),
          bottom (top + height)
    {
    }

    float right() const noexcept { return left + width; }

    // Members are initialised in this order and bottom is computed from top and height, so it has
    // to stay after both.
    float left, top, width, height, bottom;
};

/** Channel j of n side by side across the inner area (the minimal layout). */
Rect minimalChannelArea (Rect inner, float channelWidth, int j) noexcept
{
    // The flags are not consulted, so in the minimal layout the channels stand side by side even
    // when the horizontal or singleChannel flag is set.
    return { inner.getX() + (float) j * channelWidth, inner.getY(), juce::jmax (0.0f, channelWidth),
             inner.getHeight() };
}

/** How many channels a meter shows: the fixed count when there is one, else the source's. */
int shownChannels (int numChannels, int fixedNumChannels) noexcept
{
    // A negative fixed count means there is none. Zero is a real count, and the meter then draws
    // no channels.
    return fixedNumChannels >= 0 ? fixedNumChannels : numChannels;
}

/** The margin around a channel's parts: a twentieth of its width (of its height for
    horizontal bars). */
float marginOf (Rect area, Flags flags) noexcept
{
    return 0.05f * (isHorizontal (flags) ? area.getHeight() : area.getWidth());
}

/** The height of a number box (its width for horizontal bars) in the layouts that have one. */
float numberBoxDepth (Rect area, Flags flags) noexcept
{
    // A vertical channel 60 high gets a box of 12, and one 200 high gets 16 instead of 40.
    return isHorizontal (flags) ? juce::jmin (48.0f, 0.25f * area.getWidth())
                                : juce::jmin (16.0f, 0.2f * area.getHeight());
}
} // namespace

//==============================================================================
void TeskLookAndFeel::setupDefaultMeterColours()
{
    // findColour expects an id to be registered, so these have to be set before a meter is drawn.
    // The values are ARGB with the alpha first.
    setColour (Ids::numberTextColourId, juce::Colour (0xffd3d3d3));
    setColour (Ids::numberTextOverColourId, juce::Colour (0xffffffff));
    setColour (Ids::spareTextColourId, juce::Colour (0xff555555));
    setColour (Ids::ticksColourId, juce::Colour (0x20ffffff));
    setColour (Ids::borderColourId, juce::Colour (0xff555555));
    // The alpha is 0, so the area behind the bars stays see-through until another colour is set.
    setColour (Ids::backgroundColourId, juce::Colour (0x00050a29));
    setColour (Ids::clipLitColourId, juce::Colour (0xffff0000));
    setColour (Ids::spareForegroundColourId, juce::Colour (0xff008000));
    setColour (Ids::outlineColourId, juce::Colour (0x55909090));
    setColour (Ids::barBackgroundColourId, juce::Colour (0xff000000));
    setColour (Ids::peakNormalColourId, juce::Colour (0xffd3d3d3));
    setColour (Ids::peakWarnColourId, juce::Colour (0xffffa500));
    setColour (Ids::peakOverColourId, juce::Colour (0xff8b0000));
    setColour (Ids::gradientLowColourId, juce::Colour (0xff008000));
    setColour (Ids::gradientMidColourId, juce::Colour (0xffffff00));
    setColour (Ids::gradientHighColourId, juce::Colour (0xffff0000));
    setColour (Ids::reductionColourId, juce::Colour (0xffffa500));
}

// Fewer than two colours is the sign for drawMeterBar to build a gradient again. The gradients
// hold copies of the colours and the position of one bar, so call this after changing either the
// gradient colours or the size of the meters.
void TeskLookAndFeel::updateMeterGradients()
{
    horizontalMeterGradient.clearColours();
    verticalMeterGradient.clearColours();
}

int TeskLookAndFeel::peakColourId (float peakDb) noexcept
{
    // Written as a negation so that a not-a-number value also ends here. The 0 is no colour id: it
    // tells drawMeterBar to draw no peak line.
    if (! (peakDb > -49.0f))
        return 0;
    // The limits are tested from the loudest down, and a value exactly on one falls into the lower
    // class: -0.1 is over, -0.3 and -3 are warnings, -5 and -20 are normal.
    if (peakDb > -0.3f)
        return Ids::peakOverColourId;
    if (peakDb > -5.0f)
        return Ids::peakWarnColourId;
    return Ids::peakNormalColourId;
}

//==============================================================================
// Where the parts are.

juce::Rectangle<float> TeskLookAndFeel::getMeterInnerBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const
{
    // A meter of 200 by 100 loses 1 + 3 = 4 pixels on each side, which clears the border that
    // drawBackground paints.
    if (has (meterType, foleys::LevelMeter::withBorder))
        return bounds.reduced (0.01f * juce::jmin (bounds.getWidth(), bounds.getHeight()) + 3.0f);
    return bounds;
}

juce::Rectangle<float> TeskLookAndFeel::getMeterBounds (juce::Rectangle<float> bounds, MeterFlags meterType,
                                                        int numChannels, int channel) const
{
    // A single channel fills the whole bounds whatever its index, and this exit also keeps a count
    // of zero from being divided by below.
    if (has (meterType, foleys::LevelMeter::singleChannel) || numChannels < 1)
        return bounds;

    if (isHorizontal (meterType))
    {
        // Horizontal bars are stacked: with 4 channels in a height of 100, channel 2 starts 50
        // down and is 25 high.
        const float h = bounds.getHeight() / (float) numChannels;
        return { bounds.getX(), bounds.getY() + (float) channel * h, bounds.getWidth(), juce::jmax (0.0f, h) };
    }

    const float w = bounds.getWidth() / (float) numChannels;
    return { bounds.getX() + (float) channel * w, bounds.getY(), juce::jmax (0.0f, w), bounds.getHeight() };
}

juce::Rectangle<float> TeskLookAndFeel::getMeterBarBounds (juce::Rectangle<float> area, MeterFlags meterType) const
{
    // The minimal layout ignores barHidden when placing its parts. In the others a hidden bar
    // gives up its place, and each part is handed the whole area.
    if (! isMinimal (meterType) && has (meterType, foleys::LevelMeter::barHidden))
        return area;

    const float m = marginOf (area, meterType);
    const bool numberBox = has (meterType, foleys::LevelMeter::maxNumberBox);

    if (isHorizontal (meterType))
    {
        // The clip light at the right end, the number box (if any) at the left.
        const float left = area.getX() + m + (numberBox ? numberBoxDepth (area, meterType) + m : 0.0f);
        // In an area of 200 by 20 the margin is 1 and the bar ends at 200 - 2 - 7 = 191; the clip
        // light starts at 192, one margin further on.
        const float right = area.getRight() - 2.0f * m - juce::jmin (7.0f, 0.5f * area.getHeight());
        return { left, area.getY() + m, right - left, area.getHeight() - 2.0f * m };
    }

    // The clip light above, the number box (if any) below.
    const float top = area.getY() + 2.0f * m + juce::jmin (7.0f, 0.5f * area.getWidth());
    // In an area of 40 by 200 the margin is 2, so the bar starts at 4 + 7 = 11 and ends at 198.
    // With a number box it ends at 180, and the box of 16 starts at 182. The height can come out
    // negative in a very low area.
    const float bottom = area.getBottom() - m - (numberBox ? numberBoxDepth (area, meterType) + m : 0.0f);
    return { area.getX() + m, top, area.getWidth() - 2.0f * m, bottom - top };
}

juce::Rectangle<float> TeskLookAndFeel::getMeterTickmarksBounds (juce::Rectangle<float> area, MeterFlags meterType) const
{
    if (! isMinimal (meterType) && has (meterType, foleys::LevelMeter::barHidden))
        return area;

    // The ticks share the bar's length, so both use one scale, and keep 2 pixels from its sides. A
    // bar 4 pixels or less across gives an empty rectangle here, and the callers then draw no
    // ticks.
    const auto bar = getMeterBarBounds (area, meterType);
    if (isHorizontal (meterType))
        return { bar.getX(), bar.getY() + 2.0f, juce::jmax (0.0f, bar.getWidth()), juce::jmax (0.0f, bar.getHeight() - 4.0f) };
    return { bar.getX() + 2.0f, bar.getY(), juce::jmax (0.0f, bar.getWidth() - 4.0f), juce::jmax (0.0f, bar.getHeight()) };
}

juce::Rectangle<float> TeskLookAndFeel::getMeterClipIndicatorBounds (juce::Rectangle<float> area, MeterFlags meterType) const
{
    if (! isMinimal (meterType) && has (meterType, foleys::LevelMeter::barHidden))
        return area;

    const float m = marginOf (area, meterType);
    if (isHorizontal (meterType))
    {
        const float w = juce::jmin (7.0f, 0.5f * (area.getHeight() - 2.0f * m));
        return { area.getRight() - m - w, area.getY() + m, w, area.getHeight() - 2.0f * m };
    }
    // The light's height uses the width inside the margins, while the bar leaves room for half the
    // full width, so the two cannot overlap. In an area 10 wide the light is 4.5 high and ends at
    // 5; the bar starts at 6.
    return { area.getX() + m, area.getY() + m, area.getWidth() - 2.0f * m,
             juce::jmin (7.0f, 0.5f * (area.getWidth() - 2.0f * m)) };
}

juce::Rectangle<float> TeskLookAndFeel::getMeterMaxNumberBounds (juce::Rectangle<float> area, MeterFlags meterType) const
{
    if (! isMinimal (meterType) && has (meterType, foleys::LevelMeter::barHidden))
        return area;
    // An empty rectangle contains no point and has no area, so the box is neither drawn nor hit by
    // a click.
    if (! has (meterType, foleys::LevelMeter::maxNumberBox))
        return {};

    const float m = marginOf (area, meterType);
    const float depth = numberBoxDepth (area, meterType);
    if (isHorizontal (meterType))
        return { area.getX() + m, area.getY() + m, depth, area.getHeight() - 2.0f * m };
    return { area.getX() + m, area.getBottom() - m - depth, area.getWidth() - 2.0f * m, depth };
}

//==============================================================================
// The meter and its channels.

void TeskLookAndFeel::drawBackground (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> bounds)
{
    g.setColour (findColour (Ids::backgroundColourId));
    if (! has (meterType, foleys::LevelMeter::withBorder))
    {
        g.fillRect (bounds);
        return;
    }

    const float corner = 0.01f * juce::jmin (bounds.getWidth(), bounds.getHeight());
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (findColour (Ids::borderColourId));
    // The line is 2 thick and centred 3 pixels in, so it covers the band from 2 to 4 pixels inside
    // the bounds.
    g.drawRoundedRectangle (bounds.reduced (3.0f), corner, 2.0f);
}

void TeskLookAndFeel::drawMeterBarsBackground (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> bounds,
                                               int numChannels, int fixedNumChannels)
{
    const int n = shownChannels (numChannels, fixedNumChannels);
    if (n <= 0)
        return;

    const auto inner = getMeterInnerBounds (bounds, meterType);

    if (! isMinimal (meterType))
    {
        // The same count has to go to getMeterBounds, so that the backgrounds land where
        // drawMeterBars puts its channels.
        const int count = has (meterType, foleys::LevelMeter::singleChannel) ? 1 : n;
        for (int j = 0; j < count; ++j)
            drawMeterChannelBackground (g, meterType, getMeterBounds (inner, meterType, count, j));
        return;
    }

    // The early return guarantees that n is at least 1 here. Slots beyond the source's channels
    // get a background too, so a fixed count keeps the meter's look unchanged.
    const float channelWidth = inner.getWidth() / (float) n;
    for (int j = 0; j < n; ++j)
    {
        const auto area = minimalChannelArea (inner, channelWidth, j);
        drawMeterBarBackground (g, meterType, getMeterBarBounds (area, meterType));
        const auto clip = getMeterClipIndicatorBounds (area, meterType);
        if (hasArea (clip))
            drawClipIndicatorBackground (g, meterType, clip);
    }
}

void TeskLookAndFeel::drawMeterBars (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> bounds,
                                     const foleys::LevelMeterSource* source, int fixedNumChannels, int selectedChannel)
{
    if (source == nullptr)
        return;

    const int count = source->getNumChannels();
    const int n = shownChannels (count, fixedNumChannels);
    // A negative selection means none and starts at the first channel.
    const int start = selectedChannel > 0 ? selectedChannel : 0;
    // The minimal loop tests its end only after drawing, so the first channel must be known to
    // exist here. A source without channels also leaves by this return, since start is at least 0.
    if (n <= 0 || start >= count)
        return;

    const auto inner = getMeterInnerBounds (bounds, meterType);

    if (! isMinimal (meterType))
    {
        const int shown = has (meterType, foleys::LevelMeter::singleChannel) ? 1 : n;
        // Both limits apply: with 4 slots, 6 channels and start at 4, channels 4 and 5 are drawn
        // and two slots keep their bare background.
        for (int j = 0; j < shown && start + j < count; ++j)
            drawMeterChannel (g, meterType, getMeterBounds (inner, meterType, shown, j), source, start + j);
        return;
    }

    const float channelWidth = inner.getWidth() / (float) n;
    for (int j = 0;; ++j)
    {
        const int channel = start + j;
        const auto area = minimalChannelArea (inner, channelWidth, j);
        const auto bar = getMeterBarBounds (area, meterType);

        drawMeterBar (g, meterType, bar, source->getRMSLevel (channel), source->getMaxLevel (channel));

        const float reduction = source->getReductionLevel (channel);
        // A factor of 1 means no reduction. The reduction covers the right half of the bar and is
        // drawn after the level, which stays visible in the left half.
        if (reduction < 1.0f)
            drawMeterReduction (g, meterType, bar.withTrimmedLeft (0.5f * bar.getWidth()), reduction);

        const auto clip = getMeterClipIndicatorBounds (area, meterType);
        if (hasArea (clip))
            drawClipIndicator (g, meterType, clip, source->getClipFlag (channel));

        const auto box = getMeterMaxNumberBounds (area, meterType);
        if (hasArea (box))
            drawMaxNumber (g, meterType, box, source->getMaxOverallLevel (channel));

        // The ticks come last so that the level and the reduction do not hide them.
        const auto ticks = getMeterTickmarksBounds (area, meterType);
        if (hasArea (ticks))
            drawTickMarks (g, meterType, ticks);

        // Stops at the source's last channel or the last slot, whichever comes first, before the
        // next pass would read a channel that does not exist.
        if (channel + 1 >= count || j + 1 >= n)
            break;
    }
}

void TeskLookAndFeel::drawMeterChannel (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> area,
                                        const foleys::LevelMeterSource* source, int channel)
{
    if (source == nullptr || channel < 0 || channel >= source->getNumChannels())
        return;

    // One call fetches the values for the whole channel, where the minimal layout asks the source
    // for each separately.
    const auto data = source->getChannelData (channel);
    const auto bar = getMeterBarBounds (area, meterType);
    drawMeterBar (g, meterType, bar, data.rms, data.max);
    // Here the reduction spans the full width of the bar, unlike the half used by the minimal
    // layout.
    if (data.reduction < 1.0f)
        drawMeterReduction (g, meterType, bar, data.reduction);

    const auto clip = getMeterClipIndicatorBounds (area, meterType);
    if (hasArea (clip))
        drawClipIndicator (g, meterType, clip, data.clip);

    const auto box = getMeterMaxNumberBounds (area, meterType);
    if (hasArea (box))
        drawMaxNumber (g, meterType, box, data.maxOverall);

    const auto ticks = getMeterTickmarksBounds (area, meterType);
    if (hasArea (ticks))
        drawTickMarks (g, meterType, ticks);
}

// Uses the same bounds methods as drawMeterChannel, so each background lies exactly under its
// part. The ticks have none, as they lie on the bar.
void TeskLookAndFeel::drawMeterChannelBackground (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> area)
{
    drawMeterBarBackground (g, meterType, getMeterBarBounds (area, meterType));

    const auto clip = getMeterClipIndicatorBounds (area, meterType);
    if (hasArea (clip))
        drawClipIndicatorBackground (g, meterType, clip);

    const auto box = getMeterMaxNumberBounds (area, meterType);
    if (hasArea (box))
        drawMaxNumberBackground (g, meterType, box);
}

//==============================================================================
// The parts.

void TeskLookAndFeel::drawMeterBar (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> r,
                                    float rms, float peak)
{
    const float floor = floorDb (meterType);
    const float rmsDb = toDb (rms, floor);
    const float peakDb = toDb (peak, floor);
    const DrawnArea a (r);

    // This holds for the minimal layout too: the space is still reserved there, but no level is
    // drawn in it.
    if (has (meterType, foleys::LevelMeter::barHidden))
        return;

    const int peakId = peakColourId (peakDb);

    if (isHorizontal (meterType))
    {
        if (horizontalMeterGradient.getNumColours() < 2)
        {
            horizontalMeterGradient = juce::ColourGradient (findColour (Ids::gradientLowColourId), a.left, a.top,
                                                            findColour (Ids::gradientHighColourId), a.right(), a.top,
                                                            false);
            horizontalMeterGradient.addColour (0.5, findColour (Ids::gradientLowColourId));
            horizontalMeterGradient.addColour (0.75, findColour (Ids::gradientMidColourId));
        }

        // Both values are negative, so their quotient is the distance from full scale: with a
        // width of 100, -20 dB on a floor of -80 takes 25 off the right and fills 75. A silent
        // channel gives levelX equal to left and fills nothing.
        const float levelX = a.right() - a.width * rmsDb / floor;
        g.setGradientFill (horizontalMeterGradient);
        if (levelX > a.left && a.height > 0.0f)
            g.fillRect (Rect (a.left, a.top, levelX - a.left, a.height));

        if (peakId != 0 && a.height > 0.0f)
        {
            g.setColour (findColour (peakId));
            // The jmax holds a peak above 0 dB at the right end, and the pixel taken off keeps the
            // line inside the drawn area there.
            const float x = a.right() - 1.0f - juce::jmax (0.0f, (a.width - 1.0f) * peakDb / floor);
            g.fillRect (Rect ((float) juce::roundToInt (x), a.top, 1.0f, a.height));
        }
        return;
    }

    // Built from the first bar drawn after the cache was emptied, and shared by every bar this
    // look-and-feel draws until then: a fill shows the colours at its own height.
    if (verticalMeterGradient.getNumColours() < 2)
    {
        verticalMeterGradient = juce::ColourGradient (findColour (Ids::gradientLowColourId), a.left, a.bottom,
                                                      findColour (Ids::gradientHighColourId), a.left, a.top, false);
        // Position 0 is the bottom of the bar. On the -80 dB scale the low colour holds up to -40
        // dB, blends to the middle one at -20 dB and reaches the high one at 0 dB.
        verticalMeterGradient.addColour (0.5, findColour (Ids::gradientLowColourId));
        verticalMeterGradient.addColour (0.75, findColour (Ids::gradientMidColourId));
    }

    // Not limited at the top: a level above full scale rises above the drawn area.
    const float levelY = a.top + a.height * rmsDb / floor;
    // With top 10, height 200 and -20 dB, levelY is 60 and the fill is 150 high. At +6 dB levelY
    // is -5, 15 pixels above the top.
    const float fillHeight = juce::jmax (0.0f, a.bottom - levelY);
    g.setGradientFill (verticalMeterGradient);
    if (a.width > 0.0f && fillHeight > 0.0f)
        g.fillRect (Rect (a.left, levelY, a.width, fillHeight));

    if (peakId != 0 && a.width > 0.0f)
    {
        g.setColour (findColour (peakId));
        // Unlike the level, the peak is held at the top when it exceeds 0 dB. Rounding to a whole
        // pixel keeps the one-pixel line sharp.
        const float y = a.top + juce::jmax (0.0f, a.height * peakDb / floor);
        g.fillRect (Rect (a.left, (float) juce::roundToInt (y), a.width, 1.0f));
    }
}

void TeskLookAndFeel::drawMeterReduction (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> r,
                                          float reduction)
{
    // The reduction has its own scale, whatever floor the level bar under it uses.
    constexpr float reductionFloor = -30.0f;
    const float reductionDb = toDb (reduction, reductionFloor);
    const DrawnArea a (r);

    g.setColour (findColour (Ids::reductionColourId));
    if (isHorizontal (meterType))
    {
        const float x = a.left + a.width * reductionDb / reductionFloor;
        if (a.right() > x && a.height > 0.0f)
            g.fillRect (Rect (x, a.top, a.right() - x, a.height));
        return;
    }

    // Hangs from the top, reaching the bottom at 30 dB of reduction.
    const float length = juce::jmax (0.0f, a.height * reductionDb / reductionFloor);
    // A factor of 0.5 is about -6 dB, so it covers a fifth of the height: 30 pixels of 150.
    if (a.width > 0.0f && length > 0.0f)
        g.fillRect (Rect (a.left, a.top, a.width, length));
}

void TeskLookAndFeel::drawMeterBarBackground (juce::Graphics& g, MeterFlags, juce::Rectangle<float> r)
{
    g.setColour (findColour (Ids::barBackgroundColourId));
    g.fillRect (r);
    g.setColour (findColour (Ids::outlineColourId));
    // The outline lies inside r, and DrawnArea leaves out that pixel on each side, so a level up
    // to full scale does not paint over it.
    g.drawRect (r, 1.0f);
}

void TeskLookAndFeel::drawTickMarks (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> t)
{
    g.setColour (findColour (Ids::ticksColourId));

    if (isHorizontal (meterType))
    {
        // The same scale along the bar: 0 dB at the right, a line at every tenth.
        const float step = (t.getWidth() - 2.0f) * 0.1f;
        const float top = t.getY() + 2.0f;
        const float bottom = t.getBottom() - 2.0f;
        if (bottom > top)
            for (int i = 1; i <= 9; ++i)
                g.fillRect (Rect ((float) juce::roundToInt (t.getRight() - (float) i * step - 1.0f), top, 1.0f,
                                  bottom - top));
        return;
    }

    // The 2 pixels and the 1 added to each line match the outline that DrawnArea leaves out, so
    // the ticks agree with the levels. A bar 202 high has a step of 20, and its first line is 21
    // down, where a level of -8 dB ends.
    const float step = (t.getHeight() - 2.0f) * 0.1f;
    const float left = t.getX() + 2.0f;
    const float right = t.getRight() - 2.0f;

    // Line i marks -8i dB (-3i dB on a reduction meter).
    if (right > left)
        for (int i = 1; i <= 9; ++i)
            g.fillRect (Rect (left, (float) juce::roundToInt (t.getY() + (float) i * step + 1.0f), right - left, 1.0f));

    // Labels need a bar more than 102 pixels high and more than 20 wide between the side gaps;
    // smaller ones get the lines alone.
    if (step > 10.0f && t.getWidth() > 20.0f)
    {
        const double floor = floorDb (meterType);
        // Each label sits in the gap under its line, starting one pixel below it: a step of 20
        // gives a font of 10 in a box 12 high.
        g.setFont (0.5f * step);
        // From the top label ("-0") down; the bottom of the scale has none.
        for (int i = 0; i <= 9; ++i)
            g.drawFittedText (juce::String ((i * 0.1) * floor),
                              { juce::roundToInt (t.getX()), juce::roundToInt (t.getY() + (float) i * step + 2.0f),
                                juce::roundToInt (t.getWidth()), juce::roundToInt (0.6f * step) },
                              juce::Justification::centredTop, 1);
    }
}

void TeskLookAndFeel::drawClipIndicator (juce::Graphics& g, MeterFlags, juce::Rectangle<float> r, bool hasClipped)
{
    // An unlit light looks the same as the background drawn by drawClipIndicatorBackground. The
    // flag is only shown here, not cleared.
    g.setColour (findColour (hasClipped ? Ids::clipLitColourId : Ids::barBackgroundColourId));
    g.fillRect (r);
    g.setColour (findColour (Ids::outlineColourId));
    g.drawRect (r, 1.0f);
}

void TeskLookAndFeel::drawClipIndicatorBackground (juce::Graphics& g, MeterFlags meterType, juce::Rectangle<float> r)
{
    drawMeterBarBackground (g, meterType, r);
}

void TeskLookAndFeel::drawMaxNumber (juce::Graphics& g, MeterFlags, juce::Rectangle<float> r, float maxGain)
{
    g.setColour (findColour (Ids::barBackgroundColourId));
    g.fillRect (r);

    // The floor is -80 on reduction meters as well, so a silent channel reads -80.0 dB.
    const float db = toDb (maxGain, -80.0f);
    // Exactly full scale, a gain of 1, is 0 dB and keeps the normal colour; a gain of 1.5 is about
    // 3.5 dB and gets the other one.
    g.setColour (findColour (db > 0.0f ? Ids::numberTextOverColourId : Ids::numberTextColourId));
    g.setFont (juce::jmin (0.75f * r.getHeight(), 12.0f));
    g.drawFittedText (juce::String (db, 1) + " dB",
                      { juce::roundToInt (r.getX() + 2.0f), juce::roundToInt (r.getY() + 2.0f),
                        juce::roundToInt (juce::jmax (0.0f, r.getWidth() - 4.0f)),
                        juce::roundToInt (juce::jmax (0.0f, r.getHeight() - 4.0f)) },
                      juce::Justification::centred, 1);

    g.setColour (findColour (Ids::outlineColourId));
    g.drawRect (r, 1.0f);
}

void TeskLookAndFeel::drawMaxNumberBackground (juce::Graphics& g, MeterFlags, juce::Rectangle<float> r)
{
    // No outline is needed here, as drawMaxNumber fills the box again and adds its own.
    g.setColour (findColour (Ids::barBackgroundColourId));
    g.fillRect (r);
}

//==============================================================================
// Clicks. The areas split the bounds among all of the source's channels, whatever part of
// the source the meter shows.

namespace
{
// partOf turns a channel's area into the rectangle to test, so both hit tests share this loop. It
// returns the index of the first channel whose part holds the point, or -1 when none does or there
// is no source.
template <typename PartOf>
int hitTestPart (juce::Point<int> position, Flags flags, Rect bounds, const foleys::LevelMeterSource* source,
                 const TeskLookAndFeel& lnf, PartOf partOf)
{
    const int count = source != nullptr ? source->getNumChannels() : 0;
    const auto point = position.toFloat();
    for (int i = 0; i < count; ++i)
        if (partOf (lnf.getMeterBounds (bounds, flags, count, i)).contains (point))
            return i;
    return -1;
}
} // namespace

int TeskLookAndFeel::hitTestClipIndicator (juce::Point<int> position, MeterFlags meterType,
                                           juce::Rectangle<float> bounds, const foleys::LevelMeterSource* source) const
{
    return hitTestPart (position, meterType, bounds, source, *this,
                        [&] (Rect area) { return getMeterClipIndicatorBounds (area, meterType); });
}

int TeskLookAndFeel::hitTestMaxNumber (juce::Point<int> position, MeterFlags meterType,
                                       juce::Rectangle<float> bounds, const foleys::LevelMeterSource* source) const
{
    // When the bar is visible but the meter has no number box, each rectangle is empty and the
    // result is -1.
    return hitTestPart (position, meterType, bounds, source, *this,
                        [&] (Rect area) { return getMeterMaxNumberBounds (area, meterType); });
}
