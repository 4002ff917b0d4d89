// TeskPlaybackProgressButton: the soundboard's sample button, filling as its sample plays.
#pragma once

#include "PlaybackPositionListener.h"
#include "SamplePlaybackManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A text button in the sample's colour that fills from the left as its sample plays, outlines
    the filled part while the sample plays, and carries an edit icon at its right end. A left
    click elsewhere is the primary click (play or stop), a left click on the icon or a right
    click the secondary one (edit); a click from the keyboard or from code calls neither. It
    shows one playback manager at a time, as that manager's position listener.

    The panel's hold listener (given through setMouseListener) scrubs: while it does,
    ignoreNextClick is set and position reports are ignored; the click that ends the press
    clears it. A press released outside the button gives no click, so a mouse-up outside also
    clears it (else the next click would be lost and the progress would freeze).

    Threads: message thread only (painting, mouse handling and the manager's reports).
    Owner: the soundboard panel, which recreates its buttons with every rebuild. */
class TeskPlaybackProgressButton : public juce::TextButton,
                                   public PlaybackPositionListener
{
public:
    TeskPlaybackProgressButton (const juce::String& name, const juce::String& tooltip);
    ~TeskPlaybackProgressButton() override;

    /** Holds this manager (the one held before is left and released) and listens to it once. */
    void attachToPlaybackManager (std::shared_ptr<SamplePlaybackManager> manager);
    std::shared_ptr<SamplePlaybackManager> getPlaybackManager() const { return playbackManager; }

    /** Takes the listener over (the one owned before is removed and deleted) and adds it to
        this button's own mouse listeners (not its children's). */
    void setMouseListener (std::unique_ptr<juce::MouseListener> listener);
    juce::MouseListener* getMouseListener() const noexcept { return mouseListener.get(); }

    void onPlaybackPositionChanged (SamplePlaybackManager* manager) override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<void (const juce::ModifierKeys&)> onPrimaryClick;
    std::function<void (const juce::ModifierKeys&)> onSecondaryClick;

    double playbackProgress = 0.0;   ///< 0..1, the filled fraction
    bool showsPlaying = false;       ///< the playing state last shown
    bool ignoreNextClick = false;    ///< set by the hold listener when a scrub starts
    bool mouseDownOnEditIcon = false;
    bool editIconHovered = false;
    bool showEditIcon = true;
    bool isScrubbing = false;        ///< written by the hold listener, read by the panel
    juce::uint32 buttonColour = 0x00252525;

    /** The icon's area as last painted (whole pixels). */
    juce::Rectangle<int> getEditIconBounds() const noexcept { return editIconBounds; }

protected:
    void internalClickCallback (const juce::ModifierKeys&) override;

private:
    std::shared_ptr<SamplePlaybackManager> playbackManager;
    std::unique_ptr<juce::MouseListener> mouseListener;
    std::unique_ptr<juce::Drawable> editIcon;
    juce::Rectangle<int> editIconBounds;
    bool clickedOnRelease = false;   // set by a click within the current mouseUp

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskPlaybackProgressButton)
};
