// PeersContainerView: the handlers of the rows' controls, the option call-outs, the meter
// timer, the strips' callbacks and the pop tip.
//
// Every handler runs on the message thread and goes straight to the engine, one engine call at
// a time (each takes its own short hold of the core lock), so a peer may leave between two
// steps; the later steps then find its index out of range and the engine ignores them.
#include "PeersContainerView.h"

#include "CalloutHelpers.h"
#include "TeskCallOutBox.h"
#include "TeskLookAndFeel.h"

#include <cmath>

namespace
{
constexpr int popTipFadeMs = 150;

/** The option panels' full sizes, and the room the call-out leaves around them. */
constexpr int recvPanelWidth = 300, recvPanelHeight = 152;
constexpr int sendPanelWidth = 245, sendPanelHeight = 116;
constexpr int panelMarginWidth = 20, panelMarginHeight = 24;

/** The engine peer index a row shows; a row beyond the order shows none (-1, which every
    engine operation treats as out of range). */
int peerForRow (const std::vector<int>& order, int row)
{
    return juce::isPositiveAndBelow (row, (int) order.size()) ? order[(size_t) row] : -1;
}

/** The component an option call-out and its viewport belong to: the main window when the list
    sits in one, else the list's parent, else the list. */
juce::Component& calloutOwnerFor (juce::Component& list)
{
    if (auto* editor = list.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return *editor;
    if (auto* parent = list.getParentComponent())
        return *parent;
    return list;
}
} // namespace

//==============================================================================
// Buttons

void PeersContainerView::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    // The engine peer index the row shows; a row beyond the order shows none.
    auto peerOf = [this] (int row) { return peerForRow (peerOrder, row); };

    // A direct connection that is neither connected nor named: the user's click asks for it again.
    auto connectedOrNamed = [this] (int p) {
        return processor.getRemotePeerConnected (p) || processor.getRemotePeerUserName (p).isNotEmpty();
    };
    // "MUTE" and "Disable Sending": on denies the direction, off makes it active again.
    using Deny = void (VelorinAudioProcessor::*) (int, bool, bool);
    using Activate = void (VelorinAudioProcessor::*) (int, bool);
    auto allowOrReconnect = [this, &connectedOrNamed] (int p, bool on, Deny deny, Activate activate) {
        if (connectedOrNamed (p))
        {
            if (on)
                (processor.*deny) (p, false, false);
            else
                (processor.*activate) (p, true);
            return;
        }
        // The click's toggle state is left to the next refresh.
        juce::String address;
        int port = 0;
        if (processor.getRemotePeerAddressInfo (p, address, port))
            processor.connectRemotePeer (address, port, {}, {}, true);
    };

    // "Remove" and "BLOCK" act only on the peer the row last showed: after a peer leaves, the
    // row's index may already hold another one until the next refresh.
    auto stillShows = [this] (const PeerViewInfo& row, int p, juce::String& address) {
        int port = 0;
        if (! processor.getRemotePeerAddressInfo (p, address, port))
            return false;
        return address == row.shownAddress && port == row.shownPort
               && processor.getRemotePeerUserName (p) == row.shownUserName;
    };
    auto afterRemoval = [this] {
        CalloutHelpers::dismissIfOpen (sendOptionsCallout);
        rebuildPeerViews();
        tellSizesChanged();
    };

