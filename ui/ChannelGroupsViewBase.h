// ChannelGroupsViewBase: what the main window and the peer rows use of a channel-strips view
// (the input mixer, or one peer's strips): its listener, its width class and content size, its
// device-manager hook, and the set-up and refresh operations. The channel strips implement it;
// until they exist, the window gets an inert placeholder from its neighbour factory.
//
// Threads: message thread only.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ChannelGroupsViewBase : public juce::Component
{
public:
    ChannelGroupsViewBase() = default;
    ~ChannelGroupsViewBase() override = default;

    /** Told of layout changes and name clicks; the main window listens for the first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void channelLayoutChanged (ChannelGroupsViewBase*) {}
        virtual void nameLabelClicked (ChannelGroupsViewBase*) {}
    };

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Narrow layout of the strips; the owner sets it before asking for a layout. */
    bool narrowMode = false;
    /** The size the strips need, as the last layout computed it. */
    int contentWidth = 0;
    int contentHeight = 0;
    /** The device manager whose channel names the strips show; empty in the plug-in. */
    std::function<juce::AudioDeviceManager*()> deviceManagerHook;

    /** Peer mode for the given peer (false: the input mixer). */
    virtual void setPeerMode (bool peerMode, int peerIndex) = 0;
    /** Makes the strips again from the engine; notify tells the listeners. */
    virtual void rebuildChannelViews (bool notify) = 0;
    /** Refreshes the strips' texts and values from the engine in place. */
    virtual void updateChannelViews() = 0;
    /** The layout of the current width class (input mode or peer mode). */
    virtual void updateLayoutForInput (bool notify) = 0;
    virtual void updateLayoutForRemotePeer (bool notify) = 0;
    /** Meters at 8 Hz when active, stopped otherwise. */
    virtual void setMetersActive (bool active) = 0;
    /** Every meter's clip indicators off and held peaks back to -100 dB. */
    virtual void clearClipIndicators() = 0;
    /** All monitoring delays on when none is, else all off. */
    virtual void toggleAllMonitorDelay() = 0;
    /** Calls the function for every slider of every strip. */
    virtual void applyToAllSliders (const std::function<void (juce::Slider*)>& apply) = 0;

protected:
    void callListeners (const std::function<void (Listener&)>& call) { listeners.call (call); }

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupsViewBase)
};
