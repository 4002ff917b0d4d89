// SoundboardView: the sample buttons, their click rules, playing, hotkeys and stopping.
#include "SoundboardView.h"

#include "TeskDialogs.h"

#include <BinaryData.h>

namespace
{
// Only tells whether a URL was set at all. A file that has since been moved or deleted still
// passes here and fails later, when playSample tries to load it.
bool hasNoFile (const SoundSample& sample)
{
    return sample.fileURL.toString (false).isEmpty();
}
} // namespace

// Throws away every button and builds the column again from the selected board. sampleButtons and
// buttonSamples are filled in step, so one index names both a button and its record; buttonOf and
// triggerSampleAtIndex rely on that. Any pointer or reference to an old button is dead after this
// call.
void SoundboardView::rebuildButtons()
{
    // The flex items point at the buttons without owning them, so they go before the buttons are
    // destroyed.
    sampleColumn.items.clear();
    sampleButtons.clear();
    buttonSamples.clear();
    if (addSampleButton != nullptr)
        addSampleButton->setLookAndFeel (nullptr);
    addSampleButton.reset();
    sampleContainer.removeAllChildren();

    auto* board = selectedSoundboard();
    // With no board there is no add button either, so code that uses addSampleButton has to test
    // it for null.
    if (board == nullptr)
        return;

    for (const auto& sample : board->samples)
    {
        auto button = std::make_unique<TeskPlaybackProgressButton> (sample->name, sample->name);
        auto* b = button.get();
        b->setButtonText (sample->name);
        // Its own listener first: the panel, added after it, hears the button's events before it.
        b->setMouseListener (std::make_unique<HoldSampleButtonMouseListener> (*b, sample, *this));
        b->addMouseListener (this, false);
        // The raw pointer is good for as long as the callback can run, because the button owns the
        // callback.
        b->onSecondaryClick = [this, b, sample] (const juce::ModifierKeys&) { editSample (*b, sample); };
        updateButton (b, sample);
        sampleContainer.addAndMakeVisible (b);
        sampleColumn.items.add (juce::FlexItem (*b).withMinWidth (36).withMinHeight (32));
        // A spacer follows each button, so flex items and samples do not share an index: three
        // samples give 3 * 2 items here, and the add button with its own spacer makes 8.
        sampleColumn.items.add (juce::FlexItem().withMinWidth (2).withMinHeight (2));
        sampleButtons.push_back (std::move (button));
        buttonSamples.push_back (sample);
    }

    addSampleButton = std::make_unique<TeskDrawableButton> ("addSample", TeskDrawableButton::ImageOnButtonBackground);
    if (auto plus = juce::Drawable::createFromImageData (BinaryData::plus_icon_svg, BinaryData::plus_icon_svgSize))
        addSampleButton->setImages (plus.get());
    addSampleButton->setLookAndFeel (&dashedLook);
    addSampleButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    addSampleButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    addSampleButton->setTooltip (TRANS ("Add Sample"));
    // The click rebuilds the buttons, this one with them: the work runs after the click is over.
    addSampleButton->onClick = [safe = juce::Component::SafePointer<SoundboardView> (this)]
    {
        juce::MessageManager::callAsync ([safe]
        {
            auto* panel = safe.getComponent();
            if (panel == nullptr)
                return;
            auto sample = panel->model.addSoundSample ({}, {});
            if (sample == nullptr)
                return;
            panel->rebuildButtons();
            // The dialog opens only if the new record really is the last one shown, since the
            // button at the back is the one it points at.
            if (! panel->sampleButtons.empty() && panel->buttonSamples.back() == sample)
                panel->editSample (*panel->sampleButtons.back(), sample);
        });
    };
    sampleColumn.items.add (juce::FlexItem().withMinWidth (4).withMinHeight (4));
    sampleColumn.items.add (juce::FlexItem (*addSampleButton).withMinWidth (36).withMinHeight (32));
    sampleContainer.addAndMakeVisible (*addSampleButton);

    // The new buttons have no bounds yet, and the panel's own size has not changed to trigger a
    // layout.
    resized();
}

// Copies the record's current state to its button. It serves new buttons as well as edited
// samples, so each step must be harmless when repeated.
void SoundboardView::updateButton (TeskPlaybackProgressButton* button, const std::shared_ptr<SoundSample>& sample)
{
    if (button == nullptr || sample == nullptr)
        return;

    button->buttonColour = sample->buttonColour;
    if (button->getButtonText() != sample->name)
        button->setButtonText (sample->name);
    button->setTooltip (sample->name);
    // The click rule is fixed when it is installed, so a changed buttonBehaviour takes effect only
    // through this call.
    setPrimaryClick (*button, sample);

    // A sample that is already loaded gets its new button connected to the running playback, so a
    // rebuild does not lose its progress display.
    if (auto manager = channel.getPlaybackManager (sample.get()))
        button->attachToPlaybackManager (manager);
    button->repaint();
}