    for (int row = 0; row < peerViews.size(); ++row)
    {
        auto& pvi = *peerViews.getUnchecked (row);
        const int p = peerOf (row);

        if (button == pvi.disableSendButton.get())
        {
            allowOrReconnect (p, button->getToggleState(), &VelorinAudioProcessor::setRemotePeerSendAllow,
                              &VelorinAudioProcessor::setRemotePeerSendActive);
            return;
        }
        if (button == pvi.recvMuteButton.get())
        {
            allowOrReconnect (p, button->getToggleState(), &VelorinAudioProcessor::setRemotePeerRecvAllow,
                              &VelorinAudioProcessor::setRemotePeerRecvActive);
            return;
        }
        if (button == pvi.recvSoloButton.get())
        {
            const bool on = button->getToggleState();
            if (currentModifiers().isAltDown())
            {
                // Exclusive: only this peer stays soloed (none when it was turned off), and the
                // main monitor's solo goes off.
                for (int other = 0; other < peerViews.size(); ++other)
                {
                    const int q = peerOf (other);
                    processor.setRemotePeerSoloed (q, on && q == p);
                }
                if (auto* param = processor.getValueTreeState().getParameter (VelorinAudioProcessor::paramMainMonitorSolo))
                    param->setValueNotifyingHost (param->convertTo0to1 (0.0f));
            }
            else
            {
                processor.setRemotePeerSoloed (p, on);
            }
            updatePeerViews (-1);
            return;
        }
        if (button == pvi.latencyButton.get())
        {
            VelorinAudioProcessor::LatencyInfo info;
            processor.getRemotePeerLatencyInfo (p, info);
            if (info.legacy)
            {
                // The peer reports no figures: the button runs our own measurement instead.
                const bool on = ! button->getToggleState();
                button->setToggleState (on, juce::dontSendNotification);
                if (on)
                    startLatencyTest (row);
                else
                    stopLatencyTest (row);
            }
            else
            {
                showPopTip (generateLatencyMessage (info), 8000, button);
                button->setToggleState (false, juce::dontSendNotification);
            }
            return;
        }
        if (button == pvi.recvOptionsButton.get())
        {
            showRecvOptions (row, button);
            return;
        }
        if (button == pvi.sendOptionsButton.get())
        {
            showSendOptions (row, button);
            return;
        }
        if (button == pvi.resetDroppedButton.get())
        {
            processor.resetRemotePeerPacketStats (p);
            return;
        }
        if (button == pvi.changeAllSendQualityButton.get())
        {
            processor.setChangeQualForAll (button->getToggleState());
            return;
        }
        if (button == pvi.changeAllRecvQualityButton.get())
        {
            processor.setChangeRecvQualForAll (button->getToggleState());
            return;
        }
        if (button == pvi.removeButton.get())
        {
            juce::String address;
            if (stillShows (pvi, p, address))
            {
                processor.removeRemotePeer (p, false);
                afterRemoval();
            }
            return;
        }
        if (button == pvi.blockButton.get())
        {
            juce::String address;
            if (stillShows (pvi, p, address))
            {
                // The engine keeps the list; an address already on it is not stored again.
                bool listed = false;
                const auto blocked = processor.getGlobalState().getChildWithName ("BlockedAddresses");
                for (auto entry : blocked)
                    if (entry.hasType ("Address") && entry.getProperty ("value").isString()
                        && entry.getProperty ("value").toString() == address)
                        listed = true;
                if (! listed)
                    processor.setAddressBlocked (address, true);
                processor.removeRemotePeer (p, true);
                afterRemoval();
            }
            return;
        }
        if (button == pvi.optionsResetBufferButton.get() || button == pvi.resetBufferButton.get())
        {
            if (currentModifiers().isAltDown())
            {
                // For every peer whose buffer is automatic; peers set by hand keep their time.
                for (int other = 0; other < peerViews.size(); ++other)
                {
                    const int q = peerOf (other);
                    if (processor.getRemotePeerAutoNetbufMode (q) == 0)
                        continue;
                    processor.setRemotePeerBufferTime (q, 0.0f);
                    if (q == p && pvi.bufferTimeSlider != nullptr)
                        pvi.bufferTimeSlider->setValue (0.0, juce::dontSendNotification);
                }
            }
            else
            {
                processor.setRemotePeerBufferTime (p, 0.0f);
                if (pvi.bufferTimeSlider != nullptr)
                    pvi.bufferTimeSlider->setValue (0.0, juce::dontSendNotification);
            }
            updatePeerViews (-1);
            return;
        }
    }

    // The pending rows, beside their entries in key order.
    auto entry = pendingUsers.begin();
    for (int k = 0; k < pendingPeerViews.size() && entry != pendingUsers.end(); ++k, ++entry)
    {
        auto& pending = *pendingPeerViews.getUnchecked (k);
        if (button == &pending.removeButton)
        {
            pendingUsers.erase (entry);
            rebuildPeerViews();
            tellSizesChanged();
            return;
        }
        if (button == &pending.unblockButton)
        {
            const auto key = entry->first;
            const auto info = entry->second;
            // Every entry of the address goes, so that a list holding it twice lets it in.
            processor.setAddressBlocked (info.address, false);
            processor.connectRemotePeer (info.address, info.port, info.user, info.group, true);
            pendingUsers.erase (key);
            rebuildPeerViews();
            tellSizesChanged();
            return;
        }
    }
}

