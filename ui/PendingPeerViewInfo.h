// PendingPeerViewInfo: the small row of the peer list for a user who is still being connected,
// whose connection failed, or whose address is blocked: the user's name, a message, and the
// "Remove" and "Unblock" buttons (shown by the list's refresh as the entry needs them).
//
// Threads: message thread only. Owner: the PeersContainerView, which listens to the buttons.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PendingPeerViewInfo : public juce::Component
{
public:
    PendingPeerViewInfo();
    ~PendingPeerViewInfo() override;

    /** As a peer row: a rounded rectangle in bgColour, outlined in borderColour. */
    void paint (juce::Graphics&) override;
    /** Performs mainBox over the row. */
    void resized() override;

    juce::Label nameLabel { "name", {} };
    juce::Label messageLabel { "msg", {} };
    juce::TextButton removeButton;
    juce::TextButton unblockButton;
    /** Filled by the list's layout pass. */
    juce::FlexBox mainBox;

    juce::Colour bgColour { 0xff1d1d1d };
    juce::Colour borderColour { 0x4c808080 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingPeerViewInfo)
};
