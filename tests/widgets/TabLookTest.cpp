// Tabbed button bars drawn by TeskLookAndFeel: a tab's fill and text colours (the toggled
// colour, black tabs, the brightness rule, the colours a button, its bar or the look-and-feel
// set), where and how large its text is for each side the tabs are on, the extra component's
// place beside, above or below the text (our placements beside the framework's), a top tab whose
// component sits above its text, the shadow behind the front tab, and the tab's measures.
#include "TeskLookAndFeel.h"

#include "image_checks.h"
#include "recording_graphics.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Orientation = juce::TabbedButtonBar::Orientation;
using IRect = juce::Rectangle<int>;

/** A bar on one side holding one tab ("Chat" unless told) of a given size and colour. */
struct TabFixture
{
    TabFixture (Orientation orientation, int tabWidth, int tabHeight, juce::Colour colour = juce::Colour (0xff204060),
                const juce::String& text = "Chat")
        : bar (orientation)
    {
        // Set before the tab is added, so that the bar's layouts already use this look-and-feel's
        // tab measures.
        bar.setLookAndFeel (&lnf);
        bar.addTab (text, colour, -1);
        // A tab whose extra component moves is laid out by the bar again: the bar's layout gives
        // it this size when that is 175 to 250 long (its best 250, shrunk to fit a bar that
        // counts the look-and-feel's tab overlap of -1 in, so one pixel longer).
        const bool vertical = orientation == juce::TabbedButtonBar::TabsAtLeft
                           || orientation == juce::TabbedButtonBar::TabsAtRight;
        bar.setBounds (0, 0, tabWidth + (vertical ? 0 : 1), tabHeight + (vertical ? 1 : 0));
        size = { tabWidth, tabHeight };
        // Comes after the bar's own layout, which works from the best width of 250 and would not
        // give a tab of, say, 100 x 30.
        placeTab();
    }
    // Detaches the bar while both members still exist. lnf is also declared before bar, so it is
    // destroyed after it.
    ~TabFixture() { bar.setLookAndFeel (nullptr); }

    juce::TabBarButton& tab() { return *bar.getTabButton (0); }
    // Puts the tab at the bar's origin in the size the test asked for. A later layout by the bar
    // can replace these bounds.
    void placeTab() { tab().setBounds (0, 0, size.x, size.y); }

    TeskLookAndFeel lnf { false };
    juce::TabbedButtonBar bar;
    juce::Point<int> size;
};

// Calls the look-and-feel directly and records what it draws. Mouse over and pressed are plain
// arguments, so no pointer or event is needed, while the toggled and enabled states are read from
// the tab itself.
Painting drawTab (TabFixture& f, bool over, bool down)
{
    return drawInto (f.size.x, f.size.y, [&] (juce::Graphics& g) { f.lnf.drawTabButton (f.tab(), g, over, down); });
}

// The same for the method that draws only the text, which follows its own font and colour rules.
Painting drawTabText (TabFixture& f, bool over, bool down)
{
    return drawInto (f.size.x, f.size.y, [&] (juce::Graphics& g) { f.lnf.drawTabButtonText (f.tab(), g, over, down); });
}

/** The colours of the glyphs drawn, the same for all of them (else transparent). */
juce::Colour glyphColour (const RecordingGraphics& calls)
{
    // Without glyphs there is no front() to read. The transparent result differs from every text
    // colour the tests expect, so a missing text fails the comparison.
    if (calls.drawnGlyphs.empty())
        return {};
    const auto colour = calls.drawnGlyphs.front().colour;
    for (const auto& glyph : calls.drawnGlyphs)
        if (glyph.colour != colour)
            return {};
    return colour;
}

/** Restores the font scale after each case. */
class TabLook : public ::testing::Test
{
protected:
    // The scale is static and shared by all look-and-feels, so a row that sets 1.25 would
    // otherwise change the font heights of the tests that follow.
    void TearDown() override { TeskLookAndFeel::fontScale = 1.0f; }
};
} // namespace

