// The monitoring-delay editor on a real engine: its minimum sizes and layout, "Set From Peers"
// over the latencies the peers report ("/vl/pinfo"), one-way and round trip, the link toggle
// that only sets the engine's flag, and the time dragged with the real pointer while the delay
// is off.
#include "ChannelGroupsViewTestSupport.h"
#include "EffectsBaseViewTestSupport.h"
#include "MonitorDelayView.h"
#include "PeerMessage.h"
#include "message_pump.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <vector>

using namespace effects_test;

namespace
{
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;
using Delay = TeskAudio::DelayParams;

// Exercises the delay editor from both sides: what it tells its listener and what it shows or
// changes in the engine. DelayLog stores each notification, so a test can tell one change from
// several, or from none. Simulated peer reports travel through the engine's message handler into
// its latency figures, which the view's button turns into a delay time. The helpers find controls
// by type and caption or name, and the fixture attaches the log before each test and detaches it
// afterwards.
struct DelayLog : public MonitorDelayView::Listener
{
    void monitorDelayParamsChanged (MonitorDelayView*, Delay& params) override { records.push_back (params); }
    std::vector<Delay> records;
};

template <typename T>
T& childOf (MonitorDelayView& view, const std::function<bool (T&)>& matches = [] (T&) { return true; })
{
    // Only direct children are searched, in child order, and the first match wins. With the
    // default predicate that is simply the first child of the type.
    for (auto* c : view.getChildren())
        if (auto* t = dynamic_cast<T*> (c); t != nullptr && matches (*t))
            return *t;
    ADD_FAILURE() << "no such control";
    // A reference cannot be null, so after recording the failure the helper throws and ends the
    // test instead of returning something unusable.
    throw std::runtime_error ("missing control");
}

juce::Slider& timeSlider (MonitorDelayView& v)
{
    return childOf<juce::Slider> (v, [] (juce::Slider& s) { return s.getName() == "time"; });
}
juce::TextButton& setFromPeersButton (MonitorDelayView& v)
{
    // Found by its visible caption, so changing that text in the view means changing it here too.
    return childOf<juce::TextButton> (v, [] (juce::TextButton& b) { return b.getButtonText() == "Set From Peers"; });
}
juce::ToggleButton& linkToggle (MonitorDelayView& v) { return childOf<juce::ToggleButton> (v); }
TeskChoiceButton& directionChooser (MonitorDelayView& v) { return childOf<TeskChoiceButton> (v); }
juce::Label& delayLabel (MonitorDelayView& v)
{
    return childOf<juce::Label> (v, [] (juce::Label& l) { return l.getText() == "Delay Time"; });
}

/** The peer at the port reports latencies (through the handler of peer messages, as its
    "/vl/pinfo" arrives) that make our outgoing latency to it the given figure. */
void reportOutgoing (P& p, int port, int index, float ms)
{
    // The port picks the endpoint that reports and the index picks the peer that is read back, so
    // both must belong to the same peer.
    auto* endpoint = p.findOrAddEndpoint ("127.0.0.1", port);
    // The engine adds its own share to what a peer reports, so a report of zero comes first to
    // learn that share. If it came to 3 ms and 10 ms were wanted, the second report would carry 7.
    TA::handleOtherMessage (p, endpoint, *PeerMessage::pinfo (R"({"jitbuf":0,"outlat":0})"));
    P::LatencyInfo base;
    ASSERT_TRUE (p.getRemotePeerLatencyInfo (index, base));
    // A report has to have turned the latency into a real measurement, or the base would be no use
    // for the sum below.
    ASSERT_TRUE (base.isReal);
    const auto json = "{\"jitbuf\":0,\"outlat\":" + juce::String (ms - base.outgoingMs) + "}";
    TA::handleOtherMessage (p, endpoint, *PeerMessage::pinfo (json.toStdString()));
    P::LatencyInfo info;
    ASSERT_TRUE (p.getRemotePeerLatencyInfo (index, info));
    ASSERT_NEAR (info.outgoingMs, ms, 1e-3f);
}

// The view refers to the engine and is declared after it. The log comes last and is therefore
// destroyed first, which is why TearDown has to remove it from the view before then.
struct MonitorDelay : public ::testing::Test
{
    void SetUp() override { view.addListener (&log); }
    void TearDown() override { view.removeListener (&log); }

