// Ordering the peer rows by dragging them by their strips' header, on real rows of real engines
// met through a connection server: the position a point drops at, the drop writing the
// remembered positions and the engine's order priorities, the row order with ties, the distance
// that starts a drag, the insertion line, the address field's reveal, the list's own size and
// panel, and an enclosing viewport scrolling while the real pointer stays at its edge.
#include "PeersContainerViewTestSupport.h"

#include "message_pump.h"
#include "synthetic_mouse.h"
#include "x11_input.h"

#include <gtest/gtest.h>

using namespace peers_test;

namespace {

using synthetic_mouse::eventOn;

/** Three peers "ann", "ben", "cat" of "me", and me's list with their rows, laid out. */
struct PeersDrag : ::testing::Test
{
    Group group;
    std::unique_ptr<PeersContainerView> list;

    void SetUp() override
    {
        group.add ("me");
        for (auto* user : { "ann", "ben", "cat" })
            group.add (user);
        ASSERT_TRUE (group.meet());
        list = std::make_unique<PeersContainerView> (group.me());
        list->setBounds (0, 0, 900, 1400);
        list->rebuildPeerViews();
        ASSERT_EQ (list->peerViews.size(), 3);
        ASSERT_EQ (list->rowBounds.size(), 3u);
        for (const auto& r : list->rowBounds)
            ASSERT_GT (r.getHeight(), 10);
    }

    P& me() { return group.me(); }

    /** The user names of the rows, top to bottom. */
    juce::StringArray rowNames()
    {
        juce::StringArray names;
        for (int peer : list->peerOrder)
            names.add (me().getRemotePeerUserName (peer));
        return names;
    }

    /** Row r's header strip: the strip that stands for the whole peer. */
    ChannelGroupView& header (int row) { return *list->peerViews[row]->channelGroupsView->mainChannelView; }

    /** A point of the list inside the rows that drops at the position: the upper part of that
        row, or the lower part of the last row for the end. */
    juce::Point<int> pointDroppingAt (int position)
    {
        const auto& b = list->rowBounds;
        if (position < (int) b.size())
            return { b[(size_t) position].getCentreX(), b[(size_t) position].getY() + b[(size_t) position].getHeight() / 4 };
        return { b.back().getCentreX(), b.back().getY() + b.back().getHeight() * 3 / 4 };
    }

    /** Presses the handle's centre and drags it to the list points in turn (each converted into
        the handle's coordinates, as the framework delivers them); returns the press point. */
    juce::Point<int> pressAndDrag (juce::Component& handle, std::initializer_list<juce::Point<int>> listPoints)
    {
        const auto down = handle.getLocalBounds().getCentre();
        list->mouseDown (eventOn (handle, down, down));
        for (auto p : listPoints)
            list->mouseDrag (eventOn (handle, handle.getLocalPoint (list.get(), p), down));
        return down;
    }

    /** A whole drag of the row's header to the drop position: started by a small move, then
        the drop point, released there. */
    void dragRowTo (int row, int position)
    {
        auto& handle = header (row);
        const auto start = list->getLocalPoint (&handle, handle.getLocalBounds().getCentre()) + juce::Point<int> (0, 6);
        const auto target = pointDroppingAt (position);
        const auto down = pressAndDrag (handle, { start, target });
        ASSERT_TRUE (list->isDragging);
        ASSERT_EQ (list->dropRowIndex, position);
        list->mouseUp (eventOn (handle, handle.getLocalPoint (list.get(), target), down));
    }
};

} // namespace

