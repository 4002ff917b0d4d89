// Doubles of the main window's neighbours: the inert placeholders, recording what the window
// asks of them and handing out what it makes, so that tests can look at them.
#pragma once

#include "InertNeighbourFactory.h"
#include "UpdateFlowBase.h"

#include <utility>
#include <vector>

struct RecordingConnectView : InertNeighbourFactory::InertConnectView
{
    void connectWithInfo (const OvoServerConnectionInfo& info, bool allowEmptyGroup) override
    {
        connects.emplace_back (info, allowEmptyGroup);
    }
    void updateServerFieldsFromConnectionInfo() override { ++fieldRefreshes; }

    std::vector<std::pair<OvoServerConnectionInfo, bool>> connects;
    int fieldRefreshes = 0;
};

struct RecordingGuidedSetup : InertNeighbourFactory::InertGuidedSetup
{
    void handleURL (VelorinAudioProcessorEditor&, const juce::String& link) override { links.add (link); }
    void deviceGuardTick (VelorinAudioProcessorEditor&) override { ++deviceGuardTicks; }
    void automaticSetupTick (VelorinAudioProcessorEditor&) override { ++automaticSetupTicks; }

    juce::StringArray links;
    int deviceGuardTicks = 0;
    int automaticSetupTicks = 0;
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
        auto view = InertNeighbourFactory::createInputMixerView (engine);
        inputMixer = view.get();
        return view;
    }
    std::unique_ptr<PeersContainerViewBase> createPeersView (VelorinAudioProcessor& engine) override
    {
        auto view = InertNeighbourFactory::createPeersView (engine);
        peers = view.get();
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
        auto view = InertNeighbourFactory::createChatView (engine, info);
        chat = view.get();
        return view;
    }
    std::unique_ptr<SoundboardViewBase> createSoundboardView (VelorinAudioProcessor& engine, SoundboardChannelProcessor& channel,
                                                              const juce::File& folder) override
    {
        soundboardChannel = &channel;
        soundboardFolder = folder;
        auto view = InertNeighbourFactory::createSoundboardView (engine, channel, folder);
        soundboard = view.get();
        return view;
    }
    std::unique_ptr<GuidedSetupBase> createGuidedSetup (VelorinAudioProcessor&) override
    {
        auto setup = std::make_unique<RecordingGuidedSetup>();
        guidedSetup = setup.get();
        return setup;
    }

    std::vector<VelorinAudioProcessor*> engines;
    ChannelGroupsViewBase* inputMixer = nullptr;
    PeersContainerViewBase* peers = nullptr;
    RecordingConnectView* connect = nullptr;
    ChatViewBase* chat = nullptr;
    SoundboardViewBase* soundboard = nullptr;
    RecordingGuidedSetup* guidedSetup = nullptr;
    OvoServerConnectionInfo* connectionInfo = nullptr;
    OvoServerConnectionInfo* chatConnectionInfo = nullptr;
    SoundboardChannelProcessor* soundboardChannel = nullptr;
    juce::File soundboardFolder;
};
