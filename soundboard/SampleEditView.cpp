#include "SampleEditView.h"

// (To be written.)
SampleEditView::SampleEditView (Callback submit, Callback liveChange, const SoundSample* sample, juce::String* folder)
    : submitCallback (std::move (submit)), liveChangeCallback (std::move (liveChange)), editing (sample != nullptr),
      rememberedFolder (folder)
{
}
SampleEditView::~SampleEditView() = default;
void SampleEditView::submitDialog (bool) {}
void SampleEditView::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff1a1a1a)); }
void SampleEditView::resized() {}
bool SampleEditView::keyPressed (const juce::KeyPress&) { return false; }
juce::String SampleEditView::getNameText() const { return nameInput.getText().trim(); }
int SampleEditView::getEndPlaybackBehaviour() const { return endPlaybackBehaviour; }
int SampleEditView::getPlaybackBehaviour() const { return playbackBehaviour; }
int SampleEditView::getButtonBehaviour() const { return buttonBehaviour; }
int SampleEditView::getReplayBehaviour() const { return replayBehaviour; }
float SampleEditView::getGain() const { return gain; }
const std::vector<juce::int64>& SampleEditView::palette()
{
    static const std::vector<juce::int64> colours { 0x252525, 0xBF2E26, 0xE6851E, 0xD6BD14, 0x9AC742, 0x4A8235,
                                                    0x5CC2AE, 0x36639A, 0x802F9F, 0xD264A1, 0xDEDEDE, -1 };
    return colours;
}
int SampleEditView::optionState (int value, int numStates) noexcept
{
    return numStates > 0 ? ((value % numStates) + numStates) % numStates : 0;
}
