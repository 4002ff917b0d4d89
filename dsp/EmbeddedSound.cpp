/*
 * Decodes a WAV image in memory into a float buffer, emptying the buffer first so that each
 * failure path leaves it empty.
 */
#include "EmbeddedSound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace TeskAudio
{

bool EmbeddedSound::decodeWav (const void* data, std::size_t size, juce::AudioBuffer<float>& dest)
{
    dest.setSize (0, 0);

    if (data == nullptr || size == 0)
        return false;

    juce::WavAudioFormat wav;
    // The stream reads the caller's bytes without copying them, and is deleted by the format if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    // The length is checked before it is narrowed to int below.
    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > 64
        || reader->lengthInSamples <= 0 || reader->lengthInSamples > maxSamples)
        return false;

    const auto length = (int) reader->lengthInSamples;
    dest.setSize ((int) reader->numChannels, length);
    dest.clear();

    if (! reader->read (&dest, 0, length, 0, true, true))
    {
        dest.setSize (0, 0);
        return false;
    }

    return true;
}

} // namespace TeskAudio
