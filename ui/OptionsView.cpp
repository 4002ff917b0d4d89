// OptionsView: construction, the AUDIO page, the language and send-quality items, updateState.
#include "OptionsView.h"

#include "TeskDialogs.h"
#include "TeskLookAndFeel.h"

namespace
{
const juce::Colour tabColour (0xff1a1a1a);
// Written as alpha, red, green, blue: 0x4c is an alpha of 76, so the filled part of a bar stays
// translucent over the page.
const juce::Colour sliderTrackColour (0x4c1a6699);
const juce::Colour dimTextColour (0x90eeeeee);
constexpr int tabBarDepth = 36;
constexpr int tabRadioGroup = 3;
constexpr float labelFontSize = 14.0f;

juce::String utf8 (const char* text)
{
    // The native language names are UTF-8 bytes. The plain juce::String constructor for char
    // pointers expects ASCII, so the encoding has to be named here.
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** The channel limits of a main bus for the device selector: { minimum, maximum }. */
std::pair<int, int> busChannelLimits (juce::AudioProcessor::Bus* bus)
{
    // A processor without this bus offers no channels at all, which the selector receives as a
    // range of 0 to 0.
    if (bus == nullptr)
        return { 0, 0 };

    const int current = bus->getCurrentLayout().size();
    const int largest = bus->getMaxSupportedChannels();
    const bool mono = bus->isLayoutSupported (juce::AudioChannelSet::mono());

    // Starts with the range between the current and the largest layout, then widens it. With 2
    // channels now, 8 at most and mono supported, the range goes from 2..8 to 1..8. If the bus can
    // also be disabled, the minimum drops to 0 and the result is { 0, 8 }.
    int maximum = juce::jmax (current, largest);
    int minimum = juce::jmin (current, largest);
    if (mono)
    {
        maximum = juce::jmax (maximum, 1);
        minimum = juce::jmin (minimum, 1);
    }
    if (bus->isLayoutSupported (juce::AudioChannelSet::disabled()))
        minimum = 0;
    return { minimum, maximum };
}

void setUpLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (labelFontSize));
    label.setJustificationType (justification);
}

/** The jitter-buffer and drop-threshold bars: no wheel, no jump to the click, committed when
    the mouse is released. */
void setUpBarSlider (juce::Slider& slider, const juce::String& name, const juce::String& title,
                     double doubleClickValue, bool typedValue, const juce::String& tooltip)
{
    slider.setName (name);
    slider.setTitle (title);
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    slider.setTextBoxIsEditable (typedValue);
    slider.setScrollWheelEnabled (false);
    slider.setSliderSnapsToMousePosition (false);
    // A drag reports one change at its end instead of a stream of them, so the engine is not given
    // each value passed on the way.
    slider.setChangeNotificationOnlyOnRelease (true);
    slider.setColour (juce::Slider::trackColourId, sliderTrackColour);
    slider.setTooltip (tooltip);
}

