// PluginEntry: the main window's factory and the plug-in's entry point. See PluginEntry.h.
#include "PluginEntry.h"

#include "VelorinPluginEditor.h"

VelorinAudioProcessor::EditorFactory PluginEntry::mainWindowFactory (std::shared_ptr<NeighbourFactory> neighbours)
{
    return [neighbours] (VelorinAudioProcessor& engine) -> juce::AudioProcessorEditor*
    {
        return new VelorinAudioProcessorEditor (engine, neighbours);
    };
}

VelorinAudioProcessor::ConstructionOptions PluginEntry::withMainWindow (VelorinAudioProcessor::ConstructionOptions options,
                                                                        std::shared_ptr<NeighbourFactory> neighbours)
{
    options.editorFactory = mainWindowFactory (std::move (neighbours));
    return options;
}

// The framework's plug-in wrappers make the engine through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelorinAudioProcessor (PluginEntry::withMainWindow());
}