// Picks the click callback by the behaviour the sample has now. The callbacks share ownership of
// the record and read its file at click time, so a new file needs no new callback.
void SoundboardView::setPrimaryClick (TeskPlaybackProgressButton& button, const std::shared_ptr<SoundSample>& sample)
{
    auto* b = &button;
    // The file player opens any URL it is given: only a file on this computer is handed over.
    auto handOver = [this, sample]
    {
        if (onOpenSampleInFilePlayer && sample->fileURL.isLocalFile())
            onOpenSampleInFilePlayer (sample);
    };

    switch (sample->buttonBehaviour)
    {
        case SoundSample::Toggle:
            b->onPrimaryClick = [this, b, sample, handOver] (const juce::ModifierKeys& mods)
            {
                if (hasNoFile (*sample))
                    return editSample (*b, sample);
                // A loaded sample is stopped by any click, and with the command key also handed
                // over. One that is not loaded is either handed over or played, never both.
                if (auto manager = channel.getPlaybackManager (sample.get()))
                {
                    manager->unload();
                    if (mods.isCommandDown())
                        handOver();
                    return;
                }
                if (mods.isCommandDown())
                    handOver();
                else
                    playSample (sample, b);
            };
            break;

        case SoundSample::OneShot:
            b->onPrimaryClick = [this, b, sample, handOver] (const juce::ModifierKeys& mods)
            {
                if (hasNoFile (*sample))
                    return editSample (*b, sample);
                if (mods.isCommandDown())
                    handOver();
                else
                    playSample (sample, b);   // a playing sample starts again from its beginning
            };
            break;

        case SoundSample::Hold:
            b->onPrimaryClick = [this, b, sample, handOver] (const juce::ModifierKeys& mods)
            {
                if (hasNoFile (*sample))
                    return editSample (*b, sample);
                if (mods.isCommandDown())
                    handOver();
                // Otherwise the hold listener has played and stopped it.
            };
            break;

        default:
            break;
    }
}

void SoundboardView::editSample (juce::Component& button, const std::shared_ptr<SoundSample>& sample)
{
    if (editSampleSeam)
        editSampleSeam (button, sample);
    else
        clickedEditSoundSample (button, sample);
}

// Button may be null, in which case the sample plays without a button showing it. A failed load
// ends in a warning, not in a return value.
void SoundboardView::playSample (const std::shared_ptr<SoundSample>& sample, TeskPlaybackProgressButton* button)
{
    if (sample == nullptr)
        return;

    if (auto manager = channel.loadSample (sample))
    {
        // Button and model are connected before play, so they are in place when playback starts.
        if (button != nullptr)
            button->attachToPlaybackManager (manager);
        model.listenTo (manager);
        manager->play();
        return;
    }

    const auto title = TRANS ("Cannot play file");
    const auto message = TRANS ("The selected audio file failed to load. The file cannot be played.");
    if (showWarning)
        showWarning (title, message);
    else
        TeskDialogs::showMessage (juce::MessageBoxIconType::WarningIcon, title, message, this);
}

// Returns whether a sample exists at that place, not whether it played: with four samples, 3 gives
// true even if loading fails, while -1 and 4 give false.
bool SoundboardView::triggerSampleAtIndex (int sampleIndex)
{
    auto* board = selectedSoundboard();
    if (sampleIndex < 0 || board == nullptr || sampleIndex >= (int) board->samples.size())
        return false;

    const auto sample = board->samples[(size_t) sampleIndex];
    // The button at that place, when it still shows this sample.
    TeskPlaybackProgressButton* button = nullptr;
    if ((size_t) sampleIndex < sampleButtons.size() && buttonSamples[(size_t) sampleIndex] == sample)
        button = sampleButtons[(size_t) sampleIndex].get();

    if (sample->buttonBehaviour == SoundSample::Toggle)
    {
        if (auto manager = channel.getPlaybackManager (sample.get()))
            manager->unload();
        else
            playSample (sample, button);
    }
    else
    {
        // Hold and 1-shot: a key plays; letting go of it stops nothing.
        playSample (sample, button);
    }
    return true;
}

// Goes through the channel, not the selected board, so what it stops does not depend on the board
// being shown.
void SoundboardView::stopAllSamples()
{
    channel.unloadAll();
}
