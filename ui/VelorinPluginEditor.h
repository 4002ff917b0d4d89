// VelorinAudioProcessorEditor: the main window of both deliverables, the engine's editor. The
// application shows it in its top-level window, a plug-in host as the plug-in's editor.
//
// It builds its look-and-feels, its neighbours (input mixer, peer list, chat, soundboard,
// connect panel, guided setup) from the neighbour factory it is given, the containers that hold
// them, and registers with the engine only once every member exists; it unregisters before any
// member goes. In the application it also starts the engine's built-in connection server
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
#include "GuidedSetupBase.h"
#include "MainWindowAccess.h"
#include "NeighbourFactory.h"
#include "OvoServerConnectionInfo.h"
#include "PeersContainerViewBase.h"
#include "GenericItemChooser.h"
#include "SoundboardViewBase.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskChoiceButton.h"
#include "TeskLookAndFeel.h"
#include "UpdateFlowBase.h"
#include "VelorinPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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
    void resized() override;
    void parentHierarchyChanged() override {}

    //==== timer 0, once a second ====
    void timerCallback (int timerId) override;

    //==== listeners ====
    void buttonClicked (juce::Button*) override {}
    void sliderValueChanged (juce::Slider*) override {}
    void choiceButtonSelected (TeskChoiceButton*, int, int) override {}
    void genericItemChooserSelected (GenericItemChooser*, int) override {}
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void connectionsChanged (ConnectViewBase*) override {}
    void channelLayoutChanged (ChannelGroupsViewBase*) override {}
    void internalSizesChanged (PeersContainerViewBase*) override {}

    //==== commands ====
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    //==== file drops ====
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    //==== what the application asks (MainWindowAccess) ====
    void setViewDeviceManagerHooks (std::function<juce::AudioDeviceManager*()> hook) override;
    void connectWithInfo (const OvoServerConnectionInfo& info, bool prefillOnly) override;
    void loadSettingsFromFile (const juce::File& file) override;
    void handleURL (const juce::String& link) override;
    bool wasConnectedInGroup() const override;

    //==== state ====
    /** Copies the engine's connection state (connected, joined group) into the window. */
    void updateState (bool rebuildPeers);
    /** Refreshes the peer rows, or rebuilds them when peers came or went (then true). */
    bool updatePeerState();
    /** The update step of the timer, through the application's update flow. */
    void qvnUpdateTick();
    void qvnUpdateOffer();

    VelorinAudioProcessor& processor;

    // The engine and the shared connection state.
    OvoServerConnectionInfo currentConnectionInfo;
    juce::String currentGroupName;
    bool connectedToServer = false;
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
    std::unique_ptr<TeskBigTextLookAndFeel> knobLookAndFeel;     ///< knobs and level faders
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
    juce::ApplicationCommandManager commandManager;
    juce::ThreadPool workPool { 1 };   ///< one thread, "Pool": trim jobs

private:
    void fillDefaultConnectionTarget();
    void buildViews();
    void addChildren();
    void playSampleInFilePlayback (const std::shared_ptr<SoundSample>& sample);

    std::shared_ptr<NeighbourFactory> neighbours;
    /** The process's default look-and-feel before this window made its own the default; put
        back when the window goes while its own is still the default. */
    juce::WeakReference<juce::LookAndFeel> previousDefaultLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinAudioProcessorEditor)
};
