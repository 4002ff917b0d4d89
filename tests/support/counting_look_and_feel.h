// The program's look-and-feel, counting the meters it paints (each paint of a meter draws its
// background once): for tests and benchmarks that must know a paint really happened.
#pragma once

#include "TeskLookAndFeel.h"

struct CountingLookAndFeel : TeskLookAndFeel
{
    CountingLookAndFeel() : TeskLookAndFeel (false) {}
    void drawBackground (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> bounds) override
    {
        ++paints;
        TeskLookAndFeel::drawBackground (g, flags, bounds);
    }
    int paints = 0;
};
