// SetupFileLoader: finds the setup file named on the command line and, in headless mode, loads
// it into the holder's engine and audio device through the main window's reader
// (VelorinSetupFile), writing what it found as lines.
//
// Threads: message thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace juce { class StandalonePluginHolder; }

class SetupFileLoader
{
public:
    SetupFileLoader() = delete;

    /** The name taken against the working directory (an absolute path stays as it is); when
        nothing (file or folder) exists there and `lastSetupFolder` is not empty, the entry of
        the same file name inside that folder. */
    static juce::File resolve (const juce::String& name, const juce::File& workingDirectory,
                               const juce::String& lastSetupFolder);

    using Output = std::function<void (const juce::String&)>;

    /** Headless load: resolves `name`, waits `waitMs`, restores the engine state and the audio
        setup, and writes every message (a line each) to `errors`. True when the engine state
        was restored. */
    static bool loadWithoutWindow (juce::StandalonePluginHolder* holder, const juce::String& name,
                                   const juce::File& workingDirectory, const Output& errors,
                                   int waitMs = 200);
};
