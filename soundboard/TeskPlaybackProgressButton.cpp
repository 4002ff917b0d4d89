#include "TeskPlaybackProgressButton.h"

// (To be written.)
TeskPlaybackProgressButton::TeskPlaybackProgressButton (const juce::String& name, const juce::String& tooltip)
    : juce::TextButton (name, tooltip) {}
TeskPlaybackProgressButton::~TeskPlaybackProgressButton()
{
    if (playbackManager != nullptr)
        playbackManager->removePlaybackPositionListener (this);
}
void TeskPlaybackProgressButton::attachToPlaybackManager (std::shared_ptr<SamplePlaybackManager> manager)
{
    if (playbackManager != nullptr)
        playbackManager->removePlaybackPositionListener (this);
    playbackManager = std::move (manager);
    if (playbackManager != nullptr)
        playbackManager->addPlaybackPositionListener (this);
}
void TeskPlaybackProgressButton::setMouseListener (std::unique_ptr<juce::MouseListener> listener)
{
    if (mouseListener != nullptr)
        removeMouseListener (mouseListener.get());
    mouseListener = std::move (listener);
    if (mouseListener != nullptr)
        addMouseListener (mouseListener.get(), false);
}
void TeskPlaybackProgressButton::onPlaybackPositionChanged (SamplePlaybackManager*) {}
void TeskPlaybackProgressButton::mouseMove (const juce::MouseEvent& e) { juce::TextButton::mouseMove (e); }
void TeskPlaybackProgressButton::mouseExit (const juce::MouseEvent& e) { juce::TextButton::mouseExit (e); }
void TeskPlaybackProgressButton::mouseDown (const juce::MouseEvent& e) { juce::TextButton::mouseDown (e); }
void TeskPlaybackProgressButton::mouseUp (const juce::MouseEvent& e) { juce::TextButton::mouseUp (e); }
void TeskPlaybackProgressButton::paintButton (juce::Graphics& g, bool h, bool d) { juce::TextButton::paintButton (g, h, d); }
void TeskPlaybackProgressButton::internalClickCallback (const juce::ModifierKeys& m) { juce::TextButton::internalClickCallback (m); }
