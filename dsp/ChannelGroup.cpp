/*
 * Mixes one group of audio channels through an input stage (gain, expander, compressor, equaliser,
 * limiter) and a monitor stage (optional delay, pan, level), each able to feed a reverb buffer.
 * Parameter changes reach the effects in two steps: a changed flag is raised, and the next
 * processed block clears it and writes the values into the effect's control zones. A ProcessState
 * carries the gain and pans of the previous block, so each ramp starts where the last one ended.
 * init() has to come first, because it builds the effects and looks up their zones. A lock that
 * the audio side only tries guards the delay line.
 */
#include "ChannelGroup.h"

#include "Decibels.h"
#include "MapUI.h"
#include "ParametricEq.h"

#include "faustCompressor.h"
#include "faustExpander.h"

#include <cmath>
#include <limits>

namespace TeskAudio
{

namespace
{

constexpr int maxChannels = ChannelGroupParams::maxChannels;
// Pan moves up to this size are mixed at the new pan without a ramp; the step is too small to need
// one. The gain threshold below works the same way for the monitor and reverb gains.
constexpr float panMoveThreshold = 1.0e-5f;
constexpr float gainMoveThreshold = 1.0e-5f;

/** Equal within float precision: the difference is at most the smallest normal float, or at
    most the larger magnitude times float epsilon. */
inline bool nearlyEqual (float a, float b) noexcept
{
    // The absolute test settles values around zero, where a purely relative tolerance shrinks to
    // almost nothing. The relative test allows for rounding at larger values: near 1.0 about
    // 1.2e-7 of difference still counts as equal.
    const float d = std::abs (a - b);
    return d <= std::numeric_limits<float>::min()
        || d <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}

inline bool nearlyZero (float a) noexcept
{
    return std::abs (a) <= std::numeric_limits<float>::min();
}

// The count is clamped because it bounds loops that index the pan tables, so a stored count
// outside 0..maxChannels cannot lead them past the end.
inline int groupChannelCount (const ChannelGroupParams& p) noexcept
{
    return juce::jlimit (0, maxChannels, p.numChannels.load());
}

/** Adds a source channel at a gain; nothing when the gain is 0 within float precision. */
inline void addAt (juce::AudioBuffer<float>& dest, int destChannel,
                   const juce::AudioBuffer<float>& source, int sourceChannel, int n, float gain) noexcept
{
    if (! nearlyZero (gain))
        dest.addFrom (destChannel, 0, source, sourceChannel, 0, n, gain);
}

/** Adds a source channel with a gain going from a to b across the block (sample k at
    a + k (b - a) / n); a plain add at a when the two are equal within float precision. */
inline void rampedAdd (juce::AudioBuffer<float>& dest, int destChannel,
                       const juce::AudioBuffer<float>& source, int sourceChannel, int n,
                       float a, float b) noexcept
{
    // Equal ends take the plain add, which also skips the work altogether when both are zero, as
    // for a group that stays muted.
    if (nearlyEqual (a, b))
    {
        addAt (dest, destChannel, source, sourceChannel, n, a);
        return;
    }

    // A cleared source holds only silence, so there is nothing to add. This path takes a raw read
    // pointer, which does not carry the buffer's clear flag, hence the check here.
    if (source.hasBeenCleared())
        return;

    dest.addFromWithRamp (destChannel, 0, source.getReadPointer (sourceChannel), n, a, b);
}

/** The pan law: a centred channel at u (panLawCenterGain), a hard-panned one at 1 on its side
    and 0 on the other. */
inline float panScale (float p, float u) noexcept  { return u + (1.0f - u) * std::abs (p); }
// Example with u = 0.7 and p = 0.5: panScale gives 0.7 + 0.3 x 0.5 = 0.85, so the left side gets
// 0.85 x 0.5 = 0.425 and the right side 0.85. At p = 0 both sides get 0.7; at p = 1 the left gets
// 0 and the right 1. Negative p mirrors this.
inline float panLeft (float p, float u) noexcept   { return p >= 0.0f ? panScale (p, u) * (1.0f - p) : panScale (p, u); }
inline float panRight (float p, float u) noexcept  { return p >= 0.0f ? panScale (p, u) : panScale (p, u) * (1.0f + p); }
inline float panSide (int side, float p, float u) noexcept { return side == 0 ? panLeft (p, u) : panRight (p, u); }

/** A two-channel group's channels use pan1 and pan2, every other size the pan table. */
inline float channelPan (const ChannelGroupParams& p, int k) noexcept
{
    if (p.numChannels == 2 && k < 2)
        return k == 0 ? p.pan1 : p.pan2;
    return p.pan[juce::jlimit (0, maxChannels - 1, k)];
}

// Must select the same slot as channelPan, pair or table, so that a ramp's two ends belong to the
// same channel.
inline float previousPan (const ChannelGroupParams& p, const ChannelGroup::ProcessState& s, int k) noexcept
{
    if (p.numChannels == 2 && k < 2)
        return k == 0 ? s.lastPan1 : s.lastPan2;
    return s.lastPan[juce::jlimit (0, maxChannels - 1, k)];
}

// Call this after all mixing of the block: both destination sides read the previous pans, and
// storing earlier would make each pan look unmoved and drop its ramp. The pair and the table are
// both stored, whichever one is in use.
inline void storePans (const ChannelGroupParams& p, ChannelGroup::ProcessState& s) noexcept
{
    s.lastPan1 = p.pan1;
    s.lastPan2 = p.pan2;
    const int count = groupChannelCount (p);
    for (int k = 0; k < count; ++k)
        s.lastPan[k] = p.pan[k];
}

/** Writes a control; a missing zone (a path the effect does not define) or a value that is
    not finite writes nothing. */
inline void writeZone (float* zone, float value) noexcept
{
    if (zone != nullptr && std::isfinite (value))
        *zone = value;
}

/** The delay line's delay: whole samples within 0..240000. A delay time that is a whole number
    of samples but a little short of it as a float (4.1666665 ms at 48 kHz) keeps its sample. */
inline float wholeDelaySamples (double samples) noexcept
{
    // 4.1666665 ms at 48 kHz comes to about 199.99999 samples; adding 0.001 before the floor gives
    // 200 instead of 199. A true fraction such as 200.5 still goes down to 200.
    return (float) juce::jlimit (0.0, (double) ChannelGroup::maxDelaySamples, std::floor (samples + 1.0e-3));
}

inline float limited (float value, float lo, float hi) noexcept
{
    // Infinity and NaN pass through unclamped on purpose: writeZone then refuses them and the
    // control keeps its last value. Clamping here would turn infinity into a valid-looking
    // maximum.
    return std::isfinite (value) ? juce::jlimit (lo, hi, value) : value;
}

} // namespace

//==============================================================================
ChannelGroup::ChannelGroup() = default;
// Defined here, where the included effect headers make the types complete, as unique_ptr needs in
// order to delete them.
ChannelGroup::~ChannelGroup() = default;

// Collects pointers to the controls of one dynamics effect by path, for example
// "/compressor/attack". The limiter is looked up under the "compressor" box too; the paths do not
// collide because each effect has its own map. The reduction label differs between effects, so the
// caller passes it.
ChannelGroup::DynamicsZones ChannelGroup::findDynamicsZones (const MapUI& map, const char* box,
                                                             const char* reductionLabel)
{
    const std::string prefix = std::string ("/") + box + "/";
    DynamicsZones z;
    z.attack     = map.getZone (prefix + "attack");
    z.knee       = map.getZone (prefix + "knee");
    z.makeupGain = map.getZone (prefix + "makeup_gain");
    z.ratio      = map.getZone (prefix + "ratio");
    z.release    = map.getZone (prefix + "release");
    z.threshold  = map.getZone (prefix + "threshold");
    z.reduction  = map.getZone (prefix + reductionLabel);
    return z;
}

ChannelGroup::EqZones ChannelGroup::findEqZones (const MapUI& map)
{
    EqZones z;
    z.lowShelfGain  = map.getZone ("/parametric_eq/low_shelf/gain");
    z.lowShelfFreq  = map.getZone ("/parametric_eq/low_shelf/transition_freq");
    z.para1Gain     = map.getZone ("/parametric_eq/para1/peak_gain");
    z.para1Freq     = map.getZone ("/parametric_eq/para1/peak_frequency");
    z.para1Q        = map.getZone ("/parametric_eq/para1/peak_q");
    z.para2Gain     = map.getZone ("/parametric_eq/para2/peak_gain");
    z.para2Freq     = map.getZone ("/parametric_eq/para2/peak_frequency");
    z.para2Q        = map.getZone ("/parametric_eq/para2/peak_q");
    z.highShelfGain = map.getZone ("/parametric_eq/high_shelf/gain");
    z.highShelfFreq = map.getZone ("/parametric_eq/high_shelf/transition_freq");
    return z;
}

void ChannelGroup::init (double newSampleRate)
{
    // A zero, negative or non-finite rate falls back to 48000, since the delay length and the
    // equaliser's frequency limit are computed from it.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    // The effects take a whole-number rate, while the delay calculation keeps the fraction in
    // sampleRate.
    const int rate = (int) sampleRate;

    // Works for a first call and for a later one with a new rate: existing effects and maps are
    // reused. The map is cleared before the effect registers its controls again, so it holds no
    // entries from the previous round.
    auto prepare = [rate] (auto& effect, auto& map)
    {
        using Effect = typename std::decay_t<decltype (effect)>::element_type;
        if (effect == nullptr)
            effect = std::make_unique<Effect>();
        if (map == nullptr)
            map = std::make_unique<MapUI>();

        effect->init (rate);
        map->clear();
        effect->buildUserInterface (map.get());
    };

    prepare (compressor, compressorControl);
    prepare (expander, expanderControl);
    prepare (eq[0], eqControl[0]);
    prepare (eq[1], eqControl[1]);
    prepare (limiter, limiterControl);

    // Zones are looked up here, once; commits write through the pointers.
    compressorZones = findDynamicsZones (*compressorControl, "compressor", "outgain");
    expanderZones   = findDynamicsZones (*expanderControl, "expander", "gain");
    limiterZones    = findDynamicsZones (*limiterControl, "compressor", "outgain");
    eqZones[0]      = findEqZones (*eqControl[0]);
    eqZones[1]      = findEqZones (*eqControl[1]);
    compressorOutGain = compressorZones.reduction;

    // The commits need both the effects and the zones found above, so they come last. They write
    // the current parameters directly, without waiting for a changed flag.
    commitCompressorParams();
    commitExpanderParams();
    commitEqParams();
    commitLimiterParams();

    // The release store comes after the effects, zones and first commits, so a thread that sees
    // true through an acquire load also sees all of them finished. processBlock skips the effects
    // until then.
    initialised.store (true, std::memory_order_release);

    // The delay length is computed before the delay is enabled, because a newly created line takes
    // its delay from monitorDelaySamples.
    updateMonitorDelaySamples();
    setMonitoringDelayEnabled (params.monitorDelayParams.enabled, params.numChannels);
}

// Shared by compressor, expander and limiter. Times are kept in milliseconds and written in
// seconds, so 25 ms becomes 0.025, and their limits are scaled alike. With writeMakeup false the
// makeup zone is not touched and keeps the value it had.
void ChannelGroup::commitDynamics (const DynamicsZones& z, const CompressorParams& p, bool writeMakeup)
{
    writeZone (z.threshold, p.thresholdDb);
    writeZone (z.ratio, limited (p.ratio, CompressorParams::minRatio, CompressorParams::maxRatio));
    writeZone (z.attack, limited (p.attackMs * 0.001f, 0.0f, CompressorParams::maxAttackMs * 0.001f));
    writeZone (z.release, limited (p.releaseMs * 0.001f, 0.0f, CompressorParams::maxReleaseMs * 0.001f));
    if (writeMakeup)
        writeZone (z.makeupGain, limited (p.makeupGainDb, CompressorParams::minMakeupGainDb,
                                          CompressorParams::maxMakeupGainDb));
}

void ChannelGroup::commitCompressorParams()
{
    // Before init() there is no effect to write to. The parameters stay in params, and init()
    // commits them itself.
    if (compressor == nullptr)
        return;

    const CompressorParams p = params.compressorParams;
    // The knee is a fixed value here, not a parameter; the expander uses a different one.
    writeZone (compressorZones.knee, 2.0f);
    commitDynamics (compressorZones, p, true);
}

void ChannelGroup::commitExpanderParams()
{
    if (expander == nullptr)
        return;

    const CompressorParams p = params.expanderParams;
    writeZone (expanderZones.knee, 3.0f);
    commitDynamics (expanderZones, p, false);
}

void ChannelGroup::commitLimiterParams()
{
    if (limiter == nullptr)
        return;

    // The limiter's knee and makeup gain stay at the compressor's defaults.
    const CompressorParams p = params.limiterParams;
    commitDynamics (limiterZones, p, false);
}

void ChannelGroup::commitEqParams()
{
    if (eq[0] == nullptr || eq[1] == nullptr)
        return;

    using P = ParametricEqParams;
    // One copy serves both equaliser instances, so the two channels of a pair get the same
    // settings even if params changes during the loop.
    const P p = params.eqParams;

    // Above about half the sample rate the filters' tangents and sines pass through zero and
    // infinity; below 22.2 kHz this lowers the control maxima.
    const float top = (float) (0.45 * sampleRate);
    // At 16 kHz top is 7200, so a higher upper limit comes down to 7200. The outer max keeps that
    // limit from falling below lo at very low rates, because jlimit needs its bounds in order.
    auto freq = [top] (float f, float lo, float hi) { return limited (f, lo, std::max (lo, std::min (hi, top))); };

    for (const auto& z : eqZones)
    {
        writeZone (z.lowShelfGain,  limited (p.lowShelfGain, P::minGainDb, P::maxGainDb));
        writeZone (z.lowShelfFreq,  freq (p.lowShelfFreq, P::minLowShelfFreq, P::maxLowShelfFreq));
        writeZone (z.para1Gain,     limited (p.para1Gain, P::minGainDb, P::maxGainDb));
        writeZone (z.para1Freq,     freq (p.para1Freq, P::minPeakFreq, P::maxPeakFreq));
        writeZone (z.para1Q,        limited (p.para1Q, P::minQ, P::maxQ));
        writeZone (z.para2Gain,     limited (p.para2Gain, P::minGainDb, P::maxGainDb));
        writeZone (z.para2Freq,     freq (p.para2Freq, P::minPeakFreq, P::maxPeakFreq));
        writeZone (z.para2Q,        limited (p.para2Q, P::minQ, P::maxQ));
        writeZone (z.highShelfGain, limited (p.highShelfGain, P::minGainDb, P::maxGainDb));
        writeZone (z.highShelfFreq, freq (p.highShelfFreq, P::minHighShelfFreq, P::maxHighShelfFreq));
    }
}

// Only raises flags for the effects: their zones are written by runEffects at the start of a later
// block, so this does not write them while compute is reading them. The delay is handled at once
// instead, since preparing its line may allocate and must stay off the audio thread.
void ChannelGroup::commitAllParams()
{
    compressorParamsChanged.store (true);
    limiterParamsChanged.store (true);
    eqParamsChanged.store (true);
    expanderParamsChanged.store (true);

    updateMonitorDelaySamples();
    setMonitoringDelayEnabled (params.monitorDelayParams.enabled, params.numChannels);
}

void ChannelGroup::updateMonitorDelaySamples()
{
    double d = (double) params.monitorDelayParams.delayTimeMs * 0.001 * sampleRate;
    // A negative or non-finite time counts as no delay.
    if (! std::isfinite (d) || d < 0.0)
        d = 0.0;

    // Changes of one sample or less are ignored, since each retune costs an audible fade out and
    // in. At 48 kHz, going from 10 ms (480 samples) to 10.02 ms (480.96) changes nothing, while
    // 10.1 ms (484.8) does.
    if (std::abs (monitorDelaySamples.load() - d) > 1.0)
    {
        // The value is stored before the flag is raised, so the audio side finds the new length
        // once it sees the flag.
        monitorDelaySamples.store (std::min ((double) maxDelaySamples, d));
        monitorDelayChanged.exchange (true);
    }
}

// Prepares the delay line and its buffer for a channel count, then switches the delay on. It may
// allocate and takes the lock, so it must not be called from the audio thread. Switching off frees
// nothing: processMonitor still needs the line for one fade-out block, and a later switch-on can
// use it again.
void ChannelGroup::setMonitoringDelayEnabled (bool enabled, int channelCount)
{
    if (! enabled)
    {
        params.monitorDelayParams.enabled = false;
        monitorDelayActive.exchange (false);
        return;
    }

    const int channels = juce::jlimit (1, maxChannels, channelCount);

    {
        // While this is held, processMonitor fails its try-lock and mixes that block without the
        // delay instead of waiting.
        const juce::ScopedLock sl (monitorDelayLock);

        // Nothing is rebuilt when the line and buffer already fit the channel count, so a repeated
        // enable leaves the delayed audio in place.
        if (monitorDelayLine == nullptr || monitorDelayChannels != channels
            || monitorDelayBuffer.getNumChannels() != channels)
        {
            if (monitorDelayLine == nullptr)
            {
                // Created once at the largest delay, so later retunes only change a number. The
                // delay is set directly only here; an existing line is retuned by processMonitor
                // between its fades.
                monitorDelayLine = std::make_unique<DelayLine> (maxDelaySamples);
                monitorDelayLine->setDelay (wholeDelaySamples (monitorDelaySamples.load()));
            }

            monitorDelayLine->prepare ({ sampleRate, (juce::uint32) delayBlockSamples, (juce::uint32) channels });
            monitorDelayChannels = channels;

            if (monitorDelayBuffer.getNumChannels() != channels
                || monitorDelayBuffer.getNumSamples() != delayBlockSamples)
                monitorDelayBuffer.setSize (channels, delayBlockSamples);
        }
    }

    // Switched on only after the locked section, so the audio side does not see the delay active
    // before its line is ready.
    params.monitorDelayParams.enabled = true;
    monitorDelayActive.exchange (true);
}

float ChannelGroup::getCompressorGainReduction() const noexcept
{
    // Reports 1, meaning no reduction, while the compressor is off or its zone is missing. The
    // zone value is converted from decibels and capped at 1, so a boost is not reported as
    // reduction.
    if (! params.compressorParams.enabled || compressorOutGain == nullptr)
        return 1.0f;

    return std::min (1.0f, Decibels::toGain (*compressorOutGain));
}

//==== audio thread: no allocation, no logging, no waiting ====

void ChannelGroup::processBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& dest,
                                 int destStart, int destCount, juce::AudioBuffer<float>& silentBuffer,
                                 int numSamples, float gainFactor, ProcessState* state,
                                 juce::AudioBuffer<float>* reverbBuffer, int reverbStart, int reverbCount,
                                 bool reverbEnabled, float /*reverbGain*/, ProcessState* reverbState)
{
    juce::ScopedNoDenormals noDenormals;

    // Without a caller's state the group's own input state is used. A caller mixing the group into
    // several places needs one state per place, or the ramps of one would start from the gain of
    // another.
    auto& st = state != nullptr ? *state : inputState;
    const bool inPlace = &source == &dest;
    // The block is cut to the shortest buffer. An empty block returns before any state changes, so
    // the next ramp still starts from the right gain.
    const int n = std::min ({ numSamples, dest.getNumSamples(), source.getNumSamples() });
    if (n <= 0)
        return;

    const int groupChannels = groupChannelCount (params);

    // Mute and polarity are folded into the gain, so switching them ramps over one block instead
    // of clicking: an inversion at 0.8 runs from 0.8 through 0 to -0.8.
    float g = params.muted ? 0.0f : params.gain.load();
    g *= gainFactor;
    if (params.invertPolarity)
        g = -g;

    const int start = std::max (0, params.channelStartIndex.load());
    // Channels beyond the source are left out: start 2 with two group channels on a three-channel
    // source processes channel 2 only. If start lies past the end, the range is empty.
    const int end = std::min (start + groupChannels, source.getNumChannels());

    // In place the gain multiplies the channels where they are; adding them to themselves would
    // double the signal. With separate buffers the group is added to what dest already holds.
    if (inPlace)
    {
        for (int ch = start; ch < end; ++ch)
        {
            if (nearlyEqual (st.lastGain, g))
                dest.applyGain (ch, 0, n, g);
            else
                dest.applyGainRamp (ch, 0, n, st.lastGain, g);
        }
    }
    else if (start < end && destCount > 0 && destStart >= 0 && destStart < dest.getNumChannels())
    {
        const int destEnd = std::min (destStart + destCount, dest.getNumChannels());
        for (int k = 0; start + k < end && destStart + k < destEnd; ++k)
            rampedAdd (dest, destStart + k, source, start + k, n, st.lastGain, g);
    }

    // Stored even when no channel was mixed, so the next block does not ramp from an outdated
    // gain.
    st.lastGain = g;

    // Effects run only for groups of one or two channels. They work on the destination after the
    // gain, so they process everything those channels hold by then, not just this group's share.
    if ((groupChannels == 1 || groupChannels == 2) && isInitialised())
        runEffects (dest, destStart, destCount, silentBuffer, n, groupChannels);

    // The send reads dest, so it carries the processed signal. Its gain is 1 because the group
    // gain is already in the samples.
    if (reverbBuffer != nullptr)
        processReverbSend (dest, destStart, std::min (groupChannels, destCount), *reverbBuffer,
                           reverbStart, reverbCount, n, reverbEnabled, true, 1.0f,
                           reverbState != nullptr ? reverbState : &inputReverbState);
}

