// VelorinAudioProcessor: the input rows (insert, move, remove, reset and their accessors), the
// monitoring delay of a group, and the metronome and file-playback strips.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using Access = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;

namespace
{
// Passes unchanged through a limit built on comparisons, because every ordered comparison with it
// is false. The setters therefore have to refuse it by a test of its own.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
// A range limit alone would turn this into the end of the range, such as a gain of 16. The tests
// expect the old value to stay instead.
constexpr float infinity = std::numeric_limits<float>::infinity();

/** An engine whose main output bus has the given channel count, prepared at 48000 / 256. */
std::unique_ptr<P> makeWithOutputs (int outs, Deliverable deliverable = Deliverable::application)
{
    // The layout is changed before preparation, so the engine is prepared with the new channel
    // count. The checks here are EXPECT, as the ASSERT macros of googletest need a function that
    // returns void.
    auto p = makeEngine (deliverable);
    auto layout = p->getBusesLayout();
    // The first argument false selects the outputs and 0 the main bus. The call returns a
    // reference into the local layout, which takes effect when setBusesLayout accepts it.
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::canonicalChannelSet (outs);
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (48000.0, 256);
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), outs);
    return p;
}

// Gives the live row by reference, so tests can read and write its fields without going through
// the setters and their limits.
TeskAudio::ChannelGroup& row (P& p, int i) { return Access::inputGroup (p, i); }

/** Every slot gets settings that tell it apart: name "row i", inputs i*2 .. i*2+1 (one channel
    for odd rows), gain, monitor destination and a compressor threshold of its own. */
void markRows (P& p)
{
    // Marks the unused slots as well as the rows in use, because insert and remove shift the whole
    // table and the tests compare it to its end.
    for (int i = 0; i < P::maxInputGroups; ++i)
    {
        auto& params = row (p, i).params;
        params.name = "row " + juce::String (i);
        // The starts wrap at 64, so row 32 begins at input 0 again and row 40 at 80 % 64 = 16.
        // Name, gain and threshold are what stay unique over the table.
        params.channelStartIndex = (i * 2) % 64;
        params.numChannels = i % 2 == 0 ? 2 : 1;
        // Runs from 0.01 for row 0 to 0.64 for row 63, inside the 0 to 16 range that the gain
        // setter keeps.
        params.gain = 0.01f * (float) (i + 1);
        params.monDestStart = i % 8;
        params.monDestChannels = 1 + i % 2;
        params.compressorParams.thresholdDb = -(float) i;
    }
}

// Plain copies of five commit flags of a group. The retune mark monitorDelayChanged is left out,
// and the delay tests read it directly.
struct Flags { bool compressor, expander, eq, limiter, monitorDelay; };

// Loads the flags one after another without clearing them, so a test can look at the same row
// repeatedly.
Flags flagsOf (TeskAudio::ChannelGroup& g)
{
    // The values fill Flags by position, so this order has to follow the order of its members.
    return { g.compressorParamsChanged.load(), g.expanderParamsChanged.load(), g.eqParamsChanged.load(),
             g.limiterParamsChanged.load(), g.monitorDelayParamsChanged.load() };
}

// Not the opposite of noFlags: a row with some flags raised and others clear fails both. A false
// result proves just that at least one flag is clear.
bool allFlags (TeskAudio::ChannelGroup& g)
{
    const auto f = flagsOf (g);
    return f.compressor && f.expander && f.eq && f.limiter && f.monitorDelay;
}

// The strict check for an untouched row: a single raised flag makes it false.
bool noFlags (TeskAudio::ChannelGroup& g)
{
    const auto f = flagsOf (g);
    return ! (f.compressor || f.expander || f.eq || f.limiter || f.monitorDelay);
}

/** Clears what preparation and marking left, as the audio thread's commits would. */
void clearFlags (P& p)
{
    // Covers all slots, since the shifting operations raise flags far beyond the rows in use and a
    // leftover flag would look like the work of the call under test.
    for (int i = 0; i < P::maxInputGroups; ++i)
    {
        auto& g = row (p, i);
        g.compressorParamsChanged = false;
        g.expanderParamsChanged = false;
        g.eqParamsChanged = false;
        g.limiterParamsChanged = false;
        g.monitorDelayParamsChanged = false;
        // Not part of Flags, but cleared too, so that a later reading shows a retune made after
        // this point.
        g.monitorDelayChanged = false;
    }
}

/** A row's persisted settings plus its solo flag, to compare rows. */
juce::String snapshotOf (const TeskAudio::ChannelGroupParams& params)
{
    // Text makes rows easy to compare and to print on failure. It holds settings alone: commit
    // flags and the delay's derived samples, channels and active state lie outside it and need
    // checks of their own.
    return params.getValueTree().toXmlString() + (params.soloed ? "S" : "-");
}

// Copies every slot as text before an operation, so the index in the result is the old row number.
// Tests then compare slot i with before[i], before[i - 1] or before[i + 1] to follow a shift.
std::vector<juce::String> snapshotRows (P& p)
{
    std::vector<juce::String> rows;
    for (int i = 0; i < P::maxInputGroups; ++i)
        rows.push_back (snapshotOf (row (p, i).params));
    return rows;
}

// Takes the two groups of both strips in the order metronome 0, file 0, metronome 1, file 1. The
// result is meant for comparison with another result of this function.
std::vector<juce::String> snapshotStrips (P& p)
{
    std::vector<juce::String> strips;
    for (int i = 0; i < 2; ++i)
    {
        strips.push_back (snapshotOf (Access::metronomeGroup (p, i).params));
        strips.push_back (snapshotOf (Access::filePlaybackGroup (p, i).params));
    }
    return strips;
}

// Gives each test a fresh engine at 48000 Hz and 256 samples, with 64 recognisable rows and clear
// flags. Flags seen later therefore come from the test's own calls. At this rate one millisecond
// is 48 samples, which the delay figures rest on.
class InputGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Preparation comes first and clearing last: flags raised while preparing would otherwise
        // remain and break the noFlags checks.
        p = makePrepared (48000.0, 256);
        markRows (*p);
        clearFlags (*p);
    }

    // Declared before the engine, so it exists when SetUp makes the engine and is destroyed after
    // it, members being destroyed in reverse order.
    TempHome home;
    std::unique_ptr<P> p;
};
} // namespace

//==============================================================================
// The count of rows in use

TEST_F (InputGroups, CountIsLimitedToSixtyThreeRows)
{
    // The table has 64 slots but the count stops at 63, so 64 gives 63 like any larger number, and
    // negative numbers give 0. The extreme integers check that the limit does not overflow.
    struct Case { int set, expected; };
    for (const auto c : { Case { 70, 63 }, Case { -5, 0 }, Case { 63, 63 }, Case { 64, 63 }, Case { 0, 0 },
                          Case { 12, 12 }, Case { INT_MAX, 63 }, Case { INT_MIN, 0 } })
    {
        p->setInputGroupCount (c.set);
        EXPECT_EQ (p->getInputGroupCount(), c.expected) << "set " << c.set;
    }
}

//==============================================================================
// Insert

