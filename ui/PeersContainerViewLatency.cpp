// PeersContainerView: the legacy latency test and the latency message.
//
// A peer of an older version sends no latency figures of its own; for it the latency button
// runs a round-trip measurement in the engine. The refresh picks up its result (it stops the
// test and shows the figures in a bubble).
//
// Threads: message thread only; the measurement runs on the engine's threads.
#include "PeersContainerView.h"

void PeersContainerView::startLatencyTest (int row)
{
    if (! juce::isPositiveAndBelow (row, peerViews.size()))
        return;
    auto& view = *peerViews.getUnchecked (row);
    const int peer = row < (int) peerOrder.size() ? peerOrder[(size_t) row] : row;

    // 0 means "no test": a start at counter 0 is taken as 1.
    const juce::uint32 now = millisecondCounter();
    view.latencyTestStartMs = now != 0 ? now : 1;
    view.outLatencyLabel->setText ("***", juce::dontSendNotification);
    view.inLatencyLabel->setText ("***", juce::dontSendNotification);
    processor.startRemotePeerLatencyTest (peer);
}

void PeersContainerView::stopLatencyTest (int row)
{
    if (! juce::isPositiveAndBelow (row, peerViews.size()))
        return;
    auto& view = *peerViews.getUnchecked (row);
    const int peer = row < (int) peerOrder.size() ? peerOrder[(size_t) row] : row;

    processor.stopRemotePeerLatencyTest (peer);
    view.latencyTestStartMs = 0;

    VelorinAudioProcessor::LatencyInfo info;
    processor.getRemotePeerLatencyInfo (peer, info);
    if (info.legacy && ! info.isReal)
    {
        view.outLatencyLabel->setText (TRANS ("PRESS"), juce::dontSendNotification);
        view.inLatencyLabel->setText ({}, juce::dontSendNotification);
    }
    else if (! refreshInProgress)
    {
        updatePeerViews (peer);
    }
}

juce::String PeersContainerView::generateLatencyMessage (const VelorinAudioProcessor::LatencyInfo& info)
{
    auto message = TRANS ("Estimated Round-trip Latency:") + juce::String::formatted (" %d ms", juce::roundToInt (info.totalRoundtripMs));
    message += "\n" + TRANS ("Round-trip Network Ping:") + juce::String::formatted (" %.1f ms", (double) info.pingMs);
    message += "\n" + TRANS ("Est. Outgoing:") + juce::String::formatted (" %.1f ms", (double) info.outgoingMs);
    message += "\n" + TRANS ("Est. Incoming:") + juce::String::formatted (" %.1f ms", (double) info.incomingMs);
    if (info.legacy)
    {
        message += "\n-------------";
        message += "\n" + TRANS ("Legacy-mode, ask them \n to install latest version");
    }
    return message;
}
