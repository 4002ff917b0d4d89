// QvnGuidedSetupRules: the main window's guided setup with the real rules of QvnDefaultSetup
// (rows fingerprint, interface tests, gear guess, speakers test, the no-device text) and the
// website's tuning made the process-wide one. The window's own guided-setup operations (room
// links, the speakers rule, default and gear set-ups, the rows menu, the timer duties) stay the
// placeholder's, which do nothing.
//
// Threads: message thread only.
#pragma once

#include "InertNeighbourFactory.h"

class QvnGuidedSetupRules : public InertNeighbourFactory::InertGuidedSetup
{
public:
    juce::String rowsFingerprint (VelorinAudioProcessor& engine) const override;
    bool alreadyOnInterface (juce::AudioIODevice* device) const override;
    bool interfacePresent (juce::AudioDeviceManager& deviceManager) const override;
    int gearGuess (const juce::String& deviceName) const override;
    bool hasOwnInputs (VelorinAudioProcessor& engine) const override;
    bool isComputerSpeakers (const juce::String& outputDeviceName) const override;
    juce::String noInterfaceText (const juce::String& reason) const override;

    void useTuning (const juce::var& tuningObject) override;
};
