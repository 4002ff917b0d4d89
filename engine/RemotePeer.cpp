// VelorinAudioProcessor::RemotePeer: construction and destruction of the six streams.
#include "RemotePeer.h"

VelorinAudioProcessor::RemotePeer::RemotePeer (EndpointState* ep, int id)
    : endpoint (ep), ourId (id)
{
    oursink = ovo::make_sink (ourId);
    oursource = ovo::make_source (ourId);
    latencysink = ovo::make_sink (ourId + latencyIdOffset);
    latencysource = ovo::make_source (ourId + latencyIdOffset);
    echosink = ovo::make_sink (ourId + echoIdOffset);
    echosource = ovo::make_source (ourId + echoIdOffset);

    recvFormat.minPreferredBlockSize = 120;
    for (int c = 0; c < maxChannelGroups; ++c)
        forwardStereoPan[c] = (c % 2) == 0 ? -1.0f : 1.0f;
}

VelorinAudioProcessor::RemotePeer::~RemotePeer()
{
    echosource.reset();
    echosink.reset();
    latencysource.reset();
    latencysink.reset();
    oursource.reset();
    oursink.reset();

    // Off the message thread, the meter sources are handed to it to be freed there, so that a
    // meter's timer never reads one's weak reference while it is cleared (or the source after
    // it went). The audio thread no longer reaches a peer that is being destroyed.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && ! messageManager->isThisTheMessageThread())
    {
        std::shared_ptr<foleys::LevelMeterSource> send (std::move (sendMeterHolder)), recv (std::move (recvMeterHolder));
        juce::MessageManager::callAsync ([send = std::move (send), recv = std::move (recv)] {});
    }
}
