// GuidedSetupBase: what the main window uses of the guided input setup: its rules on input
// rows and devices, the tuning from the maker's website, the window's guided-setup operations
// (room links, the speakers rule, default and gear set-ups, the rows menu) and the two duties
// it has in the window's once-a-second timer (the device guard and the automatic interface
// set-up). All of it acts only in the application, where the window's hooks are filled. The
// guided setup implements it; until it exists, the window gets an inert placeholder from its
// neighbour factory.
//
// Threads: message thread only.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

class VelorinAudioProcessor;
class VelorinAudioProcessorEditor;

class GuidedSetupBase
{
public:
    virtual ~GuidedSetupBase() = default;

    //==== rules ====
    /** Name, "|", first channel, "|", channel count and ";" of every input row in order. */
    virtual juce::String rowsFingerprint (VelorinAudioProcessor& engine) const = 0;
    /** Whether the open device is the supported interface. */
    virtual bool alreadyOnInterface (juce::AudioIODevice* device) const = 0;
    /** Whether the device manager lists the supported interface. */
    virtual bool interfacePresent (juce::AudioDeviceManager& deviceManager) const = 0;
    /** 1 interface, 2 board, 3 microphone, by the device's name. */
    virtual int gearGuess (const juce::String& deviceName) const = 0;
    /** Whether any input row has a name. */
    virtual bool hasOwnInputs (VelorinAudioProcessor& engine) const = 0;
    /** Whether the output device is the computer's own speakers or a screen. */
    virtual bool isComputerSpeakers (const juce::String& outputDeviceName) const = 0;
    /** The message shown when no usable interface opened. */
    virtual juce::String noInterfaceText (const juce::String& reason) const = 0;

    //==== tuning (the website's object, its values range-checked one by one) ====
    /** The process-wide tuning becomes the built-in tuning with every acceptable value of the
        object put in (anything but an object: the built-in tuning). */
    virtual void useTuning (const juce::var& tuningObject) = 0;

    //==== the window's guided-setup operations ====
    /** Opens a "quorv://" or "velorin://" link: the target into the window's connection info,
        then the join flow. */
    virtual void handleURL (VelorinAudioProcessorEditor& window, const juce::String& link) = 0;
    /** With the computer's speakers as output: mutes the user's own microphone rows (force:
        also when the same output was acted on before). */
    virtual void qvnSpeakersAtJoin (VelorinAudioProcessorEditor& window, bool force) = 0;
    /** The default rows for the detected interface; false with a reason. */
    virtual bool qvnApplyDefaultSetup (VelorinAudioProcessorEditor& window, juce::String& reason) = 0;
    /** Opens the "My instruments" menu. */
    virtual void qvnRowsMenu (VelorinAudioProcessorEditor& window) = 0;
    /** Answers the "Set up my sound" button. */
    virtual void qvnDefaultSetupPressed (VelorinAudioProcessorEditor& window) = 0;

    //==== timer duties (once a second) ====
    /** The device guard; only while the window has a device manager. */
    virtual void deviceGuardTick (VelorinAudioProcessorEditor& window) = 0;
    /** The automatic interface set-up; only while the set-up hooks and the device manager are
        there. */
    virtual void automaticSetupTick (VelorinAudioProcessorEditor& window) = 0;
};
