// The main window's patchbay on the real window under Xvfb, with its peers real engines that
// meet the window's engine directly on 127.0.0.1: the Patchbay button opens and closes it, its
// sizes for the peers and the window, the labels, a click flipping a relay switch in the engine
// (and the destination's send channels following), a drag painting one value, the diagonal's
// accent, a click on a grid not yet rebuilt for the peers writing nothing, and the peer
// refreshes rebuilding the open grid when a peer leaves.
#include "VelorinPluginEditor.h"

#include "focused_main_window.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

struct MainWindowPatchbay : FocusedMainWindow
{
    std::vector<std::unique_ptr<P>> peers;

    void TearDown() override
    {
        FocusedMainWindow::TearDown();
        engine->removeAllRemotePeers();
        peers.clear();
        pumpMessages (20);
    }

    /** Another engine on 127.0.0.1, connected to directly as a peer of the window's engine. */
    void addPeers (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto name = "peer" + juce::String (peers.size() + 1);
            peers.push_back (makeEngine (Deliverable::application, home.dir.getChildFile (name)));
            ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", peers.back()->getUdpLocalPort(), name, ""));
            const int expected = (int) peers.size();
            ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == expected; }, 5000));
        }
    }

    /** The peer at the index leaves: its engine goes (so nothing of it arrives any more),
        then the window's engine removes it, as the user removing a direct peer does. */
    void leave (int index)
    {
        peers.erase (peers.begin() + index);
        pumpMessages (200);
        engine->removeRemotePeer (index);
    }

    /** The view inside the open patchbay's viewport, or none. */
    juce::Viewport* openViewport() const
    {
        if (window->patchbayCalloutBox == nullptr)
            return nullptr;
        for (auto* child : window->patchbayCalloutBox->getChildren())
            if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
                return viewport;
        return nullptr;
    }

    /** Opens the patchbay and waits until it shows. */
    void open()
    {
        window->updatePeerState();   // the peer rows and the Patchbay button laid out for the peers
        window->showPatchbay (true);
        ASSERT_NE (window->patchbayCalloutBox, nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return window->patchbayCalloutBox->isShowing(); }, 3000));
        pumpMessages (100);
    }

    BeatToggleGrid& grid() const { return *window->patchMatrixView->grid; }
    BeatPad& pad (int k) const { return *grid().pads[k]; }
    juce::Point<int> padCentre (int k) const
    {
        return grid().getLocalPoint (&pad (k), pad (k).getLocalBounds().getCentre());
    }

    /** A real click on pad k; true once the n x n cells read as expected. */
    bool clickPad (int k, int n, const juce::String& expected)
    {
        return x11_input::click (grid(), padCentre (k))
            && pumpUntil ([&] { return cells (n) == expected; }, 3000);
    }

    /** The pointer, held down or not, moved onto pad k; true once the grid has seen it there. */
    bool moveOnto (int k)
    {
        return x11_input::moveTo (grid(), padCentre (k))
            && pumpUntil ([&] { return grid().getLastTouchedIndex() == k; }, 3000);
    }

    /** Every cell of the n x n corner, row by row, as 0 and 1. */
    juce::String cells (int n) const
    {
        juce::String s;
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
                s << (engine->getRemotePeerSendMatrixEntry (i, j) ? "1" : "0");
            s << (i + 1 < n ? "/" : "");
        }
        return s;
    }

    /** The pads' selected states in the same form. */
    juce::String padStates (int n) const
    {
        juce::String s;
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
                s << (grid().pads[i * n + j]->selected ? "1" : "0");
            s << (i + 1 < n ? "/" : "");
        }
        return s;
    }
};

