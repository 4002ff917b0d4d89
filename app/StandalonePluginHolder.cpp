/*
 * Runs one audio engine inside the application, from building it and restoring its state to
 * feeding it blocks from an audio device. Construction makes the engine first, because its main
 * buses can decide how many channels the device is opened with, then opens the device, restores
 * the engine state and hands the engine to the player last. While the device runs, a block goes
 * through the size enforcer, which slices it, to the holder, which may swap the inputs for
 * silence, and on to the player. The settings tie saving to restoring: both sides use the same
 * keys and XML forms, so a change to one needs the other. Teardown deletes the engine without
 * saving it, so savePluginState has to be called before that.
 */
#include "StandalonePluginHolder.h"

#include "AudioDeviceStartLock.h"
#include "GuardedJackDeviceType.h"
#include "GuardedXmlReader.h"
#include "PluginEntry.h"
#include "TeskDialogs.h"

#include "VelorinPluginProcessor.h"

#include <climits>
#include <iostream>

namespace juce
{

namespace
{
/** While it lives, an engine being built knows it runs in the application: the framework's
    per-thread wrapper type of the processor being created (AudioProcessor::wrapperType) and
    the wrapper type the plug-in client reports read standalone. Afterwards the per-thread
    type is undefined again and the reported one is what it was before. */
struct ScopedStandaloneWrapperType
{
    ScopedStandaloneWrapperType()
    {
        PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;
        AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    }

    ~ScopedStandaloneWrapperType()
    {
        AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
        PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    }

