// TeskAudio::Metronome: click positions at several tempos and block sizes, locking to a
// position, the gain ramp, and the embedded click sounds.
#include "Metronome.h"

#include <gtest/gtest.h>

#include <thread>

#include <vector>

using TeskAudio::Metronome;

namespace
{

/** A recognisable click: 1 at its first sample, 0.25 after. */
juce::AudioBuffer<float> testClick (int length = 8, float head = 1.0f)
{
    juce::AudioBuffer<float> b (1, length);
    // The fill comes first, as it would overwrite the head. With head = 0.25 the click is flat.
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.25f, length);
    b.setSample (0, 0, head);
    return b;
}

/** Renders total samples in blocks of blockSize (locked runs get their position per block). */
std::vector<float> render (Metronome& m, int total, int blockSize, bool locked = false, double startPosition = 0.0)
{
    // Starts as silence, so whatever is found in it came from the metronome.
    std::vector<float> out ((size_t) total, 0.0f);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        // Position in beats, worked out from the start sample each time so that rounding does not
        // add up over the blocks. At 120 bpm and 48 kHz, sample 12000 is 12000 * 120 / (60 *
        // 48000) = 0.5 beats in.
        const double position = startPosition + (double) start * m.tempo / (60.0 * m.sampleRate);
        m.process (out.data() + start, out.data() + start, n, position, locked);
    }
    return out;
}

// Finds heads by exact comparison, which works only while the gain is 1 and the head differs from
// the 0.25 that follows it.
std::vector<int> clickStarts (const std::vector<float>& out, float head = 1.0f)
{
    std::vector<int> starts;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == head)
            starts.push_back ((int) i);
    return starts;
}

} // namespace

TEST (Metronome, FreeRunningClicksFallOnEveryBeatWhateverTheBlockSize)
{
    struct Row { double rate; double tempo; int samplesPerBeat; };
    // A beat is 60 * rate / tempo samples, cut to a whole number: 2880000 / 137 = 21021.9 gives
    // 21021. Later clicks are multiples of that whole number, so the third falls on 42042, not on
    // 42043.
    const Row rows[] = { { 48000.0, 120.0, 24000 }, { 48000.0, 137.0, 21021 }, { 44100.0, 60.0, 44100 },
                         { 48000.0, 100.0, 28800 } };

    for (const auto& r : rows)
    {
        // The sizes put beats both on and inside block borders: 24000 is a multiple of 100, but
        // with blocks of 256 it lies 192 samples into a block.
        for (int blockSize : { 64, 100, 256, 1000, 4096, 5000 })
        {
            Metronome m;
            m.beatSound = testClick();
            m.sampleRate = r.rate;
            m.tempo = r.tempo;

            // The 10 extra samples make room for the fourth click.
            const auto out = render (m, 3 * r.samplesPerBeat + 10, blockSize);
            const std::vector<int> expected { 0, r.samplesPerBeat, 2 * r.samplesPerBeat, 3 * r.samplesPerBeat };
            EXPECT_EQ (clickStarts (out), expected) << r.tempo << " bpm, blocks of " << blockSize;
            EXPECT_EQ (out[1], 0.25f);
        }
    }
}

TEST (Metronome, LockedClicksFollowThePosition)
{
    // The first click falls on the next whole beat: from 3.25 that is 0.75 beats or 18000 samples
    // away, from -0.25 it is 6000. 1.9 has no exact binary form, and (2 - 1.9) * 24000 comes out a
    // hair above 2400, so plain rounding up would be a sample late.
    struct Row { double position; int expectedFirstClick; };
    // 120 bpm at 48 kHz: 24000 samples per beat.
    const Row rows[] = { { 3.25, 18000 }, { -0.25, 6000 }, { 7.0, 0 }, { 1.9, 2400 } };

    for (const auto& r : rows)
    {
        Metronome m;
        m.beatSound = testClick();
        m.sampleRate = 48000.0;
        m.tempo = 120.0;
        // Each block passes its own position, so a click placed twice or shifted at a block border
        // would show up in the starts.
        const auto out = render (m, 30000, 512, true, r.position);
        const auto starts = clickStarts (out);
        ASSERT_FALSE (starts.empty()) << r.position;
        EXPECT_EQ (starts.front(), r.expectedFirstClick) << r.position;
        // In 30000 samples only the rows starting at 0 and 2400 have room for a second click.
        if (starts.size() > 1)
            EXPECT_EQ (starts[1] - starts[0], 24000) << r.position;
    }
}

