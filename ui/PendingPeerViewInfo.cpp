// PendingPeerViewInfo: the pending row's controls, painting and layout.
#include "PendingPeerViewInfo.h"

#include "PeerViewInfo.h"

// Only texts and fonts are set here. The controls are not added as children, so that is left to
// the code that builds the row.
PendingPeerViewInfo::PendingPeerViewInfo()
{
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setFont (juce::Font (16.0f));

    messageLabel.setJustificationType (juce::Justification::centredLeft);
    messageLabel.setFont (juce::Font (13.0f));
    // A long message may be squeezed to 80 percent of its normal width to fit.
    messageLabel.setMinimumHorizontalScale (0.8f);

    removeButton.setButtonText (TRANS ("Remove"));
    removeButton.setTooltip (TRANS ("Removes pending user from list"));

    unblockButton.setButtonText (TRANS ("Unblock"));
    unblockButton.setTooltip (TRANS ("Unblocks address from blocked list"));
}

PendingPeerViewInfo::~PendingPeerViewInfo() = default;

void PendingPeerViewInfo::paint (juce::Graphics& g)
{
    PeerViewInfo::paintRowBackground (g, getLocalBounds().toFloat(), bgColour, borderColour);
}

void PendingPeerViewInfo::resized()
{
    // Setting unchanged bounds does not trigger this, so after refilling mainBox at the same size
    // call resized() directly.
    mainBox.performLayout (getLocalBounds());
}