TEST_F (InputGroups, InsertShiftsTheRowsUpAndGivesTheSlotItsChannels)
{
    // The count of 8 does not bound the shift: rows far above it are expected to move as well.
    p->setInputGroupCount (8);
    const auto before = snapshotRows (*p);

    // Old rows 2 to 62 go to slots 3 to 63 and old row 63 falls off the end. Slot 2 then takes
    // inputs 6 to 8.
    ASSERT_TRUE (p->insertInputChannelGroup (2, 6, 3));

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (snapshotOf (row (*p, i).params), before[(size_t) i]) << i;
        // Rows below the insertion point must not be committed again, so equal settings are not
        // enough; their flags must be clear too.
        EXPECT_TRUE (noFlags (row (*p, i))) << i;
    }
    for (int i = 3; i < 64; ++i)
    {
        // Slot 3 holds old row 2, slot 63 old row 62. Copying upwards in ascending order would
        // instead spread one row over all later slots.
        EXPECT_EQ (snapshotOf (row (*p, i).params), before[(size_t) i - 1]) << i;
        // The effects of a shifted slot now belong to other settings, so all five flags must ask
        // for a new commit.
        EXPECT_TRUE (allFlags (row (*p, i))) << i;
    }

    // The slot keeps its name and settings apart from the channels and the destination.
    auto& slot = row (*p, 2).params;
    // Old row 2 is thus found twice, whole in slot 3 and with new channels here. Its gain is 0.01
    // * (2 + 1) = 0.03.
    EXPECT_EQ (slot.name, "row 2");
    EXPECT_FLOAT_EQ (slot.gain, 0.03f);
    EXPECT_EQ (slot.channelStartIndex, 6);
    EXPECT_EQ (slot.numChannels, 3);
    // Insert leaves the count alone; a caller that wants one more row in use has to set it
    // separately.
    EXPECT_EQ (p->getInputGroupCount(), 8);
}

TEST_F (InputGroups, InsertAtTheLastSlotOnlyRewritesThatSlot)
{
    const auto before = snapshotRows (*p);

    // Nothing lies above slot 63, so there is no row to shift and the other 63 slots must stay
    // both equal and unflagged.
    ASSERT_TRUE (p->insertInputChannelGroup (63, 10, 2));

    for (int i = 0; i < 63; ++i)
    {
        EXPECT_EQ (snapshotOf (row (*p, i).params), before[(size_t) i]) << i;
        EXPECT_TRUE (noFlags (row (*p, i))) << i;
    }
    EXPECT_EQ (row (*p, 63).params.name, "row 63");
    EXPECT_EQ (row (*p, 63).params.channelStartIndex, 10);
    EXPECT_EQ (row (*p, 63).params.numChannels, 2);
}

TEST_F (InputGroups, InsertOutsideTheSlotsIsRefused)
{
    p->setInputGroupCount (5);
    const auto before = snapshotRows (*p);

    // 64 is the first index past the table and -1 the last before it. The extreme integers would
    // expose index arithmetic that overflows before the range check.
    for (int group : { 64, 65, -1, INT_MAX, INT_MIN })
    {
        EXPECT_FALSE (p->insertInputChannelGroup (group, 0, 2)) << group;
        // Compared after each refused call, so a failure names the index that caused the change.
        EXPECT_EQ (snapshotRows (*p), before) << group;
        EXPECT_EQ (p->getInputGroupCount(), 5);
    }
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (noFlags (row (*p, i))) << i;
}

TEST_F (InputGroups, InsertLimitsTheChannelRange)
{
    // Start is limited to 0..63 and count to 1..64, independently of each other. Start 1 with 65
    // channels becomes 1 and 64, although that range ends past channel 64.
    struct Case { int start, count, expectedStart, expectedCount; };
    for (const auto c : { Case { 0, 0, 0, 1 }, Case { 3, -3, 3, 1 }, Case { 1, 65, 1, 64 },
                          Case { 2, 200, 2, 64 }, Case { -4, 2, 0, 2 }, Case { 90, 1, 63, 1 } })
    {
        // Using the last slot keeps the cases apart, as no other row is shifted from one case to
        // the next.
        ASSERT_TRUE (p->insertInputChannelGroup (63, c.start, c.count));
        // Both begin at -1, a value outside the limited ranges, so an output the getter failed to
        // write would show.
        int start = -1, count = -1;
        ASSERT_TRUE (p->getInputGroupChannelStartAndCount (63, start, count));
        EXPECT_EQ (start, c.expectedStart) << c.start << "/" << c.count;
        EXPECT_EQ (count, c.expectedCount) << c.start << "/" << c.count;
    }
}

TEST (InputGroupInsert, MonitorDestinationIsTheOutputPairAtOrBelowTheStart)
{
    TempHome home;
    // With two or more outputs, a start inside them is rounded down to an even number and given
    // two channels: start 5 of 8 gives 4 and 2. A start beyond them gives the last output and one
    // channel: start 4 of 3 outputs gives 2 and 1.
    struct Case { int outs, start, destStart, destCount; };
    const Case cases[] = {
        { 1, 0, 0, 1 }, { 1, 5, 0, 1 },   // one output: always that one
        { 2, 0, 0, 2 }, { 2, 1, 0, 2 },
        { 8, 5, 4, 2 }, { 8, 7, 6, 2 }, { 8, 0, 0, 2 },
        // Beyond the outputs: the last output, alone.
        { 2, 3, 1, 1 }, { 8, 30, 7, 1 }, { 3, 4, 2, 1 },
    };
    for (const auto& c : cases)
    {
        // The rule depends on the output count of the prepared engine, so each case builds its
        // own.
        auto p = makeWithOutputs (c.outs);
        // The row is one channel wide in each case, yet most destinations are pairs: the width
        // follows the outputs, not the row.
        ASSERT_TRUE (p->insertInputChannelGroup (1, c.start, 1));
        int start = -1, count = -1;
        ASSERT_TRUE (p->getInputGroupMonitorDestStartAndCount (1, start, count));
        EXPECT_EQ (start, c.destStart) << c.outs << " outputs, start " << c.start;
        EXPECT_EQ (count, c.destCount) << c.outs << " outputs, start " << c.start;
    }
}

//==============================================================================
// Move

