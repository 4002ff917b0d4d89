// SoundboardView: construction, layout, the selector, the control row, the knob,
// re-synchronisation and the main window's interface.
#include "SoundboardView.h"

#include "VelorinPluginProcessor.h"

// (To be written.)
SoundboardView::SoundboardView (VelorinAudioProcessor& e, SoundboardChannelProcessor* c, const juce::File& supportFolder)
    : engine (e), channel (*c), model (c->getSoundboardProcessor (supportFolder)),
      closeButton ("x", TeskDrawableButton::ImageFitted), menuButton ("menu", TeskDrawableButton::ImageFitted),
      hotkeysToggle ("Hotkey switch", TeskDrawableButton::ImageFitted),
      numericHotkeysToggle ("Hotkey switch", TeskDrawableButton::ImageFitted),
      stopAllButton ("StopAllPlayback", TeskDrawableButton::ImageFitted), panLook (12.0f),
      sendButton ("sendaudio", TeskDrawableButton::ImageFitted)
{
    juce::ignoreUnused (engine);
}
SoundboardView::~SoundboardView() = default;
bool SoundboardView::hotkeysMuted() const { return model.hotkeysMuted; }
bool SoundboardView::hotkeysAllowNumeric() const { return model.hotkeysAllowNumeric; }
int SoundboardView::getSelectedSoundboardIndex() const { return boardSelector.getSelectedItemIndex(); }
int SoundboardView::getNumberOfSoundboards() const { return (int) model.soundboards.size(); }
std::vector<int> SoundboardView::getSelectedSoundboardHotkeys() const { return {}; }
void SoundboardView::updateSoundboardSelector() {}
void SoundboardView::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff272727)); }
void SoundboardView::resized() {}
void SoundboardView::mouseEnter (const juce::MouseEvent&) {}
void SoundboardView::choiceButtonEmptyClick (TeskChoiceButton*) {}
void SoundboardView::choiceButtonSelected (TeskChoiceButton*, int, int) {}
Soundboard* SoundboardView::selectedSoundboard() noexcept { return nullptr; }
const Soundboard* SoundboardView::selectedSoundboard() const noexcept { return nullptr; }
void SoundboardView::resynchronise() {}
void SoundboardView::resynchroniseButtons() {}
juce::Component* SoundboardView::mainWindow() { return nullptr; }
juce::Rectangle<int> SoundboardView::boundsInMainWindow (juce::Component&) { return {}; }
void SoundboardView::writeModel() {}
void SoundboardView::applyToLoadedSample (const SoundSample&) {}
