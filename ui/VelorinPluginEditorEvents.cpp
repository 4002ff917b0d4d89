// The main window's handling of the engine's events: the listener callbacks queue them on the
// engine's threads, handleAsyncUpdate acts on them on the message thread.
//
// Threads: the listener overrides run on the engine's event and receive threads with the
// engine's listener list locked. They take clientEventLock only to append one record, trigger
// the asynchronous update after releasing it, and never wait for the message thread. Everything
// else here runs on the message thread.
#include "VelorinPluginEditor.h"

#include <limits>
#include <optional>

namespace
{
using Event = VelorinAudioProcessorEditor::ClientEvent;

Event makeEvent (Event::Type type, bool success, const juce::String& message = {}, const juce::String& user = {},
                 const juce::String& group = {}, float value = 0.0f)
{
    Event e;
    e.type = type;
    e.success = success;
    e.message = message;
    e.user = user;
    e.group = group;
    e.value = value;
    return e;
}

/** The number at the start of the text as the C library's atoi reads it (leading white space,
    a sign, then digits up to the first other character); 0 without digits. A number that does
    not fit in 32 bits gives nothing. */
std::optional<int> leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        n = n * 10 + (juce::int64) (*p - '0');
        if (n > (juce::int64) std::numeric_limits<int>::max() + 1)
            return std::nullopt;
    }

    n = negative ? -n : n;
    if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        return std::nullopt;
    return (int) n;
}
} // namespace

//==============================================================================
// Queueing: one record per callback, appended under clientEventLock alone.

void VelorinAudioProcessorEditor::queueClientEvent (ClientEvent&& event)
{
    {
        const juce::ScopedLock hold (clientEventLock);
        clientEvents.add (std::move (event));
    }
    triggerAsyncUpdate();
}

void VelorinAudioProcessorEditor::ovoClientConnected (VelorinAudioProcessor*, bool success, const juce::String& message)
{
    queueClientEvent (makeEvent (ClientEvent::Connected, success, message));
}

void VelorinAudioProcessorEditor::ovoClientDisconnected (VelorinAudioProcessor*, bool success, const juce::String& message)
{
    // Whether the engine reconnects, read now: by the time the message thread looks, it may
    // be back already.
    queueClientEvent (makeEvent (ClientEvent::Disconnected, success, message, {}, {},
                                 processor.isReconnectingAfterServerLoss() ? 1.0f : 0.0f));
}

void VelorinAudioProcessorEditor::ovoClientLoginResult (VelorinAudioProcessor*, bool success, const juce::String& message)
{
    queueClientEvent (makeEvent (ClientEvent::LoginResult, success, message));
}

void VelorinAudioProcessorEditor::ovoClientGroupJoined (VelorinAudioProcessor*, bool success, const juce::String& group,
                                                        const juce::String& message)
{
    queueClientEvent (makeEvent (ClientEvent::GroupJoined, success, message, {}, group));
}

void VelorinAudioProcessorEditor::ovoClientGroupLeft (VelorinAudioProcessor*, bool success, const juce::String& group,
                                                      const juce::String& message)
{
    queueClientEvent (makeEvent (ClientEvent::GroupLeft, success, message, {}, group));
}

void VelorinAudioProcessorEditor::ovoClientPublicGroupModified (VelorinAudioProcessor*, const juce::String& group, int,
                                                                const juce::String& message)
{
    queueClientEvent (makeEvent (ClientEvent::PublicGroupModified, true, message, {}, group));
}

void VelorinAudioProcessorEditor::ovoClientPublicGroupDeleted (VelorinAudioProcessor*, const juce::String& group,
                                                               const juce::String& message)
{
    queueClientEvent (makeEvent (ClientEvent::PublicGroupDeleted, true, message, {}, group));
}

void VelorinAudioProcessorEditor::ovoClientPeerPendingJoin (VelorinAudioProcessor*, const juce::String& group,
                                                            const juce::String& user)
{
    queueClientEvent (makeEvent (ClientEvent::PeerPendingJoin, true, {}, user, group));
}

void VelorinAudioProcessorEditor::ovoClientPeerJoined (VelorinAudioProcessor*, const juce::String& group, const juce::String& user)
{
    queueClientEvent (makeEvent (ClientEvent::PeerJoined, true, {}, user, group));
}

void VelorinAudioProcessorEditor::ovoClientPeerJoinFailed (VelorinAudioProcessor*, const juce::String& group,
                                                           const juce::String& user)
{
    queueClientEvent (makeEvent (ClientEvent::PeerJoinFailed, true, {}, user, group));
}

