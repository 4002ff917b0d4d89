// The peer list on real engines met through a connection server: rows built and matched to
// the peers and pending users, the display mode, and the list's layout.
#include "PeersContainerViewTestSupport.h"

#include "GenericItemChooser.h"
#include "TeskCallOutBox.h"

#include <gtest/gtest.h>

using namespace peers_test;

namespace
{
/** Counts the list's size notifications. */
struct SizesCounter : PeersContainerViewBase::Listener
{
    // The view passed in is ignored and only the number of calls is kept, so a test can tell one
    // notification per change from none or from several.
    void internalSizesChanged (PeersContainerViewBase*) override { ++calls; }
    int calls = 0;
};

/** The row controls that only a row showing its details shows. */
std::vector<juce::Component*> detailControls (PeerViewInfo& r)
{
    // The position in this list is the number that expectDetails prints on a failure: 0 is the
    // send quality label, 2 is the reset button. The pointers stay owned by the row, so the list
    // must not outlive it.
    return { r.sendQualityLabel.get(), r.recvJitterBufferLabel.get(), r.resetBufferButton.get(),
             r.outLatencyLabel.get(), r.inLatencyLabel.get(), r.latencyButton.get(),
             r.sendStatusLabel.get(), r.recvStatusLabel.get(), r.sendArrow.get(), r.recvArrow.get(),
             r.outLatencyArrow.get(), r.inLatencyArrow.get(), r.sendOptionsBackground.get(),
             r.recvOptionsBackground.get(), r.latencyBackground.get(), r.sendQualityStaticLabel.get(),
             r.latencyStaticLabel.get(), r.pingStaticLabel.get(), r.recvJitterBufferStaticLabel.get(),
             r.recvOptionsTriangle.get(), r.sendOptionsTriangle.get(), r.jitterBufferMeter.get(),
             r.pingLabel.get(), r.sendOptionsButton.get(), r.recvOptionsButton.get() };
}

/** Every detail control of the row shows exactly when expected; MUTE, SOLO and the strips always. */
void expectDetails (PeerViewInfo& r, bool shown, const char* where)
{
    // The trace adds the caller's text to each failure below, which tells apart the several calls
    // a single test makes for the same row.
    SCOPED_TRACE (where);
    int i = 0;
    for (auto* c : detailControls (r))
    {
        // The parent is checked whether or not details are shown: hiding a control must leave it a
        // child of the row, so that showing it again needs no re-adding.
        EXPECT_EQ (c->getParentComponent(), &r) << "detail control " << i;
        // The row's reset button also needs a receive-options button at least 261 wide.
        const bool roomy = c != r.resetBufferButton.get() || r.recvOptionsButton->getWidth() >= 261;
        // For every control but the reset button, roomy is true and visibility must equal shown.
        // With details shown and a receive-options button 260 wide, the reset button alone is
        // expected hidden; at 261 it is expected visible.
        EXPECT_EQ (c->isVisible(), shown && roomy) << "detail control " << i;
        ++i;
    }
    EXPECT_TRUE (r.recvMuteButton->isVisible());
    EXPECT_TRUE (r.recvSoloButton->isVisible());
    EXPECT_TRUE (r.channelGroupsView->isVisible());
    EXPECT_EQ (r.channelGroupsView->getParentComponent(), &r);
}

// Counts rows by type among the direct children, independently of peerViews, so a row that is held
// in the array but not added to the list, or the reverse, shows up as a different number.
int rowsAmongChildren (const juce::Component& list)
{
    int n = 0;
    for (auto* c : list.getChildren())
        n += dynamic_cast<PeerViewInfo*> (c) != nullptr ? 1 : 0;
    return n;
}

// Looks at direct children only, which is enough because a call-out launched with a parent
// component is added straight to that parent.
bool hasCallOutChild (const juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (dynamic_cast<juce::CallOutBox*> (c) != nullptr)
            return true;
    return false;
}
/** "me" and "bob" met in the group, and me's list with bob's row. */
struct PeersContainerViewWithBob : ::testing::Test
{
    // A failed ASSERT here makes googletest skip the test body, so the tests of this fixture can
    // use peerViews[0] without checking the size again.
    void SetUp() override
    {
        group.add ("me");
        group.add ("bob");
        ASSERT_TRUE (group.meet());
        // The list is made after the meeting, so its constructor already finds bob and builds his
        // row; no rebuild is called before the size check.
        view = std::make_unique<PeersContainerView> (group.me());
        ASSERT_EQ (view->peerViews.size(), 1);
    }

