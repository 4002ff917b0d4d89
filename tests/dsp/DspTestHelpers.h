// Small helpers shared by the dsp tests: signals and level measurements.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace dsptest
{

constexpr double pi = 3.14159265358979323846;

/** A sine of the given frequency and amplitude, n samples from sample 'offset' on. */
inline std::vector<float> sine (double frequency, double rate, int n, float amplitude = 0.5f, long offset = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * (double) (offset + i) / rate);
    return v;
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return std::sqrt (sum / (double) n);
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

/** A buffer of the given size with every sample set to value. */
inline juce::AudioBuffer<float> constantBuffer (int channels, int n, float value)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);
    return b;
}

inline juce::AudioBuffer<float> silence (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    b.clear();
    return b;
}

} // namespace dsptest
