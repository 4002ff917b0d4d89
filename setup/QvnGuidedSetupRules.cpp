/*
 * Forwards the main window's guided-setup questions to the static functions of QvnDefaultSetup and
 * keeps no state of its own. The exception to plain forwarding is useTuning, which replaces the
 * process-wide tuning that the card texts read when they are built.
 */
#include "QvnGuidedSetupRules.h"

#include "QvnDefaultSetup.h"

juce::String QvnGuidedSetupRules::rowsFingerprint (VelorinAudioProcessor& engine) const
{
    return QvnDefaultSetup::rowsFingerprint (engine);
}

bool QvnGuidedSetupRules::alreadyOnInterface (juce::AudioIODevice* device) const
{
    return QvnDefaultSetup::alreadyOnInterface (device);
}

bool QvnGuidedSetupRules::interfacePresent (juce::AudioDeviceManager& deviceManager) const
{
    return QvnDefaultSetup::interfacePresent (deviceManager);
}

int QvnGuidedSetupRules::gearGuess (const juce::String& deviceName) const
{
    // The interface carries the gear as a plain int, so the enum is cast here.
    return (int) QvnDefaultSetup::gearGuess (deviceName);
}

bool QvnGuidedSetupRules::hasOwnInputs (VelorinAudioProcessor& engine) const
{
    return QvnDefaultSetup::hasOwnInputs (engine);
}

bool QvnGuidedSetupRules::isComputerSpeakers (const juce::String& outputDeviceName) const
{
    return QvnDefaultSetup::isComputerSpeakers (outputDeviceName);
}

juce::String QvnGuidedSetupRules::noInterfaceText (const juce::String& reason) const
{
    return QvnDefaultSetup::noInterfaceText (reason);
}

void QvnGuidedSetupRules::useTuning (const juce::var& tuningObject)
{
    // Parsing starts from the built-in values, so anything absent from the new object returns to
    // its built-in value instead of keeping the previous one.
    QvnDefaultSetup::tuning() = QvnDefaultSetup::parseTuning (tuningObject);
}
