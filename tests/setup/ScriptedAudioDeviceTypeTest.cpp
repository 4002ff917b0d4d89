// The scripted audio device type the window tests drive a real juce::AudioDeviceManager with:
// named devices open at the rate and buffer size asked for, defaults when none is asked, open
// errors come back through the manager, devices plugged in or out show after a rescan, and the
// manager switches between two scripted types.
#include "ScriptedAudioDeviceType.h"

#include "message_pump.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const juce::String scarlett = "Scarlett 2i2 USB, USB Audio";
const juce::String builtIn = "HDA Intel PCH, ALC3246 Analog";

ScriptedAudioDevice scarlettDevice()
{
    ScriptedAudioDevice d (scarlett);
    d.inputChannels = { "Mic 1", "Inst 2" };
    d.outputChannels = { "Monitor L", "Monitor R", "Phones L", "Phones R" };
    d.sampleRates = { 44100.0, 48000.0, 96000.0 };
    d.bufferSizes = { 32, 64, 128, 256 };
    d.defaultSampleRate = 44100.0;
    d.defaultBufferSize = 256;
    return d;
}

/** An "ALSA" script with the built-in card and the Scarlett attached. */
std::shared_ptr<AudioDeviceScript> twoCards()
{
    auto script = std::make_shared<AudioDeviceScript>();
    script->attach (ScriptedAudioDevice (builtIn));
    script->attach (scarlettDevice());
    return script;
}

juce::BigInteger bits (int count)
{
    juce::BigInteger b;
    b.setRange (0, count, true);
    return b;
}

/** Named devices, with the first two channels of each side asked for (none where unnamed). */
juce::AudioDeviceManager::AudioDeviceSetup setupFor (const juce::String& input, const juce::String& output, double rate,
                                                     int buffer)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = input;
    setup.outputDeviceName = output;
    setup.sampleRate = rate;
    setup.bufferSize = buffer;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels = input.isNotEmpty() ? bits (2) : juce::BigInteger();
    setup.outputChannels = output.isNotEmpty() ? bits (2) : juce::BigInteger();
    return setup;
}

/** A manager callback that writes a constant and keeps what it was given. */
struct RecordingCallback final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        ++blocks;
        lastNumInputs = numInputs;
        lastNumSamples = numSamples;
        lastInputSample = numInputs > 0 ? inputs[numInputs - 1][numSamples - 1] : -1.0f;
        for (int ch = 0; ch < numOutputs; ++ch)
            juce::FloatVectorOperations::fill (outputs[ch], 0.5f, numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        ++starts;
        startedOn = device != nullptr ? device->getName() : juce::String();
    }

    void audioDeviceStopped() override { ++stops; }

    int blocks = 0, starts = 0, stops = 0, lastNumInputs = 0, lastNumSamples = 0;
    float lastInputSample = 0.0f;
    juce::String startedOn;
};
} // namespace

TEST (ScriptedAudioDeviceType, ManagerOpensTheNamedDeviceAtTheRateAndBufferAskedFor)
{
    struct Case
    {
        double rate;
        int buffer;
    };

    const Case cases[] = { { 48000.0, 128 }, { 96000.0, 32 }, { 44100.0, 64 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.buffer));
        auto script = twoCards();
        ScriptedDeviceManager manager (script);

        // As the application does: initialised first (the default, the built-in card, opens).
        ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
        ASSERT_EQ (manager.setAudioDeviceSetup (setupFor (scarlett, scarlett, c.rate, c.buffer), true), juce::String());

        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), scarlett);
        EXPECT_EQ (device->getTypeName(), juce::String ("ALSA"));
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String ("ALSA"));
        EXPECT_TRUE (device->isOpen());
        EXPECT_TRUE (device->isPlaying());
        EXPECT_EQ (device->getCurrentSampleRate(), c.rate);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.buffer);
        EXPECT_EQ (device->getInputChannelNames(), juce::StringArray ("Mic 1", "Inst 2"));
        EXPECT_EQ (device->getOutputChannelNames().size(), 4);

        // The manager's own record agrees with the device.
        const auto setup = manager.getAudioDeviceSetup();
        EXPECT_EQ (setup.sampleRate, c.rate);
        EXPECT_EQ (setup.bufferSize, c.buffer);

        // The script saw the default opened, then the Scarlett with the channels asked for; the
        // default was closed on the way.
        ASSERT_EQ (script->opened.size(), 2u);
        EXPECT_EQ (script->opened.front().name, builtIn);
        const auto& opened = script->opened.back();
        EXPECT_EQ (opened.name, scarlett);
        EXPECT_EQ (opened.inputName, scarlett);
        EXPECT_EQ (opened.outputName, scarlett);
        EXPECT_EQ (opened.typeName, juce::String ("ALSA"));
        EXPECT_EQ (opened.sampleRate, c.rate);
        EXPECT_EQ (opened.bufferSize, c.buffer);
        EXPECT_EQ (opened.inputs, bits (2));
        EXPECT_EQ (opened.outputs, bits (2));
        EXPECT_EQ (device->getActiveInputChannels(), bits (2));
        EXPECT_EQ (device->getActiveOutputChannels(), bits (2));
        EXPECT_EQ (script->devicesOpenNow, 1);
        EXPECT_TRUE (script->refusedOpens.isEmpty());

        manager.closeAudioDevice();
        EXPECT_EQ (script->devicesOpenNow, 0);
    }
}