    // The group is declared before the view because members are destroyed in reverse order: the
    // list goes first, while the engine it was built on still exists.
    Group group;
    std::unique_ptr<PeersContainerView> view;
};
} // namespace

//==============================================================================
TEST (PeersContainerViewGroup, RowsMatchThePeersAndKeepTheirControlsAcrossRebuilds)
{
    Group group;
    group.add ("me");
    group.add ("bob");
    group.add ("carol");
    ASSERT_TRUE (group.meet());

    PeersContainerView list (group.me());
    EXPECT_EQ (list.getName(), "pcv");
    ASSERT_EQ (list.peerViews.size(), group.me().getNumberRemotePeers());
    ASSERT_EQ (list.getNumPeerRows(), 2);
    EXPECT_EQ (rowsAmongChildren (list), 2);
    for (int i = 0; i < 2; ++i)
    {
        // Row i must show the strips of engine peer i. The same strips object must also come back
        // from getPeerRowChannelGroups, while index 2, one past the last of the two rows, gives
        // null.
        auto& strips = *list.peerViews[i]->channelGroupsView;
        EXPECT_TRUE (strips.peerMode);
        EXPECT_EQ (strips.peerIndex, i);
        EXPECT_EQ (list.getPeerRowChannelGroups (i), &strips);
        EXPECT_TRUE (list.peerViews[i]->isVisible());
    }
    EXPECT_EQ (list.getPeerRowChannelGroups (2), nullptr);
    EXPECT_TRUE (list.isTimerRunning (PeersContainerView::meterTimerId));

    // States the user gave the controls survive a rebuild; so does a row's own detail toggle.
    PeerViewInfo* const rows[] = { list.peerViews[0], list.peerViews[1] };
    group.me().setChangeQualForAll (true);
    // With dontSendNotification no click handler runs, so only the button's own state changes.
    // Each row gets a different button set, so a rebuild that mixed up the rows would be noticed.
    rows[0]->changeAllSendQualityButton->setToggleState (true, juce::dontSendNotification);
    rows[1]->disableSendButton->setToggleState (true, juce::dontSendNotification);
    rows[1]->showExtraInfo = false;

    list.rebuildPeerViews();
    ASSERT_EQ (list.peerViews.size(), 2);
    EXPECT_EQ (list.peerViews[0], rows[0]);
    EXPECT_EQ (list.peerViews[1], rows[1]);
    EXPECT_EQ (rowsAmongChildren (list), 2);
    EXPECT_TRUE (rows[0]->changeAllSendQualityButton->getToggleState());
    EXPECT_TRUE (rows[1]->disableSendButton->getToggleState());
    EXPECT_FALSE (rows[0]->disableSendButton->getToggleState());
    // The two rows now differ: row 0 shows its details and row 1 does not. One row with details is
    // enough to keep the meter timer running, as the check after these two requires.
    expectDetails (*rows[0], true, "row 0 keeps its details");
    expectDetails (*rows[1], false, "row 1 keeps them hidden");
    EXPECT_TRUE (list.isTimerRunning (PeersContainerView::meterTimerId));

    // No row with details: the meter timer stops.
    rows[0]->showExtraInfo = false;
    list.rebuildPeerViews();
    EXPECT_FALSE (list.isTimerRunning (PeersContainerView::meterTimerId));
    expectDetails (*rows[0], false, "row 0 hidden too");
}

