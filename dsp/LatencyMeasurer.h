// LatencyMeasurer: measures the round trip of a test sound echoed back by a peer.
#pragma once

#include "RunCumulantor1D.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Measures the round-trip time of a test sound that a peer's engine echoes back. After a
    reset it measures the noise of the returning audio for noiseTime, derives a detection
    threshold 24 dB above it, then repeatedly plays the test sound and listens: the round trip
    runs from the first sample of the block in which the sound started to the first returning
    sample above the threshold. Each round trip goes into stats (the mean follows about the
    last four), whose mean is latencyMs. Nothing back within timeout: latencyMs is -1 and the
    sound is played again after the pause. The test ends when measureCount reaches
    maximumCount.

    Threads: processInput and processOutput on the audio thread, one call each per block,
    input first. reset runs on the message thread: it sets measureCount and latencyMs at once
    and hands the rest to the audio thread, which applies it at the start of its next
    processInput, so a block never sees a half-done reset. measureCount and latencyMs may be
    read by any thread.
    Owner: a remote peer (its latencyMeasurer). */
class LatencyMeasurer
{
public:
    enum State { noiseMeasurement = 0, playingAndListening = 1, pause = 2, idle = 4 };

    /** Takes the embedded test sound "lgc_bar_wav"; an undecodable one leaves the sound empty
        and the measurer sends silence. */
    LatencyMeasurer();

    /** Takes the given test sound (channel 0 is sent). */
    explicit LatencyMeasurer (const juce::AudioBuffer<float>& sound);

    /** Starts a test with the next block: measureCount 1, latencyMs 0, noise time 0.2 s,
        adaptive threshold 0.2, maximum count 10000, statistics cleared, noise measurement
        next. Message thread. */
    void reset();

    //==== audio thread: no allocation, no logging, no waiting ====

    /** One block of the audio that came back from the peer. */
    void processInput (const float* input, int sampleRateToUse, int numSamples);

    /** Writes the next block of the test signal (the sound, or zeros) into dest. */
    void processOutput (float* dest, int numSamples);

    std::atomic<int> measureCount { 0 };    ///< accepted measurements + 1 after a reset
    int sampleRate = 0;
    std::atomic<float> latencyMs { 0.0f };  ///< running round trip in ms; -1 after a timeout
    int blockSize = 0;
    float noiseTime = 0.2f;                 ///< s
    float timeout = 3.0f;                   ///< s
    float minimumPause = 0.6f;              ///< s between the starts of two sounds, at least
    float adaptiveThreshold = 0.0f;         ///< above 0: the threshold is derived from the noise
    int maximumCount = 10;
    bool repeat = true;
    stats::RunCumulantor1D stats;
    juce::AudioBuffer<float> testSound;
    int playPosition = 0;
    int state = idle;
    int nextState = idle;
    float noiseSum = 0.0f;
    int samplesElapsed = 0;
    float threshold = 0.0f;
    bool repeatThisTest = false;
    bool playing = false;

private:
    //==== audio thread: no allocation, no logging, no waiting ====
    void applyReset() noexcept;
    void startPlaying (int numSamples) noexcept;

    std::atomic<bool> resetRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatencyMeasurer)
};