    // Member initialisers run before the constructor body, so this holds the reported type as it
    // was before the body overwrites it, although it is declared further down.
    const AudioProcessor::WrapperType previous = PluginHostType::jucePlugInClientCurrentWrapperType;
};

// These names are the stored format: after renaming one, values saved under the old name are no
// longer found and the defaults apply.
const char* const keyAudioSetup = "audioSetup";
const char* const keyFilterStateXml = "filterStateXML";
const char* const keyFilterState = "filterState";
const char* const keyOverrideSampleRate = "shouldOverrideSampleRate";
const char* const keyCheckForNewVersion = "shouldCheckForNewVersion";
const char* const keyAllowBluetoothInput = "allowBluetoothInput";
const char* const keyRecentSetupFiles = "recentSetupFiles";
const char* const keyLastRecentsSetupFolder = "lastRecentsSetupFolder";
const char* const keyMuteInput = "shouldMuteInput";
} // namespace

//==============================================================================
void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (AudioIODevice* device)
{
    // Sizing the arrays here is what keeps the IO callback free of allocation. It is done before
    // the inner callback hears of the start, so everything is ready for the first block. The
    // counts are set bits, not highest channel numbers: active channels 0 and 2 give a size of 2.
    maxBlockSize = device->getCurrentBufferSizeSamples();
    inputPointers.resize (device->getActiveInputChannels().countNumberOfSetBits());
    outputPointers.resize (device->getActiveOutputChannels().countNumberOfSetBits());

    inner.audioDeviceAboutToStart (device);
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                                        int numInputChannels,
                                                                                        float* const* outputChannelData,
                                                                                        int numOutputChannels,
                                                                                        int numSamples,
                                                                                        const AudioIODeviceCallbackContext& context)
{
    // Never more channels than were counted at start (the arrays' sizes) nor than the call has.
    const int numIns = inputChannelData != nullptr ? jlimit (0, inputPointers.size(), numInputChannels) : 0;
    // With arrays sized for 2 outputs and a call that has 4, this is 2, and the loop below clears
    // channels 2 and 3. A null channel array gives 0.
    const int numOuts = outputChannelData != nullptr ? jlimit (0, outputPointers.size(), numOutputChannels) : 0;

    // Outputs the inner callback does not see would otherwise keep whatever the device left there.
    for (int ch = numOuts; outputChannelData != nullptr && ch < numOutputChannels; ++ch)
        if (outputChannelData[ch] != nullptr && numSamples > 0)
            FloatVectorOperations::clear (outputChannelData[ch], numSamples);

    // A device that reported no positive buffer size gets each block through whole, so
    // the loop always advances.
    const int sliceLimit = maxBlockSize > 0 ? maxBlockSize : numSamples;

    // With a limit of 128 and a block of 300 samples the inner callback runs three times, with
    // lengths 128, 128 and 44 at positions 0, 128 and 256. A block of 0 samples does not reach it.
    for (int position = 0; position < numSamples;)
    {
        const int length = jmin (numSamples - position, sliceLimit);

        // A null channel pointer is handed on as null instead of being offset, since null plus a
        // position would look like a valid channel to the inner callback.
        for (int ch = 0; ch < numIns; ++ch)
            inputPointers.getReference (ch) = inputChannelData[ch] != nullptr ? inputChannelData[ch] + position : nullptr;

        for (int ch = 0; ch < numOuts; ++ch)
            outputPointers.getReference (ch) = outputChannelData[ch] != nullptr ? outputChannelData[ch] + position : nullptr;

        // The same context goes with each slice, so what it says applies to the whole device block
        // and not to the start of the slice.
        inner.audioDeviceIOCallbackWithContext (inputPointers.getRawDataPointer(), numIns,
                                                outputPointers.getRawDataPointer(), numOuts,
                                                length, context);
        position += length;
    }
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceError (const String& errorMessage)
{
    inner.audioDeviceError (errorMessage);
}

//==============================================================================
void StandalonePluginHolder::PlatformDeviceManager::createAudioDeviceTypes (OwnedArray<AudioIODeviceType>& types)
{
    AudioDeviceManager::createAudioDeviceTypes (types);

    // Removing and inserting while looping works because the loop ends right after the first JACK
    // entry, before the index is used again.
    for (int i = 0; i < types.size(); ++i)
    {
        if (types.getUnchecked (i)->getTypeName() != "JACK")
            continue;

        // The framework's JACK devices come wrapped, so that a JACK server stopping under them
        // reaches the holder on the message thread and never a device being deleted.
        std::unique_ptr<AudioIODeviceType> framework (types.removeAndReturn (i));
        auto* type = new GuardedJackDeviceType (std::move (framework));

        // The scan opens a client with JackNoStartServer: it fails at once without a server.
        type->scanForDevices();

        // Names are valid only after the scan above. Either direction is enough, so a server that
        // offers only inputs or only outputs still counts as answering.
        const bool serverAnswers = ! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty();
        // For the list ALSA, JACK the index is 1: with a server the result is JACK, ALSA, without
        // one the entry returns to its old place. The array takes ownership of the raw pointer
        // here.
        types.insert (serverAnswers ? 0 : i, type);
        break;
    }
}

//==============================================================================
StandalonePluginHolder::StandalonePluginHolder (PropertySet* settingsToUse,
                                                bool takeOwnershipOfSettings,
                                                const String& preferredDefaultDeviceName,
                                                const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const Array<PluginInOuts>& channels,
                                                bool shouldAutoOpenMidiDevices)
    : StandalonePluginHolder (nullptr, settingsToUse, takeOwnershipOfSettings, preferredDefaultDeviceName,
                              preferredSetupOptions, channels, shouldAutoOpenMidiDevices)
{
}

// The steps in the body depend on each other: the engine must exist before its input count is
// asked for, and the preferred setup must be copied before init reads it. A virtual call made here
// runs this class's createPlugin, not an override in a derived class, because the derived part
// does not exist yet.
StandalonePluginHolder::StandalonePluginHolder (EngineFactory engineFactoryToUse,
                                                PropertySet* settingsToUse,
                                                bool takeOwnershipOfSettings,
                                                const String& preferredDefaultDeviceName,
                                                const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const Array<PluginInOuts>& channels,
                                                bool shouldAutoOpenMidiDevices)
    : settings (settingsToUse),
      channelConfiguration (channels),
      shouldMuteInput (var (false)),
      autoOpenMidiInputs (shouldAutoOpenMidiDevices),
      shouldOverrideSampleRate (var (true)),
      allowBluetoothInput (var (false)),
      shouldCheckForNewVersion (var (true)),
      engineFactory (std::move (engineFactoryToUse))
{
    // The raw settings pointer is used everywhere; ownedSettings only decides who deletes the
    // object. Without ownership the caller must keep the settings alive until the destructor has
    // saved the device state.
    if (takeOwnershipOfSettings)
        ownedSettings.reset (settingsToUse);

    shouldMuteInput.addListener (&muteOptionListener);

    createPlugin();

    const int inputCount = getNumInputChannels();

    if (preferredSetupOptions != nullptr)
        preferredSetup = std::make_unique<AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    init (inputCount > 0, preferredDefaultDeviceName);
}

// The order matters. The device state is read while the device is still open, the callbacks are
// removed before the objects they point to are destroyed, and the device is closed last.
StandalonePluginHolder::~StandalonePluginHolder()
{
    stopTimer();

    // From here on savePluginState would return without writing anything, because it needs a live
    // engine.
    deletePlugin();
    // This has to come before the device is closed, since createDeviceStateXml asks the running
    // device for its sample rate and buffer size.
    saveAudioDeviceState();

    // The player and the enforcer are declared after the device manager and so are destroyed
    // before it. Left registered, they would be dangling pointers in a manager that still exists.
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);

    // The listener is destroyed before the Value it listens to, again by declaration order, so it
    // must be taken off by hand.
    shouldMuteInput.removeListener (&muteOptionListener);

    // Closing a JACK client races with another instance opening one just as opening does.
    const AudioDeviceStartLock oneAtATime;
    // Closing explicitly keeps it under the lock. Left to the device manager's own destructor, it
    // would happen after this body ends and the lock is gone.
    deviceManager.closeAudioDevice();
}

//==============================================================================
AudioDeviceManager::AudioDeviceSetup StandalonePluginHolder::preferredApplicationSetup()
{
    AudioDeviceManager::AudioDeviceSetup setup;
    // Empty names let the framework fill in the default devices of the current device type.
    setup.outputDeviceName = {};
    setup.inputDeviceName = {};
    setup.sampleRate = 48000.0;
    // At 48000 Hz a block of 128 samples lasts about 2.7 ms.
    setup.bufferSize = 128;
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;
    return setup;
}

void StandalonePluginHolder::applySampleRateOverride (bool overrideSampleRate, XmlElement* savedState,
                                                      AudioDeviceManager::AudioDeviceSetup* workingSetup)
{
    if (overrideSampleRate)
        return;

    // The framework reads a missing rate attribute as 0, the same value the working setup gets
    // below. A rate of 0 makes it choose one that the device supports.
    if (savedState != nullptr)
        savedState->removeAttribute ("audioDeviceRate");

    if (workingSetup != nullptr)
        workingSetup->sampleRate = 0.0;
}

int StandalonePluginHolder::getNumInputChannels() const
{
    // A configured count of 0 is an answer in itself: with {0, 2} the device is opened without
    // inputs even if the engine has an input bus.
    if (! channelConfiguration.isEmpty())
        return channelConfiguration.getReference (0).inputChannels;

    return processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    if (! channelConfiguration.isEmpty())
        return channelConfiguration.getReference (0).outputChannels;

    return processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;
}

//==============================================================================
void StandalonePluginHolder::createPlugin()
{
    // The new engine is complete before the old one is touched, so for a moment both exist. A
    // factory that returns null still removes the old engine and leaves none. The player is not
    // given the new engine here; init does that once the state is restored, and a later caller has
    // to do it as well.
    std::unique_ptr<AudioProcessor> engine;

    {
        // The inner block ends the standalone marking as soon as the engine is built, so
        // processors created later on this thread are not affected.
        const ScopedStandaloneWrapperType standalone;

        if (engineFactory != nullptr)
            engine = engineFactory();
        else
            engine = std::make_unique<VelorinAudioProcessor> (PluginEntry::withMainWindow());
    }

    // The player must never run an engine that is being deleted.
    if (processor != nullptr && player.getCurrentProcessor() == processor.get())
        player.setProcessor (nullptr);

    processor = std::move (engine);

    if (processor == nullptr)
        return;

    processor->disableNonMainBuses();
    // Provisional values that are only recorded. The player sets the device's real rate and block
    // size when it prepares the engine.
    processor->setRateAndBufferSizeDetails (48000.0, 256);
}

void StandalonePluginHolder::deletePlugin()
{
    // Detaching comes first, so the audio thread has let go of the engine before it is deleted.
    player.setProcessor (nullptr);
    processor = nullptr;
}

//==============================================================================
void StandalonePluginHolder::init (bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    // Both callbacks are registered before a device is opened, so the start of the device reaches
    // the enforcer and, through it, the holder and the player. The empty identifier subscribes the
    // player to every MIDI input that is enabled.
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    // A copy, because switching off the sample-rate override sets the rate in it to 0 and
    // preferredSetup should keep its own.
    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> workingSetup;

    if (preferredSetup != nullptr)
        workingSetup = std::make_unique<AudioDeviceManager::AudioDeviceSetup> (*preferredSetup);

    std::unique_ptr<XmlElement> savedState;

    if (settings != nullptr)
    {
        // Without a saved state the manager starts from the preferred setup and the preferred
        // device name.
        savedState = GuardedXmlReader::parseValue (*settings, keyAudioSetup).xml;

        // The current value serves as the default, so an absent key keeps what the constructor
        // set: true, true and false for these three.
        shouldOverrideSampleRate = settings->getBoolValue (keyOverrideSampleRate, (bool) shouldOverrideSampleRate.getValue());
        shouldCheckForNewVersion = settings->getBoolValue (keyCheckForNewVersion, (bool) shouldCheckForNewVersion.getValue());
        allowBluetoothInput = settings->getBoolValue (keyAllowBluetoothInput, (bool) allowBluetoothInput.getValue());

        // Reads the list saveAudioDeviceState writes, one text node inside each child element.
        // Children that do not start with text are skipped, and if the value does not parse the
        // present list is kept.
        if (auto list = GuardedXmlReader::parseValue (*settings, keyRecentSetupFiles).xml)
        {
            recentSetupFiles.clear();

            for (auto* entry : list->getChildIterator())
                if (auto* first = entry->getFirstChildElement(); first != nullptr && first->isTextElement())
                    recentSetupFiles.add (first->getText());
        }

        lastRecentsSetupFolder = settings->getValue (keyLastRecentsSetupFolder, lastRecentsSetupFolder);

        // The audio thread must see the saved mute from the first block on, before the
        // (asynchronous) Value listener has run.
        const bool mute = settings->getBoolValue (keyMuteInput, false);
        shouldMuteInput = mute;
        muteInputFlag.store (mute);

        // Must run after the override option is read and before initialise, which takes both the
        // saved state and the working setup.
        applySampleRateOverride ((bool) shouldOverrideSampleRate.getValue(), savedState.get(), workingSetup.get());
    }

    const int inputs = getNumInputChannels();
    const int outputs = getNumOutputChannels();

    // Without a usable device the manager simply has none; its error text is not shown.
    {
        const AudioDeviceStartLock oneAtATime;
        // The true lets the manager fall back to a default device when the saved one cannot be
        // opened.
        deviceManager.initialise (enableAudioInput ? inputs : 0, outputs, savedState.get(), true,
                                  preferredDefaultDeviceName, workingSetup.get());
    }

    // The device may already be running, but the player has no engine yet and puts out silence.
    // Restoring first means the audio thread does not process the engine while its state is being
    // replaced.
    restorePluginState();

    // If the device has started, the player prepares the engine at once with the rate and block
    // size it was given; otherwise that happens when a device starts.
    player.setProcessor (processor.get());

    if (autoOpenMidiInputs)
        startTimer (500);
}

void StandalonePluginHolder::restorePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    // An engine of another class, as a factory may supply, goes straight to the Base64 state
    // below.
    if (auto* engine = dynamic_cast<VelorinAudioProcessor*> (processor.get());
        engine != nullptr && settings->containsKey (keyFilterStateXml))
    {
        const auto text = settings->getValue (keyFilterStateXml);
        const auto numBytes = text.getNumBytesAsUTF8();

        // Text that is not empty is the state, whether or not it parses; an unreadable state
        // leaves the engine as constructed.
        if (numBytes > 0)
        {
            // The three flags match those savePluginState passes when it writes this text. The
            // local string keeps the raw pointer valid during the call.
            engine->setStateInformationWithOptions (text.toRawUTF8(), (int) numBytes, true, true, true);
            return;
        }
    }

