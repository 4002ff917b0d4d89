// The main window showing the engine's state, and its side panels opening and closing.
// Message thread only.
#include "VelorinPluginEditor.h"

#include <cstdlib>

namespace
{
/** A panel opening that would change the window's width by less than this leaves it alone. */
constexpr int smallestWidthChange = 11;
/** At most this wide, opening one side panel closes the other. */
constexpr int widestForOnePanel = 799;
/** The work area assumed when the system names no display. */
const juce::Rectangle<int> fallbackWorkArea (0, 0, 1600, 1000);

/** The frame (title bar, borders) that the system draws around a window; none when it says none. */
juce::BorderSize<int> frameOf (const juce::Component& window)
{
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;
    return {};
}

/** The work area (the display less its panels and docks) of the display that holds most of the
    window, else of the primary display. */
juce::Rectangle<int> workAreaOf (const juce::Component& window)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = window.isOnDesktop() ? displays.getDisplayForRect (window.getScreenBounds()) : nullptr;
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : fallbackWorkArea;
}

/** Moves a window that passes the work area's right edge left by as much, never past its left
    edge. */
void keepInsideWorkArea (juce::Component& window)
{
    const auto area = workAreaOf (window);
    const auto frame = frameOf (window);
    const auto outer = frame.addedTo (window.getScreenBounds());
    const int overflow = outer.getRight() - area.getRight();
    if (overflow <= 0)
        return;
    const int x = juce::jmax (area.getX() + frame.getLeft(), window.getScreenX() - overflow);
    window.setTopLeftPosition (window.getX() + (x - window.getScreenX()), window.getY());
}
} // namespace

