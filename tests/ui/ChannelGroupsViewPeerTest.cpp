// A peer's strips: what the main strip and the channel strips show of the peer (tints, the
// mono stand-in, the two-value pan, the locally changed layout, the name's alpha and tooltip),
// a peer that has left, the meters of a collapsed peer, and the main strip's solo, mute and
// expand buttons acting on the engine.
#include "ChannelGroupsViewTestSupport.h"
#include "message_pump.h"

#include <gtest/gtest.h>

using namespace strips_test;

namespace
{
/** A peer view of the peer at the index, built as the peer rows build it. */
std::unique_ptr<ChannelGroupsView> peerViewOf (P& p, int index, bool expanded = false)
{
    // The expanded state is kept by the engine, per peer, so it is set before the view exists and
    // the first rebuild already finds it.
    p.setRemotePeerViewExpanded (index, expanded);
    auto view = std::make_unique<ChannelGroupsView> (p, true);
    view->setPeerMode (true, index);
    // setPeerMode does not lay out again when the index is unchanged, and a view built for peers
    // already stands at peer 0. The explicit rebuild therefore makes the strips current for index
    // 0 as well as for other indices.
    view->rebuildChannelViews (false);
    return view;
}

bool tinted (juce::Button& b)
{
    // findColour falls back to the look-and-feel when a button has no colour of its own, so the
    // first condition makes sure the tint was set on this very button.
    return b.isColourSpecified (juce::TextButton::buttonColourId)
        && b.findColour (juce::TextButton::buttonColourId) == juce::Colour (0xff402000);
}

/** The meter's refresh timer: LevelMeter keeps its timer base private, so it is reached by the
    one cast that may name an inaccessible base. */
int refreshIntervalOf (foleys::LevelMeter& meter)
{
    // A static_cast to the private base would not compile, and a reinterpret_cast would not adjust
    // the pointer to where the Timer part lies inside the meter.
    auto* timer = (juce::Timer*) &meter;
    // Zero stands for a stopped timer, so one number tells the tests both whether the meter runs
    // and how often. A result of 125 is in milliseconds, or 8 refreshes a second.
    return timer->isTimerRunning() ? timer->getTimerInterval() : 0;
}

// Counts layout notices into an integer owned by the test. The integer must outlive the listener,
// so the tests declare it first.
struct LayoutCounter : ChannelGroupsViewBase::Listener
{
    explicit LayoutCounter (int& c) : count (c) {}
    void channelLayoutChanged (ChannelGroupsViewBase*) override { ++count; }
    int& count;
};

void clickWith (juce::Button& button)
{
    // triggerClick only posts a message. The button's handler runs while the message loop is
    // pumped, so without the pumping a test would read the state from before the click.
    button.triggerClick();
    pumpMessages (60);
}
} // namespace

TEST (ChannelGroupsPeer, HeaderButtonsStayHiddenAndOneStripAtLeast)
{
    // Declared before the engine and the view, and so destroyed after both, since locals go in
    // reverse order. The same order is kept in the tests below.
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int peer = addPeer (*p, 41501, "ann", 0, {});
    auto view = peerViewOf (*p, peer);
    // The stream width is 0 here, yet one strip is kept: the count is the larger of 1 and the
    // number of received channels.
    EXPECT_EQ (view->channelViews.size(), 1);   // no known stream yet
    ASSERT_NE (view->mainChannelView, nullptr);
    // isVisible reads the component's own flag and not whether it is on screen, so this works
    // without a window.
    for (auto* b : { view->addButton.get(), view->clearButton.get(), view->inReverbButton.get(), view->monDelayButton.get() })
        EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (view->metChannelView, nullptr);
    EXPECT_EQ (view->mainChannelView->panSlider->getName(), "firstpan1");
}

