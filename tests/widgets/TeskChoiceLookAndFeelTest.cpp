// The choice look-and-feel: the program's look without the universal font, whose call-out
// boxes have a border of 40 (the base's is 20), so a box given it sits further from its content.
#include "TeskChoiceLookAndFeel.h"

#include <gtest/gtest.h>

TEST (TeskChoiceLookAndFeel, WidensTheCallOutBorderToForty)
{
    TeskChoiceLookAndFeel choice;
    TeskLookAndFeel base (false);
    EXPECT_FALSE (choice.usesUniversalFont());

    juce::Component content;
    content.setSize (100, 50);
    juce::CallOutBox box (content, { 300, 300, 20, 20 }, nullptr);
    EXPECT_EQ (choice.getCallOutBoxBorderSize (box), 40);
    EXPECT_EQ (base.getCallOutBoxBorderSize (box), 20);

    box.setLookAndFeel (&choice);
    EXPECT_EQ (box.getBorderSize(), 40);
    EXPECT_EQ (content.getPosition(), juce::Point<int> (40, 40)) << "the content sits inside the wider border";
    box.setLookAndFeel (nullptr);
}
