/*
 * Turns a setup file name into a file and, for a run without a window, feeds it to the engine and
 * audio device. loadWithoutWindow takes the folder remembered by the holder, lets resolve pick the
 * file, and gives up with one message if nothing exists there or the holder has no suitable
 * engine. Otherwise VelorinSetupFile reads the file, and its result decides the messages and the
 * return value.
 */
#include "SetupFileLoader.h"

#include "StandalonePluginHolder.h"
#include "VelorinPluginProcessor.h"
#include "VelorinSetupFile.h"

juce::File SetupFileLoader::resolve (const juce::String& name, const juce::File& workingDirectory,
                                     const juce::String& lastSetupFolder)
{
    juce::File file;

    if (name.isNotEmpty())
        file = workingDirectory.getChildFile (name);

    // The fallback keeps just the last part of the name: if sets\a.xml is missing, the candidate
    // is a.xml in the remembered folder. It is returned even when it does not exist, so callers
    // must check.
    if ((file == juce::File() || ! file.exists()) && lastSetupFolder.isNotEmpty()
        && juce::File::isAbsolutePath (lastSetupFolder))
    {
        const auto fileName = juce::File::createFileWithoutCheckingPath (name.replaceCharacter ('\\', '/')).getFileName();

        if (fileName.isNotEmpty())
            file = juce::File (lastSetupFolder).getChildFile (fileName);
    }

    return file;
}

bool SetupFileLoader::loadWithoutWindow (juce::StandalonePluginHolder* holder, const juce::String& name,
                                         const juce::File& workingDirectory, const Output& errors, int waitMs)
{
    const auto lastFolder = holder != nullptr ? holder->lastRecentsSetupFolder : juce::String();
    const auto file = resolve (name, workingDirectory, lastFolder);

    if (file == juce::File() || ! file.exists())
    {
        errors ("Settings file does not exist: " + name);
        return false;
    }

    if (waitMs > 0)
        juce::Thread::sleep (waitMs);

    // A null holder gives a null engine, so passing the check below also proves that the holder
    // can be used.
    auto* engine = holder != nullptr ? dynamic_cast<VelorinAudioProcessor*> (holder->processor.get()) : nullptr;

    if (engine == nullptr)
    {
        errors ("Error loading settings file: " + file.getFullPathName());
        return false;
    }

    // A folder or a file that is not a properties file cannot be read; a missing one was
    // reported above.
    VelorinSetupFile::LoadResult result;

    if (file.existsAsFile())
        result = VelorinSetupFile::load (file, *engine, holder->deviceManager,
                                         (bool) holder->shouldOverrideSampleRate.getValue());

    if (! result.readable)
        errors ("Error while loading setup, could not read from the specified file!");
    else if (! result.stateLoaded)
        errors ("Error while loading setup, invalid setup!");

    const bool loaded = result.stateLoaded;
    // A failed restore has already written its cause, so it ends with two lines.
    errors ((loaded ? "Loaded Settings file: " : "Error loading settings file: ") + file.getFullPathName());
    return loaded;
}
