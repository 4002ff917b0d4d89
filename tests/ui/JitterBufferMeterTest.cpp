// The jitter-buffer meter painted into images: background, fill bar and spread marker placed
// from the fill level and its spread (the marker kept inside the meter at either end), a
// meter too small to hold the bars, values that are not numbers, and clicks passing through.
#include "JitterBufferMeter.h"
#include "image_checks.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using image_checks::pixelIs;

namespace
{
// Expected colours for the pixel checks. The bar has alpha 0xb2 (178 of 255), so over black its
// channels 76, 65, 72 come out at about 53, 45, 50. That is darker than the opaque marker, which
// lets the two be told apart where they meet.
const juce::Colour black = juce::Colours::black;
const juce::Colour marker { 0xff4c4148 };
const juce::Colour bar = black.overlaidWith (juce::Colour (0xb24c4148));   // the fill over the background

juce::Image paintMeter (float fill, float spread, int width, int height)
{
    // The meter lives only for this call. Both ratios are set before the snapshot because the
    // picture is taken once, from the values held at that moment.
    JitterBufferMeter meter;
    meter.setSize (width, height);
    meter.fillRatio = fill;
    meter.fillRatioSpread = spread;
    return image_checks::snapshot (meter);
}

/** Along the middle row: which colour each column range shows. */
struct Span { int from; int to; juce::Colour colour; const char* what; };

void expectMiddleRow (const juce::Image& image, const std::vector<Span>& spans)
{
    // Each span is half-open: { 48, 50 } checks columns 48 and 49. Row 5 is fixed, so the image
    // must be at least 6 high. Columns that no span names go unchecked, which is why the callers'
    // spans cover the whole width.
    for (const auto& s : spans)
        for (int x = s.from; x < s.to; ++x)
            EXPECT_TRUE (pixelIs (image, x, 5, s.colour)) << s.what;
}

void expectTopAndBottomRowsBlack (const juce::Image& image)
{
    // The corners are rounded: the rows' ends are left out.
    for (int y : { 0, image.getHeight() - 1 })
        for (int x = 3; x < image.getWidth() - 3; ++x)
            EXPECT_TRUE (pixelIs (image, x, y, black)) << "row " << y;
}
} // namespace

TEST (JitterBufferMeter, BarAndMarkerFollowFillAndSpread)
{
    // In these cases the marker is twice the spread times the width, and at least 2 pixels: 2 ×
    // 0.1 × 100 = 20, while a spread of 0 gives 2. The first and second cases hold it against the
    // left and right edges instead of letting part of it fall outside.
    struct Case { const char* what; float fill; float spread; std::vector<Span> middle; };
    const Case cases[] = {
        { "empty and steady: no bar, a 2-pixel marker at the left edge", 0.0f, 0.0f,
          { { 0, 2, marker, "marker" }, { 2, 100, black, "background" } } },
        { "full, spread 0.1: bar 1..99, marker 20 wide ending at the right edge", 1.0f, 0.1f,
          { { 0, 1, black, "left border" }, { 1, 80, bar, "bar" }, { 80, 100, marker, "marker" } } },
        { "half, spread 0.5: bar 1..49 under a marker 100 wide from the left edge", 0.5f, 0.5f,
          { { 0, 100, marker, "marker" } } },
        { "half and steady: bar 1..48, marker 48..50", 0.5f, 0.0f,
          { { 0, 1, black, "left border" }, { 1, 48, bar, "bar" }, { 48, 50, marker, "marker" }, { 50, 100, black, "background" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = paintMeter (c.fill, c.spread, 100, 10);
        expectMiddleRow (image, c.middle);
        // Rows 0 and 9 stay background in every case, even where the marker fills the middle row
        // from 0 to 100, so neither bar nor marker may use the full height.
        expectTopAndBottomRowsBlack (image);
    }
}

TEST (JitterBufferMeter, AMeterOneHighDrawsOnlyTheBackground)
{
    // Fill 1.0 with spread 0.5 would cover the whole width in a taller meter, so anything drawn in
    // this single row would show at some column.
    const auto image = paintMeter (1.0f, 0.5f, 100, 1);
    EXPECT_TRUE (pixelIs (image, 50, 0, black, 40));
    // The limit of 8 per channel lies far below both the marker (76, 65, 72) and the blended bar
    // (about 53, 45, 50), so even a faint trace of either is counted.
    EXPECT_EQ (image_checks::countPixels (image, image.getBounds(),
                                          [] (juce::Colour c) { return c.getRed() > 8 || c.getGreen() > 8 || c.getBlue() > 8; }),
               0)
        << "no bar or marker of height 0 shows";
}

TEST (JitterBufferMeter, NoSizeDrawsNothingAndValuesThatAreNotNumbersShowAsZero)
{
    // No width, no height, and a negative width, which JUCE turns into 0 when the size is set.
    for (auto size : { juce::Point<int> (0, 10), juce::Point<int> (100, 0), juce::Point<int> (-5, 10) })
    {
        JitterBufferMeter meter;
        meter.setSize (size.x, size.y);
        meter.fillRatio = 1.0f;
        // The image starts fully transparent and paint() is called on it directly, so a pixel with
        // any alpha was drawn by the meter, the black background included.
        juce::Image image (juce::Image::ARGB, 100, 10, true);
        juce::Graphics g (image);
        meter.paint (g);
        EXPECT_EQ (image_checks::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }), 0)
            << size.x << " x " << size.y;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The reference is a meter at zero: marker in columns 0 and 1, background from there on.
    // Infinity has to match it too, so it must not be clamped to a full bar.
    const auto empty = paintMeter (0.0f, 0.0f, 100, 10);
    for (auto values : { std::pair<float, float> (nan, nan), std::pair<float, float> (inf, 0.0f), std::pair<float, float> (0.0f, -inf) })
    {
        const auto image = paintMeter (values.first, values.second, 100, 10);
        for (int x = 0; x < 100; ++x)
            EXPECT_TRUE (pixelIs (image, x, 5, empty.getPixelAt (x, 5))) << values.first << ", " << values.second;
    }
}

TEST (JitterBufferMeter, ClicksReachTheComponentBeneath)
{
    // The row must be visible itself, since getComponentAt() finds nothing in a hidden component.
    juce::Component row;
    row.setSize (200, 40);
    row.setVisible (true);
    JitterBufferMeter meter;
    row.addAndMakeVisible (meter);
    meter.setBounds (50, 10, 100, 10);
    // The meter covers x 50 to 149 and y 10 to 19, so (100, 15) lies well inside it. If it took
    // clicks, the answer would be the meter instead of the row.
    EXPECT_EQ (row.getComponentAt (juce::Point<int> (100, 15)), &row);
}
