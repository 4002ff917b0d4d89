// The rows of the channel-strip choosers: texts, lines, disabled titles, the chosen row, and
// the channel names they come from.
#include "ChannelChooserItems.h"
#include "ChannelGroupsView.h"

#include "EngineTestSupport.h"
#include "FakeAudioDevice.h"

#include <gtest/gtest.h>

namespace {

using Items = ChannelChooserItems;

/** A device with named channels, of which some are active. */
struct NamedChannelsDevice : FakeAudioDevice
{
    NamedChannelsDevice() : FakeAudioDevice (256, 0, 2)
    {
        activeIns.setBit (0);
        activeIns.setBit (2);
    }
    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "Mic", "Line", "Spare" }; }
};

struct NamedChannelsType : juce::AudioIODeviceType
{
    NamedChannelsType() : AudioIODeviceType ("named") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "named card" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new NamedChannelsDevice(); }
};

juce::StringArray namesOf (const Items::List& list)
{
    juce::StringArray names;
    for (const auto& item : list.items)
        names.add (item.name);
    return names;
}

juce::String flagsOf (const Items::List& list)
{
    juce::String flags;
    for (const auto& item : list.items)
        flags << (item.disabled ? "d" : item.separator ? "|" : ".");
    return flags;
}

TEST (ChannelChooserItems, RangeLabelsUseNamesWhenTheyCoverTheRange)
{
    const juce::StringArray names { "In 1", "In 2", "In 3" };
    EXPECT_EQ (Items::rangeLabel (2, 1, names), "[3] In 3");
    EXPECT_EQ (Items::rangeLabel (3, 1, names), "4");
    EXPECT_EQ (Items::rangeLabel (0, 2, names), "[1-2] In 1 - In 2");
    EXPECT_EQ (Items::rangeLabel (2, 2, names), "3 - 4");
    EXPECT_EQ (Items::rangeLabel (0, 2, {}), "1 - 2");
}

TEST (ChannelChooserItems, DestinationRowsForEachWidthWithTheCurrentRangeChosen)
{
    // A mono group on two named outputs.
    auto mono = Items::destinationItems (2, 1, 1, 1, 1, { "Out 1", "Out 2" });
    EXPECT_EQ (namesOf (mono), juce::StringArray ({ "SELECT MONITOR OUT:", "[1] Out 1", "[2] Out 2", "[1-2] Out 1 - Out 2" }));
    EXPECT_EQ (flagsOf (mono), "d|.|");
    EXPECT_EQ (mono.selected, 2);

    // A stereo group on two unnamed outputs: one row, chosen when it is the destination.
    auto stereo = Items::destinationItems (2, 2, 2, 0, 2, {});
    EXPECT_EQ (namesOf (stereo), juce::StringArray ({ "SELECT MONITOR OUT:", "1 - 2" }));
    EXPECT_EQ (stereo.selected, 1);

    // Eight outputs: seven stereo places; a destination that is no row chooses nothing.
    auto eight = Items::destinationItems (8, 2, 2, 5, 3, {});
    EXPECT_EQ (eight.items.size(), 8);
    EXPECT_EQ (eight.items.getLast().name, "7 - 8");
    EXPECT_EQ (eight.selected, -1);
    auto* data = dynamic_cast<DestChannelListItemData*> (eight.items[3].userData.get());
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->start, 2);
    EXPECT_EQ (data->count, 2);

    // A first width above the last lists only the title.
    EXPECT_EQ (Items::destinationItems (1, 4, 2, 0, 1, {}).items.size(), 1);
}

TEST (ChannelChooserItems, InputSourceRowsKeepTheGroupWidth)
{
    auto stereo = Items::inputSourceItems (8, 2, 2, {});
    EXPECT_EQ (stereo.items[0].name, "SELECT INPUTS:");
    EXPECT_EQ (stereo.items.size(), 1 + 7 + 2);
    EXPECT_EQ (stereo.items[1].name, "1 - 2");
    EXPECT_EQ (stereo.items[7].name, "7 - 8");
    EXPECT_EQ (stereo.selected, 3);
    EXPECT_EQ (stereo.items[8].name, "CHANGE LAYOUT...");
    EXPECT_TRUE (stereo.items[8].separator);
    EXPECT_EQ (stereo.items[9].name, "REMOVE");

    auto mono = Items::inputSourceItems (2, 0, 1, { "Mic", "Line" });
    EXPECT_EQ (namesOf (mono), juce::StringArray ({ "SELECT INPUT:", "[1] Mic", "[2] Line", "CHANGE LAYOUT...", "REMOVE" }));
    EXPECT_EQ (flagsOf (mono), "d|.|.");

    // A group wider than the device: only the title and the two commands.
    EXPECT_EQ (namesOf (Items::inputSourceItems (1, 0, 2, {})),
               juce::StringArray ({ "SELECT INPUTS:", "CHANGE LAYOUT...", "REMOVE" }));
}

