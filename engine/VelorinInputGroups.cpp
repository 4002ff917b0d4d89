// VelorinAudioProcessor: the input channel groups (the rows of the input mixer) and the
// metronome and file-playback strips: their accessors, inserting, removing, moving and
// resetting rows, and the monitoring delay of each group.
//
// Threads: the message thread; the audio thread reads the rows without a lock and commits
// effect settings through the rows' changed flags; the operations that copy whole rows hold
// inputGroupsLock, which the audio thread only tries. What a channel layout describes (the
// count, names, channel ranges, pans) is written under inputRowsLock as well, since the event
// and send threads copy it while building a layout; the audio thread never takes that lock.
#include "VelorinPluginProcessor.h"

#include <cmath>
#include <mutex>

namespace
{
using TeskAudio::ChannelGroup;
using TeskAudio::ChannelGroupParams;
using TeskAudio::CompressorParams;
using TeskAudio::DelayParams;
using TeskAudio::ParametricEqParams;

// Slots are fixed storage: the row loops below run over all of them, whether or not a row is in
// use.
constexpr int numSlots = VelorinAudioProcessor::maxInputGroups;
constexpr int lastChannel = ChannelGroupParams::maxChannels - 1;

// Tests against the slots, not against the count in use, so a row above that count can be read,
// set up or reset before the count reaches it.
bool validSlot (int group) noexcept { return group >= 0 && group < numSlots; }

int limitedCount (int count) noexcept { return juce::jlimit (1, ChannelGroupParams::maxChannels, count); }
int limitedStart (int start) noexcept { return juce::jlimit (0, lastChannel, start); }
// A NaN fails both comparisons inside jlimit and would come out unchanged, so callers test
// std::isfinite before they use this or limitedPan.
float limitedLevel (float level) noexcept { return juce::jlimit (0.0f, ChannelGroupParams::maxLevel, level); }
float limitedPan (float pan) noexcept { return juce::jlimit (-1.0f, 1.0f, pan); }

bool isFinite (const CompressorParams& p) noexcept
{
    return std::isfinite (p.thresholdDb) && std::isfinite (p.ratio) && std::isfinite (p.attackMs)
        && std::isfinite (p.releaseMs) && std::isfinite (p.makeupGainDb);
}

bool isFinite (const ParametricEqParams& p) noexcept
{
    for (float v : { p.lowShelfGain, p.lowShelfFreq, p.para1Gain, p.para1Freq, p.para1Q,
                     p.para2Gain, p.para2Freq, p.para2Q, p.highShelfGain, p.highShelfFreq })
        if (! std::isfinite (v))
            return false;
    return true;
}

/** The compressor, expander, equaliser and limiter commit their records with the next block. */
void raiseEffectFlags (ChannelGroup& g) noexcept
{
    // Callers write the settings first and raise these flags afterwards, so that a block which
    // sees a flag finds the new record behind it. The monitoring delay is not covered here:
    // copyRow raises its flag separately, and a reset goes through applyMonitorDelay.
    g.compressorParamsChanged = true;
    g.expanderParamsChanged = true;
    g.eqParamsChanged = true;
    g.limiterParamsChanged = true;
}

/** One row takes another's name and whole settings; everything the audio thread commits by
    flag is committed again, since the slot's effects still hold the old row's settings. */
void copyRow (ChannelGroup& to, const ChannelGroup& from)
{
    // Copies settings only. The delay line stays with its slot, which is why the operations that
    // shift rows run applyMonitorDelayFrom once the copying is done.
    to.params = from.params;
    raiseEffectFlags (to);
    to.monitorDelayParamsChanged = true;
}

/** Brings the delay length in samples up to date (retuned only when it moves by more than one
    sample) and switches the delay for the group's channel count, preparing its line here so
    that the audio thread never has to. */
void applyMonitorDelay (ChannelGroup& g)
{
    // Both calls work from the row's own settings, so a caller stores the new delay record or
    // channel count before it comes here.
    g.updateMonitorDelaySamples();
    g.setMonitoringDelayEnabled (g.params.monitorDelayParams.enabled, g.params.numChannels);
}

void applyMonitorDelayFrom (ChannelGroup* groups, int first)
{
    for (int s = juce::jmax (0, first); s < numSlots; ++s)
        applyMonitorDelay (groups[s]);
}

/** A delay record as the groups accept it: the time limited to what a stored state may hold. */
bool acceptedDelay (const DelayParams& in, DelayParams& out) noexcept
{
    // On refusal out is left as it was, and the callers return without touching a row.
    if (! std::isfinite (in.delayTimeMs))
        return false;
    out = in;
    out.delayTimeMs = juce::jlimit (0.0f, DelayParams::maxDelayTimeMs, in.delayTimeMs.load());
    return true;
}

/** The settings of a new input row, apart from what a reset keeps. */
ChannelGroupParams defaultInputRow (bool limiterOn)
{
    // Channel range and destinations are not set here; resetInputGroupToDefaults fills them in
    // from the existing row.
    ChannelGroupParams d;
    d.name = {};
    d.muted = false;
    d.soloed = false;
    d.gain = 1.0f;
    for (auto& pan : d.pan)
        pan = 0.0f;
    // Hard left and hard right, used while the row has exactly two channels; with any other count
    // the pan array, centred above, applies instead.
    d.pan1 = -1.0f;
    d.pan2 = 1.0f;
    d.panLawCenterGain = 0.596f;
    d.sendMainMix = true;

    // The values go by position: on, threshold, ratio, attack, release, make-up gain, automatic
    // make-up. Reordering the members of CompressorParams would silently change these defaults.
    d.compressorParams = { false, -16.0f, 2.0f, 10.0f, 80.0f, 0.0f, true };
    // Worked out here because a reset writes the record straight into the row and so bypasses
    // setInputGroupCompressorParams, which otherwise derives it. With -16 dB and 2:1 that is (16 -
    // 8) / 2 = 4.
    d.compressorParams.makeupGainDb = d.compressorParams.autoMakeupGainDb();   // 4 dB
    d.expanderParams = { false, -60.0f, 2.0f, 1.0f, 200.0f, 0.0f, true };
    d.eqParams = ParametricEqParams();
    // The limiter is the one effect whose default depends on how we run: resetInputGroupToDefaults
    // passes isApplication(), so a reset row has it on in the application and off otherwise.
    d.limiterParams = { limiterOn, -1.0f, 4.0f, 0.01f, 100.0f, 0.0f, true };

    d.invertPolarity = false;
    d.inReverbSend = 0.0f;
    d.monReverbSend = 0.0f;
    d.monitorLevel = 1.0f;
    d.monitorDelayParams = DelayParams();
    return d;
}

/** A dynamics record (compressor, expander, limiter) into a row: refused whole when any value
    is not finite; the ratio clamped to 1..120 and adjusted further by the caller's rule, in the
    caller's record too; then stored with its changed flag, so the audio thread commits it. */
template <typename Adjust = void (*) (CompressorParams&)>
void storeDynamics (TeskAudio::ChannelGroup* rows, int group, CompressorParams& params,
                    CompressorParams TeskAudio::ChannelGroupParams::* field,
                    std::atomic<bool> TeskAudio::ChannelGroup::* changed,
                    Adjust adjust = [] (CompressorParams&) {})
{
    // Must come before the clamp, which would let a NaN through. A refused record goes back to the
    // caller unchanged.
    if (! isFinite (params))
        return;
    // The lower limit of 1 also keeps the divisor in the compressor's make-up rule away from zero,
    // so the clamp has to precede adjust. A ratio of 0.5 becomes 1, and a threshold of -20 dB then
    // gives a make-up gain of (20 - 20) / 2 = 0.
    params.ratio = juce::jlimit (CompressorParams::minRatio, CompressorParams::maxRatio, params.ratio.load());
    adjust (params);
    // Tested only after the adjustment, so the caller's record comes back limited even when the
    // slot does not exist and nothing is stored.
    if (! validSlot (group))
        return;
    auto& row = rows[group];
    // Record first, flag second: raised the other way round, the flag could be consumed while the
    // old settings were still in place.
    row.params.*field = params;
    (row.*changed) = true;
}
} // namespace

