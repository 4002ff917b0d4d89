// TeskAudio::ChannelGroup: the signal processing of one channel group.
#pragma once

#include "ChannelGroupParams.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

class faustCompressor;
class faustExpander;

namespace TeskAudio
{

class MapUI;
class ParametricEq;

/** One channel group's processing: level, mute and polarity with a gain ramp; for groups of one
    or two channels the effect chain expander, compressor, equaliser, limiter; then the routes
    into the send/main mix (processPan), the monitor mix with the optional monitoring delay
    (processMonitor) and the reverb buses (processReverbSend). Every gain and pan change is
    ramped across one block from what the group remembers of the previous block.

    Settings arrive by record and flag: the writer stores a sub-record into params and then sets
    the matching changed flag (compressorParamsChanged, expanderParamsChanged, eqParamsChanged,
    limiterParamsChanged, monitorDelayParamsChanged); the audio thread commits flagged settings
    into the effects at the start of its next block.

    Threads:
    - processBlock, processPan, processMonitor, processReverbSend: audio thread. They never
      allocate or wait: the monitoring delay's lock is only tried (the block is monitored
      without the delay when it is busy).
    - init, commitAllParams, setMonitoringDelayEnabled: off the audio thread (message thread,
      or the receive thread for a peer's layout). They may allocate and wait for the delay's
      lock. commitAllParams only raises the effects' changed flags, so it never writes an
      effect's controls while the audio thread runs it.
    - commitCompressorParams and the other single commits: the audio thread (through the
      flags), or init.
    Owner: the engine (input, metronome and file-playback groups), a remote peer (its channel
    groups) or the soundboard channel. */
class ChannelGroup
{
public:
    /** What one path applied at the end of the last block. All 0 in a new group, so a new
        group fades in from silence over its first block and its pans glide from the centre. */
    struct ProcessState
    {
        float lastGain = 0.0f;
        float lastPan[ChannelGroupParams::maxChannels] = {};
        float lastPan1 = 0.0f;
        float lastPan2 = 0.0f;
    };

    static constexpr int maxDelaySamples = 240000;   ///< 5 s at 48 kHz
    static constexpr int delayBlockSamples = 4096;   ///< longest block that passes the delay

    ChannelGroup();
    ~ChannelGroup();

    /** Creates (or reuses) and prepares the effects for the sample rate, commits all settings
        into them, brings monitorDelaySamples up to date and prepares the monitoring delay.
        Must run before the effect chain and the delay take part in processing; may run again
        when the rate changes. A rate that is not a positive finite number counts as 48000. */
    void init (double sampleRate);

    /** Push one sub-record of params into its effect (both equalisers for the EQ). Each does
        nothing before init. Values are limited to the effect's control ranges (frequencies
        also below 0.45 x the sample rate); a value that is not finite is not written. */
    void commitCompressorParams();
    void commitExpanderParams();
    void commitEqParams();
    void commitLimiterParams();

    /** Raises the four effects' changed flags (the audio thread commits them with its next
        block), brings monitorDelaySamples up to date and applies the monitoring delay's
        enabled setting for the group's channel count (preparing the delay line here, off the
        audio thread, when it is not prepared for that count). */
    void commitAllParams();

    /** Switches the monitoring delay and prepares the delay line for that many channels
        (1..64). Off: both enabled flags cleared, the line stays allocated. On, with a line
        prepared for this count: both flags set. On otherwise: under monitorDelayLock the line
        is created if absent (capacity 240000 samples), prepared for sampleRate, blocks of 4096
        and the channel count (which clears it), and monitorDelayBuffer sized to
        channels x 4096. Off the audio thread only. */
    void setMonitoringDelayEnabled (bool enabled, int channelCount);

    /** d = delayTimeMs x 0.001 x sampleRate; when it differs from monitorDelaySamples by more
        than one sample, stores min(240000, d) and raises monitorDelayChanged. No allocation. */
    void updateMonitorDelaySamples();

