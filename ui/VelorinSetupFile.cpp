#include "VelorinSetupFile.h"

#include "AudioDeviceStartLock.h"
#include "VelorinPluginProcessor.h"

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
    juce::PropertiesFile setup (file, setupFileOptions (true));

    if (! setup.isValidFile())
        return result;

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

    if (auto audioSetup = setup.getXmlValue ("audioSetup"))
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

    // An existing file is read first: its other keys stay.
    juce::PropertiesFile setup (file, setupFileOptions (false));

    const auto deviceSetup = deviceManager.createStateXml();
    setup.setValue ("audioSetup", deviceSetup.get());

    if (auto stateXml = juce::parseXML (state.toString()))
        setup.setValue ("filterStateXML", stateXml.get());

    return setup.save();
}
