// A scripted audio device type for tests: a real juce::AudioDeviceManager drives devices that a
// test attaches, detaches and makes fail, with no sound card and without touching the system's
// ALSA or JACK. What was opened, at which rate and buffer size, is kept for the test to check.
//
//   auto script = std::make_shared<AudioDeviceScript>();
//   script->attach (ScriptedAudioDevice ("Scarlett 2i2 USB"));
//   ScriptedDeviceManager manager (script);              // one "ALSA" type on that script
//   manager.setAudioDeviceSetup (setup, true);           // opens it through the real manager
//   script->lastOpened()->sampleRate                     // what the device was opened at
//
// Threads: everything here runs on the test's (message) thread; a device produces audio blocks
// only when the test calls ScriptedAudioIODevice::pumpBlock.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

/** One device as attached to the machine: what it offers and how it behaves when opened. */
struct ScriptedAudioDevice
{
    ScriptedAudioDevice() = default;
    explicit ScriptedAudioDevice (juce::String deviceName) : name (std::move (deviceName)) {}

    juce::String name;
    juce::StringArray inputChannels { "Input 1", "Input 2" };     // none: listed as an output only
    juce::StringArray outputChannels { "Output 1", "Output 2" };  // none: listed as an input only
    juce::Array<double> sampleRates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 64, 128, 256, 512 };
    double defaultSampleRate = 48000.0;   // also what a closed device reports as its current rate
    int defaultBufferSize = 256;
    juce::String openError;               // not empty: every open fails with it
    juce::String reportedName;            // not empty: the opened device calls itself this

    bool hasInputs() const { return ! inputChannels.isEmpty(); }
    bool hasOutputs() const { return ! outputChannels.isEmpty(); }
};

/** One successful open, as the device saw it. */
struct OpenedAudioDevice
{
    juce::String typeName;
    juce::String name;         // the device's attached name (its output side's, else its input side's)
    juce::String inputName;    // the attached device its inputs came from; empty: no inputs
    juce::String outputName;   // the attached device its outputs went to; empty: no outputs
    double sampleRate = 0.0;
    int bufferSize = 0;
    juce::BigInteger inputs;   // the active channels (what was asked, within what the device has)
    juce::BigInteger outputs;
};

/** What is attached, shared by the test and the device types made on it. A type sees a change
    to `attached` at its next scanForDevices(), as a real one does; a device being created reads
    the live description (an open error set now counts for the next open). */
struct AudioDeviceScript
{
    std::vector<ScriptedAudioDevice> attached;
    juce::String defaultDeviceName;   // listed first by getDefaultDeviceIndex; empty: the first attached

    int scans = 0;                    // scanForDevices() calls of every type on this script
    std::vector<OpenedAudioDevice> opened;   // successful opens, in order
    juce::StringArray refusedOpens;          // names of the devices whose open failed, in order
    int devicesOpenNow = 0;

    ScriptedAudioDevice& attach (ScriptedAudioDevice device)
    {
        attached.push_back (std::move (device));
        return attached.back();
    }

    /** Attaches devices that have nothing but a name (two inputs, two outputs). */
    void attachNamed (const juce::StringArray& names)
    {
        for (const auto& n : names)
            attach (ScriptedAudioDevice (n));
    }

    void detach (const juce::String& name)
    {
        attached.erase (std::remove_if (attached.begin(), attached.end(),
                                        [&] (const ScriptedAudioDevice& d) { return d.name == name; }),
                        attached.end());
    }

    ScriptedAudioDevice* find (const juce::String& name)
    {
        for (auto& d : attached)
            if (d.name == name)
                return &d;
        return nullptr;
    }

    const OpenedAudioDevice* lastOpened() const { return opened.empty() ? nullptr : &opened.back(); }
};

/** A device of a scripted type: a real juce::AudioIODevice with no thread behind it. It opens
    with the rate and buffer size asked for (0: its defaults) if it offers them, and fails with
    its description's open error when that is set. started, it calls its callback only from
    pumpBlock(). Owner: whoever created it (usually the device manager). */
class ScriptedAudioIODevice final : public juce::AudioIODevice
{
public:
    /** A device with the description's channels, rates and behaviour. The script (may be null)
        records its opens; inputName and outputName are the attached devices it stands for. */
    ScriptedAudioIODevice (ScriptedAudioDevice description, const juce::String& typeName = "ALSA",
                           std::shared_ptr<AudioDeviceScript> recordTo = nullptr,
                           juce::String inputDeviceName = {}, juce::String outputDeviceName = {})
        : juce::AudioIODevice (description.reportedName.isNotEmpty() ? description.reportedName : description.name, typeName),
          device (std::move (description)),
          script (std::move (recordTo)),
          inputName (inputDeviceName.isNotEmpty() || outputDeviceName.isNotEmpty() ? inputDeviceName
                                                                                    : (device.hasInputs() ? device.name : juce::String())),
          outputName (inputDeviceName.isNotEmpty() || outputDeviceName.isNotEmpty() ? outputDeviceName
                                                                                     : (device.hasOutputs() ? device.name : juce::String()))
    {
    }

