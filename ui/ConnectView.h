// ConnectView: the connect panel. The user picks a recent connection, fills in a private group
// (connection server, displayed name, group name, group password) and connects to it, copies or
// pastes a share link, asks for a random group name, or opens a small panel from the menu that
// connects directly to another copy of the program by address. Works on the main window's
// current connection record, which it edits in place; never talks to the network itself (the
// engine does).
//
// Narrow (below 701 wide) the recents are the first of two tabs; wide they sit in a "RECENTS"
// box right of the one "PRIVATE GROUP" tab. The public groups the engine reports are kept in a
// list model that no page shows.
//
// Files: ConnectView.cpp (construction), ConnectViewFlow.cpp (connectWithInfo and its checks,
// "Connect to Group", Direct Connect, the menu, the field handlers, updateState, the form
// refresh, visibilityChanged), ConnectViewLayout.cpp (updateLayout, resized, the tabs'
// reaction), ConnectViewLinks.cpp (share and room links over the pasteboard, the pop tip),
// ConnectViewRecents.cpp (RecentsListModel, updateRecents).
//
// Threads: message thread only, the delayed connect included (timer delayedConnectTimerId).
// Owner: the main window.
#pragma once

#include "ConnectViewBase.h"
#include "GenericItemChooser.h"
#include "KeyboardFocusRing.h"
#include "OvoServerConnectionInfo.h"
#include "RandomSentenceGenerator.h"
#include "TeskChoiceButton.h"
#include "TeskDrawableButton.h"
#include "TeskTextButton.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

class ConnectView;

/** The panel's tabs: tells the panel when the shown page changes. */
class VelorinConnectTabbedComponent : public juce::TabbedComponent
{
public:
    explicit VelorinConnectTabbedComponent (ConnectView* owner);
    ~VelorinConnectTabbedComponent() override = default;

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

private:
    ConnectView* connectView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinConnectTabbedComponent)
};

