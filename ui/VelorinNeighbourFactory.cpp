#include "VelorinNeighbourFactory.h"

#include "ChannelGroupsView.h"
#include "LatencyMatchView.h"
#include "PeersContainerView.h"

std::unique_ptr<ChannelGroupsViewBase> VelorinNeighbourFactory::createInputMixerView (VelorinAudioProcessor& engine)
{
    return std::make_unique<ChannelGroupsView> (engine, false);
}

std::unique_ptr<PeersContainerViewBase> VelorinNeighbourFactory::createPeersView (VelorinAudioProcessor& engine)
{
    return std::make_unique<PeersContainerView> (engine);
}

std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> VelorinNeighbourFactory::createLatencyMatchView (VelorinAudioProcessor& engine)
{
    return std::make_unique<LatencyMatchView> (engine);
}