TEST (ChannelGroupsPeer, MuteTints)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    // Three groups of one channel each, so in this peer the strip index and the group index are
    // the same number. The checks on channelViews below rely on that.
    const int a = addPeer (*p, 41511, "ann", 3, { { 0, 1 }, { 1, 1 }, { 2, 1 } });
    const int b = addPeer (*p, 41512, "bob", 1, { { 0, 1 } });
    p->setRemotePeerRecvAllow (a, true, false);
    p->setRemotePeerRecvAllow (b, true, false);
    for (int i : { a, b })   // a new peer is held silent until its buffer has been reset once
        TA::withPeer (*p, i, [] (P::RemotePeer& r) { r.bufferResetMuted = false; });

    auto viewA = peerViewOf (*p, a, true);
    auto viewB = peerViewOf (*p, b);
    EXPECT_FALSE (tinted (*viewA->mainChannelView->muteButton));

    // silence after a buffer reset
    TA::withPeer (*p, b, [] (P::RemotePeer& r) { r.bufferResetMuted = true; });
    // The flag was changed directly in the peer, behind the view, so the strips have to be
    // refreshed before the tint is read. Each later step does the same.
    viewB->updateChannelViews();
    EXPECT_TRUE (tinted (*viewB->mainChannelView->muteButton));
    // Cleared again so that the solo steps that follow start from an untinted button and can be
    // the only cause of a tint.
    TA::withPeer (*p, b, [] (P::RemotePeer& r) { r.bufferResetMuted = false; });
    viewB->updateChannelViews();
    EXPECT_FALSE (tinted (*viewB->mainChannelView->muteButton));

    // another peer soloed: the unsoloed peer is tinted, the soloed one not
    p->setRemotePeerSoloed (b, true);
    // Both views are refreshed because bob's solo also changes how ann's strips look.
    viewA->updateChannelViews();
    viewB->updateChannelViews();
    EXPECT_TRUE (tinted (*viewA->mainChannelView->muteButton));
    EXPECT_TRUE (tinted (*viewA->channelViews[0]->muteButton));
    EXPECT_FALSE (tinted (*viewB->mainChannelView->muteButton));
    // Lifted before the group steps, otherwise ann's main strip would still be tinted by bob's
    // solo and the last check of that step would fail.
    p->setRemotePeerSoloed (b, false);

    // a group soloed tints the other unmuted, unsoloed groups of the peer
    p->setRemotePeerChannelGroupSoloed (a, 1, true);
    // With this mute the three groups cover the three cases: 0 is neither soloed nor muted and
    // gets the tint, 1 is soloed, 2 is muted.
    p->setRemotePeerChannelGroupMuted (a, 2, true);
    viewA->updateChannelViews();
    ASSERT_EQ (viewA->channelViews.size(), 3);
    EXPECT_TRUE (tinted (*viewA->channelViews[0]->muteButton));
    EXPECT_FALSE (tinted (*viewA->channelViews[1]->muteButton));   // the soloed group
    EXPECT_FALSE (tinted (*viewA->channelViews[2]->muteButton));   // muted
    // A solo among the peer's own groups leaves the peer itself heard, so its main strip stays
    // plain.
    EXPECT_FALSE (tinted (*viewA->mainChannelView->muteButton));

    // receiving disallowed shows every channel muted
    p->setRemotePeerRecvAllow (a, false, false);
    viewA->updateChannelViews();
    // Only group 2 was muted by itself. Groups 0 and 1 show as muted purely because the peer's
    // receiving is off.
    for (auto* s : viewA->channelViews)
        EXPECT_TRUE (s->muteButton->getToggleState());
    EXPECT_TRUE (viewA->mainChannelView->muteButton->getToggleState());
}

TEST (ChannelGroupsPeer, MonoStreamShowsMonoInsteadOfChannelCount)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int mono = addPeer (*p, 41521, "solo", 1, { { 0, 1 } });
    const int wide = addPeer (*p, 41522, "band", 4, { { 0, 4 } });

    auto view = peerViewOf (*p, mono);
    EXPECT_TRUE (view->mainChannelView->monoButton->isVisible());
    EXPECT_FLOAT_EQ (view->mainChannelView->monoButton->getAlpha(), 0.8f);
    // The mono button takes the place of the input button, which would otherwise show the channel
    // count.
    EXPECT_FALSE (view->mainChannelView->inputButton->isVisible());
    EXPECT_TRUE (view->mainChannelView->panSingleValue);

    auto wideView = peerViewOf (*p, wide);
    EXPECT_FALSE (wideView->mainChannelView->monoButton->isVisible());
    EXPECT_TRUE (wideView->mainChannelView->inputButton->isVisible());
    EXPECT_EQ (wideView->mainChannelView->inputButton->getButtonText(), "4ch");
}

