// The main window's patchbay: the relay switches between remote peers in a call-out at the
// Patchbay button. The window keeps one PatchMatrixView for its life; each opening wraps it in
// a new viewport that the call-out box owns. A second press closes the box. Message thread only.
#include "VelorinPluginEditor.h"

namespace
{
/** A pad column's width and a pad row's height in the patchbay, and the room the labels take. */
constexpr int padWidth = 60, padHeight = 44;
constexpr int labelColumnWidth = 30, labelRowHeight = 18;
/** The viewport's room beyond the view, and what the window keeps free around the viewport. */
constexpr int viewportExtra = 8;
constexpr int windowMarginX = 20, windowMarginY = 24;
} // namespace

void VelorinAudioProcessorEditor::showPatchbay (bool show)
{
    if (patchMatrixView == nullptr)
    {
        patchMatrixView = std::make_unique<PatchMatrixView> (processor);
        patchMatrixView->updateGrid();
    }

    if (patchbayCalloutBox != nullptr)
    {
        patchbayCalloutBox->dismiss();
        patchbayCalloutBox = nullptr;
        return;
    }
    if (! show)
        return;

    const int n = juce::jmax (0, processor.getNumberRemotePeers());
    const int viewWidth = n * padWidth + labelColumnWidth, viewHeight = n * padHeight + labelRowHeight;

    // The view keeps its size; a window too small for it gets a smaller viewport that scrolls.
    auto viewport = std::make_unique<juce::Viewport>();
    viewport->setSize (juce::jlimit (0, viewWidth + viewportExtra, getWidth() - windowMarginX),
                       juce::jlimit (0, viewHeight + viewportExtra, getHeight() - windowMarginY));
    patchMatrixView->setBounds (0, 0, viewWidth, viewHeight);
    viewport->setViewedComponent (patchMatrixView.get(), false);
    patchMatrixView->updateGridLayout();
    patchMatrixView->updateGrid();

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (viewport),
                                                        getLocalArea (patchbayButton.get(), patchbayButton->getLocalBounds()),
                                                        this);
    patchbayCalloutBox = &box;
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
}

void VelorinAudioProcessorEditor::refreshPatchbayGrid (bool rebuildLayout)
{
    if (patchbayCalloutBox == nullptr || patchMatrixView == nullptr)
        return;
    if (rebuildLayout)
        patchMatrixView->updateGridLayout();
    patchMatrixView->updateGrid();
}

void VelorinAudioProcessorEditor::closePatchbayCallout()
{
    // Not through dismiss(): that acts later, when the window and its view are gone.
    if (patchbayCalloutBox != nullptr)
    {
        patchbayCalloutBox->exitModalState (0);
        patchbayCalloutBox->setVisible (false);
    }
    patchbayCalloutBox = nullptr;
}
