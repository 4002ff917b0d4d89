// The strips' choosers as the user meets them: their rows, the row shown as chosen, and what a
// choice does in the engine (adding, clearing, removing and re-laying-out groups, routing them,
// re-dividing a peer's channels), the focus going back to the button, the monitoring-delay
// toggle, and a choice that comes after the view has gone.
#include "ChannelGroupsViewLayoutMessages.h"
#include "SoundboardChannelProcessor.h"
#include "ChannelGroupsViewTestSupport.h"
#include "FakeAudioDevice.h"
#include "message_pump.h"
#include "x11_input.h"

#include <gtest/gtest.h>

using namespace strips_test;

namespace {

// Depth-first walk that tests the root itself and appends a parent before its children, so the
// back of the list is the chooser visited last.
void findChoosers (juce::Component& root, std::vector<GenericItemChooser*>& found)
{
    if (auto* c = dynamic_cast<GenericItemChooser*> (&root))
        found.push_back (c);
    for (auto* child : root.getChildren())
        findChoosers (*child, found);
}

/** The chooser open in the view or on the desktop (the last one when several are). */
GenericItemChooser* openChooser (juce::Component& view)
{
    // The view is searched before the desktop, so a chooser in a window of its own wins over one
    // inside the view. When the view is itself a desktop component its choosers are found twice,
    // which does no harm because just the back of the list is used.
    std::vector<GenericItemChooser*> found;
    findChoosers (view, found);
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        findChoosers (*juce::Desktop::getInstance().getComponent (i), found);
    // Null means that no chooser is open. The wait loops below rely on this to see that a box has
    // closed.
    return found.empty() ? nullptr : found.back();
}

juce::StringArray rowsOf (GenericItemChooser& chooser)
{
    // The title is an item like the others, so an index into this list is also the row number that
    // choose() takes.
    juce::StringArray rows;
    for (const auto& item : chooser.getItems())
        rows.add (item.name);
    return rows;
}

} // namespace

namespace juce {
// GoogleTest finds this by argument-dependent lookup, which is why it sits in the juce namespace.
// A failed comparison of rows then prints them as text joined with bars.
inline void PrintTo (const StringArray& rows, std::ostream* os) { *os << rows.joinIntoString (" | "); }
} // namespace juce

