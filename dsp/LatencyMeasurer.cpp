/*
 * Measures round-trip latency by playing a test sound and timing how long the input takes to
 * exceed a threshold. processInput drives the states: measure the noise, play and listen, pause,
 * then repeat. processOutput only plays the sound while processInput has it switched on. The
 * timing assumes that processInput runs before processOutput in each block, so a sound started by
 * one goes out in the same block.
 */
#include "LatencyMeasurer.h"

#include "Decibels.h"
#include "EmbeddedSound.h"

#include <BinaryData.h>

#include <cmath>

// If decoding fails, testSound stays empty and processOutput gives silence.
LatencyMeasurer::LatencyMeasurer()
{
    TeskAudio::EmbeddedSound::decodeWav (BinaryData::lgc_bar_wav, (size_t) BinaryData::lgc_bar_wavSize, testSound);
}

LatencyMeasurer::LatencyMeasurer (const juce::AudioBuffer<float>& sound)
    : testSound (sound)
{
}

// Only requests the reset; processInput carries it out, so the state machine's fields stay with
// the audio thread. The figures are cleared here too, so readers see 0 at once.
void LatencyMeasurer::reset()
{
    measureCount.store (1);
    latencyMs.store (0.0f);
    resetRequested.store (true, std::memory_order_release);
}

//==== audio thread: no allocation, no logging, no waiting ====

void LatencyMeasurer::applyReset() noexcept
{
    // Cleared again because a block already running may have published a result after reset()
    // cleared it.
    measureCount.store (1);
    sampleRate = 0;
    latencyMs.store (0.0f);
    blockSize = 0;
    noiseTime = 0.2f;
    adaptiveThreshold = 0.2f;
    maximumCount = 10000;
    repeatThisTest = repeat;
    stats.reset();
    playing = false;
    nextState = noiseMeasurement;
}

void LatencyMeasurer::startPlaying (int numSamples) noexcept
{
    state = nextState = playingAndListening;
    // Counts the current block in advance: the sound starts at its first sample, so the next input
    // block begins numSamples later.
    samplesElapsed = numSamples;
    noiseSum = 0.0f;
    playPosition = 0;
    playing = true;
}

void LatencyMeasurer::processInput (const float* input, int sampleRateToUse, int n)
{
    // The exchange consumes the request, so several resets between blocks act as one. It comes
    // before the argument check, so even an empty block applies it.
    if (resetRequested.exchange (false, std::memory_order_acquire))
        applyReset();

    if (sampleRateToUse <= 0 || n <= 0)
        return;

    sampleRate = sampleRateToUse;
    blockSize = n;

    if (nextState != state)
    {
        if (nextState == noiseMeasurement)
            samplesElapsed = 0;
        state = nextState;
    }

    switch (state)
    {
        case noiseMeasurement:
        {
            if (input != nullptr)
                for (int i = 0; i < n; ++i)
                    noiseSum += std::abs (input[i]);
            samplesElapsed += n;

            if ((float) samplesElapsed >= (float) sampleRate * noiseTime)
            {
                if (adaptiveThreshold > 0.0f)
                {
                    const int halfElapsed = std::max (1, samplesElapsed / 2);
                    // Dividing by half the samples gives twice the mean absolute level. The 0.001
                    // floor is -60 dB, so in a silent room the threshold is -36 dB, about 0.016.
                    const float level = std::max (noiseSum / (float) halfElapsed, 0.001f);
                    threshold = TeskAudio::Decibels::toGain (TeskAudio::Decibels::fromGain (level) + 24.0f);
                }
                else
                {
                    threshold = adaptiveThreshold;
                }

                startPlaying (n);
            }
            break;
        }

        case playingAndListening:
        {
            int first = -1;
            if (input != nullptr)
                for (int i = 0; i < n; ++i)
                    if (std::abs (input[i]) > threshold) { first = i; break; }

            if (first >= 0)
            {
                samplesElapsed += first;

                if (samplesElapsed > blockSize)
                {
                    // At 48000 Hz with blocks of 480, a hit at index 240 of the second block after
                    // the start gives 480 + 480 + 240 = 1200 samples, or 25 ms.
                    const float ms = (float) samplesElapsed * 1000.0f / (float) sampleRate;
                    const float weight = stats.count > 1.0f ? 0.75f * stats.count : stats.count;
                    stats.push (ms, weight);
                    latencyMs.store (stats.mean);
                    // measureCount starts at 1, so the detection numbered maximumCount is the
                    // last; idle then does nothing until a reset.
                    state = nextState = (measureCount.load() == maximumCount) ? idle : pause;
                    measureCount.fetch_add (1);
                }
                else
                {
                    // Detected at the first sample of the block after the start: too early
                    // to be the echo; record nothing and pause.
                    state = nextState = pause;
                }
            }
            else
            {
                samplesElapsed += n;
                if ((float) samplesElapsed > (float) sampleRate * timeout)
                {
                    playing = false;
                    state = nextState = pause;
                    // A negative latency marks a test that heard nothing in time.
                    latencyMs.store (-1.0f);
                }
            }
            break;
        }

        case pause:
        {
            // samplesElapsed was not cleared on entry, so the pause is timed from the start of the
            // test.
            samplesElapsed += n;
            playing = false;

            // A latency of 200 ms asks for 0.3 s, unless minimumPause is longer.
            const float pauseSeconds = std::max (1.5f * latencyMs.load() / 1000.0f, minimumPause);
            if ((float) samplesElapsed > (float) sampleRate * pauseSeconds)
            {
                samplesElapsed = 0;
                // Repeating keeps the present threshold; otherwise the noise is measured afresh.
                if (repeatThisTest)
                    startPlaying (n);
                else
                    state = nextState = noiseMeasurement;
            }
            break;
        }

        default:
            break;
    }
}

void LatencyMeasurer::processOutput (float* dest, int n)
{
    if (dest == nullptr || n <= 0)
        return;

    const int length = testSound.getNumChannels() > 0 ? testSound.getNumSamples() : 0;

    if (playing && playPosition < length)
    {
        // Plays channel 0 only and zeroes the rest of the block: 1000 samples in blocks of 480 go
        // out as 480, 480, then 40 followed by 440 zeros.
        const int k = std::min (length - playPosition, n);
        juce::FloatVectorOperations::copy (dest, testSound.getReadPointer (0, playPosition), k);
        playPosition += k;
        juce::FloatVectorOperations::clear (dest + k, n - k);
    }
    else
    {
        juce::FloatVectorOperations::clear (dest, n);
    }
}
