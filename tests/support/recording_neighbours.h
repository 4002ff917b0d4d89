// Doubles of the main window's neighbours: the inert placeholders, recording what the window
// asks of them and handing out what it makes, so that tests can look at them.
#pragma once

#include "InertNeighbourFactory.h"
#include "SoundboardChannelProcessor.h"
#include "VelorinPluginProcessor.h"
#include "UpdateFlowBase.h"

#include <functional>
#include <utility>
#include <vector>

struct RecordingConnectView : InertNeighbourFactory::InertConnectView
{
    void connectWithInfo (const OvoServerConnectionInfo& info, bool allowEmptyGroup) override
    {
        connects.emplace_back (info, allowEmptyGroup);
    }
    void updateServerFieldsFromConnectionInfo() override { ++fieldRefreshes; }
    void updatePublicGroups() override { ++publicGroupRefreshes; }
    bool copyInfoToClipboard (bool onlyLink, juce::String* messageText) override
    {
        copies.push_back ({ onlyLink, messageText != nullptr });
        return copyResult;
    }

    void updateState() override { ++stateRefreshes; }
    /** The double's room link: text on the pasteboard that holds "quorv://"; neither call
        changes the pasteboard. */
    static bool pasteboardHoldsLink() { return juce::SystemClipboard::getTextFromClipboard().containsIgnoreCase ("quorv://"); }
    bool clipboardHoldsRoomLink() override
    {
        ++roomLinkChecks;
        return pasteboardHoldsLink();
    }
    bool attemptToPasteConnectionFromClipboard() override
    {
        ++pasteAttempts;
        return pasteboardHoldsLink();
    }

    std::vector<std::pair<OvoServerConnectionInfo, bool>> connects;
    int stateRefreshes = 0, roomLinkChecks = 0, pasteAttempts = 0;
    bool copyResult = false;                     ///< what copyInfoToClipboard answers
    std::vector<std::pair<bool, bool>> copies;   ///< each copy's link-only flag, and whether it asked for the text
    int fieldRefreshes = 0;
    int publicGroupRefreshes = 0;
};

/** The peer list: counts its rebuilds and refreshes; has as many rows as the engine had peers
    at the last rebuild (when given the engine). */
struct RecordingPeersView : InertNeighbourFactory::InertPeersContainerView
{
    explicit RecordingPeersView (VelorinAudioProcessor* e = nullptr) : engine (e) {}

    void rebuildPeerViews() override
    {
        ++rebuilds;
        rows = engine != nullptr ? engine->getNumberRemotePeers() : rows;
    }
    void updatePeerViews (int rowIndex) override { updatedRows.push_back (rowIndex); }
    int getNumPeerRows() const override { return rows; }
    void setPeerDisplayMode (int mode) override { displayModes.push_back (mode); }
    foleys::LevelMeter* getPeerRowMeter (int row) override
    {
        return row >= 0 && row < (int) rowMeters.size() ? rowMeters[(size_t) row] : nullptr;
    }
    ChannelGroupsViewBase* getPeerRowChannelGroups (int row) override
    {
        return row >= 0 && row < (int) rowStrips.size() ? rowStrips[(size_t) row] : nullptr;
    }

    VelorinAudioProcessor* engine = nullptr;
    std::vector<foleys::LevelMeter*> rowMeters;      ///< the rows' meters, owned by the test
    std::vector<ChannelGroupsViewBase*> rowStrips;   ///< the rows' strips, owned by the test
    int rebuilds = 0;
    int rows = 0;
    std::vector<int> updatedRows;
    std::vector<int> displayModes;
};

/** The input mixer: records each rebuild's notify flag and counts the clip clears; its
    sliders are the ones the test gives it. */
struct RecordingChannelGroupsView : InertNeighbourFactory::InertChannelGroupsView
{
    void rebuildChannelViews (bool notify) override { rebuilds.push_back (notify); }
    void toggleAllMonitorDelay() override { ++monitorDelayToggles; }
    void clearClipIndicators() override { ++clipClears; }
    void applyToAllSliders (const std::function<void (juce::Slider*)>& apply) override
    {
        for (auto* slider : sliders)
            apply (slider);
    }

