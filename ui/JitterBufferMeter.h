// JitterBufferMeter: the small bar in a peer row that shows how full the peer's receive jitter
// buffer runs (the fill bar) and how much that fill level varies (the spread marker, reaching
// back from the fill level). It only draws: the owner writes the two values and repaints it.
//
// Threads: message thread only. Owner: the peer row it sits in.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class JitterBufferMeter : public juce::Component
{
public:
    /** Empty, steady buffer; clicks pass through to the component beneath. */
    JitterBufferMeter();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Fill level of the jitter buffer, 0 (empty) to 1 (full). */
    float fillRatio = 0.0f;
    /** Spread of that fill level, 0 to 1. */
    float fillRatioSpread = 0.0f;
    juce::Colour spreadColour { 0xff4c4148 };
    juce::Colour fillColour = spreadColour.withAlpha ((juce::uint8) 0xb2);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JitterBufferMeter)
};
