/*
 * Works out where everything in a channel strip goes and how large the whole list becomes, for the
 * local inputs or for one remote peer. Each of the two update methods walks its strips in display
 * order, has layOutStrip fill the strip's nested boxes (name box in the top row, both rows in the
 * rows box, that in the strip box) and lets addStripToBox put the strip into channelsBox and
 * advance the running height. finishLayout then turns that height and the last strip's sizes into
 * the stored content size. narrowMode and peerMode choose the measures and the arrangement
 * throughout.
 */
#include "ChannelGroupsView.h"
#include "SoundboardChannelProcessor.h"

// The strips' FlexBox trees. A pass only clears and refills the boxes and stores the content
// size; the view's and the strips' resized() perform them. Every item keeps flex-shrink 1 and
// basis 0; "w x h" below is an item of minimum width w and minimum height h. Sizes are summed as
// integers, item by item, so the content size is exact.

namespace
{
// With neither a component nor a box behind it, such an item only takes up room: it is the spacer
// between controls.
juce::FlexItem sized (int w, int h)
{
    return juce::FlexItem().withMinWidth ((float) w).withMinHeight ((float) h);
}

juce::FlexItem sized (juce::Component& c, int w, int h)
{
    return juce::FlexItem (c).withMinWidth ((float) w).withMinHeight ((float) h);
}

// The item keeps a pointer to the box, not a copy. The box must therefore outlive it, so nested
// boxes have to be members of the strip; a local of layOutStrip would be gone by the time the
// layout is performed.
juce::FlexItem sized (juce::FlexBox& box, int w, int h)
{
    return juce::FlexItem (box).withMinWidth ((float) w).withMinHeight ((float) h);
}

/** Adds the item and its minimum width to the running width. */
void add (juce::FlexBox& box, int& width, const juce::FlexItem& item)
{
    box.items.add (item);
    // Only the minimum counts, so growth and maximum widths do not enter the sum. The minimum
    // began as a small integer, so the cast back from float loses nothing.
    width += (int) item.minWidth;
}

/** The meter width of a strip whose source has n channels. */
int multiChannelMeterWidth (int n)
{
    // Bars get thinner from three channels on: 2 channels take 20, 3 take 18, 6 take 36, and 0
    // gives no width at all.
    return n < 3 ? n * 10 : n * 6;
}
} // namespace