void setUpOverlayLabel (juce::Label& label, const juce::String& text)
{
    setUpLabel (label, text, juce::Justification::centredLeft);
    // The label is laid over a slider. If it took the mouse, clicks and drags on the text would
    // never reach the bar below.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

//==============================================================================
OptionsView::OptionsView (VelorinAudioProcessor& p, std::function<juce::AudioDeviceManager*()> getDeviceManager)
    : deviceManagerHook (std::move (getDeviceManager)), processor (p)
{
    // Makes the view the boundary for moving the focus with the keyboard. The tabs and their bar
    // are set to be no container below, so that they take part in this view's order.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    // Stored as an assignable function, so the prompt can be replaced without touching the code
    // that asks. It captures this view as the dialog's parent and must not be called after the
    // view is gone.
    showRestartPrompt = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
    {
        TeskDialogs::showOkCancel (juce::MessageBoxIconType::WarningIcon, title, message, TRANS ("Change and Close"),
                                   TRANS ("Cancel"), this, answer);
    };
    launchFolderChooser = [] (juce::FileChooser& chooser, std::function<void (const juce::Array<juce::URL>&)> done)
    {
        // The dialog is asynchronous: this call returns at once and the callback runs later, so
        // the caller has to keep the chooser alive until then. A cancelled dialog reports an empty
        // list of results, which the receiver must expect.
        chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                             [done] (const juce::FileChooser& finished)
                             {
                                 if (done)
                                     done (finished.getURLResults());
                             });
    };

    smallLookAndFeel.textBoxJustification = juce::Justification::centredRight;
    smallLookAndFeel.textJustification = juce::Justification::centredRight;

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setTabBarDepth (tabBarDepth);
    tabs->setOutline (0);
    // Lets the tabs shrink to a tenth of their width before the bar moves some into its overflow
    // menu, so that they stay visible in a narrow window.
    tabs->getTabbedButtonBar().setMinimumTabScaleFactor (0.1);
    tabs->setFocusContainerType (juce::Component::FocusContainerType::none);
    tabs->setWantsKeyboardFocus (true);
    tabs->getTabbedButtonBar().setFocusContainerType (juce::Component::FocusContainerType::none);
    tabs->getTabbedButtonBar().setWantsKeyboardFocus (true);

    for (auto* page : { &optionsPage, &recordingPage })
        page->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // The about text.
    aboutLabel.setText ("Quorvane 1.7.13\n" + TRANS ("Built with JUCE 7.0.5") + "\n" + TRANS ("See the licence that came with this program for its terms."),
                        juce::dontSendNotification);
    aboutLabel.setFont (juce::Font (12.0f));
    aboutLabel.setColour (juce::Label::textColourId, dimTextColour);
    aboutLabel.setJustificationType (juce::Justification::centredRight);

    // Language.
    setUpLabel (languageLabel, TRANS ("Language:"), juce::Justification::centredRight);
    languageChoice.setTitle (TRANS ("Language"));
    languageChoice.addChoiceButtonListener (this);

    // NEEDS_TRANS merely marks the text for translation, and TRANS looks it up in the loop below,
    // when the language in use is known. The French name is split into two literals because a hex
    // escape takes in all hex digits that follow it, and the "a" after it is one.
    struct LanguageRow { const char* name; const char* nativeName; const char* code; };
    // The names are translated when the rows are built.
    static const LanguageRow languageRows[] = {
        { NEEDS_TRANS ("System Default Language"), "", "" },
        { NEEDS_TRANS ("English"), "English", "en" },
        { NEEDS_TRANS ("Spanish"), "espa\xc3\xb1ol", "es" },
        { NEEDS_TRANS ("French"), "fran\xc3\xa7" "ais", "fr" },
        { NEEDS_TRANS ("Italian"), "italiano", "it" },
        { NEEDS_TRANS ("German"), "Deutsch", "de" },
        { NEEDS_TRANS ("Portuguese (Portugal)"), "Portugu\xc3\xaas (Portugal)", "pt-pt" },
        { NEEDS_TRANS ("Portuguese (Brazil)"), "Portugu\xc3\xaas (Brasil)", "pt-br" },
        { NEEDS_TRANS ("Dutch"), "Nederlands", "nl" },
        { NEEDS_TRANS ("Japanese"), "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "ja" },
        { NEEDS_TRANS ("Korean"), "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "ko" },
        { NEEDS_TRANS ("Chinese (Simplified)"), "\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x88\xe7\xae\x80\xe4\xbd\x93\xef\xbc\x89", "zh-hans" },
        { NEEDS_TRANS ("Russian"), "\xd1\x80\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9", "ru" },
    };
    // The three lists are filled in step, so one row number addresses the name, the native name
    // and the code of a language. The same number serves as the item's id in the chooser. Adding
    // to one list alone, or sorting one, would pair names with the wrong codes.
    for (const auto& row : languageRows)
    {
        languageNames.add (TRANS (row.name));
        // The look-and-feel draws these scripts with or without the universal font (through the
        // installed Japanese, Korean and Chinese faces, or the universal one behind its own).
        nativeLanguageNames.add (utf8 (row.nativeName));
        languageCodes.add (row.code);
    }
    for (int i = 0; i < languageNames.size(); ++i)
        languageChoice.addItem (languageItemText (languageNames[i], nativeLanguageNames[i]), i);
    // Finds the row whose code the engine holds: "de" gives row 5, German. A code that is not in
    // the table gives -1, and the chooser then shows no selection rather than a wrong language.
    const int languageRow = languageCodes.indexOf (processor.getLangOverrideCode());
    if (languageRow >= 0)
        languageChoice.setSelectedItemIndex (languageRow, juce::dontSendNotification);
    else
        languageChoice.setSelectedItemIndex (-1, juce::dontSendNotification);

    useUniversalFontButton.setButtonText (TRANS ("Use Universal Font"));
    useUniversalFontButton.setTooltip (TRANS ("Use font that always supports Chinese, Japanese, and Korean characters. Can cause slowdowns on some systems, so only use it if you need it."));
    useUniversalFontButton.addListener (this);

    // Send quality.
    setUpLabel (sendQualityLabel, TRANS ("Default Send Quality:"), juce::Justification::centredRight);
    sendQualityChoice.setTitle (TRANS ("Default Send Quality:"));
    sendQualityChoice.setTooltip (TRANS ("The default send quality will be used when you first connect with someone. The values specified with a kbps/ch are Opus compressed audio and use less network bandwidth at the expense of a little latency. It is not recommended to use less than 96 kpbs/ch, as that will increase latency more. The PCM 16bit (and above) use uncompressed audio data and will use the most network bandwidth, but have the least latency and CPU load. If you are connecting with a known small group who all have network service that can support it, using PCM 16 bit is recommended for the lowest latency. Otherwise 96 kbps/ch is a good default."));
    sendQualityChoice.addChoiceButtonListener (this);
    for (int i = 0; i < processor.getNumberAudioCodecFormats(); ++i)
    {
        const auto info = processor.getAudioCodecFormatInfo (i);
        // Marks Opus formats below 96000 bits per second: 64000 gets the star, 96000 does not. The
        // codec is tested as well, so the star never appears on an uncompressed format.
        const bool lowRate = info.codec == VelorinAudioProcessor::AudioCodecFormatInfo::CodecOpus && info.bitrate <= 95999;
        // The id starts at 1, while the position in the list equals the engine's format index.
        // updateState selects by position, so the formats must be added in the engine's order with
        // nothing before or between them.
        sendQualityChoice.addItem (lowRate ? info.name + " (*)" : info.name, i + 1);
    }
    // Explains the star. It comes last so as not to shift the positions of the formats, and its
    // negative id cannot meet one of theirs, which are 1 and up.
    sendQualityChoice.addItem ("(*) " + TRANS ("not recommended"), -2, true, true);

    changeAllQualButton.setButtonText (TRANS ("Change all connected"));
    // The button keeps a plain pointer to this look-and-feel, as do the other controls given one
    // here. The destructor has to clear them all, so a new one must be added to its list.
    changeAllQualButton.setLookAndFeel (&bigTextLookAndFeel);
    changeAllQualButton.addListener (this);

    // Jitter buffer and its mode.
    setUpBarSlider (bufferTimeSlider, "time", TRANS ("Default Jitter Buffer"), 15.0, true,
                    TRANS ("This controls controls the default jitter buffer size to start with. When using the Auto modes, it is recommended to keep the value at the minimum so it starts from the lowest possible value. Generally you will only want to set this higher if you are using a Manual mode default which is not recommended."));
    setUpOverlayLabel (bufferTimeLabel, TRANS ("Default Jitter Buffer"));

    autoNetbufModeChoice.setTooltip (TRANS ("This controls how the jitter buffers are automatically adjusted based on network conditions. The Auto mode is the recommended choice as it will adjust the jitter buffers up or down based on current conditions. The Auto-Up will only make the buffers larger. The Initial Auto will do an initial adjustment from the smallest value and once it stabilizes will no longer change, even if network conditions worsen. Manual will let you set the jitter buffer manually, leaving it up to you to deal with if network conditions change, but can be useful with known users."));
    // The ids are the engine's own mode numbers, since updateState selects by id with the mode it
    // reads. The items may be reordered, but the ids may not be renumbered.
    autoNetbufModeChoice.addItem (TRANS ("Manual"), 0);
    autoNetbufModeChoice.addItem (TRANS ("Auto Up"), 1);
    autoNetbufModeChoice.addItem (TRANS ("Auto"), 2);
    autoNetbufModeChoice.addItem (TRANS ("Initial Auto"), 3);
    autoNetbufModeChoice.addChoiceButtonListener (this);

    // Drop threshold, shown in seconds; the engine holds drops per second.
    setUpBarSlider (dropThreshSlider, "dropthresh", TRANS ("Auto Adjust Drop Threshold"), 2.0, false,
                    TRANS ("This controls how sensitive the auto-jitter buffer adjustment is when there are audio dropouts. The jitter buffer size will be increased if there are any dropouts within the number of seconds specified here. When this value is smaller it will be less likely to increase the jitter buffer size automatically."));
    dropThreshSlider.setRange (1.0, 20.0, 0.1);
    // Gives more of the bar to the short times. Its middle stands for 1 + 19 * 0.25 = 5.75
    // seconds, where an even scale would have 10.5.
    dropThreshSlider.setSkewFactor (0.5);
    dropThreshSlider.setTextValueSuffix (" " + TRANS ("sec"));
    dropThreshSlider.onValueChange = [this]
    {
        // The engine takes the inverse of what is shown: 4 seconds become 0.25 drops per second,
        // and 20 seconds become 0.05. The lower bound of 1 keeps the divisor away from zero.
        // updateState does the reverse.
        processor.setAutoresizeDropRateThresh ((float) (1.0 / juce::jmax (dropThreshSlider.getValue(), 1.0)));
    };
    setUpOverlayLabel (dropThreshLabel, TRANS ("Auto Adjust Drop Threshold"));

    // Default level of new peers.
    defaultLevelSlider.setName ("uservol");
    defaultLevelSlider.setTitle (TRANS ("Default User Level"));
    defaultLevelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    defaultLevelSlider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 18);
    defaultLevelSlider.setTextBoxIsEditable (true);
    defaultLevelSlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    defaultLevelSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    defaultLevelSlider.setColour (juce::Slider::textBoxTextColourId, dimTextColour);
    defaultLevelSlider.setScrollWheelEnabled (false);
    defaultLevelSlider.setMouseDragSensitivity (128);
    // This slider follows the user's snap setting, unlike the two bars above, which never jump to
    // the click.
    defaultLevelSlider.setSliderSnapsToMousePosition (processor.getSliderSnapToMouse());
    defaultLevelSlider.setLookAndFeel (&smallLookAndFeel);
    setUpOverlayLabel (defaultLevelLabel, TRANS ("Default User Level"));

    // Behaviour toggles.
    useLimiterButton.setButtonText (TRANS ("Use Input FX Limiter"));
    sliderSnapButton.setButtonText (TRANS ("Sliders Snap to Clicked Position"));
    autoReconnectButton.setButtonText (TRANS ("Auto-Reconnect to Last Group"));
    useSpecificUdpPortButton.setButtonText (TRANS ("Use Specific UDP Port"));
    overrideSampleRateButton.setButtonText (TRANS ("Override Device Sample Rate"));
    disableShortcutsButton.setButtonText (TRANS ("Disable keyboard shortcuts"));
    dynamicResamplingButton.setButtonText (TRANS ("Use Drift Correction (NOT RECOMMENDED)"));
    // The auto-reconnect and drift-correction toggles are left out on purpose of this loop: their
    // attachments below carry clicks to the parameters, so they need no handling here.
    for (auto* toggle : { &useLimiterButton, &sliderSnapButton, &useSpecificUdpPortButton, &overrideSampleRateButton,
                          &disableShortcutsButton })
        toggle->addListener (this);

    udpPortEditor.setName ("udp");
    // The limits keep the font height positive whatever the scale holds: a scale of 0 gives 1.6
    // instead of a font without height.
    udpPortEditor.setFont (juce::Font (16.0f * juce::jlimit (0.1f, 10000.0f, TeskLookAndFeel::fontScale)));
    udpPortEditor.setKeyboardType (juce::TextInputTarget::numericKeyboard);
    // Five digits are enough for the highest port number, 65535, and signs, spaces and letters
    // cannot be entered.
    udpPortEditor.setInputRestrictions (5, "0123456789");
    udpPortEditor.setIndents (8, 8);
    udpPortEditor.addListener (this);

    savePluginDefaultButton.setName ("saveopt");
    savePluginDefaultButton.setButtonText (TRANS ("Save as default plugin options"));
    resetPluginDefaultButton.setName ("resetopt");
    resetPluginDefaultButton.setButtonText (TRANS ("Reset default plugin options"));
    for (auto* button : { &savePluginDefaultButton, &resetPluginDefaultButton })
    {
        button->setLookAndFeel (&bigTextLookAndFeel);
        button->addListener (this);
    }

    // The OPTIONS page, in display order; the sliders' labels lie over them.
    const bool application = processor.isApplication();
    // The order is also the stacking order. A later child is drawn over an earlier one, so each
    // overlay label has to follow its slider or the bar would cover it.
    for (auto* control : std::initializer_list<juce::Component*> {
             &aboutLabel, &languageLabel, &languageChoice, &useUniversalFontButton, &sendQualityLabel,
             &sendQualityChoice, &changeAllQualButton, &bufferTimeSlider, &bufferTimeLabel, &autoNetbufModeChoice,
             &dropThreshSlider, &dropThreshLabel, &defaultLevelSlider, &defaultLevelLabel, &useLimiterButton,
             &sliderSnapButton, &autoReconnectButton, &useSpecificUdpPortButton, &udpPortEditor })
        optionsPage.addAndMakeVisible (control);
    // The sample rate belongs to the audio device, which the standalone application opens itself
    // while a plugin's host decides it. The default plugin options further down are the
    // counterpart, shown in a plugin alone.
    if (application)
        optionsPage.addAndMakeVisible (overrideSampleRateButton);
    optionsPage.addAndMakeVisible (disableShortcutsButton);
    optionsPage.addAndMakeVisible (dynamicResamplingButton);
    if (! application)
    {
        optionsPage.addAndMakeVisible (savePluginDefaultButton);
        optionsPage.addAndMakeVisible (resetPluginDefaultButton);
    }

    createRecordingControls();

    // Attached controls follow their parameters by themselves.
    auto& state = processor.getValueTreeState();
    bufferTimeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, VelorinAudioProcessor::paramDefaultNetbufMs, bufferTimeSlider);
    defaultLevelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, VelorinAudioProcessor::paramDefaultPeerLevel, defaultLevelSlider);
    autoReconnectAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, VelorinAudioProcessor::paramAutoReconnectLast, autoReconnectButton);
    dynamicResamplingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, VelorinAudioProcessor::paramDynamicResampling, dynamicResamplingButton);

    // Tabs: AUDIO first when there is one.
    optionsViewport.setViewedComponent (&optionsPage, false);
    recordingViewport.setViewedComponent (&recordingPage, false);
    // Called before the other two tabs are added, which is what puts AUDIO first. It may add
    // nothing, so OPTIONS is tab 1 or tab 0, and code that looks for a page must not rely on a
    // fixed index.
    createAudioPage();
    tabs->addTab (TRANS ("OPTIONS"), tabColour, &optionsViewport, false);
    tabs->addTab (TRANS ("RECORDING"), tabColour, &recordingViewport, false);
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (auto* tabButton = tabs->getTabbedButtonBar().getTabButton (i))
        {
            tabButton->setWantsKeyboardFocus (true);
            // Sharing one radio group ties the tab buttons together as alternatives. The loop runs
            // after all tabs exist, so the AUDIO tab is included when there is one.
            tabButton->setRadioGroupId (tabRadioGroup);
        }
    addAndMakeVisible (*tabs);

    updateLayout();
}

