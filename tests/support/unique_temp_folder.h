// A fresh, empty folder in the system's temporary folder whose name no other process can pick
// too (mkdtemp, mode 0700): the tests run in parallel processes, where a "nonexistent child"
// chosen by name can be chosen twice.
#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <stdlib.h>
#include <string>

inline juce::File makeUniqueTempFolder (const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("mkdtemp failed");
    return juce::File (pattern);
}