TEST_F (InputGroups, MoveCarriesWholeRowsIntoTheGap)
{
    // The target is a gap counted before the row is taken out, so a forward move lands one slot
    // lower: 0 to 3 puts the row in slot 2. In order, entry i is the old row expected in slot i.
    struct Case { int from, to; std::vector<int> order; };
    const Case cases[] = {
        { 0, 3, { 1, 2, 0, 3 } },   // forward, before row 3
        { 0, 4, { 1, 2, 3, 0 } },   // to the end of the rows in use
        { 1, 3, { 0, 2, 1, 3 } },
        { 3, 0, { 3, 0, 1, 2 } },   // backward, to the front
        { 2, 1, { 0, 2, 1, 3 } },
    };
    for (const auto& c : cases)
    {
        // The previous case left the rows rearranged and flagged, so they are marked afresh before
        // the snapshot is taken.
        markRows (*p);
        clearFlags (*p);
        // With four rows in use, target 4 is the gap after the last of them, a valid place to drop
        // a row.
        p->setInputGroupCount (4);
        const auto before = snapshotRows (*p);

        // Commits reach from the lower of the two indices to the end of the table, even where
        // settings did not change: moving 2 to 1 also flags slots 3 to 63.
        p->moveInputChannelGroup (c.from, c.to);

        // The listed orders cover the four rows in use; the loop after this one checks flags over
        // all 64 slots.
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ (snapshotOf (row (*p, (int) i).params), before[(size_t) c.order[i]])
                << "move " << c.from << " to " << c.to << ", slot " << i;
        // Rows before the first one touched stay as they were; the rest commit again.
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (allFlags (row (*p, i)), i >= std::min (c.from, c.to))
                << "move " << c.from << " to " << c.to << ", slot " << i;
        // A move rearranges rows and must not count one more or one fewer.
        EXPECT_EQ (p->getInputGroupCount(), 4);
    }
}

TEST_F (InputGroups, MoveIntoItsOwnPlaceOrOutsideTheSlotsDoesNothing)
{
    struct Case { int from, to; };
    const auto before = snapshotRows (*p);
    // Gaps 1 and 2 lie just before and just after row 1, so both leave it in place. Target 64 is
    // refused although 63 is the last slot, and a bad index on either side stops the whole move.
    for (const auto c : { Case { 1, 1 }, Case { 1, 2 }, Case { 64, 0 }, Case { 0, 64 }, Case { -1, 2 },
                          Case { 2, -1 }, Case { INT_MAX, 0 }, Case { 63, 63 } })
    {
        p->moveInputChannelGroup (c.from, c.to);
        EXPECT_EQ (snapshotRows (*p), before) << c.from << " to " << c.to;
        // A move without effect must not raise flags either, or the rows would be committed again
        // for nothing.
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (noFlags (row (*p, i))) << c.from << " to " << c.to << ", slot " << i;
    }
}

TEST_F (InputGroups, MovedRowBringsItsMonitoringDelayWithIt)
{
    // Row 1: two channels with a 3 ms delay on; row 0: one channel without it.
    p->setInputGroupChannelStartAndCount (0, 0, 1);
    // The channels are set before the delay, so the delay is prepared for two channels from the
    // start.
    p->setInputGroupChannelStartAndCount (1, 2, 2);
    p->setInputGroupMonitorDelayParams (1, { true, 3.0f });
    p->setInputGroupCount (2);

    // Swaps the two rows: row 1 goes to the front and the row without a delay takes slot 1.
    p->moveInputChannelGroup (1, 0);

    auto& moved = row (*p, 0);
    EXPECT_EQ (moved.params.name, "row 1");
    // 3 ms at 48 samples per millisecond is 144. This derived state lies outside the settings, so
    // comparing snapshots would not show that it failed to follow the row.
    EXPECT_DOUBLE_EQ (moved.monitorDelaySamples.load(), 144.0);
    EXPECT_TRUE (moved.monitorDelayActive.load());
    EXPECT_EQ (moved.monitorDelayChannels, 2);
    EXPECT_FALSE (row (*p, 1).params.monitorDelayParams.enabled);
    // Slot 1 had the running delay before the move. It must be switched off for the row that now
    // lives there, not left running with the old state.
    EXPECT_FALSE (row (*p, 1).monitorDelayActive.load());
}

//==============================================================================
// Remove

TEST_F (InputGroups, RemoveMovesTheLaterRowsDown)
{
    p->setInputGroupCount (8);
    const auto before = snapshotRows (*p);

    // Slots 5 to 62 take the row above them. The removed row is simply overwritten by the first
    // copy.
    p->removeInputChannelGroup (5);

    EXPECT_EQ (p->getInputGroupCount(), 7);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (snapshotOf (row (*p, i).params), before[(size_t) i]) << i;
        EXPECT_TRUE (noFlags (row (*p, i))) << i;
    }
    // Stops before 63, because slot 63 has no row above it to copy from.
    for (int i = 5; i < 63; ++i)
    {
        EXPECT_EQ (snapshotOf (row (*p, i).params), before[(size_t) i + 1]) << i;
        EXPECT_TRUE (allFlags (row (*p, i))) << i;
    }
    // The last slot keeps its contents, so old row 63 is now in slots 62 and 63. It is not reset
    // to defaults.
    EXPECT_EQ (snapshotOf (row (*p, 63).params), before[63]);
}

TEST_F (InputGroups, RemoveCountsOneRowFewer)
{
    // A valid slot lowers the count even when it lies beyond the rows in use: with 5 rows,
    // removing slot 63 gives 4. The count stops at 0, while the rows still shift. An index outside
    // the table changes neither.
    struct Case { int count, group, expectedCount; bool rowsMove; };
    const Case cases[] = {
        { 3, 0, 2, true },      // the first of three
        { 0, 0, 0, true },      // an empty list stays empty
        { 64, 10, 63, true },
        { 5, 63, 4, false },    // the last slot: nothing above it to move down
        { 5, 64, 5, false },    // outside the slots
        { 5, -1, 5, false },
        { 5, INT_MAX, 5, false },
    };
    for (const auto& c : cases)
    {
        markRows (*p);
        clearFlags (*p);
        // Written directly because setInputGroupCount would limit the 64 of one case to 63, and
        // the step from 64 to 63 would go untested.
        Access::inputGroupCount (*p) = c.count;
        const auto before = snapshotRows (*p);

        p->removeInputChannelGroup (c.group);

        EXPECT_EQ (p->getInputGroupCount(), c.expectedCount) << c.count << ", remove " << c.group;
        EXPECT_EQ (snapshotRows (*p) != before, c.rowsMove) << c.count << ", remove " << c.group;
    }
}

//==============================================================================
// Reset