    MemoryBlock data;

    // The text is JUCE's own form, with the size in front of the encoded data, so only
    // toBase64Encoding writes something this can read. Text without that size is refused and the
    // engine stays as it was.
    if (data.fromBase64Encoding (settings->getValue (keyFilterState)) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

//==============================================================================
void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    if (auto* engine = dynamic_cast<VelorinAudioProcessor*> (processor.get()))
    {
        MemoryBlock xmlBytes;
        engine->getStateInformationWithOptions (xmlBytes, true, true, true);

        // The bytes are parsed again before they are stored, so the XML key receives only text
        // that was readable as XML.
        if (auto xml = GuardedXmlReader::parse (String::createStringFromData (xmlBytes.getData(), (int) xmlBytes.getSize())).xml)
        {
            settings->setValue (keyFilterStateXml, xml.get());
            // Dropping the other form leaves a single state behind, so an outdated Base64 copy
            // cannot come back if the XML key is ever lost.
            settings->removeValue (keyFilterState);
            return;
        }

        // The Base64 form is written only when the XML form cannot be had; an older
        // "filterStateXML" would be preferred over it at the next start, so it goes.
        settings->removeValue (keyFilterStateXml);
    }

    // Reached by an engine of another class too. A stored XML state then stays in the settings,
    // but restorePluginState does not look at it for such an engine.
    MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue (keyFilterState, data.toBase64Encoding());
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    const auto deviceState = createDeviceStateXml();
    // A null state is stored as an empty value, which wipes the previous device, so the next start
    // begins from the preferred setup.
    settings->setValue (keyAudioSetup, deviceState.get());

    settings->setValue (keyOverrideSampleRate, (bool) shouldOverrideSampleRate.getValue());
    settings->setValue (keyCheckForNewVersion, (bool) shouldCheckForNewVersion.getValue());
    settings->setValue (keyAllowBluetoothInput, (bool) allowBluetoothInput.getValue());

    XmlElement list ("PATHLIST");

    for (const auto& path : recentSetupFiles)
        list.createNewChildElement ("PATH")->addTextElement (path);

    // The element is turned into text by this call, so the list may live on the stack.
    settings->setValue (keyRecentSetupFiles, &list);
    settings->setValue (keyLastRecentsSetupFolder, lastRecentsSetupFolder);
}

std::unique_ptr<XmlElement> StandalonePluginHolder::createDeviceStateXml() const
{
    if (auto chosen = deviceManager.createStateXml())
        return chosen;

    // The framework keeps a state only for a device set up explicitly (from a saved state or in
    // the settings dialog): a device opened from the preferred setup would be saved as nothing,
    // and the next start would choose again. The attributes are the framework's own.
    const auto setup = deviceManager.getAudioDeviceSetup();

    // No names on either side means that no device was opened, so there is nothing to save.
    if (setup.outputDeviceName.isEmpty() && setup.inputDeviceName.isEmpty())
        return nullptr;

    // The framework accepts a saved state only under this tag, and ignores attributes whose names
    // it does not know.
    auto state = std::make_unique<XmlElement> ("DEVICESETUP");
    state->setAttribute ("deviceType", deviceManager.getCurrentAudioDeviceType());
    state->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    state->setAttribute ("audioInputDeviceName", setup.inputDeviceName);

    // A device whose JACK server went away reports neither rate nor buffer size any more; the
    // setup still holds the rate it ran at.
    auto* device = deviceManager.getCurrentAudioDevice();
    const double rate = device != nullptr && device->getCurrentSampleRate() > 0 ? device->getCurrentSampleRate() : setup.sampleRate;

    if (rate > 0)
        state->setAttribute ("audioDeviceRate", rate);

    // The size is written only when it differs from the device's default. A device with a default
    // of 512 running at 128 saves 128; running at 512 it saves nothing, and the next start uses
    // the default.
    if (device != nullptr && device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
        state->setAttribute ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());

    // The mask is written in base 2 with channel 0 rightmost: channels 0 and 2 give "101". When
    // the attribute is missing, the framework takes the default channels.
    if (! setup.useDefaultInputChannels)
        state->setAttribute ("audioDeviceInChans", setup.inputChannels.toString (2));

    if (! setup.useDefaultOutputChannels)
        state->setAttribute ("audioDeviceOutChans", setup.outputChannels.toString (2));

    return state;
}

//==============================================================================
StandalonePluginHolder::ChannelLimits StandalonePluginHolder::getAudioSettingsChannelLimits() const
{
    // Starting values that give way to the first real count: any count is below INT_MAX, and any
    // positive one is above 0.
    ChannelLimits limits { INT_MAX, 0, INT_MAX, 0 };

    if (! channelConfiguration.isEmpty())
    {
        const auto& config = channelConfiguration.getReference (0);
        limits.minInputs = config.inputChannels;
        limits.maxInputs = jmax (0, (int) config.inputChannels);
        limits.minOutputs = config.outputChannels;
        limits.maxOutputs = jmax (0, (int) config.outputChannels);
    }

    // Stretches a range to include the bus's default channel count, and mono if the bus supports
    // it. A stereo bus that can also run in mono gives 1 to 2. A bus with 0 default channels that
    // supports mono gives 0 to 1.
    auto widen = [] (const AudioProcessor::Bus* bus, int& minimum, int& maximum)
    {
        if (bus == nullptr)
            return;

        const int n = bus->getDefaultLayout().size();
        minimum = jmin (minimum, n);
        maximum = jmax (maximum, n);

        if (bus->isNumberOfChannelsSupported (1))
        {
            minimum = jmin (minimum, 1);

            if (maximum == 0)
                maximum = 1;
        }
    };

    if (processor != nullptr)
    {
        widen (processor->getBus (true, 0), limits.minInputs, limits.maxInputs);
        widen (processor->getBus (false, 0), limits.minOutputs, limits.maxOutputs);
    }

    // Without a configuration and without a bus the minimum is still INT_MAX and the maximum 0;
    // this brings the range to 0 to 0.
    limits.minInputs = jmin (limits.minInputs, limits.maxInputs);
    limits.minOutputs = jmin (limits.minOutputs, limits.maxOutputs);
    return limits;
}

void StandalonePluginHolder::showAudioSettingsDialog()
{
    const auto limits = getAudioSettingsChannelLimits();

    DialogWindow::LaunchOptions options;
    // The content refers back to this holder and its device manager, so the holder must outlive
    // the open dialog.
    options.content.setOwned (new SettingsComponent (*this, deviceManager,
                                                     limits.minInputs, limits.maxInputs,
                                                     limits.minOutputs, limits.maxOutputs));
    options.content->setSize (500, 550);

    options.dialogTitle = TRANS ("Audio Settings");
    // Asks the content for its look and feel, so the content has to be set before this line.
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    TeskDialogs::launchAsync (options);
}

//==============================================================================
void StandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    const int numInputs = device->getActiveInputChannels().countNumberOfSetBits();
    const int blockSize = jmax (0, device->getCurrentBufferSizeSamples());

