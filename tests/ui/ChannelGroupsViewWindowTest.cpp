// The strips on screen: the input mixer and a peer's strips in a real window of the X server,
// their controls placed by the layout passes inside the strips without overlapping, the input
// mixer's rounded background painted; screenshots kept for a person to look at.
#include "ChannelGroupsViewTestSupport.h"
#include "image_checks.h"
#include "message_pump.h"
#include "test_artefacts.h"

#include <gtest/gtest.h>

using namespace strips_test;

namespace
{
/** Shows the view alone in a window of its content size. */
struct ShownView
{
    ShownView (ChannelGroupsView& v, int width) : view (v)
    {
        view.setBounds (40, 40, width, view.contentHeight);
        view.setOpaque (false);
        view.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        view.setVisible (true);
        pumpUntil ([&] { return view.getPeer() != nullptr && view.isShowing(); }, 2000);
        pumpMessages (200);
    }
    ~ShownView() { view.removeFromDesktop(); }
    ChannelGroupsView& view;
};

/** Every visible control of the strip lies inside it, and no two of them overlap. */
void expectControlsApart (ChannelGroupView& strip, const juce::String& what)
{
    std::vector<juce::Component*> shown;
    for (auto* c : strip.getChildren())
        if (c->isVisible() && c->getName() != "pan")   // the caption sits on its slider on purpose
            shown.push_back (c);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_TRUE (strip.getLocalBounds().contains (shown[i]->getBounds())) << what << " " << shown[i]->getName();
        auto* meter = dynamic_cast<foleys::LevelMeter*> (shown[i]);
        const bool noChannels = meter != nullptr && meter->getMeterSource() != nullptr && meter->getMeterSource()->getNumChannels() == 0;
        bool inTopRow = false;
        for (auto& item : strip.topRowBox.items)
            inTopRow = inTopRow || item.associatedComponent == shown[i];
        const bool topRowShown = strip.rowsBox.items.size() != 2;   // a narrow later channel: its bottom row only
        // a source without channels gets a meter of no width; a row not shown, no room
        if (! noChannels && (topRowShown || ! inTopRow))
            EXPECT_FALSE (shown[i]->getBounds().isEmpty()) << what << " " << shown[i]->getName();
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                << what << ": " << shown[i]->getName() << " and " << shown[j]->getName();
    }
}
} // namespace

TEST (ChannelGroupsWindow, InputMixerWideAndNarrow)
{
    TempHome home;
    auto p = engineWithChannels (4, 2);
    setInputGroups (*p, { { 0, 2 }, { 2, 1 } });
    p->setInputGroupName (0, "Keys");

    for (bool narrow : { false, true })
    {
        ChannelGroupsView view (*p, false);
        view.narrowMode = narrow;
        view.updateLayoutForInput (false);
        // The content width is the last strip's (the soundboard's); a group's strips, with
        // their mute, solo and FX buttons, need more: 684 wide, 294 narrow.
        ShownView shown (view, narrow ? 294 : 684);
        const juce::String what = narrow ? "narrow" : "wide";

        int lastBottom = 0;
        for (auto* strip : view.channelViews)
        {
            EXPECT_GE (strip->getY(), lastBottom) << what;
            lastBottom = strip->getBottom();
            expectControlsApart (*strip, what);
        }
        for (auto* strip : { view.metChannelView.get(), view.filePlaybackChannelView.get(), view.soundboardChannelView.get() })
        {
            EXPECT_GE (strip->getY(), lastBottom) << what;
            lastBottom = strip->getBottom();
            expectControlsApart (*strip, what);
        }
        EXPECT_LE (lastBottom, view.getHeight()) << what;
        EXPECT_GT (view.addButton->getWidth(), 0);
        // no control of a later channel's strip is left where the wide pass put it
        if (narrow)
            EXPECT_TRUE (view.channelViews[1]->rawInputMeter->getBounds().isEmpty());

        const auto image = image_checks::snapshot (view);
        // inside the rounded background, between the header and the first strip
        EXPECT_TRUE (image_checks::pixelIs (image, view.getWidth() / 2, 37, view.backgroundFillColour, 6)) << what;
        test_artefacts::screenshot (view, "channel-strips-input-" + what);
    }
}

TEST (ChannelGroupsWindow, PeerStripsExpanded)
{
    TempHome home;
    auto p = engineWithChannels (2, 2);
    const int peer = addPeer (*p, 41701, "Ann Example", 3, { { 0, 2 }, { 2, 1 } });
    p->setRemotePeerViewExpanded (peer, true);

    for (bool narrow : { false, true })
    {
        ChannelGroupsView view (*p, true);
        view.setPeerMode (true, peer);
        view.narrowMode = narrow;
        view.rebuildChannelViews (false);
        ShownView shown (view, view.contentWidth);
        const juce::String what = narrow ? "narrow" : "wide";

        expectControlsApart (*view.mainChannelView, what);
        int lastBottom = view.mainChannelView->getBottom();
        for (auto* strip : view.channelViews)
        {
            EXPECT_TRUE (strip->isVisible());
            EXPECT_GE (strip->getY(), lastBottom) << what;
            lastBottom = strip->getBottom();
            expectControlsApart (*strip, what);
        }
        EXPECT_LE (lastBottom, view.getHeight()) << what;
        test_artefacts::screenshot (view, "channel-strips-peer-" + what);
    }
}