//==============================================================================
TEST_F (MainWindowPatchbay, ItsSizeFollowsThePeersAndTheWindowAndItsPadsTellSourceAndDestination)
{
    struct Case
    {
        const char* name;
        int peers, windowWidth;
        int viewWidth, viewHeight, viewportWidth, viewportHeight;
    };
    // In the order run: the peers only grow.
    const Case cases[] = {
        { "no peers", 0, 800, 30, 18, 38, 26 },
        { "three peers", 3, 800, 210, 150, 218, 158 },
        { "three peers, a window 150 wide", 3, 150, 210, 150, 130, 158 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        addPeers (c.peers - (int) peers.size());
        window->setSize (c.windowWidth, 600);
        pumpMessages (50);
        open();

        auto* viewport = openViewport();
        ASSERT_NE (viewport, nullptr);
        auto& view = *window->patchMatrixView;
        EXPECT_EQ (viewport->getViewedComponent(), &view);
        EXPECT_TRUE (viewport->getName().isEmpty());
        EXPECT_EQ (view.getWidth(), c.viewWidth);
        EXPECT_EQ (view.getHeight(), c.viewHeight);
        EXPECT_EQ (viewport->getWidth(), c.viewportWidth);
        EXPECT_EQ (viewport->getHeight(), c.viewportHeight);
        EXPECT_EQ (viewport->canScrollHorizontally(), c.viewportWidth < c.viewWidth) << "a narrow window scrolls";

        const int n = c.peers;
        ASSERT_EQ (grid().itemCount, n * n);
        ASSERT_EQ (grid().pads.size(), n * n);
        for (int k = 0; k < n * n; ++k)
        {
            EXPECT_EQ (pad (k).label->getText(), juce::String (k / n + 1) + ">" + juce::String (k % n + 1));
            EXPECT_TRUE (pad (k).isVisible());
            EXPECT_FALSE (pad (k).getBounds().isEmpty());
        }
        if (n == 3)
            EXPECT_EQ (pad (5).label->getText(), "2>3") << "row 2, column 3";
        for (int i = 0; i < n; ++i)
        {
            for (auto* label : { view.rowLabels[i], view.columnLabels[i] })
            {
                EXPECT_EQ (label->getName(), "lab");
                EXPECT_EQ (label->getText(), juce::String (i + 1));
                EXPECT_TRUE (label->isVisible());
            }
            // Sources down the left of the pads, destinations across the top.
            EXPECT_LE (view.rowLabels[i]->getRight(), grid().getX());
            EXPECT_LE (view.columnLabels[i]->getBottom(), grid().getY());
        }

        if (n == 0)
        {
            // Nothing to press: a click on the empty grid writes nothing.
            ASSERT_TRUE (x11_input::click (view, { 15, 9 }));
            pumpMessages (100);
            EXPECT_NE (window->patchbayCalloutBox, nullptr);
            EXPECT_EQ (engine->getRemotePeerSendMatrixEntry (0, 0), false);
        }

        window->showPatchbay (false);
        EXPECT_EQ (window->patchbayCalloutBox, nullptr) << "show false closes an open patchbay";
        pumpMessages (100);
    }
}

TEST_F (MainWindowPatchbay, ThePatchbayButtonOpensItAtTheButtonAndASecondPressClosesIt)
{
    addPeers (2);
    window->updateState (false);
    window->updateLayout();
    window->resized();
    ASSERT_TRUE (window->patchbayButton->isShowing()) << "two direct peers without a server";

    ASSERT_TRUE (x11_input::click (*window->patchbayButton, window->patchbayButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([this] { return window->patchbayCalloutBox != nullptr; }, 3000));
    auto* box = window->patchbayCalloutBox.getComponent();
    EXPECT_EQ (box->getParentComponent(), window.get());
    const auto buttonArea = window->getLocalArea (window->patchbayButton.get(), window->patchbayButton->getLocalBounds());
    EXPECT_TRUE (box->getBounds().expanded (4).intersects (buttonArea)) << "the box points at the button";
    EXPECT_EQ (grid().itemCount, 4);

    letTheBoxSettle();
    window->buttonClicked (window->patchbayButton.get());
    EXPECT_EQ (window->patchbayCalloutBox, nullptr);
    EXPECT_TRUE (gone (juce::Component::SafePointer<juce::CallOutBox> (box)));
    auto* view = window->patchMatrixView.get();
    window->buttonClicked (window->patchbayButton.get());
    EXPECT_NE (window->patchbayCalloutBox, nullptr) << "pressed again, it opens again";
    EXPECT_EQ (window->patchMatrixView.get(), view) << "with the same view";
}

TEST_F (MainWindowPatchbay, AClickFlipsTheRelaySwitchAndTheDestinationsSendChannelsFollow)
{
    addPeers (3);
    engine->setRemotePeerNominalSendChannelCount (1);
    const int outs = engine->getMainBusNumOutputChannels();
    ASSERT_EQ (outs, 2);
    ASSERT_EQ (engine->getRemotePeerSendChannelCount (1), 1);
    open();

    // Pad 1>2 relays peer 1 to peer 2: peer 2 is then sent every output channel.
    ASSERT_EQ (pad (1).label->getText(), "1>2");
    EXPECT_TRUE (clickPad (1, 3, "010/000/000")) << cells (3);
    EXPECT_EQ (padStates (3), "010/000/000");
    EXPECT_EQ (engine->getRemotePeerSendChannelCount (1), outs);
    EXPECT_EQ (engine->getRemotePeerSendChannelCount (0), 1) << "only the destination changes";

    pumpMessages (300);   // the pads repainted on the screen
    test_artefacts::screenshot (*window, "patchbay-three-peers-one-relay");

    EXPECT_TRUE (clickPad (1, 3, "000/000/000")) << cells (3);
    EXPECT_EQ (padStates (3), "000/000/000");
    EXPECT_EQ (engine->getRemotePeerSendChannelCount (1), 1);
}

TEST_F (MainWindowPatchbay, ADragPaintsThePressedPadsNewValueAndTheDiagonalShowsTheAccent)
{
    addPeers (3);
    engine->setRemotePeerSendMatrixEntry (1, 2, true);   // 2>3 already on
    open();
    ASSERT_TRUE (pad (5).selected);

    // Press on 2>1 (off), on across 2>2, 2>3 (on already) and 3>3, then back over them.
    const int path[] = { 3, 4, 5, 8, 5, 4, 3, 4 };
    ASSERT_TRUE (x11_input::moveTo (grid(), padCentre (path[0])));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return engine->getRemotePeerSendMatrixEntry (1, 0); }, 3000)) << "the press";
    for (const int k : path)
        ASSERT_TRUE (moveOnto (k)) << k;
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    pumpMessages (50);

    EXPECT_EQ (cells (3), "000/111/001") << "one value painted, pads passed twice keep it";
    EXPECT_EQ (padStates (3), "000/111/001");
    EXPECT_EQ (grid().getLastTouchedIndex(), 4);

    // The diagonal's switches that are on show the accent, the others do not.
    for (int k = 0; k < 9; ++k)
    {
        SCOPED_TRACE (pad (k).label->getText());
        const bool diagonalOn = k == 4 || k == 8;
        EXPECT_EQ (pad (k).accent, diagonalOn);
        EXPECT_EQ (pad (k).valueRect->getFill().colour, diagonalOn ? grid().accentColour : grid().offColour);
        EXPECT_EQ (pad (k).selectionRect->isVisible(), pad (k).selected);
    }
    // As drawn: the rim of 2>2 (outside the selection) is redder than that of 2>1.
    const auto image = window->patchMatrixView->createComponentSnapshot (window->patchMatrixView->getLocalBounds());
    const auto rim = [&] (int k)
    {
        const auto at = window->patchMatrixView->getLocalPoint (&pad (k), juce::Point<int> (2, pad (k).getHeight() / 2));
        return image.getPixelAt (at.x, at.y);
    };
    EXPECT_GT ((int) rim (4).getRed(), (int) rim (3).getRed() + 20) << rim (4).toDisplayString (true) << " "
                                                                   << rim (3).toDisplayString (true);

    pumpMessages (300);   // the pads repainted on the screen
    test_artefacts::screenshot (*window, "patchbay-drag-and-diagonal");

    // A drag that starts on a pad that is on paints off.
    ASSERT_TRUE (x11_input::drag (grid(), padCentre (4), padCentre (5)));
    EXPECT_TRUE (pumpUntil ([&] { return cells (3) == "000/100/001"; }, 3000)) << cells (3);
    EXPECT_FALSE (pad (4).accent);
}