//==============================================================================
// Rows in use and the row list

int VelorinAudioProcessor::getInputGroupCount() const noexcept
{
    return inputChannelGroupCount.load();
}

// The count stops one short of the slots. The last slot thus stays spare, and inserting or moving
// a row can push the rows in use up by one without losing any of them.
void VelorinAudioProcessor::setInputGroupCount (int count)
{
    const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
    inputChannelGroupCount = juce::jlimit (0, maxInputGroups - 1, count);
}

// Opens a slot at group by shifting that row and those above it up by one. The count in use is not
// changed here; that is left to setInputGroupCount.
bool VelorinAudioProcessor::insertInputChannelGroup (int group, int start, int count)
{
    if (! validSlot (group))
        return false;

    const int outs = mainOutputChannels();
    const int first = limitedStart (start);

    {
        // Insert, reset, remove and move take these two locks in the same order, inputGroupsLock
        // first. An operation taking them the other way round could deadlock against them.
        const std::lock_guard<std::mutex> lock (inputGroupsLock);
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);

        // Runs from the top down so that each row is copied before it is overwritten; upwards, the
        // row at group would be repeated through all the slots above. What the last slot held is
        // dropped.
        for (int s = numSlots - 1; s > group; --s)
            copyRow (inputChannelGroups[s], inputChannelGroups[s - 1]);

        // The slot still holds the settings of the row that stood here and now also sits one slot
        // higher. Only the range and the monitor destination are replaced;
        // resetInputGroupToDefaults brings the rest to defaults and keeps those two.
        auto& params = inputChannelGroups[group].params;
        params.channelStartIndex = first;
        params.numChannels = limitedCount (count);

        // Monitored on the output pair at or below the first input channel, limited to the
        // last output; one channel when only one output is left from there.
        const int destStart = juce::jmax (0, juce::jmin ((first / 2) * 2, outs - 1));
        // With 8 outputs, first channel 5 gives start 4 and two channels. With 3 outputs, first
        // channel 7 gives 6, limited to 2, where one output is left, so one channel. With no
        // outputs the outer jmax still gives start 0, and the count is 1.
        params.monDestStart = destStart;
        params.monDestChannels = outs - destStart >= 2 ? 2 : 1;
    }

    // From group upwards each slot may hold another row's delay time and channel count. This runs
    // after both locks are released, so the audio thread's try of inputGroupsLock does not fail
    // while delay lines are being prepared.
    applyMonitorDelayFrom (inputChannelGroups, group);
    return true;
}