//==============================================================================
// Slider and choices

void PeersContainerView::sliderValueChanged (juce::Slider* slider)
{
    for (int row = 0; row < peerViews.size(); ++row)
    {
        auto& pvi = *peerViews.getUnchecked (row);
        if (slider == nullptr || slider != pvi.bufferTimeSlider.get())
            continue;
        const int p = peerForRow (peerOrder, row);
        const auto ms = (float) slider->getValue();
        processor.setRemotePeerBufferTime (p, ms);
        slider->setValue (ms, juce::dontSendNotification);
        return;
    }
}

void PeersContainerView::choiceButtonSelected (TeskChoiceButton* choice, int, int ident)
{
    if (choice == nullptr)
        return;
    for (int row = 0; row < peerViews.size(); ++row)
    {
        auto& pvi = *peerViews.getUnchecked (row);
        const int p = peerForRow (peerOrder, row);

        if (choice == pvi.sendQualityChoice.get())
        {
            if (processor.getChangeQualForAll())
                for (int i = 0; i < peerViews.size(); ++i)
                    processor.setRemotePeerAudioCodecFormat (i, ident);
            else
                processor.setRemotePeerAudioCodecFormat (p, ident);
            return;
        }
        if (choice == pvi.recvQualityChoice.get())
        {
            if (processor.getChangeRecvQualForAll())
                for (int i = 0; i < peerViews.size(); ++i)
                    processor.setRequestRemotePeerSendAudioCodecFormat (i, ident);
            else
                processor.setRequestRemotePeerSendAudioCodecFormat (p, ident);
            return;
        }
        if (choice == pvi.autoBufferModeChoice.get())
        {
            processor.setRemotePeerAutoNetbufMode (p, ident);
            return;
        }
    }
}

//==============================================================================
// Meters and the strips' callbacks

void PeersContainerView::timerCallback (int timerId)
{
    if (timerId != meterTimerId)
        return;

    const int peers = processor.getNumberRemotePeers();
    for (int row = 0; row < peerViews.size(); ++row)
    {
        auto* meter = peerViews.getUnchecked (row)->jitterBufferMeter.get();
        const int p = peerForRow (peerOrder, row);
        if (meter == nullptr || ! juce::isPositiveAndBelow (p, peers))
            continue;

        float fill = meter->fillRatio, spread = meter->fillRatioSpread;
        processor.getRemotePeerBufferFillRatio (p, fill, spread);
        // Small moves are not worth a repaint of every row ten times a second.
        if (std::abs (fill - meter->fillRatio) > meterFillThreshold
            || std::abs (spread - meter->fillRatioSpread) > meterSpreadThreshold)
        {
            meter->fillRatio = fill;
            meter->fillRatioSpread = spread;
            meter->repaint();
        }
    }
}

void PeersContainerView::channelLayoutChanged (ChannelGroupsViewBase*)
{
    updateLayout();
    tellSizesChanged();
    resized();
}

void PeersContainerView::nameLabelClicked (ChannelGroupsViewBase* view)
{
    // The press that began a row drag ends here as well: that is no click on the name.
    if (dragStarted)
        return;

    for (auto* row : peerViews)
        if (view != nullptr && row->channelGroupsView.get() == view)
        {
            row->showExtraInfo = ! row->showExtraInfo;
            break;
        }
    rebuildPeerViews();
    tellSizesChanged();
}

//==============================================================================
// Pop tip

void PeersContainerView::showPopTip (const juce::String& message, int timeoutMs, juce::Component* target)
{
    // One bubble at a time: a new one replaces the last.
    popTip = std::make_unique<juce::BubbleMessageComponent> (popTipFadeMs);
    popTip->setAllowedPlacement (juce::BubbleComponent::above);

    juce::Component* parent = this;
    if (target != nullptr)
        if (auto* editor = target->findParentComponentOfClass<juce::AudioProcessorEditor>())
            parent = editor;
    parent->addChildComponent (*popTip);

    juce::AttributedString text;
    text.setText (message);
    text.setJustification (juce::Justification::centred);
    text.setColour (findColour (juce::TextButton::textColourOffId));
    text.setFont (juce::Font (12.0f * TeskLookAndFeel::fontScale));

    // The bubble balances its lines for a width of at most 256; a click anywhere removes it.
    if (target != nullptr)
        popTip->showAt (target, text, timeoutMs, true, false);
    else
        popTip->showAt (juce::Rectangle<int> (getWidth() / 2 - 150, 0, 300, 2), text, timeoutMs, true, false);

    // In front, and focused with the message as its title, so that a screen reader reads it.
    popTip->toFront (false);
    popTip->setTitle (message);
    popTip->setWantsKeyboardFocus (true);
    popTip->grabKeyboardFocus();
}

