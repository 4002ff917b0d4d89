// NeighbourFactory: makes the views and services beside the main window that later parts of the
// program build (channel strips, peer list, connection views, chat and options, soundboard,
// guided setup). The main window is given one when it is made; without one it uses the inert
// placeholders (InertNeighbourFactory). Tests give recording doubles; each subsystem's real
// classes come in through a factory that makes them.
//
// Every operation returns a new object, never null; the window owns what it is given.
//
// Threads: message thread only. Owner: shared by the windows it was given to.
#pragma once

#include "ChannelGroupsViewBase.h"
#include "ChatViewBase.h"
#include "ConnectViewBase.h"
#include "GuidedSetupBase.h"
#include "OvoServerConnectionInfo.h"
#include "PeersContainerViewBase.h"
#include "SoundboardViewBase.h"

#include <functional>
#include <memory>

class SoundboardChannelProcessor;

class NeighbourFactory
{
public:
    virtual ~NeighbourFactory() = default;

    using DeviceManagerFunction = std::function<juce::AudioDeviceManager*()>;

    /** The input mixer: the strips view in input mode. */
    virtual std::unique_ptr<ChannelGroupsViewBase> createInputMixerView (VelorinAudioProcessor& engine) = 0;
    /** The peer list, its rows built at once. */
    virtual std::unique_ptr<PeersContainerViewBase> createPeersView (VelorinAudioProcessor& engine) = 0;
    virtual std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> createLatencyMatchView (VelorinAudioProcessor& engine) = 0;
    /** The connect panel, editing the window's connection info in place for its lifetime. */
    virtual std::unique_ptr<ConnectViewBase> createConnectView (VelorinAudioProcessor& engine, OvoServerConnectionInfo& info) = 0;
    virtual std::unique_ptr<ConnectViewBase::SuggestNewGroupViewBase> createSuggestNewGroupView (VelorinAudioProcessor& engine) = 0;
    /** The chat panel, reading the window's connection info for its lifetime. */
    virtual std::unique_ptr<ChatViewBase> createChatView (VelorinAudioProcessor& engine, OvoServerConnectionInfo& info) = 0;
    virtual std::unique_ptr<ChatViewBase::OptionsViewBase> createOptionsView (VelorinAudioProcessor& engine,
                                                                              DeviceManagerFunction deviceManager) = 0;
    /** The soundboard panel on the engine's soundboard channel; it reads "soundboards.xml"
        in the support folder. */
    virtual std::unique_ptr<SoundboardViewBase> createSoundboardView (VelorinAudioProcessor& engine,
                                                                      SoundboardChannelProcessor& channel,
                                                                      const juce::File& supportFolder) = 0;
    virtual std::unique_ptr<GuidedSetupBase> createGuidedSetup (VelorinAudioProcessor& engine) = 0;
};