void VelorinAudioProcessor::resetInputGroupToDefaults (int group)
{
    if (! validSlot (group))
        return;

    auto& row = inputChannelGroups[group];
    // Built before the locks are taken, which leaves only the copying to be done under them.
    auto defaults = defaultInputRow (isApplication());

    {
        const std::lock_guard<std::mutex> lock (inputGroupsLock);
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);

        // A reset changes how the row sounds, not where it is connected: its input range and its
        // pan and monitor destinations are carried over before the record is replaced as a whole.
        defaults.channelStartIndex = row.params.channelStartIndex;
        defaults.numChannels = row.params.numChannels;
        defaults.panDestStart = row.params.panDestStart;
        defaults.panDestChannels = row.params.panDestChannels;
        defaults.monDestStart = row.params.monDestStart;
        defaults.monDestChannels = row.params.monDestChannels;
        row.params = defaults;
        // The effects still run with the old settings until the audio thread finds these flags, so
        // replacing the record alone would not be heard in them.
        raiseEffectFlags (row);
    }

    // With the delay back at 0 ms this also brings the delay length to 0 and switches it off.
    applyMonitorDelay (row);
}

void VelorinAudioProcessor::removeInputChannelGroup (int group)
{
    // Only a negative index is turned away here. One past the last slot falls through with no
    // effect: the loop does not run, and the tests further down skip the count and the delays.
    if (group < 0)
        return;

    {
        const std::lock_guard<std::mutex> lock (inputGroupsLock);
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);

        // Runs upwards, the reverse of insertion, so that each source is read before it is
        // overwritten. Removing row 0 of A B C gives B C, followed by whatever stood above. The
        // last slot has no successor and keeps its settings.
        for (int s = group; s < numSlots - 1; ++s)
            copyRow (inputChannelGroups[s], inputChannelGroups[s + 1]);

        if (group < numSlots)
        {
            // Raised to at least 1 before the subtraction, so removing with a count of 0 leaves 0
            // and not -1. Unlike insertion, removal adjusts the count itself, under the same locks
            // as the shift.
            const int count = juce::jmax (1, juce::jmin (inputChannelGroupCount.load(), maxInputGroups));
            inputChannelGroupCount = count - 1;
        }
    }

    // Removing the last slot moves no settings, so there are no delays to bring up to date.
    if (group < numSlots - 1)
        applyMonitorDelayFrom (inputChannelGroups, group);
}