namespace {

/** Chooses the row as Return on it does, then lets the box close. */
void choose (GenericItemChooser& chooser, int row)
{
    // Rows count from 0 and include the title, so in a menu with a title the first real choice is
    // row 1.
    chooser.returnKeyPressed (row);
    // The condition never holds, so the message loop runs for the full 30 ms. The chooser may be
    // deleted in that time: callers must not dereference their pointer afterwards.
    pumpUntil ([] { return false; }, 30);
}

/** Closes every open chooser without a choice. */
void dismissAll (juce::Component& view)
{
    // Closes one box per pass and searches again each time, since closing one chooser can bring
    // another to the back of the list.
    while (auto* chooser = openChooser (view))
    {
        // The chooser is the content of the call-out box, so the box around it is what has to be
        // dismissed.
        if (auto* box = chooser->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
        // The box goes away through the message loop, not inside dismiss(). The pointer is just
        // compared here, so it does not matter that the chooser may already be deleted.
        pumpUntil ([&] { return openChooser (view) != chooser; }, 1000);
    }
}

std::pair<int, int> inputRange (P& p, int g)
{
    // Both values start at -1, so a getter that leaves them untouched shows up as (-1, -1) and not
    // as a plausible range.
    int s = -1, c = -1;
    p.getInputGroupChannelStartAndCount (g, s, c);
    return { s, c };
}

std::pair<int, int> monitorDest (P& p, int g)
{
    int s = -1, c = -1;
    p.getInputGroupMonitorDestStartAndCount (g, s, c);
    return { s, c };
}

// Members are destroyed in reverse order, so the view goes before the engine it was built on, and
// the engine before the temporary home. Keep this order when adding members.
struct ChannelGroupsMenus : ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> p;
    std::unique_ptr<ChannelGroupsView> view;

    // Each group is a pair of first channel, counted from 0, and channel count: { 2, 2 } is a
    // stereo group on the third and fourth inputs. The groups are set before the view is built so
    // that the first rebuild already makes their strips.
    void make (int inputs, int outputs, const std::vector<std::pair<int, int>>& groups)
    {
        // This assignment destroys any earlier engine, so a test that calls make() twice has to
        // reset the view first.
        p = engineWithChannels (inputs, outputs);
        setInputGroups (*p, groups);
        view = std::make_unique<ChannelGroupsView> (*p, false);
        view->setBounds (0, 0, 900, 600);
        view->rebuildChannelViews (false);
        showFocused();
    }

    /** The view in a focused window of its own: the framework's call-out boxes close
        themselves while the process is not in the foreground, which on a slow run (a
        sanitizer build) can take a chooser away before the test has chosen from it. */
    void showFocused()
    {
        // The ASSERT macros return from the enclosing function, so helpers that use them must
        // return void.
        ASSERT_TRUE (x11_input::showAndFocus (*view));
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    // Runs even when a fatal assertion has ended the test early, so choosers left open by a failed
    // test are closed here. The view is null in tests that have already taken it down.
    void TearDown() override
    {
        if (view != nullptr)
            dismissAll (*view);
        view.reset();
    }
};

//==============================================================================
// Adding and clearing groups

TEST_F (ChannelGroupsMenus, AddingAStereoGroupToAnEmptyMixer)
{
    // This test builds its own engine instead of calling make(), because it needs a peer with a
    // real socket on which the layout messages can be counted.
    p = makePrepared (48000.0, 128);
    engine_net::RawUdp peerSocket;
    p->doAddRemotePeerIfNecessary (p->findOrAddEndpoint ("127.0.0.1", peerSocket.port), 0, "bob", "g");
    p->setInputGroupCount (0);
    view = std::make_unique<ChannelGroupsView> (*p, false);
    view->setBounds (0, 0, 900, 600);
    view->rebuildChannelViews (false);
    showFocused();
    ASSERT_GE (p->getTotalNumInputChannels(), 2);
    // The result is dropped on purpose: the call empties the socket, so the count at the end
    // covers just what the choice sends.
    layoutMessagesArriving (peerSocket, 300);   // whatever meeting the peer sent

    view->addGroupPressed();
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (rowsOf (*chooser)[0], "ADD INPUT GROUP:");
    EXPECT_EQ (rowsOf (*chooser)[1], "Mono");
    EXPECT_EQ (rowsOf (*chooser)[2], "Stereo");
    choose (*chooser, 2);

    EXPECT_EQ (p->getInputGroupCount(), 1);
    EXPECT_EQ (inputRange (*p, 0), std::make_pair (0, 2));
    EXPECT_EQ (monitorDest (*p, 0), std::make_pair (0, 2));
    EXPECT_EQ (p->getInputGroupName (0), "");
    EXPECT_EQ (view->channelViews.size(), 2);
    // The wait runs its full 600 ms even after a message has come, so a second, superfluous one
    // would be counted too.
    EXPECT_EQ (layoutMessagesArriving (peerSocket, 600), 1);
}

TEST_F (ChannelGroupsMenus, AddedGroupStartsAfterTheLastButFitsTheInputs)
{
    make (2, 2, { { 0, 1 } });
    view->addGroupPressed();
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (rowsOf (*chooser), juce::StringArray ({ "ADD INPUT GROUP:", "Mono", "Stereo" }));
    choose (*chooser, 2);
    EXPECT_EQ (p->getInputGroupCount(), 2);
    EXPECT_EQ (inputRange (*p, 1), std::make_pair (0, 2)) << "min(1, 2 - 2): overlapping the first";

    view->addGroupPressed();
    choose (*openChooser (*view), 1);
    // The last group is now (0, 2), so the next start would be 0 + 2 = 2, but a mono group on two
    // inputs can start no later than 2 - 1 = 1. The smaller value, 1, is taken.
    EXPECT_EQ (inputRange (*p, 2), std::make_pair (1, 1));
    EXPECT_EQ (monitorDest (*p, 2), std::make_pair (0, 2)) << "a mono group still monitors on two outputs";
}

TEST_F (ChannelGroupsMenus, AddingTo63GroupsKeeps63)
{
    // Sixty-three identical mono groups on channel 0: groups may share channels, so two inputs are
    // enough for them.
    std::vector<std::pair<int, int>> groups (63, { 0, 1 });
    make (2, 2, groups);
    // Checked before the choice, because if the setup had stopped at 62, a successful add would
    // also end at 63 and the test would pass for the wrong reason.
    ASSERT_EQ (p->getInputGroupCount(), 63);
    view->addGroupPressed();
    choose (*openChooser (*view), 1);
    EXPECT_EQ (p->getInputGroupCount(), 63);
}

TEST_F (ChannelGroupsMenus, WithoutInputsAddListsOnlyTheTitle)
{
    make (0, 2, {});
    view->addGroupPressed();
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (rowsOf (*chooser), juce::StringArray ({ "ADD INPUT GROUP:" }));
    // Row 0 is the title, which stands for no width, so choosing it must add nothing.
    choose (*chooser, 0);
    EXPECT_EQ (p->getInputGroupCount(), 0);
}

TEST_F (ChannelGroupsMenus, ClearDismissedChangesNothingAndChosenRemovesAll)
{
    make (4, 2, { { 0, 1 }, { 1, 1 }, { 2, 2 } });
    view->clearGroupsPressed();
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    // This chooser has no title: its one row is the action itself, which is why row 0 is chosen
    // below.
    EXPECT_EQ (rowsOf (*chooser), juce::StringArray ({ "Confirm Remove of All Inputs" }));
    dismissAll (*view);
    EXPECT_EQ (p->getInputGroupCount(), 3);

    view->clearGroupsPressed();
    choose (*openChooser (*view), 0);
    EXPECT_EQ (p->getInputGroupCount(), 0);
    EXPECT_TRUE (view->channelViews.isEmpty());
}

//==============================================================================
// The input source menu and the group's width

TEST_F (ChannelGroupsMenus, InputMenuOfAStereoGroupOnEightInputs)
{
    make (8, 2, { { 2, 2 } });
    view->inputButtonPressed (view->channelViews[0]->inputButton.get(), 0);
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    const auto rows = rowsOf (*chooser);
    // Ten rows are the title, seven pairs (a stereo group on eight inputs can start at channels 0
    // to 6) and the two commands at the end.
    ASSERT_EQ (rows.size(), 10);
    EXPECT_EQ (rows[0], "SELECT INPUTS:");
    EXPECT_EQ (rows[1], "[1-2] Main In 1 - Main In 2");
    EXPECT_EQ (rows[7], "[7-8] Main In 7 - Main In 8");
    // The row is the start channel plus one, because of the title: start 2 gives row 3, and row 5
    // chosen below gives start 4.
    EXPECT_EQ (chooser->getCurrentRow(), 3);

    choose (*chooser, 5);
    EXPECT_EQ (inputRange (*p, 0), std::make_pair (4, 2));
}

TEST_F (ChannelGroupsMenus, RemoveMovesTheLaterGroupsDownAndSendsTheLayout)
{
    p = makePrepared (48000.0, 128);
    engine_net::RawUdp peerSocket;
    p->doAddRemotePeerIfNecessary (p->findOrAddEndpoint ("127.0.0.1", peerSocket.port), 0, "bob", "g");
    // Four groups make five strips, one for each channel: strips 0 and 1 belong to groups 0 and 1,
    // strips 2 and 3 to group 2, and strip 4 to group 3. The names on the last two groups show
    // whether they move along with their ranges.
    setInputGroups (*p, { { 0, 1 }, { 1, 1 }, { 0, 2 }, { 1, 1 } });
    p->setInputGroupName (2, "Keys");
    p->setInputGroupName (3, "Bass");
    view = std::make_unique<ChannelGroupsView> (*p, false);
    view->setBounds (0, 0, 900, 600);
    view->rebuildChannelViews (false);
    showFocused();
    layoutMessagesArriving (peerSocket, 300);

    // Strips are indexed by channel and not by group. The two indexes agree here because the
    // groups up to this one are mono.
    ASSERT_EQ (view->channelViews[1]->groupIndex, 1);
    view->inputButtonPressed (view->channelViews[1]->inputButton.get(), 1);
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    ASSERT_EQ (rowsOf (*chooser).strings.getLast(), "REMOVE");
    // REMOVE is the last row, so its number is taken from the item count and does not depend on
    // how many inputs are listed.
    choose (*chooser, chooser->getItems().size() - 1);

    EXPECT_EQ (p->getInputGroupCount(), 3);
    EXPECT_EQ (p->getInputGroupName (1), "Keys");
    EXPECT_EQ (inputRange (*p, 1), std::make_pair (0, 2));
    EXPECT_EQ (p->getInputGroupName (2), "Bass");
    EXPECT_EQ (layoutMessagesArriving (peerSocket, 600), 1);
}

TEST_F (ChannelGroupsMenus, ChangeLayoutOpensTheWidthChooserWhichKeepsTheFirstChannel)
{
    make (1, 2, { { 0, 1 } });
    auto* button = view->channelViews[0]->inputButton.get();
    view->inputButtonPressed (button, 0);
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (rowsOf (*chooser), juce::StringArray ({ "SELECT INPUT:", "[1] Main In 1", "CHANGE LAYOUT...", "REMOVE" }));
    choose (*chooser, 2);

    // The second chooser opens later, from the message loop, while the first may still be closing.
    // Comparing with the old pointer keeps the first from being taken for the second.
    pumpUntil ([&] { return openChooser (*view) != nullptr && openChooser (*view) != chooser; }, 5000);
    auto* widths = openChooser (*view);
    ASSERT_NE (widths, nullptr);
    EXPECT_EQ (rowsOf (*widths), juce::StringArray ({ "CHANGE CHANNEL LAYOUT:", "Mono" }));
    EXPECT_EQ (widths->getCurrentRow(), -1);
    dismissAll (*view);

    // A stereo group on a bigger device made one channel wide.
    view.reset();
    // The view was reset just before because make() replaces the engine that the old view refers
    // to.
    make (4, 2, { { 2, 2 } });
    view->showChangeGroupChannels (0, view->channelViews[0]->inputButton.get());
    choose (*openChooser (*view), 1);
    // The width changes from 2 to 1 while the start stays at 2, and the group's two strips become
    // one.
    EXPECT_EQ (inputRange (*p, 0), std::make_pair (2, 1));
    EXPECT_EQ (view->channelViews.size(), 1);
}

//==============================================================================
// Destinations

TEST_F (ChannelGroupsMenus, DestinationRowsCarryBusNamesAndAChoiceRoutesTheGroup)
{
    make (2, 2, { { 0, 1 } });
    // Output 1 alone is the second mono row, so the chooser should open on row 2: the title, then
    // [1], then [2].
    p->setInputGroupMonitorDestStartAndCount (0, 1, 1);
    auto* button = view->channelViews[0]->destButton.get();
    view->showDestSelectionMenu (button, 0);
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (rowsOf (*chooser),
               juce::StringArray ({ "SELECT MONITOR OUT:", "[1] Mix Out 1", "[2] Mix Out 2", "[1-2] Mix Out 1 - Mix Out 2" }));
    // The separators mark the first row of each block: the single outputs begin at row 1 and the
    // pairs at row 3.
    EXPECT_TRUE (chooser->getItems()[1].separator);
    EXPECT_TRUE (chooser->getItems()[3].separator);
    EXPECT_EQ (chooser->getCurrentRow(), 2);

    choose (*chooser, 3);
    EXPECT_EQ (monitorDest (*p, 0), std::make_pair (0, 2));

    // A group index of -1 stands for the metronome, whose strip uses the same menu but routes
    // through its own setter.
    view->showDestSelectionMenu (view->metChannelView->destButton.get(), -1);
    auto* metronome = openChooser (*view);
    ASSERT_NE (metronome, nullptr);
    EXPECT_EQ (metronome->getItems().size(), 4);
    // Row 2 is the second output alone, which is start 1 and count 1.
    choose (*metronome, 2);
    int s = -1, c = -1;
    p->getMetronomeMonitorDestStartAndCount (s, c);
    EXPECT_EQ (std::make_pair (s, c), std::make_pair (1, 1));
}

/** A device whose two outputs are named Out 1 and Out 2. */
struct TwoOutDevice : FakeAudioDevice
{
    TwoOutDevice() : FakeAudioDevice (256, 2, 2) {}
    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
};

// The least a device type needs to offer one card to the device manager, so that the test does not
// depend on the machine's sound hardware.
struct TwoOutType : juce::AudioIODeviceType
{
    TwoOutType() : AudioIODeviceType ("two-out") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "two-out card" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the returned device, as JUCE's createDevice contract has it. Both names are
    // ignored because there is just one device.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new TwoOutDevice(); }
};

TEST_F (ChannelGroupsMenus, InTheApplicationTheDestinationRowsNameTheDevicesOutputs)
{
    p = makeEngine (Deliverable::application, home.supportDir());
    ASSERT_EQ (p->getTotalNumOutputChannels(), 2);
    setInputGroups (*p, { { 0, 1 } });
    // Local to the test body, so it is destroyed before TearDown runs. The view's hook refers to
    // it, which is why the view is reset at the end of the test.
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<TwoOutType>());
    // The type is selected by name, so it must already have been added, and the text must match
    // the one TwoOutType gives its base class.
    devices.setCurrentAudioDeviceType ("two-out", true);
    view = std::make_unique<ChannelGroupsView> (*p, false);
    view->deviceManagerHook = [&devices] { return &devices; };
    view->setBounds (0, 0, 900, 600);
    view->rebuildChannelViews (false);
    showFocused();

    view->showDestSelectionMenu (view->channelViews[0]->destButton.get(), 0);
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    // The names come from the device here, where the engine in the test before showed its bus
    // names, Mix Out 1 and Mix Out 2.
    EXPECT_EQ (rowsOf (*chooser), juce::StringArray ({ "SELECT MONITOR OUT:", "[1] Out 1", "[2] Out 2", "[1-2] Out 1 - Out 2" }));
    dismissAll (*view);
    view.reset();
}

TEST_F (ChannelGroupsMenus, FocusGoesBackToTheButtonAfterAChoice)
{
    make (2, 2, { { 0, 1 } });
    view->addToDesktop (0);
    view->setVisible (true);
    auto* button = view->channelViews[0]->destButton.get();
    // Without this the button might not accept the keyboard focus, and the wait below could not
    // tell that from focus that was not handed back.
    button->setWantsKeyboardFocus (true);

    view->showDestSelectionMenu (button, 0);
    choose (*openChooser (*view), 1);
    // Focus comes back through the message loop after the box has closed, so it is polled for and
    // not checked at once.
    EXPECT_TRUE (pumpUntil ([&] { return button->hasKeyboardFocus (false); }, 2000));
}

TEST_F (ChannelGroupsMenus, AChoiceAfterTheViewWentDoesNothing)
{
    make (2, 2, { { 0, 1 } });
    // The starting route is (0, 2) so that it differs from what row 1 would set, output 1 alone.
    // An unchanged route at the end then shows that the late choice did nothing.
    p->setInputGroupMonitorDestStartAndCount (0, 0, 2);
    view->showDestSelectionMenu (view->channelViews[0]->destButton.get(), 0);
    auto* chooser = openChooser (*view);
    ASSERT_NE (chooser, nullptr);
    // The callback and the items are copied while the chooser is alive, because both belong to it
    // and it goes with its box.
    auto callback = chooser->onSelected;
    const auto items = chooser->getItems();
    GenericItemChooser stale (items, 0);   // the rows, in a chooser of the test's own

    dismissAll (*view);
    view.reset();
    // Called after the view is destroyed, as a choice still under way would be. The callback has
    // to notice by itself that the view is gone.
    callback (&stale, 1);
    pumpUntil ([] { return false; }, 200);   // and the focus return that would follow
    EXPECT_EQ (monitorDest (*p, 0), std::make_pair (0, 2));
}

//==============================================================================
// A peer's channel layout

struct ChannelGroupsPeerLayout : ChannelGroupsMenus
{
    // The index that addPeer returned. The engine calls and the view's peer mode use this same
    // value.
    int peer = 0;

