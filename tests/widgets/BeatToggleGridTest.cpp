// The beat toggle grid: where its pads go for a size and a segment layout, how pads are made,
// kept and deleted as the item count changes, how a pad's state colours it, and the pad events
// that presses, drags and releases of one or several input sources give the delegate.
#include "BeatToggleGrid.h"

#include "image_checks.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** Writes down every event the grid sends, as "pressed 1", "moved 1>2", "released 2", and
    counts them in a counter that outlives it. It is a component as well, as the grid's users
    are, so both weak-reference anchors live side by side. */
struct RecordingDelegate : juce::Component, BeatToggleGridDelegate
{
    explicit RecordingDelegate (int& callCounter) : calls (callCounter) {}

    bool beatToggleGridPressed (BeatToggleGrid* grid, int index, const juce::MouseEvent&) override
    {
        return note (grid, "pressed " + std::to_string (index));
    }
    bool beatToggleGridMoved (BeatToggleGrid* grid, int fromIndex, int toIndex, const juce::MouseEvent&) override
    {
        return note (grid, "moved " + std::to_string (fromIndex) + ">" + std::to_string (toIndex));
    }
    bool beatToggleGridReleased (BeatToggleGrid* grid, int index, const juce::MouseEvent&) override
    {
        return note (grid, "released " + std::to_string (index));
    }

    bool note (BeatToggleGrid* grid, std::string event)
    {
        ++calls;
        senders.push_back (grid);
        events.push_back (std::move (event));
        return true;
    }

    int& calls;
    std::vector<BeatToggleGrid*> senders;
    std::vector<std::string> events;
};

/** Sets the segments, the item count and the size, and makes the pads. */
void build (BeatToggleGrid& grid, int width, int height, const std::vector<int>& segments, int items)
{
    grid.setSegmentCount ((int) segments.size());
    for (size_t s = 0; s < segments.size(); ++s)
        grid.setSegmentSize ((int) s, segments[s]);
    grid.itemCount = items;
    grid.setSize (width, height);
    grid.refreshGrid (true);
}

/** A mouse event on the grid at the point, as the framework would hand it over. */
juce::MouseEvent eventAt (BeatToggleGrid& grid, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &grid, &grid, now,
                             position.toFloat(), now, 1, false);
}

/** Feeds one step of an input source to the grid, as the mouse handlers do. */
void feed (BeatToggleGrid& grid, BeatToggleGrid::PointerPhase phase, int source, juce::Point<int> position)
{
    grid.handlePointer (phase, source, position, eventAt (grid, position));
}
} // namespace

//==============================================================================
// Layout