    /** Clicks the button as a user would and waits until the click has arrived. */
    void press (juce::Button& button)
    {
        bool arrived = false;
        // The button's onClick is borrowed as the arrival signal. JUCE calls it after the button's
        // listeners, so the view has already reacted when the flag is set. A control that handled
        // its click through onClick would lose that handler here.
        button.onClick = [&] { arrived = true; };
        // triggerClick only posts the click, so nothing happens until messages are pumped.
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return arrived; }, 3000));
        // The handler captures a local variable and must not outlive this call.
        button.onClick = nullptr;
        pumpMessages (20);
    }

    TempHome home;
    std::unique_ptr<P> engine = makePrepared();
    MonitorDelayView view { *engine };
    DelayLog log;
};
} // namespace

TEST_F (MonitorDelay, MinimumSizesAndLayout)
{
    EXPECT_EQ (view.getMinimumContentBounds().getWidth(), 300);
    EXPECT_EQ (view.getMinimumContentBounds().getHeight(), 118);
    EXPECT_EQ (view.getMinimumHeaderBounds().getWidth(), 290);
    EXPECT_EQ (view.getMinimumHeaderBounds().getHeight(), 40);
    EXPECT_FALSE (view.dragButton.isVisible());
    EXPECT_EQ (view.titleLabel.getText(), "Additional Monitoring Delay");
    EXPECT_EQ (directionChooser (view).getSelectedItemIndex(), 0);
    EXPECT_EQ (timeSlider (view).getTextFromValue (12.5), "12.5 ms");

    // The label covers three quarters of the bar; a drag across the whole bar sweeps the range.
    struct Row { int sliderWidth, labelWidth, sensitivity; };
    // The label width is the slider's times three quarters: 300 gives 225 and 100 gives 75. The
    // drag sensitivity follows the width but stays at 128 for the narrow bar, so a small slider
    // does not become too jumpy.
    for (const Row r : { Row { 300, 225, 300 }, Row { 100, 75, 128 } })
    {
        SCOPED_TRACE (r.sliderWidth);
        // The slider is 16 pixels narrower than the view, so a width of 316 gives a bar of 300;
        // the assertion below confirms it.
        view.setSize (r.sliderWidth + 4 + 12, 130);
        auto& slider = timeSlider (view);
        ASSERT_EQ (slider.getWidth(), r.sliderWidth);
        EXPECT_EQ (delayLabel (view).getBounds(), slider.getBounds().withWidth (r.labelWidth));
        EXPECT_EQ (slider.getMouseDragSensitivity(), r.sensitivity);
    }
    // The label lies behind the bar.
    EXPECT_LT (view.getIndexOfChildComponent (&delayLabel (view)), view.getIndexOfChildComponent (&timeSlider (view)));
}

TEST_F (MonitorDelay, SetFromPeersAveragesTheMeasuredPeers)
{
    using strips_test::addPeer;
    const int ports[] = { 47001, 47002, 47003 };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ (addPeer (*engine, ports[i], "peer" + juce::String (i), 2, { { 0, 2 } }), i);
    // Peers 0 and 2 average (10 + 20) / 2 = 15 ms one way, and 30 ms for the round trip. Counting
    // the silent peer as zero would give 10 instead.
    reportOutgoing (*engine, ports[0], 0, 10.0f);
    reportOutgoing (*engine, ports[2], 2, 20.0f);
    // The middle peer has sent nothing: its latency is no measurement and does not count.
    P::LatencyInfo unmeasured;
    ASSERT_TRUE (engine->getRemotePeerLatencyInfo (1, unmeasured));
    ASSERT_FALSE (unmeasured.isReal);

    Delay shown;
    shown.enabled = true;
    // A start value far from either result, with the delay on, shows that the button really
    // replaces the time and leaves the power state alone.
    shown.delayTimeMs = 99.0f;
    view.updateParams (shown);
    ASSERT_TRUE (log.records.empty());

    struct Row { int direction; float expected; };
    for (const Row r : { Row { MonitorDelayView::oneWay, 15.0f }, Row { MonitorDelayView::roundTrip, 30.0f } })
    {
        SCOPED_TRACE (r.direction);
        log.records.clear();
        directionChooser (view).setSelectedItemIndex (r.direction);
        EXPECT_TRUE (log.records.empty()) << "the chooser alone changes nothing";
        press (setFromPeersButton (view));
        // Moving the slider to the new time must not send a second notification of its own.
        ASSERT_EQ (log.records.size(), 1u);
        EXPECT_NEAR (log.records[0].delayTimeMs, r.expected, 1e-3f);
        EXPECT_TRUE (log.records[0].enabled);
        // The slider is compared more loosely than the parameter, which has to be exact to a
        // thousandth.
        EXPECT_NEAR (timeSlider (view).getValue(), r.expected, 0.05);
    }
}

