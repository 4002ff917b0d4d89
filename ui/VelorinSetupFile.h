// VelorinSetupFile: reads and writes setup files, the one reader of the main window and of the
// application's headless mode. A setup file is the framework's properties file stored as XML:
// "audioSetup" (the device manager's "DEVICESETUP" element, written first), "filterStateXML"
// (the engine state as XML, written second and read first) and "filterState" (the binary
// engine state in Base64, only read, for files that have no XML state). Saving over a file
// keeps the keys it had besides these.
//
// Threads: message thread (the engine's own locks guard its state; the device is opened under
// AudioDeviceStartLock).
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

class VelorinAudioProcessor;

class VelorinSetupFile
{
public:
    VelorinSetupFile() = delete;

    /** What a load found. */
    struct LoadResult
    {
        bool readable = false;      ///< the file parsed as a properties file (a missing one counts as empty)
        bool stateLoaded = false;   ///< an engine state was found and handed to the engine
        juce::String problem;       ///< why it is not readable (also printed on standard error)
    };

    /** Applies the file's engine state (with the input groups, without recents and cache) and,
        when it holds one, its audio setup: without overrideSampleRate the setup's rate is left
        out, so the device keeps its own. Nothing is applied from an unreadable file (one the
        XML guard refuses included: GuardedXmlReader), which is left as it is; one line on
        standard error names it and says why. */
    static LoadResult load (const juce::File& file, VelorinAudioProcessor& engine,
                            juce::AudioDeviceManager& deviceManager, bool overrideSampleRate);

    /** Writes the engine state and the device manager's explicit setup (empty without one)
        into the file, keeping its other keys; a file there that cannot be read is kept beside
        it first (UnreadableFileKeeper). True when the file was written. */
    static bool save (const juce::File& file, VelorinAudioProcessor& engine, juce::AudioDeviceManager& deviceManager);
};
