// InertNeighbourFactory: the placeholders' factory. See InertNeighbourFactory.h.
#include "InertNeighbourFactory.h"
#include "SoundboardChannelProcessor.h"

// Adds the label as a child without making it visible. It then lives in this view's component
// tree, so code that sets its text through getPublicStatusLabel() works on a real label while
// nothing is drawn. The other widgets are not given a parent here.
InertNeighbourFactory::InertConnectView::InertConnectView()
{
    // The public-group status is not shown in this program's connect panel.
    addChildComponent (publicStatusLabel);
}

// The engine argument is unnamed in this and the other create methods, so no placeholder keeps a
// reference to it. Each call makes a new object, which the caller owns.
std::unique_ptr<ChannelGroupsViewBase> InertNeighbourFactory::createInputMixerView (VelorinAudioProcessor&)
{
    return std::make_unique<InertChannelGroupsView>();
}

std::unique_ptr<PeersContainerViewBase> InertNeighbourFactory::createPeersView (VelorinAudioProcessor&)
{
    return std::make_unique<InertPeersContainerView>();
}

std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> InertNeighbourFactory::createLatencyMatchView (VelorinAudioProcessor&)
{
    return std::make_unique<InertLatencyMatchView>();
}

// The connection info is neither read nor changed, and the view does not hold on to it.
std::unique_ptr<ConnectViewBase> InertNeighbourFactory::createConnectView (VelorinAudioProcessor&, OvoServerConnectionInfo&)
{
    return std::make_unique<InertConnectView>();
}

std::unique_ptr<ConnectViewBase::SuggestNewGroupViewBase> InertNeighbourFactory::createSuggestNewGroupView (VelorinAudioProcessor&)
{
    return std::make_unique<InertSuggestNewGroupView>();
}

std::unique_ptr<ChatViewBase> InertNeighbourFactory::createChatView (VelorinAudioProcessor&, OvoServerConnectionInfo&)
{
    return std::make_unique<InertChatView>();
}

std::unique_ptr<ChatViewBase::OptionsViewBase> InertNeighbourFactory::createOptionsView (VelorinAudioProcessor&, DeviceManagerFunction)
{
    return std::make_unique<InertOptionsView>();
}

// The soundboard channel and the file are both ignored, so no file is opened or created here.
std::unique_ptr<SoundboardViewBase> InertNeighbourFactory::createSoundboardView (VelorinAudioProcessor&, SoundboardChannelProcessor&,
                                                                                 const juce::File&)
{
    return std::make_unique<InertSoundboardView>();
}

std::unique_ptr<GuidedSetupBase> InertNeighbourFactory::createGuidedSetup (VelorinAudioProcessor&)
{
    return std::make_unique<InertGuidedSetup>();
}
