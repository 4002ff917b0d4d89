// TeskAudio::Metronome: renders the metronome's clicks.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace TeskAudio
{

/** Renders click sounds on the beat, either free-running from the moment it is switched on
    (beatPhase 0 puts a click on the first sample) or locked to a musical position in quarter
    notes (the host's transport or file playback). The clicks are the embedded sounds, played
    as they are (not resampled to the engine's rate); a click longer than a beat is cut when
    the next one starts. With more than one beat per bar, the first beat of each bar plays the
    bar click when one is loaded; with beatsPerBar 1 every click is the beat click.

    Threads: the engine's audio thread calls process (after setting gain and tempo) and only
    tries the lock, so a block in which a sound is being loaded gets no clicks. loadSounds
    and prepare run off the audio thread.
    Owner: the engine (its metronome). */
class Metronome
{
public:
    Metronome();
    virtual ~Metronome();

    /** Decodes the embedded bar click and beat click into barSound and beatSound under the
        lock, and rewinds the click; a sound that cannot be decoded stays empty. */
    bool loadSounds();

    /** Sets the sample rate and makes clickBuffer hold at least maxBlockSize samples, so that
        process never has to grow it. */
    void prepare (double newSampleRate, int maxBlockSize);

    //==== audio thread: no allocation, no logging, no waiting ====

    /** Adds numSamples of clicks into left and, when it is a different channel, into right,
        at gain (ramped over the block from lastGain when it changed). positionQuarterNotes is
        used when locked. No clicks when the lock is busy, no sound is loaded, or the tempo
        gives less than one sample per beat (0 or negative tempo included). A block longer
        than clickBuffer is rendered in pieces, with the same result. */
    void process (float* left, float* right, int numSamples, double positionQuarterNotes, bool locked);

    double sampleRate = 44100.0;
    double tempo = 100.0;                 ///< beats per minute
    int beatsPerBar = 1;
    float gain = 1.0f;                    ///< target gain, set by the engine every block
    float lastGain = 1.0f;                ///< gain applied at the end of the last block
    double beatPhase = 0.0;               ///< fraction of a beat still to go until the next click
    juce::AudioBuffer<float> beatSound;   ///< the click; channel 0 is played
    juce::AudioBuffer<float> barSound;    ///< the first beat of a bar when beatsPerBar > 1
    juce::int64 beatPlayPos = 0;          ///< read position in the click being played
    juce::int64 beatRemaining = 0;        ///< samples of it still to play
    juce::AudioBuffer<float> clickBuffer { 1, 4096 };   ///< work buffer of one block
    juce::CriticalSection lock;           ///< guards the sounds and the click state

private:
    //==== audio thread: no allocation, no logging, no waiting ====
    void startClick (juce::int64 beatIndex) noexcept;

    const juce::AudioBuffer<float>* playingSound = nullptr;   ///< the sound being played
    juce::int64 beatCount = 0;                                ///< free-running: index of the next click

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Metronome)
};

} // namespace TeskAudio