    /** The compressor's gain reduction as a factor for the meters: 1 when the compressor is off
        or has no reading yet, 0 at or below -100 dB, else 10^(reading / 20), at most 1. */
    float getCompressorGainReduction() const noexcept;

    /** True once init has prepared the effects. */
    bool isInitialised() const noexcept { return initialised.load (std::memory_order_acquire); }

    //==== audio thread: no allocation, no logging, no waiting ====

    /** Input stage. Ramps the group's channels (channelStartIndex, numChannels) of source from
        the state's last gain to gain x gainFactor (0 when muted, negated with invertPolarity)
        and adds them into dest from destStartChannel (at most destNumChannels channels); when
        source and dest are the same buffer, the ramp is applied in place. Then, for groups of
        one or two channels after init, runs the effect chain on the destination channels
        (mono: the two-channel dynamics see channel 0 of silentBuffer on their second input,
        which stays silent), and with a reverb buffer sends the result to the input reverb at
        unity gain (the send level is inReverbSend; reverbGain is not used).
        state defaults to inputState, reverbState to inputReverbState. */
    void processBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& dest,
                       int destStartChannel, int destNumChannels,
                       juce::AudioBuffer<float>& silentBuffer, int numSamples, float gainFactor,
                       ProcessState* state = nullptr,
                       juce::AudioBuffer<float>* reverbBuffer = nullptr,
                       int reverbStartChannel = 0, int reverbNumChannels = 0,
                       bool reverbEnabled = false, float reverbGain = 1.0f,
                       ProcessState* reverbState = nullptr);

    /** Send/main-mix route: the group's numChannels channels of source from sourceStartChannel
        into dest. Two destination channels: panned with the pan law, each pan gliding over the
        block from the state's previous pan (the gain is not ramped); one: every channel added
        at gain; any other count: channel k into destStartChannel + k, for k below both the
        group's channel count and destNumChannels (a channel past the last destination is not
        heard). state defaults to inputState (its pans; its gain belongs to processBlock). */
    void processPan (const juce::AudioBuffer<float>& source, int sourceStartChannel,
                     juce::AudioBuffer<float>& dest, int destStartChannel, int destNumChannels,
                     int numSamples, float gain, ProcessState* state = nullptr);

    /** Monitor route at gain x monitorLevel, through the monitoring delay while it is active
        (fading in, fading out and retuning over one block each), routed like processPan with
        both the pans and the gain ramped, and with a reverb buffer sent to the main reverb at
        reverbGain x that gain. A block longer than the delay buffer, or one in which the
        delay's lock is busy, is monitored without the delay. state defaults to monitorState,
        reverbState to mainReverbState. */
    void processMonitor (const juce::AudioBuffer<float>& source, int sourceStartChannel,
                         juce::AudioBuffer<float>& dest, int destStartChannel, int destNumChannels,
                         int numSamples, float gain, ProcessState* state = nullptr,
                         juce::AudioBuffer<float>* reverbBuffer = nullptr,
                         int reverbStartChannel = 0, int reverbNumChannels = 0,
                         bool reverbEnabled = false, float reverbGain = 1.0f,
                         ProcessState* reverbState = nullptr);

    /** Pan-law send of sourceNumChannels channels into channels 0 and 1 of the reverb buffer
        (channel 0 only when it has one), at gain x inReverbSend (inputSend) or x monReverbSend,
        and x 0 when not enabled, so a disabled send fades out over one block. The reverb start
        and count are not used: every send feeds the reverb's first two channels. state defaults
        to mainReverbState. */
    void processReverbSend (const juce::AudioBuffer<float>& source, int sourceStartChannel,
                            int sourceNumChannels, juce::AudioBuffer<float>& reverbBuffer,
                            int reverbStartChannel, int reverbNumChannels, int numSamples,
                            bool enabled, bool inputSend, float gain, ProcessState* state = nullptr);

    //==== state, in the order the other subsystems know it ====

    ChannelGroupParams params;

