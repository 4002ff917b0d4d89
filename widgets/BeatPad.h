// BeatPad: one touch pad of a beat toggle grid.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One pad of a BeatToggleGrid: a rounded rectangle in the colour of its value (or the accent),
    an inner rounded rectangle when selected, and a centred white label. Neither the pad nor its
    parts take mouse clicks: they fall through to the grid, which tracks every input source.

    The grid lays the parts out and colours them; a user changes `selected`, `value`, `accent`
    or the label's text directly and then calls BeatToggleGrid::updatedPadItem (the label needs
    no call).

    Threads: message thread only. Owner: the grid. */
class BeatPad : public juce::Component
{
public:
    BeatPad();
    ~BeatPad() override;

    bool selected = false;      ///< show selectionRect
    juce::uint8 value = 0;      ///< 0 or 1: the grid's off or on colour
    bool accent = false;        ///< the grid's accent colour instead of the value's

    std::unique_ptr<juce::Label> label;                        ///< the pad's text
    std::unique_ptr<juce::DrawableRectangle> selectionRect;    ///< inset 5 pixels; shown when selected
    std::unique_ptr<juce::DrawableRectangle> valueRect;        ///< the whole pad

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatPad)
};
