// The group latency-match view on real engines: its controls, the collection of the members'
// latencies (complete at n × (n + 1) paths) over real peers on 127.0.0.1, the bars sorted by
// source name, bars going away, the target held still under the real pointer, the request that
// reaches the peers and commits here, and the view as the main window shows it in a call-out.
#include "LatencyMatchView.h"
#include "VelorinNeighbourFactory.h"
#include "VelorinPluginEditor.h"

#include "EngineNetworkTestSupport.h"
#include "focused_main_window.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;

/** A latency-list answer as a peer sends it ("/vl/latinfo"). */
juce::var paths (std::initializer_list<std::tuple<const char*, const char*, double>> entries)
{
    juce::Array<juce::var> list;
    for (const auto& [src, dest, ms] : entries)
    {
        auto* entry = new juce::DynamicObject();
        list.add (juce::var (entry));
        entry->setProperty ("srcname", src);
        entry->setProperty ("destname", dest);
        entry->setProperty ("latms", ms);
    }
    return list;
}

struct MatchRecorder : engine_net::Recorder
{
    void peerRequestedLatencyMatch (P*, const juce::String& user, float latencyMs) override
    {
        add ("suggestlat:" + user + ":" + juce::String (latencyMs, 1));
    }
};

/** The view on a real engine, shown at the window's size in a window of its own. */
struct LatencyMatchViewTest : ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> engine = makeEngine (Deliverable::application, home.dir.getChildFile ("me"));
    juce::Component host;
    LatencyMatchView view { *engine };
    std::vector<std::unique_ptr<P>> peers;
    std::vector<std::unique_ptr<MatchRecorder>> peerEvents;

    void SetUp() override
    {
        engine->setCurrentUsername ("me");
        host.setSize (260, 300);
        view.setBounds (0, 0, 260, 300);
        host.addAndMakeVisible (view);
        ASSERT_TRUE (x11_input::showAndFocus (host));
    }

    void TearDown() override
    {
        view.stopTimer (LatencyMatchView::collectTimerId);
        view.stopTimer (LatencyMatchView::refreshTimerId);
        for (auto& p : peers)
            p->removeAllRemotePeers();
        engine->removeAllRemotePeers();
        pumpMessages (50);
    }

    P& addPeer (const juce::String& name)
    {
        peers.push_back (makeEngine (Deliverable::application, home.dir.getChildFile (name)));
        peerEvents.push_back (std::make_unique<MatchRecorder>());
        peers.back()->addClientListener (peerEvents.back().get());
        peers.back()->setCurrentUsername (name);
        return *peers.back();
    }

    /** Joins two engines directly, each naming the other, and waits until both see it. */
    static void join (P& a, const juce::String& aName, P& b, const juce::String& bName)
    {
        const int aBefore = a.getNumberRemotePeers(), bBefore = b.getNumberRemotePeers();
        ASSERT_TRUE (a.connectRemotePeer ("127.0.0.1", b.getUdpLocalPort(), bName, ""));
        ASSERT_TRUE (b.connectRemotePeer ("127.0.0.1", a.getUdpLocalPort(), aName, ""));
        ASSERT_TRUE (pumpUntil ([&] {
            return a.getNumberRemotePeers() == aBefore + 1 && b.getNumberRemotePeers() == bBefore + 1;
        }, 8000));
    }

    juce::StringArray labelTexts() const
    {
        juce::StringArray texts;
        for (auto* label : view.latencyLabels)
            texts.add (label->getText());
        return texts;
    }

    /** Shows the view again, as a user would, until the answers meet the check: the peers'
        answers travel as single datagrams beside their audio and one can be lost, which the
        view leaves to the next show. */
    bool roundUntil (const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 6; ++attempt)
        {
            view.startMeasurementRound();
            if (pumpUntil (done, 3000))
                return true;
        }
        return false;
    }

    static int portOf (P& e, int i)
    {
        juce::String address;
        int port = 0;
        e.getRemotePeerAddressInfo (i, address, port);
        return port;
    }

    /** The engine's list, for a failure's message. */
    juce::String listText() const
    {
        juce::Array<P::LatInfo> list;
        engine->getLatInfoList (list);
        juce::String text ("peers " + juce::String (engine->getNumberRemotePeers()) + ":");
        for (const auto& entry : list)
            text << " " << entry.sourceName << ">" << entry.destName << "=" << entry.latencyMs;
        for (auto& p : peers)
        {
            text << " | " << p->getCurrentUsername() << " knows";
            for (int i = 0; i < p->getNumberRemotePeers(); ++i)
                text << " '" << p->getRemotePeerUserName (i) << "' conn " << (int) p->getRemotePeerConnected (i)
                     << " port " << portOf (*p, i);
            text << " own port " << p->getUdpLocalPort();
        }
        text << " | my port " << engine->getUdpLocalPort();
        for (int i = 0; i < engine->getNumberRemotePeers(); ++i)
            text << " '" << engine->getRemotePeerUserName (i) << "' port " << portOf (*engine, i);
        return text;
    }

    /** A fresh list of exactly these paths (no peers: beginning adds none of our own). */
    void showPaths (const juce::var& list)
    {
        engine->beginLatencyMatchProcedure();
        engine->handleLatInfo (list);
        view.updatePeerSliders();
    }
};
} // namespace

