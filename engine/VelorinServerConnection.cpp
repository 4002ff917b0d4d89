// VelorinAudioProcessor: the connection to a connection server. Connecting, disconnecting and
// reconnecting, groups and public groups, the recent connections, and the handling of the
// connection client's events (peers joining and leaving, listener calls).
//
// Threads: the operations run on the message thread (views, the reconnect timer); the events
// are handled on "VelorinEventThread", which calls the listeners; the recents and the group
// state are guarded by their own mutexes.
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"

#include <cstring>

namespace
{
// Text fields in the client's events may be null. A null becomes an empty string here, so the
// handlers below can pass the result to listeners without a check of their own.
juce::String textOf (const char* s) { return s != nullptr ? juce::String::fromUTF8 (s) : juce::String(); }
// Wall-clock milliseconds, for values that are compared across program runs, such as the timestamp
// of a recent connection. The time since connecting uses JUCE's high-resolution counter instead,
// which has no meaning after a restart.
juce::int64 nowMs1970() { return juce::Time::currentTimeMillis(); }
} // namespace

//==============================================================================

bool VelorinAudioProcessor::connectToServer (const juce::String& host, int port, const juce::String& userName,
                                             const juce::String& password)
{
    // The return value only says whether the attempt was started. Success or failure arrives later
    // as ovonet_event_connect, and that handler sets connectedToServer. Without a client nothing
    // is touched and the result is false.
    if (ovoClient == nullptr)
        return false;
    // During a reconnection after a server loss the peers keep streaming to each other.
    if (! reconnectingAfterLoss.load())
        removeAllRemotePeers();

    // The three endpoint fields change together, so the new host and port are not left beside a
    // peeraddr that was set for the former target.
    serverEndpoint->ipaddr = host;
    serverEndpoint->port = port;
    serverEndpoint->peeraddr.reset();
    {
        // The name is written under the same mutex that getCurrentUsername() takes, because a
        // juce::String must not be copied in one thread while another assigns it. The braces end
        // the lock before the client is called.
        const std::lock_guard<std::mutex> lock (currentGroupLock);
        currentUsername = userName;
    }
    const bool started = ovoClient->connect (host.toRawUTF8(), port, userName.toRawUTF8(), password.toRawUTF8()) == 1;
    wakeNetworkThreads();   // asleep while nothing was connected: the attempt keeps them on time
    return started;
}

// Ends the session on request. The timer and both reconnect flags go first, so that no tick can
// begin a new attempt while the connection is being closed. The peers are removed before the group
// mutex is taken, and that mutex is released before the public group list is locked, so this
// method holds at most one of the two at a time.
void VelorinAudioProcessor::disconnectFromServer()
{
    if (ovoClient == nullptr)
        return;
    serverReconnectTimer.stopTimer();
    pendingReconnectJoin = false;
    reconnectingAfterLoss = false;
    ovoClient->disconnect();
    removeAllRemotePeers();
    {
        const std::lock_guard<std::mutex> lock (currentGroupLock);
        connectedToServer = false;
        serverConnectTimestamp = 0.0;
        currentJoinedGroup = {};
    }
    const std::lock_guard<std::mutex> lock (publicGroupLock);
    publicGroupInfos.clear();
}

// Starts a connection to entry 0 of the recents, which is the newest because
// addRecentServerConnectionInfo() sorts by falling timestamp. An empty list, or an entry without
// host or user name, ends the attempt before any flag is set. The group is not joined here: the
// connect event does that once the server has answered.
void VelorinAudioProcessor::reconnectToMostRecent()
{
    OvoServerConnectionInfo newest;
    {
        const std::lock_guard<std::mutex> lock (recentsLock);
        if (recentConnectionInfos.isEmpty())
            return;
        newest = recentConnectionInfos.getReference (0);
        if (newest.serverHost.isEmpty() || newest.userName.isEmpty())
            return;
        // Kept under recentsLock for the event thread, which reads it under the same lock to learn
        // which group to join. A copy is needed because the list itself may be sorted or cleared
        // before the answer arrives.
        reconnectInfo = newest;
    }
    // Set before connecting, since the connect event comes in on another thread and may be handled
    // before connectToServer() returns. Set afterwards, the flag could miss that event and the
    // group would not be joined.
    pendingReconnectJoin = true;
    connectToServer (newest.serverHost, newest.serverPort, newest.userName, newest.userPassword);
}