TEST (PeersContainerViewGroup, TwoPeersLeavingShrinkTheRowsToOne)
{
    Group group;
    group.add ("me");
    group.add ("bob");
    group.add ("carol");
    group.add ("dave");
    ASSERT_TRUE (group.meet());

    PeersContainerView list (group.me());
    ASSERT_EQ (list.peerViews.size(), 3);
    // Rows are matched to peers by position, not by user. This object must remain row 0 even if it
    // stood for carol or dave before and bob moves down to index 0.
    auto* first = list.peerViews[0];

    const int bob = group.peerIndexOf ("bob");
    // Starts at 1 to leave out "me", then skips bob, so carol and dave leave. The index is into
    // the engines, which follow the order of the add calls and not the peer order seen by me.
    for (size_t i = 1; i < group.engines.size(); ++i)
        if (group.engines[i]->getCurrentUsername() != "bob")
            group.engines[i]->leaveServerGroup ("g");
    // Leaving reaches me through the server, so messages are pumped until a single peer is left.
    // Rebuilding earlier could still find three peers and keep all the rows.
    ASSERT_TRUE (pumpUntil ([&] { return group.me().getNumberRemotePeers() == 1; }, 15000));
    ASSERT_GE (bob, 0);

    list.rebuildPeerViews();
    ASSERT_EQ (list.peerViews.size(), 1);
    EXPECT_EQ (list.peerViews[0], first);   // the first row stays; the last two went
    EXPECT_EQ (rowsAmongChildren (list), 1);
    EXPECT_EQ (first->channelGroupsView->peerIndex, 0);
    EXPECT_EQ (group.me().getRemotePeerUserName (0), "bob");
    // The order must shrink with the rows: an entry of 1 or 2 left over from the three peers would
    // point past the only remaining one.
    ASSERT_EQ (list.peerOrder.size(), 1u);
    EXPECT_EQ (list.peerOrder[0], 0);
}

TEST_F (PeersContainerViewWithBob, APeersPendingEntryGoesWhileAnotherGetsAPendingRow)
{
    auto& list = *view;
    // Bob is already a peer, so his pending entry is out of date and the rebuild must erase it.
    // Zed is no peer, so his entry stays and gets the only pending row.
    list.pendingUsers["bob"] = { "g", "bob" };
    list.pendingUsers["zed"] = { "g", "zed" };

    list.rebuildPeerViews();
    EXPECT_EQ (list.pendingUsers.count ("bob"), 0u);
    ASSERT_EQ (list.pendingUsers.count ("zed"), 1u);
    ASSERT_EQ (list.pendingPeerViews.size(), 1);
    auto& pending = *list.pendingPeerViews[0];
    EXPECT_EQ (pending.getParentComponent(), &list);
    EXPECT_TRUE (pending.isVisible());
    EXPECT_TRUE (pending.nameLabel.isVisible());
    EXPECT_TRUE (pending.messageLabel.isVisible());
    EXPECT_EQ (pending.removeButton.getParentComponent(), &pending);
    EXPECT_EQ (pending.unblockButton.getParentComponent(), &pending);
    EXPECT_EQ (pending.removeButton.getButtonText(), "Remove");
    EXPECT_EQ (pending.unblockButton.getButtonText(), "Unblock");

    // The entry gone, its row goes at the next rebuild.
    list.pendingUsers.clear();
    list.rebuildPeerViews();
    EXPECT_EQ (list.pendingPeerViews.size(), 0);
    // An empty array alone would not prove the row gone from the screen, so the list's children
    // are searched for a pending row as well.
    for (auto* c : list.getChildren())
        EXPECT_EQ (dynamic_cast<PendingPeerViewInfo*> (c), nullptr);
}

TEST (PeersContainerViewGroup, DisplayModeHidesAndShowsExactlyTheDetailControls)
{
    Group group;
    group.add ("me");
    group.add ("bob");
    group.add ("carol");
    ASSERT_TRUE (group.meet());

    // A minimal view stored in the engine: rows start without details.
    group.me().setPeerDisplayMode (1);
    PeersContainerView list (group.me());
    SizesCounter sizes;
    // The counter is declared after the list and is therefore destroyed before it. The
    // removeListener call at the end keeps the list from holding a pointer to a dead listener.
    list.addListener (&sizes);
    ASSERT_EQ (list.peerViews.size(), 2);
    EXPECT_FALSE (list.defaultShowExtraInfo);
    for (auto* row : list.peerViews)
        expectDetails (*row, false, "built minimal");
    EXPECT_FALSE (list.isTimerRunning (PeersContainerView::meterTimerId));

    // Mode 0 shows every row's details, overriding a row's own toggle.
    list.peerViews[1]->showExtraInfo = false;
    list.setPeerDisplayMode (0);
    // Exactly one notification per mode change is expected, however many rows are switched: two
    // rows change here, yet the count goes from 0 to 1, and the next change takes it to 2.
    EXPECT_EQ (sizes.calls, 1);
    EXPECT_TRUE (list.defaultShowExtraInfo);
    for (auto* row : list.peerViews)
        expectDetails (*row, true, "mode 0");
    EXPECT_TRUE (list.isTimerRunning (PeersContainerView::meterTimerId));

    list.setPeerDisplayMode (1);
    EXPECT_EQ (sizes.calls, 2);
    for (auto* row : list.peerViews)
        expectDetails (*row, false, "mode 1");
    EXPECT_FALSE (list.isTimerRunning (PeersContainerView::meterTimerId));
    // A row made after the mode change must start from the new default. The caller owns the
    // returned row, hence the unique_ptr; it is not one of the list's peerViews.
    std::unique_ptr<PeerViewInfo> later (list.createPeerViewInfo());
    EXPECT_FALSE (later->showExtraInfo);
    list.removeListener (&sizes);
}

