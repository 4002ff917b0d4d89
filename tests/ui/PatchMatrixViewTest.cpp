// The patchbay's view beyond the engine's 32 x 32 relay switches: with 33 peers the pads of the
// 33rd row and column read off and a press on them writes nothing, while a drag from there
// still paints onto pads that have a switch.
#include "PatchMatrixView.h"

#include "EngineTestSupport.h"
#include "message_pump.h"

#include <gtest/gtest.h>

namespace {

using P = VelorinAudioProcessor;

/** A mouse event on the grid at the point, as the framework would hand it over. */
juce::MouseEvent eventAt (BeatToggleGrid& grid, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &grid, &grid, now,
                             position.toFloat(), now, 1, false);
}

struct PatchMatrixViewBeyondTheMatrix : ::testing::Test
{
    static constexpr int n = P::sendMatrixSize + 1;

    TempHome home;
    std::unique_ptr<P> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<PatchMatrixView> view;

    void SetUp() override
    {
        // Peers at endpoints where nobody answers: records of the engine's peer list.
        for (int i = 0; i < n; ++i)
            engine->doAddRemotePeerIfNecessary (engine->findOrAddEndpoint ("127.0.0.1", 41000 + i), 0,
                                                "p" + juce::String (i), "g");
        ASSERT_EQ (engine->getNumberRemotePeers(), n);
        view = std::make_unique<PatchMatrixView> (*engine);
        view->setBounds (0, 0, n * 60 + 30, n * 44 + 18);
        view->updateGridLayout();
    }

    void TearDown() override
    {
        view.reset();
        engine->removeAllRemotePeers();
        pumpMessages (20);
    }

    BeatToggleGrid& grid() { return *view->grid; }
    int pad (int row, int column) const { return row * n + column; }

    void gesture (BeatToggleGrid::PointerPhase phase, int k)
    {
        const auto at = grid().pads[k]->getBounds().getCentre();
        grid().handlePointer (phase, 0, at, eventAt (grid(), at));
    }

    /** How many switches of the engine's whole matrix are on. */
    int switchesOn() const
    {
        int on = 0;
        for (int i = 0; i < P::sendMatrixSize; ++i)
            for (int j = 0; j < P::sendMatrixSize; ++j)
                on += engine->getRemotePeerSendMatrixEntry (i, j) ? 1 : 0;
        return on;
    }
};

TEST_F (PatchMatrixViewBeyondTheMatrix, PadsWithoutASwitchReadOffAndAreNeverWritten)
{
    engine->setRemotePeerSendMatrixEntry (0, 31, true);
    engine->setRemotePeerSendMatrixEntry (31, 31, true);
    view->updateGrid();
    ASSERT_EQ (grid().pads.size(), n * n);
    EXPECT_EQ (grid().pads[pad (32, 32)]->label->getText(), "33>33");
    EXPECT_TRUE (grid().pads[pad (0, 31)]->selected);
    EXPECT_TRUE (grid().pads[pad (31, 31)]->accent);
    for (int k = 0; k < n; ++k)
    {
        EXPECT_FALSE (grid().pads[pad (32, k)]->selected) << k;
        EXPECT_FALSE (grid().pads[pad (k, 32)]->selected) << k;
    }

    // A press on 1>33 and on 33>33 changes no switch and shows nothing on.
    for (const int k : { pad (0, 32), pad (32, 32) })
    {
        gesture (BeatToggleGrid::PointerPhase::press, k);
        EXPECT_EQ (switchesOn(), 2);
        EXPECT_FALSE (grid().pads[k]->selected);
        EXPECT_FALSE (grid().pads[k]->accent);
        EXPECT_FALSE (view->dragValue);
        gesture (BeatToggleGrid::PointerPhase::release, k);
    }

    // Dragged on from a pad without a switch, the gesture paints on (the opposite of off).
    gesture (BeatToggleGrid::PointerPhase::press, pad (32, 0));
    gesture (BeatToggleGrid::PointerPhase::drag, pad (31, 0));
    gesture (BeatToggleGrid::PointerPhase::drag, pad (32, 1));
    gesture (BeatToggleGrid::PointerPhase::release, pad (32, 1));
    EXPECT_TRUE (engine->getRemotePeerSendMatrixEntry (31, 0));
    EXPECT_TRUE (grid().pads[pad (31, 0)]->selected);
    EXPECT_FALSE (grid().pads[pad (32, 1)]->selected);
    EXPECT_EQ (switchesOn(), 3);
}

} // namespace