// Runs the chain in place in a fixed order: expander, compressor, equaliser, limiter. Each changed
// flag is cleared before its commit, so a change arriving during the commit raises it again and is
// picked up in the next block.
void ChannelGroup::runEffects (juce::AudioBuffer<float>& dest, int destStart, int destCount,
                               juce::AudioBuffer<float>& silentBuffer, int n, int groupChannels)
{
    const int destChannels = dest.getNumChannels();
    // Stereo needs two group channels and two destination channels within range. Anything else is
    // treated as mono on the first channel, for example a two-channel group sent to a single
    // output.
    const bool stereo = destCount >= 2 && destStart >= 0 && destChannels - destStart >= 2 && groupChannels == 2;
    const bool mono = ! stereo && destStart >= 0 && destStart < destChannels;
    if (! stereo && ! mono)
        return;

    float* first = dest.getWritePointer (destStart);
    float* second = nullptr;
    if (stereo)
        second = dest.getWritePointer (destStart + 1);
    else if (silentBuffer.getNumChannels() > 0 && silentBuffer.getNumSamples() >= n)
        // The dynamics write their second output over the silence they read (0 x gain = 0);
        // taking the pointer this way keeps the silent buffer's clear flag.
        second = const_cast<float*> (silentBuffer.getReadPointer (0));

    // The dynamics always process two channels. In mono the second is the silent buffer; without
    // one that is long enough, second stays null and they are skipped, while the equaliser still
    // runs on the first channel.
    float* io[2] = { first, second };

    // Expander (noise gate)
    if (expanderParamsChanged.exchange (false))
        commitExpanderParams();
    const bool expanderOn = params.expanderParams.enabled;
    // The effect also runs for the first block after it is switched off, because
    // lastExpanderEnabled still holds the previous setting. The other three effects follow the
    // same pattern.
    if ((expanderOn || lastExpanderEnabled) && second != nullptr)
        expander->compute (n, io, io);
    lastExpanderEnabled = expanderOn;

    // Compressor
    if (compressorParamsChanged.exchange (false))
        commitCompressorParams();
    const bool compressorOn = params.compressorParams.enabled;
    if ((compressorOn || lastCompressorEnabled) && second != nullptr)
        compressor->compute (n, io, io);
    lastCompressorEnabled = compressorOn;

    // Equaliser: one instance per channel
    if (eqParamsChanged.exchange (false))
        commitEqParams();
    const bool eqOn = params.eqParams.enabled;
    if (eqOn || lastEqEnabled)
    {
        eq[0]->compute (n, &io[0], &io[0]);
        if (stereo)
            eq[1]->compute (n, &io[1], &io[1]);
    }
    lastEqEnabled = eqOn;

    // Limiter
    if (limiterParamsChanged.exchange (false))
        commitLimiterParams();
    const bool limiterOn = params.limiterParams.enabled;
    if ((limiterOn || lastLimiterEnabled) && second != nullptr)
        limiter->compute (n, io, io);
    lastLimiterEnabled = limiterOn;
}

