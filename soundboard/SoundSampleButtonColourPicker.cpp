#include "SoundSampleButtonColourPicker.h"

// (To be written.)
SoundSampleButtonColourPicker::SoundSampleButtonColourPicker (std::function<void()> changeCallback, int* colour, juce::Button* button)
    : onChange (std::move (changeCallback)), buttonColour (colour), colourButton (button) {}
SoundSampleButtonColourPicker::~SoundSampleButtonColourPicker() { detach(); }
void SoundSampleButtonColourPicker::listenTo (juce::ColourSelector&) {}
void SoundSampleButtonColourPicker::detach() { buttonColour = nullptr; colourButton = nullptr; }
void SoundSampleButtonColourPicker::changeListenerCallback (juce::ChangeBroadcaster*) {}