void VelorinAudioProcessorEditor::ovoClientPeerJoinBlocked (VelorinAudioProcessor*, const juce::String& group,
                                                            const juce::String& user, const juce::String& address, int port)
{
    queueClientEvent (makeEvent (ClientEvent::PeerJoinBlocked, true, address, user, group, (float) port));
}

void VelorinAudioProcessorEditor::ovoClientPeerLeft (VelorinAudioProcessor*, const juce::String& group, const juce::String& user)
{
    queueClientEvent (makeEvent (ClientEvent::PeerLeft, true, {}, user, group));
}

void VelorinAudioProcessorEditor::ovoClientError (VelorinAudioProcessor*, const juce::String& message)
{
    queueClientEvent (makeEvent (ClientEvent::Error, true, message));
}

void VelorinAudioProcessorEditor::ovoClientPeerChangedState (VelorinAudioProcessor*, const juce::String& message)
{
    queueClientEvent (makeEvent (ClientEvent::PeerChangedState, true, message));
}

void VelorinAudioProcessorEditor::vlChatEventReceived (VelorinAudioProcessor*, const VLChatEvent&)
{
    // The record is in the engine's chat list already: the chat panel renders it from there.
    chatEventPending.exchange (true);
    triggerAsyncUpdate();
}

void VelorinAudioProcessorEditor::peerRequestedLatencyMatch (VelorinAudioProcessor*, const juce::String& user, float latencyMs)
{
    queueClientEvent (makeEvent (ClientEvent::LatencyMatchRequest, true, user, {}, {}, latencyMs));
}

void VelorinAudioProcessorEditor::peerBlockedInfoChanged (VelorinAudioProcessor*, const juce::String& user, bool blocked)
{
    queueClientEvent (makeEvent (ClientEvent::BlockedInfoChanged, true, user, {}, {}, blocked ? 1.0f : 0.0f));
}

void VelorinAudioProcessorEditor::peerSuggestedNewGroup (VelorinAudioProcessor*, const juce::String& user,
                                                         const juce::String& group, const juce::String& groupPassword,
                                                         bool isPublic, const juce::StringArray& others)
{
    auto event = makeEvent (ClientEvent::SuggestedNewGroup, isPublic, groupPassword, user, group);
    event.others = others;
    queueClientEvent (std::move (event));
}

//==============================================================================
// Draining, on the message thread.

void VelorinAudioProcessorEditor::handleAsyncUpdate()
{
    // The queue's storage stays with the queue: a burst does not allocate it again.
    juce::Array<ClientEvent> events;
    {
        const juce::ScopedLock hold (clientEventLock);
        events.addArray (clientEvents);
        clientEvents.clearQuick();
    }

    for (const auto& event : events)
        handleClientEvent (event);

    // A chat event that arrives after this test leaves the flag set for the next run.
    bool expected = true;
    if (chatEventPending.compare_exchange_strong (expected, false))
        chatView->refreshMessages();

    if (trimResultReady)
    {
        // The trimmed file takes the place of the one it came from.
        trimResultReady = false;
        loadAudioFromURL (currentFileUrl);
    }

    // Followed parameters changed (on any thread): one refresh for however many changes came.
    if (parameterRefreshPending.exchange (false))
        refreshPeers();
}

