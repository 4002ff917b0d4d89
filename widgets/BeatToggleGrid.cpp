/*
 * Keeps a flat list of pads in step with `itemCount`, spreads it over the segments row by row, and
 * turns pointer events into delegate calls. A rebuild runs from refreshGrid into refreshSizes,
 * while a resize enters at refreshSizes and keeps the pads. Pointer events meet in handlePointer,
 * which hit-tests the laid-out bounds and remembers a pad index for each pressed source. Set the
 * counts and segment sizes before refreshGrid, since layout reads both.
 */
#include "BeatToggleGrid.h"

#include <cmath>

namespace
{
/** The label font height for a row of the given height. */
float labelFontHeight (int rowHeight)
{
    // Four fifths of the row, held between 18 and 52: a row of 40 gives 32, one of 20 gives 18,
    // one of 100 gives 52.
    return (float) std::rint (juce::jmin (52.0, juce::jmax (18.0, 0.8 * rowHeight)));
}
} // namespace

BeatToggleGrid::BeatToggleGrid() = default;

BeatToggleGrid::~BeatToggleGrid()
{
    removeAllChildren();
    pads.clear();
}

void BeatToggleGrid::refreshGrid (bool reset)
{
    if (reset)
        while (! pads.isEmpty())
        {
            removeChildComponent (pads.getLast());
            pads.removeLast();
        }

    // Provisional size, as if there were a single row; refreshSizes replaces it for the pads it
    // places.
    const float fontHeight = labelFontHeight (getHeight() - 10);
    while (pads.size() < itemCount)
    {
        auto* pad = pads.add (std::make_unique<BeatPad>());
        pad->valueRect->setFill (offColour);
        pad->valueRect->setVisible (true);
        pad->selectionRect->setVisible (false);
        // The size already counts the new pad, so labels start at 1: index 0 reads "1".
        pad->label->setText (juce::String::formatted ("%d", pads.size()), juce::dontSendNotification);
        pad->label->setFont (juce::Font (fontHeight));
        addAndMakeVisible (pad);
    }

    // The clamp matters for a negative `itemCount`: an empty array's size would stay above it and
    // the loop would not end.
    while (pads.size() > juce::jmax (0, itemCount))
    {
        removeChildComponent (pads.getLast());
        pads.removeLast();
    }

    refreshSizes();
    repaint();
}

void BeatToggleGrid::refreshSizes()
{
    const int width = getWidth();
    const int height = getHeight();
    const int rows = segmentSizes.size();
    int laidOut = 0;

    if (rows > 0)
    {
        const int rowHeight = (height - 10) / rows;

        // The narrowest pad any segment needs. Empty segments take no pads and are left out (the
        // grid starts with one, and its share of the width would divide by zero). Worked in 64
        // bits so that an absurd segment size cannot overflow.
        juce::int64 narrowest = 1000;
        // With width 400 and segments of 4 and 2, the candidates are (400 - 6 - 8) / 4 = 96 and
        // (400 - 6 - 4) / 2 = 195, so pads in both rows are 96 wide.
        for (const int count : segmentSizes)
            if (count > 0)
                narrowest = juce::jmin (narrowest, ((juce::int64) width - 6 - 2 * (juce::int64) count) / count);
        const int padWidth = (int) narrowest;

        const juce::Font font (labelFontHeight (rowHeight));
        int y = 4;
        for (const int count : segmentSizes)
        {
            // Centres each row by its full count. Continuing the example, the row of 4 starts at x
            // = 5 and the row of 2 at 103, under the second pad above.
            int x = (int) (((juce::int64) width - 10 - (juce::int64) count * (padWidth + 2)) / 2 + 6);
            // `laidOut` runs on across segments; when pads run out mid-row, the rest of that row
            // stays empty.
            for (int k = 0; k < count && laidOut < pads.size(); ++k, ++laidOut)
            {
                auto& pad = *pads.getUnchecked (laidOut);
                pad.setBounds (x, y, padWidth, rowHeight);
                pad.selectionRect->setRectangle (juce::Rectangle<float> (5.0f, 5.0f, (float) (padWidth - 10),
                                                                         (float) (rowHeight - 10)));
                pad.valueRect->setRectangle (juce::Rectangle<float> ((float) padWidth, (float) rowHeight));
                pad.label->setBounds (0, 0, padWidth, rowHeight);
                pad.label->setFont (font);
                pad.setVisible (true);
                x += padWidth + 2;
            }
            y += rowHeight + 2;
        }
    }

    // Hiding also takes these pads out of hit-testing. With no segments, this hides every pad.
    for (int i = laidOut; i < pads.size(); ++i)
        pads.getUnchecked (i)->setVisible (false);
}