// Fills the strip's boxes from the inside out and returns the minimum widths of the top and bottom
// rows and the strip's height. A wide local channel without a raw input meter, with a meter width
// of 10, gives 427 and 223; the raw meter and its spacer add 13 to the first. The height is 36 for
// the first strip of a group and 30 for the others.
ChannelGroupsView::StripSizes ChannelGroupsView::layOutStrip (ChannelGroupView& strip, StripKind kind, bool firstOfGroup,
                                                               int meterWidth, bool monoStream)
{
    const bool narrow = narrowMode;
    const int H = peerMode ? 34 : 30;
    const int N = narrow ? 88 : (peerMode ? 110 : 100);
    const int L = narrow ? 90 : 100;
    const int B = narrow ? 42 : 52;
    const int b = 30;
    const int P = narrow ? (peerMode ? 56 : 50) : 64;
    const int D = narrow ? 36 : 44;
    const int S = peerMode ? 3 : 1;
    const int X = peerMode ? 230 : 270;
    const bool fixed = kind == StripKind::fixed;

    // 1. the name
    strip.nameBox.items.clear();
    strip.nameBox.flexDirection = juce::FlexBox::Direction::row;
    // Only a local channel strip shows the editable name; peer strips and the fixed strips show
    // the label. The casts give both branches of the conditional one common type.
    juce::Component& name = (! peerMode && kind == StripKind::channel) ? (juce::Component&) *strip.nameEditor
                                                                         : (juce::Component&) *strip.nameLabel;
    strip.nameBox.items.add (sized (name, N, H).withFlex (1.0f));

    // 2. the top row
    auto& top = strip.topRowBox;
    top.items.clear();
    top.flexDirection = juce::FlexBox::Direction::row;
    int wt = 0;
    // A peer's one-channel stream puts the mono button in the place of the input button, with the
    // same size, so the row's width does not change.
    juce::Component& input = (peerMode && monoStream) ? (juce::Component&) *strip.monoButton : (juce::Component&) *strip.inputButton;
    add (top, wt, sized (input, 50, H));
    add (top, wt, sized (3, 3));
    if (! peerMode && strip.rawInputMeter != nullptr)
    {
        add (top, wt, sized (*strip.rawInputMeter, 10, H));
        add (top, wt, sized (3, 3));
    }
    add (top, wt, sized (strip.nameBox, N, H));
    // Mute, solo and effects sit in the top row only when the layout is wide; the narrow one puts
    // them in the bottom row. Keep the two conditions exclusive, or one button would be given
    // bounds twice. Fixed local strips get them in neither row.
    if (! narrow && ! fixed)
    {
        add (top, wt, sized (6, 3));
        add (top, wt, sized (*strip.muteButton, B, H));
        add (top, wt, sized (3, 3));
        add (top, wt, sized (*strip.soloButton, B, H));
        add (top, wt, sized (5, 3));
        add (top, wt, sized (*strip.fxButton, B, H));
    }
    add (top, wt, sized (3, 3));
    // The one growing item of the top row: all width beyond the minimums goes to the level slider.
    add (top, wt, sized (*strip.levelSlider, L, H).withFlex (1.0f));
    add (top, wt, sized (1, 3));
    if (narrow)
        add (top, wt, sized (2, 3));

    // 3. the bottom row
    auto& bottom = strip.bottomRowBox;
    bottom.items.clear();
    bottom.flexDirection = juce::FlexBox::Direction::row;
    int wb = 0;
    // A mono main strip has a 10 wide meter; the 10 wide gap after it brings the total to 20, the
    // width of a two-channel meter, so the controls behind it keep their place.
    const bool monoGap = kind == StripKind::mainPeer && monoStream;
    if (narrow)
    {
        if (peerMode || ! fixed)
        {
            add (bottom, wb, sized (3, 3).withFlex (0.25f));
            // Here the buttons start at 30 and may grow to 42, so that the row still fits when the
            // view is at its narrowest.
            add (bottom, wb, sized (*strip.muteButton, b, H).withFlex (1.0f).withMaxWidth ((float) B));
            add (bottom, wb, sized (3, 3));
            add (bottom, wb, sized (*strip.soloButton, b, H).withFlex (1.0f).withMaxWidth ((float) B));
            add (bottom, wb, sized (3, 3));
            add (bottom, wb, sized (*strip.fxButton, b, H).withFlex (1.0f).withMaxWidth ((float) B));
        }
        add (bottom, wb, sized (3, 3).withFlex (0.25f));
        add (bottom, wb, sized (*strip.meter, meterWidth, H));
        if (monoGap)
            add (bottom, wb, sized (10, H));
        add (bottom, wb, sized (4, 3));
        add (bottom, wb, sized (2, 3));
        add (bottom, wb, sized (*strip.panSlider, P, H).withFlex (1.0f).withMaxWidth (130.0f));
        add (bottom, wb, sized (S, 3).withFlex (0.1f).withMaxWidth (20.0f));
        if (! peerMode)
        {
            add (bottom, wb, sized (*strip.monitorSlider, 40, H));
            add (bottom, wb, sized (2, 3));
            add (bottom, wb, sized (*strip.monFxButton, b, H).withFlex (1.0f).withMaxWidth ((float) B));
            add (bottom, wb, sized (2, 3));
        }
        add (bottom, wb, sized (*strip.destButton, D, H).withFlex (1.0f).withMaxWidth (44.0f));
        add (bottom, wb, sized (2, 3));
    }
    else
    {
        add (bottom, wb, sized (*strip.meter, meterWidth, H));
        if (monoGap)
            add (bottom, wb, sized (10, H));
        add (bottom, wb, sized (4, 3));
        add (bottom, wb, sized (*strip.panSlider, P, H).withFlex (0.25f).withMaxWidth (130.0f));
        add (bottom, wb, sized (3, 3));
        if (! peerMode)
        {
            add (bottom, wb, sized (*strip.monitorSlider, 40, H));
            add (bottom, wb, sized (2, 3));
            add (bottom, wb, sized (*strip.monFxButton, B, H));
            add (bottom, wb, sized (2, 3));
        }
        add (bottom, wb, sized (*strip.destButton, 44, H));
        add (bottom, wb, sized (2, 3));
    }

    // 4. the rows
    auto& rows = strip.rowsBox;
    rows.items.clear();
    int r = 0;
    // Stacked rows add their heights: a local strip that opens a group takes 2 + 30 + 2 + 30 = 64,
    // a later one 2 + 30 = 32 because its top row is left out. The width of the omitted row is
    // still returned, since the content width is derived from it.
    if (narrow)
    {
        rows.flexDirection = juce::FlexBox::Direction::column;
        rows.items.add (sized (3, 2));
        r += 2;
        if (firstOfGroup)
        {
            rows.items.add (sized (top, wt, H));
            rows.items.add (sized (2, 2));
            r += H + 2;
        }
        rows.items.add (sized (bottom, wb, H));
        r += H;
    }
    else
    {
        rows.flexDirection = juce::FlexBox::Direction::row;
        rows.items.add (sized (3, 2));
        rows.items.add (sized (top, wt, H).withFlex (2.0f));
        rows.items.add (sized (2, 2));
        rows.items.add (sized (bottom, wb, H).withFlex (1.0f).withMaxWidth ((float) X));
        // The rows stand side by side here, so the spacers add to the width and not to the height.
        r = H;
    }

    // 5. the strip
    auto& box = strip.stripBox;
    box.items.clear();
    box.flexDirection = juce::FlexBox::Direction::column;
    int t = 0;
    // Extra room above a strip marks the start of a group; later strips of the group follow
    // without it.
    int topSpace = 0;
    if (peerMode)
        topSpace = kind == StripKind::mainPeer ? 4 : (firstOfGroup ? 6 : 0);
    else
        topSpace = (firstOfGroup || fixed) ? 6 : 0;
    if (topSpace > 0)
    {
        box.items.add (sized (3, topSpace));
        t += topSpace;
    }
    box.items.add (sized (rows, 60, r));
    t += r;

    return { wt, wb, t };
}

