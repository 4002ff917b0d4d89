// VelorinAudioProcessorEditor: construction, destruction, the hooks' side of the application,
// the timer's duties and the connection state. See VelorinPluginEditor.h for threads.
#include "VelorinPluginEditor.h"

#include "DefaultConnectionTarget.h"
#include "VelorinNeighbourFactory.h"
#include "SoundboardChannelProcessor.h"

#include <cstdlib>
#include <iostream>

namespace
{
constexpr int defaultServerPort = 10999;
// Used both as the resize limits and to clamp the remembered size, so the window cannot open at a
// size the user could not drag it to.
constexpr int minimumWidth = 320, minimumHeight = 340, maximumSize = 10000;
} // namespace

//==============================================================================
const juce::StringArray& VelorinAudioProcessorEditor::listenedParameterIds()
{
    // The constructor registers the window for these and the destructor removes it by the same
    // list. Keeping one list keeps the two in step: an id removed on one side only would leave a
    // parameter calling a window that is gone.
    static const juce::StringArray ids { "mastsendmute", "metenabled", "mastrecvmute", "sendmetaudio", "sendfileaudio",
                                         "sendsoundboardaudio", "metisrecorded", "mainreverbmodel", "mainreverbenabled",
                                         "sendchannels", "inmonmonopan", "inmonpan1", "inmonpan2" };
    return ids;
}

// An unset variable gives the default silently, while one that is set but unusable, an empty one
// included, gives the default with a line on standard error.
int VelorinAudioProcessorEditor::builtInServerPort()
{
    const char* value = std::getenv ("QUORVANE_TEST_SERVER_PORT");

    if (value == nullptr)
        return defaultServerPort;

    const juce::String text (value);
    const auto trimmed = text.trim();

    // The emptiness test is needed because containsOnly accepts an empty string. Five digits at
    // most keep the number within an int, and the range test then decides: " 7000 " gives 7000 and
    // "0" gives 0, while "70000" passes the digit test but fails the range, and "-1" fails on its
    // sign.
    if (trimmed.isNotEmpty() && trimmed.length() <= 5 && trimmed.containsOnly ("0123456789"))
        if (const int port = trimmed.getIntValue(); port <= 65535)
            return port;

    std::cerr << "QUORVANE_TEST_SERVER_PORT is not a port (0 to 65535): the built-in server uses "
              << defaultServerPort << std::endl;
    return defaultServerPort;
}

bool VelorinAudioProcessorEditor::runsAsApplication()
{
    // An application's entry point sets this factory function before any window exists; in a
    // plug-in nothing sets it and it stays null.
    return juce::JUCEApplicationBase::createInstance != nullptr;
}