// The index to names a gap in the list as it stands before the move: the row lands in front of the
// row now at to. With A B C D E, moving 1 to 3 gives A B C B D E once the gap is open and filled,
// then A C B D E once the old slot is closed, so B ends at index 2. Moving 3 to 1 gives A D B C E.
void VelorinAudioProcessor::moveInputChannelGroup (int from, int to)
{
    // The gaps directly before and directly after a row both leave it where it is, so they count
    // as no move.
    if (! validSlot (from) || ! validSlot (to) || to == from || to == from + 1)
        return;

    {
        const std::lock_guard<std::mutex> lock (inputGroupsLock);
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);

        // Open the gap at to; a row after the gap moves up one slot with it.
        for (int s = numSlots - 1; s > to; --s)
            copyRow (inputChannelGroups[s], inputChannelGroups[s - 1]);

        const int moved = from > to ? from + 1 : from;
        copyRow (inputChannelGroups[to], inputChannelGroups[moved]);

        // Close the slot the row left.
        for (int s = moved; s < numSlots - 1; ++s)
            copyRow (inputChannelGroups[s], inputChannelGroups[s + 1]);
    }

    // Slots below the lower of the two indices were not touched and keep their delays.
    applyMonitorDelayFrom (inputChannelGroups, juce::jmin (from, to));
}

//==============================================================================
// One row's settings

juce::String VelorinAudioProcessor::getInputGroupName (int group) const
{
    return validSlot (group) ? inputChannelGroups[group].params.name : juce::String();
}

void VelorinAudioProcessor::setInputGroupName (int group, const juce::String& name)
{
    if (! validSlot (group))
        return;
    const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
    inputChannelGroups[group].params.name = name;
}

bool VelorinAudioProcessor::getInputGroupChannelStartAndCount (int group, int& start, int& count) const
{
    // On false, start and count keep what the caller had in them.
    if (! validSlot (group))
        return false;
    start = inputChannelGroups[group].params.channelStartIndex;
    count = inputChannelGroups[group].params.numChannels;
    return true;
}

void VelorinAudioProcessor::setInputGroupChannelStartAndCount (int group, int start, int count)
{
    if (! validSlot (group))
        return;
    auto& row = inputChannelGroups[group];
    {
        // Start and count change under one hold of the lock, so a thread building a layout cannot
        // pick up the new start with the old count. No whole row is copied, hence no
        // inputGroupsLock.
        const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
        row.params.channelStartIndex = limitedStart (start);
        row.params.numChannels = limitedCount (count);
    }
    // The delay is switched for a given number of channels, so it has to follow a new count.
    applyMonitorDelay (row);
}

bool VelorinAudioProcessor::getInputGroupMuted (int group) const
{
    return validSlot (group) && inputChannelGroups[group].params.muted;
}

void VelorinAudioProcessor::setInputGroupMuted (int group, bool muted)
{
    if (validSlot (group))
        inputChannelGroups[group].params.muted = muted;
}

bool VelorinAudioProcessor::getInputGroupSoloed (int group) const
{
    return validSlot (group) && inputChannelGroups[group].params.soloed;
}

void VelorinAudioProcessor::setInputGroupSoloed (int group, bool soloed, bool exclusive)
{
    if (! validSlot (group))
        return;
    // Exclusive writes every slot, including those not in use. With soloed false it therefore
    // clears all solos, not just this row's.
    if (exclusive)
        for (int s = 0; s < numSlots; ++s)
            inputChannelGroups[s].params.soloed = soloed && s == group;
    else
        inputChannelGroups[group].params.soloed = soloed;
}

float VelorinAudioProcessor::getInputGroupGain (int group) const
{
    return validSlot (group) ? inputChannelGroups[group].params.gain.load() : 0.0f;
}