void VelorinAudioProcessorEditor::handleClientEvent (const ClientEvent& event)
{
    switch (event.type)
    {
        case ClientEvent::Connected:            handleConnected (event); break;
        case ClientEvent::Disconnected:
            // The server went while in a group: said once, in the status and the chat, while
            // the engine gets back to it (the peers play on).
            if (event.value > 0.0f && ! serverLinkLost)
            {
                serverLinkLost = true;
                const auto text = TRANS ("Lost the connection to the server, reconnecting...");
                addStatusChatLine (processor.getCurrentJoinedGroup(), {}, text);
                showConnectionStatus (text);
            }
            peersView->pendingUsers.clear();
            refreshPeers();
            updateState (true);
            break;
        case ClientEvent::GroupJoined:          handleGroupJoined (event); break;
        case ClientEvent::GroupLeft:
        {
            const auto text = event.success ? TRANS ("Left Group: ") + event.group
                                            : TRANS ("Failed to leave group: ") + event.message;
            addStatusChatLine (event.group, {}, text);
            peersView->pendingUsers.clear();
            refreshPeers();
            updateState (true);
            updateLayout();
            resized();
            break;
        }
        case ClientEvent::PeerJoined:
        {
            if (! currentConnectionInfo.groupIsPublic)
                addStatusChatLine (event.group, event.user, event.user + TRANS (" - joined group"));

            // The rows follow once the engine has set the peer up (joins close together are
            // refreshed once, after the last).
            startTimer (timerIdPeerJoinRefresh, peerJoinRefreshDelayMs);
            break;
        }
        case ClientEvent::PeerLeft:
            if (! currentConnectionInfo.groupIsPublic)
                addStatusChatLine (event.group, event.user, event.user + TRANS (" - left group"));
            peersView->pendingUsers.erase (event.user);
            refreshPeers();
            break;
        case ClientEvent::PeerChangedState:
        case ClientEvent::BlockedInfoChanged:
            refreshPeers();
            break;
        case ClientEvent::PeerPendingJoin:      handlePeerPendingJoin (event); break;
        case ClientEvent::PeerJoinFailed:
        case ClientEvent::PeerJoinBlocked:
        {
            const auto found = peersView->pendingUsers.find (event.user);
            if (found == peersView->pendingUsers.end())
                break;
            auto& info = found->second;
            info.failed = true;
            if (event.type == ClientEvent::PeerJoinBlocked)
            {
                info.blocked = true;
                info.address = event.message;
                info.port = juce::roundToInt (event.value);
            }
            peersView->updatePeerViews (-1);
            break;
        }
        case ClientEvent::PublicGroupModified:
        case ClientEvent::PublicGroupDeleted:
            connectView->updatePublicGroups();
            break;
        case ClientEvent::LatencyMatchRequest:
            showLatencyMatchPrompt (event.message, event.value);
            break;
        case ClientEvent::SuggestedNewGroup:
            showSuggestedGroupPrompt (event.user, event.group, event.message, event.success, event.others);
            break;
        case ClientEvent::LoginResult:
        case ClientEvent::Error:
        default:
            break;
    }
}

void VelorinAudioProcessorEditor::handleConnected (const ClientEvent& event)
{
    juce::String status;

    // The attempts to get back to a lost server that fail change nothing: the window has said
    // that it reconnects.
    if (! event.success && serverLinkLost && processor.isReconnectingAfterServerLoss())
    {
        updateState (false);
        return;
    }

    if (event.success && serverLinkLost)
    {
        // Back: said once, as the loss was.
        serverLinkLost = false;
        accessDeniedRetries = 0;
        status = TRANS ("Reconnected to the server");
        addStatusChatLine (processor.getCurrentJoinedGroup(), {}, status);
    }
    else if (event.success)
    {
        accessDeniedRetries = 0;
        status = TRANS ("Connected to server");
    }
    else if (event.message.contains ("access denied") && accessDeniedRetries < maxAccessDeniedRetries)
    {
        // The server refuses the name: the next one, and a new attempt (which may leave the
        // group empty). A run of refusals ends after maxAccessDeniedRetries, shown as a failure.
        ++accessDeniedRetries;
        currentConnectionInfo.userName = generateNewUsername (currentConnectionInfo);
        connectView->connectWithInfo (currentConnectionInfo, true);
        return;
    }
    else
    {
        status = TRANS ("Connect failed: ") + event.message;
    }

    const auto joinedGroup = processor.getCurrentJoinedGroup();

    if (joinedGroup.isNotEmpty())
    {
        currentConnectionInfo.groupName = joinedGroup;
        currentConnectionInfo.userName = processor.getCurrentUsername();
    }
    else if (event.success)
    {
        if (currentConnectionInfo.groupName.isNotEmpty())
        {
            currentConnectionInfo.timestamp = juce::Time::currentTimeMillis();
            processor.addRecentServerConnectionInfo (currentConnectionInfo);
            processor.setWatchPublicGroups (false);
            processor.joinServerGroup (currentConnectionInfo.groupName, currentConnectionInfo.groupPassword,
                                       currentConnectionInfo.groupIsPublic);
        }
        else
        {
            processor.setWatchPublicGroups (true);
            connectView->updatePublicGroups();
        }
        connectView->updateServerFieldsFromConnectionInfo();
    }
    else
    {
        // The private-group tab, where the entries that failed can be corrected; its
        // neighbour tab stays as it is.
        auto& tabs = connectView->getTabs();
        const int target = tabs.getNumTabs() >= 2 ? 1 : 0;
        const int current = tabs.getCurrentTabIndex();
        if (current != target && current != target + 1)
            tabs.setCurrentTabIndex (target);
    }

    showConnectionStatus (status);
}

