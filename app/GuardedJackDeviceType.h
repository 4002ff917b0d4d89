// GuardedJackDeviceType: the framework's JACK device type, whose devices come wrapped in a
// GuardedJackDevice (see there: a JACK server that stops or dies never reaches the rest of the
// application off the message thread, and never crashes a device being deleted). Same type
// name ("JACK"), same device names and indices as the framework's type, whose device-list
// changes it passes on.
//
// Threads: message thread (as every device type).
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

class GuardedJackDeviceType : public juce::AudioIODeviceType,
                              private juce::AudioIODeviceType::Listener
{
public:
    /** Wraps `frameworkJackType`, the framework's JACK type. */
    explicit GuardedJackDeviceType (std::unique_ptr<juce::AudioIODeviceType> frameworkJackType);
    ~GuardedJackDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override;

    /** Shared with the devices: a device that must outlive its type keeps the framework's type. */
    std::shared_ptr<juce::AudioIODeviceType> inner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedJackDeviceType)
};
