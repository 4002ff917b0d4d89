// The level meter drawn by TeskLookAndFeel: where its parts are, how a level becomes a filled
// bar, a peak line, a gain-reduction bar and a clip light, which channels a meter shows, its
// scale's labels, meters without a source, the refresh timer (shared sources, decay, stopping),
// the bar gradient's cache, and clicks on a clip light.
#include "counting_look_and_feel.h"
#include "LevelMeter.h"
#include "LevelMeterSource.h"
#include "TeskLookAndFeel.h"

#include "image_checks.h"
#include "message_pump.h"
#include "recording_graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using foleys::LevelMeter;
using foleys::LevelMeterSource;
using Rect = juce::Rectangle<float>;

// Passed to the drawing and hit-test calls wherever a case doesn't name other flags. With it the
// look-and-feel gives no max-number box, as the parts test checks.
constexpr auto minimal = LevelMeter::minimal;

// The expected fills are matched against these exact ARGB values. Orange is both the warning
// colour of a peak line and the colour of the reduction bar, so a test that counts orange fills
// must keep the other one from being drawn.
const juce::Colour black (0xff000000);
const juce::Colour green (0xff008000);
const juce::Colour red (0xffff0000);
const juce::Colour orange (0xffffa500);
const juce::Colour lightGrey (0xffd3d3d3);
const juce::Colour darkRed (0xff8b0000);
// White at alpha 0x20, which over black comes out as a grey of about 32 per channel. The pixel
// test for bright colours relies on tick lines staying that dim.
const juce::Colour tickColour (0x20ffffff);

/** Rectangles taller than a clip light (at most 7 pixels): the bars' backgrounds. */
std::vector<Rect> barBackgrounds (const RecordingGraphics& calls)
{
    // Kept in drawing order, which the channel test relies on when it compares bar j with the j-th
    // expected left edge. An unlit clip light is also filled black, so height is what tells the
    // two apart: 7 at most for a light, hence the limit of 7.5.
    std::vector<Rect> out;
    for (auto r : calls.rectsFilledWith (black))
        if (r.getHeight() > 7.5f)
            out.push_back (r);
    return out;
}

/** Fills one pixel high: peak lines and tick lines. */
std::vector<Rect> linesOf (const RecordingGraphics& calls, juce::Colour c)
{
    // An exact float comparison is enough here because these lines are drawn with a height of
    // exactly 1, whatever the size of the bar.
    std::vector<Rect> out;
    for (auto r : calls.rectsFilledWith (c))
        if (r.getHeight() == 1.0f)
            out.push_back (r);
    return out;
}

// Compares with a small tolerance because edges such as 14 + 0.7 or 40 / 3 * 0.05 have no exact
// float value. The text in what names the table row in a failure message.
void expectRect (Rect actual, Rect expected, const std::string& what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-4f) << what;
}

/** Feeds the source one block of constant samples, one value per channel. */
void measureConstant (LevelMeterSource& source, std::initializer_list<float> values, int samples = 256)
{
    // The number of values sets the number of channels. A constant block has an RMS and a peak
    // that are both the size of the value, so 0.1 gives -20 dB for the bar and for the peak line
    // alike.
    juce::AudioBuffer<float> buffer ((int) values.size(), samples);
    int c = 0;
    for (float v : values)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c++), v, samples);
    source.measureBlock (buffer);
}

// Works only on an image that starts out transparent: any pixel with some alpha must then have
// come from the drawing under test.
bool painted (juce::Colour c) { return c.getAlpha() > 0; }

/** A meter on a TeskLookAndFeel with its timer stopped, so that only the test paints it. */
struct MeterOnTesk : ::testing::Test
{
    // A rate of 0 stops the timer, so levels don't decay and no repaint happens between the
    // paintOf calls of a test.
    MeterOnTesk()
    {
        meter.setRefreshRateHz (0);
        meter.setLookAndFeel (&lnf);
    }
    // Detaches the look-and-feel while both objects are alive. The members are then destroyed in
    // reverse order: source, meter, lnf. The source therefore goes while the meter still points at
    // it, which the meter has to cope with.
    ~MeterOnTesk() override { meter.setLookAndFeel (nullptr); }

    TeskLookAndFeel lnf { false };
    LevelMeter meter;
    LevelMeterSource source;
};