//==============================================================================
TEST (PeersContainerViewGroup, ListHeightsFollowTheStripsTheWidthClassAndTheDetails)
{
    Group group;
    group.add ("me");
    group.add ("bob");

    // No rows: only the list's first gap.
    PeersContainerView list (group.me());
    // The engines have not met yet, so me has no peers and the constructor builds no row. The
    // minimum width must still follow the width class: 412 wide and 300 narrow.
    EXPECT_EQ (list.peerViews.size(), 0);
    EXPECT_EQ (list.contentHeight, 2);
    EXPECT_EQ (list.minimumWidth, 412);
    EXPECT_FALSE (list.isTimerRunning (PeersContainerView::meterTimerId));
    list.isNarrow = true;
    list.updateLayout();
    EXPECT_EQ (list.contentHeight, 2);
    EXPECT_EQ (list.minimumWidth, 300);
    list.isNarrow = false;

    ASSERT_TRUE (group.meet());
    list.rebuildPeerViews();
    ASSERT_EQ (list.peerViews.size(), 1);
    auto& row = *list.peerViews[0];
    auto& strips = *row.channelGroupsView;

    struct Case
    {
        // Each case gives the height that one row adds to the list's first gap of 2. With strips
        // 60 high, a wide row with details adds 111, so the content height is 113; without details
        // it adds 71, giving 73.
        bool narrow, details;
        std::function<int (int)> height;   // of the strips' content height H
        int minimumWidth;
    };
    const Case cases[] = {
        { false, true, [] (int h) { return h + 51; }, 412 },
        { false, false, [] (int h) { return juce::jmax (2, h) + 11; }, 412 },
        { true, true, [] (int h) { return h + 48; }, 300 },
        { true, false, [] (int h) { return h + 10; }, 300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.narrow ? "narrow" : "wide") + (c.details ? " with details" : " without"));
        list.isNarrow = c.narrow;
        row.showExtraInfo = c.details;
        list.updateLayout();
        // Read only after updateLayout, since the pass sets the strips' narrow mode and their
        // content height can differ between the two width classes.
        const int h = strips.contentHeight;
        EXPECT_GT (h, 2);   // real strips
        EXPECT_EQ (strips.narrowMode, c.narrow);
        EXPECT_EQ (row.isNarrow, c.narrow);
        EXPECT_EQ (list.contentHeight, 2 + c.height (h));
        EXPECT_EQ (list.minimumWidth, c.minimumWidth);

        list.updateLayout();   // a second pass gives the same
        EXPECT_EQ (strips.contentHeight, h);
        EXPECT_EQ (list.contentHeight, 2 + c.height (h));
        // The item count must still be 3 after the second pass. A layout that appended to the box
        // without clearing it first would grow with every call.
        EXPECT_EQ (list.peersBox.items.size(), 3);
    }

    // A row's detail toggle moves the list by its extra line.
    for (const bool narrow : { false, true })
    {
        list.isNarrow = narrow;
        row.showExtraInfo = true;
        list.updateLayout();
        const int with = list.contentHeight;
        row.showExtraInfo = false;
        list.updateLayout();
        // The strips' height cancels out of the difference: 51 - 11 = 40 when wide and 48 - 10 =
        // 38 when narrow. The jmax in the wide case plays no part, because real strips are higher
        // than 2.
        EXPECT_EQ (with - list.contentHeight, narrow ? 38 : 40) << (narrow ? "narrow" : "wide");
    }

    // A pending row adds 47.
    list.isNarrow = false;
    row.showExtraInfo = true;
    list.updateLayout();
    // Measured right before the entry is added, with bob's row wide and detailed, so the
    // difference after the rebuild comes from zed's row alone.
    const int before = list.contentHeight;
    list.pendingUsers["zed"] = { "g", "zed" };
    list.rebuildPeerViews();
    ASSERT_EQ (list.pendingPeerViews.size(), 1);
    EXPECT_EQ (list.contentHeight, before + 47);
}

