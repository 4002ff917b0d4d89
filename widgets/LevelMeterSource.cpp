/*
 * Measures blocks of audio into per-channel atomics that meters read from other threads. A block's
 * peak and mean square are computed in local variables and then merged into the channel's running
 * mean, held peak, highest peak and clip flag; the getters load those values without touching the
 * samples. The channel count decides which slots are live, so resize must run before a block
 * leaves any trace. When blocks stop arriving, decayIfNeeded lets the levels fall, judged by the
 * time of the last measurement.
 */
#include "LevelMeterSource.h"

#include <cmath>

namespace foleys
{

namespace
{
/** A level the meter may show: not a number or negative counts as silence. */
inline float cleanLevel (float v) noexcept
{
    // Positive infinity becomes 1.0e6, so the running mean stays finite; a NaN fails both
    // comparisons and becomes 0.
    return (v > 0.0f && std::isfinite (v)) ? v : (v > 0.0f ? 1.0e6f : 0.0f);
}
} // namespace

// With the hold ending now, the first block measured afterwards sets the held peak.
void LevelMeterSource::Channel::reset() noexcept
{
    meanSquare.store (0.0f);
    max.store (0.0f);
    maxOverall.store (0.0f);
    clip.store (false);
    reduction.store (1.0f);
    holdUntil.store (juce::Time::getMillisecondCounter());
}

void LevelMeterSource::resize (int newChannels, int rmsWindow)
{
    const int count = juce::jlimit (0, maxChannels, newChannels);
    const int previous = numChannels.load();

    // Only newly used channels are reset, and before the count is published below: a reader that
    // sees the new count through its acquire load also sees the cleared values. Going from 2 to 4
    // channels resets 2 and 3 and leaves 0 and 1 running.
    for (int c = previous; c < count; ++c)
        channels[(size_t) c].reset();

    // At least 1, because measureBlock divides by it.
    rmsWindowBlocks.store (juce::jmax (1, rmsWindow));
    numChannels.store (count, std::memory_order_release);
}

//==== audio thread: no allocation, no logging, no waiting ====

void LevelMeterSource::measureBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    measureBlock (buffer, buffer.getNumSamples());
}

void LevelMeterSource::measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (suspended.load (std::memory_order_relaxed))
        return;

    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    // Source channels beyond the buffer's count keep their last levels.
    const int count = juce::jmin (getNumChannels(), buffer.getNumChannels());
    if (n <= 0 || count <= 0)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    // The cap of 2^30 ms keeps the hold well inside the signed 32-bit difference that tests for
    // its end.
    const auto hold = (juce::uint32) juce::jmin (holdMs.load (std::memory_order_relaxed), (juce::int64) 1 << 30);
    const float weight = 1.0f / (float) rmsWindowBlocks.load (std::memory_order_relaxed);

    for (int c = 0; c < count; ++c)
    {
        auto& ch = channels[(size_t) c];
        const float* data = buffer.getReadPointer (c);

        float peak = 0.0f;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float s = data[i];
            const float a = std::abs (s);
            // A NaN sample fails this comparison and leaves the peak alone, but it does turn the
            // sum into NaN, which cleanLevel then counts as silence.
            peak = a > peak ? a : peak;
            sum += (double) s * (double) s;
        }
        peak = cleanLevel (peak);
        const float blockMeanSquare = cleanLevel ((float) (sum / (double) n));

        const float ms = ch.meanSquare.load (std::memory_order_relaxed);
        // Moves the mean by a fraction of its distance to the new block. With a window of 4, a
        // block of mean square 1 takes 0 to 0.25, and the next one takes it to 0.4375.
        ch.meanSquare.store (ms + weight * (blockMeanSquare - ms), std::memory_order_relaxed);

        // The held peak follows a higher peak at once, and the signal again once the hold is over.
        const bool holdOver = (juce::int32) (now - ch.holdUntil.load (std::memory_order_relaxed)) >= 0;
        // The signed difference survives the millisecond counter's wrap. A peak at 1000 with a 500
        // ms hold stands until 1500; an equal peak before then renews the hold.
        if (peak >= ch.max.load (std::memory_order_relaxed) || holdOver)
        {
            ch.max.store (peak, std::memory_order_relaxed);
            ch.holdUntil.store (now + hold, std::memory_order_relaxed);
        }

        if (peak > ch.maxOverall.load (std::memory_order_relaxed))
            ch.maxOverall.store (peak, std::memory_order_relaxed);

        // A sample of exactly 1.0 doesn't clip. The flag is only set here, so it stays lit through
        // quieter blocks.
        if (peak > 1.0f)
            ch.clip.store (true, std::memory_order_relaxed);
    }

    lastMeasurement.store (now, std::memory_order_relaxed);
    newData.store (true, std::memory_order_relaxed);
}

