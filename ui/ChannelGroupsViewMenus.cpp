// ChannelGroupsView: the choosers of the strips and the header (destination, input source,
// group width, a peer's channel layout, adding and clearing input groups), what their choices
// do in the engine, and the monitoring-delay toggle. Every chooser is built afresh from the
// engine when it opens; its callback holds safe pointers to the view and to the button and
// does nothing once the view is gone.
#include "ChannelGroupsView.h"
#include "SoundboardChannelProcessor.h"

#include "ChannelChooserItems.h"
#include "PeerChannelRedivision.h"

namespace {

using ViewPointer = juce::Component::SafePointer<ChannelGroupsView>;
using ButtonPointer = juce::Component::SafePointer<juce::Component>;

// Gives the row's data if it is of the wanted type. Null covers a missing chooser, a row outside
// the list, a row without data and data of another type, so callers can use it to tell kinds of
// rows apart. The pointer belongs to the chooser's item: read it inside the callback and do not
// keep it.
template <typename Data>
const Data* rowData (GenericItemChooser* chooser, int row)
{
    if (chooser == nullptr || row < 0 || row >= chooser->getItems().size())
        return nullptr;
    return dynamic_cast<const Data*> (chooser->getItems().getReference (row).userData.get());
}

// Upper bound for the channel counts offered and written by the choosers.
constexpr int maxChannels = 64;

} // namespace