TEST_F (TabLook, FillAndTextColoursFollowToggleMouseAndTheTabsBrightness)
{
    struct Row
    {
        const char* what;
        juce::uint32 tabColour;
        bool toggled, over, down, enabled;
        juce::uint32 fill, text;
    };
    // The text's alpha shows the mouse state: 0xcc (0.8) at rest, 0xff when over or pressed, and
    // 0x4c (about 0.3) when disabled, even with the mouse over. Pressed fills move each channel to
    // 255 - (255 - c) / 1.1, so 0x20 becomes 0x34 and 0x00 becomes 0x17. Black or white text is
    // chosen by the tab's own colour and not by the fill: 0xff808080 gets black text although its
    // toggled fill is the dark 0xff003366.
    const Row rows[] = {
        { "toggled on black keeps black, white text", 0xff000000, true, false, false, true, 0xff000000, 0xccffffff },
        { "toggled on black, mouse over", 0xff000000, true, true, false, true, 0xff000000, 0xffffffff },
        { "toggled on black, pressed: brighter", 0xff000000, true, false, true, true, 0xff171717, 0xffffffff },
        { "toggled on a see-through black", 0x80000000, true, false, false, true, 0xff003366, 0xccffffff },
        { "toggled: brightness 0.502 of the tab gives black", 0xff808080, true, false, false, true, 0xff003366, 0xcc000000 },
        { "toggled: brightness 0.498 gives white", 0xff7f7f7f, true, false, false, true, 0xff003366, 0xccffffff },
        { "toggled and pressed stays the toggled colour", 0xff204060, true, false, true, true, 0xff003366, 0xffffffff },
        { "pressed", 0xff204060, false, false, true, true, 0xff34516e, 0xffffffff },
        { "resting", 0xff204060, false, false, false, true, 0xff204060, 0xccffffff },
        { "white, mouse over", 0xffffffff, false, true, false, true, 0xffffffff, 0xff000000 },
        { "disabled", 0xff204060, false, true, false, false, 0xff204060, 0x4cffffff },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        TabFixture f (juce::TabbedButtonBar::TabsAtTop, 100, 30, juce::Colour (r.tabColour));
        // The first tab added to a bar becomes its current one and is toggled on, so the rows for
        // other tabs have to switch it off here.
        f.tab().setToggleState (r.toggled, juce::dontSendNotification);
        f.tab().setEnabled (r.enabled);
        const auto p = drawTab (f, r.over, r.down);

        // An assertion that stops the row, because the next lines read fills[0].
        ASSERT_EQ (p.calls->fills.size(), 1u) << "one fill: no outline, no gradient";
        EXPECT_EQ (p.calls->fills[0].colour.getARGB(), r.fill);
        // The 100 x 30 tab less one pixel on each side.
        EXPECT_EQ (p.calls->fills[0].area, juce::Rectangle<float> (1, 1, 98, 28));
        EXPECT_EQ (p.calls->glyphs, 4);
        EXPECT_EQ (glyphColour (*p.calls).getARGB(), r.text);
    }
}

TEST_F (TabLook, APaintedToggledTabFillsInsideAOnePixelMargin)
{
    TabFixture f (juce::TabbedButtonBar::TabsAtTop, 100, 30);
    f.tab().setToggleState (true, juce::dontSendNotification);
    // Painted through the component itself, so this also covers the way from the tab's paint to
    // the look-and-feel.
    const auto image = paintOf (f.tab()).image;
    EXPECT_TRUE (image_checks::pixelIs (image, 3, 3, juce::Colour (0xff003366)));
    // The fill covers x 1 to 98 and y 1 to 28, so this is its last pixel, and (99, 29) below is
    // the margin's corner.
    EXPECT_TRUE (image_checks::pixelIs (image, 98, 28, juce::Colour (0xff003366)));
    EXPECT_TRUE (image_checks::pixelIs (image, 0, 0, juce::Colours::transparentBlack));
    EXPECT_TRUE (image_checks::pixelIs (image, 99, 29, juce::Colours::transparentBlack));
}

