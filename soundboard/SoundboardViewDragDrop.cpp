// SoundboardView: reordering samples by dragging their buttons, and dropped audio files.
#include "SoundboardView.h"

namespace
{
/** The audio files the panel takes when dropped, as one list split at ";". */
const char* const acceptedAudioPatterns = "*.wav;*.flac;*.aif;*.ogg;*.mp3;*.m4a;*.caf";

/** A vertical move of this many pixels from the press turns it into a reorder. */
constexpr int reorderThreshold = 6;

/** Whether dropping at the target moves the source: neither onto its own place nor just below it. */
bool dropMoves (int source, int target)
{
    return (unsigned int) (target - source) > 1u;
}
} // namespace

//==============================================================================
// Reordering by dragging a sample button

int SoundboardView::sampleButtonIndex (const juce::Component* component) const
{
    for (size_t i = 0; i < sampleButtons.size(); ++i)
        if (sampleButtons[i].get() == component)
            return (int) i;
    return -1;
}

void SoundboardView::mouseDown (const juce::MouseEvent& e)
{
    const int index = sampleButtonIndex (e.eventComponent);
    if (index >= 0)
        dragSource = index;
}

void SoundboardView::mouseDrag (const juce::MouseEvent& e)
{
    const int index = sampleButtonIndex (e.eventComponent);
    if (index < 0)
        return;
    auto& button = *sampleButtons[(size_t) index];
    const auto inPanel = e.getEventRelativeTo (this).getPosition();

    if (! dragging)
    {
        if (std::abs (e.getDistanceFromDragStartY()) < reorderThreshold || button.isScrubbing)
            return;

        dragging = true;
        dragSource = index;
        dragTarget = dragTargetAt (inPanel);
        // The press ends as a drop, not as a click on the button.
        button.ignoreNextClick = true;

        const auto area = getLocalArea (&button, button.getLocalBounds());
        snapshot = createComponentSnapshot (area.getIntersection (getLocalBounds()), true, 1.0f);
        dragImage.setImage (snapshot);
        dragImage.setBoundingBox (area.withY (inPanel.y - area.getHeight() / 2).toFloat());
        dragImage.setVisible (true);
        dragImage.toFront (false);
        showDropIndicator();
        return;
    }

    const int target = dragTargetAt (inPanel);
    const auto imageArea = dragImage.getBoundingBox().getBoundingBox();
    dragImage.setBoundingBox (imageArea.withY ((float) inPanel.y - imageArea.getHeight() / 2.0f));

    // Near the viewport's edges the list scrolls; the drag repeats while it does, so it goes on
    // scrolling with the pointer held still.
    const auto inViewport = sampleViewport.getLocalPoint (this, inPanel);
    const bool scrolling = sampleViewport.autoScroll (inViewport.x, inViewport.y, 8, 8);
    if (scrolling && ! autoRepeatOn)
    {
        beginDragAutoRepeat (40);
        autoRepeatOn = true;
    }
    else if (! scrolling && autoRepeatOn)
    {
        beginDragAutoRepeat (0);
        autoRepeatOn = false;
    }

    if (target != dragTarget)
    {
        dragTarget = target;
        showDropIndicator();
    }
}

void SoundboardView::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging || sampleButtonIndex (e.eventComponent) < 0)
        return;

    const int source = dragSource, target = dragTarget;
    dropIndicator.setVisible (false);
    dragImage.setVisible (false);
    dragging = false;
    if (autoRepeatOn)
        beginDragAutoRepeat (0);
    autoRepeatOn = false;

    auto* board = selectedSoundboard();
    if (board == nullptr || ! dropMoves (source, target))
        return;
    auto& samples = board->samples;
    if (! juce::isPositiveAndBelow (source, (int) samples.size()) || target < 0 || target > (int) samples.size())
        return;

    // Moving samples stops them all: a playing sample is known by its place in the board.
    channel.unloadAll();

    // The record itself moves (it keeps its identity): inserted before the target, then its
    // old entry, which the insertion shifted when it lay after the target, is removed.
    const auto moved = samples[(size_t) source];
    samples.insert (samples.begin() + target, moved);
    samples.erase (samples.begin() + (source > target ? source + 1 : source));

    writeModel();
    rebuildButtons();   // deletes the button of this event; the framework stops its dispatch
}

int SoundboardView::dragTargetAt (juce::Point<int> p) const
{
    for (size_t i = 0; i < sampleButtons.size(); ++i)
    {
        const auto& button = *sampleButtons[i];
        const auto b = getLocalArea (&button, button.getLocalBounds());
        const int h = b.getHeight();
        const int upper = juce::jmax (0, h - h / 2);
        const bool inColumn = b.getX() <= p.x && p.x < b.getRight();

        if (p.y < b.getY() || (inColumn && b.getY() <= p.y && p.y < b.getY() + upper))
            return (int) i;
        if (inColumn && b.getY() + h / 2 <= p.y && p.y < b.getBottom())
            return (int) i + 1;
    }
    return (int) sampleButtons.size();
}

void SoundboardView::showDropIndicator()
{
    if (sampleButtons.empty() || dragTarget < 0)
    {
        dropIndicator.setVisible (false);
        return;
    }

    // At the top of the target button, or below the last one.
    const bool afterLast = dragTarget >= (int) sampleButtons.size();
    const auto& button = *sampleButtons[afterLast ? sampleButtons.size() - 1 : (size_t) dragTarget];
    const auto b = getLocalArea (&button, button.getLocalBounds());
    const float y = (float) (afterLast ? b.getBottom() : b.getY());
    dropIndicator.setRectangle (juce::Rectangle<float> (7.0f, y, (float) juce::jmax (0, getWidth() - 9 - 7), 0.0f));
    dropIndicator.setVisible (dropMoves (dragSource, dragTarget));
    dropIndicator.toFront (false);
}

//==============================================================================
// Dropped audio files

bool SoundboardView::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty() || selectedSoundboard() == nullptr)
        return false;

    const auto patterns = juce::StringArray::fromTokens (acceptedAudioPatterns, ";", {});
    for (const auto& path : files)
    {
        bool matches = false;
        for (const auto& pattern : patterns)
            matches = matches || path.matchesWildcard (pattern, true);
        if (! matches)
            return false;   // one folder or other file refuses the whole drop
    }
    return true;
}

void SoundboardView::setAddSampleHighlight (bool highlighted)
{
    if (addSampleButton == nullptr)
        return;
    addSampleButton->setEnabled (! highlighted);
    addSampleButton->setColour (juce::TextButton::buttonColourId,
                                highlighted ? juce::Colours::white.withAlpha ((juce::uint8) 0xcc)
                                            : juce::Colours::transparentBlack);
    repaint();
}

void SoundboardView::fileDragEnter (const juce::StringArray&, int, int) { setAddSampleHighlight (true); }
void SoundboardView::fileDragMove (const juce::StringArray&, int, int) { setAddSampleHighlight (true); }
void SoundboardView::fileDragExit (const juce::StringArray&) { setAddSampleHighlight (false); }

void SoundboardView::filesDropped (const juce::StringArray& files, int, int)
{
    setAddSampleHighlight (false);

    std::shared_ptr<SoundSample> added;
    for (const auto& path : files)
        added = model.addSoundSample (juce::File (path).getFileNameWithoutExtension(), path);   // each writes
    rebuildButtons();

    // One file: its dialog opens at its new button.
    if (files.size() == 1 && added != nullptr && ! sampleButtons.empty() && buttonSamples.back() == added)
        clickedEditSoundSample (*sampleButtons.back(), added);
}