// Prefers the enclosing plug-in editor, so that the popup can use its whole area; otherwise the
// direct parent serves. The result is null for a null button and for one without a parent.
juce::Component* ChannelGroupsView::chooserParentFor (juce::Component* button)
{
    if (button == nullptr)
        return nullptr;
    if (auto* editor = button->findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return button->getParentComponent();
}

void ChannelGroupsView::returnFocusLater (juce::Component* button)
{
    // The button may be deleted during the delay, for example when the strips are rebuilt, so only
    // a safe pointer is carried over. A null button is fine too: the timer then does nothing.
    ButtonPointer target (button);
    juce::Timer::callAfterDelay (100, [target] {
        if (auto* b = target.getComponent())
            b->grabKeyboardFocus();
    });
}

void ChannelGroupsView::launchChooser (juce::Component* button, const juce::Array<GenericItemChooserItem>& items,
                                       int selected, std::function<void (GenericItemChooser*, int)> callback)
{
    // A null button makes the view itself the anchor.
    auto* anchor = button != nullptr ? button : static_cast<juce::Component*> (this);
    auto* parent = chooserParentFor (anchor);
    // The area has to be in the coordinates of whatever holds the popup: those of the parent if
    // there is one, otherwise those of the screen. The height limit follows the same choice, with
    // 0 passed when there is no parent to measure.
    const auto area = parent != nullptr ? parent->getLocalArea (anchor, anchor->getLocalBounds())
                                        : anchor->getScreenBounds();
    GenericItemChooser::launchPopupChooser (items, area, parent, std::move (callback), selected,
                                            parent != nullptr ? parent->getHeight() - 30 : 0);
}

juce::StringArray ChannelGroupsView::chooserChannelNames (bool outputs)
{
    // The hook is optional; without it the names are requested with a null device manager.
    auto* deviceManager = deviceManagerHook ? deviceManagerHook() : nullptr;
    return ChannelChooserItems::channelNames (processor, processor.isApplication(), deviceManager, outputs);
}

//==============================================================================
void ChannelGroupsView::addGroupPressed()
{
    if (peerMode)
        return;

    // The callback keeps this value, so a choice is checked against the list that was shown even
    // if the engine's channel count changes while the chooser is open.
    const int maxInputs = juce::jmin (processor.getTotalNumInputChannels(), maxChannels);
    const int outputs = processor.getTotalNumOutputChannels();
    const auto list = ChannelChooserItems::channelCountItems (TRANS ("ADD INPUT GROUP:"), false, maxInputs);

    ViewPointer view (this);
    // The row number is itself the number of channels: row 3 makes a group of three. Row 0 is no
    // choice, so the list must keep one row per count, in order, from row 1 on.
    launchChooser (addButton.get(), list.items, -1, [view, maxInputs, outputs] (GenericItemChooser*, int n) {
        auto* self = view.getComponent();
        if (self == nullptr || n < 1 || n > maxInputs)
            return;
        auto& engine = self->processor;

        const int b = engine.getInputGroupCount();
        int first = 0;
        if (b >= 1)
        {
            int lastStart = 0, lastCount = 0;
            engine.getInputGroupChannelStartAndCount (b - 1, lastStart, lastCount);
            // The new group starts right behind the last one, pulled back if it would run past the
            // inputs. With 8 inputs and a last group on channels 4 and 5, a group of 2 starts at
            // 6, but a group of 4 starts at 4 and shares those two channels.
            first = juce::jmax (0, juce::jmin (lastStart + lastCount, maxInputs - n));
        }
        // A refused insertion ends here, before any setting of that slot is touched.
        if (! engine.insertInputChannelGroup (b, first, n))
            return;
        // The slot still holds what a row there had before (CLEAR keeps the rows it hides, and
        // REMOVE moves such a row down into it): a new row starts from a new row's settings,
        // its effects included, not from those hidden ones.
        engine.resetInputGroupToDefaults (b);
        // Set after the reset, so that the reset cannot overwrite it. A mono group is monitored on
        // two outputs where there are two: n = 1 gives 2, n = 6 with 4 outputs gives 4, and with
        // no outputs the count still stays at 1.
        engine.setInputGroupMonitorDestStartAndCount (b, 0, juce::jmax (1, juce::jmin (juce::jmax (n, 2), outputs, maxChannels)));
        // The count stops one below the number of slots, the same limit toggleAllMonitorDelay
        // uses.
        engine.setInputGroupCount (juce::jmin (b + 1, VelorinAudioProcessor::maxInputGroups - 1));
        engine.setInputGroupName (b, {});
        engine.updateRemotePeerUserFormat (-1, nullptr);
        // Comes last, because the strips are made from what the engine holds by then.
        self->rebuildChannelViews (true);
    });
}

void ChannelGroupsView::clearGroupsPressed()
{
    if (peerMode)
        return;

    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem (TRANS ("Confirm Remove of All Inputs")));

    ViewPointer view (this);
    launchChooser (clearButton.get(), items, -1, [view] (GenericItemChooser*, int row) {
        auto* self = view.getComponent();
        // The single row serves as the confirmation; closing the chooser without picking it
        // changes nothing.
        if (self == nullptr || row != 0)
            return;
        self->processor.setInputGroupCount (0);
        self->processor.updateRemotePeerUserFormat (-1, nullptr);
        self->rebuildChannelViews (true);
    });
}