//==============================================================================
VelorinAudioProcessorEditor::VelorinAudioProcessorEditor (VelorinAudioProcessor& engine,
                                                          std::shared_ptr<NeighbourFactory> neighbourFactory)
    : juce::AudioProcessorEditor (engine),
      processor (engine),
      neighbours (neighbourFactory != nullptr ? std::move (neighbourFactory) : std::make_shared<VelorinNeighbourFactory>())
{
    // Read once for the start-up branch below; addChildren asks again for itself.
    const bool application = runsAsApplication();

    // Look-and-feels. The main one becomes the process's default and this window's own: with
    // two plug-in windows open, closing the newer one must not change the other's look.
    const bool universalFont = processor.getUseUnivFont();
    // These come before any control is built, so that the builders below can already use them.
    lookAndFeel = std::make_unique<TeskLookAndFeel> (universalFont);
    knobLookAndFeel = std::make_unique<TeskBigTextLookAndFeel> (13.0f);
    faderLookAndFeel = std::make_unique<TeskBigTextLookAndFeel> (13.0f);
    buttonLookAndFeel = std::make_unique<TeskBigTextLookAndFeel> (14.0f);
    inputMeterLookAndFeel = std::make_unique<TeskLookAndFeel> (false);
    outputMeterLookAndFeel = std::make_unique<TeskLookAndFeel> (false);
    // The scale is a static, shared by the windows of the process: the last window opened decides
    // it for them.
    TeskLookAndFeel::fontScale = universalFont ? 1.25f : 1.0f;
    // Must be read before the next line replaces it; the destructor puts it back.
    previousDefaultLookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    setLookAndFeel (lookAndFeel.get());

    // The translation in use, before any text is made; its language picks the typefaces.
    supportFolderPath = processor.getSupportDir().getFullPathName();
    setupLocalisation (processor.getLangOverrideCode());
    // Runs after setupLocalisation because languageCode is settled there. A look-and-feel added to
    // the window belongs in this list too, or its text keeps the typeface it was constructed with.
    for (auto* look : std::initializer_list<TeskLookAndFeel*> { lookAndFeel.get(), knobLookAndFeel.get(), faderLookAndFeel.get(),
                                                               buttonLookAndFeel.get(), inputMeterLookAndFeel.get(),
                                                               outputMeterLookAndFeel.get() })
        look->setLanguageCode (languageCode, universalFont);

    // The item choosers opened from the window read these from it.
    setColour (GenericItemChooser::textColourId, juce::Colour (0xe6ffffff));
    setColour (GenericItemChooser::selectedRowColourId, juce::Colour (0x800066cc));
    setColour (GenericItemChooser::currentItemTextColourId, juce::Colour (0x4c4c4c4c));

    knobLookAndFeel->textBoxJustification = juce::Justification::centredRight;
    faderLookAndFeel->textBoxJustification = juce::Justification::centredRight;
    faderLookAndFeel->textJustification = juce::Justification::centredRight;

    // Has to precede buildViews: the chat and connect views are built on currentConnectionInfo,
    // and the connect view fills its fields from it straight away.
    fillDefaultConnectionTarget();

    // The top bar and the main strip, their parameters, then the connection area.
    buildTopBarControls();
    buildInputControls();
    buildBackgrounds();
    buildMetronomeControls();
    buildLevelFaders();
    attachMainStripParameters();

    // The parameters whose changes the window shows; its parameterChanged only queues a refresh.
    auto& parameters = processor.getValueTreeState();
    for (const auto& id : listenedParameterIds())
        parameters.addParameterListener (id, this);

    buildConnectionControls();
    buildMeters();
    buildSettingsAndGroupMenu();

    buildViews();

    buildEffectsAndSendControls();
    buildRecordingAndFileControls();
    attachLaterParameters();

    // Each control and view named in addChildren must exist by now, since it makes them visible
    // without a null check. A new builder therefore goes above this call.
    addChildren();

    lastTotalInputChannels = processor.getTotalNumInputChannels();
    // A layout without an input bus has no bus 0 to ask, so the count is 0.
    lastMainInputChannels = processor.getBusCount (true) > 0 ? processor.getChannelCountOfBus (true, 0) : 0;

    // The call-out panels lay their contents out when they are sized.
    metronomePanel.addComponentListener (this);
    mainEffectsPanel.addComponentListener (this);

    // Children and layout are in place before the setSize below, which calls resized at once when
    // the size changes.
    updateLayout();
    updateState (true);

    // The remembered size comes from a saved state: kept within the window's limits.
    int width = 800, height = 600;
    // Both are passed by reference; 800 by 600 stands where the engine writes nothing into them.
    processor.getLastWindowSize (width, height);
    setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);
    // A remembered 200 by 20000, for example, opens as 320 by 10000.
    setSize (juce::jlimit (minimumWidth, maximumSize, width), juce::jlimit (minimumHeight, maximumSize, height));

    commandManager.registerAllCommandsForTarget (this);

    if (application)
    {
        // Each window of the application (re)starts the engine's server: a running one is
        // replaced. A server that cannot start leaves its line on standard error and none.
        processor.startOvoServer (builtInServerPort());
        setResizable (true, false);
        // Must come before installMenuBar: the File menu offers Quit only when the command manager
        // already knows that command. The application object exists here, as this branch runs only
        // in the application.
        commandManager.registerAllCommandsForTarget (juce::JUCEApplication::getInstance());
        installMenuBar();
        lookForRoomLinkOnClipboard();
    }
    else
    {
        // The second argument adds a corner to drag, as the frame around a plug-in's editor
        // belongs to the host.
        setResizable (true, true);
    }

    // Every member exists: the engine's threads may reach the window from here on.
    processor.addClientListener (&clientEventForwarder);
    processor.getTransportSource().addChangeListener (this);
    processor.getFilePlaybackGainChanges().addChangeListener (this);

    // A file loaded before this window opened shows in it.
    if (updateTransportWithURL (processor.getCurrentTransportURL()))
        processor.getTransportSource().sendChangeMessage();

    updateUseKeybindings();
    commandManager.commandStatusChanged();
    setWantsKeyboardFocus (true);

    startTimer (timerIdMain, 1000);
}

