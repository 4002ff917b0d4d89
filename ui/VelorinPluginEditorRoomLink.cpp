// The main window's look at the pasteboard: a room link copied there fills the connect panel,
// so that one press joins the group.
#include "VelorinPluginEditor.h"

void VelorinAudioProcessorEditor::lookForRoomLinkOnClipboard()
{
    // In a group already (its server lost for a while too): the pasteboard is left alone.
    if (wasConnectedInGroup())
        return;

    // A link the system handed over is being joined: the copy of a room link on the pasteboard
    // is taken away, so that the same link is not offered a second time.
    if (joinQuestionOpen)
    {
        if (connectView->clipboardHoldsRoomLink())
        {
            juce::SystemClipboard::copyTextToClipboard ({});
            // The framework only queues the change of the clipboard's owner; asking the X
            // server about the clipboard sends it now, so that a paste in another program
            // finds the empty text even before this window sees another event.
            juce::SystemClipboard::getTextFromClipboard();
        }
        return;
    }

    if (! connectView->attemptToPasteConnectionFromClipboard())
        return;

    linkPastedAtMs = juce::jmax ((juce::uint32) 1, millisecondCounter());

    connectView->toFront (true);
    connectView->updateState();
    connectView->setVisible (true);

    // The tab bar takes the keyboard focus; the private group's tab shows the pasted room.
    auto& tabs = connectView->getTabs();
    auto& bar = tabs.getTabbedButtonBar();
    if (auto* current = bar.getTabButton (bar.getCurrentTabIndex()))
    {
        current->setWantsKeyboardFocus (true);
        if (current->isShowing())
            current->grabKeyboardFocus();
    }
    tabs.setCurrentTabIndex (tabs.getNumTabs() >= 2 ? 1 : 0);

    connectView->updateServerFieldsFromConnectionInfo();

    // The public-group status line takes the note too but stays as hidden as the panel keeps it.
    const auto note = TRANS ("Filled in Group information from clipboard! Press 'Connect to Group' to join...");
    auto& serverStatus = connectView->getServerStatusLabel();
    serverStatus.setText (note, juce::dontSendNotification);
    connectView->getPublicStatusLabel().setText (note, juce::dontSendNotification);
    serverStatus.setVisible (true);
    connectView->getServerInfoLabel().setVisible (false);
}