// Runs once a second after a lost connection and has three cases. When connected, it ends the
// recovery and stops itself. When an attempt is still waiting for its event
// (pendingReconnectJoin), it does nothing, so attempts do not pile up. Otherwise it starts the
// next one.
void VelorinAudioProcessor::ServerReconnectTimer::timerCallback()
{
    if (engine.ovoClient != nullptr && engine.connectedToServer.load())
    {
        engine.reconnectingAfterLoss = false;
        stopTimer();
    }
    else if (! engine.pendingReconnectJoin.load())
    {
        engine.reconnectToMostRecent();
    }
}

bool VelorinAudioProcessor::isConnectedToServer() const noexcept
{
    return ovoClient != nullptr && connectedToServer.load();
}

juce::String VelorinAudioProcessor::getCurrentJoinedGroup() const
{
    // The lock covers the copy into the return value, so the caller gets a string of its own that
    // later group events cannot change.
    const std::lock_guard<std::mutex> lock (currentGroupLock);
    return currentJoinedGroup;
}

juce::String VelorinAudioProcessor::getCurrentUsername() const
{
    const std::lock_guard<std::mutex> lock (currentGroupLock);
    return currentUsername;
}

void VelorinAudioProcessor::setCurrentUsername (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (currentGroupLock);
    currentUsername = name;
}

// Only sends the request. currentJoinedGroup changes when ovonet_event_group_join reports success,
// so getCurrentJoinedGroup() still gives the former value right after this call.
void VelorinAudioProcessor::joinServerGroup (const juce::String& group, const juce::String& password, bool isPublic)
{
    if (ovoClient != nullptr)
        ovoClient->group_join (group.toRawUTF8(), password.toRawUTF8(), isPublic);
}

void VelorinAudioProcessor::leaveServerGroup (const juce::String& group)
{
    if (ovoClient == nullptr)
        return;
    ovoClient->group_leave (group.toRawUTF8());
    const std::lock_guard<std::mutex> lock (currentGroupLock);
    // Cleared at once, without waiting for the leave event. A connection lost in between then
    // finds no current group, and the disconnect handler does not start the reconnect timer.
    // Leaving some other group keeps the current one.
    if (currentJoinedGroup == group)
        currentJoinedGroup = {};
}

void VelorinAudioProcessor::setWatchPublicGroups (bool watch)
{
    if (ovoClient == nullptr)
        return;
    watchPublicGroups = watch;
    ovoClient->group_watch_public (watch);
    // The list is emptied both when watching begins and when it ends. Entries are put back one by
    // one by the public group events.
    const std::lock_guard<std::mutex> lock (publicGroupLock);
    publicGroupInfos.clear();
}

void VelorinAudioProcessor::getPublicGroupInfos (juce::Array<OvoPublicGroupInfo>& out) const
{
    const std::lock_guard<std::mutex> lock (publicGroupLock);
    out.clearQuick();
    for (auto& entry : publicGroupInfos)
        out.add (entry.second);
}

//==============================================================================
// Recent connections

