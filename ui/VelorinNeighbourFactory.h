// VelorinNeighbourFactory: the neighbour factory both deliverables' main windows use. It makes
// the real views of the subsystems that exist (the input mixer's channel strips, the peer list,
// the latency match, the connect panel, the group suggestion, the chat, the options, the
// soundboard and the guided setup's rules) and the inert placeholders for those still to come.
//
// Threads: message thread only.
#pragma once

#include "InertNeighbourFactory.h"

class VelorinNeighbourFactory : public InertNeighbourFactory
{
public:
    std::unique_ptr<ChannelGroupsViewBase> createInputMixerView (VelorinAudioProcessor& engine) override;
    std::unique_ptr<PeersContainerViewBase> createPeersView (VelorinAudioProcessor& engine) override;
    std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> createLatencyMatchView (VelorinAudioProcessor& engine) override;
    std::unique_ptr<ConnectViewBase> createConnectView (VelorinAudioProcessor& engine, OvoServerConnectionInfo& info) override;
    std::unique_ptr<ConnectViewBase::SuggestNewGroupViewBase> createSuggestNewGroupView (VelorinAudioProcessor& engine) override;
    std::unique_ptr<ChatViewBase> createChatView (VelorinAudioProcessor& engine, OvoServerConnectionInfo& info) override;
    std::unique_ptr<ChatViewBase::OptionsViewBase> createOptionsView (VelorinAudioProcessor& engine, DeviceManagerFunction deviceManager) override;
    std::unique_ptr<SoundboardViewBase> createSoundboardView (VelorinAudioProcessor& engine, SoundboardChannelProcessor& channel,
                                                              const juce::File& supportFolder) override;
    std::unique_ptr<GuidedSetupBase> createGuidedSetup (VelorinAudioProcessor& engine) override;
};
