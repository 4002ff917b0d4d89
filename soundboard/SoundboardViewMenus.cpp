// SoundboardView: the soundboard menu, the name and sample dialogs and what their answers change.
#include "SoundboardView.h"

#include "GenericItemChooser.h"
#include "TeskCallOutBox.h"

#include <utility>

namespace
{
/** The rows of the soundboard menu, in the order of the actions. */
juce::Array<GenericItemChooserItem> soundboardMenuItems()
{
    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem (TRANS ("New soundboard...")));
    items.add (GenericItemChooserItem (TRANS ("Rename soundboard...")));
    items.add (GenericItemChooserItem (TRANS ("Duplicate soundboard...")));
    items.add (GenericItemChooserItem (TRANS ("Delete soundboard")));
    return items;
}

/** The question before a deletion: a title row, "No" and, below a line, the only row that acts. */
juce::Array<GenericItemChooserItem> deleteConfirmationItems()
{
    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem (TRANS ("Delete soundboard?"), {}, {}, false, true));
    items.add (GenericItemChooserItem (TRANS ("No, keep soundboard")));
    items.add (GenericItemChooserItem (TRANS ("Yes, delete soundboard"), {}, {}, true, false));
    return items;
}

constexpr int deleteConfirmedRow = 2;
} // namespace

//==============================================================================
// Where pop-ups go

juce::Rectangle<int> SoundboardView::popupTargetArea (juce::Component& control)
{
    // Without a main window the pop-up goes onto the desktop, which takes screen coordinates.
    if (mainWindow() == nullptr)
        return control.getScreenBounds();
    return boundsInMainWindow (control);
}

void SoundboardView::launchNameDialog (std::unique_ptr<SoundboardEditView> dialog, int height, juce::Component& pointAt)
{
    dialog->setSize (256, height);
    // A name dialog closes by itself when the application goes into the background.
    TeskCallOutBox::launchAsynchronously (std::move (dialog), popupTargetArea (pointAt), mainWindow(), true, {});
}

//==============================================================================
// The soundboard menu

void SoundboardView::showMenuButtonContextMenu()
{
    auto* parent = mainWindow();
    const int maxHeight = parent != nullptr ? parent->getHeight() - 30 : 0;
    GenericItemChooser::launchPopupChooser (
        soundboardMenuItems(), popupTargetArea (menuButton), parent,
        [safe = juce::Component::SafePointer<SoundboardView> (this)] (GenericItemChooser*, int index)
        {
            auto* panel = safe.getComponent();
            if (panel == nullptr)
                return;
            switch (index)
            {
                case 0: panel->clickedAddSoundboard(); break;
                case 1: panel->clickedRenameSoundboard(); break;
                case 2: panel->clickedDuplicateSoundboard(); break;
                case 3: panel->clickedDeleteSoundboard(); break;
                default: break;
            }
        },
        -1, maxHeight);
}

void SoundboardView::clickedAddSoundboard()
{
    auto dialog = std::make_unique<SoundboardEditView> (
        [safe = juce::Component::SafePointer<SoundboardView> (this)] (const juce::String& name)
        {
            auto* panel = safe.getComponent();
            if (panel == nullptr)
                return;
            panel->model.addSoundboard (name);   // selects it, sorts and writes
            panel->updateSoundboardSelector();
            panel->rebuildButtons();
        },
        nullptr);
    launchNameDialog (std::move (dialog), 100, title);
}

void SoundboardView::clickedRenameSoundboard()
{
    const auto* board = selectedSoundboard();
    if (board == nullptr)
        return;

    auto dialog = std::make_unique<SoundboardEditView> (
        [safe = juce::Component::SafePointer<SoundboardView> (this)] (const juce::String& name)
        {
            auto* panel = safe.getComponent();
            if (panel == nullptr)
                return;
            // The board selected now, which the selection follows through the sorting.
            auto* selected = panel->selectedSoundboard();
            if (selected == nullptr)
                return;
            selected->name = name;
            panel->model.reorderSoundboards();
            panel->writeModel();
            panel->updateSoundboardSelector();
        },
        board);
    launchNameDialog (std::move (dialog), 106, boardSelector);
}

void SoundboardView::clickedDuplicateSoundboard()
{
    const auto* board = selectedSoundboard();
    if (board == nullptr)
        return;

    const int sourceIndex = boardSelector.getSelectedItemIndex();
    auto dialog = std::make_unique<SoundboardEditView> (
        [safe = juce::Component::SafePointer<SoundboardView> (this), sourceIndex] (const juce::String& name)
        {
            auto* panel = safe.getComponent();
            if (panel == nullptr || ! juce::isPositiveAndBelow (sourceIndex, (int) panel->model.soundboards.size()))
                return;
            // Records of their own: the copy's buttons never play as the source's do.
            auto copies = panel->model.soundboards[(size_t) sourceIndex].withOwnSampleCopies().samples;
            auto& added = panel->model.addSoundboard (name);
            added.samples = std::move (copies);
            // addSoundboard wrote the board empty; the copies go into the file now.
            panel->writeModel();
            panel->updateSoundboardSelector();
            panel->rebuildButtons();
        },
        nullptr);
    dialog->getNameInput().setText (board->name, false);
    launchNameDialog (std::move (dialog), 100, title);
}