class ConnectView : public ConnectViewBase,
                    public juce::Button::Listener,
                    public TeskChoiceButton::Listener,
                    public GenericItemChooser::Listener,
                    public juce::TextEditor::Listener,
                    public juce::MultiTimer
{
public:
    /** Builds every control and lays them out once; reads the engine's current user name and
        the record's group name (kept empty for a public record), password and public flag. */
    ConnectView (VelorinAudioProcessor& processor, OvoServerConnectionInfo& connectionInfo);
    ~ConnectView() override;

    /** The panel's observers (the main window): told connectionsChanged. */
    using Listener = ConnectViewBase::Listener;

    /** The recents page's list: the engine's recent connections, newest first. One click
        connects again, a click on the row's remove icon (or Delete) forgets it. */
    class RecentsListModel : public juce::ListBoxModel
    {
    public:
        explicit RecentsListModel (ConnectView* parent);
        ~RecentsListModel() override = default;

        int getNumRows() override;
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int rowNumber, const juce::MouseEvent& e) override;
        void returnKeyPressed (int rowNumber) override;
        void deleteKeyPressed (int rowNumber) override;
        juce::String getNameForRow (int rowNumber) override;
        void selectedRowsChanged (int) override {}

        /** Forgets the row in the engine and reloads the list. */
        void removeRow (int rowNumber);

        ConnectView* parent;
        juce::Image groupImage;
        juce::Image personImage;
        std::unique_ptr<juce::Drawable> removeImage;
        /** Width of the last painted row. */
        int lastRowWidth = 0;
        /** Row x right of which a click removes the row; set while painting. */
        int removeEdge = 0;
        /** The panel's copy of the engine's recent connections. */
        juce::Array<OvoServerConnectionInfo> recents;

        /** A row's information line: "PUBLIC", "password protected,", "on" and the local date
            and time, and "to" and the host for a server other than the default one. */
        static juce::String recentInfoText (const OvoServerConnectionInfo& info);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentsListModel)
    };

    //==== ConnectViewBase (ConnectViewFlow.cpp unless noted) ====
    /** Copies the record into the view's record, checks it (group name unless allowed empty,
        and at most the connection protocol's max_name_size bytes of UTF-8; user name, server
        host and port), marks the first failing field and shows its message; else disconnects
        and connects 100 ms later (a new start replaces a pending one). */
    void connectWithInfo (const OvoServerConnectionInfo& info, bool allowEmptyGroup) override;
    void updateServerFieldsFromConnectionInfo() override;
    void updateState() override;
    void updatePublicGroups() override;
    /** ConnectViewLinks.cpp. */
    bool copyInfoToClipboard (bool singleURL, juce::String* textOut = nullptr) override;
    bool clipboardHoldsRoomLink() override;
    bool attemptToPasteConnectionFromClipboard() override;
    bool handleVelorinURL (const juce::URL& url) override;

    juce::TabbedComponent& getTabs() override { return *tabs; }
    juce::Label& getServerStatusLabel() override { return *serverStatusLabel; }
    juce::Label& getPublicStatusLabel() override { return *publicStatusLabel; }
    juce::Label& getServerInfoLabel() override { return *serverInfoLabel; }
    juce::TextEditor& getGroupPasswordEditor() override { return *groupPasswordEditor; }
    juce::Array<juce::TextEditor*> getTextFields() override;

    //==== flow (ConnectViewFlow.cpp) ====
    /** The status line shows the message (the server-info line is hidden). */
    void updateServerStatusLabel (const juce::String& message);
    /** The menu of the menu button ("Connect to Raw Address..."). */
    void showAdvancedMenu();
    /** Form label style: plain 14, 0x90eeeeee, right-aligned, vertically centred. */
    void configServerLabel (juce::Label* label);
    /** "Connect to Group": the form's fields into a new record, then connectWithInfo. */
    void connectToGroupPressed();
    /** "Direct Connect": the remote-address field's host and port to the engine. */
    void directConnectPressed();
    /** The direct-connect panel in a call-out box pointing at the menu button. */
    void showDirectConnectCallout();

    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void visibilityChanged() override;
    /** The delayed connect (delayedConnectTimerId); no other timer runs. */
    void timerCallback (int timerId) override;
    void choiceButtonSelected (TeskChoiceButton*, int, int) override {}
    void genericItemChooserSelected (GenericItemChooser*, int) override {}

    //==== layout (ConnectViewLayout.cpp) ====
    /** Refills every flex box for the current arrangement (tab count). */
    void updateLayout();
    void paint (juce::Graphics&) override {}
    void resized() override;
    /** The tabs' change of page: the private page shows the server-info line. */
    void tabChanged (int newIndex);

    //==== recents (ConnectViewRecents.cpp) ====
    /** Reloads the recents from the engine, refreshes the list and clears its selection. */
    void updateRecents();

    //==== links (ConnectViewLinks.cpp) ====
    /** One bubble at a time above the target (the panel's top centre without one). */
    void showPopTip (const juce::String& message, int timeoutMs, juce::Component* target, int maxWidth);
    /** The share link found in the pasteboard's text; empty when there is none. */
    juce::String findLinkOnPasteboard();

    //==== construction (ConnectView.cpp) ====
    /** A tab button as the panel's tabs want it: takes keyboard focus, in the tabs' radio group. */
    static void configTabButton (juce::TabBarButton& button);
    /** Selects a pressed recents row on mouse down (the list runs the row's click on mouse up). */
    std::unique_ptr<juce::MouseListener> recentsRowPressSelector;

    //==== seams ====
    /** The general pasteboard's plain text; tests replace it. */
    std::function<juce::String()> getPasteboardText = [] { return juce::SystemClipboard::getTextFromClipboard(); };
    std::function<void (const juce::String&)> setPasteboardText = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };

    //==== constants ====
    enum TimerIds { delayedConnectTimerId = 1 };
    static constexpr int connectDelayMs = 100;
    static constexpr int defaultServerPort = 10999;
    static constexpr int defaultDirectConnectPort = 11000;
    static constexpr int wideArrangementWidth = 701;
    static constexpr int privateGroupMaxWidth = 400;
    static inline const juce::Colour errorFieldColour { 0xff880000 };
    static inline const juce::Colour normalFieldColour { 0xff050505 };

    //==== state ====
    VelorinAudioProcessor& processor;
    /** The main window's current connection record, read and edited in place. */
    OvoServerConnectionInfo& currentConnectionInfo;
    /** Set until the first updateState has picked the starting tab. */
    bool firstUpdatePending = true;
    std::unique_ptr<RandomSentenceGenerator> randomSentenceGenerator;

    // Direct-connect panel (shown in a call-out box).
    std::unique_ptr<juce::Label> localAddressLabel;
    std::unique_ptr<juce::TextEditor> localAddressEditor;
    std::unique_ptr<juce::TextButton> directConnectButton;
    std::unique_ptr<juce::Label> remoteAddressLabel;
    std::unique_ptr<juce::TextEditor> remoteAddressEditor;
    std::unique_ptr<juce::Label> directConnectDescriptionLabel;

    // Private-group page.
    std::unique_ptr<juce::TextButton> connectToGroupButton;
    std::unique_ptr<juce::Label> serverHostLabel;
    std::unique_ptr<juce::TextEditor> serverHostEditor;
    std::unique_ptr<juce::Label> userNameLabel;
    std::unique_ptr<juce::TextEditor> userNameEditor;
    std::unique_ptr<juce::Label> groupNameLabel;
    std::unique_ptr<juce::TextEditor> groupNameEditor;
    std::unique_ptr<juce::Label> groupPasswordLabel;
    std::unique_ptr<juce::TextEditor> groupPasswordEditor;
    std::unique_ptr<TeskDrawableButton> showPasswordButton;
    std::unique_ptr<TeskDrawableButton> randomGroupButton;
    std::unique_ptr<TeskDrawableButton> pasteLinkButton;
    std::unique_ptr<TeskDrawableButton> copyLinkButton;
    std::unique_ptr<juce::Label> serverAudioInfoLabel;
    std::unique_ptr<juce::Label> serverStatusLabel;
    std::unique_ptr<juce::Label> serverInfoLabel;
    /** "pubsrvinfo": the status of the public groups, which no page shows; kept hidden. */
    std::unique_ptr<juce::Label> publicStatusLabel;

    std::unique_ptr<VelorinConnectTabbedComponent> tabs;
    std::unique_ptr<juce::Component> directConnectContainer;
    std::unique_ptr<juce::Viewport> privateGroupViewport;
    std::unique_ptr<juce::Component> privateGroupContainer;
    std::unique_ptr<juce::Component> recentsContainer;
    std::unique_ptr<juce::GroupComponent> recentsGroup;

    // Title row.
    std::unique_ptr<juce::DrawableRectangle> titleBackground;
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<TeskDrawableButton> closeButton;
    std::unique_ptr<TeskDrawableButton> menuButton;

    juce::Component::SafePointer<juce::CallOutBox> directConnectCallout;

    RecentsListModel recentsModel;
    juce::Font recentsGroupFont;
    juce::Font recentsNameFont;
    juce::Font recentsInfoFont;
    std::unique_ptr<juce::ListBox> recentsListBox;
    std::unique_ptr<TeskTextButton> clearRecentsButton;

    /** The public groups the engine reported last (no page shows them). */
    juce::Array<OvoPublicGroupInfo> publicGroups;

    // Layout boxes.
    juce::FlexBox mainBox;
    juce::FlexBox titleBox;
    juce::FlexBox contentBox;
    juce::FlexBox privateGroupBox;
    juce::FlexBox messageRowBox;
    juce::FlexBox groupRowBox;
    juce::FlexBox groupPasswordRowBox;
    juce::FlexBox nameRowBox;
    juce::FlexBox connectRowBox;
    juce::FlexBox serverRowBox;
    juce::FlexBox directConnectBox;
    juce::FlexBox remoteHostRowBox;
    juce::FlexBox localAddressRowBox;
    juce::FlexBox recentsBox;
    juce::FlexBox recentsButtonRowBox;
    /** Minimum height of the private-group content inside its viewport. */
    int privateGroupMinHeight = 292;

    std::unique_ptr<juce::BubbleMessageComponent> popTip;

    /** When the pending delayed connect was last started (Time::getMillisecondCounterHiRes):
        the framework's timer can fire a few milliseconds early, so the callback waits out what
        is left of connectDelayMs. */
    double delayedConnectStartMs = 0.0;

    /** The rings around the focused control of the panel and of the direct-connect panel (which
        shows in a call-out of its own); last, so that they go first. */
    std::unique_ptr<KeyboardFocusRing> focusRing, directConnectFocusRing;

private:
    void callConnectionsChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectView)
};