//==============================================================================
TEST (LevelMeterLook, SetsTheSeventeenMeterColours)
{
    TeskLookAndFeel lnf (false);
    struct Row { int id; juce::uint32 argb; };
    // The ids run without a gap from 0x2200001 to 0x2200011, which is 17 in decimal.
    const Row rows[] = { { 0x2200001, 0xffd3d3d3 }, { 0x2200002, 0xff555555 }, { 0x2200003, 0xffffffff },
                         { 0x2200004, 0x20ffffff }, { 0x2200005, 0xff555555 }, { 0x2200006, 0x00050a29 },
                         { 0x2200007, 0xffff0000 }, { 0x2200008, 0xff008000 }, { 0x2200009, 0x55909090 },
                         { 0x220000a, 0xff000000 }, { 0x220000b, 0xffd3d3d3 }, { 0x220000c, 0xffffa500 },
                         { 0x220000d, 0xff8b0000 }, { 0x220000e, 0xff008000 }, { 0x220000f, 0xffffff00 },
                         { 0x2200010, 0xffff0000 }, { 0x2200011, 0xffffa500 } };
    for (const auto& r : rows)
    {
        // Checked apart from the value, because JUCE's findColour falls back to black for an id
        // that nobody set, and black is the value expected of 0x220000a.
        EXPECT_TRUE (lnf.isColourSpecified (r.id)) << std::hex << r.id;
        EXPECT_EQ (lnf.findColour (r.id).getARGB(), r.argb) << std::hex << r.id;
    }
    // Ties the raw numbers of the table to the enum at compile time, at its first, third and last
    // entries, so that inserting or reordering an id doesn't go unnoticed.
    static_assert (LevelMeter::numberTextColourId == 0x2200001 && LevelMeter::numberTextOverColourId == 0x2200003
                   && LevelMeter::reductionColourId == 0x2200011);
}

TEST (LevelMeterLook, PartsOfAChannelArea)
{
    TeskLookAndFeel lnf (false);
    struct Row { Rect area; Rect clip, bar, ticks; };
    // The margin is a twentieth of the width. For the 14-pixel channel it is 0.7: the light is 14
    // - 1.4 = 12.6 wide and 6.3 high, the bar starts at 0.7 + 6.3 + 1.4 = 8.4 and ends 0.7 above
    // the bottom, so it is 90.9 high. The tick area is the bar less 2 pixels on each side. At 4
    // wide that would be 3.6 - 4, and the width stops at 0 instead of going negative.
    const Row rows[] = {
        // 10 wide: margin 0.5, a light half as high as it is wide, the bar 2 margins below it.
        { { 0, 0, 10, 100 }, { 0.5f, 0.5f, 9, 4.5f }, { 0.5f, 6, 9, 93.5f }, { 2.5f, 6, 5, 93.5f } },
        // 40 wide: the light stops at 7 pixels, one margin above the bar.
        { { 0, 0, 40, 200 }, { 2, 2, 36, 7 }, { 2, 11, 36, 187 }, { 4, 11, 32, 187 } },
        // The second of two 14-pixel channels.
        { { 14, 0, 14, 100 }, { 14.7f, 0.7f, 12.6f, 6.3f }, { 14.7f, 8.4f, 12.6f, 90.9f }, { 16.7f, 8.4f, 8.6f, 90.9f } },
        // Too narrow for ticks.
        { { 0, 0, 4, 20 }, { 0.2f, 0.2f, 3.6f, 1.8f }, { 0.2f, 2.4f, 3.6f, 17.4f }, { 2.2f, 2.4f, 0, 17.4f } },
    };
    for (const auto& r : rows)
    {
        const auto name = r.area.toString().toStdString();
        expectRect (lnf.getMeterClipIndicatorBounds (r.area, minimal), r.clip, "clip light of " + name);
        expectRect (lnf.getMeterBarBounds (r.area, minimal), r.bar, "bar of " + name);
        expectRect (lnf.getMeterTickmarksBounds (r.area, minimal), r.ticks, "ticks of " + name);
        EXPECT_TRUE (lnf.getMeterMaxNumberBounds (r.area, minimal).isEmpty()) << name;
    }
    // Or-ing two enumerators gives an integer, so the result has to be cast back to MeterFlags.
    EXPECT_FALSE (lnf.getMeterMaxNumberBounds ({ 0, 0, 40, 200 }, LevelMeter::MeterFlags (minimal | LevelMeter::maxNumberBox))
                      .isEmpty());
    expectRect (lnf.getMeterInnerBounds ({ 0, 0, 40, 200 }, minimal), { 0, 0, 40, 200 }, "inner without border");
    // The border takes 3.4 pixels from each side of this meter: 40 - 6.8 = 33.2 and 200 - 6.8 =
    // 193.2.
    expectRect (lnf.getMeterInnerBounds ({ 0, 0, 40, 200 }, LevelMeter::withBorder), { 3.4f, 3.4f, 33.2f, 193.2f },
                "inner with border");
}