TEST (InputGroupReset, SettingsReturnToANewRowsKeepingChannelsAndDestinations)
{
    TempHome home;
    // Both kinds are run because the limiter of a reset row differs: on in the application, off in
    // the plug-in.
    for (auto deliverable : { Deliverable::application, Deliverable::plugin })
    {
        SCOPED_TRACE (deliverable == Deliverable::application ? "application" : "plug-in");
        auto p = makePrepared (48000.0, 256, deliverable);
        auto& g = row (*p, 4);
        auto& params = g.params;

        // Channels and destinations get values that must survive; the settings after them get
        // values that differ from the expected defaults, so a field that reset skipped would be
        // noticed.
        params.name = "Vocal";
        params.channelStartIndex = 6;
        params.numChannels = 2;
        params.panDestStart = 2;
        params.panDestChannels = 1;
        params.monDestStart = 4;
        params.monDestChannels = 1;
        params.muted = params.soloed = params.invertPolarity = true;
        params.sendMainMix = false;
        params.gain = params.monitorLevel = 3.0f;
        // An entry in the middle of the table shows whether reset clears the whole table or just
        // its beginning.
        params.pan[7] = 0.5f;
        params.pan1 = params.pan2 = 0.25f;
        params.panLawCenterGain = 1.0f;
        params.inReverbSend = params.monReverbSend = 0.7f;
        // The braces fill the record by position: enabled, threshold, ratio, attack, release,
        // make-up gain and automatic make-up.
        params.compressorParams = { true, -30.0f, 8.0f, 1.0f, 5.0f, 12.0f, false };
        params.expanderParams = { true, -10.0f, 9.0f, 2.0f, 3.0f, 1.0f, false };
        // The enabled flag starts opposite to the default of the deliverable, so reset has to
        // change it in both runs.
        params.limiterParams = { deliverable != Deliverable::application, -9.0f, 2.0f, 5.0f, 5.0f, 3.0f, false };
        params.eqParams.enabled = true;
        params.eqParams.para1Gain = 6.0f;
        // Goes through the setter, unlike the fields above, so that the sample count and the
        // active state are really set and reset has something to undo.
        p->setInputGroupMonitorDelayParams (4, { true, 3.0f });
        ASSERT_DOUBLE_EQ (g.monitorDelaySamples.load(), 144.0);
        // Whatever the delay setter raised is removed here, so the flags checked below belong to
        // the reset.
        clearFlags (*p);

        p->resetInputGroupToDefaults (4);

        EXPECT_EQ (params.name, "");
        EXPECT_EQ (params.channelStartIndex, 6);
        EXPECT_EQ (params.numChannels, 2);
        EXPECT_EQ (params.panDestStart, 2);
        EXPECT_EQ (params.panDestChannels, 1);
        EXPECT_EQ (params.monDestStart, 4);
        EXPECT_EQ (params.monDestChannels, 1);
        EXPECT_FALSE (params.muted || params.soloed || params.invertPolarity);
        EXPECT_TRUE (params.sendMainMix);
        EXPECT_EQ (params.gain, 1.0f);
        EXPECT_EQ (params.monitorLevel, 1.0f);
        // Walks the whole pan table, including entries beyond the two channels of this row.
        for (float pan : params.pan)
            EXPECT_EQ (pan, 0.0f);
        // The stereo pair returns to the outer ends of the pan range, while the table used by
        // other channel counts returns to the centre at 0.
        EXPECT_EQ (params.pan1, -1.0f);
        EXPECT_EQ (params.pan2, 1.0f);
        EXPECT_FLOAT_EQ (params.panLawCenterGain, 0.596f);
        EXPECT_EQ (params.inReverbSend, 0.0f);
        EXPECT_EQ (params.monReverbSend, 0.0f);

        // The member got refers to the live record, whereas want is a copy. All three dynamics
        // effects share one record type, so one loop can check them.
        struct Dyn { const char* what; const TeskAudio::CompressorParams& got; TeskAudio::CompressorParams want; };
        const Dyn dynamics[] = {
            { "compressor", params.compressorParams, { false, -16.0f, 2.0f, 10.0f, 80.0f, 4.0f, true } },
            { "expander", params.expanderParams, { false, -60.0f, 2.0f, 1.0f, 200.0f, 0.0f, true } },
            { "limiter", params.limiterParams,
              { deliverable == Deliverable::application, -1.0f, 4.0f, 0.01f, 100.0f, 0.0f, true } },
        };
        // Comparing field by field under a trace names both the effect and the field when a
        // default is wrong.
        for (const auto& d : dynamics)
        {
            SCOPED_TRACE (d.what);
            EXPECT_EQ (d.got.enabled, d.want.enabled);
            EXPECT_FLOAT_EQ (d.got.thresholdDb, d.want.thresholdDb);
            EXPECT_FLOAT_EQ (d.got.ratio, d.want.ratio);
            EXPECT_FLOAT_EQ (d.got.attackMs, d.want.attackMs);
            EXPECT_FLOAT_EQ (d.got.releaseMs, d.want.releaseMs);
            EXPECT_FLOAT_EQ (d.got.makeupGainDb, d.want.makeupGainDb);
            EXPECT_EQ (d.got.automakeupGain, d.want.automakeupGain);
        }

        // A newly made record supplies the expected frequencies and Q, so the test follows the
        // type's defaults and does not repeat their numbers.
        const TeskAudio::ParametricEqParams eq;
        EXPECT_FALSE (params.eqParams.enabled);
        EXPECT_EQ (params.eqParams.para1Gain, 0.0f);
        EXPECT_EQ (params.eqParams.lowShelfFreq, eq.lowShelfFreq);
        EXPECT_EQ (params.eqParams.para2Q, eq.para2Q);
        EXPECT_EQ (params.eqParams.highShelfFreq, eq.highShelfFreq);

        // The effects commit again; the delay is off and back at 0 samples.
        const auto f = flagsOf (g);
        // Two separate signals: the four effects ask for a commit, but the delay does not. Its
        // move from 144 to 0 samples shows in monitorDelayChanged instead.
        EXPECT_TRUE (f.compressor && f.expander && f.eq && f.limiter);
        EXPECT_FALSE (f.monitorDelay);
        EXPECT_FALSE (params.monitorDelayParams.enabled);
        EXPECT_EQ (params.monitorDelayParams.delayTimeMs, 0.0f);
        EXPECT_EQ (g.monitorDelaySamples.load(), 0.0);
        EXPECT_TRUE (g.monitorDelayChanged.load());
        EXPECT_FALSE (g.monitorDelayActive.load());
    }
}

TEST_F (InputGroups, ResetOutsideTheSlotsDoesNothing)
{
    const auto before = snapshotRows (*p);
    // Slot indices end at 63, so 64 is the nearest bad one above. The call returns nothing, and
    // the snapshots are the evidence that it was ignored.
    for (int group : { 64, -1, INT_MIN })
        p->resetInputGroupToDefaults (group);
    EXPECT_EQ (snapshotRows (*p), before);
}

//==============================================================================
// Plain settings of a row

TEST_F (InputGroups, PanOfATwoChannelRowIsItsStereoPair)
{
    // Channels 0 and 1 of a row with exactly two channels use pan1 and pan2; other combinations
    // use the table at the channel's index. A null field selects the table, and there panIndex
    // counts. Channel 5 of a two-channel row therefore goes to pan[5].
    struct Case { int channels, channel; TeskAudio::RelaxedAtomic<float> TeskAudio::ChannelGroupParams::* field; int panIndex; };
    const Case cases[] = {
        { 2, 0, &TeskAudio::ChannelGroupParams::pan1, -1 },
        { 2, 1, &TeskAudio::ChannelGroupParams::pan2, -1 },
        { 3, 1, nullptr, 1 },
        { 4, 1, nullptr, 1 },
        { 1, 0, nullptr, 0 },
        { 2, 5, nullptr, 5 },
    };
    for (const auto& c : cases)
    {
        auto& params = row (*p, 3).params;
        // Starts from default settings, so the previous case cannot leave a pan behind that hides
        // a wrong write.
        params = TeskAudio::ChannelGroupParams();
        params.numChannels = c.channels;
        // A separate copy, later used both to restore the written pan and as the reference for the
        // rest.
        const auto before = params;

        p->setInputChannelPan (3, c.channel, 0.3f);

        // Binds to the live value, not to a copy, because the same name is used below to write the
        // old pan back.
        auto& target = c.field != nullptr ? params.*(c.field) : params.pan[c.panIndex];
        EXPECT_FLOAT_EQ (target.load(), 0.3f) << c.channels << " channels, channel " << c.channel;
        EXPECT_FLOAT_EQ (p->getInputChannelPan (3, c.channel), 0.3f);
        // With the one expected change undone, the settings must equal the copy again. A
        // difference means that the setter wrote somewhere else too.
        target = c.field != nullptr ? before.*(c.field) : before.pan[c.panIndex];
        EXPECT_EQ (snapshotOf (params), snapshotOf (before)) << "nothing else moved";
    }
}

