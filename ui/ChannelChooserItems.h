// ChannelChooserItems: the rows of the channel-strip choosers (monitor destination, input
// source, channel count of a new or changed group, a peer's channel layout), the channel names
// their rows show and the labels of channel ranges. The strips view launches the lists; these
// functions only build them, so each list can be checked on its own.
//
// Threads: message thread (they read the engine's buses and the audio device).
#pragma once

#include "GenericItemChooserItem.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

struct ChannelChooserItems
{
    /** A chooser's rows and the row shown as chosen (-1: none). */
    struct List
    {
        juce::Array<GenericItemChooserItem> items;
        int selected = -1;
    };

    /** Names of the output (or input) channels: with a device manager in the application, the
        names of the current device's active channels (none without a device); otherwise, for
        every engine channel, its bus name and its number in that bus ("Mix Out 2"), or the
        channel number alone when no bus holds it. */
    static juce::StringArray channelNames (juce::AudioProcessor& engine, bool isApplication,
                                           juce::AudioDeviceManager* deviceManager, bool outputs);

    /** "[3] In 3" / "3" for one channel, "[1-2] In 1 - In 2" / "1 - 2" for more, named when the
        names cover the range. */
    static juce::String rangeLabel (int start, int width, const juce::StringArray& names);

    /** "SELECT MONITOR OUT:", then for every width from firstWidth to min(outputs,
        max(groupChannels, 2)) every start that fits; the first start of each width has a line
        above it; the row equal to the current range is chosen. */
    static List destinationItems (int outputs, int groupChannels, int firstWidth, int currentStart, int currentCount,
                                  const juce::StringArray& names);

    /** "SELECT INPUT:" / "SELECT INPUTS:", the input ranges of the group's width (only when the
        inputs hold that many), then "CHANGE LAYOUT..." and "REMOVE". The row at the current
        start is chosen. */
    static List inputSourceItems (int inputs, int currentStart, int currentCount, const juce::StringArray& names);

    /** The title, then "Mono" (with a line above), "Stereo" and "n channel" rows up to
        maxChannels. Row n stands for n channels. */
    static List channelCountItems (const juce::String& title, bool titleDisabled, int maxChannels);

    /** A peer's layout rows: "CHANGE CHANNEL LAYOUT:", the widths that fit in the channels left
        from the strip, "<Restore Original Layout>" while the layout was changed here, and the
        current width chosen when the strip is its group's first channel. */
    static List peerLayoutItems (int channelsLeft, bool layoutModified, int currentWidthOrNone);
};