TEST_F (PeersContainerViewWithBob, TheRowsResetButtonNeedsA261WideReceiveOptionsButton)
{
    auto& list = *view;
    auto& row = *list.peerViews[0];
    const int rowHeight = list.contentHeight - 2 - 4 - 2;   // the list's wide row item less its gap and margins

    // Without details the option button is not laid out (it is hidden), and neither is the
    // reset button, whatever width the button kept.
    for (const bool details : { true, false })
    {
        row.showExtraInfo = details;
        list.updateLayout();
        bool seenNarrower = false, seenWider = false;
        // One pixel at a time, so the button passes through both sides of the limit. The two flags
        // record widths of exactly 260 and 261; without them the sweep could miss the boundary and
        // still pass.
        for (int width = 380; width <= 900; ++width)
        {
            row.setSize (width, rowHeight);
            const auto button = row.recvOptionsButton->getBounds();
            const bool wide = button.getWidth() >= 261;
            seenNarrower = seenNarrower || button.getWidth() == 260;
            seenWider = seenWider || button.getWidth() == 261;
            // An ASSERT, so a wrong limit stops at the first bad row width and does not report
            // hundreds of the 521 widths tried.
            ASSERT_EQ (row.resetBufferButton->isVisible(), wide && details) << "row width " << width;
            if (wide)
            {
                const int h = button.getHeight();
                // A square inset by 2 at the button's right end. For a button 36 high, the square
                // is 32 by 32, starts 34 left of the right edge and ends 2 before it.
                EXPECT_EQ (row.resetBufferButton->getBounds(),
                           juce::Rectangle<int> (button.getRight() - h + 2, button.getY() + 2, h - 4, h - 4));
            }
            EXPECT_EQ (row.recvOptionsBackground->getBounds(), button.expanded (1));
        }
        if (details)
        {
            EXPECT_TRUE (seenNarrower);
            EXPECT_TRUE (seenWider);
        }
    }
}