void VelorinAudioProcessor::setInputGroupGain (int group, float gain)
{
    // A value that is not finite is ignored and the old gain stays; a finite one out of range is
    // limited.
    if (validSlot (group) && std::isfinite (gain))
        inputChannelGroups[group].params.gain = limitedLevel (gain);
}

float VelorinAudioProcessor::getInputChannelPan (int group, int channel) const
{
    if (! validSlot (group) || channel < 0 || channel > lastChannel)
        return 0.0f;
    const auto& params = inputChannelGroups[group].params;
    // A two-channel row keeps its pans in pan1 and pan2, apart from the array. Going from two
    // channels to four therefore brings back the values stored in pan[0] and pan[1], and going
    // back to two restores the stereo pair.
    if (params.numChannels == 2 && channel < 2)
        return channel == 0 ? params.pan1 : params.pan2;
    return params.pan[channel];
}

void VelorinAudioProcessor::setInputChannelPan (int group, int channel, float pan)
{
    if (! validSlot (group) || channel < 0 || channel > lastChannel || ! std::isfinite (pan))
        return;
    auto& params = inputChannelGroups[group].params;
    const float p = limitedPan (pan);
    // Pans are part of what a layout describes, so unlike gain or mute they are written under this
    // lock.
    const std::lock_guard<std::mutex> layoutHold (inputRowsLock);
    // Must make the same choice as getInputChannelPan, or a pan just set would not be the one read
    // back.
    if (params.numChannels == 2 && channel < 2)
        (channel == 0 ? params.pan1 : params.pan2) = p;
    else
        params.pan[channel] = p;
}

float VelorinAudioProcessor::getInputGroupMonitorLevel (int group) const
{
    return validSlot (group) ? inputChannelGroups[group].params.monitorLevel.load() : 0.0f;
}

void VelorinAudioProcessor::setInputGroupMonitorLevel (int group, float level)
{
    if (validSlot (group) && std::isfinite (level))
        inputChannelGroups[group].params.monitorLevel = limitedLevel (level);
}

bool VelorinAudioProcessor::getInputGroupMonitorDestStartAndCount (int group, int& start, int& count) const
{
    if (! validSlot (group))
        return false;
    start = inputChannelGroups[group].params.monDestStart;
    count = inputChannelGroups[group].params.monDestChannels;
    return true;
}

void VelorinAudioProcessor::setInputGroupMonitorDestStartAndCount (int group, int start, int count)
{
    if (! validSlot (group))
        return;
    auto& params = inputChannelGroups[group].params;
    // Limited to the channel range a row can have, not to the outputs present; only
    // insertInputChannelGroup fits the destination to mainOutputChannels.
    params.monDestStart = limitedStart (start);
    params.monDestChannels = limitedCount (count);
}

//==============================================================================
// Effects, sends and the monitoring delay of a row

bool VelorinAudioProcessor::getInputGroupCompressorParams (int group, CompressorParams& params) const
{
    if (! validSlot (group))
        return false;
    params = inputChannelGroups[group].params.compressorParams;
    return true;
}

void VelorinAudioProcessor::setInputGroupCompressorParams (int group, CompressorParams& params)
{
    // The record is taken by non-const reference so that the caller gets back the limited ratio
    // and the derived make-up gain. A threshold of -20 dB at 4:1 gives (20 - 5) / 2 = 7.5 dB. With
    // automatic make-up off, the caller's own gain is stored.
    storeDynamics (inputChannelGroups, group, params, &TeskAudio::ChannelGroupParams::compressorParams, &TeskAudio::ChannelGroup::compressorParamsChanged,
                   [] (CompressorParams& p) {
                       // Half the gain reduction a full-scale input receives.
                       if (p.automakeupGain)
                           p.makeupGainDb = (-p.thresholdDb - std::abs (p.thresholdDb / p.ratio)) * 0.5f;
                   });
}

bool VelorinAudioProcessor::getInputGroupExpanderParams (int group, CompressorParams& params) const
{
    if (! validSlot (group))
        return false;
    params = inputChannelGroups[group].params.expanderParams;
    return true;
}

