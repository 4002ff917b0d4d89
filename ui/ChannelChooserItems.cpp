/*
 * Turns channel counts, names and the current selection into chooser rows. The names come from the
 * device or the engine's buses, and rangeLabel joins them with a zero-based start and a width into
 * the text of a row. Range rows carry their start and width as item data, while channel-count rows
 * are known by their position alone, so the title must stay at index 0.
 */
#include "ChannelChooserItems.h"

#include <algorithm>
#include <memory>

// DestChannelListItemData and CmdListItemData live with the strips view that reads them back.
#include "ChannelGroupsView.h"

juce::StringArray ChannelChooserItems::channelNames (juce::AudioProcessor& engine, bool isApplication,
                                                     juce::AudioDeviceManager* deviceManager, bool outputs)
{
    juce::StringArray names;

    if (isApplication && deviceManager != nullptr)
    {
        if (auto* device = deviceManager->getCurrentAudioDevice())
        {
            const auto all = outputs ? device->getOutputChannelNames() : device->getInputChannelNames();
            const auto active = outputs ? device->getActiveOutputChannels() : device->getActiveInputChannels();
            // Only active channels are added, so an index into the result is not a device channel
            // number: with channels 0 and 2 active, names[1] is the device's third channel.
            for (int i = 0; i < all.size(); ++i)
                if (active[i])
                    names.add (all[i]);
        }
        return names;
    }

    const int total = outputs ? engine.getTotalNumOutputChannels() : engine.getTotalNumInputChannels();
    // JUCE's bus calls ask "is input", hence the negated flag. Both loops stop at the total, so
    // the list never outgrows the engine's channel count.
    for (int bus = 0; bus < engine.getBusCount (! outputs) && names.size() < total; ++bus)
        if (auto* b = engine.getBus (! outputs, bus))
            for (int c = 0; c < b->getNumberOfChannels() && names.size() < total; ++c)
                names.add (b->getName() + " " + juce::String (c + 1));
    // Pads channels that no bus supplied: one stereo bus with a total of 4 adds "3" and "4".
    while (names.size() < total)
        names.add (juce::String (names.size() + 1));
    return names;
}

juce::String ChannelChooserItems::rangeLabel (int start, int width, const juce::StringArray& names)
{
    if (width <= 1)
    {
        if (start >= 0 && start < names.size())
            return "[" + juce::String (start + 1) + "] " + names[start];
        return juce::String (start + 1);
    }
    // A range that is only partly named falls back to numbers: start 2, width 2 with three names
    // gives "3 - 4".
    if (start >= 0 && start + width <= names.size())
        return "[" + juce::String (start + 1) + "-" + juce::String (start + width) + "] " + names[start] + " - "
             + names[start + width - 1];
    return juce::String (start + 1) + " - " + juce::String (start + width);
}

ChannelChooserItems::List ChannelChooserItems::destinationItems (int outputs, int groupChannels, int firstWidth,
                                                                 int currentStart, int currentCount,
                                                                 const juce::StringArray& names)
{
    List list;
    list.items.add (GenericItemChooserItem (TRANS ("SELECT MONITOR OUT:"), {}, {}, false, true));

    // At least 2, so a mono group can also go to a stereo pair, but never wider than the outputs:
    // 8 outputs and 1 group channel offer widths 1 and 2.
    const int lastWidth = std::min (outputs, std::max (groupChannels, 2));
    for (int w = std::max (1, firstWidth); w <= lastWidth; ++w)
        for (int s = 0; s <= outputs - w; ++s)
        {
            // The size before the add is the index of the row about to be added; the title counts,
            // so the very first range is row 1.
            if (s == currentStart && w == currentCount)
                list.selected = list.items.size();
            list.items.add (GenericItemChooserItem (rangeLabel (s, w, names), {},
                                                    std::make_shared<DestChannelListItemData> (s, w), s == 0));
        }
    return list;
}

ChannelChooserItems::List ChannelChooserItems::inputSourceItems (int inputs, int currentStart, int currentCount,
                                                                 const juce::StringArray& names)
{
    List list;
    list.items.add (GenericItemChooserItem (currentCount > 1 ? TRANS ("SELECT INPUTS:") : TRANS ("SELECT INPUT:"), {}, {},
                                            false, true));

    // A count below 1 would produce ranges without channels. Four inputs and a count of 2 give the
    // starts 0, 1 and 2.
    if (currentCount >= 1 && inputs >= currentCount)
        for (int s = 0; s <= inputs - currentCount; ++s)
        {
            if (s == currentStart)
                list.selected = list.items.size();
            list.items.add (GenericItemChooserItem (rangeLabel (s, currentCount, names), {},
                                                    std::make_shared<DestChannelListItemData> (s, currentCount), s == 0));
        }

    // These two rows carry no range data and their index depends on the ranges above: with 4
    // inputs and a pair they are rows 4 and 5.
    list.items.add (GenericItemChooserItem (TRANS ("CHANGE LAYOUT..."), {}, {}, true));
    list.items.add (GenericItemChooserItem (TRANS ("REMOVE")));
    return list;
}

ChannelChooserItems::List ChannelChooserItems::channelCountItems (const juce::String& title, bool titleDisabled,
                                                                  int maxChannels)
{
    List list;
    list.items.add (GenericItemChooserItem (title, {}, {}, false, titleDisabled));
    if (maxChannels >= 1)
        list.items.add (GenericItemChooserItem (TRANS ("Mono"), {}, {}, true));
    if (maxChannels >= 2)
        list.items.add (GenericItemChooserItem (TRANS ("Stereo")));
    for (int n = 3; n <= maxChannels; ++n)
        list.items.add (GenericItemChooserItem (juce::String (n) + " " + TRANS ("channel")));
    return list;
}

ChannelChooserItems::List ChannelChooserItems::peerLayoutItems (int channelsLeft, bool layoutModified,
                                                                int currentWidthOrNone)
{
    auto list = channelCountItems (TRANS ("CHANGE CHANNEL LAYOUT:"), true, std::min (channelsLeft, 64));
    // The width serves directly as the row index. The test must precede the restore row, or a
    // width of 3 with 2 channels left would select that row instead of none.
    if (currentWidthOrNone >= 1 && currentWidthOrNone < list.items.size())
        list.selected = currentWidthOrNone;
    // The command data is needed because the position is ambiguous: with 2 channels left this is
    // row 3, which would otherwise read as three channels.
    if (layoutModified)
        list.items.add (GenericItemChooserItem (TRANS ("<Restore Original Layout>"), {},
                                                std::make_shared<CmdListItemData> (1), true));
    return list;
}
