// PeersContainerViewBase: what the main window uses of the peer list and of the latency-match
// view: the list's listener, width class and content size, the users being connected, its rows'
// meters and strips, its rebuild, refresh and layout; the latency-match view's measurement.
// The peer views implement it; until they exist, the window gets an inert placeholder from its
// neighbour factory.
//
// Threads: message thread only.
#pragma once

#include "ChannelGroupsViewBase.h"
#include "LevelMeter.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

class PeersContainerViewBase : public juce::Component
{
public:
    PeersContainerViewBase() = default;
    ~PeersContainerViewBase() override = default;

    /** Told when the rows' sizes change; the main window listens. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void internalSizesChanged (PeersContainerViewBase*) {}
    };

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** A user being connected, whose join failed, or who is blocked. */
    struct PendingUserInfo
    {
        juce::String group, user;
        bool failed = false;
        bool blocked = false;
        juce::String address;   ///< IP address text of a blocked user
        int port = 0;
    };

    /** The view opened from the peer list to match the group's latencies (260 x 300). */
    class LatencyMatchViewBase : public juce::Component
    {
    public:
        /** Asks every peer for its latency figures and polls for the answers. */
        virtual void startMeasurementRound() = 0;
    };

    /** Narrow layout of the rows; the main window sets it before calling updateLayout. */
    bool isNarrow = false;
    /** The rows' height and the narrowest width the list accepts, as the last layout set them. */
    int contentHeight = 2;
    int minimumWidth = 400;
    /** Users being connected, failed or blocked, by user name; written by the main window. */
    std::map<juce::String, PendingUserInfo> pendingUsers;
    /** The device manager whose channel names the rows' strips show; empty in the plug-in. */
    std::function<juce::AudioDeviceManager*()> deviceManagerHook;

    /** Makes the rows again from the engine's peers and the pending users. */
    virtual void rebuildPeerViews() = 0;
    /** Refreshes the row of one engine peer (-1: every row) and the pending rows. */
    virtual void updatePeerViews (int peerIndex) = 0;
    /** Lays the rows out for the width class and display mode; updates the content size. */
    virtual void updateLayout() = 0;
    /** 0 detailed, 1 minimal: every row expanded or minimal, rebuilt, listeners told. */
    virtual void setPeerDisplayMode (int mode) = 0;
    /** The peer rows (as many as the engine has peers after a rebuild). */
    virtual int getNumPeerRows() const = 0;
    /** A row's level meter and channel strips; null for an index out of range. */
    virtual foleys::LevelMeter* getPeerRowMeter (int rowIndex) = 0;
    virtual ChannelGroupsViewBase* getPeerRowChannelGroups (int rowIndex) = 0;

protected:
    void callListeners (const std::function<void (Listener&)>& call) { listeners.call (call); }

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeersContainerViewBase)
};