    ~ScriptedAudioIODevice() override { close(); }

    /** The attached device this one stands for, whatever it calls itself. */
    const juce::String& scriptedName() const { return device.name; }
    const juce::String& scriptedInputName() const { return inputName; }
    const juce::String& scriptedOutputName() const { return outputName; }

    juce::StringArray getOutputChannelNames() override { return device.outputChannels; }
    juce::StringArray getInputChannelNames() override { return device.inputChannels; }
    juce::Array<double> getAvailableSampleRates() override { return device.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return device.bufferSizes; }
    int getDefaultBufferSize() override { return device.defaultBufferSize; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override
    {
        close();
        lastError = openError (sampleRate, bufferSizeSamples);

        if (lastError.isNotEmpty())
        {
            if (script != nullptr)
                script->refusedOpens.add (device.name);
            return lastError;
        }

        rate = sampleRate > 0.0 ? sampleRate : device.defaultSampleRate;
        bufferSize = bufferSizeSamples > 0 ? bufferSizeSamples : device.defaultBufferSize;
        activeInputs = within (inputChannels, device.inputChannels.size());
        activeOutputs = within (outputChannels, device.outputChannels.size());
        opened = true;

        if (script != nullptr)
        {
            script->opened.push_back ({ getTypeName(), device.name, inputName, outputName, rate, bufferSize,
                                        activeInputs, activeOutputs });
            ++script->devicesOpenNow;
        }

        return {};
    }

    void close() override
    {
        stop();

        if (opened && script != nullptr)
            --script->devicesOpenNow;

        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! opened || newCallback == callback)
            return;

        stop();

        if (newCallback != nullptr)
        {
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override { return opened ? bufferSize : device.defaultBufferSize; }
    double getCurrentSampleRate() override { return opened ? rate : device.defaultSampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return opened ? activeOutputs : juce::BigInteger(); }
    juce::BigInteger getActiveInputChannels() const override { return opened ? activeInputs : juce::BigInteger(); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** One block of the current buffer size through the callback, if playing: the active inputs
        carry `input`'s channels in order (silence where it has none or is null). Returns what the
        callback wrote to the active outputs (empty when not playing). */
    juce::AudioBuffer<float> pumpBlock (const juce::AudioBuffer<float>* input = nullptr)
    {
        if (callback == nullptr)
            return {};

        const int numIns = activeInputs.countNumberOfSetBits();
        const int numOuts = activeOutputs.countNumberOfSetBits();
        juce::AudioBuffer<float> ins (juce::jmax (1, numIns), bufferSize);
        juce::AudioBuffer<float> outs (juce::jmax (1, numOuts), bufferSize);
        ins.clear();
        outs.clear();

        if (input != nullptr)
            for (int ch = 0; ch < juce::jmin (numIns, input->getNumChannels()); ++ch)
                ins.copyFrom (ch, 0, *input, ch, 0, juce::jmin (bufferSize, input->getNumSamples()));

        callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), numIns, outs.getArrayOfWritePointers(),
                                                    numOuts, bufferSize, {});
        outs.setSize (numOuts, bufferSize, true);
        return outs;
    }

private:
    juce::String openError (double sampleRate, int bufferSizeSamples) const
    {
        if (device.openError.isNotEmpty())
            return device.openError;
        if (sampleRate > 0.0 && ! device.sampleRates.contains (sampleRate))
            return device.name + " does not offer " + juce::String (sampleRate) + " Hz";
        if (bufferSizeSamples > 0 && ! device.bufferSizes.contains (bufferSizeSamples))
            return device.name + " does not offer a buffer of " + juce::String (bufferSizeSamples) + " samples";
        return {};
    }

    static juce::BigInteger within (juce::BigInteger channels, int numChannels)
    {
        channels.setRange (numChannels, juce::jmax (0, channels.getHighestBit() + 1 - numChannels), false);
        return channels;
    }

    const ScriptedAudioDevice device;
    const std::shared_ptr<AudioDeviceScript> script;
    const juce::String inputName, outputName;

    juce::String lastError;
    bool opened = false;
    double rate = 0.0;
    int bufferSize = 0;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedAudioIODevice)
};

/** A device type listing what its script had attached when it last scanned. Like JUCE's ALSA
    type it has separate inputs and outputs: a device with input channels is listed as an
    input, one with output channels as an output. Owner: the device manager it was made for. */
class ScriptedAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit ScriptedAudioDeviceType (const juce::String& typeName = "ALSA",
                                      std::shared_ptr<AudioDeviceScript> deviceScript = std::make_shared<AudioDeviceScript>())
        : juce::AudioIODeviceType (typeName), script (std::move (deviceScript))
    {
    }

    const std::shared_ptr<AudioDeviceScript>& getScript() const { return script; }

    void scanForDevices() override
    {
        ++script->scans;
        scanned = script->attached;
        defaultName = script->defaultDeviceName;
    }

    /** Scans again and tells the listeners (the device manager) the list changed, as a type that
        hears of a device being plugged in or out does. */
    void rescanAndAnnounce()
    {
        scanForDevices();
        callDeviceChangeListeners();
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        for (const auto& d : scanned)
            if (wantInputNames ? d.hasInputs() : d.hasOutputs())
                names.add (d.name);
        return names;
    }

    int getDefaultDeviceIndex (bool forInput) const override
    {
        return juce::jmax (0, getDeviceNames (forInput).indexOf (defaultName));
    }

    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        if (auto* scripted = dynamic_cast<ScriptedAudioIODevice*> (d))
            return getDeviceNames (asInput).indexOf (asInput ? scripted->scriptedInputName() : scripted->scriptedOutputName());
        return -1;
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    /** A device of the listed output device (its outputs) and input device (its inputs); named
        after its output side, else its input side; nullptr when neither is listed. Its rates are
        those both sides offer; its buffer sizes, defaults and open error its first side's. */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        const auto* out = listed (outputDeviceName, false);
        const auto* in = listed (inputDeviceName, true);

        if (out == nullptr && in == nullptr)
            return nullptr;

        auto description = current (out != nullptr ? *out : *in);
        description.outputChannels = out != nullptr ? current (*out).outputChannels : juce::StringArray();
        description.inputChannels = in != nullptr ? current (*in).inputChannels : juce::StringArray();

        if (out != nullptr && in != nullptr && out->name != in->name)
        {
            const auto other = current (*in);
            description.sampleRates.removeIf ([&] (double r) { return ! other.sampleRates.contains (r); });
            if (description.openError.isEmpty())
                description.openError = other.openError;
        }

        return new ScriptedAudioIODevice (std::move (description), getTypeName(), script,
                                          in != nullptr ? in->name : juce::String(),
                                          out != nullptr ? out->name : juce::String());
    }

private:
    const ScriptedAudioDevice* listed (const juce::String& name, bool asInput) const
    {
        if (name.isEmpty())
            return nullptr;
        for (const auto& d : scanned)
            if (d.name == name && (asInput ? d.hasInputs() : d.hasOutputs()))
                return &d;
        return nullptr;
    }

    /** The device as it is now; one detached since the scan still lists but no longer opens. */
    ScriptedAudioDevice current (const ScriptedAudioDevice& listedDevice) const
    {
        if (auto* now = script->find (listedDevice.name))
            return *now;

        auto gone = listedDevice;
        gone.openError = listedDevice.name + " is no longer attached";
        return gone;
    }

    const std::shared_ptr<AudioDeviceScript> script;
    std::vector<ScriptedAudioDevice> scanned;
    juce::String defaultName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedAudioDeviceType)
};

/** A device manager whose device types are scripted ones only: JUCE's own (ALSA, JACK) are never
    created, so nothing touches the machine's sound cards. As with any AudioDeviceManager the
    types are created (and scanned) by initialise() or the first getAvailableDeviceTypes();
    setAudioDeviceSetup() before that opens nothing and returns no error. */
class ScriptedDeviceManager final : public juce::AudioDeviceManager
{
public:
    using TypeScript = std::pair<juce::String, std::shared_ptr<AudioDeviceScript>>;

    /** One type, "ALSA" unless named otherwise (the name the application looks interfaces up under). */
    explicit ScriptedDeviceManager (std::shared_ptr<AudioDeviceScript> script, const juce::String& typeName = "ALSA")
        : ScriptedDeviceManager (std::vector<TypeScript> { { typeName, std::move (script) } })
    {
    }

    /** Several types, in this order (e.g. an "ALSA" and a "JACK" one), each on its own script. */
    explicit ScriptedDeviceManager (std::vector<TypeScript> typesToCreate) : typeScripts (std::move (typesToCreate)) {}

    ~ScriptedDeviceManager() override { closeAudioDevice(); }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        for (const auto& [name, script] : typeScripts)
            types.add (new ScriptedAudioDeviceType (name, script));
    }

    /** The type of that name (creating and scanning the types if that never happened). */
    ScriptedAudioDeviceType* scriptedType (const juce::String& typeName)
    {
        for (auto* type : getAvailableDeviceTypes())
            if (type->getTypeName() == typeName)
                return dynamic_cast<ScriptedAudioDeviceType*> (type);
        return nullptr;
    }

    /** The open device, when it is a scripted one. */
    ScriptedAudioIODevice* currentScriptedDevice() { return dynamic_cast<ScriptedAudioIODevice*> (getCurrentAudioDevice()); }

private:
    const std::vector<TypeScript> typeScripts;
};
