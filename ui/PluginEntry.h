// PluginEntry: how each deliverable's engine gets the main window as its editor. The plug-in's
// entry point (createPluginFilter, in PluginEntry.cpp) and the application's holder both make
// their engine with these options, so the engine itself never names the main window.
//
// Threads: message thread (engines are made there).
#pragma once

#include "NeighbourFactory.h"
#include "VelorinPluginProcessor.h"

#include <memory>

class PluginEntry
{
public:
    PluginEntry() = delete;

    /** Makes the main window for an engine, its neighbours from the factory given (the inert
        placeholders without one). */
    static VelorinAudioProcessor::EditorFactory mainWindowFactory (std::shared_ptr<NeighbourFactory> neighbours = nullptr);

    /** The options given, with the main window's factory as the editor factory. */
    static VelorinAudioProcessor::ConstructionOptions withMainWindow (VelorinAudioProcessor::ConstructionOptions options = {},
                                                                      std::shared_ptr<NeighbourFactory> neighbours = nullptr);
};