VelorinAudioProcessorEditor::~VelorinAudioProcessorEditor()
{
    // A trim still running is told to stop (it removes its unfinished file) and waited for:
    // no job outlives the window it holds a pointer to.
    workPool.removeAllJobs (true, 1000);
    // Stopped before the teardown below, so that no timer callback finds the window half taken
    // apart.
    stopTimer (timerIdMain);

    // A talk still held as the window goes ends here: sending and receiving as they were.
    endPushToTalk (true);
    endPushToTalk (false);
    // The key mappings belong to commandManager, a member of this window, so they are detached
    // while it still exists.
    removeKeyListener (commandManager.getKeyMappings());
    // The menu bar stops watching the command manager before either goes.
    removeMenuBar();

    // Nothing of the engine reaches the window once its members start to go.
    auto& parameters = processor.getValueTreeState();
    for (const auto& id : listenedParameterIds())
        parameters.removeParameterListener (id, this);
    processor.removeClientListener (&clientEventForwarder);
    processor.getTransportSource().removeChangeListener (this);
    processor.getFilePlaybackGainChanges().removeChangeListener (this);
    // Comes after the listeners are removed: a parameter that changed after an earlier cancel
    // could queue another refresh, and that one would then reach a window being destroyed.
    cancelPendingUpdate();
    closePromptsAndGroupCallouts();
    closeCalloutPanels();
    closePatchbayCallout();

    peersView->removeListener (this);
    inputMixerView->removeListener (this);
    connectView->removeListener (this);
    // Undoes the addComponentListener calls of the constructor and buildViews, so that no view
    // reports a move or a hide to the window while the members are going. The casts give the list
    // a single element type, as the owning pointers are of different classes.
    for (juce::Component* view : { (juce::Component*) chatView.get(), (juce::Component*) soundboardView.get(),
                                   (juce::Component*) connectView.get(), &metronomePanel, &mainEffectsPanel })
        view->removeComponentListener (this);

    // The component base outlives the members, so it must let go of lookAndFeel before that member
    // is destroyed.
    setLookAndFeel (nullptr);
    // Restores the default only while it is still this window's own. If window A opens and then B,
    // closing A first finds B's look as the default and leaves it alone; closing B first puts A's
    // back.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefaultLookAndFeel.get());

    // The members go in reverse order: every component before the look-and-feels.
}

//==============================================================================
void VelorinAudioProcessorEditor::fillDefaultConnectionTarget()
{
    juce::Array<OvoServerConnectionInfo> recents;
    processor.getRecentServerConnectionInfos (recents);
    const auto engineUser = processor.getCurrentUsername().trim();

    if (recents.isEmpty())
    {
        // Cleared first, so that no group or password from earlier stays beside the default
        // server.
        currentConnectionInfo = {};
        currentConnectionInfo.userName = engineUser.isNotEmpty() ? engineUser : DefaultConnectionTarget::defaultUserName();
        currentConnectionInfo.serverHost = DefaultConnectionTarget::defaultServerHost();
        currentConnectionInfo.serverPort = DefaultConnectionTarget::defaultServerPort;
    }
    else
    {
        // Copies the whole first entry, group and passwords included, out of an array that ends
        // with this method.
        currentConnectionInfo = recents.getReference (0);
    }

    // The engine's name wins over the one stored with the recent server: a recent "ann" with an
    // engine name of " ben " gives "ben". A blank engine name leaves the stored one.
    if (engineUser.isNotEmpty())
        currentConnectionInfo.userName = engineUser;
}

