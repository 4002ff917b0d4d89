// The peer list in the real main window under Xvfb, made by the window's own neighbour factory:
// the window's engine "me" and two more engines meet in a group of a connection server on
// 127.0.0.1, the window's timer builds their rows, and the real pointer works them: a press with
// a 4 pixel move on a peer's name is a click, a drag of a row's header strip reorders the rows
// and writes the order priorities, which the order keeps when that peer leaves and comes back;
// a screenshot of the rows with their details and a pending row is kept.
#include "VelorinPluginEditor.h"

#include "PeersContainerView.h"
#include "PeersContainerViewTestSupport.h"
#include "VelorinNeighbourFactory.h"
#include "focused_main_window.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using P = VelorinAudioProcessor;

/** Records the strips' name clicks and whether the list counted a drag at that moment. */
struct NameClicks : ChannelGroupsViewBase::Listener
{
    explicit NameClicks (PeersContainerView& l) : list (l) {}
    void nameLabelClicked (ChannelGroupsViewBase*) override { draggedAtClick.push_back (list.dragStarted); }
    PeersContainerView& list;
    std::vector<bool> draggedAtClick;
};

struct MainWindowPeers : FocusedMainWindowWith<VelorinNeighbourFactory>
{
    engine_net::TestServer server;
    engine_net::Recorder myEvents;
    std::vector<std::unique_ptr<P>> others;
    std::vector<std::unique_ptr<engine_net::Recorder>> otherEvents;
    std::unique_ptr<peers_test::StreamPump> pump;

    void SetUp() override
    {
        FocusedMainWindowWith::SetUp();
        window->setSize (1000, 760);
        ASSERT_NE (dynamic_cast<PeersContainerView*> (window->peersView.get()), nullptr) << "the window's own list";
        ASSERT_TRUE (server.start());

        engine->setRateAndBufferSizeDetails (48000.0, 256);
        engine->prepareToPlay (48000.0, 256);
        engine->setCurrentUsername ("me");
        engine->addClientListener (&myEvents);
        for (auto* user : { "ann", "ben" })
        {
            others.push_back (peers_test::preparedEngine (home.dir.getChildFile (user)));
            otherEvents.push_back (std::make_unique<engine_net::Recorder>());
            others.back()->addClientListener (otherEvents.back().get());
            others.back()->setCurrentUsername (user);
        }

        ASSERT_TRUE (join (*engine, myEvents));
        for (size_t i = 0; i < others.size(); ++i)
            ASSERT_TRUE (join (*others[i], *otherEvents[i]));
        pump = std::make_unique<peers_test::StreamPump> (std::vector<P*> { engine.get(), others[0].get(), others[1].get() });
        ASSERT_TRUE (rowsShowBothPeers());
    }

    void TearDown() override
    {
        pump.reset();
        FocusedMainWindowWith::TearDown();
        engine->removeClientListener (&myEvents);
        for (size_t i = 0; i < others.size(); ++i)
            others[i]->removeClientListener (otherEvents[i].get());
        engine->removeAllRemotePeers();
        others.clear();
        server.stop();
        pumpMessages (20);
    }

    /** Logs the engine in and joins "g"; true once the join is reported. */
    bool join (P& e, engine_net::Recorder& events)
    {
        if (! e.connectToServer ("127.0.0.1", server.port, e.getCurrentUsername(), "pw"))
            return false;
        if (! pumpUntil ([&] { return events.has ("connected:1"); }, 8000))
            return false;
        e.joinServerGroup ("g", "gp", false);
        return pumpUntil ([&] { return events.count ("joined:1:g") > 0; }, 8000);
    }

    PeersContainerView& list() { return *dynamic_cast<PeersContainerView*> (window->peersView.get()); }

    /** The window's engine has both others as connected, named peers and the window has made
        their rows, showing. */
    bool rowsShowBothPeers()
    {
        return pumpUntil ([&] {
            if (engine->getNumberRemotePeers() != 2)
                return false;
            for (int i = 0; i < 2; ++i)
                if (! engine->getRemotePeerConnected (i) || engine->getRemotePeerUserName (i).isEmpty())
                    return false;
            return list().getNumPeerRows() == 2 && list().rowBounds.size() == 2 && list().peerViews[1]->isShowing()
                && list().peerViews[1]->getHeight() > 10;
        }, 15000);
    }

    int peerIndexOf (const juce::String& user)
    {
        for (int i = 0; i < engine->getNumberRemotePeers(); ++i)
            if (engine->getRemotePeerUserName (i) == user)
                return i;
        return -1;
    }

    juce::StringArray rowNames()
    {
        juce::StringArray names;
        for (int peer : list().peerOrder)
            names.add (engine->getRemotePeerUserName (peer));
        return names;
    }

    ChannelGroupView& header (int row) { return *list().peerViews[row]->channelGroupsView->mainChannelView; }

    /** A point of the row's header strip where the strip itself (not one of its controls) takes
        the press, in the strip's coordinates. */
    juce::Point<int> bareHeaderPoint (int row)
    {
        auto& h = header (row);
        for (int y = 2; y < h.getHeight() - 2; y += 2)
            for (int x = 2; x < h.getWidth() - 2; x += 2)
                if (h.getComponentAt (x, y) == &h)
                    return { x, y };
        return { -1, -1 };
    }
};

} // namespace