TEST_F (InputGroups, PansLevelsAndSendsAreLimited)
{
    // One input drives both ranges: levels and sends are kept in 0..16 and pans in -1..1. So 20
    // becomes 16 and 1, while -1 becomes 0 as a level and stays as a pan.
    struct Case { float in, gain, pan; };
    for (const auto c : { Case { 20.0f, 16.0f, 1.0f }, Case { -1.0f, 0.0f, -1.0f }, Case { 0.5f, 0.5f, 0.5f } })
    {
        p->setInputGroupGain (2, c.in);
        p->setInputGroupMonitorLevel (2, c.in);
        p->setInputGroupReverbSend (2, c.in);
        p->setInputGroupMonReverbSend (2, c.in);
        // Row 2 was marked with two channels, so channel 0 is stored in pan1, which is read below.
        p->setInputChannelPan (2, 0, c.in);
        auto& params = row (*p, 2).params;
        EXPECT_EQ (p->getInputGroupGain (2), c.gain) << c.in;
        EXPECT_EQ (p->getInputGroupMonitorLevel (2), c.gain) << c.in;
        EXPECT_EQ (params.inReverbSend, c.gain) << c.in;
        EXPECT_EQ (params.monReverbSend, c.gain) << c.in;
        EXPECT_EQ (params.pan1, c.pan) << c.in;
    }
}

TEST_F (InputGroups, DestinationsAndChannelRangesAreLimited)
{
    // Both setters share the limits 0..63 for the start and 1..64 for the count. The two are
    // limited separately: 80 and 90 become 63 and 64.
    struct Case { int start, count, expectedStart, expectedCount; };
    for (const auto c : { Case { 4, 2, 4, 2 }, Case { -3, 0, 0, 1 }, Case { 80, 90, 63, 64 } })
    {
        int start = -1, count = -1;
        p->setInputGroupMonitorDestStartAndCount (6, c.start, c.count);
        ASSERT_TRUE (p->getInputGroupMonitorDestStartAndCount (6, start, count));
        EXPECT_EQ (start, c.expectedStart) << c.start << "/" << c.count;
        EXPECT_EQ (count, c.expectedCount) << c.start << "/" << c.count;

        p->setInputGroupChannelStartAndCount (6, c.start, c.count);
        ASSERT_TRUE (p->getInputGroupChannelStartAndCount (6, start, count));
        EXPECT_EQ (start, c.expectedStart) << c.start << "/" << c.count;
        EXPECT_EQ (count, c.expectedCount) << c.start << "/" << c.count;
    }
}

TEST_F (InputGroups, ExclusiveSoloLeavesOneRowAndRowSoloIsNotAnythingSoloed)
{
    p->setInputGroupSoloed (1, true);
    p->setInputGroupSoloed (2, true);
    EXPECT_TRUE (p->getInputGroupSoloed (1) && p->getInputGroupSoloed (2));
    // Soloed rows are reported per row; this query must stay false for them.
    EXPECT_FALSE (p->getAnythingSoloed());

    // The third argument makes the solo exclusive: rows 1 and 2 lose theirs as row 5 gains it.
    p->setInputGroupSoloed (5, true, true);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (p->getInputGroupSoloed (i), i == 5) << i;

    // Added without the exclusive argument, so rows 1 and 5 are both soloed before the next call.
    p->setInputGroupSoloed (1, true);
    // Exclusive also works when switching off: row 1 is cleared too, although the call names row
    // 5.
    p->setInputGroupSoloed (5, false, true);
    for (int i = 0; i < 64; ++i)
        EXPECT_FALSE (p->getInputGroupSoloed (i)) << i;
}

//==============================================================================
// Effect records

TEST_F (InputGroups, DynamicsRatiosAreLimitedAlsoInTheCallersRecord)
{
    using Setter = void (P::*) (int, TeskAudio::CompressorParams&);
    // Ties a setter to the record it fills and the flag it raises, through member pointers, so the
    // same cases run for three effects. A setter that wrote to another effect's record would fail.
    struct Target { const char* what; Setter set; TeskAudio::CompressorParams TeskAudio::ChannelGroupParams::* stored;
                    std::atomic<bool> TeskAudio::ChannelGroup::* flag; };
    const Target targets[] = {
        { "compressor", &P::setInputGroupCompressorParams, &TeskAudio::ChannelGroupParams::compressorParams,
          &TeskAudio::ChannelGroup::compressorParamsChanged },
        { "expander", &P::setInputGroupExpanderParams, &TeskAudio::ChannelGroupParams::expanderParams,
          &TeskAudio::ChannelGroup::expanderParamsChanged },
        { "limiter", &P::setInputGroupLimiterParams, &TeskAudio::ChannelGroupParams::limiterParams,
          &TeskAudio::ChannelGroup::limiterParamsChanged },
    };
    // The ratio is kept in 1..120: 0.5 and -3 become 1, 200 becomes 120, and 4 passes unchanged.
    struct Case { float ratio, expected; };
    for (const auto& t : targets)
        for (const auto c : { Case { 0.5f, 1.0f }, Case { 200.0f, 120.0f }, Case { 4.0f, 4.0f }, Case { -3.0f, 1.0f } })
        {
            // Cleared for each case, otherwise the flag raised by the first would satisfy the
            // rest.
            clearFlags (*p);
            TeskAudio::CompressorParams record;
            record.enabled = true;
            record.ratio = c.ratio;
            (p.get()->*(t.set)) (7, record);
            // The setter takes a non-const reference and writes the limited ratio back, so the
            // caller sees the value that was stored.
            EXPECT_EQ (record.ratio, c.expected) << t.what << " " << c.ratio;
            EXPECT_EQ ((row (*p, 7).params.*(t.stored)).ratio, c.expected) << t.what << " " << c.ratio;
            EXPECT_TRUE ((row (*p, 7).params.*(t.stored)).enabled) << t.what;
            EXPECT_TRUE ((row (*p, 7).*(t.flag)).load()) << t.what;
        }
}

