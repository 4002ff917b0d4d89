// PeerViewInfo: the row's painting and the placement of its overlaid controls.
#include "PeerViewInfo.h"

// Makes no controls: their pointers stay null until PeersContainerView::createPeerViewInfo() fills
// them, which is why resized() tests them before use. The look-and-feels exist from the start, so
// that function can hand them to the buttons it builds.
PeerViewInfo::PeerViewInfo()
    : smallTextLookAndFeel (std::make_unique<TeskBigTextLookAndFeel> (12.0f)),
      mediumTextLookAndFeel (std::make_unique<TeskBigTextLookAndFeel> (14.0f))
{
    smallTextLookAndFeel->textJustification = juce::Justification::centred;
    mediumTextLookAndFeel->textJustification = juce::Justification::centred;
}

// The controls (declared after the look-and-feels) go first, in reverse order of declaration.
PeerViewInfo::~PeerViewInfo() = default;

void PeerViewInfo::paintRowBackground (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill,
                                       juce::Colour border)
{
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (border);
    g.drawRoundedRectangle (bounds, 6.0f, 0.5f);
}

void PeerViewInfo::paint (juce::Graphics& g)
{
    paintRowBackground (g, getLocalBounds().toFloat(), bgColour, borderColour);
}

namespace
{
/** Stretches a drawable into (x, y, w, h). */
void fitInto (juce::Drawable* drawable, int x, int y, int w, int h)
{
    // The null test lets resized() pass arrows and triangles that it does not check itself.
    // stretchToFit ignores the picture's proportions, so the box's width and height decide the
    // shape.
    if (drawable != nullptr)
        drawable->setTransformToFit (juce::Rectangle<int> (x, y, w, h).toFloat(), juce::RectanglePlacement::stretchToFit);
}

/** Fits the arrow into the 10 x 14 box left of the label, centred on it vertically. */
void placeArrowBeside (juce::Drawable* arrow, const juce::Component& label)
{
    fitInto (arrow, label.getX() - 10, label.getY() + (label.getHeight() - 14) / 2, 10, 14);
}

/** The disclosure triangle at the bottom left of its option button. */
void placeTriangle (juce::Drawable* triangle, const juce::Component& button, bool narrow)
{
    // The triangle is 6 high. For a button 40 high whose bottom is at 60, narrow gives a top of
    // 36, so it sits about halfway up at 36 to 42; wide gives 53, so it ends one pixel above the
    // button's bottom edge.
    const int t = narrow ? button.getBottom() - button.getHeight() / 2 - 4 : button.getBottom() - 7;
    fitInto (triangle, button.getX() + 3, t, 10, 6);
}

void placeBackground (juce::DrawableRectangle* background, const juce::Component& button)
{
    // The rectangle reaches one pixel past the button on each side. It is taken from the button's
    // bounds, so this has to run after the button got its final place in the same layout pass.
    if (background != nullptr)
        background->setRectangle (juce::Parallelogram<float> (button.getBounds().expanded (1).toFloat()));
}
} // namespace