void VelorinAudioProcessorEditor::buildViews()
{
    peersView = neighbours->createPeersView (processor);
    peersView->setName ("pcv");
    peersView->addListener (this);
    peersView->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // false keeps the viewport from deleting the container, which is a member of this window.
    peerViewport.setViewedComponent (&peerListContainer, false);
    peerListContainer.addAndMakeVisible (peersView.get());

    inputMixerView = neighbours->createInputMixerView (processor);
    // Added without being made visible, unlike the peer list above, so the mixer stays hidden
    // until it is asked for.
    peerListContainer.addChildComponent (inputMixerView.get());
    inputMixerView->addListener (this);

    // Given the same currentConnectionInfo as the connect view below. That object is therefore
    // changed in place, as connectWithInfo does, and has to stay valid as long as the views do.
    chatView = neighbours->createChatView (processor, currentConnectionInfo);
    chatView->setVisible (false);
    chatView->addComponentListener (this);
    // Dragging the left edge changes only the width, which these limits hold between 180 and 1200.
    // The soundboard gets the same limits.
    chatConstrainer.setSizeLimits (180, 100, 1200, 10000);
    buildChatButton();
    chatEdgeResizer = std::make_unique<juce::ResizableEdgeComponent> (chatView.get(), &chatConstrainer,
                                                                      juce::ResizableEdgeComponent::leftEdge);

    // The channel is dereferenced here, so the engine must have created it before a window opens.
    soundboardView = neighbours->createSoundboardView (processor, *processor.getSoundboardChannelProcessor(),
                                                       processor.getSupportDir());
    soundboardView->setVisible (false);
    soundboardView->addComponentListener (this);
    // Capturing this is enough, because the window owns the view that holds the callback.
    soundboardView->onOpenSampleInFilePlayer = [this] (const std::shared_ptr<SoundSample>& sample)
    { playSampleInFilePlayback (sample); };
    buildSoundboardButton();
    soundboardConstrainer.setSizeLimits (180, 100, 1200, 10000);
    soundboardEdgeResizer = std::make_unique<juce::ResizableEdgeComponent> (soundboardView.get(), &soundboardConstrainer,
                                                                            juce::ResizableEdgeComponent::leftEdge);

    connectView = neighbours->createConnectView (processor, currentConnectionInfo);
    connectView->setWantsKeyboardFocus (true);
    // Shows the target chosen by fillDefaultConnectionTarget, so the fields are filled before the
    // panel is first opened.
    connectView->updateServerFieldsFromConnectionInfo();
    connectView->addComponentListener (this);
    connectView->addListener (this);

    guidedSetup = neighbours->createGuidedSetup (processor);
}

void VelorinAudioProcessorEditor::addChildren()
{
    // The order is the drawing order: later children lie over earlier ones.
    const auto addAll = [] (juce::Component& parent, std::initializer_list<std::pair<juce::Component*, bool>> children)
    {
        // Parent and visibility are set together, so each child's starting state can be read off
        // the lists below. The pointers are only borrowed; the window's members keep ownership.
        for (const auto& [child, visible] : children)
        {
            parent.addChildComponent (child);
            child->setVisible (visible);
        }
    };
    constexpr bool shown = true, hidden = false;

    // mainArea is filled in two calls, this one and a later one, and whatever the later call adds
    // lies above these.
    addAll (mainArea, { { &peerViewport, shown }, { titleLabel.get(), shown }, { groupMenuButton.get(), shown },
                        { groupMenuArrowImage.get(), hidden }, { groupNameLabel.get(), shown },
                        { userCountLabel.get(), shown }, { mainMessageLabel.get(), shown }, { userNameLabel.get(), shown },
                        { personImage.get(), shown }, { peopleImage.get(), shown },
                        { recordingIndicatorImage.get(), hidden }, { detailedViewButton.get(), shown },
                        { minimalViewButton.get(), shown }, { monitorLevelSlider.get(), shown },
                        { outLevelSlider.get(), shown }, { sendMuteButton.get(), shown }, { recvMuteButton.get(), shown },
                        { pushToTalkButton.get(), shown }, { inMuteButton.get(), shown }, { inSoloButton.get(), shown },
                        { patchbayButton.get(), shown }, { settingsButton.get(), shown }, { connectButton.get(), shown },
                        { altConnectButton.get(), hidden }, { camerasButton.get(), hidden },
                        { serverStatusLabel.get(), shown }, { connectionTimeLabel.get(), shown },
                        { setupAudioButton.get(), hidden }, { setUpMySoundButton.get(), hidden },
                        { myInstrumentsButton.get(), hidden }, { metronomeButtonsBackground.get(), shown },
                        { fileAreaBackground.get(), shown }, { metronomeEnableButton.get(), shown },
                        { metronomeConfigButton.get(), shown }, { mainEffectsButton.get(), shown },
                        { resetJitterButton.get(), shown } });

    addAll (metronomePanel, { { metronomeLevelSlider.get(), shown }, { metronomeTempoSlider.get(), shown },
                              { metronomeLevelLabel.get(), shown }, { metronomeTempoLabel.get(), shown },
                              { metronomeSendButton.get(), shown }, { metronomeSyncFileButton.get(), shown } });
    // Host tempo exists only in a host: the application's panel leaves it out.
    if (! runsAsApplication())
        metronomePanel.addAndMakeVisible (metronomeSyncHostButton.get());

    addAll (mainEffectsPanel, { { mainEffectsBackground.get(), shown }, { reverbTitleLabel.get(), shown },
                                { reverbEnableButton.get(), shown }, { reverbStyleChoice.get(), shown },
                                { reverbLevelSlider.get(), shown }, { reverbSizeSlider.get(), shown },
                                { reverbLevelLabel.get(), shown }, { reverbSizeLabel.get(), shown },
                                { reverbDampingLabel.get(), shown }, { reverbDampingSlider.get(), shown },
                                { reverbPreDelayLabel.get(), shown }, { reverbPreDelaySlider.get(), shown } });

    // The chat and soundboard panels end the list, so that an open panel covers the controls
    // beneath it.
    addAll (mainArea, { { chatButton.get(), shown }, { soundboardButton.get(), shown }, { recordButton.get(), shown },
                        { loadFileButton.get(), shown }, { recordingTimeLabel.get(), shown }, { playButton.get(), hidden },
                        { skipBackButton.get(), hidden }, { loopButton.get(), hidden }, { dismissFileButton.get(), hidden },
                        { waveformView.get(), hidden }, { playbackLevelSlider.get(), hidden },
                        { fileSendButton.get(), hidden }, { fileMenuButton.get(), hidden },
                        { monitorLevelLabel.get(), shown }, { outLevelLabel.get(), shown }, { inputMeter.get(), shown },
                        { outputMeter.get(), shown }, { inputMixerButton.get(), shown },
                        { sendChannelsChoice.get(), shown }, { chatView.get(), hidden },
                        { soundboardView.get(), hidden } });

    // Each resizer is a child of the very view it resizes, so it moves, shows and hides along with
    // it.
    chatView->addAndMakeVisible (chatEdgeResizer.get());
    soundboardView->addAndMakeVisible (soundboardEdgeResizer.get());

    // The connect panel and the drop highlight over everything else.
    addAll (*this, { { &mainArea, shown }, { connectView.get(), hidden }, { fileDropHighlight.get(), hidden } });
}