void LevelMeterSource::setReductionLevel (int channel, float reduction) noexcept
{
    if (! isInUse (channel))
        return;

    // The finite test comes first because a NaN has no place in a range; infinities also end up as
    // 1, no reduction.
    const float r = std::isfinite (reduction) ? juce::jlimit (0.0f, 1.0f, reduction) : 1.0f;
    channels[(size_t) channel].reduction.store (r, std::memory_order_relaxed);
}

void LevelMeterSource::setReductionLevel (float reduction) noexcept
{
    const int count = getNumChannels();
    for (int c = 0; c < count; ++c)
        setReductionLevel (c, reduction);
}

//==== readers: any thread ====

float LevelMeterSource::getRMSLevel (int channel) const noexcept
{
    // The root is taken on reading, since averaging needs mean squares: a stored 0.25 reads as
    // 0.5.
    return isInUse (channel) ? std::sqrt (channels[(size_t) channel].meanSquare.load (std::memory_order_relaxed)) : 0.0f;
}

float LevelMeterSource::getMaxLevel (int channel) const noexcept
{
    return isInUse (channel) ? channels[(size_t) channel].max.load (std::memory_order_relaxed) : 0.0f;
}

float LevelMeterSource::getMaxOverallLevel (int channel) const noexcept
{
    return isInUse (channel) ? channels[(size_t) channel].maxOverall.load (std::memory_order_relaxed) : 0.0f;
}

bool LevelMeterSource::getClipFlag (int channel) const noexcept
{
    return isInUse (channel) && channels[(size_t) channel].clip.load (std::memory_order_relaxed);
}

float LevelMeterSource::getReductionLevel (int channel) const noexcept
{
    return isInUse (channel) ? channels[(size_t) channel].reduction.load (std::memory_order_relaxed) : 1.0f;
}

LevelMeterSource::ChannelData LevelMeterSource::getChannelData (int channel) const noexcept
{
    if (! isInUse (channel))
        return {};

    // The values are loaded one by one, so a block measured meanwhile can mix old and new ones.
    return { getRMSLevel (channel), getMaxLevel (channel), getMaxOverallLevel (channel),
             getClipFlag (channel), getReductionLevel (channel) };
}

void LevelMeterSource::clearClipFlag (int channel) noexcept
{
    if (isInUse (channel))
        channels[(size_t) channel].clip.store (false, std::memory_order_relaxed);
}

void LevelMeterSource::clearAllClipFlags() noexcept
{
    const int count = getNumChannels();
    for (int c = 0; c < count; ++c)
        clearClipFlag (c);
}

void LevelMeterSource::clearMaxNum (int channel) noexcept
{
    if (! isInUse (channel))
        return;

    auto& ch = channels[(size_t) channel];
    ch.maxOverall.store (0.0f, std::memory_order_relaxed);
    ch.max.store (0.0f, std::memory_order_relaxed);
    // Ending the hold lets the next block set the held peak from the signal.
    ch.holdUntil.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
}

void LevelMeterSource::clearAllMaxNums() noexcept
{
    const int count = getNumChannels();
    for (int c = 0; c < count; ++c)
        clearMaxNum (c);
}

void LevelMeterSource::decayIfNeeded() noexcept
{
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction gives the right elapsed time across the counter's wrap.
    if (now - lastMeasurement.load (std::memory_order_relaxed) < decayAfterMs)
        return;

    const int count = getNumChannels();
    for (int c = 0; c < count; ++c)
    {
        // The highest peak and the clip flag stay, as they last until cleared. The hold time can
        // stay too: with the held peak at 0, any new peak replaces it.
        auto& ch = channels[(size_t) c];
        ch.meanSquare.store (0.0f, std::memory_order_relaxed);
        ch.max.store (0.0f, std::memory_order_relaxed);
        ch.reduction.store (1.0f, std::memory_order_relaxed);
    }
}

} // namespace foleys
