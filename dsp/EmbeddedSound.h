// TeskAudio::EmbeddedSound: decodes the WAV sounds embedded in the program.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace TeskAudio
{

/** Decodes an embedded WAV file (BinaryData) into a float buffer that takes the file's channel
    count and length. A file that cannot be decoded, or one longer than maxSamples, leaves the
    buffer empty (0 channels, 0 samples), so its user plays silence.
    Threads: off the audio thread (it allocates). */
struct EmbeddedSound
{
    static constexpr int maxSamples = 1 << 20;

    static bool decodeWav (const void* data, std::size_t size, juce::AudioBuffer<float>& dest);
};

} // namespace TeskAudio