TEST_F (TabLook, TextColourComesFromTheButtonThenTheBarThenTheLookAndFeel)
{
    constexpr int front = juce::TabbedButtonBar::frontTextColourId;
    constexpr int other = juce::TabbedButtonBar::tabTextColourId;
    struct Row
    {
        const char* what;
        bool frontTab;
        int id;   // the id the colours below are set for
        // An empty value leaves the id unset at that level, so the search has to go on to the next
        // one.
        std::optional<juce::uint32> onButton, onBar, onLookAndFeel;
        juce::uint32 text;
    };
    // The first level with the id set wins, in the order button, bar, look-and-feel, and the
    // colour keeps its own alpha, as 0x80112233 shows. With only the other kind of tab's id set,
    // the brightness rule decides: the largest channel of 0xff204060 is 0x60, or 0.376, which is
    // below one half and gives white.
    const Row rows[] = {
        { "front, the look-and-feel's", true, front, {}, {}, 0x80112233, 0x80112233 },
        { "front, the bar's before the look-and-feel's", true, front, {}, 0xff445566, 0xff112233, 0xff445566 },
        { "front, the button's before the bar's", true, front, 0xff778899, 0xff445566, 0xff112233, 0xff778899 },
        { "front tabs ignore the other tabs' colour", true, other, 0xff778899, 0xff445566, 0xff112233, 0xffffffff },
        { "other tabs, the bar's", false, other, {}, 0x40aabbcc, {}, 0x40aabbcc },
        { "other tabs ignore the front colour", false, front, 0xff778899, 0xff445566, 0xff112233, 0xffffffff },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        TabFixture f (juce::TabbedButtonBar::TabsAtTop, 100, 30);
        f.tab().setToggleState (r.frontTab, juce::dontSendNotification);
        if (r.onButton)
            f.tab().setColour (r.id, juce::Colour (*r.onButton));
        if (r.onBar)
            f.bar.setColour (r.id, juce::Colour (*r.onBar));
        if (r.onLookAndFeel)
            f.lnf.setColour (r.id, juce::Colour (*r.onLookAndFeel));
        // Mouse over: the default is opaque, so every colour here is seen as it was set.
        EXPECT_EQ (glyphColour (*drawTab (f, true, false).calls).getARGB(), r.text);
    }
}

