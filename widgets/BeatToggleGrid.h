// BeatToggleGrid: a grid of touch pads in rows (segments) that turns mouse and touch input into
// pad events for a delegate.
#pragma once

#include "BeatPad.h"
#include "BeatToggleGridDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A grid of BeatPads laid out in rows called segments; it draws nothing itself. Presses,
    drags from pad to pad and releases go to the delegate, each input source (finger) with its
    own current pad.

    The user sets `itemCount`, the colours, the segment layout and `delegate` directly, then
    calls refreshGrid() to bring the pads in line; it changes a pad's `value`, `accent` or
    `selected` and calls updatedPadItem() for that pad.

    Threads: message thread only. */
class BeatToggleGrid : public juce::Component
{
public:
    BeatToggleGrid();
    ~BeatToggleGrid() override;

    /** n segments, all empty; nothing changes when there are n already. */
    void setSegmentCount (int n)
    {
        if (n != segmentCount)
        {
            segmentCount = n;
            segmentSizes.clearQuick();
            segmentSizes.insertMultiple (0, 0, juce::jmax (0, n));
        }
    }

    /** The number of pads in a segment; a segment that does not exist is ignored. */
    void setSegmentSize (int segment, int count)
    {
        if (segment >= 0 && segment < segmentCount && segment < segmentSizes.size())
            segmentSizes.set (segment, count);
    }

    /** Creates or deletes pads until there are `itemCount` (all of them new when reset), then
        lays them out and repaints. */
    void refreshGrid (bool reset);

    /** Lays the pads out in their segments; pads beyond the segments' sizes are hidden. */
    void refreshSizes();

    /** Applies the pad's `selected`, `value` and `accent` to its rectangles; an index that is
        not a pad's is ignored. */
    void updatedPadItem (int index);

    /** The pad last pressed or dragged onto; -1 before any. */
    int getLastTouchedIndex() const noexcept { return lastTouchedIndex; }

    enum class PointerPhase { press, drag, release };

    /** Where presses, drags and releases of every input source arrive: the mouse handlers call
        it with the event's source index and its position in the grid, and the event goes on to
        the delegate. On X11 the framework has a single mouse source, so several fingers at once
        only come in through a direct call. */
    void handlePointer (PointerPhase phase, int sourceIndex, juce::Point<int> position, const juce::MouseEvent& event);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

    //==============================================================================
    juce::OwnedArray<BeatPad> pads;             ///< the pads by index, children of the grid
    int segmentCount = 1;                       ///< number of segments (rows)
    juce::Array<int> segmentSizes { 0 };        ///< pads in each segment, top to bottom
    int itemCount = 0;                          ///< number of pads the grid keeps

    juce::Colour offColour { 0x994c4c4c };      ///< a pad whose value is 0
    juce::Colour onColour { 0xe61a6699 };       ///< a pad whose value is 1
    juce::Colour selectedColour { 0xff1ab280 }; ///< a pad's inner selection rectangle
    juce::Colour accentColour { 0xe6806699 };   ///< an accented pad

    juce::WeakReference<BeatToggleGridDelegate> delegate;

private:
    /** The pad under the point (in the grid's coordinates): the first visible pad below
        `itemCount` whose bounds hold it; -1 when none. */
    int getPadIndexAt (juce::Point<int> position) const;

    /** Makes the pad the last touched one, repainting when that changes. */
    void touch (int index);

    juce::HashMap<int, int> activeTouches { 101 };   ///< input-source index -> pad under it
    int lastTouchedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatToggleGrid)
};
