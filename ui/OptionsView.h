// OptionsView: the settings panel. A tab bar over up to three scrolling pages: "AUDIO" (the
// framework's device selector, application only), "OPTIONS" (network defaults, interface
// language, behaviour options) and "RECORDING" (what the record button produces). Every control
// writes the engine (or an application setting) the moment it changes; only the language and
// the universal-font option need a restart, which the panel asks for in an OK/Cancel prompt.
//
// Files: OptionsView.cpp (construction, the AUDIO page, the language and send-quality items,
// updateState), OptionsViewHandlers.cpp (buttons, choosers, the port field, the restart
// prompts), OptionsViewRecording.cpp (the RECORDING page: its controls, read-back, handlers and
// the folder chooser), OptionsViewLayout.cpp (updateLayout, the page heights, resized).
//
// Threads: message thread only, the prompt answers, the folder chooser's completion and the
// delayed quit included.
// Owner: the main window (made on first use, kept for the window's lifetime).
#pragma once

#include "ChatViewBase.h"
#include "GenericItemChooser.h"
#include "GuardedDeviceSelector.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskChoiceButton.h"
#include "VelorinPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OptionsView : public ChatViewBase::OptionsViewBase,
                    public juce::Button::Listener,
                    public TeskChoiceButton::Listener,
                    public GenericItemChooser::Listener,
                    public juce::TextEditor::Listener,
                    public juce::MultiTimer
{
public:
    /** Builds every page and control, then updateLayout. Reads the engine only for the
        language selection, the universal-font option, the slider-snap option and the
        send-format list; the other controls show engine values after the first updateState. */
    OptionsView (VelorinAudioProcessor& processor, std::function<juce::AudioDeviceManager*()> getDeviceManager);
    ~OptionsView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override;
    void choiceButtonSelected (TeskChoiceButton*, int index, int ident) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** Loads every control from the engine and the hooks, without notifications. With
        keepPortToggle the "Use Specific UDP Port" toggle keeps its state (the port handlers). */
    void updateState (bool keepPortToggle) override;
    /** Rebuilds the layout boxes and computes the page heights and the preferred height. */
    void updateLayout();
    int getPreferredHeight() const override { return preferredHeight; }

    /** Opens the folder chooser for new recordings (the record location button). */
    void chooseRecDirBrowser();

    //==============================================================================
    // Hooks. The window fills the base's value function and callbacks; these are the names
    // the panel uses for them.
    std::function<juce::AudioDeviceManager*()> deviceManagerHook;      ///< empty in the plug-in
    std::function<juce::Value*()>& overrideSampleRateValueHook = getSampleRateOverrideValue;   ///< "shouldOverrideSampleRate"
    std::function<void()>& updateSliderSnapHook = sliderSnapChanged;
    std::function<void()>& updateKeybindingsHook = keyShortcutsChanged;
    std::function<bool (const juce::String&)>& setupLocalisationHook = languageChosen;
    std::function<void()>& saveSettingsHook = saveSettings;

    // Seams (tests replace them).
    /** Shows an OK/Cancel restart prompt (title, message) and later answers it: true for OK.
        By default an asynchronous framework alert with a warning icon, tied to the panel. */
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool ok)> answer)> showRestartPrompt;
    /** Stops the message loop, which quits the application; run 500 ms after a confirmed
        restart in the application. */
    std::function<void()> quitApplication = [] { juce::JUCEApplicationBase::quit(); };
    /** Launches the kept folder chooser and later hands over its results (empty when
        cancelled). By default the chooser's own asynchronous dialog (open mode, folders). */
    std::function<void (juce::FileChooser&, std::function<void (const juce::Array<juce::URL>&)> done)> launchFolderChooser;

    /** The folder chooser's completion: stores the folder (a chosen file gives its folder, a
        non-local URL nothing), then updateState (false). */
    void recordingFolderChosen (const juce::Array<juce::URL>& results);

    //==============================================================================
    // Helpers shared by the files of the panel.
    /** The text of a language chooser row: native name, " - ", translated name when the native
        name is not empty and differs; the translated name otherwise. */
    static juce::String languageItemText (const juce::String& translatedName, const juce::String& nativeName);
    /** The confirmed restart: the application saves, then quits 500 ms later. */
    void restartConfirmed();
    /** The port field's value taken: stored, then the field reloaded. */
    void commitUdpPortField();
    /** The AUDIO page, when the application has a device manager and none is shown yet. */
    void createAudioPage();
    /** The RECORDING page's controls, added to the recording page (constructor). */
    void createRecordingControls();
    /** The RECORDING page's share of updateState. */
    void updateRecordingState();
    /** The RECORDING page's buttons and choosers; true when the control was one of them. */
    bool recordingButtonClicked (juce::Button*);
    bool recordingChoiceSelected (TeskChoiceButton*, int index, int ident);
    /** The display form of the recording folder (the location button's text). */
    static juce::String recordingFolderDisplayText (const juce::URL& folder);

    //==============================================================================
    VelorinAudioProcessor& processor;

    TeskBigTextLookAndFeel bigTextLookAndFeel { 14.0f };    ///< "Change all connected", record location, plug-in buttons
    TeskBigTextLookAndFeel smallLookAndFeel { 13.0f };      ///< the default level slider (value box at the right)

    std::unique_ptr<juce::FileChooser> folderChooser;

    // Pages: the viewports go before the tabs, the pages before the viewports.
    juce::Component optionsPage, recordingPage;
    std::unique_ptr<GuardedDeviceSelector> audioSetupComp;   ///< a type that can't open keeps the running device
    juce::Viewport audioViewport, optionsViewport, recordingViewport;

    // OPTIONS page.
    juce::Label aboutLabel;
    juce::Label languageLabel;
    TeskChoiceButton languageChoice;
    juce::ToggleButton useUniversalFontButton;
    juce::Label sendQualityLabel;
    TeskChoiceButton sendQualityChoice;
    juce::ToggleButton changeAllQualButton;
    juce::Slider bufferTimeSlider;
    juce::Label bufferTimeLabel;
    TeskChoiceButton autoNetbufModeChoice;
    juce::Slider dropThreshSlider;
    juce::Label dropThreshLabel;
    juce::Slider defaultLevelSlider;
    juce::Label defaultLevelLabel;
    juce::ToggleButton useLimiterButton;
    juce::ToggleButton sliderSnapButton;
    juce::ToggleButton autoReconnectButton;
    juce::ToggleButton useSpecificUdpPortButton;
    juce::TextEditor udpPortEditor;
    juce::ToggleButton overrideSampleRateButton;    ///< on the page in the application only
    juce::ToggleButton disableShortcutsButton;
    juce::ToggleButton dynamicResamplingButton;
    juce::TextButton savePluginDefaultButton;       ///< plug-in only
    juce::TextButton resetPluginDefaultButton;      ///< plug-in only

    // RECORDING page.
    juce::Label recLocationLabel;
    juce::TextButton recLocationButton;
    juce::Label recFormatLabel;
    TeskChoiceButton recFormatChoice;
    TeskChoiceButton recBitsChoice;
    juce::Label recFilesLabel;
    juce::ToggleButton recMixButton;          ///< "Full Mix", bit 1
    juce::ToggleButton recMixMinusButton;     ///< "Full Mix without yourself", bit 4
    juce::ToggleButton recSelfButton;         ///< "Yourself", bit 2
    juce::ToggleButton recOthersButton;       ///< "Each Connected User", bit 8
    juce::ToggleButton metRecordedButton;
    juce::ToggleButton recSelfPostFxButton;   ///< shows the opposite of the engine's pre-FX flag
    juce::ToggleButton recSilentSelfMuteButton;
    juce::ToggleButton recFinishOpenButton;

    // Layout: the main box, the two page columns, one row box per line of controls.
    juce::FlexBox mainBox;
    juce::FlexBox optionsBox, recordingBox;
    juce::FlexBox languageBox, sendQualityBox, changeAllBox, jitterBox, dropThreshBox, defaultLevelBox,
        limiterBox, sliderSnapBox, autoReconnectBox, udpBox, sampleRateBox, shortcutsBox, driftBox,
        pluginDefaultsBox;
    juce::FlexBox recLocationBox, recFormatBox, recMixBox, recMixMinusBox, recSelfBox, recOthersBox,
        metRecordedBox, recSelfPostFxBox, recSilentSelfMuteBox, recFinishOpenBox;

    std::unique_ptr<juce::TabbedComponent> tabs;

    juce::StringArray languageNames, nativeLanguageNames, languageCodes;

    int optionsPageHeight = 0, recordingPageHeight = 0, preferredHeight = 0;

    // Declared last, destroyed first: no attached control outlives its link.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> bufferTimeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> defaultLevelAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoReconnectAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> dynamicResamplingAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> metRecordedAttachment;

    /** Counts the folder chooser's launches: only the answer of the latest launch is taken. */
    int folderChooserLaunches = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsView)
};
