// TeskAudio::TreeValues: bounded reading of value-tree properties.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace TeskAudio
{

/** Reads one property of a value tree into a field, keeping the field's current value when
    the property is absent or not a finite number, and clamping what it reads to the range the
    processing can hold. Whatever kind is stored is converted with the framework's variant
    conversions (an integer where a number is expected reads as that number).
    Threads: any (no state). */
struct TreeValues
{
    static float readFloat (const juce::ValueTree& tree, const juce::Identifier& key,
                            float current, float minValue, float maxValue)
    {
        if (! tree.hasProperty (key))
            return current;

        const auto value = (double) tree.getProperty (key);
        if (! std::isfinite (value))
            return current;

        return (float) juce::jlimit ((double) minValue, (double) maxValue, value);
    }

    static int readInt (const juce::ValueTree& tree, const juce::Identifier& key,
                        int current, int minValue, int maxValue)
    {
        if (! tree.hasProperty (key))
            return current;

        const auto value = (double) tree.getProperty (key);
        if (! std::isfinite (value))
            return current;

        return (int) juce::jlimit ((double) minValue, (double) maxValue, value);
    }

    static bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool current)
    {
        return tree.hasProperty (key) ? (bool) tree.getProperty (key) : current;
    }
};

} // namespace TeskAudio
