// VelorinAudioProcessorEditor: the main window of both deliverables, the engine's editor. The
// application shows it in its top-level window, a plug-in host as the plug-in's editor.
//
// Its layout lives in VelorinPluginEditorLayout.cpp.
// It builds its look-and-feels, its controls (VelorinPluginEditorControls.cpp) with their
// parameter attachments, its neighbours (input mixer, peer list, chat, soundboard, connect
// panel, guided setup) from the neighbour factory it is given, the containers that hold them,
// and registers with the engine only once every member exists; it unregisters before any
// member goes, and the attachments go before the controls they follow. In the application it also starts the engine's built-in connection server
// (port 10999; the test-only variable QUORVANE_TEST_SERVER_PORT names another, "0" any). Which
// deliverable runs is decided at run time: the framework's application object exists only in
// the application.
//
// Threads: message thread, except the engine's listener callbacks (event and receive threads)
// and parameterChanged (any thread), which only hand work to the message thread.
// Owner: the host or the application's window content; the engine outlives it.
#pragma once

#include "ChannelGroupsViewBase.h"
#include "ChatViewBase.h"
#include "ConnectViewBase.h"
#include "ExternalOpener.h"
#include "GuidedSetupBase.h"
#include "LevelMeter.h"
#include "MainWindowAccess.h"
#include "NeighbourFactory.h"
#include "OvoServerConnectionInfo.h"
#include "PatchMatrixView.h"
#include "PeersContainerViewBase.h"
#include "GenericItemChooser.h"
#include "SoundboardViewBase.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskChoiceButton.h"
#include "TeskDrawableButton.h"
#include "TeskLookAndFeel.h"
#include "TeskTextButton.h"
#include "UpdateFlowBase.h"
#include "VelorinCommandManager.h"
#include "VelorinMenuBarModel.h"
#include "VelorinPluginProcessor.h"
#include "WaveformTransportComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class VelorinAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::MultiTimer,
                                    public juce::Button::Listener,
                                    public juce::AudioProcessorValueTreeState::Listener,
                                    public juce::Slider::Listener,
                                    public TeskChoiceButton::Listener,
                                    public VelorinAudioProcessor::ClientListener,
                                    public juce::ComponentListener,
                                    public juce::ChangeListener,
                                    public juce::TextEditor::Listener,
                                    public juce::ApplicationCommandTarget,
                                    public juce::AsyncUpdater,
                                    public juce::FileDragAndDropTarget,
                                    public GenericItemChooser::Listener,
                                    public ConnectViewBase::Listener,
                                    public ChannelGroupsViewBase::Listener,
                                    public PeersContainerViewBase::Listener,
                                    public MainWindowAccess
{
public:
    /** Builds the window for the engine. Its neighbours come from the factory given, the inert
        placeholders without one. */
    explicit VelorinAudioProcessorEditor (VelorinAudioProcessor& engine,
                                          std::shared_ptr<NeighbourFactory> neighbourFactory = nullptr);
    ~VelorinAudioProcessorEditor() override;

    /** The engine parameters whose changes the window follows. */
    static const juce::StringArray& listenedParameterIds();

    /** The built-in server's port: 10999, or the one QUORVANE_TEST_SERVER_PORT names (0..65535,
        0 any); a value that is not such a number leaves 10999, with one line on standard error. */
    static int builtInServerPort();

    /** Whether the process runs the standalone application (its application object exists). */
    static bool runsAsApplication();

    //==== component ====
    void paint (juce::Graphics&) override;
    /** Places everything for the current size (VelorinPluginEditorLayout.cpp): the width mode,
        the side panels docked or floating, the boxes, the scrolled peer area, the guided-setup
        buttons, and the decorations over the controls they belong to. */
    void resized() override;
    /** Rebuilds every box of the layout for the current width mode; places nothing. The next
        resized() applies it. */
    void updateLayout();
    /** The title item's width for a title text of the given width: rounded up, plus 14, at
        least 86. */
    static int titleItemWidth (float textWidth);
    /** A level meter's width for a channel count: 5 per channel from 3 channels on, else 22. */
    static int meterWidthForChannels (int channels);
    void parentHierarchyChanged() override {}

    //==== timer 0, once a second (VelorinPluginEditorTimer.cpp) ====
    void timerCallback (int timerId) override;
    static constexpr int timerIdMain = 0;
    /** One shot, 200 ms after a peer joined: the rows follow once the engine has set it up.
        A member timer, not a free-standing delayed call, so that nothing outlives the window
        (a delayed call still pending when the application quits would never be freed). */
    static constexpr int timerIdPeerJoinRefresh = 1;
    static constexpr int peerJoinRefreshDelayMs = 200;
    /** Every peer's jitter buffer back to its start, as the user asked. */
    void resetJitterBufferForAll();
    /** The application was the active one at the previous tick. */
    bool appWasActive = true;
    /** The timer's update-check step (application, with the setting hook). */
    void updateCheckTick();
    /** The side panels follow the engine's remembered visibility, one a tick; the chat button
        lights for unread messages. */
    void followRememberedPanels();
    /** A room-link join question is up: the update offer waits. */
    bool joinQuestionOpen = false;
    /** Seconds since the engine's server connection was made; 0 without one. */
    double secondsSinceServerConnect() const;

    /** The window's tooltip window: shows no tooltip while a pop tip shows. Made by the timer
        the first time it runs with a parent. */
    class CustomTooltipWindow : public juce::TooltipWindow
    {
    public:
        CustomTooltipWindow (VelorinAudioProcessorEditor* window, juce::Component* parent);
        ~CustomTooltipWindow() override;
        juce::String getTipFor (juce::Component& component) override;

        /** Cleared by the main window before it goes. */
        VelorinAudioProcessorEditor* window = nullptr;
    };
    std::unique_ptr<CustomTooltipWindow> tooltipWindow;

    //==== call-out panels and pop tips (VelorinPluginEditorCallouts.cpp) ====
    /** The settings panel: closed when open, else opened at the title. */
    void showSettings (bool unused = false);
    /** The metronome and main-effects panels: closed when open, else opened when show is set. */
    void showMetConfig (bool show);
    void showEffectsConfig (bool show);
    /** The group action menu at the group menu button. */
    void showGroupMenu (bool unused = false);
    /** A short message in a bubble pointing at the target (none: the window's top centre),
        fading after the time-out (0: until the next click); a new one replaces the last. */
    void showPopTip (const juce::String& text, int timeoutMs, juce::Component* target = nullptr, int unused = 0);
    /** The options panel's tab bar (the first tabbed component inside it), or none. */
    juce::TabbedComponent* optionsTabs();
    juce::Component::SafePointer<juce::CallOutBox> settingsCalloutBox, metronomeCalloutBox;
    /** Ends the open panel boxes at once and stops listening to the options panel (the window
        is going). */
    void closeCalloutPanels();
    std::unique_ptr<juce::BubbleMessageComponent> popTip;   ///< made on first use

    //==== mouse (VelorinPluginEditorMouse.cpp) ====
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** The engine's slider-snap option onto the window's sliders and every channel strip's. */
    void updateSliderSnap();
    /** Set at each press on the Settings button or the title: the settings panel was open (or,
        for the button, closed less than 500 ms before). */
    bool settingsWasShowing = false;
    /** The millisecond counter that the settings panel's timings read (the framework's by
        default); compared as unsigned differences, so a wrapped counter still compares right. */
    std::function<juce::uint32()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

    //==== listeners ====
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}
    void choiceButtonSelected (TeskChoiceButton*, int, int) override;
    void genericItemChooserSelected (GenericItemChooser*, int) override;
    /** Any thread (a host may automate on its audio thread): takes no lock and allocates
        nothing. A followed parameter sets parameterRefreshPending; on the message thread it
        also triggers the asynchronous update at once, on another thread it posts nothing
        (posting takes the framework's queue lock and may allocate) and the poll below
        triggers it. The update refreshes once for a whole burst. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    std::atomic<bool> parameterRefreshPending { false };
    /** Message thread: hands a parameter change made on another thread to the update. */
    struct ParameterRefreshPoll : juce::Timer
    {
        explicit ParameterRefreshPoll (VelorinAudioProcessorEditor& w) : window (w) { startTimer (pollIntervalMs); }
        ~ParameterRefreshPoll() override { stopTimer(); }
        void timerCallback() override;
        static constexpr int pollIntervalMs = 50;
        VelorinAudioProcessorEditor& window;
    };
    ParameterRefreshPoll parameterRefreshPoll { *this };
    /** Drains the engine's events in arrival order (VelorinPluginEditorEvents.cpp), then renders
        new chat lines and loads a trimmed file. */
    void handleAsyncUpdate() override;
    /** The transport started or stopped, or the file playback's level changed (the knob follows). */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void connectionsChanged (ConnectViewBase*) override;
    void channelLayoutChanged (ChannelGroupsViewBase*) override;
    void internalSizesChanged (PeersContainerViewBase*) override;
    /** The call-out panels lay their contents out whenever they are sized; a side panel's width
        is remembered while it shows. */
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    /** A side panel that closes shrinks the window back by what its opening added; the connect
        panel enables or disables the main area. */
    void componentVisibilityChanged (juce::Component&) override;
    /** The options panel's call-out closing is timed. */
    void componentParentHierarchyChanged (juce::Component&) override;

    //==== the engine's events (its event and receive threads): queued, nothing else ====
    void ovoClientConnected (VelorinAudioProcessor*, bool success, const juce::String& message) override;
    void ovoClientDisconnected (VelorinAudioProcessor*, bool success, const juce::String& message) override;
    void ovoClientLoginResult (VelorinAudioProcessor*, bool success, const juce::String& message) override;
    void ovoClientGroupJoined (VelorinAudioProcessor*, bool success, const juce::String& group, const juce::String& message) override;
    void ovoClientGroupLeft (VelorinAudioProcessor*, bool success, const juce::String& group, const juce::String& message) override;
    void ovoClientPublicGroupModified (VelorinAudioProcessor*, const juce::String& group, int activeUserCount,
                                       const juce::String& message) override;
    void ovoClientPublicGroupDeleted (VelorinAudioProcessor*, const juce::String& group, const juce::String& message) override;
    void ovoClientPeerPendingJoin (VelorinAudioProcessor*, const juce::String& group, const juce::String& user) override;
    void ovoClientPeerJoined (VelorinAudioProcessor*, const juce::String& group, const juce::String& user) override;
    void ovoClientPeerJoinFailed (VelorinAudioProcessor*, const juce::String& group, const juce::String& user) override;
    void ovoClientPeerJoinBlocked (VelorinAudioProcessor*, const juce::String& group, const juce::String& user,
                                   const juce::String& address, int port) override;
    void ovoClientPeerLeft (VelorinAudioProcessor*, const juce::String& group, const juce::String& user) override;
    void ovoClientError (VelorinAudioProcessor*, const juce::String& message) override;
    void ovoClientPeerChangedState (VelorinAudioProcessor*, const juce::String& message) override;
    void vlChatEventReceived (VelorinAudioProcessor*, const VLChatEvent& event) override;
    void peerRequestedLatencyMatch (VelorinAudioProcessor*, const juce::String& user, float latencyMs) override;
    void peerBlockedInfoChanged (VelorinAudioProcessor*, const juce::String& user, bool blocked) override;
    void peerSuggestedNewGroup (VelorinAudioProcessor*, const juce::String& user, const juce::String& group,
                                const juce::String& groupPassword, bool isPublic, const juce::StringArray& others) override;

    /** What the engine calls for this window: each call goes on to the window's handler above
        as a direct call, never through the window's virtual table. The window's destructor
        rewrites that table on entry, before its body can unregister from the engine, so an
        engine thread calling the window itself at that moment would read it as it changes. */
    struct ClientEventForwarder : public VelorinAudioProcessor::ClientListener
    {
        using P = VelorinAudioProcessor;
        using S = const juce::String&;
        using W = VelorinAudioProcessorEditor;
        explicit ClientEventForwarder (W& w) : window (w) {}
        void ovoClientConnected (P* p, bool ok, S m) override               { window.W::ovoClientConnected (p, ok, m); }
        void ovoClientDisconnected (P* p, bool ok, S m) override            { window.W::ovoClientDisconnected (p, ok, m); }
        void ovoClientLoginResult (P* p, bool ok, S m) override             { window.W::ovoClientLoginResult (p, ok, m); }
        void ovoClientGroupJoined (P* p, bool ok, S g, S m) override        { window.W::ovoClientGroupJoined (p, ok, g, m); }
        void ovoClientGroupLeft (P* p, bool ok, S g, S m) override          { window.W::ovoClientGroupLeft (p, ok, g, m); }
        void ovoClientPublicGroupModified (P* p, S g, int n, S m) override  { window.W::ovoClientPublicGroupModified (p, g, n, m); }
        void ovoClientPublicGroupDeleted (P* p, S g, S m) override          { window.W::ovoClientPublicGroupDeleted (p, g, m); }
        void ovoClientPeerPendingJoin (P* p, S g, S u) override             { window.W::ovoClientPeerPendingJoin (p, g, u); }
        void ovoClientPeerJoined (P* p, S g, S u) override                  { window.W::ovoClientPeerJoined (p, g, u); }
        void ovoClientPeerJoinFailed (P* p, S g, S u) override              { window.W::ovoClientPeerJoinFailed (p, g, u); }
        void ovoClientPeerJoinBlocked (P* p, S g, S u, S a, int port) override { window.W::ovoClientPeerJoinBlocked (p, g, u, a, port); }
        void ovoClientPeerLeft (P* p, S g, S u) override                    { window.W::ovoClientPeerLeft (p, g, u); }
        void ovoClientError (P* p, S m) override                            { window.W::ovoClientError (p, m); }
        void ovoClientPeerChangedState (P* p, S m) override                 { window.W::ovoClientPeerChangedState (p, m); }
        void vlChatEventReceived (P* p, const VLChatEvent& e) override      { window.W::vlChatEventReceived (p, e); }
        void peerRequestedLatencyMatch (P* p, S u, float ms) override       { window.W::peerRequestedLatencyMatch (p, u, ms); }
        void peerBlockedInfoChanged (P* p, S u, bool b) override            { window.W::peerBlockedInfoChanged (p, u, b); }
        void peerSuggestedNewGroup (P* p, S u, S g, S pw, bool pub, const juce::StringArray& o) override
        { window.W::peerSuggestedNewGroup (p, u, g, pw, pub, o); }
        W& window;
    };
    ClientEventForwarder clientEventForwarder { *this };

    /** One queued engine event: a plain value, copied into the queue on the engine's thread. */
    struct ClientEvent
    {
        enum Type
        {
            Connected = 1, Disconnected, LoginResult, GroupJoined, GroupLeft, PeerJoined, PeerLeft,
            PeerChangedState, PeerPendingJoin, PeerJoinFailed, PeerJoinBlocked, PublicGroupModified,
            PublicGroupDeleted, LatencyMatchRequest, BlockedInfoChanged, SuggestedNewGroup, Error
        };

        juce::int32 type = 0;
        bool success = false;    ///< SuggestedNewGroup: the group is public
        juce::String message;    ///< PeerJoinBlocked: the address; LatencyMatchRequest, BlockedInfoChanged: the user;
                                 ///< SuggestedNewGroup: the group password
        juce::String user;
        juce::String group;
        float value = 0.0f;      ///< PeerJoinBlocked: port; LatencyMatchRequest: ms; BlockedInfoChanged: 1 blocked;
                                 ///< Disconnected: 1 when the engine reconnects to the server it lost
        juce::StringArray others;
    };

    /** Acts on one event on the message thread. */
    void handleClientEvent (const ClientEvent& event);
    /** The peer rows rebuilt, the layout redone, the state shown again. */
    void refreshPeers();
    /** A local status line into the engine's chat list, and the chat panel refreshed. */
    void addStatusChatLine (const juce::String& group, const juce::String& from, const juce::String& text);
    /** The connect panel's two status labels show the text; then the state is shown again. */
    void showConnectionStatus (const juce::String& text);
    /** The next name after a refused one: "Drums" gives "Drums 2", "Drums 2" gives "Drums 3". */
    static juce::String generateNewUsername (const OvoServerConnectionInfo& info);

    juce::Array<ClientEvent> clientEvents;   ///< guarded by clientEventLock
    juce::CriticalSection clientEventLock;
    std::atomic<bool> chatEventPending { false };
    /** Set on the message thread when a background trim replaced the playback file. */
    bool trimResultReady = false;
    juce::URL currentFileUrl;

    /** Copies a part of the loaded audio file into a new file beside it, on workPool; the
        window loads the new file when it is ready (VelorinPluginEditorTrim.cpp). */
    class TrimFileJob;
    /** Queues a trim of [start, start + length) seconds of the loaded file; nothing when no
        file is loaded or the part covers the whole file. replaceExisting is always false. */
    void trimCurrentAudioFile (bool replaceExisting, double start, double length);
    /** Called by a running trim job between its blocks, on the pool thread (a test seam). */
    std::function<void()> trimBlockHook;

    /** The record button's action: starts or stops the engine's recording to file. */
    void toggleRecording();
    /** Asks for the recording folder, then calls done with the chosen URL. */
    void requestRecordDir (std::function<void (juce::URL)> done);
    /** The name of a new recording (without extension) for the group and local time given. */
    static juce::String recordingFileName (const juce::String& groupName, juce::Time when);
    /** The local time a recording is named after (a test seam). */
    std::function<juce::Time()> recordingClock = [] { return juce::Time::getCurrentTime(); };
    /** Opens the recording folder chooser; the default launches fileChooser (a test seam). */
    std::function<void (std::function<void (juce::URL)>)> recordDirChooser;
    juce::URL lastRecordedFileUrl;
    juce::File browseFolder;
    std::unique_ptr<juce::FileChooser> fileChooser;
    /** Reconnects under a new name after "access denied", in a row; a successful connect
        starts the count again. */
    int accessDeniedRetries = 0;
    static constexpr int maxAccessDeniedRetries = 10;
    /** The most users the peer list holds as being connected. */
    static constexpr int maxPendingUsers = 64;

    //==== peer prompts and group call-outs (VelorinPluginEditorPrompts.cpp) ====
    /** A prompt's message with an approve button and an optional ignore button. */
    class ApproveComponent : public juce::Component
    {
    public:
        ApproveComponent (const juce::String& approveText, const juce::String& ignoreText);
        ~ApproveComponent() override;
        void resized() override;

        juce::Label messageLabel;
        juce::TextButton approveButton;
        juce::TextButton ignoreButton;
    };

    void showLatencyMatchPrompt (const juce::String& user, float latencyMs);
    void showSuggestedGroupPrompt (const juce::String& user, const juce::String& group, const juce::String& groupPassword,
                                   bool isPublic, const juce::StringArray& others);
    /** Open the call-out when it is closed, close it when it is open. */
    void showLatencyMatchView();
    void showSuggestGroupView();

    std::unique_ptr<ApproveComponent> latencyMatchPrompt, suggestedGroupPrompt;   ///< made on first use
    /** The open latency-match view's or latency prompt's box (one of them at a time). */
    juce::Component::SafePointer<juce::CallOutBox> latencyMatchCalloutBox;
    juce::Component::SafePointer<juce::CallOutBox> suggestedGroupPromptBox;
    juce::Component::SafePointer<juce::CallOutBox> suggestGroupCalloutBox;

    //==== commands ====
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    //==== push to talk: the button held or the T key held make one talk session ====
    /** Starts talking (others muted, sending on) unless a session runs; fromKey names the T key. */
    void beginPushToTalk (bool fromKey);
    /** Ends the button's or the key's part; the last end puts the send mute back. */
    void endPushToTalk (bool fromKey);

    /** The send mute when the talk session began; put back when it ends. */
    bool pushToTalkSavedSendMute = false;
    /** While the push-to-talk button is held (its part of the talk session). */
    bool pushToTalkButtonActive = false;

    //==== commands and keys (VelorinPluginEditorCommands.cpp) ====
    /** The window's command manager (VelorinCommandManager.h). */
    using VelorinCommandManager = ::VelorinCommandManager;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;
    /** Registers the commands and their keys again, and attaches the key mappings to the window
        unless the engine's option turned keyboard shortcuts off. */
    void updateUseKeybindings();
    /** Push to talk while T is held, Escape on the connect panel, the soundboard hotkeys. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** The end of push to talk when T is let go. */
    bool keyStateChanged (bool isKeyDown) override;
    /** A window without the keyboard focus never hears T let go: the talk by key ends. */
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    //==== patchbay (VelorinPluginEditorPatchbay.cpp) ====
    /** The patchbay's content (PatchMatrixView.h). */
    using PatchMatrixView = ::PatchMatrixView;
    /** Closes the patchbay when it is open (whatever show says); else, when show is set, opens
        it in a call-out at the Patchbay button, sized for the engine's peers and the window.
        The view is made on the first call and kept. */
    void showPatchbay (bool show);
    /** A peer refresh reaches the open patchbay: its grid rebuilt for peers that came or went
        (rebuildLayout), then brought in line with the engine's matrix. */
    void refreshPatchbayGrid (bool rebuildLayout);
    /** Ends the open patchbay box at once (the window is going). */
    void closePatchbayCallout();
    std::unique_ptr<PatchMatrixView> patchMatrixView;   ///< made on first use
    juce::Component::SafePointer<juce::CallOutBox> patchbayCalloutBox;

    //==== file playback (VelorinPluginEditorFilePlayback.cpp) ====
    /** Shows the file in the window: the layout, the controls, the waveform; true when the
        URL is not empty. */
    bool updateTransportWithURL (const juce::URL& url);
    /** Shows or hides the file-playback controls, with the play state and playback level. */
    void updateTransportState();
    /** Loads the URL into the engine's transport (looping from the loop button) and shows it;
        a file that can't be read still shows, with a pop tip at the load button. */
    bool loadAudioFromURL (const juce::URL& url);
    /** Asks for an audio file through the window's one chooser, then loads it. */
    void openFileBrowser();
    /** The file menu ("Trim to New", "Reveal File") in a call-out at the anchor. */
    void showFilePopupMenu (juce::Component* anchor);
    /** The loaded file's folder, or the recording folder when no file is loaded. */
    void revealCurrentFileOrRecordingFolder();
    /** Whether a file is loaded for revealing: the URL's part after its last "/" is not empty. */
    bool hasFileToReveal() const;
    /** Opens the folder of a file, or a folder itself, in the desktop's file browser. */
    static void revealInFileBrowser (const juce::File& fileOrFolder);
    /** Opens the audio-file chooser; the default launches fileChooser (a test seam). */
    std::function<void (std::function<void (juce::URL)>)> audioFileChooser;
    /** The file menu's chooser tag. */
    static constexpr int fileMenuChooserTag = 1000;
    /** The file menu's row chosen: 0 trims the selection to a new file, 1 reveals the file. */
    void fileMenuItemChosen (int index);
    /** The actions of the load, play, return-to-start, loop, dismiss and file-menu buttons. */
    void fileButtonClicked (juce::Button* button);

    //==== file drops ====
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int, int) override;

    //==== setup files and menu bar ====
    // Setup files (VelorinPluginEditorSetupFiles.cpp): only where the application filled the
    // hooks; in the plug-in every operation does nothing.
    /** Asks for a file name, then writes the setup there (VelorinSetupFile), with ".velorin"
        added to a name that does not end in it (in any letter case); a file that the added
        extension names is asked about before it is replaced. */
    void showSaveSettingsPreset();
    /** Asks for a setup file, then loads it. */
    void showLoadSettingsPreset();
    /** Puts the file last in the application's recent setups (moved there when listed; the
        oldest goes beyond maxRecentSetups), its folder becomes the last setup folder, and the
        menu bar is rebuilt. */
    void addToRecentsSetups (const juce::File& file);
    static constexpr int maxRecentSetups = 12;
    /** Opens the setup-file chooser with its title and the framework's chooser flags, then
        calls done with the chosen file (none: cancelled); the default launches fileChooser (a
        test seam). */
    std::function<void (const juce::String& title, int flags, std::function<void (juce::File)> done)> setupFileChooser;
    /** Both choosers: in the last setup folder, "*.velorin", replacing fileChooser; act runs
        with a chosen file while the window lives. */
    void openSetupFileChooser (const juce::String& title, int flags,
                               std::function<void (VelorinAudioProcessorEditor&, const juce::File&)> act);
    /** The menu bar's model (VelorinMenuBarModel.h); application only, none in the plug-in. */
    using VelorinMenuBarModel = ::VelorinMenuBarModel;
    std::unique_ptr<VelorinMenuBarModel> menuBarModel;
    /** Application only: the model, watching the command manager, in menuBarComponent at the
        top of the window. */
    void installMenuBar();
    /** Takes the menu bar down before its model and the command manager go. */
    void removeMenuBar();
    /** Opens the in-window menu bar's menu of the index; nothing without one. */
    void showMenuBarMenu (int index);

    //==== what the application asks (MainWindowAccess) ====
    void setViewDeviceManagerHooks (std::function<juce::AudioDeviceManager*()> hook) override;
    void setUpdateFlow (std::shared_ptr<UpdateFlowBase> flow) override { updateFlow = std::move (flow); }
    void connectWithInfo (const OvoServerConnectionInfo& info, bool prefillOnly) override;
    void loadSettingsFromFile (const juce::File& file) override;
    void handleURL (const juce::String& link) override;
    bool wasConnectedInGroup() const override;

    //==== localisation and room link ====
    /** Installs the translation for the language in use (VelorinPluginEditorLocalisation.cpp):
        the system's preferred language (SystemLanguage; Dutch and Japanese systems stay in
        English, "en-us"), or the override when it is one this program knows (isKnownLanguage;
        another override is not taken: the system's language is set up and the result is
        false). In the application a file "localized_<code>.txt" or "localized_<base>.txt" in
        the support folder comes first, then the embedded tables by full and base name.
        Leaves the code in languageCode ("en-us" when a language other than English has no
        translation). True when a translation was installed or the language is English. */
    bool setupLocalisation (const juce::String& overrideLanguage);
    /** An override counts when it is made of letters, digits, "-" and "_" only and names an
        embedded translation or English (its base is "en"). */
    static bool isKnownLanguage (const juce::String& code);
    /** The code of the language in use, given to the five look-and-feels after construction. */
    juce::String languageCode;
    /** The engine's support folder, where the application looks for translation files. */
    juce::String supportFolderPath;

    /** A room link on the pasteboard fills the connect panel and shows it on the private-group
        tab with a note (VelorinPluginEditorRoomLink.cpp); nothing while in a group; while a
        join question is open a pasteboard that holds a room link is only emptied. Called at the
        end of the application's construction and when the application becomes active. */
    void lookForRoomLinkOnClipboard();
    /** When the pasteboard last filled the connect panel (millisecondCounter, never 0); 0 when
        it has not. */
    juce::uint32 linkPastedAtMs = 0;

    //==== the controls' looks and actions ====
    /** The window's knob look: rotary, a read-only value box above (60 x 14), drag sensitivity
        128, no scroll wheel, the value box's colours, knobLookAndFeel. */
    void configKnobSlider (juce::Slider* slider);
    /** The same for a level fader: horizontal, a read-only value box above (50 x 14) at its
        right end, faderLookAndFeel. */
    void configLevelSlider (juce::Slider* slider);

    /** The playback level's text: decibels with sign and one decimal, then " dB"; "-INF dB" at
        -100 dB or below (a gain of 0 or less). */
    static juce::String playbackLevelToText (double gain);
    /** The gain of a typed level: the leading number as decibels; 0 at -100 dB or below, unity
        when the text has no number. */
    static double playbackLevelFromText (const juce::String& text);
    /** Sets the playback-level knob's value as the gain of the file playback. */
    void applyPlaybackLevel();

    /** The click actions of the chat and soundboard buttons. */
    void toggleChatPanel();
    void toggleSoundboardPanel();
    /** Shows or hides the chat panel, in wide mode widening the window for it (the second
        argument is not read). */
    void showChatPanel (bool show, bool unused = false);

    /** The camera page of the current room (the joined group, else the connection target's
        group) in the desktop's browser; nothing when there is no room. */
    void openCameraPage();
    /** The camera page's address for a room, its password and the user's label. */
    static juce::String cameraPageAddress (const juce::String& room, const juce::String& password,
                                           const juce::String& label);

    /** The engine's parameter that a control follows through its attachment. */
    struct ParameterAttachment
    {
        juce::String parameterId;
        juce::Component* control = nullptr;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> button;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> slider;
    };

    static constexpr int meterRefreshHz = 8;

    //==== state ====
    /** Copies the engine's connection state (connected, joined group) into the window. */
    void updateState (bool rebuildPeers);
    /** Refreshes the peer rows, or rebuilds them when peers came or went (then true). The
        argument is not read. */
    bool updatePeerState (bool unused = false);
    /** The update step of the timer, through the application's update flow. */
    void qvnUpdateTick();
    void qvnUpdateOffer();

    VelorinAudioProcessor& processor;

    // The engine and the shared connection state.
    OvoServerConnectionInfo currentConnectionInfo;
    juce::String currentGroupName;
    bool connectedToServer = false;
    /** The engine is getting back to a server it lost while in a group (its peers stay): the
        window stays in the group meanwhile. */
    bool reconnectingToServer = false;
    /** The window has said that the server was lost, and says so again when it is back. */
    bool serverLinkLost = false;
    OvoServerConnectionInfo pendingRoomLinkInfo;
    juce::StringArray pendingRoomLinkInstruments;
    juce::String pendingRoomLinkText;
    int lastTotalInputChannels = 0;
    int lastMainInputChannels = 0;

    /** The application's update check and offer; set by the application, empty in the plug-in. */
    std::shared_ptr<UpdateFlowBase> updateFlow;
    int updateCheckState = 0;   ///< 2: an update to offer, 3: none
    int updateCheckTicks = 0;

    // Look-and-feels: declared before every component, so that each component goes first.
    std::unique_ptr<TeskLookAndFeel> lookAndFeel;
    std::unique_ptr<TeskBigTextLookAndFeel> knobLookAndFeel;     ///< knobs
    /** The level faders: the knobs' look with the value at the right end, so that the caption
        before it has the rest of the fader's width. */
    std::unique_ptr<TeskBigTextLookAndFeel> faderLookAndFeel;
    std::unique_ptr<TeskBigTextLookAndFeel> buttonLookAndFeel;   ///< text buttons, send-channels chooser
    std::unique_ptr<TeskLookAndFeel> inputMeterLookAndFeel, outputMeterLookAndFeel;

    // Containers and child views.
    juce::Component mainArea;
    juce::Viewport peerViewport;
    juce::Component peerListContainer;
    std::unique_ptr<PeersContainerViewBase> peersView;
    std::unique_ptr<ChannelGroupsViewBase> inputMixerView;
    std::unique_ptr<ChatViewBase> chatView;
    std::unique_ptr<SoundboardViewBase> soundboardView;
    std::unique_ptr<ConnectViewBase> connectView;
    std::unique_ptr<ChatViewBase::OptionsViewBase> optionsView;                       ///< made on first use
    std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> latencyMatchView;   ///< made on first use
    std::unique_ptr<ConnectViewBase::SuggestNewGroupViewBase> suggestGroupView;       ///< made on first use
    juce::Component metronomePanel, mainEffectsPanel;
    juce::ComponentBoundsConstrainer chatConstrainer, soundboardConstrainer;
    std::unique_ptr<juce::ResizableEdgeComponent> chatEdgeResizer, soundboardEdgeResizer;
    std::unique_ptr<GuidedSetupBase> guidedSetup;
    VelorinCommandManager commandManager { this };
    juce::ThreadPool workPool { 1 };   ///< one thread, "Pool": trim jobs

    // Controls, in the order the constructor builds them. Declared after the look-and-feels and
    // containers (so they go first) and before the attachments (which go before them).

    // Top bar.
    std::unique_ptr<juce::Label> titleLabel, groupNameLabel, userNameLabel, userCountLabel, mainMessageLabel;
    std::unique_ptr<juce::ImageComponent> personImage, peopleImage;
    std::unique_ptr<TeskDrawableButton> detailedViewButton, minimalViewButton;

    // Input and monitoring.
    std::unique_ptr<juce::TextButton> inputMixerButton, inMuteButton, inSoloButton;
    std::unique_ptr<TeskDrawableButton> sendMuteButton, recvMuteButton, pushToTalkButton;

    // Backgrounds.
    std::unique_ptr<juce::DrawableRectangle> metronomeButtonsBackground, fileDropHighlight, fileAreaBackground;

    // Metronome (the sliders, labels and the send and sync buttons live in metronomePanel).
    std::unique_ptr<TeskDrawableButton> metronomeEnableButton, metronomeConfigButton, metronomeSendButton;
    std::unique_ptr<juce::Slider> metronomeTempoSlider, metronomeLevelSlider;
    std::unique_ptr<juce::Label> metronomeTempoLabel, metronomeLevelLabel;
    std::unique_ptr<juce::TextButton> metronomeSyncFileButton;
    std::unique_ptr<juce::TextButton> metronomeSyncHostButton;   ///< in the panel in the plug-in only

    // Level faders and their captions.
    std::unique_ptr<juce::Slider> monitorLevelSlider, outLevelSlider;
    std::unique_ptr<juce::Label> monitorLevelLabel, outLevelLabel;

    // Connection area, patchbay and guided set-up.
    std::unique_ptr<TeskTextButton> connectButton;
    std::unique_ptr<TeskDrawableButton> altConnectButton, camerasButton;
    std::unique_ptr<juce::Label> serverStatusLabel, connectionTimeLabel;
    std::unique_ptr<juce::TextButton> patchbayButton;
    std::unique_ptr<TeskTextButton> setupAudioButton, myInstrumentsButton, setUpMySoundButton;

    // Meters.
    std::unique_ptr<foleys::LevelMeter> inputMeter, outputMeter;

    // Settings and group menu.
    std::unique_ptr<TeskDrawableButton> settingsButton, groupMenuButton;
    std::unique_ptr<juce::Drawable> groupMenuArrowImage;

    // Panel buttons.
    std::unique_ptr<TeskDrawableButton> chatButton, soundboardButton;
    bool chatToggledByUser = false;
    bool chatWidenedWindow = false;
    bool chatWasVisible = false;
    bool soundboardToggledByUser = false;
    bool soundboardWidenedWindow = false;
    bool soundboardWasVisible = false;
    /** How much the last opening of each panel widened the window (0: it did not). */
    int chatWidenedBy = 0, soundboardWidenedBy = 0;
    /** When the options panel's call-out last closed (millisecond counter). */
    juce::uint32 settingsClosedTime = 0;
    /** While the push-to-talk key is held. */
    bool pushToTalkKeyActive = false;

    // Main effects and sending (the reverb controls live in mainEffectsPanel).
    std::unique_ptr<juce::TextButton> mainEffectsButton;
    std::unique_ptr<TeskDrawableButton> resetJitterButton;
    std::unique_ptr<TeskChoiceButton> sendChannelsChoice;
    std::unique_ptr<juce::DrawableRectangle> mainEffectsBackground;
    std::unique_ptr<juce::Label> reverbTitleLabel;
    std::unique_ptr<TeskDrawableButton> reverbEnableButton;
    std::unique_ptr<TeskChoiceButton> reverbStyleChoice;
    std::unique_ptr<juce::Slider> reverbSizeSlider, reverbLevelSlider, reverbDampingSlider, reverbPreDelaySlider;
    std::unique_ptr<juce::Label> reverbSizeLabel, reverbLevelLabel, reverbDampingLabel, reverbPreDelayLabel;

    // Recording and file playback.
    std::unique_ptr<TeskDrawableButton> recordButton;
    std::unique_ptr<juce::Drawable> recordingIndicatorImage;
    std::unique_ptr<juce::Label> recordingTimeLabel;
    std::unique_ptr<TeskDrawableButton> loadFileButton, playButton, skipBackButton, loopButton, dismissFileButton,
        fileSendButton, fileMenuButton;
    std::unique_ptr<juce::Slider> playbackLevelSlider;
    std::unique_ptr<WaveformTransportComponent> waveformView;

    /** An in-window menu bar; none unless one is installed. */
    std::unique_ptr<juce::MenuBarComponent> menuBarComponent;
    /** The main-effects call-out while it shows. */
    juce::Component::SafePointer<juce::CallOutBox> effectsCalloutBox;

    //==== layout state ====
    /** The boxes of the window's layout, rebuilt by updateLayout. */
    struct LayoutBoxes
    {
        juce::FlexBox mainBox, topArea, connectionBlock, titleRow, infoRow, namesBox, groupRow, userRow;
        juce::FlexBox levelBlock, levelRow, inputControls, sendChannelsRow, inputMixerRow, sendMeterBox,
            outputMeterBox, monitorControls, monitorRow, soloRow;
        juce::FlexBox outputBox, outLevelBox, toolbar, filePlaybackBox, transportRow, waveformRow;
        juce::FlexBox metronomePanelBox, tempoBox, metronomeLevelBox, syncBox, syncRow;
        juce::FlexBox effectsPanelBox, reverbBox, reverbTitleRow, reverbControlsRow, preDelayBox, reverbLevelBox,
            sizeBox, dampingBox;
    };
    LayoutBoxes layoutBoxes;
    bool narrowMode = false;                  ///< narrower than 690 plus the visible side panels
    bool chatOverlaid = false;                ///< less than 340 pixels besides the remembered chat width
    bool sidePanelLayoutInProgress = false;   ///< while resized() places the side panels
    bool setupButtonsWanted = false;          ///< the guided-setup buttons may show
    bool setupButtonsFit = true;              ///< Setup Audio lies inside the peer area
    int setupButtonsStrip = 0;                ///< > 0: the buttons hold a strip this high under the shortened peer area
    int inputMixerLayoutWidth = 0;            ///< the width last handed to the input mixer
    int sendMeterWidth = 22, outputMeterWidth = 22;

    /** The 18 attachments of controls to engine parameters; declared last, so they go first. */
    std::vector<ParameterAttachment> parameterAttachments;

