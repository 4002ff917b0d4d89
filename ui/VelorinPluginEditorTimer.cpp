// The main window's once-a-second timer: peer rows, clocks, panels, the recording light, the
// tooltip window, and in the application the update check and the guided-setup duties.
#include "VelorinPluginEditor.h"

#include "TeskUtility.h"

void VelorinAudioProcessorEditor::timerCallback (int timerId)
{
    if (timerId == timerIdPeerJoinRefresh)
    {
        stopTimer (timerIdPeerJoinRefresh);
        refreshPeers();
        return;
    }
    if (timerId != timerIdMain)
        return;

    const bool application = runsAsApplication();

    // A room link on the pasteboard is looked for each time the application becomes active
    // again (not at the first tick: the constructor has looked already).
    if (application)
    {
        const bool active = juce::Process::isForegroundProcess();
        if (active && ! appWasActive)
            lookForRoomLinkOnClipboard();
        appWasActive = active;
    }

    if (application && getAppSettingHook)
        updateCheckTick();

    auto* deviceManager = deviceManagerHook ? deviceManagerHook() : nullptr;

    if (deviceManager != nullptr)
        guidedSetup->deviceGuardTick (*this);

    if (isSetupDoneHook && markSetupDoneHook && deviceManager != nullptr)
        guidedSetup->automaticSetupTick (*this);

    const bool rebuilt = updatePeerState();

    const int totalInputs = processor.getTotalNumInputChannels();
    const int mainInputs = processor.getBusCount (true) > 0 ? processor.getChannelCountOfBus (true, 0) : 0;
    if (totalInputs != lastTotalInputChannels || mainInputs != lastMainInputChannels)
    {
        lastTotalInputChannels = totalInputs;
        lastMainInputChannels = mainInputs;
        updateLayout();
        updateState (true);
        resized();
    }

    // A rebuild has shown the state already.
    if (! rebuilt)
    {
        if (processor.getCurrentJoinedGroup() != currentGroupName || processor.isConnectedToServer() != connectedToServer
            || processor.isReconnectingAfterServerLoss() != reconnectingToServer)
            updateState (true);
    }

    const auto setTextIfChanged = [] (juce::Label& label, const juce::String& text)
    {
        if (label.getText() != text)
            label.setText (text, juce::dontSendNotification);
    };

    if (recordingTimeLabel != nullptr && processor.isRecordingToFile())
        setTextIfChanged (*recordingTimeLabel, TeskUtility::durationToString (processor.getElapsedRecordTime()));

    if (connectionTimeLabel != nullptr && processor.getCurrentJoinedGroup().isNotEmpty())
    {
        // The clock runs while connected; while the engine gets back to a lost server, the
        // label says so in its place.
        const bool connected = processor.isConnectedToServer();
        if (connected || processor.isReconnectingAfterServerLoss())
        {
            setTextIfChanged (*connectionTimeLabel, connected ? TeskUtility::durationToString (secondsSinceServerConnect())
                                                              : TRANS ("Reconnecting..."));
            connectionTimeLabel->setEnabled (true);
        }
    }

    if (tooltipWindow == nullptr && getParentComponent() != nullptr)
    {
        tooltipWindow = std::make_unique<CustomTooltipWindow> (this, this);
        if (connectButton != nullptr && connectButton->isShowing())
            connectButton->grabKeyboardFocus();
    }

    followRememberedPanels();

    if (recordingIndicatorImage != nullptr)
    {
        bool recording = processor.isRecordingToFile();
        for (int i = 0; ! recording && i < processor.getNumberRemotePeers(); ++i)
            recording = processor.getRemotePeerRecording (i);

        if (recordingIndicatorImage->isVisible() != recording)
        {
            recordingIndicatorImage->setVisible (recording);
            recordingIndicatorImage->repaint();
            resized();
        }
    }
}

void VelorinAudioProcessorEditor::updateCheckTick()
{
    if (updateCheckState == 2)
    {
        // The offer waits while a group is joined (its server lost for a while too) or a
        // question or dialog is up.
        const bool inGroup = wasConnectedInGroup();
        if (! inGroup && ! joinQuestionOpen && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
            qvnUpdateOffer();
        return;
    }

    if (updateCheckState != 0)
        return;

    if (updateCheckTicks == 0)
    {
        // The website's tuning that the last check cached is in force from the first tick.
        const auto cached = getAppSettingHook ("qvnTuning");
        if (cached.isNotEmpty())
            guidedSetup->useTuning (juce::JSON::parse (cached));
    }

    if (updateCheckTicks++ == 5)
    {
        updateCheckState = 1;
        qvnUpdateTick();
    }
}

void VelorinAudioProcessorEditor::followRememberedPanels()
{
    // One panel a tick: the chat first, the soundboard on a later one.
    if (chatView != nullptr && processor.getLastChatShown() != chatView->isVisible())
    {
        const bool show = processor.getLastChatShown();
        if (show)
            chatWidenedWindow = false;   // shown this way, it did not widen the window
        chatView->setVisible (show);
        resized();
    }
    else if (soundboardView != nullptr && processor.getLastSoundboardShown() != soundboardView->isVisible())
    {
        const bool show = processor.getLastSoundboardShown();
        if (show)
            soundboardWidenedWindow = false;
        soundboardView->setVisible (show);
        soundboardView->resized();
        resized();
    }

    if (chatButton != nullptr && chatView != nullptr)
        chatButton->setToggleState (chatView->lastMessageTime > chatView->lastSeenTime, juce::dontSendNotification);
}

bool VelorinAudioProcessorEditor::updatePeerState (bool)
{
    if (peersView == nullptr)
        return false;

    if (peersView->getNumPeerRows() == processor.getNumberRemotePeers())
    {
        peersView->updatePeerViews (-1);
        refreshPatchbayGrid (false);
        return false;
    }

    peersView->rebuildPeerViews();
    updateLayout();
    resized();
    refreshPatchbayGrid (true);
    updateState (false);
    return true;
}

void VelorinAudioProcessorEditor::qvnUpdateTick()
{
    if (updateFlow != nullptr)
        updateFlow->qvnUpdateTick (*this);
}

void VelorinAudioProcessorEditor::qvnUpdateOffer()
{
    if (updateFlow != nullptr)
        updateFlow->qvnUpdateOffer (*this);
}

void VelorinAudioProcessorEditor::resetJitterBufferForAll()
{
    // The peer count is read again for every index: peers may go meanwhile. A peer that has
    // gone reads as Manual and is left alone.
    for (int i = 0; i < processor.getNumberRemotePeers(); ++i)
        if (processor.getRemotePeerAutoNetbufMode (i) != 0)
            processor.setRemotePeerBufferTime (i, 0.0f);
}

//==============================================================================
VelorinAudioProcessorEditor::CustomTooltipWindow::CustomTooltipWindow (VelorinAudioProcessorEditor* w, juce::Component* parent)
    : juce::TooltipWindow (parent), window (w)
{
}

VelorinAudioProcessorEditor::CustomTooltipWindow::~CustomTooltipWindow()
{
    // Only the window's own tooltip window is taken out of it (it is being deleted already).
    if (window != nullptr && window->tooltipWindow.get() == this)
        window->tooltipWindow.release();
}

juce::String VelorinAudioProcessorEditor::CustomTooltipWindow::getTipFor (juce::Component& component)
{
    // No tooltip over the window's own pop tip.
    if (window != nullptr && window->popTip != nullptr && window->popTip->isShowing())
        return {};
    return juce::TooltipWindow::getTipFor (component);
}