//==============================================================================
void ChannelGroupsView::showDestSelectionMenu (juce::Component* button, int stripIndex)
{
    // Negative indexes stand for the fixed strips: -1 is the metronome, -2 file playback, -3 the
    // soundboard. From 0 on the index is that of a channel strip, and the destination belongs to
    // its group, so all strips of one group edit the same setting.
    if (stripIndex >= channelViews.size())
        return;
    const int g = stripIndex >= 0 ? channelViews.getUnchecked (stripIndex)->groupIndex : 0;
    const int outputs = processor.getTotalNumOutputChannels();
    auto* soundboard = processor.getSoundboardChannelProcessor();

    int start = 0, count = 0, channels = 0, firstWidth = 0;
    if (stripIndex == -1)
    {
        processor.getMetronomeMonitorDestStartAndCount (start, count);
        channels = 1;
        firstWidth = 1;
    }
    else if (stripIndex == -2)
    {
        processor.getFilePlaybackMonitorDestStartAndCount (start, count);
        channels = processor.getFilePlaybackMeterSource().getNumChannels();
        // File playback and the soundboard cap this width at a pair, while a group uses its full
        // size: with 8 outputs, six channels give 2 here and 6 for a group.
        firstWidth = juce::jmin (channels, outputs, 2);
    }
    else if (stripIndex == -3)
    {
        if (soundboard == nullptr)
            return;
        std::tie (start, count) = soundboard->getMonitorDestStartAndCount();
        channels = soundboard->getMeterSource().getNumChannels();
        firstWidth = juce::jmin (channels, outputs, 2);
    }
    else if (stripIndex < 0)
    {
        return;
    }
    else if (peerMode)
    {
        processor.getRemotePeerChannelGroupDestStartAndCount (peerIndex, g, start, count);
        int groupStart = 0;
        processor.getRemotePeerChannelGroupStartAndCount (peerIndex, g, groupStart, channels);
        firstWidth = juce::jmin (outputs, channels);
    }
    else
    {
        processor.getInputGroupMonitorDestStartAndCount (g, start, count);
        int groupStart = 0;
        if (! processor.getInputGroupChannelStartAndCount (g, groupStart, channels))
            channels = 0;
        firstWidth = juce::jmin (outputs, channels);
    }

    const auto list = ChannelChooserItems::destinationItems (outputs, channels, firstWidth, start, count,
                                                             chooserChannelNames (true));

    ViewPointer view (this);
    ButtonPointer source (button);
    // The callback needs only the kind of target, so all channel strips become 0 and the group
    // index, read when the chooser opened, says which group is meant.
    const int target = stripIndex < 0 ? stripIndex : 0;
    launchChooser (button, list.items, list.selected, [view, source, target, g] (GenericItemChooser* chooser, int row) {
        auto* self = view.getComponent();
        const auto* data = rowData<DestChannelListItemData> (chooser, row);
        // Rows that carry no destination, and a chooser closed without a choice, end here.
        if (self == nullptr || data == nullptr)
            return;
        auto& engine = self->processor;
        const int s = data->start;
        const int c = juce::jlimit (1, maxChannels, data->count);

        if (target == -1)
            engine.setMetronomeMonitorDestStartAndCount (s, c);
        else if (target == -2)
            engine.setFilePlaybackMonitorDestStartAndCount (s, c);
        else if (target == -3)
        {
            // Fetched again and not captured, as the processor seen when the chooser opened may no
            // longer exist.
            if (auto* sb = engine.getSoundboardChannelProcessor())
                sb->setMonitorDestStartAndCount (s, c);
        }
        else if (self->peerMode)
            engine.setRemotePeerChannelGroupDestStartAndCount (self->peerIndex, g, s, c);
        else
            engine.setInputGroupMonitorDestStartAndCount (g, s, c);

        // The number of strips stays the same, so refreshing them is enough. The layout pass only
        // fills the boxes; resized() has to follow it for the controls to move.
        self->updateChannelViews();
        if (self->peerMode)
            self->updateLayoutForRemotePeer (true);
        else
            self->updateLayoutForInput (true);
        self->resized();
        returnFocusLater (source.getComponent());
    });
}

void ChannelGroupsView::inputButtonPressed (juce::Component* button, int stripIndex)
{
    // An index outside the strips falls back to the first group.
    const int g = stripIndex >= 0 && stripIndex < channelViews.size() ? channelViews.getUnchecked (stripIndex)->groupIndex : 0;
    int start = 0, count = 0;
    if (! processor.getInputGroupChannelStartAndCount (g, start, count))
        start = count = 0;

    const auto list = ChannelChooserItems::inputSourceItems (processor.getTotalNumInputChannels(), start, count,
                                                             chooserChannelNames (false));
    // The list ends with two commands: removal in the last row, the channel layout just above it.
    // With 12 rows these are rows 11 and 10. inputSourceItems must keep that order, because the
    // callback recognises both by position alone.
    const int removeRow = list.items.size() - 1;
    const int layoutRow = removeRow - 1;

    ViewPointer view (this);
    ButtonPointer source (button);
    launchChooser (button, list.items, list.selected,
                   [view, source, g, removeRow, layoutRow] (GenericItemChooser* chooser, int row) {
        auto* self = view.getComponent();
        if (self == nullptr || row < 1)
            return;
        auto& engine = self->processor;

        if (row == removeRow)
        {
            engine.removeInputChannelGroup (g);
            engine.updateRemotePeerUserFormat (-1, nullptr);
            self->rebuildChannelViews (true);
            return;
        }
        if (row == layoutRow)
        {
            // The second chooser opens at the same button, so it is skipped if the button has gone
            // in the meantime.
            if (auto* b = source.getComponent())
                self->showChangeGroupChannels (g, b);
            return;
        }
        if (const auto* data = rowData<DestChannelListItemData> (chooser, row))
        {
            // A row for a source carries its own start and count. The strips are kept and
            // refreshed here, unlike after a removal, which rebuilds them.
            engine.setInputGroupChannelStartAndCount (g, data->start, data->count);
            engine.updateRemotePeerUserFormat (-1, nullptr);
            self->updateChannelViews();
            self->updateLayoutForInput (true);
            self->resized();
            returnFocusLater (source.getComponent());
        }
    });
}

