// foleys::LevelMeterSource: the levels one level meter shows, measured on the audio thread.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace foleys
{

/** Per-channel levels of one signal for a level meter: the RMS level averaged over a window of
    blocks, the held peak ("max level", held for maxHoldMs and then following the signal again),
    the highest peak since the last clear ("max overall"), a clip flag and a gain-reduction factor
    (a linear gain from 0 to 1, where 1 means no reduction) that the owner writes per channel.

    Every value is an atomic in storage fixed at construction (maxChannels channels), so measuring
    never allocates and resize only changes the channel count in use: a reader on another thread
    never meets memory being freed. The RMS level is a running mean of the blocks' mean squares
    whose weight follows the window (1 / window per block), so no history needs storing.

    Threads: measureBlock, setReductionLevel: the audio thread (no allocation, no locks).
    resize: the thread that prepares audio, or the audio thread when a buffer grows.
    The getters, clearing and decayIfNeeded: any thread, usually the message thread. A clear that
    races with a measurement may be lost; nothing else is shared.
    Meters hold a source through juce::WeakReference, which is not thread-safe: a source that
    meters show is deleted on the message thread (its weak-reference block is made there too,
    when the first meter takes it, never on the audio thread).
    Owner: the engine (its meters), a remote peer or the soundboard channel. Knows no engine. */
class LevelMeterSource
{
public:
    static constexpr int maxChannels = 256;                 ///< 255 channels on the wire, plus one
    static constexpr juce::int64 defaultHoldMs = 500;
    static constexpr juce::uint32 decayAfterMs = 200;        ///< silence for this long lets levels fall

    /** What one channel shows, as a plain copy. */
    struct ChannelData
    {
        float rms = 0.0f;          ///< averaged RMS level (linear)
        float max = 0.0f;          ///< held peak (linear)
        float maxOverall = 0.0f;   ///< highest peak since the last clear (linear)
        bool clip = false;         ///< a sample above full scale since the last clear
        float reduction = 1.0f;    ///< gain reduction factor, 1 = none
    };

    LevelMeterSource() = default;
    /** Meters that show this source see none from here on. */
    ~LevelMeterSource() { masterReference.clear(); }

    /** Uses channels (limited to 0..maxChannels) and averages the RMS over rmsWindow blocks (at
        least 1). Channels that come into use start from silence. */
    void resize (int channels, int rmsWindow);

    int getNumChannels() const noexcept { return numChannels.load (std::memory_order_acquire); }
    int getRmsWindow() const noexcept   { return rmsWindowBlocks.load (std::memory_order_relaxed); }

    /** How long a peak is held before it follows the signal down again. */
    void setMaxHoldMS (juce::int64 millis) noexcept { holdMs.store (juce::jmax ((juce::int64) 0, millis)); }

    /** While suspended, measureBlock does nothing (a hidden meter costs no time). */
    void setSuspended (bool shouldBeSuspended) noexcept { suspended.store (shouldBeSuspended); }
    bool isSuspended() const noexcept { return suspended.load(); }

    //==== audio thread: no allocation, no logging, no waiting ====

    /** Measures the first numSamples of every channel of the buffer that this source has. */
    void measureBlock (const juce::AudioBuffer<float>& buffer) noexcept;
    void measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Sets the gain-reduction factor of one channel (limited to 0..1; not a number counts as 1);
        a channel outside the source is ignored. */
    void setReductionLevel (int channel, float reduction) noexcept;
    /** The same for every channel in use. */
    void setReductionLevel (float reduction) noexcept;

    //==== readers: any thread ====

    float getRMSLevel (int channel) const noexcept;
    float getMaxLevel (int channel) const noexcept;
    float getMaxOverallLevel (int channel) const noexcept;
    bool getClipFlag (int channel) const noexcept;
    float getReductionLevel (int channel) const noexcept;
    /** All of one channel; a channel outside the source gives silence and no reduction. */
    ChannelData getChannelData (int channel) const noexcept;

    void clearClipFlag (int channel) noexcept;
    void clearAllClipFlags() noexcept;
    /** Resets the highest peak since the last clear, and the held peak, to silence (-100 dB). */
    void clearMaxNum (int channel) noexcept;
    void clearAllMaxNums() noexcept;

    /** Called periodically by a meter: when nothing was measured for decayAfterMs, the levels
        fall to silence and the reduction returns to 1, so a stopped signal does not stay lit. */
    void decayIfNeeded() noexcept;

    /** True once per measured block: the meter may repaint. */
    bool checkNewDataFlag() const noexcept { return newData.load (std::memory_order_relaxed); }
    void resetNewDataFlag() noexcept       { newData.store (false, std::memory_order_relaxed); }

private:
    struct Channel
    {
        std::atomic<float> meanSquare { 0.0f };
        std::atomic<float> max { 0.0f };
        std::atomic<float> maxOverall { 0.0f };
        std::atomic<bool> clip { false };
        std::atomic<float> reduction { 1.0f };
        std::atomic<juce::uint32> holdUntil { 0 };

        void reset() noexcept;
    };

    bool isInUse (int channel) const noexcept { return channel >= 0 && channel < getNumChannels(); }

    std::array<Channel, maxChannels> channels;
    std::atomic<int> numChannels { 0 };
    std::atomic<int> rmsWindowBlocks { 1 };
    std::atomic<juce::int64> holdMs { defaultHoldMs };
    std::atomic<juce::uint32> lastMeasurement { 0 };
    std::atomic<bool> suspended { false };
    std::atomic<bool> newData { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (LevelMeterSource)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterSource)
};

} // namespace foleys
