// HoldSampleButtonMouseListener: hold-to-play and position scrubbing on one sample button.
#include "HoldSampleButtonMouseListener.h"

#include "SoundboardView.h"
#include "TeskPlaybackProgressButton.h"

#include <cstdlib>

// The button and the panel are held by reference and must outlive this listener; the sample is
// shared.
HoldSampleButtonMouseListener::HoldSampleButtonMouseListener (TeskPlaybackProgressButton& b, std::shared_ptr<SoundSample> s,
                                                              SoundboardView& p)
    : button (b), sample (std::move (s)), panel (p)
{
}

void HoldSampleButtonMouseListener::mouseDown (const juce::MouseEvent& e)
{
    scrubbing = false;
    // A command-press hands the sample to the file player (the click rule): it does not play it.
    holding = sample->buttonBehaviour == SoundSample::Hold && e.mods.isLeftButtonDown() && ! e.mods.isCommandDown()
              && ! button.mouseDownOnEditIcon;
    // The holding flag is kept until the release, so mouseUp unloads only after a press that
    // started playback here.
    if (holding)
        panel.playSample (sample, &button);
}

void HoldSampleButtonMouseListener::mouseDrag (const juce::MouseEvent& e)
{
    if (! scrubbing)
    {
        // A small wobble is still a click; a drag the panel took for reordering is the panel's.
        if (std::abs (e.getDistanceFromDragStartX()) <= 5 || panel.isDraggingSample())
            return;

        // The scrub is measured from where the threshold was crossed, not from the press, so the
        // position does not jump by those first pixels.
        scrubStartPoint = e.getPosition();
        if (auto manager = button.getPlaybackManager())
            scrubStartPosition = manager->getPosition();
        scrubbing = true;
        button.isScrubbing = true;
        button.ignoreNextClick = true;
        return;
    }

    if (auto manager = button.getPlaybackManager())
    {
        const double length = manager->getLength();
        const double position = scrubPosition (e);
        // Dragging only updates the remembered position and the drawn progress; the seek waits for
        // mouseUp.
        sample->lastPlaybackPosition = position;
        button.playbackProgress = length > 0.0 ? position / length : 0.0;
        button.repaint();
    }
}

void HoldSampleButtonMouseListener::mouseUp (const juce::MouseEvent& e)
{
    // The behaviour is tested again because it can change while the button is held.
    if (holding && sample->buttonBehaviour == SoundSample::Hold)
        if (auto manager = panel.getChannel().getPlaybackManager (sample.get()))
            manager->unload();
    holding = false;

    if (scrubbing)
    {
        if (auto manager = button.getPlaybackManager())
        {
            const double position = scrubPosition (e);
            sample->lastPlaybackPosition = position;
            manager->seek (position);
        }
    }

    scrubbing = false;
    button.isScrubbing = false;
}

// A drag across the full button width covers the full length. At 200 pixels and 60 seconds,
// starting at 10, moving 50 pixels right gives 10 + 50 * 60 / 200 = 25; moving 100 left gives -20,
// limited to 0.
double HoldSampleButtonMouseListener::scrubPosition (const juce::MouseEvent& e) const
{
    auto manager = button.getPlaybackManager();
    if (manager == nullptr)
        return 0.0;
    const double length = manager->getLength();
    // At least 1, so a button without width does not cause a division by zero.
    const int width = juce::jmax (1, button.getWidth());
    const double position = scrubStartPosition + (double) (e.getPosition().x - scrubStartPoint.x) * length / width;
    return juce::jlimit (0.0, juce::jmax (0.0, length), position);
}