bool VelorinAudioProcessor::getInputGroupEqParams (int group, ParametricEqParams& params) const
{
    if (! validSlot (group))
        return false;
    params = inputChannelGroups[group].params.eqParams;
    return true;
}

void VelorinAudioProcessor::setInputGroupExpanderParams (int group, CompressorParams& params)
{
    // No adjustment is passed, so the make-up gain is stored as given, whatever the automatic
    // make-up switch says. The limiter's setter works the same way.
    storeDynamics (inputChannelGroups, group, params, &TeskAudio::ChannelGroupParams::expanderParams, &TeskAudio::ChannelGroup::expanderParamsChanged);
}

void VelorinAudioProcessor::setInputGroupEqParams (int group, const ParametricEqParams& params)
{
    // One value that is not finite refuses the whole record, so the row never ends up with a mix
    // of old and new bands. Finite values are stored without limiting.
    if (! validSlot (group) || ! isFinite (params))
        return;
    auto& row = inputChannelGroups[group];
    row.params.eqParams = params;
    row.eqParamsChanged = true;
}

bool VelorinAudioProcessor::getInputGroupLimiterParams (int group, CompressorParams& params) const
{
    if (! validSlot (group))
        return false;
    params = inputChannelGroups[group].params.limiterParams;
    return true;
}

void VelorinAudioProcessor::setInputGroupLimiterParams (int group, CompressorParams& params)
{
    storeDynamics (inputChannelGroups, group, params, &TeskAudio::ChannelGroupParams::limiterParams, &TeskAudio::ChannelGroup::limiterParamsChanged);
}

float VelorinAudioProcessor::getInputGroupReverbSend (int group) const
{
    return validSlot (group) ? inputChannelGroups[group].params.inReverbSend.load() : 0.0f;
}

bool VelorinAudioProcessor::getInputGroupPolarityInvert (int group) const
{
    return validSlot (group) && inputChannelGroups[group].params.invertPolarity.load();
}

float VelorinAudioProcessor::getInputGroupMonReverbSend (int group) const
{
    return validSlot (group) ? inputChannelGroups[group].params.monReverbSend.load() : 0.0f;
}

void VelorinAudioProcessor::setInputGroupReverbSend (int group, float send)
{
    if (validSlot (group) && std::isfinite (send))
        inputChannelGroups[group].params.inReverbSend = limitedLevel (send);
}

void VelorinAudioProcessor::setInputGroupPolarityInvert (int group, bool invert)
{
    if (validSlot (group))
        inputChannelGroups[group].params.invertPolarity = invert;
}

void VelorinAudioProcessor::setInputGroupMonReverbSend (int group, float send)
{
    if (validSlot (group) && std::isfinite (send))
        inputChannelGroups[group].params.monReverbSend = limitedLevel (send);
}

bool VelorinAudioProcessor::getInputGroupMonitorDelayParams (int group, DelayParams& params) const
{
    if (! validSlot (group))
        return false;
    params = inputChannelGroups[group].params.monitorDelayParams;
    return true;
}

void VelorinAudioProcessor::setInputGroupMonitorDelayParams (int group, const DelayParams& params)
{
    DelayParams accepted;
    // The time is limited in a local copy: the caller's record is const and does not show the
    // limit, which getInputGroupMonitorDelayParams reports afterwards.
    if (! validSlot (group) || ! acceptedDelay (params, accepted))
        return;
    auto& row = inputChannelGroups[group];
    // Stored before applyMonitorDelay, which reads the length and the on switch from the row.
    row.params.monitorDelayParams = accepted;
    applyMonitorDelay (row);
}

bool VelorinAudioProcessor::getLinkMonitoringDelayTimes() const noexcept
{
    return linkMonitoringDelayTimes;
}

//==============================================================================
// The metronome and file-playback strips

void VelorinAudioProcessor::getMetronomeMonitorDelayParams (DelayParams& params) const
{
    // The delay setter gives all metronome strips the same record, so the first one answers for
    // them all. The file-playback strips follow the same scheme.
    params = metronomeChannelGroups[0].params.monitorDelayParams;
}

