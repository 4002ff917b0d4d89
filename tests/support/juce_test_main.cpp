// main() of the test programs that link the JUCE shared code: JUCE's message manager and
// singletons live for the whole run. Built with QUORVANE_TESTS_AS_APPLICATION, the process counts
// as the standalone application (as the program "Quorvane" does), so that the framework sets up
// X11 as it does there: thread support, and its own X error handlers, which ignore the errors a
// display without a window manager gives.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdlib.h>

#if QUORVANE_TESTS_AS_APPLICATION
juce::JUCEApplicationBase* juce_CreateApplication();
#endif

namespace {

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override
    {
       #if QUORVANE_TESTS_AS_APPLICATION
        juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
       #endif
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { init.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

} // namespace

int main (int argc, char** argv)
{
    // No main window of a test run reads the maker's update feed.
    setenv ("QUORVANE_NO_UPDATE_CHECK", "1", 1);

   #if ! QUORVANE_TESTS_AS_APPLICATION
    // Without DISPLAY the framework would try ":0.0", which may be the private Xvfb of a window
    // test running in parallel: a test that makes a component would then attach to it and be
    // ended (exit 1) when that Xvfb stops. These programs need no X server.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":no-x-server-for-these-tests", 1);
   #endif

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