//==============================================================================
TEST (PeersContainerViewDropPosition, RowHalvesAndPointsBesideTheRows)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application, home.supportDir());
    PeersContainerView list (*p);
    list.setBounds (0, 0, 300, 300);
    EXPECT_EQ (list.dropPositionFor ({ 20, 20 }), 0) << "no rows recorded";

    // The last row has an odd height: its upper part takes the extra pixel.
    list.rowBounds = { { 10, 10, 100, 40 }, { 10, 50, 100, 40 }, { 10, 90, 100, 41 } };
    struct Case
    {
        int x, y, position;
    } cases[] = {
        { 20, 10, 0 },   { 20, 29, 0 },   { 20, 30, 1 },   { 20, 50, 1 },  { 20, 69, 1 },  { 20, 70, 2 },
        { 20, 110, 2 },  { 20, 111, 3 },  { 20, 130, 3 },  { 20, 131, 3 }, { 20, 500, 3 }, { 20, -4, 0 },
        // Beside the rows: the first row whose top lies below the point.
        { 5, 20, 1 },    { 110, 20, 1 },  { 200, 5, 0 },   { 200, 60, 2 }, { 200, 100, 3 }, { 200, 200, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (list.dropPositionFor ({ c.x, c.y }), c.position) << c.x << "," << c.y;
}

TEST (PeersContainerViewPanel, TheListPaintsARoundedBlackPanelInsideItsEdges)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application, home.supportDir());
    PeersContainerView list (*p);
    list.setBounds (0, 0, 120, 60);
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    {
        juce::Graphics g (image);
        list.paint (g);
    }
    // The panel spans x 4..119 and y 1..59.
    EXPECT_EQ (image.getPixelAt (60, 30), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (2, 30).getAlpha(), 0) << "left of the panel";
    EXPECT_LT (image.getPixelAt (4, 1).getAlpha(), 0x80) << "rounded corner";
    // The outline: a lighter grey on the panel's left edge than inside it.
    EXPECT_GT (image.getPixelAt (4, 30).getBrightness(), image.getPixelAt (60, 30).getBrightness());
}

