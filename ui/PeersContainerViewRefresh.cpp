// PeersContainerView: the refresh of the rows and pending rows from the engine.
//
// Threads: message thread only. Every engine value is read through its own peer operation
// (each takes the read side of the core lock for that one read), so one row's figures may come
// from slightly different moments.
#include "PeersContainerView.h"

namespace
{
/** How long the receive status stays in the drop colour after a new drop. */
constexpr juce::uint32 dropColourMs = 1500;

/** The engine peer a row shows: its entry of peerOrder, the row's own index without one. */
int peerForRow (const std::vector<int>& peerOrder, int row)
{
    return row < (int) peerOrder.size() ? peerOrder[(size_t) row] : row;
}

/** Bytes per second of the growth of a counter over the seconds; 0 for no growth. */
double rateOf (juce::int64 now, juce::int64 before, double seconds)
{
    return now > before ? (double) (now - before) / seconds : 0.0;
}

/** kbit/s, rounded, of a rate in bytes per second. */
int kbits (double bytesPerSecond)
{
    return juce::roundToInt (bytesPerSecond * 8.0 / 1000.0);
}

juce::String modeSuffix (int mode, bool initialDone)
{
    switch (mode)
    {
        case 0: return {};
        case 1: return " (Auto+)";
        case 3: return initialDone ? " (IA-Man)" : " (IA-Auto)";
        default: return " (Auto)";
    }
}
} // namespace