TEST (LevelMeterLook, ClicksFindTheClipLightOfAChannel)
{
    TeskLookAndFeel lnf (false);
    LevelMeterSource source;
    source.resize (2, 1);
    const Rect bounds (0, 0, 20, 100);   // two channels of 10: lights (0.5, 0.5, 9, 4.5) and (10.5, 0.5, 9, 4.5)

    struct Row { juce::Point<int> at; int channel; };
    // The points probe the edges. (10, 2) falls in the gap between the first light's right edge at
    // 9.5 and the second's left edge at 10.5. (19, 4) is just inside the second light, while (15,
    // 5) lies on its bottom edge, 0.5 + 4.5 = 5, which no longer counts as inside. (15, 50) is on
    // a bar and (25, 2) is outside the meter.
    const Row rows[] = { { { 5, 2 }, 0 }, { { 15, 2 }, 1 }, { { 1, 1 }, 0 }, { { 10, 2 }, -1 }, { { 19, 4 }, 1 },
                         { { 15, 5 }, -1 }, { { 15, 50 }, -1 }, { { 25, 2 }, -1 } };
    for (const auto& r : rows)
    {
        EXPECT_EQ (lnf.hitTestClipIndicator (r.at, minimal, bounds, &source), r.channel) << r.at.toString();
        EXPECT_EQ (lnf.hitTestMaxNumber (r.at, minimal, bounds, &source), -1) << r.at.toString();
    }
    // Without a source, or with one that was never given channels, there is no light to hit, and
    // the answer is the same -1 as for a miss.
    EXPECT_EQ (lnf.hitTestClipIndicator ({ 5, 2 }, minimal, bounds, nullptr), -1);
    LevelMeterSource empty;
    EXPECT_EQ (lnf.hitTestClipIndicator ({ 5, 2 }, minimal, bounds, &empty), -1);
}

//==============================================================================
// A bar rectangle (2, 40, 36, 181) is drawn in (3, 41, 34, 179): 0 dB at y 41, -80 dB at 220.
constexpr float drawnTop = 41.0f, drawnHeight = 179.0f, drawnBottom = 220.0f;
// One pixel is left free on each side of the bar: 40 + 1 = 41 at the top and 40 + 181 - 1 = 220 at
// the bottom.
const Rect testBar (2, 40, 36, 181);

TEST (LevelMeterLook, TheRmsLevelSetsTheFilledHeight)
{
    struct Row { const char* name; float rms; float levelY; };   // levelY < 0: nothing filled
    // A level of d dB is expected at y = 41 + 179 * -d / 80. For -20 dB that is 41 + 44.75 =
    // 85.75. For a gain of 2, or +6.02 dB, it is 41 - 13.47 = 27.53: the fill isn't held at the
    // top of the bar.
    const Row rows[] = {
        { "full scale fills the drawn area", 1.0f, drawnTop },
        { "-20 dB fills three quarters", 0.1f, drawnTop + drawnHeight * 0.25f },
        { "+6 dB rises above the top", 2.0f, drawnTop - drawnHeight * 6.0206f / 80.0f },
        { "-80 dB", 0.0001f, -1 },
        { "silence", 0.0f, -1 },
        { "a negative level", -0.5f, -1 },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), -1 },
    };
    for (const auto& r : rows)
    {
        // A new look-and-feel for each row, so that no gradient kept from an earlier row takes
        // part.
        TeskLookAndFeel lnf (false);
        const auto p = drawInto (40, 230, [&] (juce::Graphics& g) { lnf.drawMeterBar (g, minimal, testBar, r.rms, 0.0f); });
        const auto fills = p.calls->gradientFills();
        // Column 20 runs down the middle of the bar. The peak passed above is 0, so no peak line
        // can be taken for the top of the fill.
        const int firstRow = image_checks::firstRowFromTop (p.image, 20, painted);

        if (r.levelY < 0)
        {
            // A gradient fill with an empty area is accepted here; what matters is that no pixel
            // changes. The -1 below also shows that drawMeterBar paints no background of its own.
            for (const auto& f : fills)
                EXPECT_TRUE (f.area.isEmpty()) << r.name;
            EXPECT_EQ (firstRow, -1) << r.name;
            continue;
        }
        ASSERT_EQ (fills.size(), 1u) << r.name;
        expectRect (fills[0].area, { 3, r.levelY, 34, drawnBottom - r.levelY }, r.name);
        EXPECT_NEAR (firstRow, r.levelY, 1.0f) << r.name;
        EXPECT_TRUE (image_checks::pixelIs (p.image, 20, (int) drawnBottom - 1, green, 8)) << r.name;
    }

    // Green to half height, yellow at three quarters, red at the top of the drawn area.
    TeskLookAndFeel lnf (false);
    // At full scale the fill covers the whole drawn area, so each colour of the gradient can be
    // seen in the image too.
    const auto p = drawInto (40, 230, [&] (juce::Graphics& g) { lnf.drawMeterBar (g, minimal, testBar, 1.0f, 0.0f); });
    const auto gradient = *p.calls->gradientFills().at (0).gradient;
    // The gradient runs upwards, so position 0 is the bottom at -80 dB and position 1 the top at 0
    // dB. Green therefore holds up to -40 dB and yellow sits at -20 dB.
    EXPECT_EQ (gradient.point1, juce::Point<float> (3, drawnBottom));
    EXPECT_EQ (gradient.point2, juce::Point<float> (3, drawnTop));
    EXPECT_FALSE (gradient.isRadial);
    // An ASSERT, since the positions checked below mean little if there are more or fewer stops
    // than the four expected.
    ASSERT_EQ (gradient.getNumColours(), 4);
    EXPECT_EQ (gradient.getColourAtPosition (0.0), green);
    EXPECT_EQ (gradient.getColourAtPosition (0.5), green);
    EXPECT_EQ (gradient.getColourAtPosition (0.75), juce::Colour (0xffffff00));
    EXPECT_EQ (gradient.getColourAtPosition (1.0), red);
    EXPECT_TRUE (image_checks::pixelIs (p.image, 20, (int) drawnTop, red, 8));
    EXPECT_TRUE (image_checks::pixelIs (p.image, 20, (int) (drawnBottom - 0.75f * drawnHeight), juce::Colour (0xffffff00), 8));
}

