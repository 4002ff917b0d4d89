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
}