//==============================================================================
TEST (PeersContainerViewRows, SendQualityMarksLowOpusAndEndsWithADisabledNote)
{
    TempHome home;
    auto engine = preparedEngine (home.dir);
    PeersContainerView list (*engine);
    std::unique_ptr<PeerViewInfo> row (list.createPeerViewInfo());

    const juce::StringArray sendNames { "16 kbps/ch (*)", "24 kbps/ch (*)", "48 kbps/ch (*)", "64 kbps/ch (*)",
                                        "96 kbps/ch", "128 kbps/ch", "160 kbps/ch", "256 kbps/ch",
                                        "PCM 16 bit", "PCM 24 bit", "PCM 32 bit float", "(*) not recommended" };
    // The last name is a note and not a codec format, so 12 names stand for 11 formats.
    ASSERT_EQ (engine->getNumberAudioCodecFormats(), sendNames.size() - 1);
    auto& send = *row->sendQualityChoice;
    ASSERT_EQ (send.getNumItems(), sendNames.size());
    for (int i = 0; i < sendNames.size(); ++i)
    {
        EXPECT_EQ (send.getItemName (i), sendNames[i]) << i;
        // A format's id is its index in the engine, 0 to 10. The note has -2, which is neither a
        // format index nor the -1 that the receive list uses for no preference.
        EXPECT_EQ (send.getItemIdent (i), i < sendNames.size() - 1 ? i : -2) << i;
    }

    auto& recv = *row->recvQualityChoice;
    ASSERT_EQ (recv.getNumItems(), sendNames.size());
    EXPECT_EQ (recv.getItemName (0), "No Preference");
    EXPECT_EQ (recv.getItemIdent (0), -1);
    for (int i = 1; i < recv.getNumItems(); ++i)
    {
        // Receive entries sit one place later than the formats because "No Preference" comes
        // first: entry 1 is "16 kbps/ch" with id 0. The mark is cut off, and names without it are
        // compared whole.
        EXPECT_EQ (recv.getItemName (i), sendNames[i - 1].upToFirstOccurrenceOf (" (*)", false, false)) << i;
        EXPECT_EQ (recv.getItemIdent (i), i - 1) << i;
    }

    // The popup shows the note as a disabled separator row; every format can be chosen.
    juce::Component host;
    host.setSize (600, 600);
    host.addAndMakeVisible (send);
    send.setBounds (10, 10, 200, 30);
    send.showPopup();
    GenericItemChooser* chooser = nullptr;
    // The chooser is two levels down: the popup's call-out is a child of the host, and the chooser
    // is a child of the call-out.
    for (auto* c : host.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
            for (auto* inner : box->getChildren())
                if (auto* found = dynamic_cast<GenericItemChooser*> (inner))
                    chooser = found;
    ASSERT_NE (chooser, nullptr);
    const auto& items = chooser->getItems();
    ASSERT_EQ (items.size(), sendNames.size());
    for (int i = 0; i < items.size() - 1; ++i)
        EXPECT_FALSE (items[i].disabled || items[i].separator) << i;
    EXPECT_TRUE (items.getLast().disabled);
    EXPECT_TRUE (items.getLast().separator);

    // The row owns the send chooser, so this deletes the combo while its popup is open. The items
    // reference above belongs to the popup and must not be used from here on. The call-out closes
    // through the message loop, hence the pumping.
    row.reset();   // closes the popup
    EXPECT_TRUE (pumpUntil ([&] { return ! hasCallOutChild (host); }, 3000));
}

TEST (PeersContainerViewRows, ARebuildClosesOpenOptionCallouts)
{
    TempHome home;
    auto engine = preparedEngine (home.dir);
    PeersContainerView list (*engine);
    list.setSize (500, 400);

    // Two call-outs standing in for open option panels.
    for (auto* ref : { &list.recvOptionsCallout, &list.sendOptionsCallout })
    {
        // The content needs a size before the launch, because a call-out box fits itself around
        // its content.
        auto content = std::make_unique<juce::Label> ("panel", "panel");
        content->setSize (100, 40);
        *ref = &TeskCallOutBox::launchAsynchronously (std::move (content), { 10, 10, 20, 20 }, &list, false, {});
    }
    ASSERT_TRUE (hasCallOutChild (list));
    // The rebuild clears the list's own two pointers, which does not prove that the boxes were
    // deleted. These separate safe pointers become null only when the boxes are really gone.
    juce::Component::SafePointer<juce::CallOutBox> recv = list.recvOptionsCallout, send = list.sendOptionsCallout;

    list.rebuildPeerViews();
    EXPECT_EQ (list.recvOptionsCallout.getComponent(), nullptr);
    EXPECT_EQ (list.sendOptionsCallout.getComponent(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return recv == nullptr && send == nullptr && ! hasCallOutChild (list); }, 3000));
}

TEST_F (PeersContainerViewWithBob, TheLabelsOverTheLatencyAndOptionButtonsLeaveTheirClicksToTheButtons)
{
    // The figures and captions lie over the three buttons: a click anywhere on a button must
    // reach it (a label on top would take it, and the panel would not open).
    auto& list = *view;
    auto& row = *list.peerViews[0];
    for (const bool narrow : { false, true })
    {
        SCOPED_TRACE (narrow ? "narrow" : "wide");
        list.isNarrow = narrow;
        list.updateLayout();
        // The row is sized by hand after updateLayout, because the height comes from the content
        // height that the pass has just worked out for this width class. The 8 taken off are the
        // list's gap and the row's margins.
        row.setSize (narrow ? 420 : 700, list.contentHeight - 2 - 4 - 2);
        for (auto* button : { row.latencyButton.get(), row.sendOptionsButton.get(), row.recvOptionsButton.get() })
        {
            ASSERT_FALSE (button->getBounds().isEmpty()) << button->getTitle();
            const auto area = button->getBounds().reduced (2);
            // (The receive-options button's right end holds the row's reset button.)
            for (const auto point : { area.getCentre(), area.getTopLeft(), area.getBottomLeft() - juce::Point<int> (0, 1) })
            {
                auto* hit = row.getComponentAt (point);
                // A child of the button counts as reaching it; a label of the row lying on top is
                // a sibling and fails the check.
                const bool reachesButton = hit == button || (hit != nullptr && button->isParentOf (hit));
                EXPECT_TRUE (reachesButton) << button->getTitle() << " at " << point.toString() << " hit "
                                            << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
            }
        }
    }
}
