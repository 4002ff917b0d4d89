// A stand-in for the engine's main window as the application sees it: records what the
// application asks of it, and answers the quit question's "connected in a group" as told.
#pragma once

#include "MainWindowAccess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

struct MainWindowRecorder : MainWindowAccess
{
    void setViewDeviceManagerHooks (std::function<juce::AudioDeviceManager*()> hook) override { viewDeviceManagerHook = std::move (hook); }
    void setUpdateFlow (std::shared_ptr<UpdateFlowBase> flow) override { updateFlow = std::move (flow); }
    void connectWithInfo (const OvoServerConnectionInfo& info, bool prefillOnly) override { connects.emplace_back (info, prefillOnly); }
    void loadSettingsFromFile (const juce::File& file) override { loadedFiles.push_back (file); }
    void handleURL (const juce::String& link) override { links.add (link); }
    bool wasConnectedInGroup() const override { return connectedInGroup; }

    std::function<juce::AudioDeviceManager*()> viewDeviceManagerHook;
    std::shared_ptr<UpdateFlowBase> updateFlow;
    std::vector<std::pair<OvoServerConnectionInfo, bool>> connects;
    std::vector<juce::File> loadedFiles;
    juce::StringArray links;
    bool connectedInGroup = false;
};

/** The same as an editor, for the window: an engine whose createEditor returns one of these is
    what the standalone window shows. */
struct MainWindowEditorDouble : juce::AudioProcessorEditor, MainWindowRecorder
{
    explicit MainWindowEditorDouble (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (640, 420); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkslategrey);
        g.setColour (juce::Colours::orange);
        g.fillEllipse (getLocalBounds().reduced (40).toFloat());
    }
};
