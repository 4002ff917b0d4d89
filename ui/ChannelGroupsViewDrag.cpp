// ChannelGroupsView: the strips' mouse handling. In the input mixer a group is dragged
// vertically by its input button, name or name editor to a new place; pressing a meter clears
// the clip indicators; a click on the main peer strip's name is reported to the listeners.
#include "ChannelGroupsView.h"

namespace {

// Handles mouse events that arrive from the strips' child components and turns a vertical drag
// into one reordering of the input groups. mouseDrag starts the drag once the pointer has moved
// far enough, then moves a snapshot of the group and asks dropIndexFor which gap the pointer is
// over. That gap and the source group stay in members until mouseUp, which clears the drag state
// and only then changes the engine and rebuilds the strips. Until the release the engine's order
// is untouched.
constexpr int dragThreshold = 5;       // pixels of vertical movement before a drag starts
constexpr int autoScrollBorder = 8;
constexpr int autoScrollSpeed = 8;
// A pointer resting near the edge sends no new drag events, so they are repeated at this interval
// to keep the scrolling going.
constexpr int autoScrollRepeatMs = 40;

bool isMeterOf (const ChannelGroupView* strip, const juce::Component* source)
{
    // The null tests matter: without them a missing source would equal a missing meter and count
    // as a hit.
    return strip != nullptr && source != nullptr && source == strip->meter.get();
}

} // namespace

void ChannelGroupsView::mouseDown (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;
    if (isMeterOf (mainChannelView.get(), source) || isMeterOf (metChannelView.get(), source)
        || isMeterOf (filePlaybackChannelView.get(), source) || isMeterOf (soundboardChannelView.get(), source))
    {
        clearClipIndicators();
        return;
    }

    for (auto* strip : channelViews)
    {
        if (source == strip->inputButton.get())
        {
            // Only notes the group. The drag begins in mouseDrag, which sets this again because a
            // drag may also start on the name, which is not handled here.
            dragSourceGroup = strip->groupIndex;
            return;
        }
        if (source == strip->meter.get() || (source != nullptr && source == strip->rawInputMeter.get()))
        {
            clearClipIndicators();
            return;
        }
    }
}

int ChannelGroupsView::dropIndexFor (juce::Point<int> point) const
{
    const int x = point.x, y = point.y;
    for (size_t i = 0; i < groupBounds.size(); ++i)
    {
        const auto& r = groupBounds[i];
        const int h = r.getHeight();
        // The upper half, rounded up: a height of 41 gives 21 rows. The middle row then lies in
        // both halves, and the first test below claims it.
        const int upper = juce::jmax (0, h - h / 2);
        const bool insideX = r.getX() <= x && x < r.getRight();
        // A point above a group's top counts for the gap before it, whatever its x. With groups at
        // 0 to 40 and 44 to 84, y = 10 gives 0, y = 30 gives 1, y = 42 between them gives 1, and y
        // = 70 gives 2.
        if ((insideX && r.getY() <= y && y < r.getY() + upper) || y < r.getY())
            return (int) i;
        if (insideX && r.getY() + h / 2 <= y && y < r.getY() + h / 2 + upper)
            return (int) i + 1;
    }
    // Below the last group the answer is the gap after it; with no groups it is 0.
    return (int) groupBounds.size();
}