    void makePeer (int channels, const std::vector<std::pair<int, int>>& groups)
    {
        p = engineWithChannels (2, 2);
        peer = addPeer (*p, 41601, "ann", channels, groups);
        // The peer is expanded because the channel strips of a collapsed one are not laid out, and
        // these tests open their choosers from those strips.
        p->setRemotePeerViewExpanded (peer, true);
        view = std::make_unique<ChannelGroupsView> (*p, true);
        view->setPeerMode (true, peer);
        view->setBounds (0, 0, 900, 600);
        view->rebuildChannelViews (false);
        // One strip for each channel, however the channels are grouped, so a strip index in these
        // tests is also a channel index.
        ASSERT_EQ (view->channelViews.size(), channels);
        ASSERT_TRUE (x11_input::showAndFocus (*view));
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    // Writes each group as (start,count) in index order, so one comparison checks the number of
    // groups, their order and their ranges.
    juce::String groupsText()
    {
        juce::String text;
        for (int g = 0; g < p->getRemotePeerChannelGroupCount (peer); ++g)
        {
            int s = 0, c = 0;
            p->getRemotePeerChannelGroupStartAndCount (peer, g, s, c);
            text << "(" << s << "," << c << ")";
        }
        return text;
    }

    // Opens the layout chooser from the given channel's strip and returns it, or null if none
    // opened. Close the previous one first, or the search may find that instead.
    GenericItemChooser* openFor (int strip)
    {
        view->showChangePeerChannelsLayout (strip, view->channelViews[strip]->inputButton.get());
        return openChooser (*view);
    }
};

TEST_F (ChannelGroupsPeerLayout, RowsFromTheStripOnWithTheRestoreRowOnlyWhenChanged)
{
    makePeer (4, { { 0, 2 }, { 2, 1 }, { 3, 1 } });

    auto* last = openFor (3);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (rowsOf (*last), juce::StringArray ({ "CHANGE CHANNEL LAYOUT:", "Mono" }));
    dismissAll (*view);

    auto* first = openFor (0);
    ASSERT_NE (first, nullptr);
    // The widths offered are the channels left from the strip to the end: four from channel 0, and
    // one from channel 3 above. The row number equals the width, so the stereo group is shown on
    // row 2.
    EXPECT_EQ (rowsOf (*first), juce::StringArray ({ "CHANGE CHANNEL LAYOUT:", "Mono", "Stereo", "3 channel", "4 channel" }));
    EXPECT_EQ (first->getCurrentRow(), 2);
    dismissAll (*view);

    auto* inside = openFor (1);   // second channel of the stereo group: nothing chosen
    ASSERT_NE (inside, nullptr);
    EXPECT_EQ (inside->getCurrentRow(), -1);
    dismissAll (*view);

    // The groups themselves stay as they were: the restore row depends on this flag and not on a
    // comparison with the original layout.
    p->setRemotePeerModifiedChanGroups (peer, true);
    auto* changed = openFor (3);
    ASSERT_NE (changed, nullptr);
    EXPECT_EQ (rowsOf (*changed), juce::StringArray ({ "CHANGE CHANNEL LAYOUT:", "Mono", "<Restore Original Layout>" }));
}

TEST_F (ChannelGroupsPeerLayout, AWidthChoiceReDividesThePeersGroupsInTheEngine)
{
    makePeer (4, { { 0, 2 }, { 2, 1 }, { 3, 1 } });
    p->setRemotePeerChannelGroupName (peer, 2, "Bass");
    p->setRemotePeerModifiedChanGroups (peer, false);

    // Channel 1 lies inside (0,2), so that group is cut back to (0,1). The new pair (1,2) takes in
    // channel 2 and replaces the group (2,1), while (3,1) stays.
    choose (*openFor (1), 2);   // Stereo on channel 1
    EXPECT_EQ (groupsText(), "(0,1)(1,2)(3,1)");
    EXPECT_EQ (p->getRemotePeerChannelGroupName (peer, 2), "Bass") << "the last group moved with its name";
    EXPECT_TRUE (p->getRemotePeerModifiedChanGroups (peer));
    EXPECT_EQ (view->channelViews[2]->groupIndex, 1) << "the strips were rebuilt";

    // Narrowing (1,2) to one channel leaves channel 2 without a group, so it gets one of its own
    // and no channel is dropped.
    choose (*openFor (1), 1);   // Mono on channel 1
    EXPECT_EQ (groupsText(), "(0,1)(1,1)(2,1)(3,1)");

    // Cleared first, so that the flag found set afterwards can come from this choice alone.
    p->setRemotePeerModifiedChanGroups (peer, false);
    choose (*openFor (0), 1);   // Mono on a mono group: nothing moves, but the layout counts as changed
    EXPECT_EQ (groupsText(), "(0,1)(1,1)(2,1)(3,1)");
    EXPECT_TRUE (p->getRemotePeerModifiedChanGroups (peer));

    choose (*openFor (0), 4);   // all four channels in one group
    EXPECT_EQ (groupsText(), "(0,4)");
}

TEST_F (ChannelGroupsPeerLayout, TheRestoreRowBringsBackThePeersOwnGroups)
{
    makePeer (4, { { 0, 2 }, { 2, 2 } });
    // Sets the original layout straight in the peer's record, apart from the current groups. The
    // name Drums is given just here, so finding it after the restore shows that the values came
    // from the original layout.
    TA::withPeer (*p, peer, [] (P::RemotePeer& r) {   // the layout the peer sent
        r.numOrigChanGroups = 2;
        r.origChanGroupParams[0].channelStartIndex = 0;
        r.origChanGroupParams[0].numChannels = 2;
        r.origChanGroupParams[1].channelStartIndex = 2;
        r.origChanGroupParams[1].numChannels = 2;
        r.origChanGroupParams[1].name = "Drums";
    });

    choose (*openFor (0), 1);   // Mono on channel 0
    // Splitting the first pair moves the second group from index 1 to index 2, so the restore has
    // to undo both the ranges and the indexes.
    EXPECT_EQ (groupsText(), "(0,1)(1,1)(2,2)");
    ASSERT_TRUE (p->getRemotePeerModifiedChanGroups (peer));

    auto* chooser = openFor (0);
    ASSERT_NE (chooser, nullptr);
    ASSERT_EQ (rowsOf (*chooser).strings.getLast(), "<Restore Original Layout>");
    choose (*chooser, chooser->getItems().size() - 1);
    EXPECT_EQ (groupsText(), "(0,2)(2,2)");
    EXPECT_EQ (p->getRemotePeerChannelGroupName (peer, 1), "Drums");
    EXPECT_FALSE (p->getRemotePeerModifiedChanGroups (peer));
    // Channel 1 was in group 1 after the split, so a 0 here means that the strips follow the
    // restored groups.
    EXPECT_EQ (view->channelViews[1]->groupIndex, 0) << "the strips were made again";
}

//==============================================================================
// Monitoring delay on and off everywhere

TEST_F (ChannelGroupsMenus, MonitorDelayToggleSwitchesEveryPathAndKeepsTheTimes)
{
    make (2, 2, { { 0, 1 }, { 1, 1 } });
    auto* soundboard = p->getSoundboardChannelProcessor();
    ASSERT_NE (soundboard, nullptr);

    auto params = [] (bool on, float ms) {
        TeskAudio::DelayParams d;
        d.enabled = on;
        d.delayTimeMs = ms;
        return d;
    };
    p->setMetronomeMonitorDelayParams (params (false, 12.0f));
    p->setFilePlaybackMonitorDelayParams (params (false, 20.0f));
    // A mixed start: one path on and four off. The times all differ, so a value written to the
    // wrong path would show in the text.
    soundboard->setMonitorDelayParams (params (true, 35.0f));   // only the soundboard's is on
    p->setInputGroupMonitorDelayParams (0, params (false, 50.0f));
    p->setInputGroupMonitorDelayParams (1, params (false, 75.0f));

    auto states = [&] {
        TeskAudio::DelayParams met, file, g0, g1;
        p->getMetronomeMonitorDelayParams (met);
        p->getFilePlaybackMonitorDelayParams (file);
        const TeskAudio::DelayParams board = soundboard->getMonitorDelayParams();
        p->getInputGroupMonitorDelayParams (0, g0);
        p->getInputGroupMonitorDelayParams (1, g1);
        juce::String s;
        // The list type is spelled out because board is const and the others are not, so the
        // pointers differ in type and the element type could not be deduced from the braces.
        for (const TeskAudio::DelayParams* d : std::initializer_list<const TeskAudio::DelayParams*> { &met, &file, &board, &g0, &g1 })
            s << (d->enabled ? "on " : "off ") << d->delayTimeMs.load() << "; ";
        return s;
    };

    // One path being on is enough for the toggle to switch everything off.
    view->toggleAllMonitorDelay();
    EXPECT_EQ (states(), "off 12; off 20; off 35; off 50; off 75; ");
    // With every path off, the toggle switches all five on, including the four that were off at
    // the start. Two toggles therefore do not bring back the earlier mix, while the times stay as
    // they were.
    view->toggleAllMonitorDelay();
    EXPECT_EQ (states(), "on 12; on 20; on 35; on 50; on 75; ");
    view->toggleAllMonitorDelay();
    EXPECT_EQ (states(), "off 12; off 20; off 35; off 50; off 75; ");
}

} // namespace