// Adds the source to the destination at a given gain. Only pan moves are ramped: both ends of a
// ramp use the new gain, and lastGain is neither read nor updated, so a caller that changes the
// gain gets a step.
void ChannelGroup::processPan (const juce::AudioBuffer<float>& source, int sourceStart,
                               juce::AudioBuffer<float>& dest, int destStart, int destCount,
                               int numSamples, float gain, ProcessState* state)
{
    if (source.getNumChannels() == 0)
        return;

    auto& st = state != nullptr ? *state : inputState;
    const int n = std::min ({ numSamples, source.getNumSamples(), dest.getNumSamples() });
    const int groupChannels = groupChannelCount (params);
    const int sourceEnd = std::min (sourceStart + groupChannels, source.getNumChannels());
    const int destChannels = dest.getNumChannels();
    const float u = params.panLawCenterGain;

    if (n > 0 && sourceStart >= 0)
    {
        // Pans apply only to a two-channel destination. One channel receives the sum of all group
        // channels without pan, and wider destinations are fed channel for channel until either
        // side runs out.
        if (destCount == 2)
        {
            for (int side = 0; side < 2; ++side)
            {
                // Each side is checked by itself, so when only one of the two channels exists,
                // that one is still mixed.
                const int dc = destStart + side;
                if (dc < 0 || dc >= destChannels)
                    continue;

                for (int c = sourceStart; c < sourceEnd; ++c)
                {
                    const int k = c - sourceStart;
                    const float p = channelPan (params, k);
                    const float pp = previousPan (params, st, k);
                    const float newGain = gain * panSide (side, p, u);

                    // The ramp goes from the old pan's gain to the new one's for this side. Each
                    // source channel is compared separately, so a move of one leaves the others on
                    // the plain add.
                    if (std::abs (p - pp) > panMoveThreshold)
                        rampedAdd (dest, dc, source, c, n, gain * panSide (side, pp, u), newGain);
                    else
                        addAt (dest, dc, source, c, n, newGain);
                }
            }
        }
        else if (destCount == 1)
        {
            if (destStart >= 0 && destStart < destChannels)
                for (int c = sourceStart; c < sourceEnd; ++c)
                    addAt (dest, destStart, source, c, n, gain);
        }
        else if (destStart >= 0)
        {
            const int destEnd = std::min (destStart + destCount, destChannels);
            for (int k = 0; sourceStart + k < sourceEnd && destStart + k < destEnd; ++k)
                addAt (dest, destStart + k, source, sourceStart + k, n, gain);
        }
    }

    storePans (params, st);
}