void ChannelGroupsView::addStripToBox (ChannelGroupView& strip, const StripSizes& sizes, int& runningHeight)
{
    // In the wide layout the rows and their two spacers need 3 + 2 more than the row widths; the 6
    // covers that.
    if (narrowMode)
        channelsBox.items.add (sized (strip, sizes.topWidth, sizes.height));
    else
        channelsBox.items.add (
            sized (strip, sizes.topWidth + sizes.bottomWidth + 6, sizes.height).withMargin (juce::FlexItem::Margin (1.0f)));
    // The 2 is the margin of 1 above and below a wide strip. Narrow strips have no margin but are
    // counted the same way.
    runningHeight += sizes.height + 2;
}

// Call it after the last strip has been added. The width comes from the last strip laid out plus a
// fixed allowance, and both sizes are stored before the notification, so whoever reacts to it can
// already read the new ones.
void ChannelGroupsView::finishLayout (const StripSizes& last, int runningHeight, bool notify)
{
    if (narrowMode)
    {
        contentHeight = juce::jmax (runningHeight, last.height);
        contentWidth = last.topWidth + 12;
    }
    else
    {
        contentHeight = juce::jmax (runningHeight, peerMode ? last.height : last.height + 18);
        contentWidth = last.topWidth + last.bottomWidth + 50;
    }

    if (notify)
        callChannelLayoutChanged();
}

