#include "TeskPlaybackProgressButton.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
constexpr juce::uint32 minimumBackgroundAlpha = 0x77000000;
constexpr juce::uint32 progressFillColour = 0x33ffffff;
constexpr juce::uint32 playingOutlineColour = 0x99aaaaff;
constexpr juce::uint32 iconHoverColour = 0x33ffffff;
constexpr float cornerRadius = 6.0f;
constexpr float playingOutlineThickness = 2.0f;
constexpr float iconOpacity = 0.6f;
// Smaller progress changes are not worth a repaint (a tenth of a nanosecond of a second-long
// sample would never show as a pixel).
constexpr double progressRepaintThreshold = 1e-10;
} // namespace

TeskPlaybackProgressButton::TeskPlaybackProgressButton (const juce::String& name, const juce::String& tooltip)
    : juce::TextButton (name, tooltip),
      editIcon (juce::Drawable::createFromImageData (BinaryData::dots_svg, (size_t) BinaryData::dots_svgSize))
{
}

TeskPlaybackProgressButton::~TeskPlaybackProgressButton()
{
    // The manager usually outlives the button (the engine keeps playing): leave its list first.
    if (playbackManager != nullptr)
        playbackManager->removePlaybackPositionListener (this);
    editIcon.reset();
    if (mouseListener != nullptr)
        removeMouseListener (mouseListener.get());
    mouseListener.reset();
    playbackManager.reset();
}

void TeskPlaybackProgressButton::attachToPlaybackManager (std::shared_ptr<SamplePlaybackManager> manager)
{
    if (playbackManager != nullptr)
        playbackManager->removePlaybackPositionListener (this);

    playbackManager = std::move (manager);

    if (playbackManager != nullptr)
    {
        // Exactly once, also when this is the manager held before.
        playbackManager->removePlaybackPositionListener (this);
        playbackManager->addPlaybackPositionListener (this);
    }
}

void TeskPlaybackProgressButton::setMouseListener (std::unique_ptr<juce::MouseListener> listener)
{
    if (mouseListener != nullptr)
        removeMouseListener (mouseListener.get());

    mouseListener = std::move (listener);

    if (mouseListener != nullptr)
        addMouseListener (mouseListener.get(), false);
}

void TeskPlaybackProgressButton::onPlaybackPositionChanged (SamplePlaybackManager* manager)
{
    if (manager == nullptr)
        return;

    const double length = manager->getLength();
    const double progress = length > 0.0 ? manager->getPosition() / length : 0.0;

    // A scrub is under way: the hold listener drives the progress until the press ends.
    if (ignoreNextClick)
        return;

    const bool playing = manager->isPlaying();
    if (std::abs (progress - playbackProgress) > progressRepaintThreshold || playing != showsPlaying)
    {
        playbackProgress = progress;
        showsPlaying = playing;
        repaint();
    }
}

void TeskPlaybackProgressButton::mouseMove (const juce::MouseEvent& e)
{
    if (showEditIcon)
    {
        const bool over = editIconBounds.contains (e.getPosition());
        if (over != editIconHovered)
        {
            editIconHovered = over;
            repaint();
        }
    }
    juce::TextButton::mouseMove (e);
}

void TeskPlaybackProgressButton::mouseExit (const juce::MouseEvent& e)
{
    if (editIconHovered)
    {
        editIconHovered = false;
        repaint();
    }
    juce::TextButton::mouseExit (e);
}

void TeskPlaybackProgressButton::mouseDown (const juce::MouseEvent& e)
{
    mouseDownOnEditIcon = showEditIcon && editIconBounds.contains (e.getPosition());
    juce::TextButton::mouseDown (e);
}

void TeskPlaybackProgressButton::mouseUp (const juce::MouseEvent& e)
{
    // The text button clicks only when the press ends over the button. A press that ends
    // elsewhere gives no click, so nothing would clear a scrub's ignoreNextClick: the next real
    // click would be swallowed and position reports ignored until then. Clear it here instead.
    clickedOnRelease = false;
    juce::Component::SafePointer<TeskPlaybackProgressButton> alive (this);

    juce::TextButton::mouseUp (e);

    if (alive != nullptr && ! clickedOnRelease)
        ignoreNextClick = false;
}

void TeskPlaybackProgressButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    auto& lf = getLookAndFeel();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A transparent colour shows at alpha 0x77, an opaque one stays opaque.
    lf.drawButtonBackground (g, *this, juce::Colour (buttonColour | minimumBackgroundAlpha), shouldDrawButtonAsHighlighted,
                             shouldDrawButtonAsDown);

    const juce::Rectangle<float> filled (0.5f, 0.5f,
                                         (float) juce::jmax (0.0, juce::jmax (0.0, (double) w - 1.0) * playbackProgress),
                                         juce::jmax (0.0f, h - 1.0f));
    g.setColour (juce::Colour (progressFillColour));
    g.fillRoundedRectangle (filled, cornerRadius);

    if (showsPlaying)
    {
        g.setColour (juce::Colour (playingOutlineColour));
        g.drawRoundedRectangle (filled, cornerRadius, playingOutlineThickness);
    }

    lf.drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (showEditIcon)
    {
        // A square of the button's height less the margins at the right end (h - 2 wide for
        // any width of 4 or more).
        const float x = w - h;
        const juce::Rectangle<float> area (x, 2.0f, juce::jmax (0.0f, juce::jmax (0.0f, w - 4.0f) + 2.0f - x),
                                           juce::jmax (0.0f, h - 4.0f));
        editIconBounds = juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (area.getX()), 2,
                                                                   juce::roundToInt (area.getRight()),
                                                                   juce::roundToInt (area.getBottom()));
        if (editIconHovered)
        {
            g.setColour (juce::Colour (iconHoverColour));
            g.fillRoundedRectangle (area, cornerRadius);
        }
        if (editIcon != nullptr)
            editIcon->drawWithin (g, area, juce::RectanglePlacement::centred, iconOpacity);
    }
}

void TeskPlaybackProgressButton::internalClickCallback (const juce::ModifierKeys& modifiers)
{
    clickedOnRelease = true;
    juce::Component::SafePointer<TeskPlaybackProgressButton> alive (this);

    juce::TextButton::internalClickCallback (modifiers);
    if (alive == nullptr)
        return;

    // Cleared before a callback runs: a callback may rebuild the panel and so delete this button.
    const bool ignore = ignoreNextClick;
    ignoreNextClick = false;
    if (ignore)
        return;

    // Copies: the button (and with it the callbacks) may go while one runs.
    std::function<void (const juce::ModifierKeys&)> callback;
    if (modifiers.isLeftButtonDown())
        callback = mouseDownOnEditIcon ? onSecondaryClick : onPrimaryClick;
    else if (modifiers.isRightButtonDown())
        callback = onSecondaryClick;
    // Neither button: a click from the keyboard or from code, which does nothing here.

    if (callback)
        callback (modifiers);
}
