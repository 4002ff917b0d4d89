// SuggestNewGroupView: see SuggestNewGroupView.h.
#include "SuggestNewGroupView.h"

SuggestNewGroupView::SuggestNewGroupView (VelorinAudioProcessor& p) : processor (p) {}
SuggestNewGroupView::~SuggestNewGroupView() = default;
void SuggestNewGroupView::updatePeerRows (bool) {}
void SuggestNewGroupView::resized() {}
void SuggestNewGroupView::timerCallback (int) {}
void SuggestNewGroupView::suggestPressed() {}
void SuggestNewGroupView::selectAllPressed() {}
void SuggestNewGroupView::selectNonePressed() {}
void SuggestNewGroupView::publicToggled() {}
void SuggestNewGroupView::close() {}
juce::ToggleButton* SuggestNewGroupView::createPeerToggle() { return nullptr; }