TEST_F (LatencyMatchViewTest, ShowsItsTitlesAndControlsInOrder)
{
    EXPECT_EQ (view.titleLabel->getText(), "Group Latency Match");
    EXPECT_EQ (view.targetLabel->getText(), "Target Latency");
    EXPECT_EQ (view.requestButton->getButtonText(), "Request Group Match");
    EXPECT_EQ (view.targetSlider->getTextValueSuffix(), " ms");
    EXPECT_EQ (view.closeButton->getName(), "x");
    EXPECT_FALSE (view.targetSlider->isScrollWheelEnabled());

    const juce::Component* expected[] = { view.requestButton.get(), view.targetSlider.get(), view.targetLabel.get(),
                                          view.viewport.get(), view.closeButton.get(), view.titleLabel.get() };
    ASSERT_EQ (view.getNumChildComponents(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (view.getChildComponent (i), expected[i]) << i;
        EXPECT_TRUE (expected[i]->isVisible()) << i;
    }

    // Laid out in the window's 260 x 300: title row, list, target, request (a third, centred).
    EXPECT_EQ (view.titleLabel->getY(), 2);
    EXPECT_EQ (view.viewport->getY(), 2 + 32);
    EXPECT_EQ (view.requestButton->getBottom(), 298);
    EXPECT_EQ (view.requestButton->getHeight(), 36);
    EXPECT_NEAR (view.requestButton->getBounds().getCentreX(), 130, 2);
    EXPECT_GE (view.requestButton->getWidth(), 90);
    EXPECT_EQ (view.targetSlider->getHeight(), 36);
    EXPECT_EQ (view.targetLabel->getBounds(), view.targetSlider->getBounds().withWidth (view.targetSlider->getWidth()
                                                                                   - (int) (view.targetSlider->getWidth() * 0.25f)));
    EXPECT_EQ (view.viewport->getHeight(), 300 - 4 - 32 - 4 - 46 - 4 - 36);
}

TEST_F (LatencyMatchViewTest, WithNoPeersTheCollectionIsCompleteAtOnceAndTheRefreshTakesOver)
{
    view.startMeasurementRound();
    EXPECT_FALSE (view.matchComplete);
    EXPECT_TRUE (view.isTimerRunning (LatencyMatchView::collectTimerId));
    ASSERT_TRUE (pumpUntil ([&] { return view.matchComplete; }, 3000));
    EXPECT_FALSE (view.isTimerRunning (LatencyMatchView::collectTimerId));
    EXPECT_TRUE (view.isTimerRunning (LatencyMatchView::refreshTimerId));
    EXPECT_EQ (view.latencyBars.size(), 0);
    // An empty list: the target's range is 0 ... 0.2 and its value 0.
    EXPECT_EQ (view.targetSlider->getMinimum(), 0.0);
    EXPECT_NEAR (view.targetSlider->getMaximum(), 0.2, 1e-9);
    EXPECT_EQ (view.targetSlider->getValue(), 0.0);

    // A path that arrives now is shown by the refresh 3 s on (which then asks again).
    engine->handleLatInfo (paths ({ { "x", "y", 12.0 } }));
    EXPECT_TRUE (pumpUntil ([&] { return view.latencyBars.size() == 1; }, 6000));
    EXPECT_EQ (engine->getNumberLatInfos(), 0) << "the refresh starts a new collection";

    // A new show starts collecting again.
    view.startMeasurementRound();
    EXPECT_FALSE (view.matchComplete);
    EXPECT_TRUE (view.isTimerRunning (LatencyMatchView::collectTimerId));

    // Hidden, the timers stop at their next tick.
    host.setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] {
        return ! view.isTimerRunning (LatencyMatchView::collectTimerId) && ! view.isTimerRunning (LatencyMatchView::refreshTimerId);
    }, 3000));
}