TEST (LevelMeterLook, ThePeakLineTakesItsColourFromThePeak)
{
    struct Threshold { float db; int id; };
    // Each limit belongs to the band below it: up to and including -49 dB there is no line, up to
    // -5 dB the normal colour, up to -0.3 dB the warning colour, and above that the over colour.
    // Id 0 stands for no line and is also the answer for a level that is not a number.
    const Threshold thresholds[] = { { -80.0f, 0 }, { -49.0f, 0 }, { -48.9f, LevelMeter::peakNormalColourId },
                                     { -5.0f, LevelMeter::peakNormalColourId }, { -4.99f, LevelMeter::peakWarnColourId },
                                     { -0.3f, LevelMeter::peakWarnColourId }, { -0.29f, LevelMeter::peakOverColourId },
                                     { 6.0f, LevelMeter::peakOverColourId },
                                     { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto& t : thresholds)
        EXPECT_EQ (TeskLookAndFeel::peakColourId (t.db), t.id) << t.db << " dB";

    struct Row { const char* name; float peak; juce::Colour colour; int y; };   // y < 0: no line
    // The line sits on a whole pixel, so 85.75 becomes 86 and 45.3 becomes 45. Unlike the fill, it
    // is held at the top of the drawn area: +3.5 dB still gives y 41.
    const Row rows[] = {
        { "-20 dB", 0.1f, lightGrey, 86 },       // 41 + 179 / 4 = 85.75
        { "-1.9 dB", 0.8f, orange, 45 },         // 41 + 179 * 1.938 / 80 = 45.3
        { "+3.5 dB, at the top", 1.5f, darkRed, 41 },
        { "-60 dB", 0.001f, lightGrey, -1 },
    };
    for (const auto& r : rows)
    {
        TeskLookAndFeel lnf (false);
        const auto p = drawInto (40, 230, [&] (juce::Graphics& g) { lnf.drawMeterBar (g, minimal, testBar, 0.0f, r.peak); });
        // Lines are counted in all three peak colours, so a second line in a wrong colour fails
        // the row as well.
        int lines = 0;
        for (auto c : { lightGrey, orange, darkRed })
            lines += (int) linesOf (*p.calls, c).size();

        if (r.y < 0)
        {
            EXPECT_EQ (lines, 0) << r.name;
            EXPECT_EQ (image_checks::firstRowFromTop (p.image, 20, painted), -1) << r.name;
            continue;
        }
        EXPECT_EQ (lines, 1) << r.name;
        const auto line = linesOf (*p.calls, r.colour);
        ASSERT_EQ (line.size(), 1u) << r.name;
        expectRect (line[0], { 3, (float) r.y, 34, 1 }, r.name);
        EXPECT_TRUE (image_checks::pixelIs (p.image, 20, r.y, r.colour)) << r.name;
    }
}

//==============================================================================
TEST_F (MeterOnTesk, TheReductionBarHangsFromTheTopOfTheBarsRightHalf)
{
    // 40 x 220: bar (2, 11, 36, 207); its right half (20, 11, 18, 207) is drawn in (21, 12, 16, 205).
    meter.setSize (40, 220);
    // No block is ever measured, so the channel stays silent: there is no warning peak line, and
    // an orange fill can only be the reduction bar.
    source.resize (1, 1);
    meter.setMeterSource (&source);

    struct Row { float reduction; float length; };   // length 0: no reduction bar
    // The length is 205 pixels for 30 dB of reduction. A gain of 0.5 is 6.02 dB, so 205 * 6.0206 /
    // 30 = 41.1 pixels. 0.0316 is just past 30 dB and fills the bar, and stronger reduction, even
    // a gain of 0, is held at that full length.
    const Row rows[] = { { 1.0f, 0 }, { 0.5f, 205.0f * 6.0206f / 30.0f }, { 0.0316f, 205 }, { 0.001f, 205 }, { 0.0f, 205 } };
    for (const auto& r : rows)
    {
        source.setReductionLevel (0, r.reduction);
        const auto p = paintOf (meter);
        const auto bars = p.calls->rectsFilledWith (orange);
        if (r.length == 0)
        {
            EXPECT_TRUE (bars.empty()) << r.reduction;
            continue;
        }
        ASSERT_EQ (bars.size(), 1u) << r.reduction;
        EXPECT_NEAR (bars[0].getX(), 21.0f, 1.0e-4f) << r.reduction;
        EXPECT_NEAR (bars[0].getY(), 12.0f, 1.0e-4f) << r.reduction;
        EXPECT_NEAR (bars[0].getWidth(), 16.0f, 1.0e-4f) << r.reduction;
        EXPECT_NEAR (bars[0].getHeight(), r.length, 0.01f) << r.reduction;
        EXPECT_TRUE (image_checks::pixelIs (p.image, 30, 13, orange)) << r.reduction;
        // Column 10 lies left of the reduction bar, which starts at x 21, and shows the plain bar
        // background.
        EXPECT_TRUE (image_checks::pixelIs (p.image, 10, 13, black)) << "the left half stays clear";
    }
}

TEST_F (MeterOnTesk, ShowsTheChannelsItIsToldTo)
{
    // Channel 0 at -20 dB, channel 1 at -6 dB; a 40-pixel meter.
    meter.setSize (40, 220);
    source.resize (2, 1);
    measureConstant (source, { 0.1f, 0.5f });

    struct Row
    {
        const char* name;
        bool withSource;
        // As the rows show, fixed is the number of places, where -1 means as many as the source
        // has, or one without a source. Selected is the channel shown in the first place, with -1
        // starting at channel 0.
        int fixed, selected;
        std::vector<float> barX;    ///< left edges of the bars' backgrounds
        std::vector<int> shows;     ///< the channel each bar shows, -1 for an empty bar
    };
    // Each place is 40 / n wide with a margin of a twentieth on either side: two places of 20 put
    // bars at 1 and 21, three places of 13.33 put the first at 0.67. Places past the source's last
    // channel stay on screen as empty bars.
    const Row rows[] = {
        { "every channel, side by side", true, -1, -1, { 1, 21 }, { 0, 1 } },
        { "the second alone, across the width", true, 1, 1, { 2 }, { 1 } },
        { "the first alone", true, 1, -1, { 2 }, { 0 } },
        { "the first alone, selected as 0", true, 1, 0, { 2 }, { 0 } },
        { "a channel the source does not have", true, 1, 2, { 2 }, { -1 } },
        { "from the second on, two places", true, -1, 1, { 1, 21 }, { 1, -1 } },
        { "three places for two channels", true, 3, -1, { 40.0f / 3 * 0.05f, 40.0f / 3 * 1.05f, 40.0f / 3 * 2.05f }, { 0, 1, -1 } },
        { "no places", true, 0, -1, {}, {} },
        { "no source", false, -1, -1, { 2 }, { -1 } },
        { "no source, three places", false, 3, -1, { 40.0f / 3 * 0.05f, 40.0f / 3 * 1.05f, 40.0f / 3 * 2.05f }, { -1, -1, -1 } },
    };
    for (const auto& r : rows)
    {
        // All three settings are set again for each row, so nothing carries over from the row
        // before.
        meter.setMeterSource (r.withSource ? &source : nullptr);
        meter.setFixedNumChannels (r.fixed);
        meter.setSelectedChannel (r.selected);
        const auto p = paintOf (meter);

        const auto backgrounds = barBackgrounds (*p.calls);
        ASSERT_EQ (backgrounds.size(), r.barX.size()) << r.name;
        const auto fills = p.calls->gradientFills();
        size_t filled = 0;
        for (size_t j = 0; j < backgrounds.size(); ++j)
        {
            const auto bar = backgrounds[j];
            EXPECT_NEAR (bar.getX(), r.barX[j], 1.0e-3f) << r.name << ", bar " << j;
            EXPECT_NEAR (bar.getWidth(), 0.9f * 40.0f / (float) r.barX.size(), 1.0e-3f) << r.name << ", bar " << j;

            // A fill is matched to its bar by its centre, because it is drawn slightly inside the
            // background and their edges differ. The pointer refers into fills, which has to stay
            // unchanged for the rest of the loop.
            const Rect* fill = nullptr;
            for (const auto& f : fills)
                if (f.area.getCentreX() > bar.getX() && f.area.getCentreX() < bar.getRight())
                    fill = &f.area;
            if (r.shows[j] < 0)
            {
                EXPECT_EQ (fill, nullptr) << r.name << ", bar " << j << " should be empty";
                continue;
            }
            ASSERT_NE (fill, nullptr) << r.name << ", bar " << j;
            // Counted so that the check after the loop catches a fill that belongs to no bar, even
            // one with an empty area.
            ++filled;
            // The level the fill shows, read off the bar: -20 dB for channel 0, -6 dB for channel 1.
            const float shownDb = -80.0f * (fill->getY() - bar.getY()) / bar.getHeight();
            // The reading is rough because it measures against the background and not the drawn
            // area inside it. With one bar, -20 dB is drawn at 12 + 205 / 4 = 63.25 and reads as
            // -80 * 52.25 / 207 = -20.2. A tolerance of 1.5 dB still keeps the two channels, 14 dB
            // apart, from being confused.
            EXPECT_NEAR (shownDb, r.shows[j] == 0 ? -20.0f : -6.02f, 1.5f) << r.name << ", bar " << j;
        }
        EXPECT_EQ (fills.size(), filled) << r.name;
    }
}

TEST_F (MeterOnTesk, LabelsTheScaleOnlyOnTallWideBars)
{
    source.resize (1, 1);
    meter.setMeterSource (&source);

    // The tick area is 0.9 x width - 4 wide and as high as the bar; labels need it wider than
    // 20 and a tenth of (height - 2) above 10.
    struct Row { int width, height; bool labels; };
    // The first three rows sit close to both limits. 27 wide gives 24.3 - 4 = 20.3 and has labels,
    // 26 gives 19.4 and has none. At 27 wide the bar is 11.05 shorter than the meter, so a height
    // of 115 gives a step of 10.195 and 113 gives 9.995.
    const Row rows[] = { { 27, 115, true }, { 26, 115, false }, { 27, 113, false }, { 100, 60, false }, { 20, 400, false } };
    for (const auto& r : rows)
    {
        meter.setSize (r.width, r.height);
        const auto p = paintOf (meter);
        EXPECT_EQ (p.calls->glyphs > 0, r.labels) << r.width << " x " << r.height;
        // The tick lines don't depend on the labels: nine are drawn in each of these sizes.
        EXPECT_EQ (linesOf (*p.calls, tickColour).size(), 9u) << r.width << " x " << r.height;
    }

    // 40 x 305: ticks (4, 11, 32, 292), a step of 29: lines every 29 pixels from y 41; the labels
    // "-0", "-8" ... "-72" (28 glyphs), none at -80.
    meter.setSize (40, 305);
    const auto p = paintOf (meter);
    const auto lines = linesOf (*p.calls, tickColour);
    ASSERT_EQ (lines.size(), 9u);
    for (size_t i = 0; i < lines.size(); ++i)
        expectRect (lines[i], { 6, 12.0f + 29.0f * (float) (i + 1), 28, 1 }, "tick line " + std::to_string (i + 1));
    // "-0" and "-8" have two glyphs each and the eight labels from "-16" to "-72" three each: 4 +
    // 24 = 28.
    EXPECT_EQ (p.calls->glyphs, 28);
    // Half of the 29-pixel step.
    EXPECT_FLOAT_EQ (p.calls->fontHeights.front(), 14.5f);
}

TEST_F (MeterOnTesk, SamplesThatAreNoNumbersShowAnEmptyBarAndInfiniteOnesAFullOne)
{
    meter.setSize (24, 160);
    source.resize (1, 1);
    meter.setMeterSource (&source);
    // 24 wide: bar (1.2, 9.4, 21.6, 149.4) drawn in (3, 11, 18, 146), under the tick lines.
    const auto bright = [] (juce::Colour c) { return c.getRed() > 64 || c.getGreen() > 64; };

    measureConstant (source, { std::numeric_limits<float>::quiet_NaN() });
    auto p = paintOf (meter);
    for (const auto& f : p.calls->gradientFills())
        EXPECT_TRUE (f.area.isEmpty());
    EXPECT_TRUE (linesOf (*p.calls, lightGrey).empty());
    EXPECT_EQ (image_checks::countPixels (p.image, { 3, 11, 18, 146 }, bright), 0);

    // Measured on the same source, which also shows that the block before it leaves nothing behind
    // that spoils later levels.
    measureConstant (source, { std::numeric_limits<float>::infinity() });
    p = paintOf (meter);
    ASSERT_EQ (p.calls->gradientFills().size(), 1u);
    // Only an upper limit for y, since a fill may rise above the top of the drawn area.
    EXPECT_LE (p.calls->gradientFills()[0].area.getY(), 11.0f);
    EXPECT_TRUE (image_checks::pixelIs (p.image, 12, 11, darkRed)) << "the peak line at the top";
    // One row below the peak line the gradient has already turned slightly towards yellow: 1.5 /
    // 146 of the way down adds a green of about 10, hence the tolerance of 16.
    EXPECT_TRUE (image_checks::pixelIs (p.image, 12, 12, red, 16));
    EXPECT_TRUE (image_checks::pixelIs (p.image, 12, 4, red)) << "the clip light";
}

TEST_F (MeterOnTesk, AMeterWhoseSourceIsDeletedShowsNone)
{
    meter.setSize (40, 220);
    // Held by a pointer so that the source can be destroyed in the middle of the test while the
    // meter still refers to it.
    auto owned = std::make_unique<LevelMeterSource>();
    owned->resize (2, 1);
    measureConstant (*owned, { 0.5f, 0.5f });
    meter.setMeterSource (owned.get());
    EXPECT_EQ (barBackgrounds (*paintOf (meter).calls).size(), 2u);

    owned.reset();
    EXPECT_EQ (meter.getMeterSource(), nullptr);
    const auto p = paintOf (meter);
    // Back to the layout of a meter without a source: one place over the full width, with an empty
    // bar.
    EXPECT_EQ (barBackgrounds (*p.calls).size(), 1u);
    EXPECT_TRUE (p.calls->gradientFills().empty());

    // The timer and a click find no source either.
    meter.setRefreshRateHz (50);
    pumpMessages (100);
    meter.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10, 3 }, {}, 0.0f, 0.0f,
                                       0.0f, 0.0f, 0.0f, &meter, &meter, juce::Time::getCurrentTime(), { 10, 3 },
                                       juce::Time::getCurrentTime(), 1, false));
}

