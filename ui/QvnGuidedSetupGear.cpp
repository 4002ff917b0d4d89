// QvnGuidedSetup: gear setup and device memory (the default interface setup, setups for a chosen
// kind of gear, the gear question, the timed default setup).
#include "QvnGuidedSetup.h"

#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

bool QvnGuidedSetup::qvnApplyDefaultSetup (Window&, juce::String& reason) { reason = {}; return false; }
void QvnGuidedSetup::qvnDefaultSetupPressed (Window&) {}
void QvnGuidedSetup::automaticSetupTick (Window&) {}
juce::String QvnGuidedSetup::qvnInputDeviceName (Window&) { return {}; }
juce::String QvnGuidedSetup::qvnGearDevice (Window&, bool) { return {}; }
QvnGuidedSetup::Gear QvnGuidedSetup::qvnGearFor (Window&, const juce::String&) { return Gear::none; }
void QvnGuidedSetup::qvnForgetOwnRows (Window&) {}
void QvnGuidedSetup::qvnApplyGear (Window&, const juce::String&, int, const juce::StringArray&, bool, const juce::String&) {}
bool QvnGuidedSetup::qvnGearRowsDue (Window&, const juce::String&, int, const juce::String&, bool, bool) { return false; }
bool QvnGuidedSetup::qvnScarlettRowsStale (Window&) { return false; }
void QvnGuidedSetup::qvnGearSetupAsk (Window&, const juce::String&) {}
bool QvnGuidedSetup::defaultSetupDue (Window&) { return false; }