void VelorinAudioProcessor::addRecentServerConnectionInfo (const OvoServerConnectionInfo& info)
{
    // The passwords go to the credential store (under a key of the entry's own) when the
    // entry is first kept; the store is not reached while the list is locked.
    std::optional<OvoServerConnectionInfo> added;
    // Keys of the entries that fall off the end. They are collected under the lock and used after
    // it, when the entries themselves are gone.
    juce::StringArray dropped;
    {
        const std::lock_guard<std::mutex> lock (recentsLock);
        bool found = false;
        for (auto& entry : recentConnectionInfos)
            if (entry.sameTarget (info))
            {
                // A known target gets only the new timestamp. Its other fields, the credential key
                // among them, stay as they are, so no second key is made for the same entry.
                entry.timestamp = info.timestamp;
                found = true;
                break;
            }
        if (! found)
        {
            auto entry = info;
            // The key must exist before the entry is added, because storeCredentials() ignores an
            // entry without one and the saved state refers to the passwords by this key alone. An
            // entry that already brings a key keeps it.
            if (entry.credentialKey.isEmpty())
                entry.credentialKey = juce::Uuid().toString();
            recentConnectionInfos.add (entry);
            added = entry;
        }

        // Newest first: reconnectToMostRecent() relies on index 0 being the latest. The stable
        // sort leaves entries with equal timestamps in their present order.
        std::stable_sort (recentConnectionInfos.begin(), recentConnectionInfos.end(),
                          [] (const OvoServerConnectionInfo& a, const OvoServerConnectionInfo& b) { return a.timestamp > b.timestamp; });
        // The list is already sorted, so everything from index maxRecentConnections on is the
        // oldest part. One entry over the limit means exactly one key here. The keys have to be
        // read before removeRange() destroys their entries.
        for (int i = maxRecentConnections; i < recentConnectionInfos.size(); ++i)
            dropped.add (recentConnectionInfos.getReference (i).credentialKey);
        if (recentConnectionInfos.size() > maxRecentConnections)
            recentConnectionInfos.removeRange (maxRecentConnections, recentConnectionInfos.size() - maxRecentConnections);
    }
    // A new entry with an old timestamp can be sorted past the limit and dropped in the same call.
    // Its passwords are then not stored at all, since nothing would refer to them.
    if (added.has_value() && ! dropped.contains (added->credentialKey))
        storeCredentials (*added);
    for (const auto& key : dropped)
        forgetCredentials (key);
}

void VelorinAudioProcessor::getRecentServerConnectionInfos (juce::Array<OvoServerConnectionInfo>& out) const
{
    const std::lock_guard<std::mutex> lock (recentsLock);
    out = recentConnectionInfos;
}

void VelorinAudioProcessor::removeRecentServerConnectionInfo (int index)
{
    juce::String key;
    {
        const std::lock_guard<std::mutex> lock (recentsLock);
        // The index comes from a caller who read the list earlier, and the list may have become
        // shorter since. An index outside the present range is ignored.
        if (index < 0 || index >= recentConnectionInfos.size())
            return;
        key = recentConnectionInfos.getReference (index).credentialKey;
        recentConnectionInfos.remove (index);
    }
    forgetCredentials (key);
}

void VelorinAudioProcessor::clearRecentServerConnectionInfos()
{
    // As in the single removal, the keys are copied under the lock and the credential store is
    // called after it is released, so a slow store does not hold up threads that want the list.
    juce::StringArray keys;
    {
        const std::lock_guard<std::mutex> lock (recentsLock);
        for (const auto& entry : recentConnectionInfos)
            keys.add (entry.credentialKey);
        recentConnectionInfos.clear();
    }
    for (const auto& key : keys)
        forgetCredentials (key);
}

//==============================================================================
// Client events (event thread)

int32_t VelorinAudioProcessor::gHandleClientEvents (void* context, const ovo_event** events, int32_t count)
{
    // The client calls back through a plain function pointer, so the engine is found through the
    // context it was given. A context without a processor drops the whole batch, and the return
    // value is 1 in that case too.
    if (auto* c = static_cast<EventContext*> (context); c != nullptr && c->processor != nullptr)
        c->processor->handleClientEvents (events, count);
    return 1;
}