TEST (LevelMeter, ALookAndFeelWithoutMeterMethodsDrawsNothing)
{
    juce::LookAndFeel_V4 plain;
    LevelMeterSource source;
    source.resize (1, 1);
    measureConstant (source, { 0.5f });
    LevelMeter meter;
    // The meter paints through whatever look-and-feel it has. This one is a plain JUCE class
    // without the meter drawing methods, and the meter has to leave the image untouched even
    // though its source has a level to show.
    meter.setLookAndFeel (&plain);
    meter.setMeterSource (&source);
    meter.setSize (40, 220);
    const auto p = paintOf (meter);
    EXPECT_TRUE (p.calls->fills.empty());
    EXPECT_EQ (image_checks::countPixels (p.image, p.image.getBounds(), painted), 0);
    meter.setLookAndFeel (nullptr);
}

TEST_F (MeterOnTesk, AResizeRebuildsTheSharedGradientFromTheNextBar)
{
    // Bars drawn from y 12: to y 217 on a 220-pixel meter, 218 on a 221-pixel one and 317 on a
    // 320-pixel one.
    LevelMeter other;
    other.setRefreshRateHz (0);
    other.setLookAndFeel (&lnf);
    source.resize (1, 1);
    measureConstant (source, { 0.5f });
    meter.setMeterSource (&source);
    other.setMeterSource (&source);
    meter.setSize (40, 220);
    other.setSize (40, 120);

    // Painting is part of the measurement: the first paint after a resize is the one that builds
    // the shared gradient, so the order of the calls below matters. The gradient is returned as a
    // copy because the recording is a temporary.
    const auto gradientOf = [] (juce::Component& c) { return *paintOf (c).calls->gradientFills().at (0).gradient; };

    EXPECT_EQ (gradientOf (meter).point1, juce::Point<float> (3, 217));
    // Built for its own 120-pixel meter, the gradient would start at y 117. It starts at 217
    // because the first meter was painted first after both resizes.
    EXPECT_EQ (gradientOf (other).point1, juce::Point<float> (3, 217)) << "the look-and-feel's gradient is reused";

    other.setSize (40, 320);
    EXPECT_EQ (gradientOf (other).point1, juce::Point<float> (3, 317));
    EXPECT_EQ (gradientOf (other).point2, juce::Point<float> (3, 12));
    // Not resized itself, this meter now draws with the gradient of the 320-pixel one.
    EXPECT_EQ (gradientOf (meter).point1, juce::Point<float> (3, 317)) << "meters on one look-and-feel share it";

    // A change of a single pixel is enough for a rebuild.
    meter.setSize (40, 221);
    EXPECT_EQ (gradientOf (meter).point1, juce::Point<float> (3, 218));
    // The fixture detaches only its own meter, so this one is detached here, before it goes out of
    // scope.
    other.setLookAndFeel (nullptr);
}