private:
    // The engine's events (VelorinPluginEditorEvents.cpp).
    /** Appends under clientEventLock alone, then triggers the asynchronous update. */
    void queueClientEvent (ClientEvent&& event);
    void handleConnected (const ClientEvent& event);
    void handleGroupJoined (const ClientEvent& event);
    void handlePeerPendingJoin (const ClientEvent& event);
    /** At a requested join: the "Track" rows muted while the rows are the guided setup's. */
    void muteTrackRowsMadeBySetup();

    void fillDefaultConnectionTarget();
    void buildTopBarControls();
    void buildInputControls();
    void buildBackgrounds();
    void buildMetronomeControls();
    /** A knob of the call-out panels: no snapping, no wheel, the knob look, an editable value
        box above (80 x 18), keyboard focus. */
    void configPanelKnob (juce::Slider& knob);
    void buildLevelFaders();
    void attachMainStripParameters();
    void buildConnectionControls();
    void buildMeters();
    void buildSettingsAndGroupMenu();
    void buildChatButton();
    void buildSoundboardButton();
    void buildEffectsAndSendControls();
    void buildRecordingAndFileControls();
    void attachLaterParameters();
    void attach (juce::Button& button, const juce::String& parameterId);
    void attach (juce::Slider& slider, const juce::String& parameterId);
    void buildViews();
    void addChildren();
    void playSampleInFilePlayback (const std::shared_ptr<SoundSample>& sample);
    void buildTopAreaBoxes();
    void buildLevelBoxes();
    void buildToolbarAndFileBoxes();
    void buildPanelBoxes();
    void placeSidePanels (int& freeWidth, int menuBarHeight, int freeHeight);
    /** The menu bar's height (at most usualHeight, at least 16) at which its menus fit the
        width; the bar is sized while it measures. */
    int menuBarHeightToFit (int width, int usualHeight);
    /** Pixels between a fader's caption and its value. */
    static constexpr int captionValueGap = 3;
    void placePeerArea (int& mixerBlockHeight);
    void placeGuidedSetupButtons (int mixerBlockHeight);
    /** The main message in the peer area's room from top down: its font as large as its lines
        fit (20 at most, 14 at least), else no height at all. */
    void placeMainMessage (juce::Rectangle<int> viewport, int top);
    void placeDecorations();
    /** A side panel opening: in wide mode its place is kept and the window grows by the
        panel's width within the work area of the display it is on (the application's window
        then moves left as far as it would pass the area's right edge); the flags say whether
        and by how much it grew by the whole width. Narrow mode never widens. */
    void widenForSidePanel (int panelWidth, bool& toggledByUser, bool& widened, int& widenedBy);
    /** A side panel that widened the window closed: the window narrows by what it grew. */
    void shrinkAfterSidePanel (bool& widened, int& widenedBy);
    /** A visible side panel's width is remembered and the window laid out again. */
    void sidePanelMovedOrResized (juce::Component& component);
    /** A panel's box closed when open; else, when show is set, the panel (of the size given)
        laid out in a new viewport, afterLayout run, the box opened at the anchor and the
        focus given. */
    void togglePanelCallout (juce::Component::SafePointer<juce::CallOutBox>& box, bool show, juce::Component& panel,
                             juce::Rectangle<int> panelSize, juce::FlexBox& layout, juce::Component& anchor,
                             juce::Component& focus, const std::function<void()>& afterLayout);
    /** A call-out's viewport around a window-owned content of w x h, sized for the window. */
    std::unique_ptr<juce::Viewport> makeCalloutViewport (juce::Component& content, int w, int h);
    /** The group menu button's bounds in the window's coordinates: where the call-outs point. */
    juce::Rectangle<int> groupMenuButtonArea();
    /** Opens the content in a TeskCallOutBox that leaves every component but the group menu
        button usable. */
    juce::Component::SafePointer<juce::CallOutBox> launchTeskCallout (juce::Component& content, int w, int h);
    /** Ends the open prompt and group call-out boxes at once (the window is going). */
    void closePromptsAndGroupCallouts();

    std::shared_ptr<NeighbourFactory> neighbours;
    /** The process's default look-and-feel before this window made its own the default; put
        back when the window goes while its own is still the default. */
    juce::WeakReference<juce::LookAndFeel> previousDefaultLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinAudioProcessorEditor)
};
