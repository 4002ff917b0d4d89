// VelorinCommandManager: every command to the owning window first.
#include "VelorinCommandManager.h"

#include "VelorinPluginEditor.h"

juce::ApplicationCommandTarget* VelorinCommandManager::getFirstCommandTarget (juce::CommandID)
{
    return owner;
}