TEST_F (InputGroups, CompressorAutomaticMakeupIsHalfTheFullScaleReduction)
{
    // The make-up is half of -threshold * (1 - 1 / ratio). For -20 dB and 4:1 that is 20 * 0.75 =
    // 15, halved to 7.5; for -16 dB and 2:1 it is 8, halved to 4. Using the ratio 0.5 before
    // limiting it would give a negative make-up of -10.
    struct Case { float threshold, ratio; bool automakeup; float makeup; };
    const Case cases[] = {
        { -20.0f, 4.0f, true, 7.5f },
        { -16.0f, 2.0f, true, 4.0f },
        { -20.0f, 0.5f, true, 0.0f },    // ratio taken to 1 first: no reduction
        { -20.0f, 4.0f, false, 2.5f },   // the caller's own make-up stays
    };
    for (const auto& c : cases)
    {
        TeskAudio::CompressorParams record;
        record.thresholdDb = c.threshold;
        record.ratio = c.ratio;
        record.automakeupGain = c.automakeup;
        // Differs from the three automatic results, so a make-up that was not computed is noticed,
        // and it is the value that must survive when the automatic is off.
        record.makeupGainDb = 2.5f;
        p->setInputGroupCompressorParams (0, record);

        TeskAudio::CompressorParams stored;
        ASSERT_TRUE (p->getInputGroupCompressorParams (0, stored));
        EXPECT_FLOAT_EQ (stored.makeupGainDb, c.makeup) << c.threshold << " dB, " << c.ratio << ":1";
        // The computed make-up also goes back into the caller's record, as the limited ratio does.
        EXPECT_FLOAT_EQ (record.makeupGainDb, c.makeup) << c.threshold << " dB, " << c.ratio << ":1";
    }
}

TEST_F (InputGroups, EffectRecordsWithNumbersThatAreNotFiniteAreRefused)
{
    const auto before = snapshotRows (*p);
    for (float bad : { notANumber, infinity, -infinity })
    {
        // Spoils one field at a time in a fresh record, so the test shows that a single bad number
        // is enough to refuse the whole record.
        for (int field = 0; field < 5; ++field)
        {
            TeskAudio::CompressorParams record;
            // Pointers to the record's own fields let the loop choose one by index. They are valid
            // for this pass alone, since the record is made anew in the next.
            TeskAudio::RelaxedAtomic<float>* fields[] = { &record.thresholdDb, &record.ratio, &record.attackMs, &record.releaseMs, &record.makeupGainDb };
            *fields[field] = bad;
            p->setInputGroupCompressorParams (1, record);
            p->setInputGroupExpanderParams (1, record);
            p->setInputGroupLimiterParams (1, record);
        }
        TeskAudio::ParametricEqParams eq;
        eq.para2Q = bad;
        p->setInputGroupEqParams (1, eq);
    }
    EXPECT_EQ (snapshotRows (*p), before);
    // A refused record must not cause a commit, even one that would repeat the old settings.
    EXPECT_TRUE (noFlags (row (*p, 1)));
}

//==============================================================================
// The monitoring delay

TEST_F (InputGroups, MonitorDelayRetunesOnlyWhenItMovesByMoreThanOneSample)
{
    auto& g = row (*p, 0);
    // Two channels, so the channel count checked below has a known value.
    p->setInputGroupChannelStartAndCount (0, 0, 2);

    // The cases build on each other, and the distance is measured from the samples in use. At 3.02
    // ms the wanted 144.96 is 0.96 from the 144 still set, so it stays. The limit of 240000
    // samples is 5000 ms at this rate.
    struct Case { float ms; bool enabled; double samples; bool retuned; };
    const Case cases[] = {
        { 3.0f, true, 144.0, true },          // 3 ms at 48000 Hz
        { 3.01f, true, 144.0, false },        // 144.48 samples: within one sample
        { 3.02f, false, 144.0, false },       // 144.96: still within, and switched off
        { 6000.0f, true, 240000.0, true },    // 288000 samples: at most 240000
        { 0.0f, false, 0.0, true },
    };
    for (const auto& c : cases)
    {
        // Cleared before the call, so the mark read afterwards tells whether this case retuned the
        // delay.
        g.monitorDelayChanged = false;
        p->setInputGroupMonitorDelayParams (0, { c.enabled, c.ms });

        TeskAudio::DelayParams stored;
        ASSERT_TRUE (p->getInputGroupMonitorDelayParams (0, stored));
        // The stored time is the one asked for, even if the samples did not move or were limited:
        // 6000 ms reads back as 6000 while 240000 samples are used.
        EXPECT_FLOAT_EQ (stored.delayTimeMs, c.ms);
        EXPECT_EQ (stored.enabled, c.enabled) << c.ms;
        EXPECT_DOUBLE_EQ (g.monitorDelaySamples.load(), c.samples) << c.ms;
        EXPECT_EQ (g.monitorDelayChanged.load(), c.retuned) << c.ms;
        // The delay is switched (and its line prepared) even when it was not retuned.
        EXPECT_EQ (g.monitorDelayActive.load(), c.enabled) << c.ms;
        if (c.enabled)
            EXPECT_EQ (g.monitorDelayChannels, 2) << c.ms;
    }
}

TEST_F (InputGroups, MonitorDelayRefusesTimesThatAreNotFinite)
{
    // A valid delay is set first, so a refused call can be told from one that falls back to
    // defaults.
    p->setInputGroupMonitorDelayParams (0, { true, 3.0f });
    for (float bad : { notANumber, infinity, -infinity })
    {
        // Asks to switch off along with a bad time. The delay must stay on, which shows that the
        // record is refused as a whole and not field by field.
        p->setInputGroupMonitorDelayParams (0, { false, bad });
        p->setMetronomeMonitorDelayParams ({ true, bad });
        p->setFilePlaybackMonitorDelayParams ({ true, bad });
    }
    TeskAudio::DelayParams stored;
    ASSERT_TRUE (p->getInputGroupMonitorDelayParams (0, stored));
    EXPECT_TRUE (stored.enabled);
    EXPECT_EQ (stored.delayTimeMs, 3.0f);
    EXPECT_DOUBLE_EQ (row (*p, 0).monitorDelaySamples.load(), 144.0);
    // The metronome had no delay before, so the refused calls, which asked for one, must leave it
    // off at 0 ms.
    p->getMetronomeMonitorDelayParams (stored);
    EXPECT_FALSE (stored.enabled);
    EXPECT_EQ (stored.delayTimeMs, 0.0f);
}

TEST_F (InputGroups, ChangingTheChannelCountPreparesTheDelayForIt)
{
    p->setInputGroupChannelStartAndCount (3, 0, 1);
    p->setInputGroupMonitorDelayParams (3, { true, 10.0f });
    ASSERT_EQ (row (*p, 3).monitorDelayChannels, 1);

    // The new width has to reach the delay at once. The delay stays on, and its length stays at 10
    // ms * 48 = 480 samples.
    p->setInputGroupChannelStartAndCount (3, 4, 2);

    EXPECT_EQ (row (*p, 3).monitorDelayChannels, 2);
    EXPECT_TRUE (row (*p, 3).monitorDelayActive.load());
    EXPECT_DOUBLE_EQ (row (*p, 3).monitorDelaySamples.load(), 480.0);
}

//==============================================================================
// Metronome and file-playback strips