TEST (ChannelGroupsPeer, MainPanBecomesTwoValuedForAStereoPair)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int peer = addPeer (*p, 41531, "duo", 2, { { 0, 2 } });
    p->setRemotePeerChannelGroupDestStartAndCount (peer, 0, 0, 2);
    // Each channel has its own pan, and the pair shares one slider: channel 0 at -0.5 becomes the
    // lower thumb and channel 1 at 0.75 the upper one.
    p->setRemotePeerChannelPan (peer, 0, 0, -0.5f);
    p->setRemotePeerChannelPan (peer, 0, 1, 0.75f);

    auto view = peerViewOf (*p, peer);
    auto& main = *view->mainChannelView;
    EXPECT_TRUE (main.panSlider->isVisible());
    EXPECT_FALSE (main.panSingleValue);
    EXPECT_EQ (main.panSlider->getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_FLOAT_EQ ((float) main.panSlider->getMinValue(), -0.5f);
    EXPECT_FLOAT_EQ ((float) main.panSlider->getMaxValue(), 0.75f);
    EXPECT_EQ (main.panSlider->getDoubleClickReturnValue(), -1.0);
    EXPECT_TRUE (main.destButton->isVisible());
    // The destination starts at output 0 and covers 2 channels; the text counts from 1, which
    // gives "1-2".
    EXPECT_EQ (main.destButton->getButtonText(), "1-2");

    // three channels in the stream: a single-value slider again
    TA::withPeer (*p, peer, [] (P::RemotePeer& r) { r.recvChannels = 3; });
    // Only the stream width was changed by the test, from 2 to 3, so it is the width that takes
    // the slider out of its two-value style.
    view->updateChannelViews();
    EXPECT_TRUE (main.panSingleValue);
    EXPECT_EQ (main.panSlider->getSliderStyle(), juce::Slider::LinearHorizontal);

    // expanded, or with two groups, the main strip offers no pan and no destination
    TA::withPeer (*p, peer, [] (P::RemotePeer& r) { r.recvChannels = 2; });
    // The width is back at 2, which would bring the two-value pan back, so the expansion alone
    // accounts for the hidden controls.
    p->setRemotePeerViewExpanded (peer, true);
    view->updateChannelViews();
    EXPECT_FALSE (main.panSlider->isVisible());
    EXPECT_FALSE (main.destButton->isVisible());
}

TEST (ChannelGroupsPeer, ChannelStripsShowTheLayoutAndItsLocalChange)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    // Channels 0 and 1 form group 0 and channel 2 forms group 1. Strips are made per channel, so
    // strip 2 belongs to group 1.
    const int peer = addPeer (*p, 41541, "trio", 3, { { 0, 2 }, { 2, 1 } });
    p->setRemotePeerChannelGroupName (peer, 1, "Bass");
    // Cleared after the name has been set, so the first labels are sure to be read with the layout
    // marked as unchanged.
    p->setRemotePeerModifiedChanGroups (peer, false);

    auto view = peerViewOf (*p, peer, true);
    ASSERT_EQ (view->channelViews.size(), 3);
    const char* plain[] = { "1", "2", "3" };
    // The labels are channel numbers of the whole stream counted from 1; they do not start again
    // in the second group, whose only strip reads "3".
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (view->channelViews[i]->inputButton->getButtonText(), plain[i]);
    EXPECT_EQ (view->channelViews[2]->nameLabel->getText(), "Bass");
    EXPECT_TRUE (view->channelViews[0]->nameLabel->isVisible());
    // Only the first strip of a group shows the name. Strip 1 is the second channel of group 0, so
    // its label is hidden.
    EXPECT_FALSE (view->channelViews[1]->nameLabel->isVisible());
    EXPECT_EQ (view->channelViews[2]->groupIndex, 1);

    p->setRemotePeerModifiedChanGroups (peer, true);
    view->updateChannelViews();
    const char* starred[] = { "*1", "*2", "*3" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (view->channelViews[i]->inputButton->getButtonText(), starred[i]);

    // collapsing hides the channel strips
    p->setRemotePeerViewExpanded (peer, false);
    view->updateChannelViews();
    for (auto* s : view->channelViews)
        EXPECT_FALSE (s->isVisible());
}

TEST (ChannelGroupsPeer, NameAlphaAndTooltip)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const juce::String longName ("abcdefghijklmnopqrstuvwxyz0123456");   // 33 characters
    const int longPeer = addPeer (*p, 41551, longName, 1, { { 0, 1 } });
    // Dropping one character leaves 32. The two names sit on either side of the limit: 33
    // characters get a tooltip with the full name, 32 get none.
    const int shortPeer = addPeer (*p, 41552, longName.dropLastCharacters (1), 1, { { 0, 1 } });

    auto view = peerViewOf (*p, longPeer);
    EXPECT_EQ (view->mainChannelView->nameLabel->getText(), longName);
    EXPECT_EQ (view->mainChannelView->nameLabel->getTooltip(), longName);
    EXPECT_FLOAT_EQ (view->mainChannelView->nameLabel->getAlpha(), 0.8f);   // not connected

    TA::withPeer (*p, longPeer, [] (P::RemotePeer& r) { r.connected = true; });
    view->updateChannelViews();
    EXPECT_FLOAT_EQ (view->mainChannelView->nameLabel->getAlpha(), 1.0f);

    auto shortView = peerViewOf (*p, shortPeer);
    EXPECT_TRUE (shortView->mainChannelView->nameLabel->getTooltip().isEmpty());
}

