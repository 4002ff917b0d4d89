/*
 * Makes the window's real views and hands each one over as a base-class pointer that the caller
 * alone owns. Each call makes a new object and the factory keeps no hold on it. What is not
 * overridden here comes from InertNeighbourFactory, so replacing a placeholder takes an override
 * here and the include of the concrete view.
 */
#include "VelorinNeighbourFactory.h"

#include "ChannelGroupsView.h"
#include "ChatView.h"
#include "ConnectView.h"
#include "LatencyMatchView.h"
#include "OptionsView.h"
#include "PeersContainerView.h"
#include "QvnGuidedSetup.h"
#include "SoundboardView.h"
#include "SuggestNewGroupView.h"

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

// The window passes its own currentConnectionInfo here and to createChatView, by non-const
// reference all the way, so both views start from one object.
std::unique_ptr<ConnectViewBase> VelorinNeighbourFactory::createConnectView (VelorinAudioProcessor& engine, OvoServerConnectionInfo& info)
{
    return std::make_unique<ConnectView> (engine, info);
}

std::unique_ptr<ConnectViewBase::SuggestNewGroupViewBase> VelorinNeighbourFactory::createSuggestNewGroupView (VelorinAudioProcessor& engine)
{
    return std::make_unique<SuggestNewGroupView> (engine);
}

std::unique_ptr<ChatViewBase> VelorinNeighbourFactory::createChatView (VelorinAudioProcessor& engine, OvoServerConnectionInfo& info)
{
    return std::make_unique<ChatView> (engine, info);
}

std::unique_ptr<ChatViewBase::OptionsViewBase> VelorinNeighbourFactory::createOptionsView (VelorinAudioProcessor& engine,
                                                                                         DeviceManagerFunction deviceManager)
{
    return std::make_unique<OptionsView> (engine, std::move (deviceManager));
}

std::unique_ptr<SoundboardViewBase> VelorinNeighbourFactory::createSoundboardView (VelorinAudioProcessor& engine,
                                                                                  SoundboardChannelProcessor& channel,
                                                                                  const juce::File& supportFolder)
{
    // The channel arrives as a reference, so the pointer handed on is never null.
    return std::make_unique<SoundboardView> (engine, &channel, supportFolder);
}

std::unique_ptr<GuidedSetupBase> VelorinNeighbourFactory::createGuidedSetup (VelorinAudioProcessor&)
{
    // The engine goes unused: the guided setup is built from nothing and is given the window with
    // the call that needs it, as in handleURL.
    return std::make_unique<QvnGuidedSetup>();
}
