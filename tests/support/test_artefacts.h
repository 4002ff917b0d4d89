// Where the window tests keep their screenshots: QUORVANE_TEST_ARTEFACTS, else the build's
// test-artefacts folder. A screenshot is kept beside real assertions for a person to look at,
// never as the only check.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace test_artefacts
{
inline juce::File folder()
{
    if (const char* set = std::getenv ("QUORVANE_TEST_ARTEFACTS"); set != nullptr && *set != 0)
        return juce::File (juce::String::fromUTF8 (set));
   #ifdef QUORVANE_TEST_ARTEFACTS_DEFAULT
    return juce::File (QUORVANE_TEST_ARTEFACTS_DEFAULT);
   #else
    return juce::File::getCurrentWorkingDirectory().getChildFile ("test-artefacts");
   #endif
}

/** Saves what the X server shows of the window (ImageMagick's import, as a person's screenshot
    tool reads the screen) as NAME.png in the folder; the file, or none when that failed. */
inline juce::File screenshot (juce::Component& window, const juce::String& name)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return {};
    const auto dir = folder();
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    juce::ChildProcess import;
    const juce::StringArray command { "import", "-window",
                                      juce::String ((juce::uint64) (std::uintptr_t) peer->getNativeHandle()),
                                      file.getFullPathName() };
    if (! import.start (command) || ! import.waitForProcessToFinish (20000) || import.getExitCode() != 0)
        return {};
    return file.existsAsFile() ? file : juce::File();
}
} // namespace test_artefacts