void PeerViewInfo::resized()
{
    // The strips follow the row's width, without telling their listeners.
    if (channelGroupsView != nullptr && channelGroupsView->isVisible() && getWidth() + 8 != stripsLayoutWidth)
    {
        // Stored before the strips are laid out, so that a resized() reached from within that call
        // at the same width skips this block instead of laying them out again.
        stripsLayoutWidth = getWidth() + 8;
        if (channelGroupsView->peerMode)
            channelGroupsView->updateLayoutForRemotePeer (false);
        else
            channelGroupsView->updateLayoutForInput (false);
    }

    mainBox.performLayout (juce::Rectangle<int> (0, 0, getWidth(), getHeight()));

    // Every control placed below is read from labels the flex boxes just placed.
    if (latencyButton == nullptr || recvOptionsButton == nullptr || sendOptionsButton == nullptr
        || latencyStaticLabel == nullptr || pingLabel == nullptr || outLatencyLabel == nullptr || inLatencyLabel == nullptr
        || sendQualityStaticLabel == nullptr || sendQualityLabel == nullptr || recvJitterBufferStaticLabel == nullptr
        || recvJitterBufferLabel == nullptr || sendStatusLabel == nullptr || recvStatusLabel == nullptr)
        return;

    // Must be placed before the receive button, whose width in the wide layout is measured up to
    // this button's left edge. It spans the latency and ping columns from the caption's top to the
    // bottom of the outgoing figure.
    latencyButton->setBounds (juce::Rectangle<int>::leftTopRightBottom (
        latencyStaticLabel->getX(), latencyStaticLabel->getY(), pingLabel->getRight(), outLatencyLabel->getBottom()));
    placeArrowBeside (outLatencyArrow.get(), *outLatencyLabel);
    placeArrowBeside (inLatencyArrow.get(), *inLatencyLabel);

    {
        const int top = recvJitterBufferStaticLabel->getY();
        int left, width, bottom;
        if (isNarrow)
        {
            const int a = sendQualityStaticLabel->getRight();
            left = a + (recvJitterBufferLabel->getX() - a) / 2 + 2;
            width = recvJitterBufferLabel->getRight() - left + 2;
            bottom = recvJitterBufferLabel->getBottom();
        }
        else
        {
            // The send button below uses the same midpoint, so the two stay 5 pixels apart. With
            // the send status ending at 100 and the receive status starting at 110 the midpoint is
            // 105: receive starts at 107 and send ends at 102. The 5 taken off the width leaves
            // the same gap before the latency button.
            const int a = sendStatusLabel->getRight();
            left = a + (recvStatusLabel->getX() - a) / 2 + 2;
            width = latencyButton->getX() - left - 5;
            bottom = recvStatusLabel->getBottom();
        }
        recvOptionsButton->setBounds (left, top, width, bottom - top);
    }

    if (resetBufferButton != nullptr)
    {
        const auto& b = *recvOptionsButton;
        // The reset button is a square at the right end of the receive button, 2 pixels inside its
        // edges: for a button ending at x = 470 and 40 high it runs from 432 to 468. Below a width
        // of 261 it is hidden even when the details are shown.
        if (b.getWidth() >= 261)
        {
            resetBufferButton->setBounds (b.getRight() - b.getHeight() + 2, b.getY() + 2, b.getHeight() - 4,
                                          b.getHeight() - 4);
            resetBufferButton->setVisible (showExtraInfo);
        }
        else
        {
            resetBufferButton->setVisible (false);
        }
    }
    placeTriangle (recvOptionsTriangle.get(), *recvOptionsButton, isNarrow);

    {
        const int left = sendQualityStaticLabel->getX();
        const int top = sendQualityStaticLabel->getY();
        int right, bottom;
        if (isNarrow)
        {
            const int a = sendQualityLabel->getRight();
            right = a + (recvJitterBufferStaticLabel->getX() - a) / 2 - 3;
            bottom = sendQualityLabel->getBottom();
        }
        else
        {
            const int a = sendStatusLabel->getRight();
            right = a + (recvStatusLabel->getX() - a) / 2 - 3;
            bottom = sendStatusLabel->getBottom();
        }
        sendOptionsButton->setBounds (left, top, right - left, bottom - top);
    }
    placeTriangle (sendOptionsTriangle.get(), *sendOptionsButton, isNarrow);

    if (jitterBufferMeter != nullptr)
    {
        const auto& l = *recvJitterBufferLabel;
        // The clamps matter when the label has no room: a height of 0 would otherwise become -2.
        jitterBufferMeter->setBounds (l.getX(), l.getY() + 1, juce::jmax (0, l.getWidth()), juce::jmax (0, l.getHeight() - 2));
    }

    placeBackground (sendOptionsBackground.get(), *sendOptionsButton);
    placeBackground (recvOptionsBackground.get(), *recvOptionsButton);
    placeBackground (latencyBackground.get(), *latencyButton);

    if (! isNarrow)
    {
        placeArrowBeside (sendArrow.get(), *sendStatusLabel);
        placeArrowBeside (recvArrow.get(), *recvStatusLabel);
    }
}