TEST (BeatToggleGridLayout, PadsGoWhereTheSizeAndTheSegmentsPutThem)
{
    struct Case
    {
        const char* name;
        int width, height;
        std::vector<int> segments;
        int items;
        std::vector<juce::Rectangle<int>> bounds;   // of every pad, in index order
        float fontHeight;
    };
    const std::vector<Case> cases {
        // Row height (110 - 10) / 2 = 50, pad width (200 - 6 - 6) / 3 = 62, rows start at
        // (190 - 3 * 64) / 2 + 6 = 5.
        { "two rows of three", 200, 110, { 3, 3 }, 6,
          { { 5, 4, 62, 50 }, { 69, 4, 62, 50 }, { 133, 4, 62, 50 },
            { 5, 56, 62, 50 }, { 69, 56, 62, 50 }, { 133, 56, 62, 50 } }, 40.0f },
        // Pad width 92; (90 - 94) / 2 truncates to -2, so x = 4.
        { "one pad", 100, 60, { 1 }, 1, { { 4, 4, 92, 50 } }, 40.0f },
        // The narrowest segment sets every pad's width: (200 - 6 - 8) / 4 = 46; the rows are
        // centred: (190 - 4 * 48) / 2 + 6 = 5 and (190 - 2 * 48) / 2 + 6 = 53. Rows of
        // (290 - 10) / 2 = 140 cap the font at 52.
        { "rows of different lengths", 200, 290, { 4, 2 }, 6,
          { { 5, 4, 46, 140 }, { 53, 4, 46, 140 }, { 101, 4, 46, 140 }, { 149, 4, 46, 140 },
            { 53, 146, 46, 140 }, { 101, 146, 46, 140 } }, 52.0f },
        // Low rows of (40 - 10) / 2 = 15 keep the font at its least, 18.
        { "low rows", 100, 40, { 2, 2 }, 4,
          { { 4, 4, 45, 15 }, { 51, 4, 45, 15 }, { 4, 21, 45, 15 }, { 51, 21, 45, 15 } }, 18.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BeatToggleGrid grid;
        build (grid, c.width, c.height, c.segments, c.items);
        ASSERT_EQ (grid.pads.size(), (int) c.bounds.size());
        ASSERT_EQ (grid.getNumChildComponents(), (int) c.bounds.size());
        for (int i = 0; i < grid.pads.size(); ++i)
        {
            SCOPED_TRACE ("pad index " + std::to_string (i));
            const auto& pad = *grid.pads[i];
            const auto& expected = c.bounds[(size_t) i];
            EXPECT_EQ (pad.getParentComponent(), &grid);
            EXPECT_EQ (pad.getBounds(), expected);
            EXPECT_TRUE (pad.isVisible());
            const auto w = (float) expected.getWidth(), h = (float) expected.getHeight();
            EXPECT_EQ (pad.valueRect->getRectangle().getBoundingBox(), juce::Rectangle<float> (0, 0, w, h));
            EXPECT_EQ (pad.selectionRect->getRectangle().getBoundingBox(),
                       juce::Rectangle<float> (5, 5, w - 10, h - 10));
            EXPECT_EQ (pad.label->getBounds(), expected.withZeroOrigin());
            EXPECT_FLOAT_EQ (pad.label->getFont().getHeight(), c.fontHeight);
        }
    }
}

TEST (BeatToggleGridLayout, LoweringTheItemCountDeletesTheLastPadsAndKeepsTheRows)
{
    BeatToggleGrid grid;
    // Rows of (166 - 10) / 3 = 52, pads 62 wide from x = 5.
    build (grid, 200, 166, { 3, 3, 3 }, 9);
    ASSERT_EQ (grid.pads.size(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_TRUE (grid.pads[i]->isVisible());
        EXPECT_EQ (grid.pads[i]->getBounds(), juce::Rectangle<int> (5 + (i % 3) * 64, 4 + (i / 3) * 54, 62, 52));
        EXPECT_EQ (grid.pads[i]->label->getText(), juce::String (i + 1));
    }

    std::vector<BeatPad*> kept;
    for (int i = 0; i < 4; ++i)
        kept.push_back (grid.pads[i]);
    juce::Component::SafePointer<BeatPad> dropped (grid.pads[4]);

    grid.itemCount = 4;
    grid.refreshGrid (false);
    ASSERT_EQ (grid.pads.size(), 4);
    EXPECT_EQ (grid.getNumChildComponents(), 4);
    EXPECT_EQ (dropped.getComponent(), nullptr) << "the pads beyond the count are deleted";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (grid.pads[i], kept[(size_t) i]) << "without reset the first pads stay";
    // Still three rows: pads 1 to 3 fill the first, pad 4 starts the second.
    EXPECT_EQ (grid.pads[0]->getBounds(), juce::Rectangle<int> (5, 4, 62, 52));
    EXPECT_EQ (grid.pads[2]->getBounds(), juce::Rectangle<int> (133, 4, 62, 52));
    EXPECT_EQ (grid.pads[3]->getBounds(), juce::Rectangle<int> (5, 58, 62, 52));
}

TEST (BeatToggleGridLayout, ResetMakesNewPadsAndPadsBeyondTheSegmentsAreHidden)
{
    BeatToggleGrid grid;
    build (grid, 200, 110, { 3, 3 }, 6);
    grid.pads[0]->label->setText ("1>1", juce::dontSendNotification);
    grid.pads[0]->value = 1;
    grid.pads[0]->accent = true;
    grid.updatedPadItem (0);

    grid.refreshGrid (true);
    ASSERT_EQ (grid.pads.size(), 6);
    EXPECT_EQ (grid.getNumChildComponents(), 6);
    EXPECT_EQ (grid.pads[0]->label->getText(), "1");
    EXPECT_EQ (grid.pads[0]->value, 0);
    EXPECT_FALSE (grid.pads[0]->accent);
    EXPECT_EQ (grid.pads[0]->valueRect->getFill().colour, grid.offColour);

    // Only the first row is left in the layout: its pads stay, the other three are hidden, and
    // a press where one of them is finds no pad.
    grid.setSegmentSize (1, 0);
    grid.refreshSizes();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (grid.pads[i]->isVisible(), i < 3) << "pad index " << i;
    int calls = 0;
    RecordingDelegate delegate (calls);
    grid.delegate = &delegate;
    feed (grid, BeatToggleGrid::PointerPhase::press, 0, grid.pads[4]->getBounds().getCentre());
    EXPECT_EQ (calls, 0);

    // More pads than the segments hold: the rest are hidden.
    grid.itemCount = 8;
    grid.setSegmentSize (1, 3);
    grid.refreshGrid (false);
    ASSERT_EQ (grid.pads.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (grid.pads[i]->isVisible(), i < 6) << "pad index " << i;
}

TEST (BeatToggleGridLayout, SegmentLayoutSetters)
{
    BeatToggleGrid grid;
    EXPECT_EQ (grid.segmentCount, 1);
    EXPECT_EQ (grid.segmentSizes, juce::Array<int> ({ 0 }));

    grid.setSegmentCount (3);
    grid.setSegmentSize (1, 4);
    EXPECT_EQ (grid.segmentSizes, juce::Array<int> ({ 0, 4, 0 }));

    // Segments that do not exist are ignored.
    grid.setSegmentSize (3, 5);
    grid.setSegmentSize (-1, 5);
    EXPECT_EQ (grid.segmentSizes, juce::Array<int> ({ 0, 4, 0 }));

    // The same count keeps the sizes; another one empties every segment.
    grid.setSegmentCount (3);
    EXPECT_EQ (grid.segmentSizes, juce::Array<int> ({ 0, 4, 0 }));
    grid.setSegmentCount (2);
    EXPECT_EQ (grid.segmentCount, 2);
    EXPECT_EQ (grid.segmentSizes, juce::Array<int> ({ 0, 0 }));
}

TEST (BeatToggleGridLayout, OddSizesAndSegmentsNeitherCrashNorShowPadsWithoutARow)
{
    {
        // A new grid sized before any segment has a size: its one segment is empty.
        BeatToggleGrid grid;
        grid.setSize (200, 100);
        grid.itemCount = 3;
        grid.refreshGrid (false);
        ASSERT_EQ (grid.pads.size(), 3);
        for (auto* pad : grid.pads)
            EXPECT_FALSE (pad->isVisible());
    }
    {
        // No segments at all, or a count below zero.
        BeatToggleGrid grid;
        grid.setSegmentCount (0);
        build (grid, 200, 100, {}, 2);
        for (auto* pad : grid.pads)
            EXPECT_FALSE (pad->isVisible());
        grid.setSegmentCount (-2);
        grid.setSegmentSize (0, 2);
        grid.refreshSizes();
        EXPECT_TRUE (grid.segmentSizes.isEmpty());
        for (auto* pad : grid.pads)
            EXPECT_FALSE (pad->isVisible());
    }
    {
        // Too small for its pads, or never sized: pads of no size, and input finds none.
        BeatToggleGrid grid;
        int calls = 0;
        RecordingDelegate delegate (calls);
        grid.delegate = &delegate;
        build (grid, 6, 6, { 3, 3 }, 6);
        grid.setSize (0, 0);
        for (auto* pad : grid.pads)
            EXPECT_TRUE (pad->getBounds().isEmpty());
        feed (grid, BeatToggleGrid::PointerPhase::press, 0, { 0, 0 });
        feed (grid, BeatToggleGrid::PointerPhase::release, 0, { 0, 0 });
        EXPECT_EQ (calls, 0);
    }
    {
        // A segment far bigger than the pads there are, and a negative one.
        BeatToggleGrid grid;
        build (grid, 200, 110, { INT_MAX, -5 }, 2);
        for (auto* pad : grid.pads)
            EXPECT_TRUE (pad->isVisible());
        EXPECT_EQ (grid.pads[0]->getY(), 4);
        EXPECT_EQ (grid.pads[1]->getY(), 4);
        EXPECT_LT (grid.pads[0]->getX(), grid.pads[1]->getX());
    }
}

//==============================================================================
// Pads

TEST (BeatPad, ItsPartsTakeNoClicksAndItsLabelIsWhiteCentredAndNumbered)
{
    BeatToggleGrid grid;
    // Never laid out (the one segment is empty): the label keeps the font it was made with,
    // rint (max (18, 0.8 * (40 - 10))) = 24.
    grid.setSize (100, 40);
    grid.itemCount = 12;
    grid.refreshGrid (false);
    ASSERT_EQ (grid.pads.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        auto& pad = *grid.pads[i];
        EXPECT_EQ (pad.label->getText(), juce::String (i + 1));
        EXPECT_FLOAT_EQ (pad.label->getFont().getHeight(), 24.0f);
    }

    auto& pad = *grid.pads[0];
    for (juce::Component* part : { (juce::Component*) &pad, (juce::Component*) pad.label.get(),
                                   (juce::Component*) pad.selectionRect.get(), (juce::Component*) pad.valueRect.get() })
    {
        bool clicks = true, childClicks = true;
        part->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
        EXPECT_FALSE (childClicks);
    }
    EXPECT_EQ (pad.label->getParentComponent(), &pad);
    EXPECT_EQ (pad.selectionRect->getParentComponent(), &pad);
    EXPECT_EQ (pad.valueRect->getParentComponent(), &pad);
    EXPECT_EQ (pad.label->findColour (0x1000281), juce::Colours::white);
    EXPECT_EQ (pad.label->getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (pad.label->getMinimumHorizontalScale(), 0.3f);
    EXPECT_EQ (pad.valueRect->getCornerSize(), juce::Point<float> (12.0f, 12.0f));
    EXPECT_EQ (pad.selectionRect->getCornerSize(), juce::Point<float> (12.0f, 12.0f));
    EXPECT_TRUE (pad.valueRect->isVisible());
    EXPECT_FALSE (pad.selectionRect->isVisible());
    EXPECT_EQ (pad.valueRect->getFill().colour, grid.offColour);
    EXPECT_FALSE (pad.selected);
    EXPECT_EQ (pad.value, 0);
    EXPECT_FALSE (pad.accent);
}

TEST (BeatPad, StateColoursThePadAfterUpdatedPadItem)
{
    BeatToggleGrid grid;
    build (grid, 200, 110, { 3, 3 }, 6);
    EXPECT_EQ (grid.offColour, juce::Colour (0x994c4c4c));
    EXPECT_EQ (grid.onColour, juce::Colour (0xe61a6699));
    EXPECT_EQ (grid.selectedColour, juce::Colour (0xff1ab280));
    EXPECT_EQ (grid.accentColour, juce::Colour (0xe6806699));

    struct Step
    {
        const char* name;
        juce::uint8 value;
        bool accent, selected;
        juce::Colour BeatToggleGrid::*fill;
    };
    const Step steps[] {
        { "on", 1, false, false, &BeatToggleGrid::onColour },
        { "on and accented", 1, true, false, &BeatToggleGrid::accentColour },
        { "accent cleared", 1, false, false, &BeatToggleGrid::onColour },
        { "off and selected", 0, false, true, &BeatToggleGrid::offColour },
        { "off, accented", 0, true, false, &BeatToggleGrid::accentColour },
        { "off", 0, false, false, &BeatToggleGrid::offColour },
    };

    auto& pad = *grid.pads[4];
    const auto inPad = [&] (juce::Point<int> p) { return grid.getLocalPoint (&pad, p); };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        pad.value = step.value;
        pad.accent = step.accent;
        pad.selected = step.selected;
        grid.updatedPadItem (4);
        const auto fill = grid.*(step.fill);
        EXPECT_EQ (pad.valueRect->getFill().colour, fill);
        EXPECT_EQ (pad.selectionRect->isVisible(), step.selected);
        if (step.selected)
            EXPECT_EQ (pad.selectionRect->getFill().colour, grid.selectedColour);

        // As drawn: near the pad's left edge only the value's colour; inside the inset the
        // selection's colour when selected.
        const auto image = image_checks::snapshot (grid);
        const auto edge = inPad ({ 2, 25 });
        EXPECT_TRUE (image_checks::pixelIs (image, edge.x, edge.y, fill, 3));
        const auto inset = inPad ({ 8, 25 });
        EXPECT_TRUE (image_checks::pixelIs (image, inset.x, inset.y, step.selected ? grid.selectedColour : fill, 3));
    }

    // The other pads are untouched, and indices that are no pad's are ignored.
    EXPECT_EQ (grid.pads[3]->valueRect->getFill().colour, grid.offColour);
    grid.updatedPadItem (-1);
    grid.updatedPadItem (6);
}

//==============================================================================
// Input

namespace
{
using Phase = BeatToggleGrid::PointerPhase;

/** One step of an input source: at the centre of a pad (moved by the offset), or, with no pad
    (-1), at the offset itself. */
struct Step
{
    Phase phase;
    int source;
    int pad;
    juce::Point<int> offset {};
};
} // namespace

TEST (BeatToggleGridInput, PressesDragsAndReleasesBecomePadEvents)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> events;
        int lastTouched;
        int itemCount = 6;   // set after the pads are made, without a refresh
    };
    // Two rows of three 62 x 50 pads at x 5, 69, 133 and y 4, 56; (67, 30) lies between the first
    // two pads and (1, 1) above and left of them all.
    const juce::Point<int> gap { 67, 30 }, corner { 1, 1 };
    const std::vector<Case> cases {
        { "press, drag over two pads, release",
          { { Phase::press, 0, 1 }, { Phase::drag, 0, 2 }, { Phase::drag, 0, 3 }, { Phase::release, 0, 3 } },
          { "pressed 1", "moved 1>2", "moved 2>3", "released 3" }, 3 },
        { "back and forth inside one pad, and out into a gap and back",
          { { Phase::press, 0, 0 }, { Phase::drag, 0, 0, { 20, 10 } }, { Phase::drag, 0, 0, { -25, -20 } },
            { Phase::drag, 0, -1, gap }, { Phase::drag, 0, 0, { 30, 0 } }, { Phase::release, 0, 0 } },
          { "pressed 0", "released 0" }, 0 },
        { "two sources, each with its own pad",
          { { Phase::press, 0, 0 }, { Phase::press, 1, 4 }, { Phase::drag, 1, 5 }, { Phase::drag, 0, 1 },
            { Phase::release, 1, 5 }, { Phase::drag, 0, 2 }, { Phase::drag, 1, 3 }, { Phase::release, 0, 2 } },
          { "pressed 0", "pressed 4", "moved 4>5", "moved 0>1", "released 5", "moved 1>2", "released 2" }, 2 },
        { "a press outside every pad, then drags across pads",
          { { Phase::press, 0, -1, corner }, { Phase::drag, 0, 0 }, { Phase::drag, 0, 1 }, { Phase::release, 0, 1 } },
          {}, -1 },
        { "a press in the gap between pads",
          { { Phase::press, 2, -1, gap }, { Phase::drag, 2, 1 }, { Phase::release, 2, 1 } }, {}, -1 },
        { "a drag that ends outside every pad releases the last pad",
          { { Phase::press, 0, 0 }, { Phase::drag, 0, 1 }, { Phase::drag, 0, -1, corner },
            { Phase::release, 0, -1, corner } },
          { "pressed 0", "moved 0>1", "released 1" }, 1 },
        { "a release and a drag of a source that never went down",
          { { Phase::drag, 3, 1 }, { Phase::release, 3, 1 } }, {}, -1 },
        { "pads at or beyond the item count are not under any point",
          { { Phase::press, 0, 4 }, { Phase::release, 0, 4 }, { Phase::press, 1, 2 }, { Phase::drag, 1, 3 },
            { Phase::release, 1, 3 } },
          { "pressed 2", "released 2" }, 2, 3 },
        { "no items: nothing is pressed",
          { { Phase::press, 0, 0 }, { Phase::release, 0, 0 } }, {}, -1, 0 },
        { "a source pressed again takes the new pad",
          { { Phase::press, 0, 0 }, { Phase::press, 0, 4 }, { Phase::drag, 0, 5 }, { Phase::release, 0, 5 } },
          { "pressed 0", "pressed 4", "moved 4>5", "released 5" }, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BeatToggleGrid grid;
        int calls = 0;
        RecordingDelegate delegate (calls);
        grid.delegate = &delegate;
        build (grid, 200, 110, { 3, 3 }, 6);
        grid.itemCount = c.itemCount;

        for (const auto& step : c.steps)
        {
            const auto at = step.pad >= 0 ? grid.pads[step.pad]->getBounds().getCentre() + step.offset : step.offset;
            feed (grid, step.phase, step.source, at);
        }
        EXPECT_EQ (delegate.events, c.events);
        EXPECT_EQ (grid.getLastTouchedIndex(), c.lastTouched);
        for (auto* sender : delegate.senders)
            EXPECT_EQ (sender, &grid);
    }
}

TEST (BeatToggleGridInput, TheMouseHandlersFeedTheEventsSourceAndPosition)
{
    BeatToggleGrid grid;
    int calls = 0;
    RecordingDelegate delegate (calls);
    grid.delegate = &delegate;
    build (grid, 200, 110, { 3, 3 }, 6);

    grid.mouseDown (eventAt (grid, grid.pads[3]->getBounds().getCentre()));
    grid.mouseDrag (eventAt (grid, grid.pads[3]->getBounds().getCentre().translated (5, 5)));
    grid.mouseDrag (eventAt (grid, grid.pads[4]->getBounds().getCentre()));
    grid.mouseUp (eventAt (grid, { 1, 1 }));
    EXPECT_EQ (delegate.events, (std::vector<std::string> { "pressed 3", "moved 3>4", "released 4" }));
}

TEST (BeatToggleGridInput, ADeletedDelegateIsNotCalled)
{
    BeatToggleGrid grid;
    build (grid, 200, 110, { 3, 3 }, 6);
    int calls = 0;
    auto delegate = std::make_unique<RecordingDelegate> (calls);
    grid.delegate = delegate.get();

    const auto centre = [&] (int i) { return grid.pads[i]->getBounds().getCentre(); };
    feed (grid, Phase::press, 0, centre (0));
    ASSERT_EQ (calls, 1);

    // Gone in the middle of a gesture: the grid keeps tracking the source but tells no one.
    delegate.reset();
    EXPECT_EQ (grid.delegate.get(), nullptr);
    feed (grid, Phase::drag, 0, centre (1));
    feed (grid, Phase::release, 0, centre (1));
    feed (grid, Phase::press, 1, centre (2));
    feed (grid, Phase::drag, 1, centre (5));
    feed (grid, Phase::release, 1, centre (5));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (grid.getLastTouchedIndex(), 5);

    // A grid with no delegate at all.
    BeatToggleGrid lonely;
    build (lonely, 100, 60, { 1 }, 1);
    feed (lonely, Phase::press, 0, { 50, 30 });
    feed (lonely, Phase::release, 0, { 50, 30 });
    EXPECT_EQ (lonely.getLastTouchedIndex(), 0);
}

TEST (BeatToggleGridDelegate, DefaultsDoNothingAndReturnFalse)
{
    struct Plain : BeatToggleGridDelegate {} plain;
    BeatToggleGrid grid;
    const auto event = eventAt (grid, { 0, 0 });
    EXPECT_FALSE (plain.beatToggleGridPressed (&grid, 0, event));
    EXPECT_FALSE (plain.beatToggleGridMoved (&grid, 0, 1, event));
    EXPECT_FALSE (plain.beatToggleGridReleased (&grid, 1, event));
    EXPECT_FALSE (plain.beatToggleGridSegmentChanged (&grid, 0));
}