TEST (Metronome, GainChangeRampsForOneBlockThenHolds)
{
    Metronome m;
    m.beatSound = testClick (1024, 0.25f);   // a flat 0.25
    m.sampleRate = 48000.0;
    // A beat lasts 48000 samples here, so both blocks lie within the first click and no new one
    // starts.
    m.tempo = 60.0;

    std::vector<float> block (256, 0.0f);
    m.gain = 0.5f;
    m.process (block.data(), block.data(), 256, 0.0, false);
    // The ramp runs from the initial gain of 1 and would reach 0.5 at k = 256, the first sample of
    // the next block. Halfway, at k = 128, the sample is 0.25 * 0.75 = 0.1875.
    for (int k = 0; k < 256; ++k)
        ASSERT_NEAR (block[(size_t) k], 0.25f * (1.0f - 0.5f * (float) k / 256.0f), 1.0e-6f) << k;
    EXPECT_EQ (m.lastGain, 0.5f);

    // Cleared so that the second block shows only its own output.
    std::fill (block.begin(), block.end(), 0.0f);
    m.process (block.data(), block.data(), 256, 0.0, false);
    for (float x : block)
        ASSERT_FLOAT_EQ (x, 0.125f);
}

TEST (Metronome, NoClicksWhenTheyCannotBePlaced)
{
    struct Row { const char* name; double tempo; bool lockHeld; bool sound; };
    // At 1.0e9 bpm a beat would be 60 * 48000 / 1.0e9 = 0.003 samples long; at tempo 0 its length
    // would be a division by zero.
    const Row rows[] = {
        { "less than one sample per beat", 1.0e9, false, true },
        { "tempo 0", 0.0, false, true },
        { "negative tempo", -120.0, false, true },
        { "lock held by a loader", 120.0, true, true },
        { "no sound loaded", 120.0, false, false },
    };

    for (const auto& r : rows)
    {
        Metronome m;
        if (r.sound)
            m.beatSound = testClick();
        m.sampleRate = 48000.0;
        m.tempo = r.tempo;
        std::vector<float> block (512, 0.0f);

        if (r.lockHeld)
        {
            juce::WaitableEvent locked, release;
            // The lock is held by another thread because a juce::CriticalSection lets its own
            // thread in again. The loader lets go only after process has returned, so process has
            // to give up on a taken lock rather than wait.
            std::thread loader ([&] { const juce::ScopedLock sl (m.lock); locked.signal(); release.wait (5000); });
            locked.wait (5000);
            m.process (block.data(), block.data(), 512, 0.0, false);
            release.signal();
            loader.join();   // the lock is let go before the metronome goes
        }
        else
        {
            m.process (block.data(), block.data(), 512, 0.0, false);
        }

        for (float x : block)
            ASSERT_EQ (x, 0.0f) << r.name;
        // A block without clicks leaves the phase alone, so the first beat is still due at the
        // next block's start.
        EXPECT_EQ (m.beatPhase, 0.0) << r.name;
    }
}

TEST (Metronome, BarClickStartsEachBarWhenBarsHaveSeveralBeats)
{
    Metronome m;
    m.beatSound = testClick (8, 1.0f);
    m.barSound = testClick (8, 0.75f);
    m.sampleRate = 48000.0;
    m.tempo = 120.0;
    m.beatsPerBar = 3;

    const auto out = render (m, 4 * 24000 + 10, 256);
    // Beats 0 and 3 start bars of 3 * 24000 samples. The bar click replaces the beat click there,
    // so the two lists share no position.
    EXPECT_EQ (clickStarts (out, 0.75f), (std::vector<int> { 0, 72000 }));
    EXPECT_EQ (clickStarts (out, 1.0f), (std::vector<int> { 24000, 48000, 96000 }));

    Metronome single;   // one beat per bar: the beat click only
    single.beatSound = testClick (8, 1.0f);
    single.barSound = testClick (8, 0.75f);
    single.sampleRate = 48000.0;
    single.tempo = 120.0;
    const auto plain = render (single, 24010, 256);
    EXPECT_EQ (clickStarts (plain, 1.0f), (std::vector<int> { 0, 24000 }));
}

TEST (Metronome, EmbeddedClicksDecode)
{
    Metronome m;
    ASSERT_TRUE (m.loadSounds());
    // Lengths belong to the embedded sounds and change with them.
    EXPECT_EQ (m.beatSound.getNumChannels(), 1);
    EXPECT_EQ (m.beatSound.getNumSamples(), 1332);
    EXPECT_EQ (m.barSound.getNumSamples(), 1401);
    EXPECT_GT (m.beatSound.getMagnitude (0, 0, 1332), 0.5f);
    EXPECT_GT (m.barSound.getMagnitude (0, 0, 1401), m.beatSound.getMagnitude (0, 0, 1332));
}
