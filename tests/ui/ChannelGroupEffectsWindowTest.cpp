// The effect panels as a user meets them: the input mixer in a focused window under the X
// server, the real pointer on the strips' FX, M.FX and "In Reverb" buttons, the panels in the
// framework's call-out boxes. A second press closes a call-out, a reopened panel is the one the
// user left, the call-out fits the window, and the click that closes a call-out presses nothing
// beneath it.
#include "ChannelGroupsViewTestSupport.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

using namespace strips_test;

namespace
{
// The view is declared last and is therefore destroyed before the window and the engine it refers
// to. TearDown does this earlier and explicitly, so that messages can still be pumped between the
// steps.
struct EffectCallouts : ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> p;
    juce::Component window;
    std::unique_ptr<ChannelGroupsView> view;

    /** The input mixer (two mono groups) in a focused window of the given height, from the
        top of the window or, with a top given, at the bottom from there (so that a call-out
        opens above the strips and leaves the next strip's buttons in sight). */
    void show (int height, int top = 0)
    {
        p = makePrepared (48000.0, 128);
        setInputGroups (*p, { { 0, 1 }, { 1, 1 } });
        view = std::make_unique<ChannelGroupsView> (*p, false);
        window.setSize (900, height);
        window.setOpaque (true);
        window.addAndMakeVisible (*view);
        // With a height of 700 and a top of 440, the strips get the lowest 260 pixels and the
        // call-out has the space above them.
        view->setBounds (window.getLocalBounds().withTrimmedTop (top));
        view->rebuildChannelViews (false);
        // Real pointer events need a window that is on screen and focused. A failed ASSERT here
        // leaves show() but not the test that called it, so the first press in the test then fails
        // as well.
        ASSERT_TRUE (x11_input::showAndFocus (window));
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 5000));
    }

    // Call-outs still open after a failed test are cancelled first and get 50 ms to go. After that
    // the view is deleted, and the window leaves the desktop last.
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        view.reset();
        window.removeFromDesktop();
        pumpMessages (20);
    }

    // Clicks the centre with the real pointer. A button that is not showing gives false without a
    // click, so callers wrap this in an assertion.
    static bool press (juce::Component& button)
    {
        return button.isShowing() && x11_input::click (button, button.getLocalBounds().getCentre());
    }

    /** Waits until the call-out is on screen; the framework ignores a closing click within
        200 ms of a box's opening, so it then lets that time pass. */
    static bool opened (const juce::Component::SafePointer<juce::CallOutBox>& box)
    {
        // The pointer is captured by reference, because the view may fill it in only after the
        // press has been handled. Each poll then sees its current value.
        const bool open = pumpUntil ([&box] { return box != nullptr && box->isShowing(); }, 5000);
        pumpMessages (300);
        return open;
    }

    // Waits for the box to be deleted, not merely hidden: the pointer turns null when the
    // component is destroyed.
    static bool gone (const juce::Component::SafePointer<juce::CallOutBox>& box)
    {
        return pumpUntil ([&box] { return box == nullptr; }, 5000);
    }

    // Looks through the direct children of the box and gives null if there is no box or no
    // viewport among them.
    static juce::Viewport* viewportOf (juce::CallOutBox* box)
    {
        if (box != nullptr)
            for (auto* child : box->getChildren())
                if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
                    return viewport;
        return nullptr;
    }

    ChannelGroupView& strip (int i) { return *view->channelViews[i]; }

    /** Whether the centre of the component is under the call-out's drawn outline (its
        transparent margin lets clicks through). */
    static bool covered (juce::CallOutBox& box, juce::Component& c)
    {
        // hitTest takes coordinates local to the box, so the component's centre is converted
        // first. The bounds check comes before it because the centre may lie right outside the
        // box.
        const auto centre = box.getLocalPoint (&c, c.getLocalBounds().getCentre());
        return box.getLocalBounds().contains (centre) && box.hitTest (centre.x, centre.y);
    }
};
} // namespace