TEST (InputGroupStrips, PairsTakeTheirDelayAtTheirOwnRate)
{
    TempHome home;
    // A rate other than the 48000 of the other tests: 10 ms is 441 samples here and would be 480
    // there, so a fixed rate in the conversion would be noticed.
    auto p = makePrepared (44100.0, 256);

    // The two strips get different times, so a setter that wrote to the wrong strip would show.
    p->setMetronomeMonitorDelayParams ({ true, 10.0f });
    p->setFilePlaybackMonitorDelayParams ({ true, 20.0f });

    TeskAudio::DelayParams met, file;
    p->getMetronomeMonitorDelayParams (met);
    p->getFilePlaybackMonitorDelayParams (file);
    EXPECT_EQ (met.delayTimeMs, 10.0f);
    EXPECT_EQ (file.delayTimeMs, 20.0f);
    // One setting per strip has to reach both of its groups. The line widths differ: one channel
    // for the metronome and two for file playback.
    for (int i = 0; i < 2; ++i)
    {
        auto& m = Access::metronomeGroup (*p, i);
        auto& f = Access::filePlaybackGroup (*p, i);
        EXPECT_DOUBLE_EQ (m.monitorDelaySamples.load(), 441.0) << i;
        EXPECT_DOUBLE_EQ (f.monitorDelaySamples.load(), 882.0) << i;
        EXPECT_TRUE (m.monitorDelayActive.load() && f.monitorDelayActive.load()) << i;
        EXPECT_EQ (m.monitorDelayChannels, 1) << i;
        EXPECT_EQ (f.monitorDelayChannels, 2) << i;
    }
}

TEST_F (InputGroups, MetronomeMonitorLevelIsTheFirstGroupsAndItsPanBoth)
{
    auto& first = Access::metronomeGroup (*p, 0).params;
    auto& second = Access::metronomeGroup (*p, 1).params;
    // Read before the setters run, because the second group's level is expected to keep whatever
    // value it had.
    const float recordingLevel = second.monitorLevel;

    // The two setters differ in reach: the level goes to the first group and the pan to both.
    // Giving the level the same treatment as the pan would change the second group's level.
    p->setMetronomeMonitorLevel (0.25f);
    p->setMetronomePan (-0.4f);

    EXPECT_EQ (first.monitorLevel, 0.25f);
    EXPECT_EQ (second.monitorLevel, recordingLevel);
    EXPECT_EQ (p->getMetronomeMonitorLevel(), 0.25f);
    EXPECT_FLOAT_EQ (first.pan[0], -0.4f);
    EXPECT_FLOAT_EQ (second.pan[0], -0.4f);
    EXPECT_FLOAT_EQ (p->getMetronomePan(), -0.4f);

    // Values above the range are limited, not refused: the pan to 1 and the level to 16.
    p->setMetronomePan (5.0f);
    p->setMetronomeMonitorLevel (99.0f);
    EXPECT_EQ (second.pan[0], 1.0f);
    EXPECT_EQ (p->getMetronomeMonitorLevel(), 16.0f);
}

TEST_F (InputGroups, FilePlaybackLevelsWriteBothGroups)
{
    p->setFilePlaybackGain (0.6f);
    // 20 is above the level range, so both groups must hold 16, the limited value that the getter
    // also returns.
    p->setFilePlaybackMonitorLevel (20.0f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (Access::filePlaybackGroup (*p, i).params.gain, 0.6f) << i;
        EXPECT_EQ (Access::filePlaybackGroup (*p, i).params.monitorLevel, 16.0f) << i;
    }
    EXPECT_EQ (p->getFilePlaybackGain(), 0.6f);
    EXPECT_EQ (p->getFilePlaybackMonitorLevel(), 16.0f);
}

TEST_F (InputGroups, StripDestinationsWriteBothGroupsAndKeepTheirDelay)
{
    using Set = void (P::*) (int, int);
    using Get = void (P::*) (int&, int&) const;
    // The set and get members are called on the engine, while group is an ordinary function
    // pointer that takes the engine as an argument. One loop can thus check both strips.
    struct Strip { const char* what; Set set; Get get; TeskAudio::ChannelGroup& (*group) (P&, int); };
    const Strip strips[] = {
        { "metronome", &P::setMetronomeMonitorDestStartAndCount, &P::getMetronomeMonitorDestStartAndCount,
          &Access::metronomeGroup },
        { "file playback", &P::setFilePlaybackMonitorDestStartAndCount, &P::getFilePlaybackMonitorDestStartAndCount,
          &Access::filePlaybackGroup },
    };
    // Set once, ahead of all cases: 3 ms is 144 samples, and no later change of destination may
    // switch the delay off or alter its length.
    p->setMetronomeMonitorDelayParams ({ true, 3.0f });
    p->setFilePlaybackMonitorDelayParams ({ true, 3.0f });

    struct Case { int start, count, expectedStart, expectedCount; };
    for (const auto& s : strips)
        for (const auto c : { Case { 2, 2, 2, 2 }, Case { -1, 0, 0, 1 }, Case { 70, 100, 63, 64 } })
        {
            (p.get()->*(s.set)) (c.start, c.count);
            int start = -1, count = -1;
            (p.get()->*(s.get)) (start, count);
            EXPECT_EQ (start, c.expectedStart) << s.what;
            EXPECT_EQ (count, c.expectedCount) << s.what;
            for (int i = 0; i < 2; ++i)
            {
                // The getter reports one pair of numbers, so both groups are read directly to see
                // that neither was left behind.
                auto& g = s.group (*p, i);
                EXPECT_EQ (g.params.monDestStart, c.expectedStart) << s.what << " " << i;
                EXPECT_EQ (g.params.monDestChannels, c.expectedCount) << s.what << " " << i;
                EXPECT_TRUE (g.monitorDelayActive.load()) << s.what << " " << i;
                EXPECT_DOUBLE_EQ (g.monitorDelaySamples.load(), 144.0) << s.what << " " << i;
            }
        }
}

TEST_F (InputGroups, StripLevelsThatAreNotFiniteAreRefused)
{
    // Taken after preparation and before the bad calls. Infinity must leave these values as they
    // are, although a finite number that is too large would be limited.
    const auto before = snapshotStrips (*p);
    for (float bad : { notANumber, infinity, -infinity })
    {
        p->setMetronomePan (bad);
        p->setMetronomeMonitorLevel (bad);
        p->setFilePlaybackGain (bad);
        p->setFilePlaybackMonitorLevel (bad);
    }
    EXPECT_EQ (snapshotStrips (*p), before);
}

