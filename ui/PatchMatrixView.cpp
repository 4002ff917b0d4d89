/*
 * Shows the engine's send matrix as a square of toggle pads and writes presses and drags back to
 * it. The peer count n ties everything together: pad k stands for row k / n and column k % n, so
 * the grid must hold exactly n x n pads before an index is trusted. updateGrid() checks this,
 * calls updateGridLayout() when it fails, and then copies the engine's cells into the pads. The
 * grid's callbacks write through writeCell() and then call updateGrid(), so the pads show what the
 * engine holds. dragValue and gestureIgnored carry a gesture from its press to the moves that
 * follow.
 */
#include "PatchMatrixView.h"

namespace
{
/** A flex item made from its minimum size only, as every item of the window's layouts. */
juce::FlexItem minimumItem (int width, int height)
{
    return juce::FlexItem().withMinWidth ((float) width).withMinHeight ((float) height);
}

juce::FlexItem minimumItem (int width, int height, juce::Component& component)
{
    return juce::FlexItem (component).withMinWidth ((float) width).withMinHeight ((float) height);
}

juce::FlexItem minimumItem (int width, int height, juce::FlexBox& box)
{
    // The item points to the box and does not copy it, so the box has to outlive the layout; the
    // view's boxes are members for that reason.
    return juce::FlexItem (box).withMinWidth ((float) width).withMinHeight ((float) height);
}

/** A peer number label: "1" for the first peer. */
std::unique_ptr<juce::Label> makePeerLabel (int number)
{
    return std::make_unique<juce::Label> ("lab", juce::String::formatted ("%d", number));
}
} // namespace

// Sets up an empty grid only. The pads and labels come with the first updateGrid() or
// updateGridLayout(), and the engine is held by reference, so it has to outlive the view.
PatchMatrixView::PatchMatrixView (VelorinAudioProcessor& engine)
    : grid (std::make_unique<BeatToggleGrid>()), processor (engine)
{
    grid->offColour = juce::Colour (0x994c4c4c);
    grid->onColour = juce::Colour (0xe61a6699);
    grid->accentColour = juce::Colour (0xe6806699);
    grid->selectedColour = juce::Colour (0xff1ab280);
    grid->delegate = this;
    addAndMakeVisible (*grid);
}

PatchMatrixView::~PatchMatrixView()
{
    // The grid is destroyed after this body has run, so it is detached first and cannot call back
    // into a view that is being torn down.
    grid->delegate = nullptr;
}

bool PatchMatrixView::cellValue (int source, int destination) const
{
    if (source >= VelorinAudioProcessor::sendMatrixSize || destination >= VelorinAudioProcessor::sendMatrixSize)
        return false;
    return processor.getRemotePeerSendMatrixEntry (source, destination);
}

bool PatchMatrixView::gridMatchesPeers (int n) const
{
    // The product is taken in 64 bits so that it cannot overflow. Both the requested count and the
    // pads actually present have to agree.
    return (juce::int64) grid->itemCount == (juce::int64) n * n && grid->pads.size() == grid->itemCount;
}

void PatchMatrixView::updateGridLayout()
{
    const int n = juce::jmax (0, processor.getNumberRemotePeers());

    topBox.items.clear();
    rowLabelBox.items.clear();
    middleBox.items.clear();
    mainBox.items.clear();
    mainBox.flexDirection = juce::FlexBox::Direction::column;
    rowLabelBox.flexDirection = juce::FlexBox::Direction::column;
    middleBox.flexDirection = juce::FlexBox::Direction::row;
    topBox.flexDirection = juce::FlexBox::Direction::row;

    // Row and column labels are added in pairs, so both arrays have the same length and one index
    // serves both. Surplus labels are kept: after a drop from 5 peers to 3, the last two are
    // hidden and can be shown again later.
    while (rowLabels.size() < n)
    {
        addAndMakeVisible (rowLabels.add (makePeerLabel (rowLabels.size() + 1)));
        addAndMakeVisible (columnLabels.add (makePeerLabel (columnLabels.size() + 1)));
    }
    for (int i = 0; i < rowLabels.size(); ++i)
    {
        rowLabels.getUnchecked (i)->setVisible (i < n);
        columnLabels.getUnchecked (i)->setVisible (i < n);
    }

    // This blank corner is as wide as the minimum of the row label column, so the column numbers
    // start above the pads.
    topBox.items.add (minimumItem (30, 18));

    grid->itemCount = n * n;
    grid->refreshGrid (false);
    if (grid->segmentCount != n)
        grid->setSegmentCount (n);
    for (int i = 0; i < n; ++i)
        grid->setSegmentSize (i, n);
    grid->refreshGrid (true);

    // With 3 peers, pad 5 is row 5 / 3 = 1 and column 5 % 3 = 2, and so reads "2>3".
    for (int k = 0; k < grid->pads.size(); ++k)
        grid->pads.getUnchecked (k)->label->setText (juce::String::formatted ("%d>%d", k / n + 1, k % n + 1),
                                                     juce::dontSendNotification);
    grid->repaint();

    for (int i = 0; i < n; ++i)
    {
        topBox.items.add (minimumItem (20, 18, *columnLabels.getUnchecked (i)).withFlex (1.0f).withMargin (2));
        rowLabelBox.items.add (minimumItem (20, 18, *rowLabels.getUnchecked (i)).withFlex (1.0f).withMargin (2));
    }

    middleBox.items.add (minimumItem (30, 18, rowLabelBox).withFlex (0.0f).withMargin (2));
    middleBox.items.add (minimumItem (30, 36, *grid).withFlex (1.0f).withMargin (2));
    mainBox.items.add (minimumItem (60, 18, topBox).withFlex (0.0f).withMargin (2).withMaxHeight (30));
    mainBox.items.add (minimumItem (60, 36, middleBox).withFlex (1.0f).withMargin (2));

    // Called directly because JUCE calls resized() only when the size changes, and new items need
    // a layout even at the same size.
    resized();
}