TEST_F (MainWindowPeers, APressAndAFourPixelMoveOnANameIsAClick)
{
    auto& label = *header (0).nameLabel;
    ASSERT_TRUE (label.isShowing());
    NameClicks clicks (list());
    auto& strips = *list().peerViews[0]->channelGroupsView;
    strips.addListener (&clicks);
    const auto before = rowNames();
    auto& row = *list().peerViews[0];
    const bool detailsBefore = row.showExtraInfo;

    const auto at = label.getLocalBounds().getCentre();
    ASSERT_TRUE (x11_input::moveTo (label, at));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (x11_input::moveTo (label, at + juce::Point<int> (0, 4)));
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));

    // The click reaches the name with no drag counted, and the row's details flip.
    EXPECT_TRUE (pumpUntil ([&] { return ! clicks.draggedAtClick.empty(); }, 3000));
    EXPECT_EQ (clicks.draggedAtClick, std::vector<bool> { false });
    EXPECT_NE (row.showExtraInfo, detailsBefore) << "the click toggled the row's details";
    EXPECT_EQ (row.latencyButton->isVisible(), row.showExtraInfo);
    EXPECT_FALSE (list().isDragging);
    EXPECT_EQ (rowNames(), before);
    strips.removeListener (&clicks);
}

TEST_F (MainWindowPeers, DraggingAHeaderReordersTheRowsAndTheOrderOutlastsALeave)
{
    const auto before = rowNames();
    const auto moved = before[1], stays = before[0];
    const auto grab = bareHeaderPoint (1);
    ASSERT_GE (grab.x, 0) << "no bare spot on the header strip";
    auto& h = header (1);
    NameClicks clicks (list());
    list().peerViews[1]->channelGroupsView->addListener (&clicks);

    // Onto the upper quarter of the first row.
    const auto& first = list().rowBounds[0];
    const auto target = h.getLocalPoint (&list(), juce::Point<int> (first.getCentreX(), first.getY() + first.getHeight() / 4));
    ASSERT_TRUE (x11_input::moveTo (h, grab));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (x11_input::moveTo (h, grab - juce::Point<int> (0, 10)));
    ASSERT_TRUE (pumpUntil ([&] { return list().isDragging; }, 3000));
    ASSERT_TRUE (x11_input::moveTo (h, target));
    ASSERT_TRUE (pumpUntil ([&] { return list().dropRowIndex == 0 && list().dropIndicator->isVisible(); }, 3000));
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    list().peerViews[1]->channelGroupsView->removeListener (&clicks);

    ASSERT_TRUE (pumpUntil ([&] { return ! list().isDragging; }, 3000));
    EXPECT_TRUE (clicks.draggedAtClick.empty()) << "the strip itself is no name";
    EXPECT_EQ (rowNames(), (juce::StringArray { moved, stays }));
    EXPECT_EQ (engine->getRemotePeerOrderPriority (peerIndexOf (moved)), 0);
    EXPECT_EQ (engine->getRemotePeerOrderPriority (peerIndexOf (stays)), 1);
    EXPECT_FALSE (list().dragImage->isVisible());

    // The moved peer leaves the group and comes back: its row is first again, and the
    // engine gave it its order priority back from its peer cache.
    const size_t k = moved == "ann" ? 0 : 1;
    others[k]->leaveServerGroup ("g");
    ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 1 && list().getNumPeerRows() == 1; }, 8000));
    EXPECT_EQ (rowNames(), juce::StringArray { stays });
    const int joinsBefore = otherEvents[k]->count ("joined:1:g");
    others[k]->joinServerGroup ("g", "gp", false);
    ASSERT_TRUE (pumpUntil ([&] { return otherEvents[k]->count ("joined:1:g") > joinsBefore; }, 8000));
    ASSERT_TRUE (rowsShowBothPeers());
    EXPECT_EQ (engine->getRemotePeerOrderPriority (peerIndexOf (moved)), 0);
    EXPECT_EQ (rowNames(), (juce::StringArray { moved, stays }));
}

TEST_F (MainWindowPeers, ScreenshotOfTheRowsWithDetailsAndAPendingRow)
{
    PeersContainerViewBase::PendingUserInfo info;
    info.group = "g";
    info.user = "dan";
    list().pendingUsers["dan"] = info;
    list().rebuildPeerViews();
    window->resized();
    ASSERT_EQ (list().pendingPeerViews.size(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return list().pendingPeerViews[0]->isShowing(); }, 3000));
    EXPECT_EQ (list().pendingUsers.count ("dan"), 1u) << "a user without a peer row keeps the entry";
    for (auto* row : list().peerViews)
    {
        EXPECT_TRUE (row->showExtraInfo);
        EXPECT_TRUE (row->latencyButton->isShowing());
    }
    pumpMessages (1500);   // a refresh or two of the figures

    const auto shot = test_artefacts::screenshot (*window, "main-window-peer-rows");
    ASSERT_TRUE (shot.existsAsFile());
    if (const char* keep = std::getenv ("QUORVANE_KEEP_SCREENSHOT"); keep != nullptr && *keep != 0)
        EXPECT_TRUE (shot.copyFileTo (juce::File (juce::String::fromUTF8 (keep))));
}
