/*
 * Mixes clicks into the output by working out how many samples remain until the next beat and
 * stepping from beat to beat through the block. A locked block derives that distance from the
 * given position, while a free-running one takes it from beatPhase, left by the block before. A
 * click that outlasts its block continues in the next one through playingSound, beatPlayPos and
 * beatRemaining.
 */
#include "Metronome.h"

#include "EmbeddedSound.h"

#include <BinaryData.h>

#include <cmath>

namespace TeskAudio
{

Metronome::Metronome()
{
    clickBuffer.clear();
}

Metronome::~Metronome() = default;

bool Metronome::loadSounds()
{
    const juce::ScopedLock sl (lock);
    const bool bar = EmbeddedSound::decodeWav (BinaryData::bar_click_wav, (size_t) BinaryData::bar_click_wavSize, barSound);
    const bool beat = EmbeddedSound::decodeWav (BinaryData::beat_click_wav, (size_t) BinaryData::beat_click_wavSize, beatSound);
    // The click in progress is dropped, because its read position and remaining count belong to
    // the sound just replaced.
    beatPlayPos = 0;
    beatRemaining = 0;
    playingSound = nullptr;
    return bar && beat;
}

void Metronome::prepare (double newSampleRate, int maxBlockSize)
{
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;
    if (clickBuffer.getNumSamples() < maxBlockSize)
        clickBuffer.setSize (1, maxBlockSize);
    clickBuffer.clear();
}

//==== audio thread: no allocation, no logging, no waiting ====

void Metronome::startClick (juce::int64 beatIndex) noexcept
{
    // The second remainder keeps negative beats on the same bar grid: with 4 beats per bar, beat
    // -3 gives -3, then 1, and beat -4 gives 0, a bar start.
    const bool barStart = beatsPerBar > 1 && barSound.getNumSamples() > 0
                       && ((beatIndex % beatsPerBar) + beatsPerBar) % beatsPerBar == 0;
    playingSound = barStart ? &barSound : &beatSound;
    beatRemaining = playingSound->getNumSamples();
    beatPlayPos = 0;
}

void Metronome::process (float* left, float* right, int numSamples, double position, bool locked)
{
    const juce::ScopedTryLock tl (lock);
    if (! tl.isLocked() || left == nullptr || numSamples <= 0)
        return;

    if (beatSound.getNumSamples() == 0 || beatSound.getNumChannels() == 0 || ! (tempo > 0.0))
        return;

    // Fewer than one sample per beat (or a rate or tempo that is not a number) gives no clicks.
    const double exactSamplesPerBeat = sampleRate * 60.0 / tempo;
    if (! (exactSamplesPerBeat >= 1.0) || ! std::isfinite (exactSamplesPerBeat))
        return;
    const juce::int64 samplesPerBeat = (juce::int64) exactSamplesPerBeat;

    juce::int64 toNext = 0;
    juce::int64 nextBeatIndex = beatCount;
    if (locked)
    {
        const double pos = std::isfinite (position) ? position : 0.0;
        const double f = std::fmod (pos, 1.0);                  // keeps the position's sign
        const double frac = std::fmod (1.0 - f, 1.0);           // 0 on a beat, 0.75 at x.25
        toNext = (juce::int64) std::llround (frac * (double) samplesPerBeat);
        // Position 2.25 gives beat 3 three quarters of a beat away, and -0.25 gives beat 0 a
        // quarter of a beat away.
        nextBeatIndex = (juce::int64) std::ceil (pos);
    }
    else
    {
        const double phase = std::isfinite (beatPhase) ? juce::jlimit (0.0, 1.0, beatPhase) : 0.0;
        toNext = (juce::int64) std::llround (phase * (double) samplesPerBeat);
    }

    const float startGain = lastGain;
    const float endGain = gain;
    const bool ramp = std::abs (endGain - startGain) > 0.0001f;
    const int capacity = clickBuffer.getNumSamples();

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += capacity)
    {
        const int chunk = std::min (capacity, numSamples - chunkStart);
        clickBuffer.clear (0, 0, chunk);
        float* click = clickBuffer.getWritePointer (0);

        for (int pos = 0; pos < chunk;)
        {
            if (toNext == 0)
            {
                startClick (nextBeatIndex++);
                toNext = samplesPerBeat;
            }

            // A step ends at the next beat or at the end of the chunk, whichever is nearer, so a
            // click can start on any sample.
            const int step = (int) std::max<juce::int64> (1, std::min<juce::int64> (toNext, chunk - pos));
            const int play = (int) std::min<juce::int64> (step, beatRemaining);

            if (play > 0 && playingSound != nullptr)
            {
                juce::FloatVectorOperations::add (click + pos, playingSound->getReadPointer (0, (int) beatPlayPos), play);
                beatPlayPos += play;
                beatRemaining -= play;
            }

            toNext -= step;
            pos += step;
        }

        // Gain: a ramp over the whole block when it changed, else a constant.
        if (ramp)
        {
            // Each piece takes its share of the block's ramp: going from 0 to 1 over 6000 samples
            // with a capacity of 4096, the first piece ends at about 0.683 and the second starts
            // there.
            const float a = startGain + (endGain - startGain) * (float) chunkStart / (float) numSamples;
            const float b = startGain + (endGain - startGain) * (float) (chunkStart + chunk) / (float) numSamples;
            clickBuffer.applyGainRamp (0, 0, chunk, a, b);
        }
        else
        {
            clickBuffer.applyGain (0, 0, chunk, startGain);
        }

        juce::FloatVectorOperations::add (left + chunkStart, click, chunk);
        if (right != nullptr && right != left)
            juce::FloatVectorOperations::add (right + chunkStart, click, chunk);
    }

    // A change too small to ramp leaves lastGain alone, so small steps add up against it until
    // they exceed 0.0001.
    if (ramp)
        lastGain = endGain;

    // Locked blocks leave this count alone but do write beatPhase, so unlocking keeps the beat
    // spacing and resumes the old count.
    if (! locked)
        beatCount = nextBeatIndex;

    // Stored as a fraction so that a tempo change keeps the musical distance: half a beat is 11025
    // samples at 44100 Hz and 120 beats per minute, and 22050 at 60.
    beatPhase = (double) toNext / (double) samplesPerBeat;
}

} // namespace TeskAudio