TEST_F (MainWindowPatchbay, AClickOnAGridNotYetRebuiltForThePeersWritesNothing)
{
    addPeers (4);
    window->stopTimer (Editor::timerIdMain);
    pumpMessages (500);   // the peers' first format changes are through
    open();
    ASSERT_EQ (grid().itemCount, 16);
    const auto stalePosition = padCentre (6);   // 2>3 of the four-peer grid, 3>1 of a three-peer one

    // A peer goes and no refresh has come yet: the grid still shows four peers.
    leave (0);
    ASSERT_EQ (engine->getNumberRemotePeers(), 3);
    ASSERT_EQ (grid().itemCount, 16) << "the grid is still the old one";

    ASSERT_TRUE (x11_input::click (grid(), stalePosition));
    EXPECT_TRUE (pumpUntil ([&] { return grid().itemCount == 9; }, 3000)) << "the press rebuilt the grid for the three peers";
    EXPECT_EQ (cells (4), "0000/0000/0000/0000") << "no switch written through the stale pad";

    // A drag begun on a stale grid paints nothing either, even across the rebuilt one.
    leave (2);
    ASSERT_EQ (grid().itemCount, 9);
    ASSERT_TRUE (x11_input::moveTo (grid(), padCentre (0)));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return grid().itemCount == 4; }, 3000));
    for (const int k : { 1, 3, 2 })
        ASSERT_TRUE (moveOnto (k)) << k;
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    pumpMessages (50);
    EXPECT_EQ (cells (3), "000/000/000");

    // The next press on the up-to-date grid acts.
    EXPECT_TRUE (clickPad (1, 2, "01/00")) << cells (2);
}