void VelorinAudioProcessor::handleClientEvents (const ovo_event** events, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const ovo_event* ev = events[i];
        if (ev == nullptr)
            continue;
        // The type field decides which structure the event pointer really refers to, so each case
        // must cast to the structure that belongs to its own types. A new type added to the wrong
        // case would read foreign memory as event fields.
        switch (ev->type)
        {
            case ovonet_event_connect:
            {
                const auto& e = *reinterpret_cast<const ovonet_event*> (ev);
                const bool ok = e.result > 0;
                connectedToServer = ok;
                serverConnectTimestamp = ok ? juce::Time::getMillisecondCounterHiRes() : 0.0;
                // True only when the engine itself began the attempt through
                // reconnectToMostRecent(). A connection started by a view skips this block and has
                // to join its group by its own call.
                if (pendingReconnectJoin.load())
                {
                    OvoServerConnectionInfo info;
                    {
                        const std::lock_guard<std::mutex> lock (recentsLock);
                        info = reconnectInfo;
                    }
                    // An entry without a group name ends with the plain connection: no group is
                    // joined and its timestamp is not renewed.
                    if (ok && info.groupName.isNotEmpty() && ovoClient != nullptr)
                    {
                        // The engine adds the recent connection itself only after its own
                        // reconnection; otherwise the main window does on connect.
                        info.timestamp = nowMs1970();
                        addRecentServerConnectionInfo (info);
                        // Public group watching is turned off and its list emptied before the
                        // join, so entries gathered in an earlier session do not remain visible in
                        // the rejoined one.
                        watchPublicGroups = false;
                        ovoClient->group_watch_public (false);
                        {
                            const std::lock_guard<std::mutex> lock (publicGroupLock);
                            publicGroupInfos.clear();
                        }
                        ovoClient->group_join (info.groupName.toRawUTF8(), info.groupPassword.toRawUTF8(), info.groupIsPublic);
                    }
                    // Cleared after a failed attempt as well. The reconnect timer starts a new
                    // attempt only while this flag is false, so leaving it set would end the
                    // retries after the first failure.
                    pendingReconnectJoin = false;
                }
                // A success stops the timer here instead of at its next tick. After a failure the
                // timer keeps running and tries again.
                if (ok && serverReconnectTimer.isTimerRunning())
                {
                    serverReconnectTimer.stopTimer();
                    reconnectingAfterLoss = false;
                }
                const auto msg = textOf (e.errormsg);
                // Listeners are called last, after the state is updated, so a listener that asks
                // isConnectedToServer() gets the answer that fits the event.
                callClientListeners ([&] (ClientListener& l) { l.ovoClientConnected (this, ok, msg); });
                break;
            }
            case ovonet_event_disconnect:
            {
                const auto& e = *reinterpret_cast<const ovonet_event*> (ev);
                bool groupCurrent = false;
                {
                    const std::lock_guard<std::mutex> lock (currentGroupLock);
                    groupCurrent = currentJoinedGroup.isNotEmpty();
                }
                // A result of 0 is treated as a lost connection and a result above 0 as a
                // requested end. Losing the server while in a group, with the option on, starts
                // the timer; result 1 starts nothing and reports requested as true. The timer
                // check keeps a repeated event from restarting a running recovery.
                if (e.result == 0 && groupCurrent && reconnectServerLoss.load() && ! serverReconnectTimer.isTimerRunning())
                {
                    // Set before the timer starts: connectToServer() looks at this flag to decide
                    // whether the existing peers stay, and an attempt that found it false would
                    // remove them all.
                    reconnectingAfterLoss = true;
                    serverReconnectTimer.startTimer (1000);
                }
                pendingReconnectJoin = false;
                connectedToServer = false;
                serverConnectTimestamp = 0.0;
                const bool requested = e.result > 0;
                const auto msg = textOf (e.errormsg);
                callClientListeners ([&] (ClientListener& l) { l.ovoClientDisconnected (this, requested, msg); });
                break;
            }
            case ovonet_event_group_join:
            case ovonet_event_group_leave:
            {
                const auto& e = *reinterpret_cast<const ovonet_group_event*> (ev);
                const bool ok = e.result > 0;
                const auto group = textOf (e.group_name);
                const auto msg = textOf (e.errormsg);
                if (ev->type == ovonet_event_group_join)
                {
                    if (ok)
                    {
                        const std::lock_guard<std::mutex> lock (currentGroupLock);
                        currentJoinedGroup = group;
                        // The time is started anew on joining, so from here it counts from
                        // entering the group and no longer from the server connection.
                        serverConnectTimestamp = juce::Time::getMillisecondCounterHiRes();
                    }
                    callClientListeners ([&] (ClientListener& l) { l.ovoClientGroupJoined (this, ok, group, msg); });
                }
                else
                {
                    // A refused request to leave keeps both the group name and the peers. The
                    // listeners are told in either case, with ok giving the outcome.
                    if (ok)
                    {
                        {
                            const std::lock_guard<std::mutex> lock (currentGroupLock);
                            currentJoinedGroup = {};
                        }
                        // Not under the group mutex: the write side is never awaited while
                        // holding a lock that a reader might want.
                        removeAllRemotePeers();
                    }
                    callClientListeners ([&] (ClientListener& l) { l.ovoClientGroupLeft (this, ok, group, msg); });
                }
                break;
            }
            case ovonet_event_public_group_add:
            case ovonet_event_public_group_del:
            {
                const auto& e = *reinterpret_cast<const ovonet_group_event*> (ev);
                const auto group = textOf (e.group_name);
                const auto msg = textOf (e.errormsg);
                if (ev->type == ovonet_event_public_group_add)
                {
                    {
                        const std::lock_guard<std::mutex> lock (publicGroupLock);
                        // The lookup creates the entry on the first event for a group and finds it
                        // on later ones, so a repeated add event updates the count instead of
                        // making a duplicate. For these events the result field carries the number
                        // of active members.
                        auto& info = publicGroupInfos[group];
                        info.groupName = group;
                        info.activeCount = e.result;
                        info.timestamp = nowMs1970();
                    }
                    callClientListeners ([&] (ClientListener& l) { l.ovoClientPublicGroupModified (this, group, e.result, msg); });
                }
                else
                {
                    {
                        const std::lock_guard<std::mutex> lock (publicGroupLock);
                        publicGroupInfos.erase (group);
                    }
                    callClientListeners ([&] (ClientListener& l) { l.ovoClientPublicGroupDeleted (this, group, msg); });
                }
                break;
            }
            case ovonet_event_peer_pending:
            case ovonet_event_peer_timeout:
            {
                const auto& e = *reinterpret_cast<const ovonet_peer_event*> (ev);
                // For both peer types a result below 1 is dropped without telling the listeners.
                if (e.result < 1)
                    break;
                const auto group = textOf (e.group_name);
                const auto user = textOf (e.user_name);
                if (ev->type == ovonet_event_peer_pending)
                    callClientListeners ([&] (ClientListener& l) { l.ovoClientPeerPendingJoin (this, group, user); });
                else
                    callClientListeners ([&] (ClientListener& l) { l.ovoClientPeerJoinFailed (this, group, user); });
                break;
            }
            case ovonet_event_peer_join:
                handlePeerJoined (*reinterpret_cast<const ovonet_peer_event*> (ev));
                break;
            case ovonet_event_peer_leave:
                handlePeerLeft (*reinterpret_cast<const ovonet_peer_event*> (ev));
                break;
            default:
                break;
        }
    }
}

