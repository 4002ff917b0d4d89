// ConnectViewBase: what the main window uses of the connect panel and of the suggest-new-group
// view: the panel's listener, its connect flow, form refresh, public groups, share and room
// links, its tabs, status labels (the public-group status label is kept hidden) and text
// fields, and whether it started a connection. The connection views implement it; until they
// exist, the window gets an inert placeholder from its neighbour factory.
//
// Threads: message thread only.
#pragma once

#include "OvoServerConnectionInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ConnectViewBase : public juce::Component
{
public:
    ConnectViewBase() = default;
    ~ConnectViewBase() override = default;

    /** Told when the connections change; the main window listens. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void connectionsChanged (ConnectViewBase*) {}
    };

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The view that suggests a new group to chosen peers (260 x 360). */
    class SuggestNewGroupViewBase : public juce::Component
    {
    public:
        /** Called 500 ms after the suggestion went out: group name, password, public flag. */
        std::function<void (const juce::String&, const juce::String&, bool)> connectToGroup;
        /** Makes the per-peer toggles from the engine's peers. */
        virtual void updatePeerRows (bool forceRebuild) = 0;
    };

    /** Set when a connection passed its checks; the main window reads and clears it when the
        group is joined. */
    bool connectionStarted = false;

    /** Checks the entries (group name unless allowed empty, user name, server address),
        showing the first failure at its field; else disconnects and connects 100 ms later. */
    virtual void connectWithInfo (const OvoServerConnectionInfo& info, bool allowEmptyGroup) = 0;
    /** The form's fields from the shared connection info. */
    virtual void updateServerFieldsFromConnectionInfo() = 0;
    /** Labels, buttons and local address from the engine. */
    virtual void updateState() = 0;
    /** The public-group rows from the engine's list. */
    virtual void updatePublicGroups() = 0;
    /** Puts the group's share link (onlyLink) or message on the pasteboard; false when there
        is no server host or group name. */
    virtual bool copyInfoToClipboard (bool onlyLink, juce::String* messageText = nullptr) = 0;
    /** Whether the pasteboard holds a valid room link; changes nothing. */
    virtual bool clipboardHoldsRoomLink() = 0;
    /** A room link from the pasteboard into the shared connection info; false when none. */
    virtual bool attemptToPasteConnectionFromClipboard() = 0;
    /** Accepts a share or room link for the default connection server into the shared
        connection info (group name and password, not public, default host and port); false,
        with the info unchanged, for any other link. */
    virtual bool handleVelorinURL (const juce::URL& url) = 0;

    /** The "RECENTS" and "PRIVATE GROUP" tabs. */
    virtual juce::TabbedComponent& getTabs() = 0;
    /** "servstat", "pubsrvinfo" (kept hidden) and "servinfo". */
    virtual juce::Label& getServerStatusLabel() = 0;
    virtual juce::Label& getPublicStatusLabel() = 0;
    virtual juce::Label& getServerInfoLabel() = 0;
    /** "grouppass": the window colours it after a failed join. */
    virtual juce::TextEditor& getGroupPasswordEditor() = 0;
    /** The panel's text fields, which the window compares with the focused component. */
    virtual juce::Array<juce::TextEditor*> getTextFields() = 0;

protected:
    void callListeners (const std::function<void (Listener&)>& call) { listeners.call (call); }

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectViewBase)
};