void PatchMatrixView::updateGrid()
{
    const int n = juce::jmax (0, processor.getNumberRemotePeers());
    if (! gridMatchesPeers (n))
        updateGridLayout();

    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const int k = i * n + j;
            auto* pad = grid->pads[k];
            if (pad == nullptr)
                continue;
            const bool value = cellValue (i, j);
            // Only a pad that differs from the engine is updated. On the diagonal the accent is
            // compared separately, so one pad may be updated twice.
            if (pad->selected != value)
            {
                pad->selected = value;
                grid->updatedPadItem (k);
            }
            if (i == j && pad->accent != value)
            {
                pad->accent = value;
                grid->updatedPadItem (k);
            }
        }

    grid->refreshGrid (false);
    repaint();
}

void PatchMatrixView::resized()
{
    mainBox.performLayout (getLocalBounds());
}

// Needs n above 0 and k within the grid, which both callers check. With 40 peers, pad 1300 is
// source 32, destination 20, and is left alone.
void PatchMatrixView::writeCell (int k, int n, bool on)
{
    const int source = k / n, destination = k % n;
    if (source >= VelorinAudioProcessor::sendMatrixSize || destination >= VelorinAudioProcessor::sendMatrixSize)
        return;
    // The engine writes the cell and recomputes the destination's send channels under its core
    // read lock, so the peer list stays put while that peer's stream is set up again.
    processor.setRemotePeerSendMatrixEntry (source, destination, on);
}

bool PatchMatrixView::beatToggleGridPressed (BeatToggleGrid*, int index, const juce::MouseEvent&)
{
    const int n = processor.getNumberRemotePeers();
    if (n <= 0)
        return false;

    // Decided afresh at each press, so an ignored gesture does not affect the next one.
    gestureIgnored = ! gridMatchesPeers (n) || ! juce::isPositiveAndBelow (index, n * n);
    if (! gestureIgnored)
    {
        const int source = index / n, destination = index % n;
        // The old value is kept and its opposite written, here and in each move, so a drag does
        // not flip pads one by one. A press on a pad without a switch leaves false, and moves from
        // there switch existing cells on.
        dragValue = cellValue (source, destination);
        if (source < VelorinAudioProcessor::sendMatrixSize && destination < VelorinAudioProcessor::sendMatrixSize)
            writeCell (index, n, ! dragValue);
        else
            dragValue = false;
    }

    updateGrid();
    return true;
}

bool PatchMatrixView::beatToggleGridMoved (BeatToggleGrid*, int, int toIndex, const juce::MouseEvent&)
{
    const int n = processor.getNumberRemotePeers();
    if (n <= 0)
        return false;

    // Once set, the flag lasts until the next press. updateGrid() below may rebuild the grid so
    // that it matches again, and without the flag the same drag would go on writing to pairs that
    // have shifted under the mouse.
    if (gestureIgnored || ! gridMatchesPeers (n) || ! juce::isPositiveAndBelow (toIndex, n * n))
        gestureIgnored = true;
    else
        writeCell (toIndex, n, ! dragValue);

    updateGrid();
    return true;
}

bool PatchMatrixView::beatToggleGridReleased (BeatToggleGrid*, int, const juce::MouseEvent&)
{
    // Nothing is left to do, since the press and each move have already written their cells.
    return true;
}