void BeatToggleGrid::updatedPadItem (int index)
{
    // The array's index operator gives null outside its range.
    auto* pad = pads[index];
    if (pad == nullptr)
        return;

    if (pad->selected)
        pad->selectionRect->setFill (selectedColour);
    pad->selectionRect->setVisible (pad->selected);
    // The accent wins over the value, and any non-zero value counts as on.
    pad->valueRect->setFill (pad->accent ? accentColour : (pad->value != 0 ? onColour : offColour));
}

int BeatToggleGrid::getPadIndexAt (juce::Point<int> position) const
{
    // `itemCount` can differ from the number of pads until refreshGrid runs, so the smaller bounds
    // the search.
    const int count = juce::jmin (itemCount, pads.size());
    for (int i = 0; i < count; ++i)
    {
        const auto* pad = pads.getUnchecked (i);
        if (pad->isVisible() && pad->getBounds().contains (position))
            return i;
    }
    return -1;
}

void BeatToggleGrid::touch (int index)
{
    if (index != lastTouchedIndex)
    {
        lastTouchedIndex = index;
        repaint();
    }
}

void BeatToggleGrid::handlePointer (PointerPhase phase, int sourceIndex, juce::Point<int> position,
                                    const juce::MouseEvent& event)
{
    // Handled before the position is looked at, so a release outside every pad still reports the
    // last pad its source was on.
    if (phase == PointerPhase::release)
    {
        if (! activeTouches.contains (sourceIndex))
            return;
        const int index = activeTouches[sourceIndex];
        // Forgotten before the delegate hears of it: the delegate may delete the grid.
        activeTouches.remove (sourceIndex);
        if (index >= 0)
            if (auto* target = delegate.get())
                target->beatToggleGridReleased (this, index, event);
        return;
    }

    if (itemCount < 1)
        return;
    const int index = getPadIndexAt (position);
    // Gaps between pads change nothing: a drag from pad 3 across a gap to pad 4 arrives as one
    // move from 3 to 4.
    if (index < 0)
        return;

    if (phase == PointerPhase::press)
    {
        touch (index);
        // Stored before the delegate is called, because no member may be touched after that call.
        activeTouches.set (sourceIndex, index);
        if (auto* target = delegate.get())
            target->beatToggleGridPressed (this, index, event);
        return;
    }

    // A source that went down outside the pads has no entry, so dragging it onto one starts
    // nothing.
    if (! activeTouches.contains (sourceIndex))
        return;
    const int fromIndex = activeTouches[sourceIndex];
    if (fromIndex == index)
        return;
    touch (index);
    // The next move starts from here: dragging over pads 3, 4 and 5 reports 3 to 4, then 4 to 5.
    activeTouches.set (sourceIndex, index);
    if (auto* target = delegate.get())
        target->beatToggleGridMoved (this, fromIndex, index, event);
}

void BeatToggleGrid::mouseDown (const juce::MouseEvent& event)
{
    handlePointer (PointerPhase::press, event.source.getIndex(), event.getPosition(), event);
}

void BeatToggleGrid::mouseDrag (const juce::MouseEvent& event)
{
    handlePointer (PointerPhase::drag, event.source.getIndex(), event.getPosition(), event);
}

void BeatToggleGrid::mouseUp (const juce::MouseEvent& event)
{
    handlePointer (PointerPhase::release, event.source.getIndex(), event.getPosition(), event);
}

void BeatToggleGrid::resized()
{
    refreshSizes();
}