void ChannelGroupsView::updateLayoutForInput (bool notify)
{
    channelsBox.items.clear();
    channelsBox.flexDirection = juce::FlexBox::Direction::column;
    channelsBox.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    const int clearWidth = narrowMode ? 42 : 52;
    headerBox.items.clear();
    headerBox.flexDirection = juce::FlexBox::Direction::row;
    headerBox.items.add (sized (4, 2));
    headerBox.items.add (sized (*addButton, 50, 28));
    headerBox.items.add (sized (6, 2).withFlex (1.0f));
    headerBox.items.add (sized (*inReverbButton, 60, 28));
    headerBox.items.add (sized (6, 2).withFlex (1.0f));
    headerBox.items.add (sized (*monDelayButton, 60, 28));
    headerBox.items.add (sized (6, 2).withFlex (1.0f));
    headerBox.items.add (sized (*clearButton, clearWidth, 28));
    headerBox.items.add (sized (4, 2));

    const int groups = processor.getInputGroupCount();
    const int gap = groups == 0 ? 6 : 4;
    channelsBox.items.add (sized (8, 6));
    channelsBox.items.add (sized (headerBox, 100, 28));
    channelsBox.items.add (sized (8, gap));
    // Must match the three items just added: 6 + 28 + 4 = 38, or 40 without groups. A wide view
    // with a single two-channel group and no fixed strips then ends at 38 + 38 + 4 + 32 = 112.
    int running = 6 + 28 + gap;

    std::vector<std::pair<ChannelGroupView*, StripKind>> order;
    for (auto* strip : channelViews)
        order.emplace_back (strip, StripKind::channel);
    for (auto* strip : { metChannelView.get(), filePlaybackChannelView.get(), soundboardChannelView.get() })
        if (strip != nullptr)
            order.emplace_back (strip, StripKind::fixed);

    int group = 0, start = 0, count = 0, position = 0;
    processor.getInputGroupChannelStartAndCount (0, start, count);
    StripSizes last;

    for (size_t i = 0; i < order.size(); ++i)
    {
        auto& strip = *order[i].first;
        const auto kind = order[i].second;
        bool first = true;
        int meterWidth = 10;

        if (kind == StripKind::channel)
        {
            // Strips are matched to groups by counting. With groups of 2 and 1 channels, strips 0
            // and 1 belong to the first; at strip 2 the position has reached 2, so the group
            // advances and the strip counts as a first one. Strips beyond the last group stay in
            // it.
            if (position >= count && group < groups - 1)
            {
                ++group;
                if (group < VelorinAudioProcessor::maxInputGroups)
                    processor.getInputGroupChannelStartAndCount (group, start, count);
                position = 0;
            }
            first = position == 0;
            ++position;
        }
        else if (&strip == filePlaybackChannelView.get())
        {
            meterWidth = multiChannelMeterWidth (processor.getFilePlaybackMeterSource().getNumChannels());
        }
        else if (&strip == soundboardChannelView.get())
        {
            auto* sb = processor.getSoundboardChannelProcessor();
            // Without a soundboard processor the channel count is taken as 0, which gives the
            // meter no width.
            meterWidth = multiChannelMeterWidth (sb != nullptr ? sb->getMeterSource().getNumChannels() : 0);
        }

        last = layOutStrip (strip, kind, first, meterWidth, false);
        addStripToBox (strip, last, running);
        // The gap goes between strips, not after the last one, and has to be added to the running
        // height as well.
        if (i + 1 < order.size())
        {
            channelsBox.items.add (sized (3, 4));
            running += 4;
        }
    }

    finishLayout (last, running, notify);
}

void ChannelGroupsView::updateLayoutForRemotePeer (bool notify)
{
    channelsBox.items.clear();
    channelsBox.flexDirection = juce::FlexBox::Direction::column;
    channelsBox.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    const int groups = processor.getRemotePeerChannelGroupCount (peerIndex);
    const int streamChannels = processor.getRemotePeerRecvChannelCount (peerIndex);
    int start = 0, count = 0;
    // With no first group to read, a width of one channel is assumed.
    if (! processor.getRemotePeerChannelGroupStartAndCount (peerIndex, 0, start, count))
        count = 1;
    const bool mono = streamChannels == 1;

    int running = 0;
    StripSizes last;

    if (mainChannelView != nullptr)
    {
        last = layOutStrip (*mainChannelView, StripKind::mainPeer, true, multiChannelMeterWidth (streamChannels), mono);
        addStripToBox (*mainChannelView, last, running);
        if (! channelViews.isEmpty())
        {
            channelsBox.items.add (sized (3, 4));
            running += 4;
        }
    }

    int group = 0, position = 0;
    for (int i = 0; i < channelViews.size(); ++i)
    {
        if (position >= count && group < groups - 1)
        {
            ++group;
            if (group < VelorinAudioProcessor::maxInputGroups)
                processor.getRemotePeerChannelGroupStartAndCount (peerIndex, group, start, count);
            position = 0;
        }
        const bool first = position == 0;
        ++position;

        // The test comes after the group counting on purpose: a hidden strip still uses up its
        // position, so the strips behind it keep their group. A collapsed peer shows no channel
        // strips, and a stream of fewer than two channels shows only those that open a group.
        if (! processor.getRemotePeerViewExpanded (peerIndex) || (! first && streamChannels < 2))
            continue;

        auto& strip = *channelViews.getUnchecked (i);
        last = layOutStrip (strip, StripKind::channel, first, 10, mono);
        addStripToBox (strip, last, running);
        if (i + 1 < channelViews.size())
        {
            channelsBox.items.add (sized (3, 4));
            running += 4;
        }
    }

    // If no channel strip was laid out, the sizes of the main strip are still the last ones and
    // decide the width.
    finishLayout (last, running, notify);
}
