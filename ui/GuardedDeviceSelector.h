// GuardedDeviceSelector: the framework's audio device selector, except for its device-type box,
// which changes the type only to one whose device has been seen to open.
//
// The framework's own change closes the running device first, waits 1.5 s and only then looks
// at the new type. A type without a device that opens (ALSA on a machine whose sound only JACK
// serves, or whose card a JACK server holds) left the application with no device; a few
// seconds later the guided setup's fallback opened the first type again, as a new JACK client
// without the player's connections, and said it was using the computer's own mic and
// speakers. Here the chosen type's default device is opened on trial beside the running one
// first; when it cannot open, the running device is not touched (a JACK client keeps its ports
// and their connections), the box shows the type in use again and a line under it says why. A
// type that passed the trial but does not open when changed to gets the previous type and
// setup back, with the same line.
//
// Both device views use it: the options panel's audio page and the application's "Audio
// Settings" dialog.
//
// Threads: message thread only.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

class GuardedDeviceSelector : public juce::AudioDeviceSelectorComponent
{
public:
    /** The arguments are the framework selector's. */
    GuardedDeviceSelector (juce::AudioDeviceManager& deviceManager,
                           int minInputChannels, int maxInputChannels,
                           int minOutputChannels, int maxOutputChannels,
                           bool showMidiInputOptions, bool showMidiOutputSelector,
                           bool showChannelsAsStereoPairs, bool hideAdvancedOptionsWithButton);
    ~GuardedDeviceSelector() override;

    /** Why no device of this type can be used now: "" when its default device opened on trial
        (and was closed again), else the reason, worded for the player. */
    static juce::String whyTypeCannotOpen (juce::AudioIODeviceType& type, double preferredRate);

    /** The device-type box (null when the manager has only one type). */
    juce::ComboBox* getDeviceTypeBox() const noexcept { return typeBox; }

    /** The line under the type box: why the last choice was refused; "" while none shows. */
    juce::String getRefusalText() const { return refusal.getText(); }
    juce::Label& getRefusalLabel() noexcept { return refusal; }

    void resized() override;

private:
    /** The type box's own handler: trial, then the framework's change or the refusal. */
    void deviceTypeChosen();
    void showRefusal (const juce::String& text);

    juce::AudioDeviceManager& manager;
    juce::ComboBox* typeBox = nullptr;                 ///< the framework's, a child of this
    std::function<void()> frameworkTypeChange;         ///< what the framework's box did on a change
    juce::Label refusal;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedDeviceSelector)
};