void VelorinAudioProcessor::handlePeerJoined (const ovonet_peer_event& e)
{
    // The address is read as a sockaddr below, so it must be present and at least as long as an
    // IPv4 address structure. Anything shorter would be read past its end.
    if (e.result < 1 || e.address == nullptr || e.address_length < (int32_t) sizeof (sockaddr_in))
        return;
    auto* endpoint = findOrAddRawEndpoint (static_cast<const sockaddr*> (e.address));
    if (endpoint == nullptr)
        return;   // no endpoint, no callback
    const auto group = textOf (e.group_name);
    const auto user = textOf (e.user_name);

    // This check comes before the peer is added, so a blocked address gets an endpoint but no
    // peer. The listeners hear of a blocked join in place of a normal one.
    if (isAddressBlocked (endpoint->ipaddr))
    {
        callClientListeners ([&] (ClientListener& l) { l.ovoClientPeerJoinBlocked (this, group, user, endpoint->ipaddr, endpoint->port); });
        // 400 ms later, on the message thread, the member learns that we block it. The
        // delayed work holds no endpoint pointer: it finds the endpoint again by address, in
        // the same network set-up, and only while the engine lives.
        std::weak_ptr<int> alive = lifeToken;
        const int generation = networkGeneration.load();
        const auto host = endpoint->ipaddr;
        const int port = endpoint->port;
        juce::Timer::callAfterDelay (400, [this, alive, generation, host, port] {
            // The order of the tests matters. networkGeneration and udpSocket are members, so they
            // may only be read once the life token has shown that the engine still exists; the
            // short-circuit of || guarantees this.
            if (alive.lock() == nullptr || networkGeneration.load() != generation || udpSocket == nullptr)
                return;
            sendBlockedInfoMessage (findOrAddEndpoint (host, port), true);
        });
        return;
    }

    doAddRemotePeerIfNecessary (endpoint, 0, user, group);

    {
        // The peer is found again under the read side: another thread may have removed it.
        const CoreReadLock read (coreLock);
        if (auto* peer = peerAtEndpoint (endpoint))
        {
            // A peer that joins while receiving is muted starts with receiving disallowed, so the
            // main mute holds for late arrivals too.
            peer->recvAllow = ! mainRecvMute.load();
            // Only a successful invitation marks the peer connected and starts the sending side.
            // If it fails, the peer stays in the list unconnected, and the listeners are still
            // told that it joined.
            if (inviteRemoteStream (*peer, 0))
            {
                peer->connected = true;
                if (peer->oursource != nullptr)
                {
                    const bool muted = mainSendMute.load();
                    peer->sendActive = ! muted;
                    // The sending source is stopped or started explicitly to agree with
                    // sendActive. With the main send mute on, sendActive is false and the source
                    // gets the stop option.
                    peer->oursource->set_option (muted ? ovo_option_stop : ovo_option_start, nullptr, 0);
                }
                updateRemotePeerUserFormat (-1, peer);
                sendRemotePeerInfoUpdate (-1, peer);
                sendBlockedInfoMessage (endpoint, false);
            }
        }
    }
    // Called after the read lock has ended, so a listener may use engine methods that need the
    // write side without waiting on its own thread.
    callClientListeners ([&] (ClientListener& l) { l.ovoClientPeerJoined (this, group, user); });
}

