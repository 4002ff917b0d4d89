// Soundboard: one named board of sample buttons, as a plain value.
#pragma once

#include "SoundSample.h"

#include <memory>
#include <vector>

/** One soundboard: its name and its samples in button order. Each sample is its own record
    held through a shared pointer: the playback side keeps the record it plays and knows it by
    its address, so the record must not move or change identity while the board's list grows,
    shrinks or is reordered. Copying a board shares its records (the copy plays as the same
    buttons); a copy that must play on its own (a duplicated board) takes withOwnSampleCopies().
    Threads: message thread. Owner: the SoundboardProcessor that holds it. */
class Soundboard
{
public:
    Soundboard() = default;
    explicit Soundboard (const juce::String& boardName) : name (boardName) {}

    /** This board with a fresh record for every sample (same values), sharing no playback. */
    Soundboard withOwnSampleCopies() const
    {
        Soundboard copy (name);
        copy.samples.reserve (samples.size());
        for (const auto& sample : samples)
            copy.samples.push_back (std::make_shared<SoundSample> (sample != nullptr ? *sample : SoundSample()));
        return copy;
    }

    juce::String name;
    std::vector<std::shared_ptr<SoundSample>> samples;   ///< button order; never null
};