void PeersContainerView::updatePeerViews (int peerIndex)
{
    const juce::uint32 now = millisecondCounter();
    const juce::ScopedValueSetter<bool> refreshing (refreshInProgress, true);
    bool needsLayout = false;

    for (int i = 0; i < peerViews.size(); ++i)
    {
        const int p = peerForRow (peerOrder, i);
        if (peerIndex >= 0 && peerIndex != p)
            continue;

        auto& row = *peerViews.getUnchecked (i);

        // The strips follow the peer the row shows.
        row.channelGroupsView->setPeerMode (true, p);

        // Address.
        juce::String address;
        int port = 0;
        if (! processor.getRemotePeerAddressInfo (p, address, port))
        {
            address = {};
            port = 0;
        }
        const auto userName = processor.getRemotePeerUserName (p);
        const bool samePeer = userName == row.shownUserName && address == row.shownAddress && port == row.shownPort;
        row.shownUserName = userName;
        row.shownAddress = address;
        row.shownPort = port;
        row.remoteAddressEditor->setText (row.addressRevealed ? address + " : " + juce::String (port)
                                                              : TRANS ("<Press to show>"),
                                          false);

        // Receive mute.
        row.recvMuteButton->setToggleState (! processor.getRemotePeerRecvAllow (p), juce::dontSendNotification);

        // Rates, over the time since this row's own last reading. A row's first reading, a
        // reading in the same millisecond as its last, and the first reading after the row came
        // to show another peer only set the baseline (rate 0).
        const auto sentBytes = processor.getRemotePeerSentBytes (p);
        const auto recvBytes = processor.getRemotePeerRecvBytes (p);
        const juce::uint32 elapsedMs = now - row.lastRatesMs;
        double sendRate = 0.0, recvRate = 0.0;
        if (row.lastRatesMs != 0 && elapsedMs != 0 && samePeer)
        {
            const double seconds = (double) elapsedMs / 1000.0;
            sendRate = rateOf (sentBytes, row.lastSentBytes, seconds);
            recvRate = rateOf (recvBytes, row.lastRecvBytes, seconds);
        }
        row.lastSentBytes = sentBytes;
        row.lastRecvBytes = recvBytes;
        row.lastRatesMs = now != 0 ? now : 1;

        // Send status.
        auto& sendStatus = *row.sendStatusLabel;
        if (processor.getRemotePeerBlockedUs (p))
        {
            sendStatus.setText (TRANS ("Other end BLOCKED us"), juce::dontSendNotification);
            sendStatus.setColour (juce::Label::textColourId, statusAlertColour);
        }
        else if (processor.getRemotePeerSendActive (p))
        {
            // "%.d" prints no digits for 0: a rate of 0 reads "  kb/s".
            sendStatus.setText (juce::String::formatted (" %.d kb/s", kbits (sendRate)), juce::dontSendNotification);
            sendStatus.setColour (juce::Label::textColourId, statusTextColour);
        }
        else
        {
            sendStatus.setText (processor.getRemotePeerSendAllow (p) ? TRANS ("Other end muted us") : TRANS ("SEND DISABLED"),
                                juce::dontSendNotification);
            sendStatus.setColour (juce::Label::textColourId, statusAlertColour);
        }

        // Receive status.
        auto& recvStatus = *row.recvStatusLabel;
        if (processor.getRemotePeerRecvActive (p))
        {
            const auto dropped = processor.getRemotePeerPacketsDropped (p);
            const auto resent = processor.getRemotePeerPacketsResent (p);
            auto text = juce::String (processor.getRemotePeerRecvChannelCount (p)) + "ch "
                      + processor.getRemotePeerReceiveAudioCodecFormat (p).name
                      + juce::String::formatted (" | %d kb/s", kbits (recvRate));
            if (dropped > 0)
                text += juce::String::formatted (" | %d drop", (int) dropped);
            if (resent > 0)
                text += juce::String::formatted (" | %d resent", (int) resent);
            recvStatus.setText (text, juce::dontSendNotification);

            if (dropped > row.lastDroppedCount)
                row.lastDropTimeMs = now != 0 ? now : 1;
            const bool recentDrop = row.lastDropTimeMs != 0 && (juce::uint32) (now - row.lastDropTimeMs) < dropColourMs;
            recvStatus.setColour (juce::Label::textColourId, recentDrop ? dropColour : statusTextColour);
            row.lastDroppedCount = dropped;
        }
        else
        {
            recvStatus.setText (processor.getRemotePeerRecvAllow (p) ? TRANS ("Other side is muted") : TRANS ("You muted them"),
                                juce::dontSendNotification);
            recvStatus.setColour (juce::Label::textColourId, statusAlertColour);
        }

        // The change-for-all options.
        row.changeAllSendQualityButton->setToggleState (processor.getChangeQualForAll(), juce::dontSendNotification);
        row.changeAllRecvQualityButton->setToggleState (processor.getChangeRecvQualForAll(), juce::dontSendNotification);

        // Latency and ping.
        VelorinAudioProcessor::LatencyInfo latency;
        processor.getRemotePeerLatencyInfo (p, latency);
        row.pingLabel->setText (juce::String::formatted ("%d", juce::roundToInt (latency.pingMs)), juce::dontSendNotification);
        if (! latency.legacy || latency.isReal)
        {
            row.outLatencyLabel->setText (juce::String (juce::roundToInt (latency.outgoingMs)), juce::dontSendNotification);
            row.inLatencyLabel->setText (juce::String (juce::roundToInt (latency.incomingMs)), juce::dontSendNotification);
        }
        else
        {
            row.outLatencyLabel->setText (row.latencyTestStartMs != 0 ? juce::String ("***") : TRANS ("PRESS"),
                                          juce::dontSendNotification);
        }

        // The latency button shows a running test.
        row.latencyButton->setToggleState (processor.isRemotePeerLatencyTestActive (p), juce::dontSendNotification);

        // Jitter buffer.
        const int mode = processor.getRemotePeerAutoNetbufMode (p);
        row.autoBufferModeChoice->setSelectedId (mode);
        const float bufferMs = processor.getRemotePeerBufferTime (p);
        const auto suffix = modeSuffix (mode, mode == 3 && processor.getRemotePeerInitialAutoNetbufDone (p));
        row.recvJitterBufferLabel->setText (juce::String::formatted ("%d ms", juce::roundToInt (bufferMs)) + suffix,
                                            juce::dontSendNotification);
        row.optionsResetBufferButton->setEnabled (mode != 0);
        row.resetBufferButton->setEnabled (mode != 0);
        auto& slider = *row.bufferTimeSlider;
        if (! slider.isMouseButtonDown (true) && slider.getThumbBeingDragged() < 0)
            slider.setValue (bufferMs, juce::dontSendNotification);

        // Qualities.
        row.recvQualityChoice->setSelectedId (processor.getRequestRemotePeerSendAudioCodecFormat (p));
        int sendFormat = processor.getRemotePeerAudioCodecFormat (p);
        if (sendFormat == -1)
            sendFormat = processor.getDefaultAudioCodecFormat();
        row.sendQualityChoice->setSelectedItemIndex (sendFormat, juce::dontSendNotification);
        VelorinAudioProcessor::AudioCodecFormatInfo format;
        if (! processor.getAudioCodecFormatInfo (sendFormat, format))
            format.name = {};
        row.sendQualityLabel->setText (juce::String (processor.getRemotePeerSendChannelCount (p)) + "ch " + format.name,
                                       juce::dontSendNotification);

        // Strips: in place while their number fits the stream (a view always keeps at least
        // its one strip, also for a peer that sends nothing yet), else rebuilt.
        const int channels = processor.getRemotePeerRecvChannelCount (p);
        if (juce::jmax (1, channels) == row.channelGroupsView->channelViews.size())
            row.channelGroupsView->updateChannelViews();
        else
        {
            row.channelGroupsView->rebuildChannelViews (false);
            needsLayout = true;
        }

        // Connection shown by the address's alpha.
        row.remoteAddressEditor->setAlpha (processor.getRemotePeerConnected (p) ? 1.0f : 0.8f);

        // A legacy test whose measurement finished: stop it and show the figures.
        if (latency.legacy && latency.isReal && row.latencyTestStartMs != 0
            && (juce::int32) (now - row.latencyTestStartMs) > 0
            && ! row.latencyButton->isMouseButtonDown())
        {
            stopLatencyTest (i);
            row.latencyButton->setToggleState (processor.isRemotePeerLatencyTestActive (p), juce::dontSendNotification);
            showPopTip (generateLatencyMessage (latency), 5000, row.latencyButton.get());
        }
    }

    // Pending rows, beside the entries in key order.
    auto entry = pendingUsers.cbegin();
    for (int i = 0; i < pendingPeerViews.size() && entry != pendingUsers.cend(); ++i, ++entry)
    {
        auto& pending = *pendingPeerViews.getUnchecked (i);
        const auto& info = entry->second;
        pending.nameLabel.setText (info.user, juce::dontSendNotification);
        if (! info.failed)
            pending.messageLabel.setText (TRANS ("Connecting..."), juce::dontSendNotification);
        else if (info.blocked)
            pending.messageLabel.setText (TRANS ("User BLOCKED from address: ") + info.address, juce::dontSendNotification);
        else
            pending.messageLabel.setText (TRANS ("Could not connect with user, one or both of you may need to configure your internal firewall or network router to allow Quorvane to work between you. Quorvane Help has the steps."),
                                          juce::dontSendNotification);
        pending.removeButton.setVisible (info.failed);
        pending.unblockButton.setVisible (info.failed && info.blocked);
    }

    if (needsLayout)
    {
        updateLayout();
        tellSizesChanged();
    }

    lastUpdateMs = now;
}