TEST (ScriptedAudioDeviceType, DefaultsWhenNoRateOrBufferIsAsked)
{
    auto script = twoCards();
    script->defaultDeviceName = scarlett;   // listed second: the default, not the first, is picked
    auto& device = *script->find (scarlett);
    device.defaultSampleRate = 96000.0;     // not what the manager would pick by itself (44100)
    device.defaultBufferSize = 64;

    {
        SCOPED_TRACE ("initialise with two outputs and no inputs");
        ScriptedDeviceManager manager (script);
        ASSERT_EQ (manager.initialise (0, 2, nullptr, true), juce::String());

        auto* open = manager.getCurrentAudioDevice();
        ASSERT_NE (open, nullptr);
        EXPECT_EQ (open->getName(), scarlett);
        EXPECT_EQ (open->getCurrentSampleRate(), 96000.0);
        EXPECT_EQ (open->getCurrentBufferSizeSamples(), 64);
        EXPECT_TRUE (open->getActiveInputChannels().isZero());
        EXPECT_EQ (open->getActiveOutputChannels(), bits (2));
        ASSERT_NE (script->lastOpened(), nullptr);
        EXPECT_EQ (script->lastOpened()->inputName, juce::String());
    }

    {
        SCOPED_TRACE ("a named device with rate and buffer 0");
        ScriptedDeviceManager manager (script);
        manager.getAvailableDeviceTypes();   // the types created and scanned, nothing opened
        EXPECT_EQ (script->devicesOpenNow, 0);
        ASSERT_EQ (manager.setAudioDeviceSetup (setupFor (scarlett, scarlett, 0.0, 0), true), juce::String());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
    }

    {
        SCOPED_TRACE ("the device opened by hand; more channels asked than it has");
        ScriptedAudioDeviceType type ("ALSA", script);
        type.scanForDevices();
        std::unique_ptr<juce::AudioIODevice> opened (type.createDevice (scarlett, scarlett));
        ASSERT_NE (opened, nullptr);
        EXPECT_EQ (opened->open (bits (8), bits (8), 0.0, 0), juce::String());
        EXPECT_EQ (opened->getCurrentSampleRate(), 96000.0);
        EXPECT_EQ (opened->getCurrentBufferSizeSamples(), 64);
        EXPECT_EQ (opened->getActiveInputChannels(), bits (2));
        EXPECT_EQ (opened->getActiveOutputChannels(), bits (4));

        // A rate or buffer the device does not offer is refused, not quietly changed.
        EXPECT_NE (opened->open (bits (2), bits (2), 88200.0, 64), juce::String());
        EXPECT_FALSE (opened->isOpen());
        EXPECT_NE (opened->open (bits (2), bits (2), 48000.0, 100), juce::String());
        EXPECT_FALSE (opened->isOpen());
    }
}

TEST (ScriptedAudioDeviceType, OpenErrorComesBackFromTheManagerAndNoDeviceIsOpen)
{
    auto script = twoCards();
    ScriptedDeviceManager manager (script);

    // First the default opens, so the failing one replaces an open device.
    ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
    ASSERT_EQ (script->devicesOpenNow, 1);

    const juce::String busy = "Device or resource busy";
    script->find (scarlett)->openError = busy;   // counts from the next open, without a rescan

    EXPECT_EQ (manager.setAudioDeviceSetup (setupFor (scarlett, scarlett, 48000.0, 128), true), busy);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (script->devicesOpenNow, 0);
    EXPECT_EQ (script->refusedOpens, juce::StringArray (scarlett));
    ASSERT_EQ (script->opened.size(), 1u);
    EXPECT_EQ (script->opened.front().name, builtIn);

    // Busy no more: the same request opens it.
    script->find (scarlett)->openError.clear();
    EXPECT_EQ (manager.setAudioDeviceSetup (setupFor (scarlett, scarlett, 48000.0, 128), true), juce::String());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), scarlett);
    EXPECT_EQ (script->devicesOpenNow, 1);
}