void SoundboardView::clickedDeleteSoundboard()
{
    if (model.soundboards.empty())
        return;

    GenericItemChooser::launchPopupChooser (
        deleteConfirmationItems(), popupTargetArea (boardSelector), mainWindow(),
        [safe = juce::Component::SafePointer<SoundboardView> (this)] (GenericItemChooser*, int index)
        {
            auto* panel = safe.getComponent();
            if (panel == nullptr || index != deleteConfirmedRow)
                return;
            panel->deleteSoundboardAt (panel->boardSelector.getSelectedItemIndex());
        },
        -1, 128);
}

void SoundboardView::deleteSoundboardAt (int index)
{
    auto& boards = model.soundboards;
    if (! juce::isPositiveAndBelow (index, (int) boards.size()))
        return;

    for (const auto& sample : boards[(size_t) index].samples)
        if (auto manager = channel.getPlaybackManager (sample.get()))
            manager->unload();

    boards.erase (boards.begin() + index);

    // A selection past the end moves to the new last board (none when no board is left);
    // otherwise it names the board that moved into the deleted one's place.
    auto& selected = model.selectedSoundboardIndex;
    if (selected.has_value() && *selected == (int) boards.size())
    {
        if (boards.empty())
            selected.reset();
        else
            selected = *selected - 1;
    }

    model.reorderSoundboards();
    writeModel();
    updateSoundboardSelector();
    rebuildButtons();
}

//==============================================================================
// The sample dialog

void SoundboardView::clickedEditSoundSample (juce::Component& button, const std::shared_ptr<SoundSample>& sample)
{
    if (sample == nullptr)
        return;

    const juce::Component::SafePointer<SoundboardView> safe (this);
    const juce::Component::SafePointer<juce::Component> openedFor (&button);

    auto dialog = std::make_unique<SampleEditView> (
        [safe, sample, openedFor] (SampleEditView& d)
        {
            if (auto* panel = safe.getComponent())
                panel->submitSampleDialog (d, sample, openedFor);
        },
        [safe, sample] (SampleEditView& d)
        {
            if (auto* panel = safe.getComponent())
                panel->liveChangeSampleDialog (d, *sample);
        },
        sample.get(), &lastSampleFolder);
    dialog->applyToOthersCallback = [safe, sample] (SampleEditView&)
    {
        if (auto* panel = safe.getComponent())
            panel->applyOptionsToOtherSamples (sample);
    };

    // Sizes: the dialog at its preferred height in a viewport that fits the main window.
    auto* window = mainWindow();
    auto* sizeReference = window != nullptr ? window : getTopLevelComponent();
    dialog->setSize (350, 500);
    const int width = sizeReference->getWidth() < 360 ? sizeReference->getWidth() - 10 : 350;
    const int height = juce::jmin (sizeReference->getHeight() - 24, dialog->getMinimumContentHeight());

    auto viewport = std::make_unique<juce::Viewport>();
    viewport->setSize (juce::jmax (0, width), juce::jmax (0, height));
    auto* shown = dialog.release();
    viewport->setViewedComponent (shown, true);
    const int scrollBar = viewport->isVerticalScrollBarShown() ? viewport->getScrollBarThickness() : 0;
    shown->setSize (juce::jmax (0, viewport->getWidth() - scrollBar), shown->getMinimumContentHeight());

    // Unlike the name dialogs it stays open in the background: a file chooser it opened takes
    // the foreground away while the user picks a file.
    auto& box = TeskCallOutBox::launchAsynchronously (std::move (viewport), popupTargetArea (button), window, false, {});

    sampleDialogBox = &box;
    sampleDialogSample = sample;
    sampleDialogAnchor = openedFor;
    liveGainNotWritten = false;
    // The box reports its closing through a safe pointer to the panel rather than as a
    // component listener, so a panel destroyed while the box is open is never called.
    box.onHidden = [safe, boxPointer = juce::Component::SafePointer<juce::Component> (&box)]
    {
        if (auto* panel = safe.getComponent())
            if (auto* closed = boxPointer.getComponent())
                panel->componentVisibilityChanged (*closed);
    };
}

