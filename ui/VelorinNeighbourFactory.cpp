#include "VelorinNeighbourFactory.h"

#include "ChannelGroupsView.h"

std::unique_ptr<ChannelGroupsViewBase> VelorinNeighbourFactory::createInputMixerView (VelorinAudioProcessor& engine)
{
    return std::make_unique<ChannelGroupsView> (engine, false);
}
