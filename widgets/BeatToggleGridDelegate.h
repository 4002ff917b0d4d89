// BeatToggleGridDelegate: what a beat toggle grid tells its user about presses, drags and releases.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BeatToggleGrid;

/** Receives a BeatToggleGrid's pad events. The grid holds its delegate through a weak reference,
    so a deleted delegate is simply no longer called. Every operation does nothing by default;
    the grid ignores the results.

    Threads: message thread only. */
class BeatToggleGridDelegate
{
public:
    virtual ~BeatToggleGridDelegate() = default;

    /** An input source went down on the pad at the index. */
    virtual bool beatToggleGridPressed (BeatToggleGrid* grid, int index, const juce::MouseEvent& event)
    {
        juce::ignoreUnused (grid, index, event);
        return false;
    }

    /** A pressed input source was dragged from one pad onto another. */
    virtual bool beatToggleGridMoved (BeatToggleGrid* grid, int fromIndex, int toIndex, const juce::MouseEvent& event)
    {
        juce::ignoreUnused (grid, fromIndex, toIndex, event);
        return false;
    }

    /** A pressed input source went up; the index is the last pad it was on. */
    virtual bool beatToggleGridReleased (BeatToggleGrid* grid, int index, const juce::MouseEvent& event)
    {
        juce::ignoreUnused (grid, index, event);
        return false;
    }

    /** For users that switch segments; the grid itself never sends it. */
    virtual bool beatToggleGridSegmentChanged (BeatToggleGrid* grid, int segment)
    {
        juce::ignoreUnused (grid, segment);
        return false;
    }

protected:
    BeatToggleGridDelegate() = default;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BeatToggleGridDelegate)
};
