// TeskChoiceLookAndFeel: the program's look with a wider call-out border.
#pragma once

#include "TeskLookAndFeel.h"

/** TeskLookAndFeel (without the universal font) whose call-out boxes have a border of 40.
    Every choice button holds one.

    Threads: message thread only. */
class TeskChoiceLookAndFeel : public TeskLookAndFeel
{
public:
    TeskChoiceLookAndFeel();
    ~TeskChoiceLookAndFeel() override;

    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskChoiceLookAndFeel)
};