void ChannelGroupsView::mouseDrag (const juce::MouseEvent& event)
{
    if (peerMode || channelViews.isEmpty())
        return;

    auto* source = event.eventComponent;
    ChannelGroupView* strip = nullptr;
    for (auto* s : channelViews)
        if (source != nullptr
            && (source == s->inputButton.get() || source == s->nameLabel.get() || source == s->nameEditor.get()))
        {
            strip = s;
            break;
        }
    if (strip == nullptr)
        return;

    // The event is relative to the control it came from, while groupBounds holds view coordinates.
    const auto position = getLocalPoint (source, event.getPosition());

    if (! dragging)
    {
        // Only vertical distance counts, so a sideways move or a jitter of 4 pixels stays a click.
        if (std::abs (event.getDistanceFromDragStartY()) < dragThreshold)
            return;
        dragSourceGroup = strip->groupIndex;
        dragging = true;
        dropTargetIndex = dropIndexFor (position);

        juce::Rectangle<int> area;
        if (dragSourceGroup >= 0 && dragSourceGroup < (int) groupBounds.size())
            area = groupBounds[(size_t) dragSourceGroup];
        const auto clipped = area.getIntersection (getLocalBounds());
        // The part of the group outside the view has nothing to capture; if no part is inside, the
        // image stays null.
        dragSnapshot = clipped.isEmpty() ? juce::Image() : createComponentSnapshot (clipped, true, 1.0f);

        if (dragImage != nullptr)
        {
            dragImage->setImage (dragSnapshot);
            dragImage->repaint();
            dragImage->setVisible (true);
            dragImage->toFront (false);
            dragImage->setBounds (area.getX(), position.y - area.getHeight() / 2, area.getWidth(), area.getHeight());
        }
        // The first event only sets the drag up. The drop line appears later, when the target gap
        // changes.
        return;
    }

    const int target = dropIndexFor (position);

    if (dragImage != nullptr)
        dragImage->setTopLeftPosition (dragImage->getX(), position.y - dragImage->getHeight() / 2);

    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        const auto inViewport = viewport->getLocalPoint (this, position);
        const bool scrolled = viewport->autoScroll (inViewport.x, inViewport.y, autoScrollBorder, autoScrollSpeed);
        // The repeat is switched only when scrolling starts or stops, not at each event; an
        // interval of 0 turns it off.
        if (scrolled && ! autoScrollRepeating)
        {
            beginDragAutoRepeat (autoScrollRepeatMs);
            autoScrollRepeating = true;
        }
        else if (! scrolled && autoScrollRepeating)
        {
            beginDragAutoRepeat (0);
            autoScrollRepeating = false;
        }
    }

    if (target != dropTargetIndex)
    {
        dropTargetIndex = target;
        if (dropIndicator != nullptr && ! groupBounds.empty())
        {
            // The gap after the last group has no group below it to take a top edge from, so the
            // line goes to the last one's bottom.
            const int lineY = target < (int) groupBounds.size() ? groupBounds[(size_t) target].getY()
                                                                 : groupBounds.back().getBottom();
            dropIndicator->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (7.0f, (float) lineY,
                                                                                             (float) (getWidth() - 16), 0.0f)));
            // The gaps on both sides of the dragged group leave it in place: for group 2, gaps 2
            // and 3 show no line.
            dropIndicator->setVisible (target != dragSourceGroup && target != dragSourceGroup + 1);
        }
    }
}

void ChannelGroupsView::mouseUp (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;
    if (mainChannelView != nullptr && source != nullptr && source == mainChannelView->nameLabel.get())
    {
        const std::function<void (ChannelGroupsViewBase::Listener&)> tell = [this] (ChannelGroupsViewBase::Listener& l) {
            l.nameLabelClicked (this);
        };
        // GCC mistakes the framework list's iterator bookkeeping for a dangling pointer.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
        callListeners (tell);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        return;
    }

    bool fromStrip = false;
    for (auto* s : channelViews)
        if (source != nullptr
            && (source == s->inputButton.get() || source == s->nameLabel.get() || source == s->nameEditor.get()))
            fromStrip = true;
    // A plain click on these controls ends here, as no drag was started.
    if (! fromStrip || ! dragging)
        return;

    const int s = dragSourceGroup;
    const int t = dropTargetIndex;
    // Worked out before the drag state is cleared. For s = 1, targets 1 and 2 change nothing,
    // while 0 and 3 are moves.
    const bool moves = t != s && t != s + 1 && s >= 0 && t >= 0 && s < VelorinAudioProcessor::maxInputGroups
                    && t < VelorinAudioProcessor::maxInputGroups;

    if (dropIndicator != nullptr)
        dropIndicator->setVisible (false);
    if (dragImage != nullptr)
        dragImage->setVisible (false);
    dragging = false;
    if (autoScrollRepeating)
        beginDragAutoRepeat (0);
    autoScrollRepeating = false;

    if (moves)
    {
        // The move comes first, so that the format update and the rebuild both work on the new
        // order. The rebuild is needed because strips and group bounds still follow the old one.
        processor.moveInputChannelGroup (s, t);
        processor.updateRemotePeerUserFormat (-1, nullptr);
        rebuildChannelViews (false);
    }
}
