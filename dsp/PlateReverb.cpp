/*
 * Produces a stereo reverb from the mono sum of two inputs. Each sample is band limited,
 * pre-delayed and diffused by four allpasses, then enters two tank branches that feed their tails
 * into each other; taps across both branches form the late sound. setSampleRate has to run before
 * there is any wet signal, since it divides one storage block among all the delay lines. Settings
 * arrive through atomics: size by way of the sizeChanged flag, pre-delay once per process call,
 * and the smoothed ones at control updates.
 */
#include "PlateReverb.h"

#include <cmath>

namespace TeskAudio
{

namespace
{
// Dattorro's plate ("Reverberator and Other Filters", JAES 1997): lengths in samples at his
// 29761 Hz.
constexpr float referenceRate = 29761.0f;
constexpr int inputDiffuserLengths[4] = { 142, 107, 379, 277 };
constexpr int allpass1Lengths[2] = { 672, 908 };
constexpr int delay1Lengths[2] = { 4453, 4217 };
constexpr int allpass2Lengths[2] = { 1800, 2656 };
constexpr int delay2Lengths[2] = { 3720, 3163 };
// The swing to either side at the reference rate; at 48000 Hz it becomes about 25.8 samples.
constexpr float excursionSamples = 16.0f;

// Output taps: for the left output, taps of the right branch's lines and then the left's; the
// other way round for the right output. Order: delay 1, delay 1, allpass 2, delay 2 of the far
// branch, then delay 1, allpass 2, delay 2 of the near branch.
constexpr int tapLengths[2][7] = { { 266, 2974, 1913, 1996, 1990, 187, 1066 },
                                   { 353, 3627, 1228, 2673, 2111, 335, 121 } };

constexpr float minRate = 8000.0f, maxRate = 384000.0f;
constexpr float outputScale = 0.6f;
constexpr float decayDiffusion1 = 0.7f;
constexpr float glide = 0.25f;          // share of the way to the target per control update
constexpr float lfoHz = 1.0f;

inline float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

// Converts a reference length to the current scale, never below one sample: 142 at 48000 Hz and
// full scale becomes 229.
inline int scaled (int length, float scale) noexcept
{
    return juce::jmax (1, (int) std::lround ((float) length * scale));
}
} // namespace

PlateReverb::PlateReverb() = default;
PlateReverb::~PlateReverb() = default;

// A value that is not finite is dropped and the previous setting stays.
void PlateReverb::store (std::atomic<float>& field, float value) noexcept
{
    if (std::isfinite (value))
        field.store (clamp01 (value));
}

void PlateReverb::setSize (float value) noexcept
{
    if (! std::isfinite (value))
        return;

    size.store (clamp01 (value));
    // Raised after size is stored, with release order, so whoever takes the flag with acquire also
    // sees the new size.
    sizeChanged.store (true, std::memory_order_release);
}

void PlateReverb::setControlRate (int samplesPerUpdate) noexcept
{
    controlRate.store (juce::jlimit (1, 4096, samplesPerUpdate));
}

// Reallocates and moves the lines, so it must not run while process does. A rate that is not
// finite or not positive falls back to 48000 Hz.
void PlateReverb::setSampleRate (float newRate)
{
    sampleRate = (std::isfinite (newRate) && newRate > 0.0f) ? juce::jlimit (minRate, maxRate, newRate) : 48000.0f;
    const float rateScale = sampleRate / referenceRate;
    const int maxExcursion = (int) std::ceil (excursionSamples * rateScale) + 2;

    // Capacities for the full size at this rate: a line holds its longest delay plus two.
    auto capacityOf = [rateScale] (int length, int extra) { return (int) std::ceil ((float) length * rateScale) + extra + 2; };

    const int preDelayCapacity = (int) std::ceil (maxPreDelayMs * 0.001f * sampleRate) + 2;
    int diffuserCapacity[4];
    int capacities[4][2];
    size_t total = (size_t) preDelayCapacity;

    for (int i = 0; i < 4; ++i)
        total += (size_t) (diffuserCapacity[i] = capacityOf (inputDiffuserLengths[i], 0));

    for (int b = 0; b < 2; ++b)
    {
        total += (size_t) (capacities[0][b] = capacityOf (allpass1Lengths[b], maxExcursion));
        total += (size_t) (capacities[1][b] = capacityOf (delay1Lengths[b], 0));
        total += (size_t) (capacities[2][b] = capacityOf (allpass2Lengths[b], 0));
        total += (size_t) (capacities[3][b] = capacityOf (delay2Lengths[b], 0));
    }

    // The block only grows, so returning to a lower rate reuses it. The line pointers are taken
    // afterwards because resizing can move the data.
    if (storage.size() < total)
        storage.resize (total);

    float* next = storage.data();
    auto place = [&next] (Line& line, int capacity)
    {
        line.data = next;
        line.capacity = capacity;
        line.length = juce::jmin (line.length, capacity - 1);
        line.pos = 0;
        next += capacity;
    };

    place (preDelayLine, preDelayCapacity);
    for (int i = 0; i < 4; ++i)
    {
        place (inputDiffusers[i], diffuserCapacity[i]);
        // The diffuser lengths depend on the rate alone, so they are set here; applySize sets the
        // tank's lengths.
        inputDiffusers[i].length = juce::jmin (scaled (inputDiffuserLengths[i], rateScale), diffuserCapacity[i] - 1);
    }
    for (int b = 0; b < 2; ++b)
    {
        place (tankAllpass1[b], capacities[0][b]);
        place (tankDelay1[b], capacities[1][b]);
        place (tankAllpass2[b], capacities[2][b]);
        place (tankDelay2[b], capacities[3][b]);
    }

    excursion = excursionSamples * rateScale;
    hasLines = true;
    // Makes the reset below go through applySize, which computes the tank lengths and taps for the
    // new rate. hasLines must already be true, or applySize would return at once.
    sizeChanged.store (true);
    reset();
}

//==== audio thread: no allocation, no logging, no waiting ====

float PlateReverb::Line::tapFractional (float age) const noexcept
{
    // Interpolates linearly between neighbouring samples: age 10.25 gives three quarters of tap 10
    // and one quarter of tap 11.
    const int whole = (int) age;
    const float frac = age - (float) whole;
    const float a = tap (whole);
    const float b = tap (whole + 1);
    return a + frac * (b - a);
}

PlateReverb::Smoothed PlateReverb::targets() const noexcept
{
    Smoothed t;
    t.gain = gain.load (std::memory_order_relaxed);
    t.mix = mix.load (std::memory_order_relaxed);
    t.earlyMix = earlyMix.load (std::memory_order_relaxed);
    // Kept below 1 so that the recirculating tail dies away.
    t.decay = juce::jmin (0.99f, decay.load (std::memory_order_relaxed));
    // A coefficient of 0 would freeze the one-pole filter at its present state, hence the floor
    // here and for bandwidth.
    t.damping = juce::jmax (0.02f, dampingFrequency.load (std::memory_order_relaxed));
    t.bandwidth = juce::jmax (0.02f, bandwidth.load (std::memory_order_relaxed));
    t.density = density.load (std::memory_order_relaxed);
    return t;
}

void PlateReverb::applySize() noexcept
{
    // The caller has already taken the sizeChanged flag, but nothing is lost: setSampleRate raises
    // it again once the lines exist.
    if (! hasLines)
        return;

    // Size scales the tank from a quarter to its full length: at 48000 Hz the 4217 line is 1700
    // samples at size 0 and 6801 at size 1.
    const float scale = (sampleRate / referenceRate) * (0.25f + 0.75f * size.load());

    for (int b = 0; b < 2; ++b)
    {
        // The modulated allpass swings by the excursion around its length.
        const float apLength = (float) scaled (allpass1Lengths[b], scale);
        // The limits cover the whole swing: the shortest read is at age 1, and the longest,
        // including its interpolation neighbour, is at capacity minus one.
        modulatedLength[b] = juce::jlimit (excursion + 1.0f, (float) tankAllpass1[b].capacity - excursion - 2.0f, apLength);
        tankAllpass1[b].length = (int) modulatedLength[b];
        tankDelay1[b].length = juce::jmin (scaled (delay1Lengths[b], scale), tankDelay1[b].capacity - 1);
        tankAllpass2[b].length = juce::jmin (scaled (allpass2Lengths[b], scale), tankAllpass2[b].capacity - 1);
        tankDelay2[b].length = juce::jmin (scaled (delay2Lengths[b], scale), tankDelay2[b].capacity - 1);
    }

    // Taps stay inside the line they read (the near and far branches swap per output).
    for (int out = 0; out < 2; ++out)
    {
        const int far = 1 - out, near = out;
        const Line* lines[7] = { &tankDelay1[far], &tankDelay1[far], &tankAllpass2[far], &tankDelay2[far],
                                 &tankDelay1[near], &tankAllpass2[near], &tankDelay2[near] };
        for (int k = 0; k < 7; ++k)
            outputTaps[out][k] = juce::jlimit (1, lines[k]->length, scaled (tapLengths[out][k], scale));
    }

    // The old contents were written for other lengths, so a size change ends the running tail.
    clearState();
}

void PlateReverb::clearState() noexcept
{
    if (! storage.empty())
        std::fill (storage.begin(), storage.end(), 0.0f);

    for (auto* line : { &preDelayLine, &inputDiffusers[0], &inputDiffusers[1], &inputDiffusers[2], &inputDiffusers[3],
                        &tankAllpass1[0], &tankAllpass1[1], &tankDelay1[0], &tankDelay1[1],
                        &tankAllpass2[0], &tankAllpass2[1], &tankDelay2[0], &tankDelay2[1] })
        line->pos = 0;

    bandLimitState = 0.0f;
    dampingState[0] = dampingState[1] = 0.0f;
    tankFeedback[0] = tankFeedback[1] = 0.0f;
}

void PlateReverb::reset() noexcept
{
    if (sizeChanged.exchange (false, std::memory_order_acquire))
        applySize();
    else
        clearState();

    // Starts at the targets, so the first block after a reset does not glide in from older
    // settings.
    current = targets();
    lfoPhase = 0.0f;
    // Zero makes the first processed sample run a control update, which sets the modulation before
    // the tank uses it.
    samplesToControlUpdate = 0;
}

void PlateReverb::controlUpdate() noexcept
{
    const auto t = targets();
    // Each update covers a quarter of the remaining distance: from 0 towards 1 the values are
    // 0.25, 0.4375, 0.578. A larger control rate means fewer updates per second and so a slower
    // glide.
    current.gain += glide * (t.gain - current.gain);
    current.mix += glide * (t.mix - current.mix);
    current.earlyMix += glide * (t.earlyMix - current.earlyMix);
    current.decay += glide * (t.decay - current.decay);
    current.damping += glide * (t.damping - current.damping);
    current.bandwidth += glide * (t.bandwidth - current.bandwidth);
    current.density += glide * (t.density - current.density);

    const int rate = controlRate.load (std::memory_order_relaxed);
    // The step grows with the update interval, so the modulation stays at 1 Hz whatever the
    // control rate.
    lfoIncrement = juce::MathConstants<float>::twoPi * lfoHz * (float) rate / juce::jmax (1.0f, sampleRate);
    lfoPhase += lfoIncrement;
    // One subtraction is enough: the largest step, 4096 samples at 8000 Hz, is about half a turn.
    if (lfoPhase > juce::MathConstants<float>::twoPi)
        lfoPhase -= juce::MathConstants<float>::twoPi;
    // Sine and cosine keep the two branches a quarter turn apart, so their lengths do not swing
    // together.
    modulation[0] = excursion * std::sin (lfoPhase);
    modulation[1] = excursion * std::cos (lfoPhase);
    samplesToControlUpdate = rate;
}

// Reads the delayed sample before writing, so the loop delay is exactly line.length. With
// coefficient 0.5, an impulse of 1 comes out as -0.5 at once and as 0.75 after that delay.
// Coefficients must stay below 1 in magnitude for the echoes to fade.
float PlateReverb::allpass (Line& line, float input, float coefficient) noexcept
{
    const float delayed = line.tap (line.length);
    const float v = input + coefficient * delayed;
    line.write (v);
    return delayed - coefficient * v;
}

void PlateReverb::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    if (inputs == nullptr || outputs == nullptr || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    if (sizeChanged.exchange (false, std::memory_order_acquire))
        applySize();

    if (! hasLines)
    {
        // Without lines the wet part is silent, so the output is the dry share alone.
        const float dryGain = 1.0f - mix.load();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                outputs[ch][i] = inputs[ch][i] * dryGain;
        return;
    }

    // The upper limit leaves room for the extra sample added where the line is tapped.
    const int preDelaySamples = juce::jlimit (0, preDelayLine.capacity - 2,
                                              (int) std::lround (preDelay.load() * maxPreDelayMs * 0.001f * sampleRate));

    for (int i = 0; i < numSamples; ++i)
    {
        if (--samplesToControlUpdate <= 0)
            controlUpdate();

        float left = inputs[0][i], right = inputs[1][i];
        // A value that is not finite would keep circulating in the filters and feedback until the
        // state is cleared, so it enters as silence.
        if (! std::isfinite (left))
            left = 0.0f;
        if (! std::isfinite (right))
            right = 0.0f;

        // Band limit, pre-delay, input diffusion.
        bandLimitState += current.bandwidth * (0.5f * (left + right) - bandLimitState);
        preDelayLine.write (bandLimitState);
        float d = preDelayLine.tap (preDelaySamples + 1);

        // The caps keep both coefficients below 1 at full density; a density of 0.5 gives 0.75
        // here and 0.625 for the second pair.
        const float diffusion1 = juce::jmin (0.85f, 1.5f * current.density);
        const float diffusion2 = juce::jmin (0.8f, 1.25f * current.density);
        d = allpass (inputDiffusers[0], d, diffusion1);
        d = allpass (inputDiffusers[1], d, diffusion1);
        // The right early signal leaves after two diffusers and the left after four, which makes
        // the sides differ although the source is mono.
        const float earlyRight = d;
        d = allpass (inputDiffusers[2], d, diffusion2);
        d = allpass (inputDiffusers[3], d, diffusion2);
        const float earlyLeft = d;

        // The tank: each branch takes the diffused input and the other branch's tail.
        const float decayDiffusion2 = juce::jlimit (0.25f, 0.5f, current.decay + 0.15f);
        // New tails wait here until both branches are done, so each branch takes the other's tail
        // from the previous sample and their order does not matter.
        float feedback[2];
        for (int b = 0; b < 2; ++b)
        {
            float t = d + tankFeedback[1 - b];

            auto& ap = tankAllpass1[b];
            const float delayed = ap.tapFractional (modulatedLength[b] + modulation[b]);
            const float v = t + decayDiffusion1 * delayed;
            ap.write (v);
            t = delayed - decayDiffusion1 * v;

            const float afterDelay = tankDelay1[b].tap (tankDelay1[b].length);
            tankDelay1[b].write (t);

            dampingState[b] += current.damping * (afterDelay - dampingState[b]);
            t = allpass (tankAllpass2[b], dampingState[b] * current.decay, decayDiffusion2);

            // Decay is applied twice per branch, so a full trip through both branches scales the
            // tail by its fourth power: 0.5 leaves 0.0625, before damping.
            feedback[b] = tankDelay2[b].tap (tankDelay2[b].length) * current.decay;
            tankDelay2[b].write (t);
        }
        tankFeedback[0] = feedback[0];
        tankFeedback[1] = feedback[1];

        float late[2];
        for (int out = 0; out < 2; ++out)
        {
            const int far = 1 - out, near = out;
            const auto* taps = outputTaps[out];
            // Tapped after both branches have written, so the two outputs read the same tank
            // state.
            late[out] = outputScale * (tankDelay1[far].tap (taps[0]) + tankDelay1[far].tap (taps[1])
                                       - tankAllpass2[far].tap (taps[2]) + tankDelay2[far].tap (taps[3])
                                       - tankDelay1[near].tap (taps[4]) - tankAllpass2[near].tap (taps[5])
                                       - tankDelay2[near].tap (taps[6]));
        }

        // An early mix of 0 gives only the diffuser signals and 1 only the tank.
        const float early = 1.0f - current.earlyMix;
        const float wetLeft = current.gain * (early * earlyLeft + current.earlyMix * late[0]);
        const float wetRight = current.gain * (early * earlyRight + current.earlyMix * late[1]);
        const float dryGain = 1.0f - current.mix;

        // Both inputs were read at the top of the loop, so the outputs may share their memory.
        outputs[0][i] = dryGain * left + current.mix * wetLeft;
        outputs[1][i] = dryGain * right + current.mix * wetRight;
    }
}

void PlateReverb::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Channels beyond the second are left untouched.
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (n <= 0 || buffer.getNumChannels() == 0)
        return;

    float* left = buffer.getWritePointer (0);
    if (buffer.getNumChannels() >= 2)
    {
        float* right = buffer.getWritePointer (1);
        const float* in[2] = { left, right };
        float* out[2] = { left, right };
        process (in, out, n);
        return;
    }

    // One channel: the right output goes to a scratch block on the stack, a chunk at a time.
    constexpr int chunk = 256;
    float scratch[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int count = juce::jmin (chunk, n - start);
        // The single channel feeds both inputs, so their half sum equals it. All reverb state
        // lives in members, so each chunk continues where the previous one stopped.
        const float* in[2] = { left + start, left + start };
        float* out[2] = { left + start, scratch };
        process (in, out, count);
    }
}

} // namespace TeskAudio