//==============================================================================
// Option call-outs

namespace
{
/** What the two option call-outs differ in. */
struct PanelKind
{
    int maxViewWidth, maxViewHeight, panelWidth, panelHeight;
};

/** Shows the panel at its full size in a viewport as large as the owner allows, runs
    beforeLaunch once the panel is laid out, and opens the viewport in a call-out box pointing
    at the button. */
juce::Component::SafePointer<juce::CallOutBox> launchOptionsCallout (juce::Component& list, juce::Component& panel,
                                                                    juce::FlexBox& box, const PanelKind& kind,
                                                                    juce::Component* button,
                                                                    const std::function<void()>& beforeLaunch)
{
    auto& owner = calloutOwnerFor (list);

    // As much of the panel as the owner has room for; the rest scrolls.
    auto viewport = std::make_unique<juce::Viewport> (juce::String());
    viewport->setSize (juce::jmax (0, juce::jmin (owner.getWidth(), kind.maxViewWidth) - panelMarginWidth),
                       juce::jmax (0, juce::jmin (owner.getHeight(), kind.maxViewHeight) - panelMarginHeight));

    // The panel belongs to its row and outlives the box: the viewport only shows it.
    panel.setBounds (0, 0, kind.panelWidth, kind.panelHeight);
    viewport->setViewedComponent (&panel, false);
    panel.setVisible (true);
    box.performLayout (panel.getLocalBounds());

    beforeLaunch();

    auto* anchor = button != nullptr ? button : &list;
    const auto area = owner.getLocalArea (anchor, anchor->getLocalBounds());
    // Any click outside closes the box (consumed there, so a press on the options button
    // that opened it only closes it); it stays open while the application is in the background.
    auto& callout = TeskCallOutBox::launchAsynchronously (std::move (viewport), area, &owner, false, {});
    callout.setDismissalMouseClicksAreAlwaysConsumed (true);
    return &callout;
}
} // namespace

void PeersContainerView::showRecvOptions (int row, juce::Component* button)
{
    if (CalloutHelpers::dismissIfOpen (recvOptionsCallout))
        return;
    auto* pvi = peerViews[row];
    if (pvi == nullptr || pvi->recvOptionsContainer == nullptr)
        return;

    // The address is hidden again each time the panel opens.
    pvi->addressRevealed = false;

    const int p = peerForRow (peerOrder, row);
    recvOptionsCallout = launchOptionsCallout (
        *this, *pvi->recvOptionsContainer, pvi->recvOptionsBox, { 320, 176, recvPanelWidth, recvPanelHeight }, button,
        [this, pvi, p] {
            // The caption sits over the left half of the slider's bar.
            if (pvi->jitterBufferStaticLabel != nullptr && pvi->bufferTimeSlider != nullptr)
            {
                const auto b = pvi->bufferTimeSlider->getBounds();
                pvi->jitterBufferStaticLabel->setBounds (b.getX(), b.getY(),
                                                         juce::jmin (b.getWidth(), (int) (b.getWidth() * 0.5)),
                                                         b.getHeight());
            }
            updatePeerViews (p);
        });

    if (auto* box = recvOptionsCallout.getComponent())
        box->grabKeyboardFocus();
    pvi->recvOptionsContainer->grabKeyboardFocus();
}

void PeersContainerView::showSendOptions (int row, juce::Component* button)
{
    if (CalloutHelpers::dismissIfOpen (sendOptionsCallout))
        return;
    auto* pvi = peerViews[row];
    if (pvi == nullptr || pvi->sendOptionsContainer == nullptr)
        return;

    sendOptionsCallout = launchOptionsCallout (*this, *pvi->sendOptionsContainer, pvi->sendOptionsBox,
                                               { 265, 140, sendPanelWidth, sendPanelHeight }, button, [] {});
    pvi->sendOptionsContainer->grabKeyboardFocus();
}