TEST_F (TabLook, TextIsSizedFromTheTabsDepthAndTurnedForSideTabs)
{
    struct Row
    {
        const char* what;
        Orientation orientation;
        int w, h;
        float scale;
        IRect textArea;   // the framework's, before the one-pixel margin
        float fontHeight;
    };
    // The font is half the depth inside the margin, with that depth limited to 32, times the
    // scale. A 30-pixel depth leaves 28 and gives 14, or 17.5 at a scale of 1.25. A 60-pixel depth
    // leaves 58, is cut to 32 and gives 16.
    const Row rows[] = {
        // The whole tab is its text area (the framework's V3 tab overlap is -1: nothing off the
        // ends). Left, 30 x 100: length 98, depth 28.
        { "left", juce::TabbedButtonBar::TabsAtLeft, 30, 100, 1.0f, { 0, 0, 30, 100 }, 14.0f },
        { "left, scaled", juce::TabbedButtonBar::TabsAtLeft, 30, 100, 1.25f, { 0, 0, 30, 100 }, 17.5f },
        { "right", juce::TabbedButtonBar::TabsAtRight, 30, 100, 1.0f, { 0, 0, 30, 100 }, 14.0f },
        { "top, deep: the height stops at 32", juce::TabbedButtonBar::TabsAtTop, 200, 60, 1.0f, { 0, 0, 200, 60 }, 16.0f },
        { "bottom", juce::TabbedButtonBar::TabsAtBottom, 200, 30, 1.0f, { 0, 0, 200, 30 }, 14.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        // Set for each row before drawing, so a row does not inherit the scale of the one before
        // it.
        TeskLookAndFeel::fontScale = r.scale;
        TabFixture f (r.orientation, r.w, r.h);
        // The checks below derive the inner area from this rectangle, so the framework's geometry
        // is confirmed first.
        ASSERT_EQ (f.tab().getTextArea(), r.textArea);
        const auto p = drawTab (f, false, false);
        ASSERT_EQ (p.calls->glyphs, 4);

        const auto inner = r.textArea.reduced (1).toFloat();
        // Lower than any position along the text. On left tabs the value is -y and so is negative,
        // which means that starting from zero would fail the first glyph.
        float previousAlong = -1.0e9f;
        for (const auto& glyph : p.calls->drawnGlyphs)
        {
            EXPECT_FLOAT_EQ (glyph.fontHeight, r.fontHeight);
            EXPECT_TRUE (inner.contains (glyph.origin)) << glyph.origin.toString();
            // Along the text: rightwards on top and bottom tabs, up on left tabs, down on right ones.
            const float along = r.orientation == juce::TabbedButtonBar::TabsAtLeft    ? -glyph.origin.y
                              : r.orientation == juce::TabbedButtonBar::TabsAtRight ? glyph.origin.y
                                                                                     : glyph.origin.x;
            // Strictly growing positions prove the reading direction: text turned the wrong way
            // would run backwards here.
            EXPECT_GT (along, previousAlong);
            previousAlong = along;
        }
        // Centred along the tab.
        const auto first = p.calls->drawnGlyphs.front().origin, last = p.calls->drawnGlyphs.back().origin;
        // A glyph's origin is the start of its letter on the baseline, so the middle of the first
        // and last origins lies a little off the text's true centre. The tolerance of one font
        // height allows for that.
        const auto middle = (first + last) / 2.0f;
        const bool vertical = r.orientation == juce::TabbedButtonBar::TabsAtLeft
                           || r.orientation == juce::TabbedButtonBar::TabsAtRight;
        EXPECT_NEAR (vertical ? middle.y : middle.x, vertical ? inner.getCentreY() : inner.getCentreX(), r.fontHeight);
    }
}

TEST_F (TabLook, TextIsTrimmedAndWrapsByWord)
{
    // Leading and trailing spaces and the line break have to go before the layout. If they stayed,
    // they would shift the centred letters away from those of the plain "Chat".
    TabFixture padded (juce::TabbedButtonBar::TabsAtTop, 150, 40, juce::Colour (0xff204060), "  Chat \n");
    TabFixture plain (juce::TabbedButtonBar::TabsAtTop, 150, 40);
    const auto a = drawTab (padded, false, false), b = drawTab (plain, false, false);
    ASSERT_EQ (a.calls->glyphs, 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (a.calls->drawnGlyphs[i].origin, b.calls->drawnGlyphs[i].origin) << i;

    // 98 pixels of length at a 16-pixel font: two lines.
    TabFixture wrapped (juce::TabbedButtonBar::TabsAtTop, 100, 40, juce::Colour (0xff204060), "Connection settings");
    const auto c = drawTab (wrapped, false, false);
    // Ten letters and eight letters: the space where the line breaks leaves no glyph.
    ASSERT_EQ (c.calls->glyphs, 18);
    // A greater y for the last letter than for the first means that "settings" went to a second
    // line.
    EXPECT_LT (c.calls->drawnGlyphs.front().origin.y, c.calls->drawnGlyphs.back().origin.y);
}

TEST_F (TabLook, TextOnItsOwnHasItsOwnFontAndColourRules)
{
    constexpr int front = juce::TabbedButtonBar::frontTextColourId;
    constexpr int other = juce::TabbedButtonBar::tabTextColourId;
    enum Where { nowhere, onButton, onBar, onLookAndFeel };
    struct Row
    {
        const char* what;
        bool frontTab, over, enabled;
        int id;
        // The one place that gets the colour. With nowhere no colour is set, and the brightness
        // rule decides.
        Where where;
        float scale;
        juce::uint32 text;
        float fontHeight;
    };
    // A top tab 100 x 30: depth 30, font 30 x 0.6.
    const Row rows[] = {
        { "front, the look-and-feel's colour at 0.8", true, false, true, front, onLookAndFeel, 1.0f, 0xcc102030, 18.0f },
        { "front, the button's colour, mouse over", true, true, true, front, onButton, 1.0f, 0xff102030, 18.0f },
        { "front falls back to the other tabs' colour", true, false, true, other, onLookAndFeel, 1.0f, 0xcc102030, 18.0f },
        { "the bar's colour is not asked", false, false, true, other, onBar, 1.0f, 0xccffffff, 18.0f },
        { "other tabs, disabled", false, false, false, other, onButton, 1.0f, 0x4c102030, 18.0f },
        { "by brightness, scaled font", false, true, true, other, nowhere, 1.25f, 0xffffffff, 22.5f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        TeskLookAndFeel::fontScale = r.scale;
        TabFixture f (juce::TabbedButtonBar::TabsAtTop, 100, 30);
        f.tab().setToggleState (r.frontTab, juce::dontSendNotification);
        f.tab().setEnabled (r.enabled);
        const juce::Colour colour (0xff102030);
        if (r.where == onButton)
            f.tab().setColour (r.id, colour);
        else if (r.where == onBar)
            f.bar.setColour (r.id, colour);
        else if (r.where == onLookAndFeel)
            f.lnf.setColour (r.id, colour);

        const auto p = drawTabText (f, r.over, false);
        // Only text may be drawn here, with the tab's background left alone.
        EXPECT_TRUE (p.calls->fills.empty());
        ASSERT_EQ (p.calls->glyphs, 4);
        EXPECT_EQ (glyphColour (*p.calls).getARGB(), r.text);
        EXPECT_FLOAT_EQ (p.calls->drawnGlyphs[0].fontHeight, r.fontHeight);
        // The whole tab is allowed, since this method keeps no one-pixel margin.
        for (const auto& glyph : p.calls->drawnGlyphs)
            EXPECT_TRUE (juce::Rectangle<float> (0, 0, 100, 30).contains (glyph.origin)) << glyph.origin.toString();
    }
}

TEST_F (TabLook, ExtraComponentTakesItsStripByPlacementAndSide)
{
    using Bar = juce::TabbedButtonBar;
    const IRect area (5, 5, 100, 40);
    struct Row
    {
        Orientation orientation;
        int placement;
        IRect returned, textLeft;
    };
    // The component is 20 x 10 and the area spans x 5 to 105 and y 5 to 45. Placements 0 and 1
    // mean before and after the text, so they follow its direction. On a left tab the text runs
    // upwards, so "before" is the bottom strip at y = 45 - 10 = 35, and on a right tab it is the
    // top strip at y = 5. Placements 2 and 3 are above and below whatever the side.
    const Row rows[] = {
        { Bar::TabsAtTop, 0, { 5, 5, 20, 40 }, { 25, 5, 80, 40 } },
        { Bar::TabsAtBottom, 0, { 5, 5, 20, 40 }, { 25, 5, 80, 40 } },
        { Bar::TabsAtLeft, 0, { 5, 35, 100, 10 }, { 5, 5, 100, 30 } },
        { Bar::TabsAtRight, 0, { 5, 5, 100, 10 }, { 5, 15, 100, 30 } },
        { Bar::TabsAtTop, 1, { 85, 5, 20, 40 }, { 5, 5, 80, 40 } },
        { Bar::TabsAtBottom, 1, { 85, 5, 20, 40 }, { 5, 5, 80, 40 } },
        { Bar::TabsAtLeft, 1, { 5, 5, 100, 10 }, { 5, 15, 100, 30 } },
        { Bar::TabsAtRight, 1, { 5, 35, 100, 10 }, { 5, 5, 100, 30 } },
        // Above: the strip at the top, handed back 3 pixels lower.
        { Bar::TabsAtTop, 2, { 5, 8, 100, 10 }, { 5, 15, 100, 30 } },
        { Bar::TabsAtBottom, 2, { 5, 8, 100, 10 }, { 5, 15, 100, 30 } },
        { Bar::TabsAtLeft, 2, { 5, 8, 100, 10 }, { 5, 15, 100, 30 } },
        { Bar::TabsAtRight, 2, { 5, 8, 100, 10 }, { 5, 15, 100, 30 } },
        { Bar::TabsAtTop, 3, { 5, 35, 100, 10 }, { 5, 5, 100, 30 } },
        { Bar::TabsAtBottom, 3, { 5, 35, 100, 10 }, { 5, 5, 100, 30 } },
        { Bar::TabsAtLeft, 3, { 5, 35, 100, 10 }, { 5, 5, 100, 30 } },
        { Bar::TabsAtRight, 3, { 5, 35, 100, 10 }, { 5, 5, 100, 30 } },
        // Values outside the four: nothing taken.
        { Bar::TabsAtTop, 4, {}, area },
        { Bar::TabsAtLeft, -1, {}, area },
    };
    juce::Component extra;
    extra.setSize (20, 10);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String ((int) r.orientation) + " " + juce::String (r.placement));
        TabFixture f (r.orientation, 120, 50);
        TeskLookAndFeel::setTabExtraComponentPlacement (f.tab(), r.placement);
        EXPECT_EQ (TeskLookAndFeel::getTabExtraComponentPlacement (f.tab()), r.placement);
        // A fresh copy for each row, because the call cuts the strip out of the rectangle it is
        // given. The return value is where the component goes, and what remains is for the text.
        auto textArea = area;
        EXPECT_EQ (f.lnf.getTabButtonExtraComponentBounds (f.tab(), textArea, extra), r.returned);
        EXPECT_EQ (textArea, r.textLeft);
    }

    // A strip is never larger than the text area.
    TabFixture f (Bar::TabsAtTop, 120, 50);
    juce::Component large;
    large.setSize (300, 60);
    for (int placement = 0; placement < 4; ++placement)
    {
        TeskLookAndFeel::setTabExtraComponentPlacement (f.tab(), placement);
        auto textArea = area;
        const auto strip = f.lnf.getTabButtonExtraComponentBounds (f.tab(), textArea, large);
        // The 300 x 60 component is limited to the 100 x 40 area, so the strip takes all 4000
        // pixels. Sizes are compared and not positions, because the strip for placement 2 comes
        // back 3 pixels lower.
        EXPECT_EQ (strip.getWidth() * strip.getHeight(), area.getWidth() * area.getHeight()) << placement;
        EXPECT_TRUE (textArea.isEmpty()) << placement;
    }
}

TEST_F (TabLook, PlacementsAboveAndBelowSitBesideTheFrameworksOwn)
{
    TabFixture f (juce::TabbedButtonBar::TabsAtTop, 200, 40);
    auto& tab = f.tab();
    // The tab takes ownership of the component and deletes it. beforeText has the value 0, which
    // is what our getter reports until a placement of ours is set.
    tab.setExtraComponent (new juce::Component(), juce::TabBarButton::beforeText);
    EXPECT_EQ (TeskLookAndFeel::getTabExtraComponentPlacement (tab), 0) << "the framework's, when none of ours is set";

    // The framework's enum has no value for below, so ours is kept apart from it. From here on our
    // getter prefers the new value, while the framework's getter still gives the old one.
    TeskLookAndFeel::setTabExtraComponentPlacement (tab, TeskLookAndFeel::extraComponentBelowText);
    EXPECT_EQ (TeskLookAndFeel::getTabExtraComponentPlacement (tab), 3);
    EXPECT_EQ (tab.getExtraComponentPlacement(), juce::TabBarButton::beforeText) << "the framework's value is untouched";
}

TEST_F (TabLook, ATopTabWithItsComponentAboveOrBelowStillDrawsItsText)
{
    struct Row
    {
        Orientation orientation;
        int placement;
        IRect component, text;   // the text inside its one-pixel margin
    };
    // 200 x 40, all of it the text area before the component takes its strip.
    const Row rows[] = {
        { juce::TabbedButtonBar::TabsAtTop, TeskLookAndFeel::extraComponentAboveText, { 0, 3, 200, 12 }, { 1, 13, 198, 26 } },
        { juce::TabbedButtonBar::TabsAtBottom, TeskLookAndFeel::extraComponentBelowText, { 0, 28, 200, 12 }, { 1, 1, 198, 26 } },
        { juce::TabbedButtonBar::TabsAtTop, TeskLookAndFeel::extraComponentBelowText, { 0, 28, 200, 12 }, { 1, 1, 198, 26 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.placement);
        TabFixture f (r.orientation, 200, 40);
        auto* extra = new juce::Component();
        // The height has to be set before the component is added, since the layout takes the
        // strip's height from it. The width of 30 has no effect for these placements.
        extra->setSize (30, 12);
        // Placed before it is added: each layout gives the component its strip, and the strip
        // is as high as the component.
        TeskLookAndFeel::setTabExtraComponentPlacement (f.tab(), r.placement);
        f.tab().setExtraComponent (extra, juce::TabBarButton::afterText);
        // Adding the component may lay the tab out again, and the rectangles in the rows hold only
        // for a tab of this size.
        ASSERT_EQ (f.tab().getBounds(), IRect (0, 0, 200, 40));
        EXPECT_EQ (extra->getBounds(), r.component);

        const auto p = paintOf (f.tab());
        ASSERT_EQ (p.calls->glyphs, 4);
        for (const auto& glyph : p.calls->drawnGlyphs)
        {
            // Half of the 26 pixels that the component leaves the text inside its margin.
            EXPECT_FLOAT_EQ (glyph.fontHeight, 13.0f);
            EXPECT_TRUE (r.text.toFloat().contains (glyph.origin)) << glyph.origin.toString();
        }
        EXPECT_EQ (drawTabText (f, false, false).calls->glyphs, 4) << "the text drawn on its own too";
    }
}

TEST_F (TabLook, TheAreaBehindTheFrontTabShadesTowardsTheTabsAndDrawsALine)
{
    using Bar = juce::TabbedButtonBar;
    using P = juce::Point<float>;
    struct Row
    {
        Orientation orientation;
        int w, h;
        P from, to;
        IRect shadow, line;
    };
    // The shadow is 0.15 of the depth, so 7.5 of 50 pixels, and it starts at the edge away from
    // the tabs' outer side. For top tabs it runs from y = 50 to 42.5. The filled rectangle is in
    // whole pixels, with 42.5 cut to 42 (8 high) and 7.5 cut to 7. The line is the last pixel row
    // or column on the same edge.
    const Row rows[] = {
        { Bar::TabsAtTop, 200, 50, { 0, 50 }, { 0, 42.5f }, { 0, 42, 200, 8 }, { 0, 49, 200, 1 } },
        { Bar::TabsAtBottom, 200, 50, { 0, 0 }, { 0, 7.5f }, { 0, 0, 200, 7 }, { 0, 0, 200, 1 } },
        { Bar::TabsAtLeft, 50, 200, { 50, 0 }, { 42.5f, 0 }, { 42, 0, 8, 200 }, { 49, 0, 1, 200 } },
        { Bar::TabsAtRight, 50, 200, { 0, 0 }, { 7.5f, 0 }, { 0, 0, 7, 200 }, { 0, 0, 1, 200 } },
    };
    for (const auto& r : rows)
    {
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (juce::String ((int) r.orientation) + (enabled ? " enabled" : " disabled"));
            // The bar is 100 x 30 on purpose: the drawing has to use the width and height it is
            // passed and not the bar's own size.
            TabFixture f (r.orientation, 100, 30);
            f.bar.setEnabled (enabled);
            const auto p = drawInto (r.w, r.h, [&] (juce::Graphics& g) {
                f.lnf.drawTabAreaBehindFrontButton (f.bar, g, r.w, r.h);
            });
            const auto shadows = p.calls->gradientFills();
            ASSERT_EQ (shadows.size(), 1u);
            // The fill reaches 2 pixels past the shadow on every side, while the gradient's end
            // points stay where they are.
            EXPECT_EQ (shadows[0].area, r.shadow.expanded (2).toFloat());
            const auto& gradient = *shadows[0].gradient;
            EXPECT_FALSE (gradient.isRadial);
            EXPECT_LT (gradient.point1.getDistanceFrom (r.from), 0.001f);
            EXPECT_LT (gradient.point2.getDistanceFrom (r.to), 0.001f);
            // A disabled bar halves the shadow's alpha, from 20 to 10 of 255. The far end is fully
            // transparent in both cases.
            EXPECT_EQ (gradient.getColour (0).getARGB(), enabled ? 0x14000000u : 0x0a000000u);
            EXPECT_EQ (gradient.getColour (1).getARGB(), 0u);
            // Found by its colour, which keeps the line apart from the gradient fill recorded in
            // the same painting.
            const auto lines = p.calls->rectsFilledWith (juce::Colour (0x804c4c4c));
            ASSERT_EQ (lines.size(), 1u);
            EXPECT_EQ (lines[0], r.line.toFloat());
        }
    }

    // The line takes the bar's own outline colour.
    TabFixture f (Bar::TabsAtTop, 100, 30);
    f.bar.setColour (Bar::tabOutlineColourId, juce::Colour (0xff00ff00));
    const auto p = drawInto (200, 50, [&] (juce::Graphics& g) { f.lnf.drawTabAreaBehindFrontButton (f.bar, g, 200, 50); });
    // Looking for the new colour is enough: a line still drawn in the default one would not be
    // counted.
    EXPECT_EQ (p.calls->rectsFilledWith (juce::Colour (0xff00ff00)).size(), 1u);
}

TEST_F (TabLook, TabsAre250WideWithNoSpaceAroundAndTheBarHasNoBackground)
{
    TeskLookAndFeel lnf (false);
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lnf);
    bar.addTab ("A", juce::Colours::grey, -1);
    bar.addTab ("Connection settings and a long, long name", juce::Colours::grey, -1);
    // Wide enough for two tabs of 250, so the bar has no reason to shrink them and the widths
    // below are the best widths.
    bar.setBounds (0, 0, 1000, 30);
    EXPECT_EQ (lnf.getTabButtonSpaceAroundImage(), 0);
    for (int i = 0; i < 2; ++i)
    {
        auto& tab = *bar.getTabButton (i);
        // The long name gets the same width as "A", so the width does not depend on the text.
        EXPECT_EQ (lnf.getTabButtonBestWidth (tab, 30), 250);
        EXPECT_EQ (tab.getWidth(), 250) << i;
        // The active area is the whole tab, so no space is taken off its sides.
        EXPECT_EQ (tab.getActiveArea(), tab.getLocalBounds()) << i;
    }

    const auto p = drawInto (100, 30, [&] (juce::Graphics& g) { lnf.drawTabbedButtonBarBackground (bar, g); });
    EXPECT_TRUE (p.calls->fills.empty());
    EXPECT_EQ (p.calls->glyphs, 0);
    // Detached before the two locals are destroyed.
    bar.setLookAndFeel (nullptr);
}
