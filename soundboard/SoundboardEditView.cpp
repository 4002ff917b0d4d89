#include "SoundboardEditView.h"

// (To be written.)
SoundboardEditView::SoundboardEditView (std::function<void (const juce::String&)> nameCallback, const Soundboard* soundboard)
    : renameMode (soundboard != nullptr), name (soundboard != nullptr ? soundboard->name : juce::String()),
      callback (std::move (nameCallback))
{
}
SoundboardEditView::~SoundboardEditView() = default;
void SoundboardEditView::submitDialog() {}
void SoundboardEditView::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff131313)); }
void SoundboardEditView::resized() {}