void VelorinAudioProcessor::handlePeerLeft (const ovonet_peer_event& e)
{
    if (e.result < 1 || e.address == nullptr || e.address_length < (int32_t) sizeof (sockaddr_in))
        return;
    auto* endpoint = findOrAddRawEndpoint (static_cast<const sockaddr*> (e.address));
    const auto group = textOf (e.group_name);
    const auto user = textOf (e.user_name);
    if (endpoint != nullptr)
    {
        // The peers are moved out of the engine first and destroyed afterwards by clear(), so
        // their destructors run outside the locks that guard the list. The listeners hear of the
        // departure even if no endpoint was found.
        auto taken = takeOutPeersWithEndpoint (endpoint);
        taken.clear();   // destroyed with no lock held
    }
    callClientListeners ([&] (ClientListener& l) { l.ovoClientPeerLeft (this, group, user); });
}

//==============================================================================
// Blocked addresses

void VelorinAudioProcessor::refreshBlockedAddresses()
{
    // The new list is built in a local array and only the final assignment is locked, so
    // isAddressBlocked(), which the join handler calls, waits as briefly as possible. Children of
    // a type other than Address are skipped.
    juce::StringArray list;
    const auto blocked = getGlobalState().getChildWithName ("BlockedAddresses");
    for (int i = 0; i < blocked.getNumChildren(); ++i)
    {
        const auto child = blocked.getChild (i);
        if (child.hasType ("Address"))
            list.add (child.getProperty ("value").toString());
    }
    const std::lock_guard<std::mutex> lock (blockedLock);
    blockedAddresses = list;
}

bool VelorinAudioProcessor::isAddressBlocked (const juce::String& address) const
{
    const std::lock_guard<std::mutex> lock (blockedLock);
    return blockedAddresses.contains (address);
}