void ChannelGroupsView::showChangeGroupChannels (int group, juce::Component* button)
{
    if (peerMode)
        return;

    const int maxInputs = juce::jmin (processor.getTotalNumInputChannels(), maxChannels);
    const auto list = ChannelChooserItems::channelCountItems (TRANS ("CHANGE CHANNEL LAYOUT:"), true, maxInputs);

    ViewPointer view (this);
    ButtonPointer source (button);
    // As when adding a group, the row number is the channel count.
    launchChooser (button, list.items, -1, [view, source, group, maxInputs] (GenericItemChooser*, int n) {
        auto* self = view.getComponent();
        if (self == nullptr || n < 1 || n > maxInputs)
            return;
        int start = 0, count = 0;
        // Only the width changes. The start is read again at this moment, so a change made while
        // the chooser was open is not undone.
        if (group >= 0 && group < VelorinAudioProcessor::maxInputGroups
            && self->processor.getInputGroupChannelStartAndCount (group, start, count))
            self->processor.setInputGroupChannelStartAndCount (group, start, juce::jlimit (1, maxChannels, n));
        self->processor.updateRemotePeerUserFormat (-1, nullptr);
        self->rebuildChannelViews (true);
        // The rebuild may have deleted the button; the safe pointer is then null and no focus is
        // moved.
        returnFocusLater (source.getComponent());
    });
}

void ChannelGroupsView::showChangePeerChannelsLayout (int stripIndex, juce::Component* button)
{
    if (! peerMode || stripIndex < 0 || stripIndex >= channelViews.size())
        return;

    const int total = juce::jmin (processor.getRemotePeerRecvChannelCount (peerIndex), maxChannels);
    const int g = channelViews.getUnchecked (stripIndex)->groupIndex;
    // A peer has one strip per received channel, so the strip's index doubles as its channel
    // number.
    const int channel = stripIndex;
    int start = 0, count = 0;
    processor.getRemotePeerChannelGroupStartAndCount (peerIndex, g, start, count);

    // A current width is marked only on the strip that opens its group. For a group on channels 2
    // and 3, strip 2 passes 2 and strip 3 passes -1. The widths on offer end at the last channel:
    // strip 3 of 8 can take up to 5.
    const auto list = ChannelChooserItems::peerLayoutItems (total - channel, processor.getRemotePeerModifiedChanGroups (peerIndex),
                                                            channel == start ? count : -1);
    const int widths = juce::jmax (0, juce::jmin (total - channel, maxChannels));

    ViewPointer view (this);
    ButtonPointer source (button);
    launchChooser (button, list.items, list.selected,
                   [view, source, channel, total, widths] (GenericItemChooser* chooser, int row) {
        auto* self = view.getComponent();
        if (self == nullptr || row < 1)
            return;
        // The restoring command is recognised by its data type and must be tested first, since its
        // row number would otherwise be taken for a width or rejected by the range check below.
        if (rowData<CmdListItemData> (chooser, row) != nullptr)
        {
            self->processor.restoreRemotePeerOriginalLayout (self->peerIndex);
            self->rebuildChannelViews (true);
            return;
        }
        if (row > widths)
            return;
        self->applyPeerChannelWidth (channel, row, total);
        self->rebuildChannelViews (true);
        returnFocusLater (source.getComponent());
    });
}