    // The buffer is reallocated only when its shape changes. The new storage is not zeroed by
    // setSize, so the flag is reset and the clear below runs.
    if (silentInput.getNumChannels() != numInputs || silentInput.getNumSamples() != blockSize)
    {
        silentInput.setSize (numInputs, blockSize);
        silentInputCleared = false;
    }

    if (! silentInputCleared)
    {
        silentInput.clear();
        silentInputCleared = true;
    }

    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());   // swaps under the player's lock
}

void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                               int numInputChannels,
                                                               float* const* outputChannelData,
                                                               int numOutputChannels,
                                                               int numSamples,
                                                               const AudioIODeviceCallbackContext& context)
{
    // Relaxed order is enough, because the flag stands alone and no other data is published
    // through it. A change takes effect with the next slice.
    if (muteInputFlag.load (std::memory_order_relaxed))
    {
        // The silent buffer has the shape the device announced at start. A block it cannot
        // cover (a device that reported no buffer size) gets silence out, not the live input.
        if (numInputChannels > silentInput.getNumChannels() || numSamples > silentInput.getNumSamples())
        {
            for (int ch = 0; ch < numOutputChannels; ++ch)
                if (outputChannelData[ch] != nullptr)
                    FloatVectorOperations::clear (outputChannelData[ch], numSamples);

            // The player is not called, so the engine does not process this block at all.
            return;
        }

        if (! silentInputCleared)
        {
            silentInput.clear();
            silentInputCleared = true;
        }

        // Only the pointers change; the channel and sample counts stay those of the call, which
        // the check above has shown to fit. The buffer is handed out for reading only, so one
        // clear lasts for all later blocks.
        inputChannelData = silentInput.getArrayOfReadPointers();
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels,
                                             outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void StandalonePluginHolder::audioDeviceStopped()
{
    // The device manager owns this port and may replace it while its callbacks are stopped, so the
    // player must not keep the pointer. The next start fetches the current one.
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    silentInput.setSize (0, 0);
    silentInputCleared = false;
}

void StandalonePluginHolder::audioDeviceError (const String& errorMessage)
{
    // A device that failed stays stopped; the application goes on without audio.
    std::cerr << "Quorvane: audio device: " << errorMessage << std::endl;
}

//==============================================================================
void StandalonePluginHolder::timerCallback()
{
    // Opens MIDI inputs that appeared since the last look (only with auto-open on).
    const auto available = MidiInput::getAvailableDevices();
    StringArray names;

    for (const auto& device : available)
        names.add (device.name);

    // Compares names in order. On the first look the known list is empty, so each input found is
    // treated as new.
    if (names == knownMidiInputs)
        return;

    // With A known and A, B available, only B is enabled, so an input the user switched off stays
    // off while it remains connected.
    for (const auto& device : available)
        if (! knownMidiInputs.contains (device.name) && ! deviceManager.isMidiInputDeviceEnabled (device.identifier))
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);

    // The list is replaced, not extended: an input that disappears is forgotten, and counts as new
    // and is enabled again when it returns.
    knownMidiInputs = names;
}

} // namespace juce