TEST_F (EffectCallouts, FxOpensSecondPressClosesReopenKeepsThePanel)
{
    show (600);
    ASSERT_TRUE (press (*strip (0).fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    // Kept as a plain pointer so that its identity can be compared after closing and reopening.
    auto* panel = view->effectsView.get();
    ASSERT_NE (panel, nullptr);
    auto* viewport = viewportOf (view->effectsCallout.getComponent());
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent(), panel);
    EXPECT_EQ (panel->groupIndex, 0);
    EXPECT_FALSE (panel->peerMode);
    // the whole panel fits: 300 x 382, no scroll bar
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 300, 382));
    // The viewport has exactly the panel's size, which leaves no reason for a scroll bar.
    EXPECT_EQ (viewport->getHeight(), 382);
    EXPECT_EQ (viewport->getWidth(), 300);
    EXPECT_TRUE (panel->compressorView->thresholdSlider.isShowing());
    test_artefacts::screenshot (window, "effects-input-callout");

    // the user opens the EQ; then closes the call-out with a second press
    panel->effectsHeaderClicked (panel->eqView.get());
    // The sections move with an animation. Waiting for the EQ to open makes sure that the
    // arrangement is finished before the call-out is closed.
    ASSERT_TRUE (pumpUntil ([&] { return panel->eqView->getHeight() > 100; }, 5000));
    // Follows the viewport alone, which belongs to the call-out and must be deleted with it, while
    // the panel inside must not be.
    juce::Component::SafePointer<juce::Viewport> firstViewport (viewport);
    ASSERT_TRUE (press (*strip (0).fxButton));
    ASSERT_TRUE (gone (view->effectsCallout));
    EXPECT_TRUE (pumpUntil ([&] { return firstViewport == nullptr; }, 5000)) << "the call-out took its viewport";
    EXPECT_EQ (view->effectsView.get(), panel) << "the panel outlives its call-out";

    ASSERT_TRUE (press (*strip (0).fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    EXPECT_EQ (view->effectsView.get(), panel);
    // The new call-out has a new viewport, and the old panel has to be placed in it.
    EXPECT_EQ (viewportOf (view->effectsCallout.getComponent())->getViewedComponent(), panel);
    EXPECT_GT (panel->eqView->getHeight(), 100) << "the arrangement the user left";
    EXPECT_TRUE (panel->eqView->isShowing());
}

TEST_F (EffectCallouts, FxOfAnotherGroupWhileOpenOnlyCloses)
{
    // The strips sit at the bottom so that the call-out opens above them. At the top of the window
    // it could cover the button pressed next.
    show (700, 440);
    ASSERT_TRUE (press (*strip (0).fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    auto& fx = *strip (1).fxButton;
    // If the outline covered the button, the click would land in the call-out and the test would
    // prove nothing.
    ASSERT_FALSE (covered (*view->effectsCallout, fx)) << "group 1's FX button is in sight";
    ASSERT_TRUE (press (*strip (1).fxButton));
    ASSERT_TRUE (gone (view->effectsCallout));
    // A second call-out could open a little after the first has gone, so the test gives it 400 ms
    // to appear. The panel must also still be aimed at group 0.
    pumpMessages (400);
    EXPECT_EQ (view->effectsCallout, nullptr);
    EXPECT_EQ (view->effectsView->groupIndex, 0);
}

TEST_F (EffectCallouts, DraggingTheThresholdKnobChangesTheEngineRecord)
{
    show (600);
    ASSERT_TRUE (press (*strip (1).fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    auto& knob = view->effectsView->compressorView->thresholdSlider;
    ASSERT_TRUE (knob.isShowing());
    ASSERT_FALSE (knob.getBounds().isEmpty());

    // The drag starts 8 pixels below the knob's centre and moves down 40 pixels, which lowers the
    // value.
    const auto centre = knob.getLocalBounds().getCentre().translated (0, 8);
    ASSERT_TRUE (x11_input::drag (knob, centre, centre.translated (0, 40)));   // down: lower
    // Pointer events arrive through the message loop, so the engine is polled until its threshold
    // drops below -16 dB, the value that the untouched group still has at the end.
    ASSERT_TRUE (pumpUntil ([&] {
        TeskAudio::CompressorParams c;
        return p->getInputGroupCompressorParams (1, c) && c.thresholdDb < -16.0f;
    }, 5000));
    TeskAudio::CompressorParams stored, other;
    p->getInputGroupCompressorParams (1, stored);
    p->getInputGroupCompressorParams (0, other);
    // The record stores a float and the slider a double, hence the cast before comparing.
    EXPECT_FLOAT_EQ (stored.thresholdDb, (float) knob.getValue());
    EXPECT_FLOAT_EQ (other.thresholdDb, -16.0f);
    EXPECT_TRUE (view->effectsCallout != nullptr) << "a drag inside the call-out keeps it open";
}

TEST_F (EffectCallouts, AShortWindowGivesAScrollingViewport)
{
    show (240);
    ASSERT_TRUE (press (*strip (0).fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    auto* viewport = viewportOf (view->effectsCallout.getComponent());
    ASSERT_NE (viewport, nullptr);
    // The window is 240 high and the viewport 216, so 24 pixels are kept back for the call-out
    // around it. The panel keeps its 382 and has to scroll.
    EXPECT_EQ (viewport->getHeight(), 216);
    // The viewport is widened by the scroll bar and one more pixel. Without that the vertical bar
    // would take room from the 300 pixels and bring up a horizontal bar too.
    EXPECT_EQ (viewport->getWidth(), 300 + viewport->getScrollBarThickness() + 1);
    EXPECT_EQ (view->effectsView->getHeight(), 382);
    EXPECT_TRUE (viewport->getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport->getHorizontalScrollBar().isVisible());
}

TEST_F (EffectCallouts, MetronomeMonitorPanelHidesTheSend)
{
    show (600);
    ASSERT_TRUE (press (*strip (0).monFxButton));
    ASSERT_TRUE (opened (view->monitorEffectsCallout));
    auto* panel = view->monitorEffectsView.get();
    ASSERT_NE (panel, nullptr);
    // Measured while the first call-out is open, because its viewport goes away with it.
    const int groupHeight = viewportOf (view->monitorEffectsCallout.getComponent())->getHeight();
    EXPECT_TRUE (panel->reverbSendView->getHeaderComponent()->isShowing());
    ASSERT_TRUE (press (*strip (0).monFxButton));
    ASSERT_TRUE (gone (view->monitorEffectsCallout));

    ASSERT_TRUE (press (*view->metChannelView->monFxButton));
    ASSERT_TRUE (opened (view->monitorEffectsCallout));
    EXPECT_EQ (view->monitorEffectsView.get(), panel);
    // The panel object is the same one, now aimed at the metronome's index. The send has to vanish
    // on this refresh although it was showing a moment ago.
    EXPECT_EQ (panel->groupIndex, -1);
    EXPECT_FALSE (panel->reverbSendView->isVisible());
    EXPECT_FALSE (panel->reverbSendView->getHeaderComponent()->isVisible());
    const int metronomeHeight = viewportOf (view->monitorEffectsCallout.getComponent())->getHeight();
    // The call-out must shrink by exactly the send's header and content, so hiding the section
    // leaves no gap behind.
    EXPECT_EQ (groupHeight - metronomeHeight, panel->reverbSendView->getMinimumHeaderBounds().getHeight()
                                                  + panel->reverbSendView->getMinimumContentBounds().getHeight());
    EXPECT_EQ (metronomeHeight, 166);
    EXPECT_TRUE (panel->monitorDelayView->getHeaderComponent()->isShowing());
}

TEST_F (EffectCallouts, InReverbOpensClosesAndReopensTheSamePanel)
{
    show (600);
    auto& button = *view->inReverbButton;
    ASSERT_TRUE (press (button));
    ASSERT_TRUE (opened (view->reverbCallout));
    auto* panel = view->reverbEffectsView.get();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (press (button));
    ASSERT_TRUE (gone (view->reverbCallout));
    ASSERT_TRUE (press (button));
    ASSERT_TRUE (opened (view->reverbCallout));
    EXPECT_EQ (view->reverbEffectsView.get(), panel);
    auto* viewport = viewportOf (view->reverbCallout.getComponent());
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent(), panel);
    // Counting the sliders keeps the loop from passing on an empty panel. Other children, such as
    // labels or buttons, are skipped.
    int knobs = 0;
    for (auto* child : panel->reverbView->getChildren())
    {
        auto* knob = dynamic_cast<juce::Slider*> (child);
        if (knob == nullptr)
            continue;
        ++knobs;
        EXPECT_TRUE (knob->isShowing()) << knob->getName();
        EXPECT_GE (knob->getHeight(), 32) << knob->getName();
        // Converted to the viewport's coordinates, so a knob that could be reached only by
        // scrolling fails the check.
        const auto inViewport = viewport->getLocalArea (knob, knob->getLocalBounds());
        EXPECT_TRUE (viewport->getLocalBounds().contains (inViewport)) << knob->getName();
    }
    EXPECT_EQ (knobs, 4) << "pre-delay, level, size, damping";
}

TEST_F (EffectCallouts, TheDismissingClickPressesNothingBeneath)
{
    show (700, 440);
    ASSERT_TRUE (press (*strip (0).fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    auto& mute = *strip (1).muteButton;
    // The click has to land outside the call-out. Inside it, the call-out would stay open and the
    // mute button would be untouched for the wrong reason.
    ASSERT_FALSE (covered (*view->effectsCallout, mute)) << "the mute button is not under the call-out";

    ASSERT_TRUE (press (mute));
    ASSERT_TRUE (gone (view->effectsCallout));
    // Leaves time for a click that was passed on late, so that the two checks below are not made
    // too early.
    pumpMessages (200);
    EXPECT_FALSE (p->getInputGroupMuted (1));
    EXPECT_FALSE (mute.getToggleState());

    // with no call-out open, the same click mutes
    ASSERT_TRUE (press (mute));
    // Serves as the control: it shows that the pointer does hit the mute button, so the earlier
    // silence came from the call-out and not from a missed click.
    EXPECT_TRUE (pumpUntil ([&] { return p->getInputGroupMuted (1); }, 5000));
}

TEST_F (EffectCallouts, SwitchingAnEffectShowsOnTheStripsButtons)
{
    show (600);
    ASSERT_FALSE (strip (1).fxButton->getToggleState());
    ASSERT_TRUE (press (*strip (1).fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    auto& power = view->effectsView->compressorView->enableButton;
    ASSERT_TRUE (press (power));
    // The switch travels from the panel to the engine record and through the listener back to the
    // strip, which then lights its FX button.
    EXPECT_TRUE (pumpUntil ([&] { return strip (1).fxButton->getToggleState(); }, 5000));
    TeskAudio::CompressorParams c;
    p->getInputGroupCompressorParams (1, c);
    EXPECT_TRUE (c.enabled);
    EXPECT_FALSE (strip (0).fxButton->getToggleState());
    // The first call-out is closed before the next button is pressed. Otherwise that press would
    // only close it, and the monitoring panel would not open.
    ASSERT_TRUE (press (*strip (1).fxButton));
    ASSERT_TRUE (gone (view->effectsCallout));

    // the monitoring delay's power toggle lights the strip's M.FX button
    ASSERT_FALSE (strip (0).monFxButton->getToggleState());
    ASSERT_TRUE (press (*strip (0).monFxButton));
    ASSERT_TRUE (opened (view->monitorEffectsCallout));
    ASSERT_TRUE (press (view->monitorEffectsView->monitorDelayView->enableButton));
    EXPECT_TRUE (pumpUntil ([&] { return strip (0).monFxButton->getToggleState(); }, 5000));
    TeskAudio::DelayParams d;
    p->getInputGroupMonitorDelayParams (0, d);
    EXPECT_TRUE (d.enabled);
}

// Builds its own view and window instead of calling show(), which sets up the input mixer.
// TearDown works for both, as it uses the same members.
TEST_F (EffectCallouts, PeerStripsOpenThePanelsForThePeersGroup)
{
    p = makePrepared (48000.0, 128);
    // one stereo group, collapsed: the main strip carries its FX button
    const int peer = addPeer (*p, 41811, "Ann", 2, { { 0, 2 } });
    TeskAudio::CompressorParams c;
    c.enabled = true;
    c.thresholdDb = -24.0f;
    // Stored before the panel opens, so -24 dB and a lit switch can only come from the peer's
    // record.
    p->setRemotePeerChannelGroupCompressorParams (peer, 0, c);
    view = std::make_unique<ChannelGroupsView> (*p, true);
    view->setPeerMode (true, peer);
    view->rebuildChannelViews (false);
    window.setSize (900, 600);
    window.addAndMakeVisible (*view);
    // The view takes the height its contents ask for, but at least 60 pixels, so there is
    // something to press even with a small content height.
    view->setBounds (0, 0, 900, juce::jmax (60, view->contentHeight));
    ASSERT_TRUE (x11_input::showAndFocus (window));
    ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 5000));

    ASSERT_TRUE (press (*view->mainChannelView->fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    auto& panel = *view->effectsView;
    EXPECT_TRUE (panel.peerMode);
    EXPECT_EQ (panel.peerIndex, peer);
    EXPECT_EQ (panel.groupIndex, 0);
    EXPECT_EQ (panel.compressorView->thresholdSlider.getValue(), -24.0);
    EXPECT_TRUE (panel.compressorView->enableButton.getToggleState());

    // a switch in the panel reaches the peer's group and its main strip
    ASSERT_TRUE (press (panel.compressorView->enableButton));
    // The getter fills in all five values, although only the compressor matters here. The wait
    // ends when the call succeeds and the compressor is off.
    EXPECT_TRUE (pumpUntil ([&] {
        TeskAudio::CompressorParams comp, gate;
        TeskAudio::ParametricEqParams eq;
        bool invert = true;
        float send = 1.0f;
        return p->getRemotePeerChannelGroupEffectParams (peer, 0, comp, gate, eq, invert, send) && ! comp.enabled;
    }, 5000));
    ASSERT_TRUE (press (*view->mainChannelView->fxButton));
    ASSERT_TRUE (gone (view->effectsCallout));

    // the monitoring panel opens without a refresh in peer mode
    view->showMonitorEffects (0, view->mainChannelView->fxButton.get());
    ASSERT_TRUE (opened (view->monitorEffectsCallout));
    EXPECT_TRUE (view->monitorEffectsView->peerMode);
    EXPECT_TRUE (view->monitorEffectsView->firstShow) << "never refreshed";
}

TEST_F (EffectCallouts, TheStripsMayGoWhileACalloutIsOpen)
{
    show (600);
    ASSERT_TRUE (press (*strip (0).fxButton));
    ASSERT_TRUE (opened (view->effectsCallout));
    // The view's own pointer to the call-out is destroyed with the view, so the test needs a
    // separate one to follow the box afterwards.
    juce::Component::SafePointer<juce::CallOutBox> box (view->effectsCallout);
    auto* viewport = viewportOf (box.getComponent());
    ASSERT_NE (viewport, nullptr);

    view.reset();   // the panel goes with the strips; the call-out's viewport shows nothing then
    // A viewport keeps a weak reference to its contents, which turns null when the panel is
    // deleted from outside.
    EXPECT_EQ (viewport->getViewedComponent(), nullptr);
    pumpMessages (100);
    // The box must survive the strips by a few message rounds and still close in the normal way.
    // Resetting the empty view again in TearDown does nothing.
    ASSERT_NE (box, nullptr);
    box->dismiss();
    EXPECT_TRUE (gone (box));
}