OptionsView::~OptionsView()
{
    // The attachments listen to the controls and have to let go while these still exist. Resetting
    // them here makes that certain, whatever the order in which the members are destroyed.
    bufferTimeAttachment.reset();
    defaultLevelAttachment.reset();
    autoReconnectAttachment.reset();
    dynamicResamplingAttachment.reset();
    metRecordedAttachment.reset();

    // A component must not be left pointing at a look-and-feel that is destroyed before it. The
    // list has to cover each control that was given one of this view's own.
    for (auto* component : { static_cast<juce::Component*> (&changeAllQualButton), static_cast<juce::Component*> (&defaultLevelSlider),
                             static_cast<juce::Component*> (&savePluginDefaultButton), static_cast<juce::Component*> (&resetPluginDefaultButton),
                             static_cast<juce::Component*> (&recLocationButton) })
        component->setLookAndFeel (nullptr);
}

void OptionsView::paint (juce::Graphics&) {}

void OptionsView::timerCallback (int) {}

void OptionsView::createAudioPage()
{
    // A plugin has no device of its own to choose, and without the hook there is none to ask for.
    // The last test makes a repeated call harmless: a page that exists is neither built again nor
    // given a second tab.
    if (! processor.isApplication() || ! deviceManagerHook || audioSetupComp != nullptr)
        return;
    auto* deviceManager = deviceManagerHook();
    // Nothing has been built at this point, so a later call can still succeed once there is a
    // device manager.
    if (deviceManager == nullptr)
        return;

    // Bus 0 is the main bus, with true for the input side and false for the output side. An input
    // that can be stereo, mono or disabled gives { 0, 2 }, so the selector lets the user pick
    // none, one or two channels.
    const auto inputs = busChannelLimits (processor.getBus (true, 0));
    const auto outputs = busChannelLimits (processor.getBus (false, 0));
    audioSetupComp = std::make_unique<GuardedDeviceSelector> (
        *deviceManager, juce::jmin (inputs.first, inputs.second), inputs.second,
        juce::jmin (outputs.first, outputs.second), outputs.second,
        false, false, false, false);
    audioViewport.setViewedComponent (audioSetupComp.get(), false);
    tabs->addTab (TRANS ("AUDIO"), tabColour, &audioViewport, false);
}

