// The beat toggle grid as a user meets it: in a window on the X server, the real pointer
// (xdotool, through the X server and the framework's own event handling) presses a pad, moves
// over two others and lets go. The delegate hears the press, each move and the release, and
// lights every pad the gesture touched, as the patchbay does; the window is kept as a
// screenshot in the test artefacts.
#include "BeatToggleGrid.h"

#include "image_checks.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A window with a 200 x 110 grid of two rows of three pads at (10, 10); it is the grid's
    delegate and switches on each pad it is told of. */
struct GridWindow : juce::Component, BeatToggleGridDelegate
{
    GridWindow()
    {
        setOpaque (true);
        grid.delegate = this;
        grid.setSegmentCount (2);
        grid.setSegmentSize (0, 3);
        grid.setSegmentSize (1, 3);
        grid.itemCount = 6;
        grid.setBounds (10, 10, 200, 110);
        grid.refreshGrid (true);
        addAndMakeVisible (grid);
        setSize (220, 130);
    }
    void paint (juce::Graphics& g) override { g.fillAll (background); }

    bool beatToggleGridPressed (BeatToggleGrid*, int index, const juce::MouseEvent&) override
    {
        events.push_back ("pressed " + std::to_string (index));
        switchOn (index);
        return true;
    }
    bool beatToggleGridMoved (BeatToggleGrid*, int fromIndex, int toIndex, const juce::MouseEvent&) override
    {
        events.push_back ("moved " + std::to_string (fromIndex) + ">" + std::to_string (toIndex));
        switchOn (toIndex);
        return true;
    }
    bool beatToggleGridReleased (BeatToggleGrid*, int index, const juce::MouseEvent&) override
    {
        events.push_back ("released " + std::to_string (index));
        return true;
    }

    void switchOn (int index)
    {
        grid.pads[index]->value = 1;
        grid.updatedPadItem (index);
    }

    const juce::Colour background { 0xff111111 };
    BeatToggleGrid grid;
    std::vector<std::string> events;
};
} // namespace

TEST (BeatToggleGridAsAUser, ARealDragPressesMovesOverPadsAndReleases)
{
    GridWindow window;
    window.setTopLeftPosition (40, 40);
    window.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 5000));
    pumpMessages (200);

    auto& grid = window.grid;
    const auto centre = [&] (int i) { return grid.pads[i]->getBounds().getCentre(); };
    const auto waitFor = [&] (size_t count) { return pumpUntil ([&] { return window.events.size() >= count; }, 3000); };

    // Down on pad 1 (index 0), over pad 2 and then pad 5 (the one below it), up there.
    ASSERT_TRUE (x11_input::moveTo (grid, centre (0))) << "xdotool failed";
    pumpMessages (50);
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (waitFor (1)) << "no press arrived";
    ASSERT_TRUE (x11_input::moveTo (grid, centre (1)));
    ASSERT_TRUE (waitFor (2)) << "no move onto the second pad arrived";
    ASSERT_TRUE (x11_input::moveTo (grid, centre (4)));
    ASSERT_TRUE (waitFor (3)) << "no move onto the third pad arrived";
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (waitFor (4)) << "no release arrived";
    pumpMessages (100);

    EXPECT_EQ (window.events, (std::vector<std::string> { "pressed 0", "moved 0>1", "moved 1>4", "released 4" }));
    EXPECT_EQ (grid.getLastTouchedIndex(), 4);

    // What the X server shows: the three pads the gesture touched in the on colour, the others
    // in the off colour, both over the window's background (left of each pad's label).
    pumpMessages (200);
    const auto shot = test_artefacts::screenshot (window, "beat-toggle-grid-as-a-user");
    ASSERT_TRUE (shot.existsAsFile()) << "no screenshot";
    const auto screen = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (screen.isValid());
    const auto on = window.background.overlaidWith (grid.onColour);
    const auto off = window.background.overlaidWith (grid.offColour);
    for (int i = 0; i < 6; ++i)
    {
        const auto at = window.getLocalPoint (&grid, grid.pads[i]->getBounds().getTopLeft().translated (8, 25));
        const bool touched = i == 0 || i == 1 || i == 4;
        EXPECT_TRUE (image_checks::pixelIs (screen, at.x, at.y, touched ? on : off, 3)) << "pad index " << i;
    }
}
