// VelorinAudioProcessor: the engine's own messages between peers.
//
// Threads: the caller's (message, event or send thread), with or without the read side of the
// core lock as each function says.
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"

void VelorinAudioProcessor::updateRemotePeerUserFormat (int, RemotePeer*)
{
    // Our channel layout travels in the layout message, which the peer message protocol
    // defines; until it exists a peer keeps the layout its stream's channel count implies.
}

void VelorinAudioProcessor::sendRemotePeerInfoUpdate (int, RemotePeer*)
{
    // Our buffer time and latencies travel in the peer info message, which the peer message
    // protocol defines; until it exists a peer learns nothing of them.
}
