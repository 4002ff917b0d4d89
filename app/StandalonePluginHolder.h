// StandalonePluginHolder: plays the host's part for the engine in the application. It owns the
// one engine instance, the audio device manager, the processor player that runs the engine on
// the device callback, and the application options held as observable values. It restores the
// engine state and the device state from the application settings at start and writes them
// back when asked.
//
// Threads: construction, init, the option Values, every settings access, state saving and
// createPlugin/deletePlugin run on the message thread. The device callbacks (the size enforcer,
// the holder's own callback and the player) run on the audio thread; they never allocate and
// read the input-mute option through an atomic copy. A device's start, stop and error reach the
// holder on the message thread (for JACK, GuardedJackDevice moves a stop by the JACK server
// there).
#pragma once

#include "GuardedDeviceSelector.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{

class StandalonePluginHolder : private AudioIODeviceCallback,
                               private Timer
{
public:
    /** A fixed channel configuration: main input and output channel counts. */
    struct PluginInOuts { short inputChannels, outputChannels; };

    //==============================================================================
    /** The callback the device manager calls in the holder's place: it cuts every device block
        into slices of at most the buffer size the device reported at start, so that the engine
        never receives more samples in one call than it was prepared for.

        A device that reports a buffer size of 0 or less gets its blocks passed through whole.
        Each slice carries at most the channels counted at device start and at most the
        channels of the call; output channels of the call beyond those are cleared.

        Threads: audioDeviceAboutToStart/Stopped where the device starts and stops, the IO
        callback on the audio thread (no allocation: the pointer arrays are sized at start). */
    class CallbackMaxSizeEnforcer : public AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (AudioIODeviceCallback& callbackToWrap) : inner (callbackToWrap) {}
        ~CallbackMaxSizeEnforcer() override = default;

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                               int numInputChannels,
                                               float* const* outputChannelData,
                                               int numOutputChannels,
                                               int numSamples,
                                               const AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (AudioIODevice* device) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const String& errorMessage) override;

        /** The largest slice handed on; 0 or less: no limit. */
        int getMaxBlockSize() const noexcept { return maxBlockSize; }

    private:
        AudioIODeviceCallback& inner;
        int maxBlockSize = 0;
        Array<const float*> inputPointers;
        Array<float*> outputPointers;

        JUCE_DECLARE_NON_COPYABLE (CallbackMaxSizeEnforcer)
    };

    /** The content of the "Audio Settings" dialog (StandaloneSettingsComponent.cpp). */
    class SettingsComponent;

    /** Makes the engine; the default makes the application's VelorinAudioProcessor with the
        main window as its editor (PluginEntry). Tests hand in one that builds the engine on a
        temporary support folder. It runs while the framework's wrapper type reads standalone. */
    using EngineFactory = std::function<std::unique_ptr<AudioProcessor>()>;

    /** The device manager of the application: the framework's, except that JACK comes first
        among the device types while a JACK server answers, so that a start whose saved state
        names no device type opens JACK; without a JACK server the usual order (ALSA first)
        stays. JUCE opens its JACK clients with JackNoStartServer, so no server is ever
        launched by looking. The JACK type is the framework's inside a GuardedJackDeviceType. */
    class PlatformDeviceManager : public AudioDeviceManager
    {
    protected:
        void createAudioDeviceTypes (OwnedArray<AudioIODeviceType>& types) override;
    };

    /** Channel limits offered by the "Audio Settings" dialog. */
    struct ChannelLimits { int minInputs, maxInputs, minOutputs, maxOutputs; };

    //==============================================================================
    StandalonePluginHolder (PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings = false,
                            const String& preferredDefaultDeviceName = String(),
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const Array<PluginInOuts>& channels = Array<PluginInOuts>(),
                            bool shouldAutoOpenMidiDevices = false);

    /** As above, with the engine made by the given factory (null: the default engine). */
    StandalonePluginHolder (EngineFactory engineFactoryToUse,
                            PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings = false,
                            const String& preferredDefaultDeviceName = String(),
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const Array<PluginInOuts>& channels = Array<PluginInOuts>(),
                            bool shouldAutoOpenMidiDevices = false);

    ~StandalonePluginHolder() override;

    /** Opens the device from the saved or preferred setup, reads the options and restores the
        engine state; called once, by the constructor. */
    void init (bool enableAudioInput, const String& preferredDefaultDeviceName);

    /** A new engine (replacing any previous one) at 48000 Hz and 256 samples, main buses only. */
    virtual void createPlugin();
    /** Detaches the engine from the player, then deletes it. */
    virtual void deletePlugin();

    /** Engine state into "filterStateXML" (removing "filterState"), or Base64 "filterState". */
    void savePluginState();
    /** "audioSetup", the three option bools, "recentSetupFiles", "lastRecentsSetupFolder". */
    void saveAudioDeviceState();

    /** The device state "audioSetup" holds: the device manager's, or, when it keeps none (a
        device opened from the preferred setup), one built from the device it runs, in the same
        form, so that the next start opens that device again. Null without any device. */
    std::unique_ptr<XmlElement> createDeviceStateXml() const;

    /** Main input / output channel count: the first channel configuration, else the engine's
        main buses, 0 without one. */
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    /** Opens the "Audio Settings" dialog asynchronously; the dialog owns its content. */
    void showAudioSettingsDialog();
    ChannelLimits getAudioSettingsChannelLimits() const;

    /** {no device names, 48000 Hz, 128 samples, default input and output channels}. */
    static AudioDeviceManager::AudioDeviceSetup preferredApplicationSetup();

    /** With the sample-rate override off, neither a saved nor a preferred rate is requested:
        "audioDeviceRate" leaves the saved state and the working setup's rate becomes 0. Either
        pointer may be null. */
    static void applySampleRateOverride (bool overrideSampleRate, XmlElement* savedState,
                                         AudioDeviceManager::AudioDeviceSetup* workingSetup);

    //==============================================================================
    PropertySet* settings = nullptr;
    std::unique_ptr<AudioProcessor> processor;
    PlatformDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Array<PluginInOuts> channelConfiguration;

    /** Nothing in this system sets it; the window shows the mute strip only when set. */
    bool potentialFeedbackLoop = false;

    /** While true the engine receives silence instead of the device inputs. Read from the
        settings, never written back. */
    Value shouldMuteInput;
    AudioBuffer<float> silentInput;
    bool silentInputCleared = false;
    bool autoOpenMidiInputs = false;

    Value shouldOverrideSampleRate;
    Value allowBluetoothInput;
    Value shouldCheckForNewVersion;
    StringArray recentSetupFiles;
    String lastRecentsSetupFolder;

    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> preferredSetup;
    StringArray knownMidiInputs;

    CallbackMaxSizeEnforcer maxSizeEnforcer { static_cast<AudioIODeviceCallback&> (*this) };

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;
    /** A device's failure (a JACK server that stopped): one line on standard error. */
    void audioDeviceError (const String& errorMessage) override;
    void timerCallback() override;

    void restorePluginState();

    /** Copies the mute option into the flag the audio thread reads. Message thread. */
    struct MuteOptionListener : Value::Listener
    {
        explicit MuteOptionListener (std::atomic<bool>& flagToSet) : flag (flagToSet) {}
        void valueChanged (Value& value) override { flag.store ((bool) value.getValue()); }
        std::atomic<bool>& flag;
    };

    std::unique_ptr<PropertySet> ownedSettings;
    EngineFactory engineFactory;
    std::atomic<bool> muteInputFlag { false };
    MuteOptionListener muteOptionListener { muteInputFlag };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};

//==============================================================================
/** The "Audio Settings" dialog's content: the device selector on the holder's device manager
    (GuardedDeviceSelector: a device type that cannot open is refused, the running device stays),
    and the "Mute audio input" toggle while a feedback loop is possible (never in this system).
    Message thread. */
class StandalonePluginHolder::SettingsComponent : public Component
{
public:
    SettingsComponent (StandalonePluginHolder& pluginHolder,
                       AudioDeviceManager& deviceManagerToUse,
                       int minInputChannels, int maxInputChannels,
                       int minOutputChannels, int maxOutputChannels);
    ~SettingsComponent() override = default;

    void paint (Graphics& g) override;
    void resized() override;

    GuardedDeviceSelector& getDeviceSelector() noexcept { return deviceSelector; }
    bool hasMuteToggle() const noexcept { return muteToggle.getParentComponent() == this; }

private:
    StandalonePluginHolder& owner;
    GuardedDeviceSelector deviceSelector;   ///< a type that can't open keeps the running device
    Label muteLabel;
    ToggleButton muteToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

} // namespace juce