    std::vector<bool> rebuilds;
    int monitorDelayToggles = 0;
    int clipClears = 0;
    std::vector<juce::Slider*> sliders;
};

/** The settings panel: a preferred height the test sets and a tab bar whose pages are plain
    components; records each updateState's flag. */
struct RecordingOptionsView : InertNeighbourFactory::InertOptionsView
{
    RecordingOptionsView()
    {
        for (auto* name : { "AUDIO", "OPTIONS", "RECORDING" })
            tabs.addTab (name, juce::Colours::black, new juce::Component (name), true);
        addAndMakeVisible (tabs);
    }
    void resized() override { tabs.setBounds (getLocalBounds()); }
    void updateState (bool ignoreBounds) override { updates.push_back (ignoreBounds); }
    int getPreferredHeight() const override { return preferredHeight; }

    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    int preferredHeight = 400;
    std::vector<bool> updates;
};

/** The chat panel: counts its refreshes; its message entry is a child, so that it can take
    the keyboard focus. */
struct RecordingChatView : InertNeighbourFactory::InertChatView
{
    RecordingChatView() { addAndMakeVisible (getMessageEntry()); }
    void refreshMessages() override
    {
        ++refreshes;
        if (onRefresh)
            onRefresh();
    }

    int refreshes = 0;
    std::function<void()> onRefresh;   ///< called inside each refresh, when set
};

/** The soundboard panel: a selected soundboard whose samples have the hotkeys given; records
    every sample it is asked to play and every stop of all samples. */
struct RecordingSoundboardView : InertNeighbourFactory::InertSoundboardView
{
    bool hotkeysMuted() const override { return muted; }
    bool hotkeysAllowNumeric() const override { return allowNumeric; }
    int getSelectedSoundboardIndex() const override { return selected; }
    int getNumberOfSoundboards() const override { return soundboards; }
    std::vector<int> getSelectedSoundboardHotkeys() const override { return hotkeys; }
    void stopAllSamples() override { ++stops; }
    bool triggerSampleAtIndex (int index) override
    {
        if (index < 0 || selected < 0 || selected >= soundboards || index >= (int) hotkeys.size())
            return false;
        triggered.push_back (index);
        return true;
    }

    bool muted = false;
    bool allowNumeric = false;
    int selected = -1;
    int soundboards = 0;
    std::vector<int> hotkeys;     ///< one per sample, -1: none
    std::vector<int> triggered;   ///< the indices played, in order
    int stops = 0;
};

struct RecordingLatencyMatchView : InertNeighbourFactory::InertLatencyMatchView
{
    void startMeasurementRound() override { ++rounds; }

    int rounds = 0;
};

struct RecordingSuggestNewGroupView : InertNeighbourFactory::InertSuggestNewGroupView
{
    void updatePeerRows (bool forceRebuild) override { peerRowUpdates.push_back (forceRebuild); }

    std::vector<bool> peerRowUpdates;
};

struct RecordingGuidedSetup : InertNeighbourFactory::InertGuidedSetup
{
    juce::String rowsFingerprint (VelorinAudioProcessor&) const override { return fingerprint; }
    void qvnSpeakersAtJoin (VelorinAudioProcessorEditor&, bool force) override { speakersAtJoin.push_back (force); }
    void handleURL (VelorinAudioProcessorEditor&, const juce::String& link) override { links.add (link); }
    void deviceGuardTick (VelorinAudioProcessorEditor&) override { ++deviceGuardTicks; }
    void automaticSetupTick (VelorinAudioProcessorEditor&) override { ++automaticSetupTicks; }
    void useTuning (const juce::var& tuningObject) override { usedTunings.push_back (tuningObject); }
    void qvnRowsMenu (VelorinAudioProcessorEditor&) override { ++rowsMenus; }

    juce::String fingerprint;          ///< what rowsFingerprint answers
    std::vector<bool> speakersAtJoin;  ///< each qvnSpeakersAtJoin's force flag
    juce::StringArray links;
    int deviceGuardTicks = 0;
    int automaticSetupTicks = 0;
    std::vector<juce::var> usedTunings;   ///< each useTuning's argument
    int rowsMenus = 0;
};

