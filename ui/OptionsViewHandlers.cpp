// OptionsView's handlers: buttons, choosers, the UDP port field and the restart prompts.
#include "OptionsView.h"

#include <cmath>

namespace
{
constexpr double quitDelayMs = 500.0;

/** Calls f once the millisecond counter has reached the deadline. The framework's timer thread
    may fire a freshly started timer early (it deducts the time it spent idle before the timer
    began), so each callback checks the clock and waits again for what is left. */
void callWhenDue (double deadlineMs, std::function<void()> f)
{
    const double remaining = deadlineMs - juce::Time::getMillisecondCounterHiRes();
    if (remaining <= 0.0)
    {
        if (f)
            f();
        return;
    }
    juce::Timer::callAfterDelay (juce::jmax (1, (int) std::ceil (remaining)),
                                 [deadlineMs, f] { callWhenDue (deadlineMs, f); });
}

/** The title and message of a restart prompt, by change and deliverable. */
std::pair<juce::String, juce::String> restartPromptTexts (bool language, bool application)
{
    if (application)
        return { TRANS ("App restart required"),
                 language ? TRANS ("In order to change the language, the application must be closed and restarted by you.")
                          : TRANS ("In order to change the universal font option, the application must be closed and restarted by you.") };
    return { TRANS ("Host session reload required"),
             language ? TRANS ("In order to change the language, the plugin host must close the plugin view and reopen it.")
                      : TRANS ("In order to change the universal font option, the plugin host must close the plugin view and reopen it.") };
}
} // namespace

void OptionsView::buttonClicked (juce::Button* button)
{
    if (button == &changeAllQualButton)
    {
        processor.setChangeQualForAll (changeAllQualButton.getToggleState());
    }
    else if (button == &useSpecificUdpPortButton)
    {
        // Switching on stores nothing: the field (showing the bound port) becomes usable.
        if (! useSpecificUdpPortButton.getToggleState())
            processor.setUseSpecificUdpPort (0);
        updateState (true);
    }
    else if (button == &overrideSampleRateButton)
    {
        if (processor.isApplication() && overrideSampleRateValueHook)
            if (auto* value = overrideSampleRateValueHook())
                value->setValue (overrideSampleRateButton.getToggleState());
    }
    else if (button == &sliderSnapButton)
    {
        const bool snap = sliderSnapButton.getToggleState();
        processor.setSliderSnapToMouse (snap);
        defaultLevelSlider.setSliderSnapsToMousePosition (snap);
        if (updateSliderSnapHook)
            updateSliderSnapHook();
    }
    else if (button == &disableShortcutsButton)
    {
        processor.setDisableKeyShortcuts (disableShortcutsButton.getToggleState());
        if (updateKeybindingsHook)
            updateKeybindingsHook();
    }
    else if (button == &useLimiterButton)
    {
        const bool enabled = useLimiterButton.getToggleState();
        for (int group = 0; group < processor.getInputGroupCount(); ++group)
        {
            TeskAudio::CompressorParams params;
            processor.getInputGroupLimiterParams (group, params);
            params.enabled = enabled;
            processor.setInputGroupLimiterParams (group, params);
        }
    }
    else if (button == &savePluginDefaultButton)
    {
        processor.saveCurrentAsDefaultPluginSettings();
    }
    else if (button == &resetPluginDefaultButton)
    {
        processor.resetDefaultPluginSettings();
    }
    else if (button == &useUniversalFontButton)
    {
        const bool newState = useUniversalFontButton.getToggleState();
        const auto texts = restartPromptTexts (false, processor.isApplication());
        juce::Component::SafePointer<OptionsView> safeThis (this);
        if (showRestartPrompt)
            showRestartPrompt (texts.first, texts.second, [safeThis, newState] (bool ok)
                               {
                                   if (safeThis == nullptr)
                                       return;
                                   if (! ok)
                                   {
                                       safeThis->useUniversalFontButton.setToggleState (! newState, juce::dontSendNotification);
                                       return;
                                   }
                                   safeThis->processor.setUseUnivFont (newState);
                                   if (safeThis->processor.isApplication())
                                       safeThis->restartConfirmed();
                               });
    }
    else
    {
        recordingButtonClicked (button);
    }
}

void OptionsView::choiceButtonSelected (TeskChoiceButton* chooser, int index, int ident)
{
    if (chooser == &sendQualityChoice)
    {
        if (index >= 0 && index < processor.getNumberAudioCodecFormats())
            processor.setDefaultAudioCodecFormat (index);
    }
    else if (chooser == &autoNetbufModeChoice)
    {
        processor.setDefaultAutoNetbufMode (ident);
    }
    else if (chooser == &languageChoice)
    {
        const juce::String code = juce::isPositiveAndBelow (ident, languageCodes.size()) ? languageCodes[ident] : juce::String();
        const auto texts = restartPromptTexts (true, processor.isApplication());
        juce::Component::SafePointer<OptionsView> safeThis (this);
        if (showRestartPrompt)
            showRestartPrompt (texts.first, texts.second, [safeThis, code] (bool ok)
                               {
                                   // Cancel stores nothing; the chooser keeps the picked item.
                                   if (safeThis == nullptr || ! ok)
                                       return;
                                   auto& hook = safeThis->setupLocalisationHook;
                                   const juce::String taken = hook && hook (code) ? code : juce::String();
                                   safeThis->processor.setLangOverrideCode (taken);
                                   if (safeThis->processor.isApplication())
                                       safeThis->restartConfirmed();
                               });
    }
    else
    {
        recordingChoiceSelected (chooser, index, ident);
    }
}

void OptionsView::restartConfirmed()
{
    // Save first, so the settings survive the quit; the quit itself does not need the panel.
    if (saveSettingsHook)
        saveSettingsHook();
    callWhenDue (juce::Time::getMillisecondCounterHiRes() + quitDelayMs, quitApplication);
}

//==============================================================================
void OptionsView::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &udpPortEditor)
        commitUdpPortField();
}

void OptionsView::textEditorEscapeKeyPressed (juce::TextEditor&) {}

void OptionsView::textEditorTextChanged (juce::TextEditor&) {}

void OptionsView::textEditorFocusLost (juce::TextEditor& editor)
{
    if (&editor == &udpPortEditor)
        commitUdpPortField();
}

void OptionsView::commitUdpPortField()
{
    // Leading digits; empty gives 0. The engine refuses a port above 65535 (nothing stored,
    // no restart) and restarts networking itself for a nonzero port other than the bound one.
    const int port = udpPortEditor.getText().getIntValue();
    if (port >= 0)
        processor.setUseSpecificUdpPort (port);
    updateState (true);
}