//==============================================================================
void VelorinAudioProcessorEditor::updateState (bool rebuildPeers)
{
    // The copies the application's quit question and update steps read.
    connectedToServer = processor.isConnectedToServer();
    reconnectingToServer = processor.isReconnectingAfterServerLoss();
    currentGroupName = processor.getCurrentJoinedGroup();
    // Out of the server altogether (a disconnect asked for): nothing is lost any more.
    if (! connectedToServer && ! reconnectingToServer)
        serverLinkLost = false;

    const bool inGroup = wasConnectedInGroup();
    const int remotePeers = processor.getNumberRemotePeers();

    const auto setButtonText = [] (juce::Button& button, const juce::String& text)
    {
        if (button.getButtonText() != text)
            button.setButtonText (text);
    };

    if (inGroup)
    {
        // The bottom strip of the button belongs to the connected-time label.
        setButtonText (*connectButton, TRANS ("Disconnect"));
        connectButton->setTextJustification (juce::Justification::centredTop);
        connectButton->setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        setButtonText (*connectButton, TRANS ("Connect..."));
        connectButton->setToggleState (false, juce::dontSendNotification);
        peersView->pendingUsers.clear();
    }

    recordButton->setToggleState (processor.isRecordingToFile(), juce::dontSendNotification);

    const int reverbModel = (int) processor.getMainReverbModel();
    reverbStyleChoice->setSelectedId (reverbModel);
    mainEffectsButton->setToggleState (processor.getMainReverbEnabled(), juce::dontSendNotification);

    const bool reverbOn = reverbEnableButton->getToggleState();
    mainEffectsBackground->setFill (juce::Colour (reverbOn ? 0x803380b2 : 0xff2a2a2a));
    reverbEnableButton->setAlpha (reverbOn ? 1.0f : 0.5f);

    const int sendMode = processor.getSendChannelsMode();
    sendChannelsChoice->setSelectedId (sendMode);
    inputMeter->setFixedNumChannels (sendMode > 0 ? sendMode : processor.getAutoSendChannelCount());

    if (rebuildPeers)
        inputMixerView->rebuildChannelViews (false);

    // Push to talk shows while sending is muted; while it is held, it stays as it is.
    if (! pushToTalkButton->isDown() && ! pushToTalkButton->isMouseButtonDown() && ! pushToTalkKeyActive)
    {
        const auto* sendMute = processor.getValueTreeState().getRawParameterValue (VelorinAudioProcessor::paramMainSendMute);
        pushToTalkButton->setVisible (sendMute != nullptr && sendMute->load() != 0.0f);
    }

    // Freeverb has no pre-delay.
    reverbPreDelaySlider->setVisible (reverbModel != 0);
    reverbPreDelayLabel->setVisible (reverbModel != 0);

    const int displayMode = processor.getPeerDisplayMode();
    minimalViewButton->setToggleState (displayMode == 1, juce::dontSendNotification);
    detailedViewButton->setToggleState (displayMode == 0, juce::dontSendNotification);

    const auto setVisible = [] (std::initializer_list<juce::Component*> components, bool visible)
    {
        for (auto* component : components)
            component->setVisible (visible);
    };
    const auto setEnabled = [] (std::initializer_list<juce::Component*> components, bool enabled)
    {
        for (auto* component : components)
            component->setEnabled (enabled);
    };
    const std::initializer_list<juce::Component*> setupButtons { setupAudioButton.get(), setUpMySoundButton.get(),
                                                                 myInstrumentsButton.get() };

    if (inGroup)
    {
        groupNameLabel->setText ((currentConnectionInfo.groupIsPublic ? TRANS ("[P] ") : juce::String())
                                     + currentGroupName,
                                 juce::dontSendNotification);
        userCountLabel->setText (juce::String (remotePeers + 1), juce::dontSendNotification);
        userNameLabel->setText (currentConnectionInfo.userName, juce::dontSendNotification);
        setEnabled ({ groupNameLabel.get(), userCountLabel.get(), userNameLabel.get() }, true);
        setVisible ({ peopleImage.get(), personImage.get(), userCountLabel.get(), groupMenuButton.get(),
                      camerasButton.get(), groupMenuArrowImage.get() },
                    true);

        if (remotePeers > 0 || ! peersView->pendingUsers.empty())
        {
            mainMessageLabel->setText ({}, juce::dontSendNotification);
            mainMessageLabel->setVisible (false);
        }
        else
        {
            mainMessageLabel->setText (TRANS ("Waiting for other users to join group") + " \"" + currentGroupName + "\"...",
                                       juce::dontSendNotification);
            mainMessageLabel->setVisible (true);
        }

        const bool relayout = setupButtonsWanted;
        setupButtonsWanted = false;
        setVisible (setupButtons, false);
        patchbayButton->setVisible (false);
        if (relayout)
            resized();
    }
    else
    {
        groupNameLabel->setText ({}, juce::dontSendNotification);
        userNameLabel->setText ({}, juce::dontSendNotification);
        setEnabled ({ userNameLabel.get(), userCountLabel.get(), groupNameLabel.get() }, false);
        setVisible ({ peopleImage.get(), personImage.get(), userCountLabel.get(), groupMenuButton.get(),
                      camerasButton.get(), groupMenuArrowImage.get(), recordingIndicatorImage.get() },
                    false);

        // Direct connections need no start message.
        mainMessageLabel->setVisible (true);
        mainMessageLabel->setText (remotePeers > 0 ? juce::String()
                                                   : TRANS ("Press Connect button to start.") + "\n\n"
                                                         + TRANS ("Please use headphones if you are using a microphone!"),
                                   juce::dontSendNotification);

        // The guided setup belongs to the application. The layout keeps room for its buttons
        // while they are wanted.
        const bool wanted = runsAsApplication() && remotePeers == 0;
        const bool relayout = wanted != setupButtonsWanted;
        setupButtonsWanted = wanted;
        setVisible (setupButtons, setupButtonsWanted && setupButtonsFit);
        if (relayout)
            resized();

        patchbayButton->setVisible (remotePeers >= 2 && ! connectedToServer);
    }

    commandManager.commandStatusChanged();
}

//==============================================================================
void VelorinAudioProcessorEditor::toggleChatPanel()
{
    const bool wasShown = chatView->isVisible();

    if (! wasShown && soundboardView->isVisible() && getWidth() <= widestForOnePanel)
    {
        soundboardView->setVisible (false);
        soundboardView->resized();
    }

    showChatPanel (! wasShown);
    resized();
}

void VelorinAudioProcessorEditor::toggleSoundboardPanel()
{
    const bool wasShown = soundboardView->isVisible();

    if (! wasShown)
    {
        if (chatView->isVisible() && getWidth() <= widestForOnePanel)
            chatView->setVisible (false);

        widenForSidePanel (soundboardView->getWidth(), soundboardToggledByUser, soundboardWidenedWindow,
                           soundboardWidenedBy);
    }

    soundboardView->setVisible (! wasShown);
    soundboardView->resized();
    resized();
}