TEST (ChannelGroupsPeer, APeerThatLeftGivesDefaults)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int peer = addPeer (*p, 41561, "gone", 2, { { 0, 2 } });
    auto view = peerViewOf (*p, peer, true);
    ASSERT_EQ (view->channelViews.size(), 2);

    p->removeRemotePeer (peer, false);
    // The view still holds the index of the removed peer. These four calls run one after the other
    // to show that each copes with an index that has no peer behind it.
    view->updateChannelViews();
    view->rebuildChannelViews (false);
    view->setMetersActive (true);
    view->clearClipIndicators();

    auto& main = *view->mainChannelView;
    EXPECT_EQ (main.nameLabel->getText(), "");
    EXPECT_EQ (main.inputButton->getButtonText(), "0ch");
    EXPECT_EQ (main.meter->getMeterSource(), nullptr);
    // The two strips shrink to the single one that is always kept, and it is hidden, so the box
    // below holds no item for it.
    EXPECT_EQ (view->channelViews.size(), 1);
    EXPECT_FALSE (view->channelViews[0]->isVisible());
    EXPECT_EQ (view->channelsBox.items.size(), 2);   // the main strip and its spacer
}

TEST (ChannelGroupsPeer, CollapsedPeerRunsOnlyItsMainMeter)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int peer = addPeer (*p, 41571, "ann", 2, { { 0, 2 } });
    auto view = peerViewOf (*p, peer, false);

    view->setMetersActive (true);
    EXPECT_EQ (refreshIntervalOf (*view->mainChannelView->meter), 125);
    for (auto* s : view->channelViews)
        EXPECT_EQ (refreshIntervalOf (*s->meter), 0);

    p->setRemotePeerViewExpanded (peer, true);
    // The engine's setter does not start the channel meters by itself, so the meters are activated
    // again to take in the new expanded state. A click on the expand button needs no such second
    // call.
    view->setMetersActive (true);
    for (auto* s : view->channelViews)
        EXPECT_EQ (refreshIntervalOf (*s->meter), 125);

    view->setMetersActive (false);
    EXPECT_EQ (refreshIntervalOf (*view->mainChannelView->meter), 0);

    // strips made for a wider stream while the peer is collapsed stay stopped as well
    p->setRemotePeerViewExpanded (peer, false);
    view->setMetersActive (true);
    TA::withPeer (*p, peer, [] (P::RemotePeer& r) { r.recvChannels = 4; });
    // The rebuild creates strips while the meters are active, so new strips must follow the
    // collapsed state and not just the active one.
    view->rebuildChannelViews (false);
    ASSERT_EQ (view->channelViews.size(), 4);
    for (auto* s : view->channelViews)
        EXPECT_EQ (refreshIntervalOf (*s->meter), 0);
    EXPECT_EQ (refreshIntervalOf (*view->mainChannelView->meter), 125);

    // hiding the view stops every meter, showing it starts them again
    view->setVisible (true);
    // JUCE reports a visibility change only when the flag really changes, and a component starts
    // out invisible. Showing the view first makes this hiding a real change.
    view->setVisible (false);
    EXPECT_EQ (refreshIntervalOf (*view->mainChannelView->meter), 0);
    view->setVisible (true);
    EXPECT_EQ (refreshIntervalOf (*view->mainChannelView->meter), 125);
}

TEST (ChannelGroupsPeer, SetPeerModeRelaysOutOnlyOnAChange)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    addPeer (*p, 41575, "ann", 2, { { 0, 2 } });
    addPeer (*p, 41576, "bob", 5, { { 0, 5 } });
    ChannelGroupsView view (*p, true);
    int notified = 0;
    LayoutCounter listener (notified);
    view.addListener (&listener);

    view.setPeerMode (true, 0);   // already peer 0 in peer mode
    EXPECT_EQ (notified, 0);
    const int firstWidth = view.contentWidth;
    view.setPeerMode (true, 1);
    EXPECT_EQ (notified, 1);
    EXPECT_EQ (view.peerIndex, 1);
    EXPECT_EQ (view.contentWidth, firstWidth + 10);   // a main-strip meter of 5 x 6 instead of 2 x 10
    // The listener is declared after the view and so destroyed before it; without the removal the
    // view would be left with a dangling pointer.
    view.removeListener (&listener);
}

