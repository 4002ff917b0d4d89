// PeerViewInfo: one row of the peer list, for one remote peer: the peer's channel strips, its
// receive mute and solo, latency and ping figures, send and receive status lines, the send
// quality and the jitter buffer with its meter, and the two option panels (send and receive)
// that the list shows in call-out boxes. The row only holds and places its controls; the list
// (PeersContainerView) builds them, listens to them, fills them from the engine and lays out
// their flex boxes.
//
// Threads: message thread only. Owner: the PeersContainerView.
#pragma once

#include "ChannelGroupsView.h"
#include "JitterBufferMeter.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskChoiceButton.h"
#include "TeskDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PeerViewInfo : public juce::Component
{
public:
    PeerViewInfo();
    ~PeerViewInfo() override;

    /** The row's background: a rounded rectangle in bgColour, outlined in borderColour. */
    void paint (juce::Graphics&) override;
    /** Re-lays the strips when the width changed, performs mainBox, then places the controls
        that sit over others (latency button, option buttons and their decorations, meter,
        backgrounds, arrows) from the laid-out labels. */
    void resized() override;

    // Look-and-feels first, so that they outlive the controls that use them.
    std::unique_ptr<TeskBigTextLookAndFeel> smallTextLookAndFeel;    ///< button text centred, at most 12
    std::unique_ptr<TeskBigTextLookAndFeel> mediumTextLookAndFeel;   ///< text centred, at most 14

    // Receive panel, send panel and row controls, in the order they are built.
    std::unique_ptr<juce::TextEditor> remoteAddressEditor;
    std::unique_ptr<juce::Label> remoteAddressStaticLabel;
    std::unique_ptr<juce::ToggleButton> disableSendButton;
    std::unique_ptr<juce::TextButton> recvMuteButton;
    std::unique_ptr<juce::TextButton> recvSoloButton;
    std::unique_ptr<TeskDrawableButton> latencyButton;
    std::unique_ptr<TeskDrawableButton> sendOptionsButton;
    std::unique_ptr<TeskDrawableButton> recvOptionsButton;
    std::unique_ptr<juce::Label> jitterBufferStaticLabel;
    std::unique_ptr<juce::Slider> bufferTimeSlider;
    std::unique_ptr<TeskChoiceButton> autoBufferModeChoice;
    std::unique_ptr<TeskChoiceButton> sendQualityChoice;
    std::unique_ptr<juce::ToggleButton> changeAllSendQualityButton;
    std::unique_ptr<juce::TextButton> resetDroppedButton;
    std::unique_ptr<juce::TextButton> removeButton;
    std::unique_ptr<juce::TextButton> blockButton;
    std::unique_ptr<TeskChoiceButton> recvQualityChoice;
    std::unique_ptr<juce::ToggleButton> changeAllRecvQualityButton;
    std::unique_ptr<TeskDrawableButton> optionsResetBufferButton;
    std::unique_ptr<TeskDrawableButton> resetBufferButton;
    std::unique_ptr<juce::Drawable> recvOptionsTriangle;
    std::unique_ptr<juce::Drawable> sendOptionsTriangle;
    std::unique_ptr<juce::Component> sendOptionsContainer;
    std::unique_ptr<juce::Component> recvOptionsContainer;
    std::unique_ptr<juce::Label> latencyStaticLabel;
    std::unique_ptr<juce::Label> outLatencyLabel;
    std::unique_ptr<juce::Label> inLatencyLabel;
    std::unique_ptr<juce::Label> pingStaticLabel;
    std::unique_ptr<juce::Label> pingLabel;
    std::unique_ptr<juce::Label> sendQualityStaticLabel;
    std::unique_ptr<juce::Label> sendQualityLabel;
    std::unique_ptr<juce::Label> recvJitterBufferStaticLabel;
    std::unique_ptr<juce::Label> recvJitterBufferLabel;
    std::unique_ptr<juce::Label> sendQualityChoiceLabel;
    std::unique_ptr<juce::Label> recvQualityChoiceLabel;
    std::unique_ptr<juce::Label> sendStatusLabel;
    std::unique_ptr<juce::Label> recvStatusLabel;
    std::unique_ptr<juce::Drawable> sendArrow;
    std::unique_ptr<juce::Drawable> recvArrow;
    std::unique_ptr<juce::Drawable> outLatencyArrow;
    std::unique_ptr<juce::Drawable> inLatencyArrow;
    std::unique_ptr<JitterBufferMeter> jitterBufferMeter;
    std::unique_ptr<ChannelGroupsView> channelGroupsView;
    std::unique_ptr<juce::DrawableRectangle> sendOptionsBackground;
    std::unique_ptr<juce::DrawableRectangle> recvOptionsBackground;
    std::unique_ptr<juce::DrawableRectangle> latencyBackground;

    // Flex boxes, filled by the list's layout pass. mainBox is performed over the row by
    // resized(); the two option boxes over their panels when those open.
    juce::FlexBox mainBox, contentBox, extraInfoBox;
    juce::FlexBox sendGroupBox, recvGroupBox, sendFormatBox, jitterBufferBox, sendStatusBox, recvStatusBox;
    juce::FlexBox latencyGroupBox, latencyColumnBox, latencyValuesBox, pingColumnBox;
    juce::FlexBox recvOptionsBox, addressRowBox, jitterBufferRowBox, recvQualityRowBox, resetDroppedRowBox;
    juce::FlexBox sendOptionsBox, sendQualityRowBox, changeAllRowBox, sendActionsRowBox;

    // Refresh state: byte counters and the time they were read (0: never), drops, the time
    // of the last new drop, and the start of a running legacy latency test (0: none).
    juce::int64 lastRecvBytes = 0;
    juce::int64 lastSentBytes = 0;
    juce::uint32 lastRatesMs = 0;
    juce::int64 lastDroppedCount = 0;
    juce::uint32 lastDropTimeMs = 0;
    juce::uint32 latencyTestStartMs = 0;

    /** The peer's user name, address and port as the last refresh showed them: "Remove" and
        "BLOCK" act only while the row's peer index still holds that peer. */
    juce::String shownUserName, shownAddress;
    int shownPort = 0;

    bool isNarrow = false;          ///< the list's width class, copied by its layout pass
    bool showExtraInfo = true;      ///< the detail controls are shown; a click on the name flips it
    bool addressRevealed = false;   ///< the receive panel shows the address instead of "<Press to show>"
    /** Row width + 8 at the strips' last relayout from resized() (0: never). */
    int stripsLayoutWidth = 0;

    juce::Colour bgColour { 0xff1d1d1d };
    juce::Colour borderColour { 0x4c808080 };

    /** Both row kinds' background: a rounded rectangle (corner 6) filled, then outlined 0.5 thick. */
    static void paintRowBackground (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill, juce::Colour border);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeerViewInfo)
};