void SoundboardView::componentVisibilityChanged (juce::Component& component)
{
    // Only the box of the sample dialog opened last, once it has closed (however it closed).
    if (&component != sampleDialogBox.getComponent() || component.isVisible())
        return;

    auto* viewport = dynamic_cast<juce::Viewport*> (component.getChildComponent (0));
    auto* dialog = viewport != nullptr ? dynamic_cast<SampleEditView*> (viewport->getViewedComponent()) : nullptr;
    auto sample = std::exchange (sampleDialogSample, nullptr);
    sampleDialogBox = nullptr;

    // Closing applies what the dialog shows; after a deletion it holds no callback.
    if (dialog != nullptr && sample != nullptr && dialog->holdsSubmitCallback())
        submitSampleDialog (*dialog, sample, sampleDialogAnchor);
}

TeskPlaybackProgressButton* SoundboardView::buttonOf (const std::shared_ptr<SoundSample>& sample)
{
    for (size_t i = 0; i < sampleButtons.size() && i < buttonSamples.size(); ++i)
        if (buttonSamples[i] == sample)
            return sampleButtons[i].get();
    return nullptr;
}

void SoundboardView::submitSampleDialog (SampleEditView& dialog, const std::shared_ptr<SoundSample>& sample,
                                         juce::Component::SafePointer<juce::Component> openedFor)
{
    if (sample == nullptr)
        return;

    if (dialog.isDeleteRequested())
    {
        const auto& selected = model.selectedSoundboardIndex;
        if (selected.has_value() && juce::isPositiveAndBelow (*selected, (int) model.soundboards.size()))
        {
            auto& samples = model.soundboards[(size_t) *selected].samples;
            const auto found = std::find (samples.begin(), samples.end(), sample);
            if (found != samples.end())
            {
                if (auto manager = channel.getPlaybackManager (sample.get()))
                    manager->unload();
                samples.erase (found);
                writeModel();
            }
        }
        rebuildButtons();
        return;
    }

    // An option button submits on every hover: the file is written only when a value changed
    // (or when the gain moved live since the last write).
    SoundSample submitted (*sample);
    submitted.name = dialog.getNameText().trim();
    submitted.fileURL = dialog.getFileURL();
    submitted.buttonColour = dialog.getButtonColour();
    submitted.endPlaybackBehaviour = dialog.getEndPlaybackBehaviour();
    submitted.playbackBehaviour = dialog.getPlaybackBehaviour();
    submitted.buttonBehaviour = dialog.getButtonBehaviour();
    submitted.replayBehaviour = dialog.getReplayBehaviour();
    submitted.gain = dialog.getGain();
    submitted.hotkey = dialog.getHotkey();

    const bool changed = submitted.name != sample->name || ! (submitted.fileURL == sample->fileURL)
                      || submitted.buttonColour != sample->buttonColour
                      || submitted.endPlaybackBehaviour != sample->endPlaybackBehaviour
                      || submitted.playbackBehaviour != sample->playbackBehaviour
                      || submitted.buttonBehaviour != sample->buttonBehaviour
                      || submitted.replayBehaviour != sample->replayBehaviour || submitted.gain != sample->gain
                      || submitted.hotkey != sample->hotkey;
    if (changed || std::exchange (liveGainNotWritten, false))
    {
        *sample = submitted;
        writeModel();
    }
    applyToLoadedSample (*sample);

    if (auto* button = dynamic_cast<TeskPlaybackProgressButton*> (openedFor.getComponent()))
        updateButton (button, sample);
    else
        rebuildButtons();
}

void SoundboardView::liveChangeSampleDialog (SampleEditView& dialog, SoundSample& sample)
{
    const float gain = dialog.getGain();
    if (gain != sample.gain)
    {
        sample.gain = gain;
        liveGainNotWritten = true;   // written with the next submission
    }
    applyToLoadedSample (sample);
}

void SoundboardView::applyOptionsToOtherSamples (const std::shared_ptr<SoundSample>& edited)
{
    auto* board = selectedSoundboard();
    if (board == nullptr || edited == nullptr)
        return;

    for (const auto& other : board->samples)
    {
        if (other == nullptr || other == edited)
            continue;
        other->replayBehaviour = edited->replayBehaviour;
        other->endPlaybackBehaviour = edited->endPlaybackBehaviour;
        other->playbackBehaviour = edited->playbackBehaviour;
        other->buttonBehaviour = edited->buttonBehaviour;
        applyToLoadedSample (*other);
        if (auto* button = buttonOf (other))
            updateButton (button, other);
    }
    writeModel();
}

SoundboardView::SampleDialogCloser::~SampleDialogCloser()
{
    if (auto* open = dynamic_cast<TeskCallOutBox*> (box.getComponent()))
    {
        open->onHidden = nullptr;
        open->dismiss();
    }
}