TEST (ChannelGroupsPeer, MainStripSoloPlainAndExclusive)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    for (int i = 0; i < 3; ++i)
        addPeer (*p, 41581 + i, "p" + juce::String (i), 1, { { 0, 1 } });
    // Soloed beforehand so that a plain click can be seen to leave another peer's solo alone, and
    // the Alt click to clear it.
    p->setRemotePeerSoloed (2, true);

    auto view = peerViewOf (*p, 0);
    bool alt = false;
    // The lambda captures the flag by reference, so setting alt later changes what the view reads
    // at the next click without replacing the function.
    view->currentModifiers = [&alt] { return alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys(); };
    auto& solo = *view->mainChannelView->soloButton;

    // a plain click changes only this peer
    clickWith (solo);
    EXPECT_TRUE (p->getRemotePeerSoloed (0));
    EXPECT_FALSE (p->getRemotePeerSoloed (1));
    EXPECT_TRUE (p->getRemotePeerSoloed (2));
    clickWith (solo);
    EXPECT_FALSE (p->getRemotePeerSoloed (0));
    EXPECT_TRUE (p->getRemotePeerSoloed (2));

    // Alt: only this peer, and the main monitor solo off
    setParam (*p, P::paramMainMonitorSolo, 1.0f);
    alt = true;
    clickWith (solo);
    EXPECT_TRUE (p->getRemotePeerSoloed (0));
    EXPECT_FALSE (p->getRemotePeerSoloed (1));
    EXPECT_FALSE (p->getRemotePeerSoloed (2));
    EXPECT_EQ (paramValue (*p, P::paramMainMonitorSolo), 0.0f);
    EXPECT_TRUE (solo.getToggleState());

    // Alt off: nobody soloed
    p->setRemotePeerSoloed (1, true);
    // Peer 0 is the soloed one, so this Alt click switches its solo off, and peer 1, soloed just
    // before, must be cleared along with it.
    clickWith (solo);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (p->getRemotePeerSoloed (i)) << i;
}

TEST (ChannelGroupsPeer, MainStripMuteStopsAndRestartsReceiving)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int peer = addPeer (*p, 41591, "ann", 1, { { 0, 1 } });
    p->setRemotePeerRecvAllow (peer, true, false);
    auto view = peerViewOf (*p, peer);
    auto& mute = *view->mainChannelView->muteButton;
    EXPECT_FALSE (mute.getToggleState());

    clickWith (mute);
    // The mute button is the inverse of the permission to receive: muted means receiving is not
    // allowed.
    EXPECT_FALSE (p->getRemotePeerRecvAllow (peer));
    EXPECT_TRUE (mute.getToggleState());

    clickWith (mute);
    EXPECT_TRUE (p->getRemotePeerRecvAllow (peer));
    EXPECT_TRUE (p->getRemotePeerRecvAllow (peer, true));
    EXPECT_FALSE (mute.getToggleState());
}

TEST (ChannelGroupsPeer, ExpandToggleShowsTheChannelStrips)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    // Two channels are needed, because a mono peer hides the input button that serves here as the
    // expand toggle.
    const int peer = addPeer (*p, 41599, "ann", 2, { { 0, 2 } });
    auto view = peerViewOf (*p, peer, false);
    int notified = 0;
    LayoutCounter listener (notified);
    view->addListener (&listener);
    view->setMetersActive (true);
    const int collapsedHeight = view->contentHeight;

    clickWith (*view->mainChannelView->inputButton);
    EXPECT_TRUE (p->getRemotePeerViewExpanded (peer));
    EXPECT_TRUE (view->mainChannelView->inputButton->getToggleState());
    // One click gives exactly one notice, and the view lays itself out again without the test
    // calling an update or a rebuild.
    EXPECT_EQ (notified, 1);
    EXPECT_GT (view->contentHeight, collapsedHeight);
    EXPECT_TRUE (view->channelViews[0]->isVisible());
    // The meters were active before the click, so expanding starts the channel strip's timer at
    // once.
    EXPECT_EQ (refreshIntervalOf (*view->channelViews[0]->meter), 125);
    view->removeListener (&listener);
}