TEST_F (LatencyMatchViewTest, BarsAreSortedBySourceNameIgnoringCaseAndTheTargetFollowsTheLargest)
{
    showPaths (paths ({ { "c3", "a1", 30.0 }, { "a1", "B2", 10.5 }, { "B2", "c3", 42.5 } }));
    ASSERT_EQ (view.latencyBars.size(), 3);
    EXPECT_EQ (labelTexts(), juce::StringArray ({ "a1 -> B2", "B2 -> c3", "c3 -> a1" }));
    const double values[] = { 10.5, 42.5, 30.0 };
    for (int i = 0; i < 3; ++i)
    {
        auto& bar = *view.latencyBars[i];
        EXPECT_NEAR (bar.getValue(), values[i], 0.051) << i;
        EXPECT_EQ (bar.getMinimum(), 0.0);
        EXPECT_NEAR (bar.getMaximum(), 42.5, 1e-4);
        EXPECT_FALSE (bar.isEnabled()) << "display only";
        EXPECT_TRUE ((bool) bar.getProperties()["noFill"]);
        EXPECT_EQ (bar.getTextValueSuffix(), " ms");
        EXPECT_EQ (&bar.getLookAndFeel(), &view.barLookAndFeel);
        EXPECT_EQ (bar.getParentComponent(), view.rowsContainer.get());
        EXPECT_EQ (view.latencyLabels[i]->getBounds(),
                   bar.getBounds().withWidth (bar.getWidth() - (int) (bar.getWidth() * 0.25f)));
    }
    EXPECT_NEAR (view.targetSlider->getMaximum(), 42.5, 1e-4);
    EXPECT_NEAR (view.targetSlider->getValue(), 42.5, 0.051);

    // Once the collection is complete the target keeps the user's value; its range follows.
    view.matchComplete = true;
    view.targetSlider->setValue (20.0);
    showPaths (paths ({ { "a1", "B2", 60.0 } }));
    EXPECT_NEAR (view.targetSlider->getMaximum(), 60.0, 1e-4);
    EXPECT_NEAR (view.targetSlider->getValue(), 20.0, 1e-4);
}

