// SoundboardView: the sample buttons, their click rules, playing, hotkeys and stopping.
#include "SoundboardView.h"

// (To be written.)
void SoundboardView::rebuildButtons() {}
void SoundboardView::updateButton (TeskPlaybackProgressButton*, const std::shared_ptr<SoundSample>&) {}
void SoundboardView::setPrimaryClick (TeskPlaybackProgressButton&, const std::shared_ptr<SoundSample>&) {}
void SoundboardView::playSample (const std::shared_ptr<SoundSample>&, TeskPlaybackProgressButton*) {}
bool SoundboardView::triggerSampleAtIndex (int) { return false; }
void SoundboardView::stopAllSamples() {}