void VelorinAudioProcessorEditor::handleGroupJoined (const ClientEvent& event)
{
    if (! event.success)
    {
        juce::String status;
        if (processor.getCurrentJoinedGroup().isEmpty())
        {
            status = TRANS ("Failed to join group: ") + event.message;
            auto& password = connectView->getGroupPasswordEditor();
            password.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff880000));
            password.repaint();
            addStatusChatLine (event.group, {}, status);
            processor.disconnectFromServer();
        }
        showConnectionStatus (status);
        return;
    }

    const auto status = TRANS ("Joined Group: ") + event.group;
    connectView->setVisible (false);
    addStatusChatLine (event.group, {}, status);

    if (runsAsApplication())
    {
        const bool requested = connectView->connectionStarted;
        connectView->connectionStarted = false;
        guidedSetup->qvnSpeakersAtJoin (*this, requested);

        if (requested && getAppSettingHook)
            muteTrackRowsMadeBySetup();

        if (saveAppStateHook)
            saveAppStateHook();
    }

    updateLayout();
    resized();
    mainMessageLabel->setWantsKeyboardFocus (true);
    if (mainMessageLabel->isShowing())
        mainMessageLabel->grabKeyboardFocus();

    showConnectionStatus (status);
}

void VelorinAudioProcessorEditor::muteTrackRowsMadeBySetup()
{
    // Only while the input rows are still those the guided setup made.
    const auto rowsMade = getAppSettingHook ("qvnRowsMade");
    if (rowsMade.isEmpty() || rowsMade != guidedSetup->rowsFingerprint (processor))
        return;

    bool mutedAny = false;
    const int rows = juce::jmin (processor.getInputGroupCount(), 64);
    for (int i = 0; i < rows; ++i)
    {
        if (processor.getInputGroupName (i) == "Track" && ! processor.getInputGroupMuted (i))
        {
            processor.setInputGroupMuted (i, true);
            mutedAny = true;
        }
    }

    if (mutedAny)
    {
        inputMixerView->rebuildChannelViews (true);
        updateState (true);
    }
}

void VelorinAudioProcessorEditor::handlePeerPendingJoin (const ClientEvent& event)
{
    auto& pending = peersView->pendingUsers;

    // The list is fed from the network: a new user beyond the bound is not taken in, while a
    // user already there still gets a fresh entry.
    if (pending.find (event.user) == pending.end() && (int) pending.size() >= maxPendingUsers)
        return;

    PeersContainerViewBase::PendingUserInfo info;
    info.group = event.group;
    info.user = event.user;
    pending[event.user] = info;
    peersView->rebuildPeerViews();
}

//==============================================================================
// Shared steps.

void VelorinAudioProcessorEditor::refreshPeers()
{
    if (peersView != nullptr)
    {
        peersView->rebuildPeerViews();
        updateLayout();
        resized();
        refreshPatchbayGrid (true);
    }
    updateState (false);
}

void VelorinAudioProcessorEditor::addStatusChatLine (const juce::String& group, const juce::String& from,
                                                     const juce::String& text)
{
    VLChatEvent line;
    line.type = VLChatEvent::localStatus;
    line.group = group;
    line.from = from;
    line.message = text;
    processor.addChatEvent (line);
    chatView->refreshMessages();
}

void VelorinAudioProcessorEditor::showConnectionStatus (const juce::String& text)
{
    auto& serverStatus = connectView->getServerStatusLabel();
    auto& publicStatus = connectView->getPublicStatusLabel();
    // The public-group status label takes the text too but stays as hidden as the panel keeps it.
    serverStatus.setText (text, juce::dontSendNotification);
    publicStatus.setText (text, juce::dontSendNotification);
    connectView->getServerInfoLabel().setVisible (false);
    serverStatus.setVisible (true);
    updateState (true);
}

juce::String VelorinAudioProcessorEditor::generateNewUsername (const OvoServerConnectionInfo& info)
{
    const auto& name = info.userName;
    const int space = name.lastIndexOfChar (' ');

    if (space < 0)
        return (name + " 2").trim();

    const auto n = leadingInteger (name.substring (space + 1));
    if (! n.has_value() || *n <= 0)
        return (name + " 2").trim();

    return (name.substring (0, space) + " " + juce::String ((juce::int64) *n + 1)).trim();
}

//==============================================================================
// The child views' callbacks.

void VelorinAudioProcessorEditor::connectionsChanged (ConnectViewBase*)
{
    updateState (false);
}

void VelorinAudioProcessorEditor::channelLayoutChanged (ChannelGroupsViewBase*)
{
    const int mode = processor.getSendChannelsMode();
    sendChannelsChoice->setSelectedId (mode);
    inputMeter->setFixedNumChannels (mode > 0 ? mode : processor.getAutoSendChannelCount());
    updateLayout();
    resized();
}

void VelorinAudioProcessorEditor::internalSizesChanged (PeersContainerViewBase*)
{
    resized();
}
