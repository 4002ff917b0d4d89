// OptionsView: construction, the AUDIO page, the language and send-quality items, updateState.
#include "OptionsView.h"

OptionsView::OptionsView (VelorinAudioProcessor& p, std::function<juce::AudioDeviceManager*()> getDeviceManager)
    : deviceManagerHook (std::move (getDeviceManager)), processor (p)
{
    createRecordingControls();
    updateLayout();
}

OptionsView::~OptionsView() = default;

void OptionsView::paint (juce::Graphics&) {}

void OptionsView::timerCallback (int) {}

void OptionsView::updateState (bool) { updateRecordingState(); }

void OptionsView::createAudioPage() {}

juce::String OptionsView::languageItemText (const juce::String& translatedName, const juce::String& nativeName)
{
    if (nativeName.isNotEmpty() && nativeName != translatedName)
        return nativeName + " - " + translatedName;
    return translatedName;
}
