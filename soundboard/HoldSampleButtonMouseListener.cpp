#include "HoldSampleButtonMouseListener.h"
#include "SoundboardView.h"

// (To be written.)
HoldSampleButtonMouseListener::HoldSampleButtonMouseListener (TeskPlaybackProgressButton& b, std::shared_ptr<SoundSample> s,
                                                              SoundboardView& p)
    : button (b), sample (std::move (s)), panel (p) {}
void HoldSampleButtonMouseListener::mouseDown (const juce::MouseEvent&) {}
void HoldSampleButtonMouseListener::mouseDrag (const juce::MouseEvent&) {}
void HoldSampleButtonMouseListener::mouseUp (const juce::MouseEvent&) {}
double HoldSampleButtonMouseListener::scrubPosition (const juce::MouseEvent&) const { return 0.0; }
