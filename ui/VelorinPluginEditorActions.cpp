// The main window's own listeners: its buttons' click dispatch, the engine parameters it
// follows, its choosers and the file-playback transport.
#include "VelorinPluginEditor.h"

#include "TeskUtility.h"

// Turns button clicks, chooser selections and change notifications into processor calls and window
// updates. buttonClicked matches the pressed button by pointer and passes the file and transport
// buttons on to fileButtonClicked. Parameter changes take a detour: parameterChanged raises a
// pending flag, and either it or the poll timer asks for an async update, so the refresh runs
// later on the message thread. Once the processor has been changed, several branches call
// updateState, updatePeerState or a layout method to bring the window into line.
void VelorinAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float)
{
    // Compared with the literals in place: no string is made.
    for (const char* id : { "mastsendmute", "mastrecvmute", "metenabled", "metisrecorded", "sendfileaudio",
                            "sendsoundboardaudio", "mainreverbmodel", "mainreverbenabled", "sendchannels" })
    {
        if (parameterID == id)
        {
            // Raised before the thread is checked, so a change from any thread leaves a mark for
            // the poll timer. Off the message thread nothing is posted from here, because posting
            // a message can allocate or lock, which an audio thread cannot afford.
            parameterRefreshPending.store (true);
            if (juce::MessageManager::existsAndIsCurrentThread())
                triggerAsyncUpdate();
            return;
        }
    }
}

void VelorinAudioProcessorEditor::ParameterRefreshPoll::timerCallback()
{
    // Reading leaves the flag set, so a tick may ask again. That is harmless, since an async
    // update already pending absorbs further triggers.
    if (window.parameterRefreshPending.load())
        window.triggerAsyncUpdate();
}

double VelorinAudioProcessorEditor::secondsSinceServerConnect() const
{
    const double stamp = processor.getServerConnectTimestamp();
    // A zero stamp means no connect time; without this test the whole counter value would come
    // back as a duration. Otherwise both values are milliseconds: stamp 5000 and counter 65000
    // give 60 seconds.
    if (stamp == 0.0)
        return 0.0;
    return juce::jmax (0.0, (juce::Time::getMillisecondCounterHiRes() - stamp) / 1000.0);
}

void VelorinAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    // JUCE flips a toggling button before calling its listeners, so the state read here is the new
    // one, and the first text describes the state just switched on.
    const auto popTipFor = [this, button] (const char* onText, const char* offText)
    {
        showPopTip (TRANS (button->getToggleState() ? onText : offText), 3000, button);
    };

    if (button == camerasButton.get())
        openCameraPage();
    else if (button == connectButton.get() || button == altConnectButton.get())
    {
        // Both buttons open or close the connect view, but only connectButton can end a session.
        const bool isConnect = button == connectButton.get();
        const auto group = processor.getCurrentJoinedGroup();
        const bool reconnecting = processor.isReconnectingAfterServerLoss();
        // A group name is required: when connected without a group, the press falls through and
        // toggles the connect view instead.
        if (isConnect && (processor.isConnectedToServer() || reconnecting) && group.isNotEmpty())
        {
            // The duration is taken before the leave or disconnect below, while the session it
            // describes is still up.
            connectionTimeLabel->setText (TRANS ("Last Session: ") + TeskUtility::durationToString (secondsSinceServerConnect()),
                                          juce::dontSendNotification);
            connectButton->setTextJustification (juce::Justification::centredTop);
            connectionTimeLabel->setEnabled (true);
            // Ending the session while the server is lost ends the reconnecting too.
            if (processor.getWatchPublicGroups() && ! reconnecting)
                processor.leaveServerGroup (group);
            else
                processor.disconnectFromServer();
            updateState (true);
            return;
        }

        // The last session's time gives way to a new attempt. The other button leaves that label
        // alone.
        if (isConnect)
        {
            connectionTimeLabel->setText ({}, juce::dontSendNotification);
            connectionTimeLabel->setEnabled (false);
            connectButton->setTextJustification (juce::Justification::centred);
        }

        if (connectView->isVisible())
        {
            connectView->setVisible (false);
            return;
        }

        // The view is updated while still hidden and shown afterwards, so it never appears with
        // old contents.
        connectView->toFront (false);
        connectView->updateState();
        connectView->setVisible (true);
        if (auto* content = connectView->getTabs().getCurrentContentComponent())
        {
            content->setWantsKeyboardFocus (true);
            // Focus can only go to a component that is really on screen; a visible child of a
            // hidden parent does not count.
            if (content->isShowing())
                content->grabKeyboardFocus();
        }
    }
    else if (button == myInstrumentsButton.get())
        guidedSetup->qvnRowsMenu (*this);
    else if (button == setUpMySoundButton.get())
        guidedSetup->qvnDefaultSetupPressed (*this);
    else if (button == setupAudioButton.get())
    {
        // showSettings closes a box that is already open, so without this return a second press
        // would hide the settings.
        if (settingsCalloutBox != nullptr)
            return;
        // Has to come before the tab lookup, because the first call creates optionsView.
        showSettings();
        // The application's panel has its three tabs; the audio tab is the first.
        if (optionsView != nullptr)
            if (auto* tabs = optionsTabs(); tabs != nullptr && tabs->getNumTabs() == 3)
                tabs->setCurrentTabIndex (0);
    }
    else if (button == patchbayButton.get())
        showPatchbay (patchbayCalloutBox == nullptr);
    else if (button == inputMixerButton.get())
    {
        // The button's toggle state decides the visibility, and resized() then lays the window out
        // again for the mixer's presence or absence.
        inputMixerView->setVisible (inputMixerButton->getToggleState());
        inputMixerView->rebuildChannelViews (false);
        resized();
    }
    else if (button == metronomeConfigButton.get())
        showMetConfig (metronomeCalloutBox == nullptr);
    else if (button == mainEffectsButton.get())
        showEffectsConfig (effectsCalloutBox == nullptr);
    else if (button == resetJitterButton.get())
        resetJitterBufferForAll();
    else if (button == sendMuteButton.get())
        popTipFor ("Not sending your audio anywhere", "Sending your audio to others");
    else if (button == inSoloButton.get())
    {
        if (juce::ModifierKeys::currentModifiers.isAltDown())
        {
            // Soloing oneself alone: every peer's solo goes, one peer under the lock at a time.
            for (int i = 0; i < processor.getNumberRemotePeers(); ++i)
                processor.setRemotePeerSoloed (i, false);
        }
        // Runs for a plain click as well as for one with Alt held.
        updatePeerState();
    }
    else if (button == recvMuteButton.get())
    {
        // No tip appears when there is nobody to mute or while the settings box is open.
        if (processor.getNumberRemotePeers() > 0 && settingsCalloutBox == nullptr)
            popTipFor ("Muted everyone", "Unmuted all who were not muted previously");
    }
    else if (button == metronomeSendButton.get())
    {
        if (metronomeSendButton->isVisible())
            popTipFor ("Sending your metronome to all users", "Now only you will hear your metronome");
    }
    else if (button == fileSendButton.get())
    {
        if (fileSendButton->isVisible())
            popTipFor ("Sending file playback to all users", "Now only you will hear the file playback");
    }
    else if (button == minimalViewButton.get() || button == detailedViewButton.get())
    {
        // 1 is the minimal view and 0 the detailed one. Processor and peers view receive the same
        // value so that they agree.
        const int mode = button == minimalViewButton.get() ? 1 : 0;
        processor.setPeerDisplayMode (mode);
        peersView->setPeerDisplayMode (mode);
        updateState (true);
    }
    else if (button == groupMenuButton.get())
        showGroupMenu();
    else if (button == settingsButton.get())
    {
        // A click outside a call-out box already dismisses it, so calling showSettings for that
        // same click could open the settings afresh.
        if (! settingsWasShowing)
            showSettings();
    }
    else if (button == recordButton.get())
        toggleRecording();
    else if (button == loadFileButton.get() || button == playButton.get() || button == skipBackButton.get()
             || button == loopButton.get() || button == dismissFileButton.get() || button == fileMenuButton.get())
        fileButtonClicked (button);
}

void VelorinAudioProcessorEditor::choiceButtonSelected (TeskChoiceButton* chooser, int, int ident)
{
    if (chooser == nullptr)
        return;

    if (chooser == reverbStyleChoice.get())
    {
        // The range is checked before the cast, so an id outside the models never becomes an enum
        // value.
        if (ident >= VelorinAudioProcessor::ReverbModelFreeverb && ident <= VelorinAudioProcessor::ReverbModelZita)
            processor.setMainReverbModel ((VelorinAudioProcessor::ReverbModel) ident);
    }
    else if (chooser == sendChannelsChoice.get())
    {
        // The host expects a normalised value, hence the conversion: on a linear range of 0 to 8,
        // an id of 2 would be sent as 0.25.
        if (auto* parameter = processor.getValueTreeState().getParameter ("sendchannels"))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) ident));
        // The send meter's width follows the number of sent channels.
        updateLayout();
    }
}

void VelorinAudioProcessorEditor::genericItemChooserSelected (GenericItemChooser* chooser, int index)
{
    if (chooser == nullptr)
        return;

    if (chooser->getTag() == fileMenuChooserTag)
        fileMenuItemChosen (index);

    // Done for every chooser, whatever its tag. The dismissal acts later, so the chooser outlives
    // this callback.
    if (auto* box = chooser->findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void VelorinAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The transport started or stopped: the play button and the controls follow.
    if (source == &processor.getTransportSource())
        updateTransportState();
    // The file playback's level changed (its strip in the input mixer, a loaded state): the
    // knob shows it, unless it holds it already (its own change coming back).
    const float level = processor.getFilePlaybackGain();
    // The slider holds a double, so its value is narrowed before comparing: 0.7 as a double
    // differs from 0.7f, but both are equal as floats. Setting without notification keeps the
    // change from echoing back to the processor.
    if (source == &processor.getFilePlaybackGainChanges() && (float) playbackLevelSlider->getValue() != level)
        playbackLevelSlider->setValue (level, juce::dontSendNotification);
}
