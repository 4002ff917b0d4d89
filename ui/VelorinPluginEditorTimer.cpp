// The main window's once-a-second timer: peer rows, clocks, panels, the recording light, the
// tooltip window, and in the application the update check and the guided-setup duties.
#include "VelorinPluginEditor.h"

void VelorinAudioProcessorEditor::timerCallback (int timerId)
{
    if (timerId != timerIdMain)
        return;

    const bool application = runsAsApplication();

    if (application && getAppSettingHook)
        qvnUpdateTick();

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
        updateState (true);
        resized();
    }

    if (! rebuilt)
    {
        if (processor.getCurrentJoinedGroup() != currentGroupName || processor.isConnectedToServer() != connectedToServer)
            updateState (true);
    }
}

bool VelorinAudioProcessorEditor::updatePeerState()
{
    if (peersView == nullptr)
        return false;

    if (peersView->getNumPeerRows() == processor.getNumberRemotePeers())
    {
        peersView->updatePeerViews (-1);
        return false;
    }

    peersView->rebuildPeerViews();
    resized();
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

void VelorinAudioProcessorEditor::resetJitterBufferForAll() {}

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
