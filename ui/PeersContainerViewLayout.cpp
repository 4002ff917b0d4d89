// PeersContainerView: the list's layout (every row's flex boxes, the content height and the
// minimum width).
#include "PeersContainerView.h"

// A pass only empties and refills the boxes (their storage is kept) and stores the two sizes;
// the rows' and the list's resized() perform them. "w x h" below is an item of minimum width w
// and minimum height h, which is also where it starts; every item keeps shrink 1 and basis 0.

namespace
{
using Item = juce::FlexItem;

// Without a component or box the item is an empty spacer. It takes room and, with a grow above 0,
// a share of the spare space.
Item sized (int w, int h, float grow = 0.0f)
{
    return Item().withMinWidth ((float) w).withMinHeight ((float) h).withFlex (grow);
}

Item sized (juce::Component& c, int w, int h, float grow = 0.0f)
{
    return Item (c).withMinWidth ((float) w).withMinHeight ((float) h).withFlex (grow);
}

// The item keeps a pointer to the nested box, not a copy, so the box must outlive it; here the
// nested boxes are members of the row.
Item sized (juce::FlexBox& box, int w, int h, float grow = 0.0f)
{
    return Item (box).withMinWidth ((float) w).withMinHeight ((float) h).withFlex (grow);
}

// Each box has to pass through here before it is filled again, or the items of the previous pass
// would stay and appear twice. Other properties of the box, such as justifyContent, are left as
// they are.
void restart (juce::FlexBox& box, juce::FlexBox::Direction direction)
{
    box.items.clearQuick();
    box.flexDirection = direction;
}

constexpr auto row = juce::FlexBox::Direction::row;
constexpr auto column = juce::FlexBox::Direction::column;

/** The sum of the items' minimum heights and vertical margins, in whole pixels. */
int summedHeight (const juce::FlexBox& box)
{
    int total = 0;
    for (const auto& item : box.items)
        total += (int) item.minHeight + (int) item.margin.top + (int) item.margin.bottom;
    return total;
}

/** The largest minimum height among the items, in whole pixels. */
int largestHeight (const juce::FlexBox& box)
{
    // Margins are not counted here, unlike in summedHeight. For a box laid out as a row the
    // tallest item sets the height, so the minimums are compared instead of added.
    int largest = 0;
    for (const auto& item : box.items)
        largest = juce::jmax (largest, (int) item.minHeight);
    return largest;
}

// Two columns side by side, each with a caption above its values. Two lines of 18 make the 36 that
// layOutExtraInfo reserves for the group.
void layOutLatencyGroup (PeerViewInfo& r)
{
    restart (r.latencyValuesBox, row);
    r.latencyValuesBox.items.add (sized (11, 18, 0.2f));
    r.latencyValuesBox.items.add (sized (*r.outLatencyLabel, 25, 18, 1.0f));
    r.latencyValuesBox.items.add (sized (14, 18));
    r.latencyValuesBox.items.add (sized (*r.inLatencyLabel, 25, 18, 1.0f));

    restart (r.latencyColumnBox, column);
    r.latencyColumnBox.items.add (sized (*r.latencyStaticLabel, 60, 18, 0.5f));
    r.latencyColumnBox.items.add (sized (r.latencyValuesBox, 60, 18, 0.5f));

    restart (r.pingColumnBox, column);
    r.pingColumnBox.items.add (sized (*r.pingStaticLabel, 20, 18, 0.5f));
    r.pingColumnBox.items.add (sized (*r.pingLabel, 20, 18, 0.5f));

    restart (r.latencyGroupBox, row);
    // Spare width is shared 3 to 1: at a width of 120 the columns start at 60 and 20, and the
    // remaining 40 splits into 30 and 10, giving 90 and 30.
    r.latencyGroupBox.items.add (sized (r.latencyColumnBox, 60, 18, 3.0f));
    r.latencyGroupBox.items.add (sized (r.pingColumnBox, 20, 18, 1.0f));
}

// Both width classes end up 36 high. The narrow one stacks caption over value (18 + 18); the wide
// one puts them side by side and adds a status line below (18 + 18). layOutExtraInfo relies on
// that common height.
void layOutStatusGroups (PeerViewInfo& r, bool narrow)
{
    // The status boxes are emptied in both classes, so that items from an earlier wide pass do not
    // remain after a switch to narrow.
    restart (r.sendStatusBox, row);
    restart (r.recvStatusBox, row);

    if (narrow)
    {
        restart (r.sendFormatBox, column);
        r.sendFormatBox.items.add (sized (*r.sendQualityStaticLabel, 60, 18));
        r.sendFormatBox.items.add (sized (*r.sendQualityLabel, 60, 18));
        // The labels outlive the pass, so each class has to set the justification again; otherwise
        // that of the other class would persist.
        r.sendQualityStaticLabel->setJustificationType (juce::Justification::centred);
        r.sendQualityLabel->setJustificationType (juce::Justification::centred);

        restart (r.jitterBufferBox, column);
        r.jitterBufferBox.items.add (sized (*r.recvJitterBufferStaticLabel, 60, 18));
        r.jitterBufferBox.items.add (sized (*r.recvJitterBufferLabel, 60, 18));
        r.recvJitterBufferStaticLabel->setJustificationType (juce::Justification::centred);

        restart (r.sendGroupBox, column);
        r.sendGroupBox.items.add (sized (r.sendFormatBox, 70, 36));

        restart (r.recvGroupBox, row);
        r.recvGroupBox.items.add (sized (2, 10));
        r.recvGroupBox.items.add (sized (r.jitterBufferBox, 60, 36, 1.0f));
        r.recvGroupBox.items.add (sized (2, 10));
    }
    else
    {
        restart (r.sendFormatBox, row);
        r.sendFormatBox.items.add (sized (*r.sendQualityStaticLabel, 60, 18, 1.0f));
        r.sendFormatBox.items.add (sized (*r.sendQualityLabel, 40, 18, 2.0f));
        r.sendQualityStaticLabel->setJustificationType (juce::Justification::centredRight);
        r.sendQualityLabel->setJustificationType (juce::Justification::centredLeft);

        restart (r.jitterBufferBox, row);
        r.jitterBufferBox.items.add (sized (0, 10, 1.0f));
        // The caps hold the two labels to 105 + 116 = 221 pixels together; further width goes to
        // the empty items at both ends, which keeps caption and value close to each other.
        r.jitterBufferBox.items.add (sized (*r.recvJitterBufferStaticLabel, 88, 18, 1.0f).withMaxWidth (105.0f));
        r.jitterBufferBox.items.add (sized (*r.recvJitterBufferLabel, 40, 18, 3.0f).withMaxWidth (116.0f));
        r.jitterBufferBox.items.add (sized (0, 10, 1.5f));
        r.recvJitterBufferStaticLabel->setJustificationType (juce::Justification::centredRight);

        r.sendStatusBox.items.add (sized (15, 10, 1.0f));
        r.sendStatusBox.items.add (sized (*r.sendStatusLabel, 76, 18, 1.0f));
        r.sendStatusBox.items.add (sized (0, 10, 1.0f));

        r.recvStatusBox.items.add (sized (15, 10, 1.0f));
        r.recvStatusBox.items.add (sized (*r.recvStatusLabel, 100, 18, 1.0f));
        r.recvStatusBox.items.add (sized (0, 10, 1.0f));

        restart (r.sendGroupBox, column);
        r.sendGroupBox.items.add (sized (r.sendFormatBox, 100, 18));
        r.sendGroupBox.items.add (sized (r.sendStatusBox, 90, 18));

        restart (r.recvGroupBox, column);
        r.recvGroupBox.items.add (sized (r.jitterBufferBox, 100, 18));
        r.recvGroupBox.items.add (sized (r.recvStatusBox, 115, 18));
    }

    // The status lines exist in the wide class only, and there only with the row's details.
    for (juce::Component* c : { (juce::Component*) r.sendStatusLabel.get(), (juce::Component*) r.sendArrow.get(),
                                (juce::Component*) r.recvStatusLabel.get(), (juce::Component*) r.recvArrow.get() })
        c->setVisible (! narrow && r.showExtraInfo);
}

// The options boxes are not part of contentBox, so they add nothing to the row's height. They do
// not depend on the width class either.
void layOutRecvOptions (PeerViewInfo& r)
{
    restart (r.addressRowBox, row);
    r.addressRowBox.items.add (sized (*r.remoteAddressStaticLabel, 120, 14, 1.0f));
    r.addressRowBox.items.add (sized (*r.remoteAddressEditor, 100, 14, 2.0f));

    restart (r.jitterBufferRowBox, row);
    r.jitterBufferRowBox.items.add (sized (*r.optionsResetBufferButton, 36, 36));
    r.jitterBufferRowBox.items.add (sized (3, 12));
    // Only the slider grows; the button and the choice beside it keep their widths. The row's
    // minimum is 36 + 3 + 90 + 4 + 80 = 213.
    r.jitterBufferRowBox.items.add (sized (*r.bufferTimeSlider, 90, 36, 1.0f));
    r.jitterBufferRowBox.items.add (sized (4, 12));
    r.jitterBufferRowBox.items.add (sized (*r.autoBufferModeChoice, 80, 36));

    restart (r.recvQualityRowBox, row);
    r.recvQualityRowBox.items.add (sized (*r.recvQualityChoiceLabel, 80, 36));
    r.recvQualityRowBox.items.add (sized (*r.recvQualityChoice, 90, 36, 2.0f));
    r.recvQualityRowBox.items.add (sized (*r.changeAllRecvQualityButton, 68, 36));

    restart (r.resetDroppedRowBox, row);
    // Equal growing spacers on both sides keep the button centred.
    r.resetDroppedRowBox.items.add (sized (12, 12, 1.0f));
    r.resetDroppedRowBox.items.add (sized (*r.resetDroppedButton, 100, 36));
    r.resetDroppedRowBox.items.add (sized (12, 12, 1.0f));

    // A margin of 2 adds 4 to the height of an item. The column needs 4 + 18 + 2 + 40 + 2 + 40 + 8
    // + 40 = 154 pixels, which matters when a row is added or made taller.
    restart (r.recvOptionsBox, column);
    r.recvOptionsBox.items.add (sized (4, 4));
    r.recvOptionsBox.items.add (sized (r.addressRowBox, 100, 14).withMargin (2.0f));
    r.recvOptionsBox.items.add (sized (4, 2));
    r.recvOptionsBox.items.add (sized (r.jitterBufferRowBox, 100, 36).withMargin (2.0f));
    r.recvOptionsBox.items.add (sized (4, 2));
    r.recvOptionsBox.items.add (sized (r.recvQualityRowBox, 100, 36).withMargin (2.0f));
    r.recvOptionsBox.items.add (sized (4, 8));
    r.recvOptionsBox.items.add (sized (r.resetDroppedRowBox, 100, 36).withMargin (2.0f));
}

void layOutSendOptions (PeerViewInfo& r)
{
    restart (r.sendQualityRowBox, row);
    r.sendQualityRowBox.items.add (sized (*r.sendQualityChoiceLabel, 100, 36));
    r.sendQualityRowBox.items.add (sized (*r.sendQualityChoice, 90, 36, 2.0f));

    restart (r.changeAllRowBox, row);
    // The only growing item stands before the button and so pushes it to the right edge.
    r.changeAllRowBox.items.add (sized (10, 26, 1.0f));
    r.changeAllRowBox.items.add (sized (*r.changeAllSendQualityButton, 150, 26));

    restart (r.sendActionsRowBox, row);
    r.sendActionsRowBox.items.add (sized (5, 12));
    r.sendActionsRowBox.items.add (sized (*r.disableSendButton, 100, 36, 1.0f));
    r.sendActionsRowBox.items.add (sized (3, 12));
    r.sendActionsRowBox.items.add (sized (*r.removeButton, 55, 36));
    r.sendActionsRowBox.items.add (sized (3, 12));
    r.sendActionsRowBox.items.add (sized (*r.blockButton, 55, 36));

    // Heights with margins are 4 + 40 + 30 + 4 + 36 = 114; the last row has no margin.
    restart (r.sendOptionsBox, column);
    r.sendOptionsBox.items.add (sized (4, 4));
    r.sendOptionsBox.items.add (sized (r.sendQualityRowBox, 100, 36).withMargin (2.0f));
    r.sendOptionsBox.items.add (sized (r.changeAllRowBox, 100, 26).withMargin (2.0f));
    r.sendOptionsBox.items.add (sized (4, 4));
    r.sendOptionsBox.items.add (sized (r.sendActionsRowBox, 100, 36));
}

// The box is filled even while the details are hidden; layOutContent decides whether it becomes
// part of the row. Send and latency groups are capped at 300 and 130, so on a wide list the
// receive group takes the remaining width.
void layOutExtraInfo (PeerViewInfo& r, bool narrow)
{
    restart (r.extraInfoBox, row);
    r.extraInfoBox.items.add (sized (1, 5));
    r.extraInfoBox.items.add (sized (r.sendGroupBox, narrow ? 40 : 60, 36, 1.0f).withMaxWidth (300.0f));
    r.extraInfoBox.items.add (sized (3, 5));
    r.extraInfoBox.items.add (sized (r.recvGroupBox, narrow ? 80 : 100, 36, 1.0f));
    r.extraInfoBox.items.add (sized (5, 5));
    r.extraInfoBox.items.add (sized (r.latencyGroupBox, narrow ? 60 : 100, 36, 1.0f).withMaxWidth (130.0f));
    r.extraInfoBox.items.add (sized (3, 2));
}

/** The strips laid out again for the width class, silently; then the content column and the
    row's main box. Returns the row's height R. */
int layOutContent (PeerViewInfo& r, bool narrow)
{
    auto& strips = *r.channelGroupsView;
    if (strips.narrowMode != narrow)
        strips.narrowMode = narrow;
    // The strips have to be laid out first, with narrowMode already set, because the items below
    // read the contentWidth and contentHeight this produces.
    if (strips.peerMode)
        strips.updateLayoutForRemotePeer (false);
    else
        strips.updateLayoutForInput (false);

    restart (r.contentBox, column);
    if (narrow)
        r.contentBox.items.add (sized (2, 3));
    r.contentBox.items.add (sized (strips, strips.contentWidth, strips.contentHeight));
    // With strips 50 high, the details make the column 50 + 4 + 36 = 90 in the wide class and 3 +
    // 50 + 2 + 36 = 91 in the narrow one. Without them it is 50 and 53.
    if (r.showExtraInfo)
    {
        r.contentBox.items.add (sized (2, narrow ? 2 : 4));
        r.contentBox.items.add (sized (r.extraInfoBox, narrow ? 260 : 150, 36));
    }

    restart (r.mainBox, row);
    r.mainBox.items.add (sized (3, 2));
    // summedHeight needs the finished contentBox, so mainBox is filled last. The content column is
    // the only item that grows and takes the row's full width after the 3 pixel spacer.
    r.mainBox.items.add (sized (r.contentBox, 150, summedHeight (r.contentBox), 1.0f));
    return largestHeight (r.mainBox);
}
} // namespace

