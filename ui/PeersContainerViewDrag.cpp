// PeersContainerView: ordering rows by dragging them by their strips' header, the row order
// (remembered positions first, then the engine's order), and the list's own painting and
// resizing, which records the row bounds the drag works with.
#include "PeersContainerView.h"

namespace {

constexpr int dragThreshold = 5;        // pixels of vertical movement from the press before a drag starts
constexpr int autoScrollBorder = 8;     // distance from the viewport's edge that scrolls
constexpr int autoScrollSpeed = 8;
// While the mouse is held still, the repeated drag events alone scroll at most 8 pixels every 40
// ms, about 200 pixels a second.
constexpr int autoScrollRepeatMs = 40;
constexpr int dropLineLeft = 7;         // the insertion line runs from here to the width less dropLineRightGap
constexpr int dropLineRightGap = 9;

} // namespace

//==============================================================================
void PeersContainerView::updatePeerOrdering()
{
    // peerOrder maps a row to an engine peer index. With engine peers A, B, C and remembered
    // positions A = 2 and B = 0, the sorted map yields B then A, the last loop appends C, and
    // peerOrder becomes 1, 0, 2.
    peerOrder.clear();

    const int peers = processor.getNumberRemotePeers();
    // A later peer with the same remembered position takes the place.
    std::map<int, int> placedByPosition;
    for (int i = 0; i < peers; ++i)
    {
        const auto found = userOrdering.find (processor.getRemotePeerUserName (i));
        if (found != userOrdering.end())
            placedByPosition[found->second] = i;
    }

    std::vector<bool> placed ((size_t) juce::jmax (0, peers), false);
    for (const auto& entry : placedByPosition)
    {
        peerOrder.push_back (entry.second);
        placed[(size_t) entry.second] = true;
    }
    // Peers without a remembered position follow in engine order, and so does a peer whose
    // position went to a later one, so each engine peer ends up in exactly one row.
    for (int i = 0; i < peers; ++i)
        if (! placed[(size_t) i])
            peerOrder.push_back (i);
}

// Returns an insertion position, not a row: k means before row k, and the number of recorded rows
// means after the last one. The scan relies on rowBounds running from top to bottom.
int PeersContainerView::dropPositionFor (juce::Point<int> point) const
{
    const int x = point.x, y = point.y;
    for (size_t k = 0; k < rowBounds.size(); ++k)
    {
        const auto& r = rowBounds[k];
        const int half = r.getHeight() / 2;
        // An odd height gives the middle pixel to the upper half: at height 41, half is 20 and
        // upper is 21, so offset 20 lies in both halves and the test for the upper one, which
        // comes first, decides.
        const int upper = juce::jmax (r.getHeight() - half, 0);
        const bool within = r.getX() <= x && x < r.getRight();   // inside the row's horizontal span
        if (within && r.getY() <= y && y < r.getY() + upper)
            return (int) k;
        // The horizontal position does not count here: a point in the gap above row k, or level
        // with row k - 1 but beside it, also gives k.
        if (y < r.getY())
            return (int) k;
        if (within && r.getY() + half <= y && y < r.getBottom())
            return (int) k + 1;
    }
    return (int) rowBounds.size();
}

// Only the strips' own background, the header, its name label and its input button act as a
// handle; a press on another control gives -1 and cannot start a drag.
int PeersContainerView::dragHandleRow (const juce::Component* component) const
{
    if (component == nullptr)
        return -1;
    for (int i = 0; i < peerViews.size(); ++i)
    {
        const auto* strips = peerViews.getUnchecked (i)->channelGroupsView.get();
        if (strips == nullptr)
            continue;
        if (component == strips)
            return i;
        if (const auto* header = strips->mainChannelView.get())
            if (component == header || component == header->nameLabel.get() || component == header->inputButton.get())
                return i;
    }
    return -1;
}