TEST (ChannelChooserItems, ChannelCountRows)
{
    auto four = Items::channelCountItems ("ADD INPUT GROUP:", false, 4);
    EXPECT_EQ (namesOf (four), juce::StringArray ({ "ADD INPUT GROUP:", "Mono", "Stereo", "3 channel", "4 channel" }));
    EXPECT_EQ (flagsOf (four), ".|...");
    EXPECT_EQ (four.selected, -1);

    EXPECT_EQ (namesOf (Items::channelCountItems ("CHANGE CHANNEL LAYOUT:", true, 1)),
               juce::StringArray ({ "CHANGE CHANNEL LAYOUT:", "Mono" }));
    EXPECT_EQ (Items::channelCountItems ("ADD INPUT GROUP:", false, 0).items.size(), 1);
}

TEST (ChannelChooserItems, PeerLayoutRowsFromTheStripOnAndTheRestoreRow)
{
    // Channel 3 of 4, layout changed here: Mono and the restore row, nothing chosen.
    auto last = Items::peerLayoutItems (1, true, -1);
    EXPECT_EQ (namesOf (last), juce::StringArray ({ "CHANGE CHANNEL LAYOUT:", "Mono", "<Restore Original Layout>" }));
    EXPECT_EQ (flagsOf (last), "d||");
    auto* cmd = dynamic_cast<CmdListItemData*> (last.items[2].userData.get());
    ASSERT_NE (cmd, nullptr);
    EXPECT_EQ (cmd->cmd, 1);
    EXPECT_EQ (last.selected, -1);

    // Channel 0 of 4, first of a stereo group, as the peer sent it.
    auto first = Items::peerLayoutItems (4, false, 2);
    EXPECT_EQ (namesOf (first), juce::StringArray ({ "CHANGE CHANNEL LAYOUT:", "Mono", "Stereo", "3 channel", "4 channel" }));
    EXPECT_EQ (first.selected, 2);
}

TEST (ChannelChooserItems, ChannelNamesFromTheBusesOrTheDevice)
{
    TempHome home;
    auto plugin = makeEngine (Deliverable::plugin, home.supportDir());
    const auto outputs = Items::channelNames (*plugin, false, nullptr, true);
    ASSERT_GE (outputs.size(), 2);
    EXPECT_EQ (outputs[0], "Mix Out 1");
    EXPECT_EQ (outputs[1], "Mix Out 2");
    EXPECT_EQ (outputs.size(), plugin->getTotalNumOutputChannels());
    EXPECT_EQ (Items::channelNames (*plugin, false, nullptr, false)[1], "Main In 2");

    // In the application with a device manager that has no device: no names at all.
    juce::AudioDeviceManager manager;
    EXPECT_TRUE (Items::channelNames (*plugin, true, &manager, true).isEmpty());

    // With a device: the names of its active channels, in order.
    manager.addAudioDeviceType (std::make_unique<NamedChannelsType>());
    manager.setCurrentAudioDeviceType ("named", true);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    auto app = makeEngine (Deliverable::application, home.supportDir());
    EXPECT_EQ (Items::channelNames (*app, true, &manager, true), juce::StringArray ({ "Out 1", "Out 2" }));
    EXPECT_EQ (Items::channelNames (*app, true, &manager, false), juce::StringArray ({ "Mic", "Spare" }));
    EXPECT_EQ (Items::destinationItems (2, 1, 1, 0, 1, Items::channelNames (*app, true, &manager, true)).items[3].name,
               "[1-2] Out 1 - Out 2");

    // The plug-in keeps its bus names whatever device manager it is handed.
    EXPECT_EQ (Items::channelNames (*plugin, false, &manager, true)[0], "Mix Out 1");
}

} // namespace
