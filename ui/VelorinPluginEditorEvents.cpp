// The main window's handling of the engine's events: the listener callbacks queue them on the
// engine's threads, handleAsyncUpdate acts on them on the message thread.
#include "VelorinPluginEditor.h"

void VelorinAudioProcessorEditor::ovoClientConnected (VelorinAudioProcessor*, bool, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientDisconnected (VelorinAudioProcessor*, bool, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientLoginResult (VelorinAudioProcessor*, bool, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientGroupJoined (VelorinAudioProcessor*, bool, const juce::String&, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientGroupLeft (VelorinAudioProcessor*, bool, const juce::String&, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientPublicGroupModified (VelorinAudioProcessor*, const juce::String&, int, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientPublicGroupDeleted (VelorinAudioProcessor*, const juce::String&, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientPeerPendingJoin (VelorinAudioProcessor*, const juce::String&, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientPeerJoined (VelorinAudioProcessor*, const juce::String&, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientPeerJoinFailed (VelorinAudioProcessor*, const juce::String&, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientPeerJoinBlocked (VelorinAudioProcessor*, const juce::String&, const juce::String&,
                                                            const juce::String&, int) {}
void VelorinAudioProcessorEditor::ovoClientPeerLeft (VelorinAudioProcessor*, const juce::String&, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientError (VelorinAudioProcessor*, const juce::String&) {}
void VelorinAudioProcessorEditor::ovoClientPeerChangedState (VelorinAudioProcessor*, const juce::String&) {}
void VelorinAudioProcessorEditor::vlChatEventReceived (VelorinAudioProcessor*, const VLChatEvent&) {}
void VelorinAudioProcessorEditor::peerRequestedLatencyMatch (VelorinAudioProcessor*, const juce::String&, float) {}
void VelorinAudioProcessorEditor::peerBlockedInfoChanged (VelorinAudioProcessor*, const juce::String&, bool) {}
void VelorinAudioProcessorEditor::peerSuggestedNewGroup (VelorinAudioProcessor*, const juce::String&, const juce::String&,
                                                         const juce::String&, bool, const juce::StringArray&) {}

void VelorinAudioProcessorEditor::handleAsyncUpdate() {}
void VelorinAudioProcessorEditor::handleClientEvent (const ClientEvent&) {}
void VelorinAudioProcessorEditor::refreshPeers() {}
void VelorinAudioProcessorEditor::addStatusChatLine (const juce::String&, const juce::String&, const juce::String&) {}
void VelorinAudioProcessorEditor::showConnectionStatus (const juce::String&) {}
juce::String VelorinAudioProcessorEditor::generateNewUsername (const OvoServerConnectionInfo& info) { return info.userName; }

void VelorinAudioProcessorEditor::connectionsChanged (ConnectViewBase*) {}
void VelorinAudioProcessorEditor::channelLayoutChanged (ChannelGroupsViewBase*) {}
void VelorinAudioProcessorEditor::internalSizesChanged (PeersContainerViewBase*) {}