TEST (ScriptedAudioDeviceType, DevicesPluggedInOrOutShowAfterARescan)
{
    auto script = std::make_shared<AudioDeviceScript>();
    script->attach (ScriptedAudioDevice (builtIn));
    ScriptedDeviceManager manager (script);

    auto* type = manager.scriptedType ("ALSA");
    ASSERT_NE (type, nullptr);
    const int scansBefore = script->scans;
    EXPECT_GE (scansBefore, 1);

    // A mic with no outputs, plugged in after the scan: unknown until the type scans again.
    ScriptedAudioDevice mic ("Yeti Stereo Microphone");
    mic.outputChannels.clear();
    script->attach (mic);
    EXPECT_EQ (type->getDeviceNames (true), juce::StringArray (builtIn));
    EXPECT_EQ (std::unique_ptr<juce::AudioIODevice> (type->createDevice ({}, mic.name)), nullptr);
    EXPECT_TRUE (manager.setAudioDeviceSetup (setupFor (mic.name, {}, 0.0, 0), true).isNotEmpty());

    struct ChangeCounter final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;
    pumpMessages (50);   // the change messages of the refused setup go first
    manager.addChangeListener (&counter);

    type->rescanAndAnnounce();
    EXPECT_EQ (script->scans, scansBefore + 1);
    EXPECT_EQ (manager.getCurrentDeviceTypeObject()->getDeviceNames (true), juce::StringArray (builtIn, mic.name));
    EXPECT_EQ (manager.getCurrentDeviceTypeObject()->getDeviceNames (false), juce::StringArray (builtIn));
    EXPECT_TRUE (pumpUntil ([&] { return counter.changes > 0; }, 5000));

    ASSERT_EQ (manager.setAudioDeviceSetup (setupFor (mic.name, builtIn, 48000.0, 128), true), juce::String());
    auto* open = manager.currentScriptedDevice();
    ASSERT_NE (open, nullptr);
    EXPECT_EQ (open->getName(), builtIn);   // named after its output side, as JUCE's ALSA devices are
    EXPECT_EQ (open->scriptedInputName(), mic.name);
    EXPECT_EQ (type->getIndexOfDevice (open, true), 1);
    EXPECT_EQ (type->getIndexOfDevice (open, false), 0);
    ASSERT_NE (script->lastOpened(), nullptr);
    EXPECT_EQ (script->lastOpened()->inputName, mic.name);
    EXPECT_EQ (script->lastOpened()->outputName, builtIn);

    // Unplugged but not rescanned: still listed, no longer opens.
    manager.closeAudioDevice();
    script->detach (mic.name);
    EXPECT_EQ (type->getDeviceNames (true).size(), 2);
    const auto error = manager.setAudioDeviceSetup (setupFor (mic.name, {}, 48000.0, 128), true);
    EXPECT_TRUE (error.contains (mic.name)) << error;
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);

    type->rescanAndAnnounce();
    EXPECT_EQ (manager.getCurrentDeviceTypeObject()->getDeviceNames (true), juce::StringArray (builtIn));

    manager.removeChangeListener (&counter);
}