    ProcessState inputState;        ///< processBlock's gain, processPan's pans
    ProcessState monitorState;      ///< gain and pans of the monitor path
    ProcessState inputReverbState;  ///< the input reverb send
    ProcessState mainReverbState;   ///< the main reverb send

    std::unique_ptr<faustCompressor> compressor;
    std::unique_ptr<MapUI> compressorControl;
    std::atomic<bool> compressorParamsChanged { false };
    bool lastCompressorEnabled = false;
    /** The compressor's "/compressor/outgain" reading (dB), found once by init; the audio
        callback reads it for the gain-reduction meter. */
    const float* compressorOutGain = nullptr;

    std::unique_ptr<faustExpander> expander;
    std::unique_ptr<MapUI> expanderControl;
    std::atomic<bool> expanderParamsChanged { false };
    bool lastExpanderEnabled = false;

    std::unique_ptr<ParametricEq> eq[2];   ///< one per channel
    std::unique_ptr<MapUI> eqControl[2];
    std::atomic<bool> eqParamsChanged { false };
    bool lastEqEnabled = false;

    std::unique_ptr<faustCompressor> limiter;   ///< a second compressor instance
    std::unique_ptr<MapUI> limiterControl;
    std::atomic<bool> limiterParamsChanged { false };
    bool lastLimiterEnabled = false;

    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;
    std::unique_ptr<DelayLine> monitorDelayLine;          ///< guarded by monitorDelayLock
    std::atomic<bool> monitorDelayParamsChanged { false }; ///< re-apply monitorDelayParams (audio thread)
    std::atomic<double> monitorDelaySamples { 0.0 };      ///< current delay in samples, at most 240000
    int monitorDelayChannels = 0;                         ///< channels the line is prepared for (under the lock)
    std::atomic<bool> monitorDelayChanged { false };      ///< monitorDelaySamples moved: retune the line
    bool monitorDelayUpdatePending = false;               ///< a retune's fade-out ran; retune next block
    std::atomic<bool> monitorDelayActive { false };       ///< switched on and prepared
    bool lastMonitorDelayActive = false;                  ///< monitorDelayActive as the last block saw it
    juce::CriticalSection monitorDelayLock;               ///< the delay line and buffer; only tried by the audio thread
    juce::AudioBuffer<float> monitorDelayBuffer;          ///< channels x 4096, under the lock

    double sampleRate = 48000.0;

private:
    struct DynamicsZones
    {
        float* attack = nullptr;
        float* knee = nullptr;
        float* makeupGain = nullptr;
        float* ratio = nullptr;
        float* release = nullptr;
        float* threshold = nullptr;
        float* reduction = nullptr;
    };

    struct EqZones
    {
        float* lowShelfGain = nullptr;
        float* lowShelfFreq = nullptr;
        float* para1Gain = nullptr;
        float* para1Freq = nullptr;
        float* para1Q = nullptr;
        float* para2Gain = nullptr;
        float* para2Freq = nullptr;
        float* para2Q = nullptr;
        float* highShelfGain = nullptr;
        float* highShelfFreq = nullptr;
    };

    static DynamicsZones findDynamicsZones (const MapUI& map, const char* box, const char* reductionLabel);
    static EqZones findEqZones (const MapUI& map);
    void commitDynamics (const DynamicsZones& zones, const CompressorParams& p, bool writeMakeup);

    //==== audio thread: no allocation, no logging, no waiting ====
    void runEffects (juce::AudioBuffer<float>& dest, int destStart, int destCount,
                     juce::AudioBuffer<float>& silentBuffer, int numSamples, int groupChannels);
    void applyMonitorDelayParams() noexcept;
    void runMonitorDelay (const juce::AudioBuffer<float>& source, int sourceStart,
                          int groupChannels, int numSamples, int fade) noexcept;

    DynamicsZones compressorZones, expanderZones, limiterZones;
    EqZones eqZones[2];
    std::atomic<bool> initialised { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroup)
};

} // namespace TeskAudio
