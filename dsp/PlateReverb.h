// TeskAudio::PlateReverb: a stereo plate reverb (the "MVerb" main-reverb model and the input reverb).
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace TeskAudio
{

/** A plate reverb after Dattorro's figure-eight tank: input band limit, pre-delay, four input
    diffusers, then two cross-fed branches of a modulated allpass, a delay, a damping low-pass,
    the decay gain, a second allpass and a second delay, read out through fixed taps.

    Every setting is a normalised value from 0 to 1:
    - size: the tank's delay lengths (0 = a quarter of full size, 1 = full size). A new size
      reaches the audio thread by flag: the next process (or reset) re-dimensions the tank and
      clears it, as a new room starts empty;
    - decay: the tank's feedback gain (limited to 0.99);
    - gain: level of the reverberated signal;
    - damping frequency: the tank's low-pass coefficient, 1 = no damping, smaller is darker;
    - pre-delay: 0 to 200 ms before the reverb starts;
    - mix: 0 = the dry input only, 1 = the reverberated signal only;
    - early mix: the balance of the reverberated signal from the diffused early part (0) to the
      late tank (1);
    - bandwidth: the input low-pass coefficient, 1 = the whole band;
    - density: the input diffusion (0.5 gives Dattorro's coefficients 0.75 and 0.625).
    Gain, mix, early mix, decay, damping, bandwidth and density glide to a new value over a few
    control updates; the control rate is the number of samples between two updates of these
    glides and of the tank's modulation (the engine passes the sample rate / 1000: once per ms).

    Threads:
    - setSampleRate allocates the delay lines for the largest size at that rate: off the audio
      thread, while process does not run (the engine's prepareToPlay).
    - The setters and getters of the settings: any thread (atomics).
    - process, reset: the audio thread, or the preparing thread while audio does not run. Both
      never allocate or wait.
    Owner: the engine (its main plate reverb and its input reverb). */
class PlateReverb
{
public:
    static constexpr float maxPreDelayMs = 200.0f;

    PlateReverb();
    ~PlateReverb();

    /** Sizes the delay lines for this rate (a rate that is not a positive finite number counts
        as 48000; the rate is limited to 8000..384000 Hz) and clears them. Allocates only when
        the rate needs more memory than the lines hold. Off the audio thread. */
    void setSampleRate (float sampleRate);
    float getSampleRate() const noexcept { return sampleRate; }

    /** Samples between two control updates, limited to 1..4096. */
    void setControlRate (int samplesPerUpdate) noexcept;
    int getControlRate() const noexcept { return controlRate.load(); }

    void setSize (float value) noexcept;
    void setDecay (float value) noexcept              { store (decay, value); }
    void setGain (float value) noexcept               { store (gain, value); }
    void setDampingFrequency (float value) noexcept   { store (dampingFrequency, value); }
    void setPreDelay (float value) noexcept           { store (preDelay, value); }
    void setMix (float value) noexcept                { store (mix, value); }
    void setEarlyMix (float value) noexcept           { store (earlyMix, value); }
    void setBandwidth (float value) noexcept          { store (bandwidth, value); }
    void setDensity (float value) noexcept            { store (density, value); }

    float getSize() const noexcept              { return size.load(); }
    float getDecay() const noexcept             { return decay.load(); }
    float getGain() const noexcept              { return gain.load(); }
    float getDampingFrequency() const noexcept  { return dampingFrequency.load(); }
    float getPreDelay() const noexcept          { return preDelay.load(); }
    float getMix() const noexcept               { return mix.load(); }
    float getEarlyMix() const noexcept          { return earlyMix.load(); }
    float getBandwidth() const noexcept         { return bandwidth.load(); }
    float getDensity() const noexcept           { return density.load(); }

    //==== audio thread: no allocation, no logging, no waiting ====

    /** Clears the tank, the pre-delay and the filters, applies a pending size and lets the
        glides start at their targets. */
    void reset() noexcept;

    /** Processes numSamples of a stereo signal; an output may be its input (in place). An input
        sample that is not a finite number is taken as silence. Without lines (setSampleRate not
        called) the outputs are the inputs times (1 - mix). */
    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;

    /** In place on channels 0 and 1 of the buffer (channel 0 only, from the left output, when it
        has one channel). */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

private:
    /** A circular delay line inside the shared storage. */
    struct Line
    {
        float* data = nullptr;
        int capacity = 0;
        int length = 1;       ///< the delay in use, 1..capacity - 1
        int pos = 0;          ///< next write position

        void write (float v) noexcept { data[pos] = v; pos = (pos + 1 == capacity) ? 0 : pos + 1; }
        /** The sample written `age` samples before the next write (1 = the latest). */
        float tap (int age) const noexcept
        {
            int i = pos - age;
            if (i < 0)
                i += capacity;
            return data[i];
        }
        float tapFractional (float age) const noexcept;
    };

    struct Smoothed
    {
        float gain = 0, mix = 0, earlyMix = 0, decay = 0, damping = 0, bandwidth = 0, density = 0;
    };

    static void store (std::atomic<float>& field, float value) noexcept;
    Smoothed targets() const noexcept;
    void applySize() noexcept;
    void clearState() noexcept;
    void controlUpdate() noexcept;
    float allpass (Line& line, float input, float coefficient) noexcept;

    std::atomic<float> size { 0.5f }, decay { 0.5f }, gain { 1.0f }, dampingFrequency { 0.5f },
                       preDelay { 0.0f }, mix { 1.0f }, earlyMix { 0.5f }, bandwidth { 1.0f },
                       density { 0.5f };
    std::atomic<bool> sizeChanged { true };
    std::atomic<int> controlRate { 48 };

    float sampleRate = 0.0f;
    std::vector<float> storage;
    bool hasLines = false;

    Line preDelayLine;
    Line inputDiffusers[4];
    Line tankAllpass1[2], tankDelay1[2], tankAllpass2[2], tankDelay2[2];

    // Tank geometry for the current size and rate.
    float modulatedLength[2] = { 1.0f, 1.0f };
    int outputTaps[2][7] = {};
    float excursion = 0.0f;

    // Audio-thread state.
    Smoothed current;
    float bandLimitState = 0.0f;
    float dampingState[2] = {};
    float tankFeedback[2] = {};
    float lfoPhase = 0.0f, lfoIncrement = 0.0f;
    float modulation[2] = {};
    int samplesToControlUpdate = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateReverb)
};

} // namespace TeskAudio
