#include "VelorinNeighbourFactory.h"

#include "ChannelGroupsView.h"
#include "LatencyMatchView.h"

std::unique_ptr<ChannelGroupsViewBase> VelorinNeighbourFactory::createInputMixerView (VelorinAudioProcessor& engine)
{
    return std::make_unique<ChannelGroupsView> (engine, false);
}

std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> VelorinNeighbourFactory::createLatencyMatchView (VelorinAudioProcessor& engine)
{
    return std::make_unique<LatencyMatchView> (engine);
}