//==============================================================================
void PeersContainerView::mouseDown (const juce::MouseEvent& event)
{
    // mouseUp leaves dragStarted set, so it still tells of the last drag after the release, until
    // the next press clears it.
    dragStarted = false;
    const int row = dragHandleRow (event.eventComponent);
    if (row >= 0)
        dragRowIndex = row;
}

void PeersContainerView::mouseDrag (const juce::MouseEvent& event)
{
    // JUCE keeps sending drag events to the component that was pressed, so this stays the source
    // row while the pointer is over other rows.
    const int row = dragHandleRow (event.eventComponent);
    if (row < 0)
        return;

    // The event is relative to the pressed component, while rowBounds and the drag image use the
    // list's coordinates.
    const auto position = getLocalPoint (event.eventComponent, event.getPosition());

    if (! isDragging)
    {
        if (std::abs (event.getDistanceFromDragStartY()) < dragThreshold)
            return;

        dragRowIndex = row;
        isDragging = true;
        dragStarted = true;
        dropRowIndex = dropPositionFor (position);

        juce::Rectangle<int> area;
        // A row without recorded bounds gets an area of height 0 below the last recorded row, or
        // an empty one when nothing is recorded.
        if (row < (int) rowBounds.size())
            area = rowBounds[(size_t) row];
        else if (! rowBounds.empty())
            area = rowBounds.back().withY (rowBounds.back().getBottom()).withHeight (0);

        dragSnapshot = createComponentSnapshot (area, true, 1.0f);
        if (dragImage != nullptr)
        {
            dragImage->setImage (dragSnapshot);
            dragImage->setVisible (true);
            // The image keeps the row's x and is centred on the pointer: at y 120 and height 41
            // its top is 100.
            dragImage->setBounds (area.getX(), position.y - area.getHeight() / 2, area.getWidth(), area.getHeight());
            dragImage->repaint();
        }
        return;
    }

    const int target = dropPositionFor (position);

    if (dragImage != nullptr)
        dragImage->setTopLeftPosition (dragImage->getX(), position.y - dragImage->getHeight() / 2);

    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        const auto inViewport = viewport->getLocalPoint (this, position);
        const bool scrolled = viewport->autoScroll (inViewport.x, inViewport.y, autoScrollBorder, autoScrollSpeed);
        if (scrolled && ! autoScrolling)
        {
            // The repeats make JUCE send drag events without mouse movement, so scrolling goes on
            // while the pointer rests at the edge. The interval changes only when scrolling starts
            // or stops.
            beginDragAutoRepeat (autoScrollRepeatMs);
            autoScrolling = true;
        }
        else if (! scrolled && autoScrolling)
        {
            beginDragAutoRepeat (0);
            autoScrolling = false;
        }
    }

    if (target == dropRowIndex)
        return;
    dropRowIndex = target;

    if (dropIndicator == nullptr)
        return;
    int lineY = 0;
    if (target >= 0 && target < (int) rowBounds.size())
        lineY = rowBounds[(size_t) target].getY();
    else if (! rowBounds.empty())
        lineY = rowBounds.back().getBottom();
    const int lineWidth = juce::jmax (0, getWidth() - dropLineRightGap - dropLineLeft);
    dropIndicator->setRectangle (juce::Parallelogram<float> (
        juce::Rectangle<float> ((float) dropLineLeft, (float) lineY, (float) lineWidth, 0.0f)));
    // Positions dragRowIndex and dragRowIndex + 1 both leave the row where it is: for row 2,
    // dropping before 2 or before 3 changes nothing, so the line is hidden.
    const bool moves = target < dragRowIndex || target > dragRowIndex + 1;
    if (moves)
        dropIndicator->toFront (false);   // above the rows, which were added after it
    dropIndicator->setVisible (moves);
}

