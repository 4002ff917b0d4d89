// PluginEntry: how each deliverable's engine gets the main window as its editor. The plug-in's
// entry point (createPluginFilter, in PluginEntry.cpp) and the application's holder both make
// their engine with these options, so the engine itself never names the main window.
//
// Threads: message thread (engines are made there).
#pragma once

#include "VelorinPluginProcessor.h"

class PluginEntry
{
public:
    PluginEntry() = delete;

    /** Makes the main window for an engine. */
    static VelorinAudioProcessor::EditorFactory mainWindowFactory();

    /** The options given, with the main window's factory as the editor factory. */
    static VelorinAudioProcessor::ConstructionOptions withMainWindow (VelorinAudioProcessor::ConstructionOptions options = {});
};