struct RecordingUpdateFlow : UpdateFlowBase
{
    void qvnUpdateTick (VelorinAudioProcessorEditor&) override { ++ticks; }
    void qvnUpdateOffer (VelorinAudioProcessorEditor&) override { ++offers; }

    int ticks = 0;
    int offers = 0;
};

/** Makes the placeholders, recording doubles where the tests look; remembers the last of each
    it made (for the window that is alive) and the engines it made them for. */
struct RecordingNeighbourFactory : InertNeighbourFactory
{
    std::unique_ptr<ChannelGroupsViewBase> createInputMixerView (VelorinAudioProcessor& engine) override
    {
        engines.push_back (&engine);
        auto view = std::make_unique<RecordingChannelGroupsView>();
        inputMixer = view.get();
        return view;
    }
    std::unique_ptr<PeersContainerViewBase> createPeersView (VelorinAudioProcessor& engine) override
    {
        auto view = std::make_unique<RecordingPeersView> (peersFollowEngine ? &engine : nullptr);
        peers = view.get();
        return view;
    }
    std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> createLatencyMatchView (VelorinAudioProcessor&) override
    {
        auto view = std::make_unique<RecordingLatencyMatchView>();
        latencyMatch = view.get();
        return view;
    }
    std::unique_ptr<ConnectViewBase::SuggestNewGroupViewBase> createSuggestNewGroupView (VelorinAudioProcessor&) override
    {
        auto view = std::make_unique<RecordingSuggestNewGroupView>();
        suggestGroup = view.get();
        return view;
    }
    std::unique_ptr<ConnectViewBase> createConnectView (VelorinAudioProcessor&, OvoServerConnectionInfo& info) override
    {
        auto view = std::make_unique<RecordingConnectView>();
        connect = view.get();
        connectionInfo = &info;
        return view;
    }
    std::unique_ptr<ChatViewBase> createChatView (VelorinAudioProcessor& engine, OvoServerConnectionInfo& info) override
    {
        chatConnectionInfo = &info;
        juce::ignoreUnused (engine);
        auto view = std::make_unique<RecordingChatView>();
        chat = view.get();
        return view;
    }
    std::unique_ptr<SoundboardViewBase> createSoundboardView (VelorinAudioProcessor& engine, SoundboardChannelProcessor& channel,
                                                              const juce::File& folder) override
    {
        soundboardChannel = &channel;
        soundboardFolder = folder;
        juce::ignoreUnused (engine);
        auto view = std::make_unique<RecordingSoundboardView>();
        soundboard = recordingSoundboard = view.get();
        return view;
    }
    std::unique_ptr<ChatViewBase::OptionsViewBase> createOptionsView (VelorinAudioProcessor&, DeviceManagerFunction) override
    {
        auto view = std::make_unique<RecordingOptionsView>();
        view->preferredHeight = optionsPreferredHeight;
        options = view.get();
        ++optionsViewsMade;
        return view;
    }
    std::unique_ptr<GuidedSetupBase> createGuidedSetup (VelorinAudioProcessor&) override
    {
        auto setup = std::make_unique<RecordingGuidedSetup>();
        guidedSetup = setup.get();
        return setup;
    }

    /** Whether the peer lists made from here have as many rows as their engine has peers. */
    bool peersFollowEngine = true;

    std::vector<VelorinAudioProcessor*> engines;
    RecordingChannelGroupsView* inputMixer = nullptr;
    RecordingPeersView* peers = nullptr;
    RecordingLatencyMatchView* latencyMatch = nullptr;
    RecordingSuggestNewGroupView* suggestGroup = nullptr;
    RecordingConnectView* connect = nullptr;
    RecordingChatView* chat = nullptr;
    RecordingOptionsView* options = nullptr;
    int optionsPreferredHeight = 400;   ///< the preferred height of the options panels made here
    int optionsViewsMade = 0;
    SoundboardViewBase* soundboard = nullptr;
    RecordingSoundboardView* recordingSoundboard = nullptr;
    RecordingGuidedSetup* guidedSetup = nullptr;
    OvoServerConnectionInfo* connectionInfo = nullptr;
    OvoServerConnectionInfo* chatConnectionInfo = nullptr;
    SoundboardChannelProcessor* soundboardChannel = nullptr;
    juce::File soundboardFolder;
};