void PeersContainerView::mouseUp (const juce::MouseEvent& event)
{
    const auto* source = event.eventComponent;
    for (int i = 0; i < peerViews.size(); ++i)
    {
        auto* row = peerViews.getUnchecked (i);
        const auto* address = row->remoteAddressEditor.get();
        if (address != nullptr && source != nullptr && (source == address || address->isParentOf (source)))
        {
            // The flag must be set before the refresh, which reads it to choose between the
            // address and the placeholder. The refresh takes an engine peer index, hence the
            // lookup in peerOrder.
            row->addressRevealed = true;
            updatePeerViews (i < (int) peerOrder.size() ? peerOrder[(size_t) i] : i);
            return;
        }
    }
    if (dragHandleRow (source) < 0 || ! isDragging)
        return;

    const int rows = (int) peerOrder.size();
    // The peer is looked up while peerOrder still has the order seen during the drag;
    // updatePeerOrdering rebuilds it below.
    const int moved = juce::isPositiveAndBelow (dragRowIndex, rows) ? peerOrder[(size_t) dragRowIndex] : -1;

    // The positions only have to sort the rows: every other row keeps its index, those from
    // the drop position on one further, and the moved row takes the drop position.
    auto remember = [this] (int peer, int position) {
        const auto name = processor.getRemotePeerUserName (peer);
        if (name.isEmpty())
            return;
        userOrdering[name] = position;
        if (juce::isPositiveAndBelow (peer, processor.getNumberRemotePeers()))
            processor.setRemotePeerOrderPriority (peer, position);
    };
    int shift = 0;
    // Example: with rows A, B, C, D and A dropped at 3, B keeps 1, C keeps 2, D moves to 4 and A
    // takes 3, which sorts as B, C, A, D.
    for (int j = 0; j < rows; ++j)
    {
        if (j == dragRowIndex)
            continue;
        if (j == dropRowIndex)
            shift = 1;
        remember (peerOrder[(size_t) j], j + shift);
    }
    remember (moved, dropRowIndex);

    // The order has to be rebuilt first, because the refresh finds each row's peer through
    // peerOrder. The row components stay in place and show other peers; -1 refreshes all of them.
    updatePeerOrdering();
    updatePeerViews (-1);

    if (dropIndicator != nullptr)
        dropIndicator->setVisible (false);
    if (dragImage != nullptr)
        dragImage->setVisible (false);
    if (autoScrolling)
        beginDragAutoRepeat (0);
    isDragging = false;
    autoScrolling = false;
}

//==============================================================================
void PeersContainerView::paint (juce::Graphics& g)
{
    const int m = juce::jmax (getWidth() - 2, 0);
    const int n = juce::jmax (getHeight() - 2, 0);
    // The left inset gives way when the list is very narrow. At width 300 the panel starts at 4
    // and is 295 wide, which leaves one pixel on the right.
    const int i = juce::jmin (3, m);
    const juce::Rectangle<int> panel (i + 1, 1, m - i, n);

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (panel.toFloat(), 6.0f, 0.5f);
}

void PeersContainerView::resized()
{
    const int available = juce::jmax (getWidth() - 10, 0);
    const int inset = juce::jmin (3, available);
    const int width = available - inset;
    const int x = inset + 5;

    // updateLayout must refill the boxes before performLayout places their items. At a list width
    // of 300, width is 287 and x is 8.
    if (lastLayoutWidth != width)
    {
        lastLayoutWidth = width;
        updateLayout();
    }

    peersBox.performLayout (juce::Rectangle<int> (x, 0, width, juce::jmax (getHeight(), 0)));

    rowBounds.clear();
    for (auto* row : peerViews)
    {
        // Called explicitly because setting unchanged bounds does not trigger resized(), yet the
        // row's inner boxes may have been refilled and need performing again.
        row->resized();
        rowBounds.push_back (row->getBounds());
    }

    for (auto* callout : { &recvOptionsCallout, &sendOptionsCallout })
    {
        if (*callout != nullptr)
            (*callout)->dismiss();
        *callout = nullptr;
    }
}