void VelorinAudioProcessorEditor::showChatPanel (bool show, bool)
{
    if (show)
        widenForSidePanel (chatView->getWidth(), chatToggledByUser, chatWidenedWindow, chatWidenedBy);

    chatView->setVisible (show);

    if (show)
        chatView->getMessageEntry().grabKeyboardFocus();
}

void VelorinAudioProcessorEditor::widenForSidePanel (int panelWidth, bool& toggledByUser, bool& widened, int& widenedBy)
{
    widened = false;
    widenedBy = 0;

    // Narrow, the panel floats over the window or takes its room from it.
    if (narrowMode)
        return;

    // The layout keeps the panel's place from here on, before it shows.
    toggledByUser = true;

    // At most as wide as the work area of the window's display, with the window's own margins
    // around this component and its frame.
    auto& window = *getTopLevelComponent();
    const int width = getWidth();
    const int around = window.getWidth() - width + frameOf (window).getLeftAndRight();
    const int target = juce::jmin (width + panelWidth, workAreaOf (window).getWidth() - around);
    const int growth = target - width;

    if (std::abs (growth) < smallestWidthChange)
        return;

    // Only a window that really grew by the panel's width narrows again when the panel closes,
    // and then by what it grew: a window wider than the display is brought within it here and
    // must not shrink again on closing.
    if (growth >= panelWidth && growth > 0)
    {
        widened = true;
        widenedBy = growth;
    }

    setSize (target, getHeight());

    // The application's window then moves left as far as it now passes the display's right
    // edge (a host places a plug-in's window itself).
    if (runsAsApplication())
        keepInsideWorkArea (window);
}

void VelorinAudioProcessorEditor::shrinkAfterSidePanel (bool& widened, int& widenedBy)
{
    const int minimum = getConstrainer() != nullptr ? getConstrainer()->getMinimumWidth() : 0;
    const int by = widenedBy;

    // Once only: a later closing without a widening opening only lays out again.
    widened = false;
    widenedBy = 0;

    setSize (juce::jmax (minimum, getWidth() - by), getHeight());
}

//==============================================================================
void VelorinAudioProcessorEditor::componentVisibilityChanged (juce::Component& component)
{
    // A side panel that closed gives back what its opening added, else the window lays out
    // again; its opening is over either way. Answers the panel's visibility.
    const auto sidePanelChanged = [this] (juce::Component& panel, bool mayShrink, bool& wasVisible, bool& widened,
                                          int& widenedBy, bool& toggledByUser)
    {
        const bool visible = panel.isVisible();
        if (! visible && wasVisible)
        {
            if (mayShrink && widened)
            {
                shrinkAfterSidePanel (widened, widenedBy);
            }
            else
            {
                widened = false;
                widenedBy = 0;
                resized();
            }
        }
        wasVisible = visible;
        toggledByUser = false;
        return visible;
    };

    // A chat floating over the window took no room of its own.
    if (&component == chatView.get())
        processor.setLastChatShown (sidePanelChanged (*chatView, ! chatOverlaid, chatWasVisible, chatWidenedWindow,
                                                      chatWidenedBy, chatToggledByUser));
    else if (&component == soundboardView.get())
        processor.setLastSoundboardShown (sidePanelChanged (*soundboardView, true, soundboardWasVisible,
                                                            soundboardWidenedWindow, soundboardWidenedBy,
                                                            soundboardToggledByUser));
    else if (&component == connectView.get())
    {
        const bool hidden = ! connectView->isVisible();
        mainArea.setEnabled (hidden);

        if (hidden)
            connectButton->grabKeyboardFocus();
    }
}

void VelorinAudioProcessorEditor::componentParentHierarchyChanged (juce::Component& component)
{
    // The options panel left its call-out: the Settings button's handling compares with this.
    if (optionsView != nullptr && &component == optionsView.get() && component.getParentComponent() == nullptr)
        settingsClosedTime = juce::jmax ((juce::uint32) 1, millisecondCounter());
}

void VelorinAudioProcessorEditor::sidePanelMovedOrResized (juce::Component& component)
{
    if (&component == chatView.get())
    {
        if (! chatView->isVisible())
            return;
        processor.setLastChatWidth (chatView->getWidth());
    }
    else if (&component == soundboardView.get())
    {
        if (! soundboardView->isVisible())
            return;
        processor.setLastSoundboardWidth (soundboardView->getWidth());
    }
    else
    {
        return;
    }

    // A drag of the panel's edge lays the window out at once; resized() itself sizes the
    // panels while this flag is set.
    if (! sidePanelLayoutInProgress)
        resized();
}
