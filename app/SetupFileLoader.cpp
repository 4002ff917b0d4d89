#include "SetupFileLoader.h"

#include "AudioDeviceStartLock.h"
#include "StandalonePluginHolder.h"
#include "VelorinPluginProcessor.h"

juce::File SetupFileLoader::resolve (const juce::String& name, const juce::File& workingDirectory,
                                     const juce::String& lastSetupFolder)
{
    juce::File file;

    if (name.isNotEmpty())
        file = workingDirectory.getChildFile (name);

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

    auto* engine = holder != nullptr ? dynamic_cast<VelorinAudioProcessor*> (holder->processor.get()) : nullptr;

    if (engine == nullptr)
    {
        errors ("Error loading settings file: " + file.getFullPathName());
        return false;
    }

    bool loaded = false;

    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;   // loading never writes the setup file back
    juce::PropertiesFile setup (file, options);

    if (! file.existsAsFile() || ! setup.isValidFile())
    {
        errors ("Error while loading setup, could not read from the specified file!");
    }
    else
    {
        if (setup.containsKey ("filterStateXML"))
        {
            const auto text = setup.getValue ("filterStateXML");
            const auto bytes = text.getNumBytesAsUTF8();

            if (bytes > 0)
            {
                engine->setStateInformationWithOptions (text.toRawUTF8(), (int) bytes, false, true, true);
                loaded = true;
            }
        }
        else
        {
            juce::MemoryBlock data;

            if (data.fromBase64Encoding (setup.getValue ("filterState")) && data.getSize() > 0)
            {
                engine->setStateInformationWithOptions (data.getData(), (int) data.getSize(), false, true, false);
                loaded = true;
            }
        }

        if (auto audioSetup = setup.getXmlValue ("audioSetup"))
        {
            if (! (bool) holder->shouldOverrideSampleRate.getValue())
                audioSetup->removeAttribute ("audioDeviceRate");

            const AudioDeviceStartLock oneAtATime;
            holder->deviceManager.initialise (engine->getMainBusNumInputChannels(),
                                              engine->getMainBusNumOutputChannels(),
                                              audioSetup.get(), true, {}, nullptr);
        }

        if (! loaded)
            errors ("Error while loading setup, invalid setup!");
    }

    errors ((loaded ? "Loaded Settings file: " : "Error loading settings file: ") + file.getFullPathName());
    return loaded;
}