void VelorinAudioProcessor::setMetronomeMonitorDelayParams (const DelayParams& params)
{
    DelayParams accepted;
    if (! acceptedDelay (params, accepted))
        return;
    for (auto& group : metronomeChannelGroups)
    {
        // Each strip has a delay of its own, so each needs both the record and its own update.
        group.params.monitorDelayParams = accepted;
        applyMonitorDelay (group);
    }
}

void VelorinAudioProcessor::getFilePlaybackMonitorDelayParams (DelayParams& params) const
{
    params = filePlaybackChannelGroups[0].params.monitorDelayParams;
}

void VelorinAudioProcessor::setFilePlaybackMonitorDelayParams (const DelayParams& params)
{
    DelayParams accepted;
    if (! acceptedDelay (params, accepted))
        return;
    for (auto& group : filePlaybackChannelGroups)
    {
        group.params.monitorDelayParams = accepted;
        applyMonitorDelay (group);
    }
}

float VelorinAudioProcessor::getMetronomePan() const
{
    // Reads the array directly, without the pan1 and pan2 choice made for input rows;
    // setMetronomePan writes the same element.
    return metronomeChannelGroups[0].params.pan[0];
}

void VelorinAudioProcessor::setMetronomePan (float pan)
{
    if (! std::isfinite (pan))
        return;
    for (auto& group : metronomeChannelGroups)
        group.params.pan[0] = limitedPan (pan);
}

float VelorinAudioProcessor::getMetronomeMonitorLevel() const
{
    return metronomeChannelGroups[0].params.monitorLevel;
}

void VelorinAudioProcessor::setMetronomeMonitorLevel (float level)
{
    if (std::isfinite (level))
        metronomeChannelGroups[0].params.monitorLevel = limitedLevel (level);
}

float VelorinAudioProcessor::getFilePlaybackGain() const
{
    return filePlaybackChannelGroups[0].params.gain;
}

void VelorinAudioProcessor::setFilePlaybackGain (float gain)
{
    if (! std::isfinite (gain))
        return;
    // Read before the loop so that the stored, limited values can be compared. A request above
    // maxLevel while the gain is already there changes nothing and sends nothing.
    const float before = getFilePlaybackGain();
    for (auto& group : filePlaybackChannelGroups)
        group.params.gain = limitedLevel (gain);
    // Telling listeners only of a real change also keeps one that writes the same gain back from
    // setting off another round.
    if (getFilePlaybackGain() != before)
        filePlaybackGainChanges.sendChangeMessage();
}

float VelorinAudioProcessor::getFilePlaybackMonitorLevel() const
{
    return filePlaybackChannelGroups[0].params.monitorLevel;
}

void VelorinAudioProcessor::setFilePlaybackMonitorLevel (float level)
{
    if (! std::isfinite (level))
        return;
    for (auto& group : filePlaybackChannelGroups)
        group.params.monitorLevel = limitedLevel (level);
}

void VelorinAudioProcessor::getMetronomeMonitorDestStartAndCount (int& start, int& count) const
{
    start = metronomeChannelGroups[0].params.monDestStart;
    count = metronomeChannelGroups[0].params.monDestChannels;
}

void VelorinAudioProcessor::setMetronomeMonitorDestStartAndCount (int start, int count)
{
    for (auto& group : metronomeChannelGroups)
    {
        // Start and count are limited separately and without regard to the outputs present, as for
        // an input row's monitor destination.
        group.params.monDestStart = limitedStart (start);
        group.params.monDestChannels = limitedCount (count);
        applyMonitorDelay (group);
    }
}

void VelorinAudioProcessor::getFilePlaybackMonitorDestStartAndCount (int& start, int& count) const
{
    start = filePlaybackChannelGroups[0].params.monDestStart;
    count = filePlaybackChannelGroups[0].params.monDestChannels;
}

void VelorinAudioProcessor::setFilePlaybackMonitorDestStartAndCount (int start, int count)
{
    for (auto& group : filePlaybackChannelGroups)
    {
        group.params.monDestStart = limitedStart (start);
        group.params.monDestChannels = limitedCount (count);
        applyMonitorDelay (group);
    }
}

bool VelorinAudioProcessor::getAnythingSoloed() const noexcept
{
    // setInputGroupSoloed writes the rows' own switches and not this flag, so a read straight
    // after it need not show the change yet.
    return anythingSoloed.load();
}
