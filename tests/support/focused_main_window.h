// A test fixture: an engine (the application's) and its main window at 800 x 600, shown and
// focused on the X server with the framework taking the process for the foreground one; the
// framework's plain call-out box closes itself while the application is in the background.
#pragma once

#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "x11_input.h"

#include <gtest/gtest.h>

/** The window's neighbours come from a Factory (recording doubles unless a test gives one
    that makes some real views). */
template <typename Factory>
struct FocusedMainWindowWith : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::shared_ptr<Factory> neighbours = std::make_shared<Factory>();
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<VelorinAudioProcessorEditor> window = std::make_unique<VelorinAudioProcessorEditor> (*engine, neighbours);

    void SetUp() override
    {
        window->setSize (800, 600);
        ASSERT_TRUE (x11_input::showAndFocus (*window));
        // The X server reports the focus before the framework has taken in its focus event.
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.reset();
        pumpMessages (20);
    }

    /** Waits until the box has gone. */
    static bool gone (const juce::Component::SafePointer<juce::CallOutBox>& box)
    {
        return pumpUntil ([&box] { return box == nullptr; }, 3000);
    }

    /** The framework ignores a closing click within 200 ms of a box's opening. */
    static void letTheBoxSettle() { pumpMessages (300); }
};

using FocusedMainWindow = FocusedMainWindowWith<RecordingNeighbourFactory>;
