// HoldSampleButtonMouseListener: hold-to-play and position scrubbing on one sample button.
#pragma once

#include "SoundSample.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SoundboardView;
class TeskPlaybackProgressButton;

/** A sample button's extra mouse listener. A Hold sample plays while the left button is held
    (not on the edit icon) and stops on release. A sideways drag of more than 5 px scrubs: the
    progress follows the pointer, the sample's lastPlaybackPosition is set, the playing position
    moves only on release; the click that ends the press does nothing. A drag the panel has
    already taken for reordering is left alone. A press with the command key held neither
    plays nor stops a Hold sample: that click hands the sample to the file player.

    Threads: message thread only. Owner: its button (TeskPlaybackProgressButton::setMouseListener).
    It co-holds its sample's record; the panel outlives its buttons. */
class HoldSampleButtonMouseListener : public juce::MouseListener
{
public:
    HoldSampleButtonMouseListener (TeskPlaybackProgressButton& button, std::shared_ptr<SoundSample> sample,
                                   SoundboardView& panel);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isScrubbing() const noexcept { return scrubbing; }

private:
    /** start position + (x - start x) x length / button width, within 0 .. length. */
    double scrubPosition (const juce::MouseEvent&) const;

    TeskPlaybackProgressButton& button;
    std::shared_ptr<SoundSample> sample;
    SoundboardView& panel;
    bool scrubbing = false;
    bool holding = false;   ///< this press started a Hold sample; its release stops it
    juce::Point<int> scrubStartPoint;
    double scrubStartPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoldSampleButtonMouseListener)
};