//==============================================================================
// Meters on the screen.

/** A window of two meters side by side, 40 x 220 each. */
struct MeterWindow : ::testing::Test
{
    MeterWindow()
    {
        // Both meters read this one source, and each has a look-and-feel of its own so that their
        // paints can be counted apart.
        source.resize (2, 1);
        for (int i = 0; i < 2; ++i)
        {
            // The timers stay off until a test sets a rate, so the first paints come from the
            // window being shown.
            meters[i].setRefreshRateHz (0);
            meters[i].setLookAndFeel (&looks[i]);
            meters[i].setMeterSource (&source);
            meters[i].setBounds (i * 40, 0, 40, 220);
            window.addAndMakeVisible (meters[i]);
        }
        window.setBounds (100, 100, 80, 220);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    ~MeterWindow() override
    {
        // The window leaves the screen first, so that no meter is painted on the desktop while its
        // look-and-feel is being taken away.
        window.removeFromDesktop();
        for (auto& m : meters)
            m.setLookAndFeel (nullptr);
    }

    bool bothPaintedSince (int before0, int before1) const
    {
        return looks[0].paints > before0 && looks[1].paints > before1;
    }

    // Declared before the meters, and so destroyed after them.
    CountingLookAndFeel looks[2];
    LevelMeterSource source;
    LevelMeter meters[2];
    juce::Component window;
};

TEST_F (MeterWindow, MetersSharingASourceAllRepaintAndLetItFall)
{
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && bothPaintedSince (0, 0); }, 5000))
        << "the window was never painted";

    measureConstant (source, { 0.5f, 0.5f });
    // Reading the flag doesn't clear it: the same call has to give true again below, with no new
    // block in between.
    ASSERT_TRUE (source.checkNewDataFlag());
    // Taken before the timers start, so that the paints from showing the window aren't counted.
    const int before0 = looks[0].paints, before1 = looks[1].paints;
    for (auto& m : meters)
        m.setRefreshRateHz (8);

    // Four paints for each meter, not just one: if one meter used up the source's new data, the
    // other would fall behind.
    EXPECT_TRUE (pumpUntil ([&] { return looks[0].paints >= before0 + 4 && looks[1].paints >= before1 + 4; }, 5000))
        << "paints: " << looks[0].paints - before0 << " and " << looks[1].paints - before1;
    EXPECT_TRUE (source.checkNewDataFlag()) << "a meter took the source's new-data flag";

    // Without new blocks the timer lets the levels fall.
    EXPECT_TRUE (pumpUntil ([&] { return source.getRMSLevel (0) == 0.0f && source.getRMSLevel (1) == 0.0f; }, 3000));

    // A rate of 0 stops the repaints; a rate again starts them.
    for (auto& m : meters)
        m.setRefreshRateHz (0);
    // Lets repaints that were already requested go through before the counts are taken. The 600 ms
    // after that would hold four or more periods of 125 ms if a timer at 8 Hz were still running.
    pumpMessages (300);
    const int stopped0 = looks[0].paints, stopped1 = looks[1].paints;
    pumpMessages (600);
    EXPECT_EQ (looks[0].paints, stopped0);
    EXPECT_EQ (looks[1].paints, stopped1);

    meters[1].setRefreshRateHz (8);
    EXPECT_TRUE (pumpUntil ([&] { return looks[1].paints >= stopped1 + 2; }, 5000));
    // Starting one meter must not start the other, although they share the source.
    EXPECT_EQ (looks[0].paints, stopped0);
}