//==============================================================================
TEST_F (PeersDrag, DropsWriteThePositionsAndThePrioritiesAndReorderTheRows)
{
    // Each case starts from the order the one before left, the rows then called A, B, C.
    struct Case
    {
        int from, to;
        const char* order;       // the rows afterwards, as letters of the rows before
        int priorities[3];       // written for A, B, C
    } cases[] = {
        { 2, 0, "CAB", { 1, 2, 0 } },
        { 0, 3, "BCA", { 3, 1, 2 } },
        { 0, 0, "ABC", { 0, 1, 2 } },
        { 0, 1, "ABC", { 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        const auto before = rowNames();
        ASSERT_EQ (before.size(), 3);
        dragRowTo (c.from, c.to);

        juce::StringArray expected;
        for (auto letter : juce::String (c.order))
            expected.add (before[letter - 'A']);
        EXPECT_EQ (rowNames().joinIntoString (","), expected.joinIntoString (",")) << c.from << " to " << c.to;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (list->userOrdering[before[k]], c.priorities[k]) << before[k];
            EXPECT_EQ (me().getRemotePeerOrderPriority (group.peerIndexOf (before[k])), c.priorities[k]) << before[k];
        }
        EXPECT_FALSE (list->isDragging);
        EXPECT_FALSE (list->dragImage->isVisible());
        EXPECT_FALSE (list->dropIndicator->isVisible());
    }
}

TEST_F (PeersDrag, RememberedPositionsComeFirstAndATieGoesToTheLaterPeer)
{
    // Engine indices 0, 1, 2: 1 remembered at 0, 0 and 2 both at 3 (2 wins), nobody else.
    list->userOrdering.clear();
    list->userOrdering[me().getRemotePeerUserName (1)] = 0;
    list->userOrdering[me().getRemotePeerUserName (0)] = 3;
    list->userOrdering[me().getRemotePeerUserName (2)] = 3;
    list->updatePeerOrdering();
    EXPECT_EQ (list->peerOrder, (std::vector<int> { 1, 2, 0 }));

    // A position for a name no peer has changes nothing; without positions the engine's order.
    list->userOrdering.clear();
    list->userOrdering["nobody"] = 0;
    list->updatePeerOrdering();
    EXPECT_EQ (list->peerOrder, (std::vector<int> { 0, 1, 2 }));
}

TEST_F (PeersDrag, FourPixelsAreNoDragAndADragLastsUntilTheNextPress)
{
    const auto before = rowNames();
    auto& handle = *list->peerViews[1]->channelGroupsView->mainChannelView->nameLabel;
    for (int dy : { 4, -4 })
    {
        const auto down = handle.getLocalBounds().getCentre();
        list->mouseDown (eventOn (handle, down, down));
        list->mouseDrag (eventOn (handle, down + juce::Point<int> (0, dy), down));
        EXPECT_FALSE (list->isDragging) << dy;
        EXPECT_FALSE (list->dragStarted) << dy << ": the click still reaches the name";
        list->mouseUp (eventOn (handle, down + juce::Point<int> (0, dy), down));
        EXPECT_EQ (rowNames(), before);
    }

    // Five pixels start a drag; the drag counts as started until the next press.
    const auto down = handle.getLocalBounds().getCentre();
    list->mouseDown (eventOn (handle, down, down));
    list->mouseDrag (eventOn (handle, down + juce::Point<int> (0, 5), down));
    EXPECT_TRUE (list->isDragging);
    EXPECT_TRUE (list->dragStarted);
    EXPECT_EQ (list->dragRowIndex, 1);
    EXPECT_TRUE (list->dragImage->isVisible());
    list->mouseUp (eventOn (handle, down + juce::Point<int> (0, 5), down));
    EXPECT_FALSE (list->isDragging);
    EXPECT_TRUE (list->dragStarted);
    list->mouseDown (eventOn (handle, down, down));
    EXPECT_FALSE (list->dragStarted);
    list->mouseUp (eventOn (handle, down, down));

    // Components of the row that are no handle (the "MUTE" button) start nothing.
    auto& mute = *list->peerViews[1]->recvMuteButton;
    const auto at = mute.getLocalBounds().getCentre();
    list->mouseDown (eventOn (mute, at, at));
    list->mouseDrag (eventOn (mute, at + juce::Point<int> (0, 40), at));
    EXPECT_FALSE (list->isDragging);
}

TEST_F (PeersDrag, TheInsertionLineShowsOnlyWhereTheDropWouldMoveTheRow)
{
    const auto b = list->rowBounds;
    auto& handle = header (1);
    const auto centre = list->getLocalPoint (&handle, handle.getLocalBounds().getCentre());
    const int half = b[1].getHeight() / 2;

    const auto down = pressAndDrag (handle, { centre + juce::Point<int> (0, 5) });
    ASSERT_TRUE (list->isDragging);
    EXPECT_FALSE (list->dropIndicator->isVisible()) << "not touched when the drag starts";
    // The image sits under the pointer, the dragged row's size.
    EXPECT_EQ (list->dragImage->getBounds().getCentreY(), centre.y + 5);
    EXPECT_EQ (list->dragImage->getWidth(), b[1].getWidth());
    EXPECT_TRUE (list->dragSnapshot.isValid());

    struct Step
    {
        juce::Point<int> at;
        int position;
        bool line;
    } steps[] = {
        { { centre.x, centre.y + half }, -1, false },                       // half a row down
        { { centre.x, centre.y - half }, -1, false },                       // half a row up
        { { b[0].getCentreX(), b[0].getY() + b[0].getHeight() / 2 - 2 }, 0, true },   // above the first row's middle
        { { b[2].getCentreX(), b[2].getBottom() - 2 }, 3, true },           // the last row's lower half
        { { centre.x, b[1].getY() + 2 }, 1, false },
    };
    for (const auto& s : steps)
    {
        list->mouseDrag (eventOn (handle, handle.getLocalPoint (list.get(), s.at), down));
        if (s.position >= 0)
            EXPECT_EQ (list->dropRowIndex, s.position) << s.at.toString();
        else
            EXPECT_TRUE (list->dropRowIndex == 1 || list->dropRowIndex == 2) << s.at.toString();
        EXPECT_EQ (list->dropIndicator->isVisible(), s.line) << s.at.toString();
        EXPECT_EQ (list->dragImage->getBounds().getCentreY(), s.at.y) << s.at.toString();
        if (s.line)
        {
            const auto line = list->dropIndicator->getRectangle();
            const int y = s.position < 3 ? b[(size_t) s.position].getY() : b[2].getBottom();
            EXPECT_EQ (line.topLeft, juce::Point<float> (7.0f, (float) y));
            EXPECT_EQ (line.topRight, juce::Point<float> ((float) (list->getWidth() - 9), (float) y));
        }
    }
    list->mouseUp (eventOn (handle, handle.getLocalPoint (list.get(), steps[4].at), down));
    EXPECT_FALSE (list->dropIndicator->isVisible());
    EXPECT_FALSE (list->dragImage->isVisible());
}

TEST_F (PeersDrag, AReleaseOnTheAddressFieldRevealsThatRowsAddressOnly)
{
    auto& address = *list->peerViews[2]->remoteAddressEditor;
    const auto at = juce::Point<int> (1, 1);
    list->mouseDown (eventOn (address, at, at));
    list->mouseUp (eventOn (address, at, at));
    EXPECT_TRUE (list->peerViews[2]->addressRevealed);
    EXPECT_FALSE (list->peerViews[0]->addressRevealed);
    EXPECT_FALSE (list->peerViews[1]->addressRevealed);
    EXPECT_FALSE (list->isDragging);
}

TEST_F (PeersDrag, AListTwelveWideLaysItsRowsOutFromSeven)
{
    // The rows are laid out over the list less 5 on the left and 5 + 3 on the right: at 12
    // wide that is 0 wide from x = 7. The rows keep their minimum width, and the narrow class
    // puts them there without a margin.
    list->isNarrow = true;
    list->updateLayout();
    list->setSize (12, list->getHeight());
    EXPECT_EQ (list->lastLayoutWidth, 0);
    ASSERT_EQ (list->rowBounds.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (list->rowBounds[i].getX(), 7) << i;
        EXPECT_EQ (list->rowBounds[i], list->peerViews[(int) i]->getBounds());
    }

    // Back at a real width the rows are laid out for it again, the wide class with a margin
    // of 1 across the whole width.
    list->isNarrow = false;
    list->setSize (900, list->getHeight());
    EXPECT_EQ (list->lastLayoutWidth, 887);
    for (const auto& r : list->rowBounds)
        EXPECT_EQ (r.withHeight (0), juce::Rectangle<int> (9, r.getY(), 885, 0));
}

//==============================================================================
TEST_F (PeersDrag, ARealDragAtAViewportsEdgeKeepsScrollingWhileThePointerStays)
{
    juce::Component window;
    juce::Viewport viewport;
    window.setSize (920, 240);
    viewport.setBounds (0, 0, 920, 240);
    window.addAndMakeVisible (viewport);
    list->setSize (900, juce::jmax (list->contentHeight, 900));
    viewport.setViewedComponent (list.get(), false);
    ASSERT_TRUE (x11_input::showAndFocus (window));

    auto& handle = *header (0).nameLabel;
    const auto from = viewport.getLocalPoint (&handle, handle.getLocalBounds().getCentre());
    ASSERT_LT (from.y, 200);
    ASSERT_TRUE (x11_input::moveTo (viewport, from));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (x11_input::moveTo (viewport, from + juce::Point<int> (0, 10)));
    ASSERT_TRUE (pumpUntil ([&] { return list->isDragging; }, 3000));
    EXPECT_EQ (viewport.getViewPositionY(), 0);

    // Three pixels above the bottom edge: it scrolls, and goes on scrolling with the pointer still.
    ASSERT_TRUE (x11_input::moveTo (viewport, { from.x, viewport.getHeight() - 3 }));
    ASSERT_TRUE (pumpUntil ([&] { return viewport.getViewPositionY() > 0; }, 3000));
    EXPECT_TRUE (list->autoScrolling);
    const int first = viewport.getViewPositionY();
    EXPECT_TRUE (pumpUntil ([&] { return viewport.getViewPositionY() >= first + 24; }, 3000))
        << first << " then " << viewport.getViewPositionY();

    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return ! list->isDragging; }, 3000));
    EXPECT_FALSE (list->autoScrolling);
    viewport.setViewedComponent (nullptr, false);
}
