// PatchMatrixView: the patchbay's content, a square grid of pads for the engine's relay switches
// between remote peers, with the peer numbers down the left (sources) and across the top
// (destinations).
#pragma once

#include "BeatToggleGrid.h"
#include "BeatToggleGridDelegate.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Shows the engine's send matrix for the current peers as n x n pads: pad k relays source peer
    k / n to destination peer k mod n, and its label reads "source>destination" counted from 1.
    A pad that is on shows its selection; a peer relayed back to itself (the diagonal) also
    shows the grid's accent colour. A press flips the pad's switch; dragging on across pads
    paints the value the pressed pad received into every pad passed over.

    The view keeps no copy of the matrix: updateGrid() reads the engine's cells each time.
    Switches with an index of 32 or more do not exist; their pads read off and are never written.
    A press or drag acts only while the grid holds n x n pads for the engine's current peer
    count: a grid not yet rebuilt for peers that came or went would map the pad to the wrong
    pair; such a gesture writes nothing and the grid is rebuilt.

    Threads: message thread only (the engine's audio thread reads the cells it writes).
    Owner: the main window, for its whole life; the patchbay's call-out shows it without
    owning it. */
class PatchMatrixView : public juce::Component,
                        public BeatToggleGridDelegate
{
public:
    explicit PatchMatrixView (VelorinAudioProcessor& engine);
    ~PatchMatrixView() override;

    /** Labels, pads and boxes rebuilt for the engine's current peer count, then laid out. */
    void updateGridLayout();
    /** The pads brought in line with the engine's matrix (rebuilt first when the peer count
        changed). */
    void updateGrid();

    void resized() override;
    void paint (juce::Graphics&) override {}

    bool beatToggleGridPressed (BeatToggleGrid* grid, int index, const juce::MouseEvent& event) override;
    bool beatToggleGridMoved (BeatToggleGrid* grid, int fromIndex, int toIndex, const juce::MouseEvent& event) override;
    bool beatToggleGridReleased (BeatToggleGrid* grid, int index, const juce::MouseEvent& event) override;

    /** The switch behind a pad: the cell's current value, or off for a cell that does not
        exist (an index of 32 or more). */
    bool cellValue (int source, int destination) const;

    std::unique_ptr<BeatToggleGrid> grid;
    juce::OwnedArray<juce::Label> rowLabels;      ///< source numbers; only grow, hidden beyond n
    juce::OwnedArray<juce::Label> columnLabels;   ///< destination numbers
    juce::FlexBox mainBox, middleBox, rowLabelBox, topBox;
    /** The value the pressed pad had before the press that started the current gesture. */
    bool dragValue = false;
    VelorinAudioProcessor& processor;

private:
    /** Sets the switch behind pad k of an n x n grid to the value (a cell that does not exist
        is left alone); the destination's send channels follow in the engine. */
    void writeCell (int k, int n, bool on);
    /** The grid holds n x n pads for the engine's n peers. */
    bool gridMatchesPeers (int n) const;

    /** The current gesture began on a grid that did not match the peers: it writes nothing. */
    bool gestureIgnored = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchMatrixView)
};
