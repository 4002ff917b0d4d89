// Dragging an input group to a new place in the input mixer: the distance that starts a drag,
// the gap a point drops into, drops that change nothing, and a real move that takes the group's
// name, range and effects along and sends the layout once. A peer's strips never drag.
#include "ChannelGroupsViewLayoutMessages.h"
#include "ChannelGroupsViewTestSupport.h"
#include "message_pump.h"
#include "synthetic_mouse.h"

#include <gtest/gtest.h>

using namespace strips_test;

namespace {

using synthetic_mouse::eventOn;

/** Presses on the component's centre, drags by each step in turn (from the press point) and
    returns the press point. */
juce::Point<int> pressAndDrag (ChannelGroupsView& view, juce::Component& c, std::initializer_list<juce::Point<int>> steps)
{
    // Synthetic events carry positions in the component's own coordinates, so the press point is
    // taken from its local bounds.
    const auto down = c.getLocalBounds().getCentre();
    view.mouseDown (eventOn (c, down, down));
    // Steps do not add up. Each is measured from the press point, so { 0, 20 } followed by { 0,
    // -60 } ends 60 pixels above the press, not 40.
    for (auto step : steps)
        view.mouseDrag (eventOn (c, down + step, down));
    return down;
}

/** The offset from the component's press point that lands on the view's point. */
juce::Point<int> offsetTo (ChannelGroupsView& view, juce::Component& c, juce::Point<int> viewPoint)
{
    // The point is first converted to the component's coordinates, then made relative to its
    // centre, where pressAndDrag presses. The result depends on where the component lies now, so
    // it has to be worked out again after a layout change.
    return c.getLocalPoint (&view, viewPoint) - c.getLocalBounds().getCentre();
}

// Holds an input mixer with three groups. Strips 0 and 1 are groups 0 and 1, and the stereo group
// 2 takes strips 2 and 3, so for the first two groups the strip number is also the group number.
struct ChannelGroupsDrag : ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> p;
    std::unique_ptr<ChannelGroupsView> view;

    // Takes the engine as an argument because the tests need different ones: most use a plain
    // two-input engine, the full move one that can talk to a peer. The groups are set before the
    // view is made, since the view reads them from the engine.
    void make (std::unique_ptr<P> engine)
    {
        p = std::move (engine);
        setInputGroups (*p, { { 0, 1 }, { 1, 1 }, { 0, 2 } });
        view = std::make_unique<ChannelGroupsView> (*p, false);
        view->setBounds (0, 0, 900, 700);
        view->rebuildChannelViews (false);
        // Laying out again after the rebuild gives the new strips their places and fills
        // groupBounds, which the drop positions are worked out from.
        view->resized();
        ASSERT_EQ (view->groupBounds.size(), 3u);
    }

    juce::Component& handleOf (int strip) { return *view->channelViews[strip]->inputButton; }

    // The press point is passed again because the release event carries it too. It must be the
    // value pressAndDrag returned, with the step measured from it.
    void release (juce::Component& c, juce::Point<int> down, juce::Point<int> step)
    {
        view->mouseUp (eventOn (c, down + step, down));
    }
};

TEST_F (ChannelGroupsDrag, FivePixelsUpOrDownStartADragFourDoNotAndSidewaysNever)
{
    make (engineWithChannels (2, 2));
    auto& handle = handleOf (1);

    // Only the vertical distance counts and it starts a drag at 5 pixels: { 60, 4 } travels far
    // but stays at 4 up or down, so it does not drag.
    struct Case
    {
        juce::Point<int> step;
        bool drags;
    } cases[] = { { { 0, 4 }, false }, { { 0, -4 }, false }, { { 0, 5 }, true },
                  { { 0, -5 }, true }, { { 60, 0 }, false }, { { 60, 4 }, false } };
    for (const auto& c : cases)
    {
        const auto down = pressAndDrag (*view, handle, { c.step });
        EXPECT_EQ (view->dragging, c.drags) << c.step.toString();
        if (c.drags)
            EXPECT_EQ (view->dragSourceGroup, 1);
        // Ending each case with a release puts the view back to not dragging, so a case cannot
        // inherit the drag of the one before.
        release (handle, down, c.step);
        EXPECT_FALSE (view->dragging);
    }
}

