// PluginEntry: the main window's factory and the plug-in's entry point. See PluginEntry.h.
#include "PluginEntry.h"

VelorinAudioProcessor::EditorFactory PluginEntry::mainWindowFactory()
{
    return [] (VelorinAudioProcessor& engine) -> juce::AudioProcessorEditor*
    {
        return new juce::GenericAudioProcessorEditor (engine);
    };
}

VelorinAudioProcessor::ConstructionOptions PluginEntry::withMainWindow (VelorinAudioProcessor::ConstructionOptions options)
{
    options.editorFactory = mainWindowFactory();
    return options;
}

// The framework's plug-in wrappers make the engine through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelorinAudioProcessor (PluginEntry::withMainWindow());
}