TEST_F (LatencyMatchViewTest, GoingFromFourBarsToTwoDeletesTheLastAndShrinksTheList)
{
    showPaths (paths ({ { "a", "b", 1.0 }, { "b", "a", 2.0 }, { "c", "a", 3.0 }, { "d", "a", 4.0 } }));
    ASSERT_EQ (view.latencyBars.size(), 4);
    EXPECT_EQ (view.rowsContainer->getHeight(), 4 * 24);
    EXPECT_EQ (view.rowsContainer->getWidth(), view.viewport->getWidth() - 10);
    const juce::Component::SafePointer<juce::Slider> third (view.latencyBars[2]);
    const juce::Component::SafePointer<juce::Label> fourthLabel (view.latencyLabels[3]);

    showPaths (paths ({ { "b", "a", 7.0 }, { "a", "b", 5.0 } }));
    ASSERT_EQ (view.latencyBars.size(), 2);
    EXPECT_EQ (view.latencyLabels.size(), 2);
    EXPECT_EQ (third, nullptr);
    EXPECT_EQ (fourthLabel, nullptr);
    EXPECT_EQ (view.rowsContainer->getHeight(), 48);
    EXPECT_EQ (view.rowsContainer->getNumChildComponents(), 4);
    EXPECT_EQ (labelTexts(), juce::StringArray ({ "a -> b", "b -> a" }));
    EXPECT_EQ (view.latencyBars[1]->getBounds(), juce::Rectangle<int> (3, 27, view.rowsContainer->getWidth() - 6, 22))
        << "two rows of 22 with margins of 1 from 2, 2";

    showPaths (juce::var (juce::Array<juce::var>()));
    EXPECT_EQ (view.latencyBars.size(), 0);
    EXPECT_EQ (view.rowsContainer->getHeight(), 0);
}

TEST_F (LatencyMatchViewTest, TheTargetStaysAsItIsWhileThePointerIsOverIt)
{
    showPaths (paths ({ { "a", "b", 10.0 } }));
    ASSERT_NEAR (view.targetSlider->getValue(), 10.0, 1e-4);
    auto& target = *view.targetSlider;
    ASSERT_TRUE (x11_input::moveTo (target, target.getLocalBounds().getCentre()));
    // The point lies under the "Target Latency" label, which lets the pointer through.
    ASSERT_TRUE (view.targetLabel->getBounds().contains (target.getBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return target.isMouseOver (true); }, 3000));

    showPaths (paths ({ { "a", "b", 25.0 }, { "b", "a", 30.0 } }));
    EXPECT_EQ (view.latencyBars.size(), 2) << "the bars still follow";
    EXPECT_NEAR (target.getMaximum(), 10.0, 1e-4);
    EXPECT_NEAR (target.getValue(), 10.0, 1e-4);

    ASSERT_TRUE (x11_input::moveTo (*view.titleLabel, view.titleLabel->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return ! target.isMouseOverOrDragging (true); }, 3000));
    view.updatePeerSliders();
    EXPECT_NEAR (target.getMaximum(), 30.0, 1e-4);
    EXPECT_NEAR (target.getValue(), 30.0, 1e-4);

    // The user drags the target down from under the label; the drag holds it too.
    const auto mid = target.getLocalBounds().getCentre();
    ASSERT_TRUE (x11_input::drag (target, mid, mid.withX (mid.x / 2)));
    EXPECT_TRUE (pumpUntil ([&] { return target.getValue() < 25.0; }, 3000)) << target.getValue();
}

TEST_F (LatencyMatchViewTest, TwoPeersCompleteAtSixPathsOnlyWhenEveryMemberReports)
{
    auto& bob = addPeer ("bob");
    auto& carol = addPeer ("carol");
    join (*engine, "me", bob, "bob");
    join (*engine, "me", carol, "carol");

    // bob and carol do not know each other: each reports one path, 2 + 1 + 1 = 4 of 6.
    ASSERT_TRUE (roundUntil ([&] { return engine->getNumberLatInfos() == 4; })) << listText();
    pumpMessages (1200);
    EXPECT_FALSE (view.matchComplete);
    EXPECT_TRUE (view.isTimerRunning (LatencyMatchView::collectTimerId)) << "still collecting";
    EXPECT_EQ (view.latencyBars.size(), 4);

    join (bob, "bob", carol, "carol");
    ASSERT_TRUE (roundUntil ([&] { return view.matchComplete; })) << listText();
    EXPECT_EQ (engine->getNumberLatInfos(), 6);
    EXPECT_EQ (view.latencyBars.size(), 6);
    EXPECT_FALSE (view.isTimerRunning (LatencyMatchView::collectTimerId));
    // Sorted by source name: bob's two paths, carol's two, then ours (reported by the others).
    const auto texts = labelTexts();
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_TRUE (texts[i].startsWith (i < 2 ? "bob -> " : i < 4 ? "carol -> " : "me -> ")) << texts[i];
}