TEST_F (ChannelGroupsDrag, DropIndexTable)
{
    make (engineWithChannels (2, 2));
    // Replaces the real layout with round numbers whose middles are easy to check: 20, 60 and
    // 100.5. A point above a group's middle gives the gap before it, from the middle on the gap
    // after it, so y 19 gives 0 and y 20 gives 1. The odd height of 41 tests the half pixel: 100
    // still gives gap 2, and 101 gives 3.
    view->groupBounds = { { 0, 0, 100, 40 }, { 0, 40, 100, 40 }, { 0, 80, 100, 41 } };

    // The last row lies outside the rectangles, where the half no longer decides. At x 200 the
    // point { 200, 5 } gives 1, although { 10, 5 } gives 0, because to the right of a group counts
    // as after it.
    struct Case
    {
        int x, y, gap;
    } cases[] = {
        { 10, 5, 0 },   { 10, 19, 0 },   { 10, 20, 1 },  { 10, 45, 1 },  { 10, 65, 2 },
        { 10, 80, 2 },  { 10, 100, 2 },  { 10, 101, 3 }, { 10, 120, 3 }, { 10, 400, 3 },
        { -5, -5, 0 },  { 200, 5, 1 },   { 200, 50, 2 }, { 200, 130, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (view->dropIndexFor ({ c.x, c.y }), c.gap) << c.x << "," << c.y;

    // With no groups there is a single gap, 0, and the lookup must not read from the empty list.
    view->groupBounds.clear();
    EXPECT_EQ (view->dropIndexFor ({ 10, 10 }), 0);
}

TEST_F (ChannelGroupsDrag, DropsIntoTheGroupsOwnGapsDrawNoLineAndMoveNothing)
{
    make (engineWithChannels (2, 2));
    p->setInputGroupName (0, "A");
    p->setInputGroupName (1, "B");
    p->setInputGroupName (2, "C");
    auto& handle = handleOf (1);
    const auto& b = view->groupBounds;

    // Lower half of the group above, then upper half of the group below.
    const auto lowerOfFirst = offsetTo (*view, handle, { b[0].getCentreX(), b[0].getY() + b[0].getHeight() * 3 / 4 });
    // Gap 1 lies just above group 1 and gap 2 just below it, so both targets would put the dragged
    // group back where it is. Both offsets are taken before the loop, which works because neither
    // drop changes the layout.
    const auto upperOfLast = offsetTo (*view, handle, { b[2].getCentreX(), b[2].getY() + b[2].getHeight() / 4 });
    for (auto target : { lowerOfFirst, upperOfLast })
    {
        // The first step of 6 pixels passes the 5-pixel threshold, the second goes to the target,
        // and the last moves one pixel further so that the line is also judged during a drag
        // already resting there.
        const auto down = pressAndDrag (*view, handle, { { 0, 6 }, target, target + juce::Point<int> (0, 1) });
        ASSERT_TRUE (view->dragging);
        EXPECT_FALSE (view->dropIndicator->isVisible()) << target.toString();
        release (handle, down, target);
    }
    // Joining the names checks the order of all three groups in one comparison: a swap of the last
    // two would read ACB.
    EXPECT_EQ (p->getInputGroupName (0) + p->getInputGroupName (1) + p->getInputGroupName (2), "ABC");

    // Over the first group's upper half the line shows.
    const auto upperOfFirst = offsetTo (*view, handle, { b[0].getCentreX(), b[0].getY() + 2 });
    pressAndDrag (*view, handle, { { 0, 6 }, upperOfFirst });
    EXPECT_TRUE (view->dropIndicator->isVisible());
    EXPECT_EQ (view->dropTargetIndex, 0);
    // This release is a real move to gap 0 and brings B to the front. The event is built from the
    // handle before the move, and the handle is not used afterwards, because the strips may be
    // rebuilt.
    view->mouseUp (eventOn (handle, handle.getLocalBounds().getCentre() + upperOfFirst, handle.getLocalBounds().getCentre()));
    EXPECT_FALSE (view->dropIndicator->isVisible());
    EXPECT_FALSE (view->dragImage->isVisible());
    EXPECT_EQ (p->getInputGroupName (0), "B");
}

TEST_F (ChannelGroupsDrag, TheFirstOfThreeDraggedBelowTheLastTakesItsNameRangeAndEffects)
{
    make (makePrepared (48000.0, 128));
    // A plain UDP socket plays the peer, so the layout messages the engine sends can be counted as
    // they arrive.
    engine_net::RawUdp peerSocket;
    p->doAddRemotePeerIfNecessary (p->findOrAddEndpoint ("127.0.0.1", peerSocket.port), 0, "bob", "g");
    // Gives the dragged group a range that differs from the { 0, 2 } of the last group. If the
    // name moved but the range stayed behind, the check on group 2 would find 0 and 2 instead of 1
    // and 1.
    p->setInputGroupChannelStartAndCount (0, 1, 1);
    p->setInputGroupName (0, "Vox");
    p->setInputGroupPolarityInvert (0, true);
    p->setInputGroupReverbSend (0, 0.4f);
    p->setInputGroupName (1, "Gtr");
    p->setInputGroupName (2, "Keys");
    // The groups were changed in the engine directly, so the view has to catch up before its
    // bounds are used for the drag.
    view->rebuildChannelViews (false);
    view->resized();
    layoutMessagesArriving (peerSocket, 300);   // whatever meeting the peer sent

    auto& handle = handleOf (0);
    const auto& last = view->groupBounds.back();
    const auto belowAll = offsetTo (*view, handle, { last.getCentreX(), last.getBottom() + 20 });
    const auto down = pressAndDrag (*view, handle, { { 0, 6 }, belowAll });
    ASSERT_TRUE (view->dragging);
    EXPECT_TRUE (view->dragImage->isVisible());
    // JUCE keeps a component's alpha in 255 steps, and 0.4 is exactly 102 of them, so it reads
    // back unchanged.
    EXPECT_FLOAT_EQ (view->dragImage->getAlpha(), 0.4f);
    // The target is a gap counted with the dragged group still in place. Gap 3 is after the last
    // of three, and once group 0 is taken out of the front the group ends up at index 2.
    EXPECT_EQ (view->dropTargetIndex, 3);
    release (handle, down, belowAll);

    EXPECT_EQ (p->getInputGroupCount(), 3);
    EXPECT_EQ (p->getInputGroupName (0), "Gtr");
    EXPECT_EQ (p->getInputGroupName (1), "Keys");
    EXPECT_EQ (p->getInputGroupName (2), "Vox");
    // Starting at -1 makes the comparison fail if the call leaves the two values unset.
    int s = -1, c = -1;
    p->getInputGroupChannelStartAndCount (2, s, c);
    EXPECT_EQ (std::make_pair (s, c), std::make_pair (1, 1));
    EXPECT_TRUE (p->getInputGroupPolarityInvert (2));
    EXPECT_FLOAT_EQ (p->getInputGroupReverbSend (2), 0.4f);
    // The group now in front must not have picked up the setting that used to sit at index 0.
    EXPECT_FALSE (p->getInputGroupPolarityInvert (0));
    EXPECT_EQ (view->channelViews.getLast()->groupIndex, 2) << "the strips were made again";
    // The count must be exactly one: sending per shifted group or per copied setting would show up
    // here as more.
    EXPECT_EQ (layoutMessagesArriving (peerSocket, 600), 1);
}

TEST (ChannelGroupsDragPeer, APeersStripsNeverDrag)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int peer = addPeer (*p, 41701, "ann", 2, { { 0, 1 }, { 1, 1 } });
    p->setRemotePeerViewExpanded (peer, true);
    ChannelGroupsView view (*p, true);
    view.setPeerMode (true, peer);
    view.setBounds (0, 0, 900, 200);
    view.rebuildChannelViews (false);
    ASSERT_EQ (view.channelViews.size(), 2);

    auto& handle = *view.channelViews[1]->inputButton;
    // Both steps are well past the 5-pixel threshold, one down and one up, so in the input mixer
    // this movement would start a drag.
    const auto down = pressAndDrag (view, handle, { { 0, 20 }, { 0, -60 } });
    EXPECT_FALSE (view.dragging);
    EXPECT_FALSE (view.dropIndicator->isVisible());
    view.mouseUp (eventOn (handle, down + juce::Point<int> (0, -60), down));
    int s = -1, c = -1;
    p->getRemotePeerChannelGroupStartAndCount (peer, 1, s, c);
    EXPECT_EQ (std::make_pair (s, c), std::make_pair (1, 1));
}

} // namespace