TEST_F (InputGroups, EffectGettersReadWhatTheSettersStoredForTheirOwnRow)
{
    // The first slot, one in the middle and the last. The values depend on the row, such as
    // thresholds of -40, -45 and -103 dB, so reading another row's record would fail.
    for (int g : { 0, 5, 63 })
    {
        SCOPED_TRACE (g);
        TeskAudio::CompressorParams gate;
        gate.enabled = true;
        gate.thresholdDb = -40.0f - (float) g;
        gate.ratio = 500.0f;   // kept as limited
        p->setInputGroupExpanderParams (g, gate);
        TeskAudio::ParametricEqParams eq;
        eq.enabled = true;
        eq.para2Gain = 3.0f + (float) g * 0.1f;
        p->setInputGroupEqParams (g, eq);
        p->setInputGroupReverbSend (g, 0.3f);
        p->setInputGroupMonReverbSend (g, 0.6f);
        p->setInputGroupPolarityInvert (g, true);

        TeskAudio::CompressorParams readGate;
        ASSERT_TRUE (p->getInputGroupExpanderParams (g, readGate));
        EXPECT_TRUE (readGate.enabled);
        EXPECT_EQ (readGate.thresholdDb, -40.0f - (float) g);
        // The 500 that was asked for is above the limit, so the getter must return the stored
        // maximum and not the number given.
        EXPECT_EQ (readGate.ratio, TeskAudio::CompressorParams::maxRatio);
        TeskAudio::ParametricEqParams readEq;
        ASSERT_TRUE (p->getInputGroupEqParams (g, readEq));
        EXPECT_TRUE (readEq.enabled);
        EXPECT_EQ (readEq.para2Gain, 3.0f + (float) g * 0.1f);
        EXPECT_FLOAT_EQ (p->getInputGroupReverbSend (g), 0.3f);
        EXPECT_FLOAT_EQ (p->getInputGroupMonReverbSend (g), 0.6f);
        EXPECT_TRUE (p->getInputGroupPolarityInvert (g));
    }
    // The neighbours keep theirs.
    TeskAudio::CompressorParams other;
    // Rows 1, 4 and 62 border the rows written above, where an index off by one would leave its
    // trace.
    ASSERT_TRUE (p->getInputGroupExpanderParams (1, other));
    EXPECT_FALSE (other.enabled);
    EXPECT_EQ (p->getInputGroupReverbSend (1), 0.0f);
    EXPECT_EQ (p->getInputGroupMonReverbSend (4), 0.0f);
    EXPECT_FALSE (p->getInputGroupPolarityInvert (62));
}

//==============================================================================
// Bad indices and values

TEST_F (InputGroups, IndicesOutsideTheSlotsChangeNothingAndReadDefaults)
{
    p->setInputGroupCount (6);
    const auto before = snapshotRows (*p);
    const auto strips = snapshotStrips (*p);

    // Covers both edges of the table, a number well past it and the extreme integers, where adding
    // or subtracting one would overflow.
    for (int bad : { -1, 64, 1000, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (bad);
        TeskAudio::CompressorParams dyn;
        // A recognisable value: the getters must leave the caller's record alone when they refuse
        // the index, so -33 has to be there afterwards.
        dyn.thresholdDb = -33.0f;
        TeskAudio::DelayParams delay { true, 5.0f };

        p->setInputGroupName (bad, "x");
        p->setInputGroupChannelStartAndCount (bad, 1, 2);
        p->setInputGroupMuted (bad, true);
        p->setInputGroupSoloed (bad, true);
        p->setInputGroupSoloed (bad, true, true);
        p->setInputGroupGain (bad, 0.5f);
        p->setInputChannelPan (bad, 0, 0.5f);
        p->setInputGroupMonitorLevel (bad, 0.5f);
        p->setInputGroupMonitorDestStartAndCount (bad, 1, 1);
        p->setInputGroupCompressorParams (bad, dyn);
        p->setInputGroupExpanderParams (bad, dyn);
        p->setInputGroupEqParams (bad, {});
        p->setInputGroupLimiterParams (bad, dyn);
        p->setInputGroupReverbSend (bad, 0.5f);
        p->setInputGroupPolarityInvert (bad, true);
        p->setInputGroupMonReverbSend (bad, 0.5f);
        p->setInputGroupMonitorDelayParams (bad, delay);

        // Getters that return a value fall back to an empty name, false or 0. The gain reads 0
        // here, not the 1 of a reset row, so this result does not describe a new row.
        EXPECT_EQ (p->getInputGroupName (bad), "");
        EXPECT_FALSE (p->getInputGroupMuted (bad));
        EXPECT_FALSE (p->getInputGroupSoloed (bad));
        EXPECT_EQ (p->getInputGroupGain (bad), 0.0f);
        EXPECT_EQ (p->getInputChannelPan (bad, 0), 0.0f);
        EXPECT_EQ (p->getInputGroupMonitorLevel (bad), 0.0f);

        // The getters with output arguments report failure by returning false and leave the
        // arguments untouched, which -7 makes visible.
        int start = -7, count = -7;
        EXPECT_FALSE (p->getInputGroupChannelStartAndCount (bad, start, count));
        EXPECT_FALSE (p->getInputGroupMonitorDestStartAndCount (bad, start, count));
        EXPECT_EQ (start, -7);
        EXPECT_EQ (count, -7);
        EXPECT_FALSE (p->getInputGroupCompressorParams (bad, dyn));
        EXPECT_FALSE (p->getInputGroupLimiterParams (bad, dyn));
        EXPECT_FALSE (p->getInputGroupExpanderParams (bad, dyn));
        EXPECT_EQ (dyn.thresholdDb, -33.0f);
        TeskAudio::ParametricEqParams eq;
        eq.para1Gain = 7.0f;
        EXPECT_FALSE (p->getInputGroupEqParams (bad, eq));
        EXPECT_EQ (eq.para1Gain, 7.0f);
        EXPECT_EQ (p->getInputGroupReverbSend (bad), 0.0f);
        EXPECT_EQ (p->getInputGroupMonReverbSend (bad), 0.0f);
        EXPECT_FALSE (p->getInputGroupPolarityInvert (bad));
        EXPECT_FALSE (p->getInputGroupMonitorDelayParams (bad, delay));
        EXPECT_EQ (delay.delayTimeMs, 5.0f);
    }

    // Channels outside the pan table of a good row.
    for (int channel : { -1, 64, INT_MAX })
    {
        // The row is valid but the channel is not: 64 is one past the pan table. The write is
        // dropped and the read gives 0.
        p->setInputChannelPan (2, channel, 0.5f);
        EXPECT_EQ (p->getInputChannelPan (2, channel), 0.0f);
    }

    // Compared once after the whole loop, so it covers the setters for bad rows and for bad
    // channels alike.
    EXPECT_EQ (snapshotRows (*p), before);
    EXPECT_EQ (snapshotStrips (*p), strips);
    EXPECT_EQ (p->getInputGroupCount(), 6);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (noFlags (row (*p, i))) << i;
}

TEST_F (InputGroups, RowValuesThatAreNotFiniteAreRefused)
{
    const auto before = snapshotRows (*p);
    for (float bad : { notANumber, infinity, -infinity })
    {
        p->setInputGroupGain (0, bad);
        p->setInputGroupMonitorLevel (0, bad);
        p->setInputGroupReverbSend (0, bad);
        p->setInputGroupMonReverbSend (0, bad);
        // Row 0 has two channels, so these calls aim at pan1 and pan2. Row 1 has one channel and
        // its pan is in the table, so both storage places are tried.
        p->setInputChannelPan (0, 0, bad);
        p->setInputChannelPan (0, 1, bad);
        p->setInputChannelPan (1, 0, bad);
    }
    EXPECT_EQ (snapshotRows (*p), before);
}