TEST_F (MonitorDelay, SetFromPeersWithoutPeersGivesZeroAndOneNotification)
{
    // The delay starts off at 42 ms, so a result of zero is a real change. With no peers there is
    // nothing to average, and the outcome must be a plain 0 rather than a division by zero.
    Delay shown;
    shown.delayTimeMs = 42.0f;
    view.updateParams (shown);
    directionChooser (view).setSelectedItemIndex (MonitorDelayView::roundTrip);
    press (setFromPeersButton (view));
    ASSERT_EQ (log.records.size(), 1u);
    EXPECT_FLOAT_EQ (log.records[0].delayTimeMs, 0.0f);
    EXPECT_FALSE (log.records[0].enabled);
    EXPECT_DOUBLE_EQ (timeSlider (view).getValue(), 0.0);
}

TEST_F (MonitorDelay, LinkToggleSetsOnlyTheEnginesFlag)
{
    // A fresh engine links the delay times; the toggle shows that once the view is filled.
    ASSERT_TRUE (engine->getLinkMonitoringDelayTimes());
    // The toggle is still off although the engine's flag is on: the view does not read the flag
    // until updateParams.
    EXPECT_FALSE (linkToggle (view).getToggleState());
    Delay shown;
    shown.delayTimeMs = 30.0f;
    view.updateParams (shown);
    EXPECT_TRUE (linkToggle (view).getToggleState());

    press (linkToggle (view));
    EXPECT_FALSE (engine->getLinkMonitoringDelayTimes());
    press (linkToggle (view));
    EXPECT_TRUE (engine->getLinkMonitoringDelayTimes());
    // The link flag belongs to the engine and not to the delay parameters, so listeners hear
    // nothing of it.
    EXPECT_TRUE (log.records.empty());

    // updateParams shows the engine's flag, the time and the power state, telling nobody.
    engine->setLinkMonitoringDelayTimes (false);
    view.updateParams (shown);
    EXPECT_FALSE (linkToggle (view).getToggleState());
    EXPECT_DOUBLE_EQ (timeSlider (view).getValue(), 30.0);
    EXPECT_FALSE (view.enableButton.getToggleState());
    // Switched off, the power button is drawn at about half strength, 128 / 255 or roughly 0.502.
    EXPECT_NEAR (view.enableButton.getAlpha(), 128.0f / 255.0f, 0.01f);
    shown.enabled = true;
    view.updateParams (shown);
    EXPECT_TRUE (view.enableButton.getToggleState());
    EXPECT_FLOAT_EQ (view.enableButton.getAlpha(), 1.0f);
    EXPECT_TRUE (log.records.empty());
    // Showing the flag in the toggle must not write it back to the engine.
    EXPECT_FALSE (engine->getLinkMonitoringDelayTimes());
}

TEST_F (MonitorDelay, DraggedWhileOffKeepsTheDelayOffAndThePowerToggleSwitchesIt)
{
    EditorHost host { view, 320, 130 };
    ASSERT_TRUE (x11_input::showAndFocus (host));
    auto& bar = timeSlider (view);
    // The drag starts a third of the way along the bar, at mid height, converted to the host's
    // coordinates; 60 pixels to the right stays within the bar.
    const auto from = host.getLocalPoint (&bar, juce::Point<int> (bar.getWidth() / 3, bar.getHeight() / 2));
    ASSERT_TRUE (x11_input::drag (host, from, from + juce::Point<int> (60, 0)));
    ASSERT_TRUE (pumpUntil ([&] { return ! log.records.empty(); }, 3000));
    // The first record may come from the middle of the drag, so the remaining pointer events are
    // let in before the last record is compared with the slider.
    pumpMessages (100);
    EXPECT_GT (log.records.back().delayTimeMs, 0.0f);
    EXPECT_FLOAT_EQ (log.records.back().delayTimeMs, (float) bar.getValue());
    // Every step of the drag is checked, as a single record with the delay on would mean that
    // dragging switches it on.
    for (const auto& r : log.records)
        EXPECT_FALSE (r.enabled);

    const float time = log.records.back().delayTimeMs;
    // Cleared so that the next record can only come from the click on the power button, which must
    // switch the delay on and keep the dragged time.
    log.records.clear();
    ASSERT_TRUE (x11_input::click (host, centreIn (host, view.enableButton)));
    ASSERT_TRUE (pumpUntil ([&] { return ! log.records.empty(); }, 3000));
    EXPECT_TRUE (log.records.back().enabled);
    EXPECT_FLOAT_EQ (log.records.back().delayTimeMs, time);
}