void ChannelGroup::applyMonitorDelayParams() noexcept
{
    // The retune is only numbers; the delay line itself is prepared off the audio thread
    // (setMonitoringDelayEnabled, commitAllParams). A line that is not prepared for the group's
    // channel count leaves the group monitored without the delay until it is.
    updateMonitorDelaySamples();

    const bool enabled = params.monitorDelayParams.enabled;
    monitorDelayActive.exchange (enabled);
}

// Puts the group's channels through the delay line into monitorDelayBuffer. The caller holds the
// lock and has checked channel count and block size. A fade of 1 ramps in, -1 ramps out and 0
// leaves the level alone.
void ChannelGroup::runMonitorDelay (const juce::AudioBuffer<float>& source, int sourceStart,
                                    int groupChannels, int n, int fade) noexcept
{
    // The ramp is applied to both the samples entering the line and those leaving it. The output
    // ramp hides the jump when the delay changes; the input ramp keeps a step out of the stored
    // audio, where it would be heard one delay later.
    const float a = fade > 0 ? 0.0f : 1.0f;
    const float b = fade < 0 ? 0.0f : 1.0f;

    for (int k = 0; k < groupChannels; ++k)
    {
        const int sc = sourceStart + k;

        if (sc >= 0 && sc < source.getNumChannels() && ! source.hasBeenCleared())
        {
            if (fade == 0)
                monitorDelayBuffer.copyFrom (k, 0, source, sc, 0, n);
            else
                monitorDelayBuffer.copyFromWithRamp (k, 0, source.getReadPointer (sc), n, a, b);
        }
        else
        {
            // A missing or cleared source channel still feeds silence into the line, so older
            // samples keep coming out and all channels advance by the same number of samples.
            juce::FloatVectorOperations::clear (monitorDelayBuffer.getWritePointer (k), n);
        }

        float* samples = monitorDelayBuffer.getWritePointer (k);
        for (int i = 0; i < n; ++i)
        {
            monitorDelayLine->pushSample (k, samples[i]);
            samples[i] = monitorDelayLine->popSample (k);
        }

        if (fade != 0)
            monitorDelayBuffer.applyGainRamp (k, 0, n, a, b);
    }
}

