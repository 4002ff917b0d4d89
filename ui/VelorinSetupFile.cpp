#include "VelorinSetupFile.h"

#include "AudioDeviceStartLock.h"
#include "GuardedXmlReader.h"
#include "VelorinPluginProcessor.h"

#include <iostream>

namespace
{
juce::PropertiesFile::Options setupFileOptions (bool readOnly)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;   // written only when asked
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = readOnly;            // loading never writes the file back
    return options;
}
} // namespace

VelorinSetupFile::LoadResult VelorinSetupFile::load (const juce::File& file, VelorinAudioProcessor& engine,
                                                     juce::AudioDeviceManager& deviceManager, bool overrideSampleRate)
{
    LoadResult result;
    // A file the guard refuses or the framework cannot read is refused whole: nothing of it
    // is applied, and it is never replaced.
    const auto setupFile = GuardedXmlReader::openPropertiesFile (file, setupFileOptions (true),
                                                                 GuardedXmlReader::WhenUnreadable::refuse,
                                                                 "the setup file", &result.problem);

    if (setupFile == nullptr)
    {
        std::cerr << "Quorvane: the setup file " << file.getFullPathName() << " could not be read ("
                  << result.problem << "); nothing was loaded from it" << std::endl;
        return result;
    }

    auto& setup = *setupFile;
    result.readable = true;

    if (setup.containsKey ("filterStateXML"))
    {
        // An empty XML state is no state, and the binary one is then not tried.
        const auto text = setup.getValue ("filterStateXML");
        const auto bytes = text.getNumBytesAsUTF8();

        if (bytes > 0)
        {
            engine.setStateInformationWithOptions (text.toRawUTF8(), (int) bytes, false, true, true);
            result.stateLoaded = true;
        }
    }
    else
    {
        juce::MemoryBlock data;

        if (data.fromBase64Encoding (setup.getValue ("filterState")) && data.getSize() > 0)
        {
            engine.setStateInformationWithOptions (data.getData(), (int) data.getSize(), false, true, false);
            result.stateLoaded = true;
        }
    }

    if (auto audioSetup = GuardedXmlReader::parseValue (setup, "audioSetup").xml)
    {
        if (! overrideSampleRate)
            audioSetup->removeAttribute ("audioDeviceRate");

        // The framework falls back to its default device when the saved one cannot be opened.
        const AudioDeviceStartLock oneAtATime;
        deviceManager.initialise (engine.getMainBusNumInputChannels(), engine.getMainBusNumOutputChannels(),
                                  audioSetup.get(), true, {}, nullptr);
    }

    return result;
}

bool VelorinSetupFile::save (const juce::File& file, VelorinAudioProcessor& engine, juce::AudioDeviceManager& deviceManager)
{
    juce::MemoryBlock state;
    engine.getStateInformationWithOptions (state, false, true, true);

    // An existing file is read first: its other keys stay. One that cannot be read is kept
    // beside it before this one replaces it.
    const auto setup = GuardedXmlReader::openPropertiesFile (file, setupFileOptions (false),
                                                             GuardedXmlReader::WhenUnreadable::setAside, "the setup file");

    const auto deviceSetup = deviceManager.createStateXml();
    setup->setValue ("audioSetup", deviceSetup.get());

    if (auto stateXml = GuardedXmlReader::parse (state.toString()).xml)
        setup->setValue ("filterStateXML", stateXml.get());

    return setup->save();
}