TEST (ScriptedAudioDeviceType, ListsAndCombinesDevicesAsAlsaDoes)
{
    auto script = twoCards();
    ScriptedAudioDevice renamed ("USB Audio CODEC");
    renamed.reportedName = "USB Audio CODEC, USB Audio";
    renamed.sampleRates = { 48000.0 };
    script->attach (renamed);
    script->defaultDeviceName = renamed.name;

    ScriptedAudioDeviceType type ("ALSA", script);
    EXPECT_TRUE (type.hasSeparateInputsAndOutputs());
    type.scanForDevices();
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray (builtIn, scarlett, renamed.name));
    EXPECT_EQ (type.getDefaultDeviceIndex (true), 2);
    EXPECT_EQ (type.createDevice ("Nothing", "Nothing either"), nullptr);

    // The Scarlett's inputs and the codec's outputs: the rates both offer, named as it reports.
    std::unique_ptr<juce::AudioIODevice> both (type.createDevice (renamed.name, scarlett));
    ASSERT_NE (both, nullptr);
    EXPECT_EQ (both->getName(), renamed.reportedName);
    EXPECT_EQ (both->getInputChannelNames(), scarlettDevice().inputChannels);
    EXPECT_EQ (both->getOutputChannelNames(), renamed.outputChannels);
    EXPECT_EQ (both->getAvailableSampleRates(), juce::Array<double> ({ 48000.0 }));
    EXPECT_EQ (type.getIndexOfDevice (both.get(), false), 2);   // found by what it is, not what it says
    EXPECT_EQ (type.getIndexOfDevice (both.get(), true), 1);

    // An unknown side is left out, as JUCE's ALSA type does.
    std::unique_ptr<juce::AudioIODevice> outputOnly (type.createDevice (builtIn, "Nothing"));
    ASSERT_NE (outputOnly, nullptr);
    EXPECT_EQ (outputOnly->getName(), builtIn);
    EXPECT_TRUE (outputOnly->getInputChannelNames().isEmpty());
}

TEST (ScriptedAudioDeviceType, StartedDeviceRunsTheManagersCallbackOnlyWhenPumped)
{
    auto script = twoCards();
    ScriptedDeviceManager manager (script);
    RecordingCallback callback;
    manager.getAvailableDeviceTypes();
    manager.addAudioCallback (&callback);

    ASSERT_EQ (manager.setAudioDeviceSetup (setupFor (scarlett, scarlett, 48000.0, 128), true), juce::String());
    EXPECT_EQ (callback.starts, 1);
    EXPECT_EQ (callback.startedOn, scarlett);
    pumpMessages (50);
    EXPECT_EQ (callback.blocks, 0);

    auto* device = manager.currentScriptedDevice();
    ASSERT_NE (device, nullptr);
    juce::AudioBuffer<float> input (2, 128);
    input.clear();
    input.setSample (1, 127, 0.25f);

    const auto output = device->pumpBlock (&input);
    EXPECT_EQ (callback.blocks, 1);
    EXPECT_EQ (callback.lastNumInputs, 2);
    EXPECT_EQ (callback.lastNumSamples, 128);
    EXPECT_EQ (callback.lastInputSample, 0.25f);
    ASSERT_EQ (output.getNumChannels(), 2);   // the active outputs only
    ASSERT_EQ (output.getNumSamples(), 128);
    EXPECT_EQ (output.getSample (1, 0), 0.5f);

    manager.closeAudioDevice();
    EXPECT_EQ (callback.stops, 1);
    manager.removeAudioCallback (&callback);
}

TEST (ScriptedAudioDeviceType, ManagerSwitchesBetweenTwoScriptedTypes)
{
    auto alsa = twoCards();
    auto jack = std::make_shared<AudioDeviceScript>();   // nothing yet: the manager starts on ALSA
    ScriptedDeviceManager manager ({ { "JACK", jack }, { "ALSA", alsa } });

    ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String ("ALSA"));
    ASSERT_EQ (manager.setAudioDeviceSetup (setupFor (scarlett, scarlett, 96000.0, 64), true), juce::String());

    ScriptedAudioDevice server ("system");
    server.sampleRates = { 48000.0 };
    server.defaultSampleRate = 48000.0;
    server.bufferSizes = { 1024 };
    server.defaultBufferSize = 1024;
    jack->attach (server);
    manager.scriptedType ("JACK")->scanForDevices();

    manager.setCurrentAudioDeviceType ("JACK", true);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String ("JACK"));
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), juce::String ("system"));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getTypeName(), juce::String ("JACK"));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 1024);
    EXPECT_EQ (alsa->devicesOpenNow, 0);
    EXPECT_EQ (jack->devicesOpenNow, 1);

    // Back on ALSA the manager reopens what ALSA last had.
    manager.setCurrentAudioDeviceType ("ALSA", true);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), scarlett);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ (jack->devicesOpenNow, 0);
    ASSERT_NE (alsa->lastOpened(), nullptr);
    EXPECT_EQ (alsa->lastOpened()->sampleRate, 96000.0);
    EXPECT_EQ (alsa->opened.size(), 3u);   // the default at initialise, the Scarlett, the Scarlett again
}