// Mixes the group into the monitor destination, through the delay when one is active, and ramps
// gain and pan together. It does not modify the source. The reverb send takes the same signal that
// is monitored, delayed or not.
void ChannelGroup::processMonitor (const juce::AudioBuffer<float>& source, int sourceStart,
                                   juce::AudioBuffer<float>& dest, int destStart, int destCount,
                                   int numSamples, float gain, ProcessState* state,
                                   juce::AudioBuffer<float>* reverbBuffer, int reverbStart, int reverbCount,
                                   bool reverbEnabled, float reverbGain, ProcessState* reverbState)
{
    auto& st = state != nullptr ? *state : monitorState;
    const int n = std::min ({ numSamples, source.getNumSamples(), dest.getNumSamples() });
    if (n <= 0)
        return;

    const int groupChannels = groupChannelCount (params);
    const float target = gain * params.monitorLevel;

    if (monitorDelayParamsChanged.exchange (false))
        applyMonitorDelayParams();

    // The monitor source: the group's channels of source, or the delay buffer once the delay ran.
    const juce::AudioBuffer<float>* monSource = &source;
    int monStart = sourceStart;
    int monCount = groupChannels;

    const bool active = monitorDelayActive.load();
    // The delay also gets one block after it was switched off, which is used to fade it out.
    if (active || lastMonitorDelayActive)
    {
        // If the lock is taken, this block is mixed from the undelayed source.
        // lastMonitorDelayActive is then left as it was, so a pending fade in or out happens in
        // the next block that gets the lock.
        const juce::ScopedTryLock tl (monitorDelayLock);

        if (tl.isLocked())
        {
            int fade = 0;

            if (active && ! lastMonitorDelayActive)
            {
                // Clears what the line kept from its last use, which would otherwise be heard as
                // an old fragment when the delay is switched on.
                if (monitorDelayLine != nullptr)
                    monitorDelayLine->reset();
                fade = 1;
            }

            if (! active)
            {
                fade = -1;   // the last block, fading out through the delay
            }
            else if (! monitorDelayUpdatePending && monitorDelayChanged.exchange (false))
            {
                // A retune takes two blocks: this one fades out at the old delay, the next sets
                // the new delay and fades in, so the jump falls where the level is zero. If the
                // delay was switched on in this same block, this fade-out replaces the fade-in
                // chosen above.
                monitorDelayUpdatePending = true;   // fade out through the old delay first
                fade = -1;
            }
            else if (monitorDelayUpdatePending)
            {
                monitorDelayUpdatePending = false;
                if (monitorDelayLine != nullptr)
                    monitorDelayLine->setDelay (wholeDelaySamples (monitorDelaySamples.load()));
                fade = 1;
            }

            // If the line does not match the group, or the block is longer than the buffer, the
            // source is monitored without delay. The states above have still moved on by then.
            if (monitorDelayLine != nullptr && groupChannels > 0 && groupChannels == monitorDelayChannels
                && groupChannels <= monitorDelayBuffer.getNumChannels() && n <= monitorDelayBuffer.getNumSamples())
            {
                runMonitorDelay (source, sourceStart, groupChannels, n, fade);
                monSource = &monitorDelayBuffer;
                // The delay buffer holds the group from channel 0, whatever its position in the
                // source, so start and count change together with the buffer.
                monStart = 0;
                monCount = std::min (monitorDelayBuffer.getNumChannels(), groupChannels);
            }

            lastMonitorDelayActive = active;
        }
    }

    // Routing into the destination, ramping both the pans and the gain.
    const int monEnd = std::min (monStart + monCount, monSource->getNumChannels());
    const int destChannels = dest.getNumChannels();
    const float u = params.panLawCenterGain;
    // Compared once for the block: a moved gain forces a ramp on every channel even if its pan
    // stayed still.
    const bool gainMoved = std::abs (st.lastGain - target) > gainMoveThreshold;

    if (monStart >= 0)
    {
        if (destCount == 2)
        {
            for (int side = 0; side < 2; ++side)
            {
                const int dc = destStart + side;
                if (dc < 0 || dc >= destChannels)
                    continue;

                for (int c = monStart; c < monEnd; ++c)
                {
                    const int k = c - monStart;
                    const float p = channelPan (params, k);
                    const float pp = previousPan (params, st, k);
                    const float newGain = target * panSide (side, p, u);

                    // With the gain going from 1 to 0.5 on a centred channel and u = 0.7, the ramp
                    // runs from 0.7 to 0.35. Old gain pairs with old pan and new with new, so the
                    // start matches the end of the last block.
                    if (gainMoved || std::abs (p - pp) > panMoveThreshold)
                        rampedAdd (dest, dc, *monSource, c, n, st.lastGain * panSide (side, pp, u), newGain);
                    else
                        addAt (dest, dc, *monSource, c, n, newGain);
                }
            }
        }
        else if (destCount == 1)
        {
            if (destStart >= 0 && destStart < destChannels)
                for (int c = monStart; c < monEnd; ++c)
                    rampedAdd (dest, destStart, *monSource, c, n, st.lastGain, target);
        }
        else if (destStart >= 0)
        {
            const int destEnd = std::min (destStart + destCount, destChannels);
            for (int k = 0; monStart + k < monEnd && destStart + k < destEnd; ++k)
                rampedAdd (dest, destStart + k, *monSource, monStart + k, n, st.lastGain, target);
        }
    }

    // Unlike the input send, the monitor source does not yet contain the monitor gain, so target
    // is multiplied into the send.
    if (reverbBuffer != nullptr)
        processReverbSend (*monSource, monStart, std::min (groupChannels, monSource->getNumChannels()),
                           *reverbBuffer, reverbStart, reverbCount, n, reverbEnabled, false,
                           reverbGain * target, reverbState != nullptr ? reverbState : &mainReverbState);

    // Gain and pans are stored after both the routing and the send, as the starting point of the
    // next block.
    storePans (params, st);
    st.lastGain = target;
}