juce::String OptionsView::languageItemText (const juce::String& translatedName, const juce::String& nativeName)
{
    // Shows both names where they differ, as in "Deutsch - German". When the program itself runs
    // in German both are "Deutsch" and one is enough. A row without a native name shows the
    // translated one alone.
    if (nativeName.isNotEmpty() && nativeName != translatedName)
        return nativeName + " - " + translatedName;
    return translatedName;
}

//==============================================================================
void OptionsView::updateState (bool keepPortToggle)
{
    // The format is chosen by list position, the jitter-buffer mode in the next line by id,
    // matching the way the constructor filled the two lists.
    sendQualityChoice.setSelectedItemIndex (processor.getDefaultAudioCodecFormat(), juce::dontSendNotification);
    autoNetbufModeChoice.setSelectedId (processor.getDefaultAutoNetbufMode());
    changeAllQualButton.setToggleState (processor.getChangeQualForAll(), juce::dontSendNotification);
    // Turns drops per second back into seconds: 0.25 shows as 4. The floor of 0.001 avoids a
    // division by zero, and the 1000 seconds it leads to are held to 20 by the slider's range.
    // Setting it silently keeps the rounded value from being written back to the engine.
    dropThreshSlider.setValue (1.0 / juce::jmax (processor.getAutoresizeDropRateThresh(), 0.001f), juce::dontSendNotification);

    // A positive number is a port the user has fixed. It is shown at full strength and ready for
    // editing.
    const int port = processor.getUseSpecificUdpPort();
    if (port > 0)
    {
        udpPortEditor.setText (juce::String::formatted ("%d", port), false);
        udpPortEditor.setEnabled (true);
        udpPortEditor.setAlpha (1.0f);
        if (! keepPortToggle)
            useSpecificUdpPortButton.setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        // Not bound (0 or -1): no port to show.
        const int bound = processor.getUdpLocalPort();
        udpPortEditor.setText (bound > 0 ? juce::String (bound) : juce::String(), false);
        // When the caller keeps the toggle, it may be on although no port is stored yet. The field
        // is then open for typing one, with the bound port as its starting text.
        const bool on = useSpecificUdpPortButton.getToggleState();
        udpPortEditor.setEnabled (on);
        udpPortEditor.setAlpha (on ? 1.0f : 0.6f);
        if (! keepPortToggle)
            useSpecificUdpPortButton.setToggleState (false, juce::dontSendNotification);
    }

    // The control is on the page in the application alone. Without a hook, or with one that
    // returns null, the toggle keeps its present state.
    if (processor.isApplication() && overrideSampleRateValueHook)
        if (auto* value = overrideSampleRateValueHook())
            overrideSampleRateButton.setToggleState ((bool) value->getValue(), juce::dontSendNotification);

    // These toggles have this view as their listener, so they are set silently. Otherwise a mere
    // refresh would arrive as a click and be handled as the user's choice.
    useUniversalFontButton.setToggleState (processor.getUseUnivFont(), juce::dontSendNotification);
    sliderSnapButton.setToggleState (processor.getSliderSnapToMouse(), juce::dontSendNotification);
    disableShortcutsButton.setToggleState (processor.getDisableKeyShortcuts(), juce::dontSendNotification);

    updateRecordingState();

    TeskAudio::CompressorParams limiter;
    // The toggle reflects the first input group's limiter and no other, so groups with different
    // settings are not told apart here.
    processor.getInputGroupLimiterParams (0, limiter);
    useLimiterButton.setToggleState (limiter.enabled, juce::dontSendNotification);
}
