#pragma once
// What the engine's fuzz targets share: HOME pointed at a fresh folder for the engine's files
// while the target runs (the folder is removed at the end).

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct EngineFuzzHome
{
    /** prefix names the target in the folder's name and in the message of a failure. */
    explicit EngineFuzzHome (const char* prefix)
    {
        std::string pattern = std::string ("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::fprintf (stderr, "%s: mkdtemp failed\n", prefix);
            std::abort();
        }
        dir = juce::File (pattern);
        setenv ("HOME", pattern.c_str(), 1);
    }
    ~EngineFuzzHome() { dir.deleteRecursively(); }
    juce::File dir;
};