void PeersContainerView::updateLayout()
{
    // The same class is used for the whole pass and copied into each row, so a row and its boxes
    // agree on it.
    const bool narrow = isNarrow;

    restart (peersBox, column);
    // The rows do not grow, so in a list taller than its content they stay together at the top.
    peersBox.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    peersBox.items.add (sized (8, 2));

    for (auto* r : peerViews)
    {
        r->isNarrow = narrow;
        layOutLatencyGroup (*r);
        layOutStatusGroups (*r, narrow);
        layOutRecvOptions (*r);
        layOutSendOptions (*r);
        layOutExtraInfo (*r, narrow);
        // This call comes after layOutStatusGroups and layOutExtraInfo, which fill the boxes
        // nested in the content.
        const int height = layOutContent (*r, narrow);

        peersBox.items.add (sized (8, 4));
        if (narrow)
            peersBox.items.add (sized (*r, 200, height + 3));
        else
            peersBox.items.add (sized (*r, 200, height + 5).withMargin (1.0f));
    }

    // Pending rows follow the peer rows and have the same arrangement in both width classes.
    for (auto* pending : pendingPeerViews)
    {
        restart (pending->mainBox, row);
        pending->mainBox.items.add (sized (pending->nameLabel, 110, 36));
        // A FlexBox does not skip invisible components, so the two buttons keep their room while
        // the refresh hides them and the message does not shift.
        pending->mainBox.items.add (sized (pending->removeButton, 76, 36).withMargin (3.0f));
        pending->mainBox.items.add (sized (pending->messageLabel, 110, 36, 1.0f));
        pending->mainBox.items.add (sized (pending->unblockButton, 76, 36).withMargin (3.0f));

        peersBox.items.add (sized (8, 4));
        peersBox.items.add (sized (*pending, 120, 41).withMargin (1.0f));
    }

    // Example: one wide row with height 90 gives 2 + 4 + 95 + 2 = 103, the last 2 being its
    // margins; a pending row adds 4 + 41 + 2 = 47, for a total of 150. Spacers and margins must
    // therefore be in peersBox before this sum.
    contentHeight = summedHeight (peersBox);
    minimumWidth = narrow ? 300 : 412;
}