TEST_F (MeterWindow, AClickOnAClipLightClearsThatChannelsFlag)
{
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 5000));
    auto* peer = window.getPeer();
    // Sends a press and a release through the window's peer, so the event takes JUCE's normal
    // route to the meter under the point. Coordinates are relative to the window, not to a meter.
    // The release carries no button and a time 10 ms later, and the pump lets anything posted by
    // the click be handled.
    const auto click = [&] (juce::Point<float> at)
    {
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 10);
        pumpMessages (30);
    };

    // Above full scale on both channels: every light is lit. The first meter's lights are
    // (1, 1, 18, 7) and (21, 1, 18, 7).
    measureConstant (source, { 1.5f, 1.5f });
    ASSERT_TRUE (source.getClipFlag (0) && source.getClipFlag (1));
    auto image = image_checks::snapshot (meters[0]);
    // (30, 4) lies in the first meter's second light, which spans x 21 to 39, and so belongs to
    // channel 1.
    EXPECT_TRUE (image_checks::pixelIs (image, 30, 4, red));

    click ({ 30, 100 });   // on the bar
    EXPECT_TRUE (source.getClipFlag (0) && source.getClipFlag (1)) << "a click on a bar cleared a flag";

    click ({ 30, 4 });
    EXPECT_TRUE (source.getClipFlag (0));
    EXPECT_FALSE (source.getClipFlag (1));
    // The cleared light goes back to black while the light of channel 0 stays red: a click clears
    // one channel, not the whole source.
    image = image_checks::snapshot (meters[0]);
    EXPECT_TRUE (image_checks::pixelIs (image, 30, 4, black));
    EXPECT_TRUE (image_checks::pixelIs (image, 10, 4, red));

    // The second meter starts at x 40, so this is its x 5, inside the light from 1 to 19. The flag
    // is kept in the shared source, so a click on either meter clears it for both.
    click ({ 45, 4 });   // the second meter's first light
    EXPECT_FALSE (source.getClipFlag (0));
}

} // namespace