// Adds the group to the reverb buffer with the same pan law as the main mix. It needs a state of
// its own, because its lastGain includes the send level and would not match that of the dry path.
void ChannelGroup::processReverbSend (const juce::AudioBuffer<float>& source, int sourceStart,
                                      int sourceCount, juce::AudioBuffer<float>& reverbBuffer,
                                      int /*reverbStart*/, int /*reverbCount*/, int numSamples,
                                      bool enabled, bool inputSend, float gain, ProcessState* state)
{
    auto& st = state != nullptr ? *state : mainReverbState;
    const float send = inputSend ? params.inReverbSend : params.monReverbSend;
    // Disabling the send makes the target 0 instead of returning early, so the send fades out over
    // one block; after that, addAt skips the zero gains.
    const float target = gain * send * (enabled ? 1.0f : 0.0f);
    const int n = std::min ({ numSamples, source.getNumSamples(), reverbBuffer.getNumSamples() });

    if (n > 0 && sourceCount > 0 && reverbBuffer.getNumChannels() > 0
        && sourceStart >= 0 && sourceStart < source.getNumChannels())
    {
        const int sourceEnd = std::min ({ sourceStart + sourceCount, sourceStart + maxChannels,
                                          source.getNumChannels() });
        const int sides = std::min (2, reverbBuffer.getNumChannels());
        const float u = params.panLawCenterGain;
        const bool gainMoved = std::abs (st.lastGain - target) > gainMoveThreshold;

        for (int side = 0; side < sides; ++side)
        {
            for (int c = sourceStart; c < sourceEnd; ++c)
            {
                const int k = c - sourceStart;
                const float p = channelPan (params, k);
                const float pp = previousPan (params, st, k);
                const float newGain = target * panSide (side, p, u);

                if (gainMoved || std::abs (p - pp) > panMoveThreshold)
                    rampedAdd (reverbBuffer, side, source, c, n, st.lastGain * panSide (side, pp, u), newGain);
                else
                    addAt (reverbBuffer, side, source, c, n, newGain);
            }
        }
    }

    // Stored even if nothing could be mixed, so the next block ramps from the current settings.
    storePans (params, st);
    st.lastGain = target;
}

} // namespace TeskAudio