TEST_F (LatencyMatchViewTest, RequestGroupMatchReachesThePeerAndCommitsHere)
{
    auto& bob = addPeer ("bob");
    join (*engine, "me", bob, "bob");

    ASSERT_TRUE (roundUntil ([&] { return view.matchComplete; }));
    view.targetSlider->setRange (0.0, 500.0, 0.1);
    view.targetSlider->setValue (123.4);
    bool held = true;
    ASSERT_TRUE (TA::withPeer (*engine, 0, [&] (P::RemotePeer& p) { held = p.latencyMatchHold.load(); }));
    ASSERT_FALSE (held);

    auto& button = *view.requestButton;
    // Pressed again only if the one datagram was lost (see roundUntil).
    bool reached = false;
    for (int attempt = 0; attempt < 4 && ! reached; ++attempt)
    {
        ASSERT_TRUE (x11_input::click (button, button.getLocalBounds().getCentre()));
        reached = pumpUntil ([&] { return peerEvents[0]->has ("suggestlat:me:123.4"); }, 3000);
    }
    EXPECT_TRUE (reached);
    ASSERT_TRUE (TA::withPeer (*engine, 0, [&] (P::RemotePeer& p) { held = p.latencyMatchHold.load(); }));
    EXPECT_TRUE (held) << "committed to our own buffers";
}

//==============================================================================
/** The window with its default neighbours for the latency match (the others recorded). */
struct RealLatencyNeighbours : RecordingNeighbourFactory
{
    std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> createLatencyMatchView (VelorinAudioProcessor& engine) override
    {
        auto view = VelorinNeighbourFactory().createLatencyMatchView (engine);
        made = dynamic_cast<LatencyMatchView*> (view.get());
        return view;
    }
    LatencyMatchView* made = nullptr;
};

struct LatencyMatchViewWindow : FocusedMainWindowWith<RealLatencyNeighbours>
{
};

TEST_F (LatencyMatchViewWindow, TheWindowShowsTheRealViewAtItsSizeAndItsCloseButtonDismissesTheBox)
{
    auto& w = *window;
    w.showLatencyMatchView();
    auto* view = neighbours->made;
    ASSERT_NE (view, nullptr) << "the default factory makes the real view";
    ASSERT_NE (w.latencyMatchCalloutBox, nullptr);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 260, 300));
    ASSERT_TRUE (pumpUntil ([&] { return view->isShowing(); }, 3000));
    EXPECT_TRUE (pumpUntil ([&] { return view->matchComplete; }, 3000)) << "no peers: complete at once";
    test_artefacts::screenshot (*w.latencyMatchCalloutBox, "latency-match-view");
    letTheBoxSettle();

    auto& close = *view->closeButton;
    ASSERT_TRUE (x11_input::click (close, close.getLocalBounds().getCentre()));
    EXPECT_TRUE (gone (w.latencyMatchCalloutBox));
    EXPECT_EQ (view->getParentComponent(), nullptr) << "the view stays with the window";

    // The next show uses the same view and collects again.
    w.showLatencyMatchView();
    EXPECT_EQ (neighbours->made, view);
    EXPECT_FALSE (view->matchComplete);
    EXPECT_TRUE (view->isTimerRunning (LatencyMatchView::collectTimerId));
}
