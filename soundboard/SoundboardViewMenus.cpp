// SoundboardView: the soundboard menu, the name and sample dialogs and what their answers change.
#include "SoundboardView.h"

// (To be written.)
void SoundboardView::clickedEditSoundSample (juce::Component&, const std::shared_ptr<SoundSample>&) {}
void SoundboardView::clickedAddSoundboard() {}
void SoundboardView::clickedRenameSoundboard() {}
void SoundboardView::clickedDuplicateSoundboard() {}
void SoundboardView::clickedDeleteSoundboard() {}
void SoundboardView::showMenuButtonContextMenu() {}
void SoundboardView::componentVisibilityChanged (juce::Component&) {}
void SoundboardView::submitSampleDialog (SampleEditView&, const std::shared_ptr<SoundSample>&,
                                         juce::Component::SafePointer<juce::Component>) {}
