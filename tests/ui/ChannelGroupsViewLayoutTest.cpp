// The strips' layout passes: the content size they report for the input mixer and for a peer,
// in the wide and narrow arrangements, the heights of the strips they lay out, and the
// main peer strip's meter width by the width of the peer's stream.
#include "ChannelGroupsViewTestSupport.h"
#include "SoundboardChannelProcessor.h"

#include <gtest/gtest.h>

using namespace strips_test;

namespace
{
struct CountingListener : ChannelGroupsViewBase::Listener
{
    CountingListener (std::vector<int>& log, int id) : order (log), ident (id) {}
    void channelLayoutChanged (ChannelGroupsViewBase*) override
    {
        ++calls;
        order.push_back (ident);
    }
    std::vector<int>& order;
    int ident = 0;
    int calls = 0;
};

/** The minimum height the view's box gives a strip. */
float boxHeightOf (ChannelGroupsView& view, juce::Component& strip)
{
    for (auto& item : view.channelsBox.items)
        if (item.associatedComponent == &strip)
            return item.minHeight;
    return -1.0f;
}
} // namespace

TEST (ChannelGroupsLayout, InputMixerWithoutGroupsLaysOutHeaderAndFixedStrips)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    setInputGroups (*p, {});
    ChannelGroupsView view (*p, false);
    view.rebuildChannelViews (false);

    EXPECT_EQ (view.channelViews.size(), 0);
    // spacer 8 x 6, header 100 x 28, spacer 8 x 6 (no groups): the running height starts at 40
    ASSERT_GE (view.channelsBox.items.size(), 3);
    EXPECT_EQ (view.channelsBox.items[2].minHeight, 6.0f);
    EXPECT_EQ (view.channelsBox.items[1].associatedFlexBox, &view.headerBox);
    // then three fixed strips of 36 (+2 each) and two spacers of 4
    EXPECT_EQ (view.contentHeight, 40 + 3 * 38 + 2 * 4);

    setInputGroups (*p, { { 0, 1 } });
    view.rebuildChannelViews (false);
    EXPECT_EQ (view.channelsBox.items[2].minHeight, 4.0f);
}

TEST (ChannelGroupsLayout, WideInputMixerWithMonoGroupAndStereoSoundboard)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    setInputGroups (*p, { { 0, 1 } });
    p->getSoundboardChannelProcessor()->getMeterSource().resize (2, 4);
    ChannelGroupsView view (*p, false);
    view.narrowMode = false;
    view.updateLayoutForInput (false);

    EXPECT_EQ (view.contentHeight, 202);
    EXPECT_EQ (view.contentWidth, 553);
    for (auto* strip : { view.channelViews[0], view.metChannelView.get(), view.soundboardChannelView.get() })
        EXPECT_EQ (boxHeightOf (view, *strip), 36.0f);
}

TEST (ChannelGroupsLayout, NarrowThreeChannelGroupStacksTheFirstStripOnly)
{
    TempHome home;
    auto p = engineWithChannels (4, 2);
    setInputGroups (*p, { { 0, 3 } });
    ChannelGroupsView view (*p, false);
    view.narrowMode = true;
    view.updateLayoutForInput (false);

    ASSERT_EQ (view.channelViews.size(), 3);
    EXPECT_EQ (boxHeightOf (view, *view.channelViews[0]), 70.0f);
    EXPECT_EQ (boxHeightOf (view, *view.channelViews[1]), 32.0f);
    EXPECT_EQ (boxHeightOf (view, *view.channelViews[2]), 32.0f);
    // only the first strip carries its top row
    EXPECT_EQ (view.channelViews[0]->rowsBox.items.size(), 4);
    EXPECT_EQ (view.channelViews[1]->rowsBox.items.size(), 2);
}

TEST (ChannelGroupsLayout, WideCollapsedPeerSendingTwoChannels)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int peer = addPeer (*p, 41301, "ann", 2, { { 0, 2 } });
    ChannelGroupsView view (*p, true);
    view.setPeerMode (true, peer);
    view.rebuildChannelViews (false);
    view.narrowMode = false;
    view.updateLayoutForRemotePeer (false);

    EXPECT_EQ (view.contentHeight, 44);
    EXPECT_EQ (view.contentWidth, 624);
    EXPECT_EQ (boxHeightOf (view, *view.mainChannelView), 38.0f);
    // the main strip, then its spacer; the collapsed channel strips are not laid out
    ASSERT_EQ (view.channelsBox.items.size(), 2);
    EXPECT_EQ (view.channelsBox.items[1].minHeight, 4.0f);
    EXPECT_EQ (view.mainChannelView->stripBox.items[0].minHeight, 4.0f);
}

TEST (ChannelGroupsLayout, MainStripMeterWidthFollowsTheStream)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    addPeer (*p, 41302, "five", 5, { { 0, 5 } });
    addPeer (*p, 41303, "two", 2, { { 0, 2 } });

    struct Case
    {
        int peer;
        int width;
    } cases[] = { { 0, 30 }, { 1, 20 }, { 7, 0 } };

    for (const auto& c : cases)
    {
        ChannelGroupsView view (*p, true);
        view.setPeerMode (true, c.peer);
        view.rebuildChannelViews (false);
        float meterWidth = -1.0f;
        for (auto& item : view.mainChannelView->bottomRowBox.items)
            if (item.associatedComponent == view.mainChannelView->meter.get())
                meterWidth = item.minWidth;
        EXPECT_EQ (meterWidth, (float) c.width) << "peer " << c.peer;
    }
}

TEST (ChannelGroupsLayout, NotifiesListenersOnlyWhenAsked)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    ChannelGroupsView view (*p, false);
    std::vector<int> order;
    CountingListener first (order, 1), second (order, 2);
    view.addListener (&first);
    view.addListener (&second);

    view.updateLayoutForInput (false);
    EXPECT_EQ (first.calls + second.calls, 0);
    view.updateLayoutForInput (true);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));   // the last registered first
    view.removeListener (&first);
    view.removeListener (&second);
}