TEST_F (MainWindowPatchbay, APeerLeavingShrinksTheOpenGridAtTheNextPeerRefresh)
{
    struct Case
    {
        const char* name;
        std::function<void (Editor&)> refresh;
    };
    const Case cases[] = {
        { "the timer's peer state", [] (Editor& w) { w.updatePeerState(); } },
        { "an event's peer refresh", [] (Editor& w) { w.refreshPeers(); } },
    };

    addPeers (4);
    window->stopTimer (Editor::timerIdMain);
    window->updatePeerState();
    open();
    int n = 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (grid().itemCount, n * n);
        // A change of the engine's cells alone shows at the next refresh too.
        engine->setRemotePeerSendMatrixEntry (0, 1, true);
        c.refresh (*window);
        EXPECT_TRUE (pad (1).selected);
        engine->setRemotePeerSendMatrixEntry (0, 1, false);

        leave (n - 1);
        --n;
        c.refresh (*window);
        EXPECT_NE (window->patchbayCalloutBox, nullptr) << "it stays open";
        EXPECT_EQ (grid().itemCount, n * n);
        EXPECT_EQ (grid().segmentCount, n);
        EXPECT_EQ (pad (n * n - 1).label->getText(), juce::String (n) + ">" + juce::String (n));
        auto& view = *window->patchMatrixView;
        EXPECT_EQ (view.rowLabels.size(), 4) << "labels are kept";
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (view.rowLabels[i]->isVisible(), i < n);
            EXPECT_EQ (view.columnLabels[i]->isVisible(), i < n);
        }
    }
}

} // namespace