// Makes a group of the given width start at the given channel. The present groups are copied, the
// new division is worked out on the copy, and the resulting edits are then carried out in the
// engine.
void ChannelGroupsView::applyPeerChannelWidth (int channel, int width, int channelTotal)
{
    const int p = peerIndex;
    std::vector<PeerChannelRedivision::Range> groups;
    const int n = juce::jmin (processor.getRemotePeerChannelGroupCount (p), VelorinAudioProcessor::maxInputGroups);
    for (int i = 0; i < n; ++i)
    {
        PeerChannelRedivision::Range r;
        processor.getRemotePeerChannelGroupStartAndCount (p, i, r.start, r.count);
        groups.push_back (r);
    }

    const auto result = PeerChannelRedivision::apply (groups, channel, width, channelTotal);
    using Kind = PeerChannelRedivision::Edit::Kind;
    // Keep the order of the edits: an insertion or removal can shift the groups behind it, so a
    // later index fits only the state the earlier edits have left.
    for (const auto& edit : result.edits)
    {
        if (edit.index >= VelorinAudioProcessor::maxInputGroups)
            continue;   // beyond the last slot: the count below leaves it out anyway
        if (edit.kind == Kind::set)
            processor.setRemotePeerChannelGroupStartAndCount (p, edit.index, edit.range.start, edit.range.count);
        else if (edit.kind == Kind::insert)
            processor.insertRemotePeerChannelGroup (p, edit.index, edit.range.start, edit.range.count);
        else
            processor.removeRemotePeerChannelGroup (p, edit.index);
    }
    // Taken from the computed result and set after all edits, so it holds whatever the single
    // insertions and removals did to the count.
    processor.setRemotePeerChannelGroupCount (p, juce::jlimit (0, PeerChannelRedivision::maxGroups, (int) result.groups.size()));
    // This flag is what peerLayoutItems receives the next time the chooser opens.
    processor.setRemotePeerModifiedChanGroups (p, true);
}

//==============================================================================
void ChannelGroupsView::toggleAllMonitorDelay()
{
    // One delay still on anywhere turns all of them off; only when none is on are all turned on.
    // With the metronome off and one of three groups on, the first press switches everything off
    // and the second switches everything on.
    auto* soundboard = processor.getSoundboardChannelProcessor();
    const int count = juce::jmin (processor.getInputGroupCount(), VelorinAudioProcessor::maxInputGroups - 1);

    // The full parameters are read first and written back with only the enabled flag changed, so
    // the other delay settings survive the toggle.
    TeskAudio::DelayParams metronome, filePlayback, board;
    processor.getMetronomeMonitorDelayParams (metronome);
    processor.getFilePlaybackMonitorDelayParams (filePlayback);
    if (soundboard != nullptr)
        board = soundboard->getMonitorDelayParams();

    bool any = metronome.enabled || filePlayback.enabled || (soundboard != nullptr && board.enabled);
    for (int g = 0; g < count && ! any; ++g)
    {
        TeskAudio::DelayParams params;
        if (processor.getInputGroupMonitorDelayParams (g, params))
            any = params.enabled;
    }

    const bool on = ! any;
    metronome.enabled = on;
    processor.setMetronomeMonitorDelayParams (metronome);
    filePlayback.enabled = on;
    processor.setFilePlaybackMonitorDelayParams (filePlayback);
    if (soundboard != nullptr)
    {
        board.enabled = on;
        soundboard->setMonitorDelayParams (board);
    }
    for (int g = 0; g < count; ++g)
    {
        TeskAudio::DelayParams params;
        // A group whose parameters cannot be read is left alone; writing the default-constructed
        // ones would replace its settings.
        if (processor.getInputGroupMonitorDelayParams (g, params))
        {
            params.enabled = on;
            processor.setInputGroupMonitorDelayParams (g, params);
        }
    }

    // No layout pass is needed, as no strip size depends on the delay.
    updateChannelViews();
}