//==============================================================================
void VelorinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

juce::ApplicationCommandTarget* VelorinAudioProcessorEditor::getNextCommandTarget()
{
    // Commands the window does not list go to the nearest parent that is a command target; with
    // none, the framework tries the application object last.
    return findFirstTargetParentComponent();
}

//==============================================================================
void VelorinAudioProcessorEditor::setViewDeviceManagerHooks (std::function<juce::AudioDeviceManager*()> hook)
{
    // Copied first and moved second: in the other order the mixer would receive an empty function.
    // Both views must exist, so this can be called only on a constructed window.
    inputMixerView->deviceManagerHook = hook;
    peersView->deviceManagerHook = std::move (hook);
}

// Writes the fields into the existing currentConnectionInfo and then has the connect view show
// them. With prefillOnly it stops there and the user starts the connection; otherwise the connect
// view starts it from the same object.
void VelorinAudioProcessorEditor::connectWithInfo (const OvoServerConnectionInfo& info, bool prefillOnly)
{
    currentConnectionInfo.userName = info.userName;
    currentConnectionInfo.userPassword = info.userPassword;
    currentConnectionInfo.groupName = info.groupName;
    currentConnectionInfo.groupPassword = info.groupPassword;
    currentConnectionInfo.groupIsPublic = info.groupIsPublic;
    currentConnectionInfo.serverHost = info.serverHost;
    currentConnectionInfo.serverPort = info.serverPort;
    currentConnectionInfo.timestamp = info.timestamp;
    connectView->updateServerFieldsFromConnectionInfo();

    if (! prefillOnly)
        connectView->connectWithInfo (currentConnectionInfo, false);
}

void VelorinAudioProcessorEditor::handleURL (const juce::String& link)
{
    guidedSetup->handleURL (*this, link);
}

// Needs a group as well as a server: connected with an empty group name gives false, while
// reconnecting with the name "jam" still set gives true.
bool VelorinAudioProcessorEditor::wasConnectedInGroup() const
{
    // While the engine gets back to a server it lost, the group's peers still play.
    return (connectedToServer || reconnectingToServer) && currentGroupName.isNotEmpty();
}
