// VelorinAudioProcessorEditor: the window's layout. updateLayout fills the boxes for the width
// mode; resized keeps the mode current, docks or floats the side panels, lays the boxes out and
// fits the scrolled peer area, the guided-setup buttons and the decorations to their controls.
// Message thread only.
#include "VelorinPluginEditor.h"

#include <cmath>

namespace
{
using Item = juce::FlexItem;

constexpr int narrowBaseWidth = 690;
constexpr int minimumBesideChat = 340;

/** An item built from a size that is its minimum size: a control, a nested box or a gap. The
    size stays unassigned, so that the item still stretches across its box (the framework
    stretches only items without a size of their own) and starts from its minimum along it. */
Item item (float w, float h)
{
    return Item().withMinWidth (w).withMinHeight (h);
}
Item item (float w, float h, juce::Component& c)
{
    return Item (c).withMinWidth (w).withMinHeight (h);
}
Item item (float w, float h, juce::FlexBox& box)
{
    return Item (box).withMinWidth (w).withMinHeight (h);
}

/** The item at `basis` along its box while the box has room, giving way down to `least` when
    it has not (the window's smallest sizes): the controls shrink rather than leave the window.
    A larger box still grows the item by its flex from the same start as before. */
Item yielding (Item i, float basis, float least, bool alongWidth)
{
    return (alongWidth ? i.withMinWidth (least) : i.withMinHeight (least)).withFlex (i.flexGrow, 1.0f, basis);
}
Item yieldingWidth (Item i, float basis, float least) { return yielding (i, basis, least, true); }
Item yieldingHeight (Item i, float basis, float least) { return yielding (i, basis, least, false); }

void reset (juce::FlexBox& box, juce::FlexBox::Direction direction)
{
    box.items.clear();
    box.flexDirection = direction;
}

constexpr auto row = juce::FlexBox::Direction::row;
constexpr auto column = juce::FlexBox::Direction::column;
const auto centred = Item::AlignSelf::center;
} // namespace

int VelorinAudioProcessorEditor::titleItemWidth (float textWidth)
{
    return juce::jmax (86, (int) std::ceil (juce::jmax (0.0f, textWidth)) + 14);
}

int VelorinAudioProcessorEditor::meterWidthForChannels (int channels)
{
    return channels >= 3 ? 5 * channels : 22;
}

//==============================================================================
void VelorinAudioProcessorEditor::updateLayout()
{
    sendMeterWidth = processor.getSendChannelsMode() == 0 ? meterWidthForChannels (processor.getAutoSendChannelCount()) : 22;
    outputMeterWidth = meterWidthForChannels (processor.getBusCount (false) > 0 ? processor.getChannelCountOfBus (false, 0) : 0);

    buildTopAreaBoxes();
    buildLevelBoxes();
    buildToolbarAndFileBoxes();
    buildPanelBoxes();

    auto& b = layoutBoxes;
    const auto smw = (float) sendMeterWidth;

    // A short window takes its height from the gaps, the peer area, the rows of controls and,
    // while no file is loaded, the file area (its controls hidden) before anything leaves it.
    const bool fileShown = ! currentFileUrl.isEmpty();
    const float fileHeight = narrowMode ? 75.0f : 36.0f;
    const float fileLeast = fileShown ? (narrowMode ? 24.0f + 1.0f + 30.0f : 30.0f) : 0.0f;

    // The top area starts from the height its blocks and their margins take.
    reset (b.mainBox, column);
    if (narrowMode)
        b.mainBox.items.add (yieldingHeight (item (190, 80 + 2 + 78 + 2, b.topArea).withMargin (3), 84 + 2 + 82 + 2, 128));
    else
        b.mainBox.items.add (yieldingHeight (item (280 + 1 + (2 * smw + 200), 80, b.topArea).withMargin (3), 84, 64));
    b.mainBox.items.add (yieldingHeight (item (120, 50, peerViewport).withFlex (3).withMargin (3), 50, 16));
    b.mainBox.items.add (yieldingHeight (item (10, 2), 2, 0));
    b.mainBox.items.add (yieldingHeight (item (4, 5), 5, 0));
    b.mainBox.items.add (yieldingHeight (item (100, fileHeight, b.filePlaybackBox).withMargin (2), fileHeight, fileLeast));
    b.mainBox.items.add (yieldingHeight (item (4, 11), 11, 2));
    if (narrowMode)
    {
        b.mainBox.items.add (yieldingHeight (item (100, 40, b.outputBox), 40, 30));
        b.mainBox.items.add (yieldingHeight (item (4, 4), 4, 1));
    }
    b.mainBox.items.add (yieldingHeight (item (100, 40, b.toolbar), 40, 30));
    b.mainBox.items.add (yieldingHeight (item (10, 6), 6, 1));
}

void VelorinAudioProcessorEditor::buildTopAreaBoxes()
{
    auto& b = layoutBoxes;
    const auto smw = (float) sendMeterWidth;

    reset (b.topArea, narrowMode ? column : row);
    if (narrowMode)
    {
        b.topArea.items.add (yieldingHeight (item (150, 80, b.connectionBlock).withMargin (2), 80, 60));
        b.topArea.items.add (yieldingHeight (item (5, 2), 2, 0));
        b.topArea.items.add (yieldingHeight (item (100, 78, b.levelBlock).withMargin (2), 78, 60));
        b.topArea.items.add (yieldingHeight (item (6, 2), 2, 0));
    }
    else
    {
        b.topArea.items.add (item (280, 60, b.connectionBlock).withMaxWidth (470).withFlex (1.5f).withMargin (2));
        b.topArea.items.add (item (1, 1).withMaxWidth (3).withFlex (0.5f));
        b.topArea.items.add (item (2 * smw + 200, 60, b.levelBlock).withFlex (4).withMargin (2));
    }

    reset (b.connectionBlock, column);
    b.connectionBlock.items.add (yieldingHeight (item (4, 2), 2, 0));
    b.connectionBlock.items.add (yieldingHeight (item (90, 36, b.titleRow).withFlex (1), 36, 28));
    b.connectionBlock.items.add (yieldingHeight (item (4, 4), 4, 1));
    b.connectionBlock.items.add (yieldingHeight (item (90, 36, b.infoRow).withFlex (1), 36, 28));
    b.connectionBlock.items.add (yieldingHeight (item (4, 2), 2, 0));

    // Connect to Other only while a group is joined on a server.
    const bool inServerGroup = processor.isConnectedToServer() && processor.getCurrentJoinedGroup().isNotEmpty();
    const auto titleWidth = (float) titleItemWidth (titleLabel->getFont().getStringWidthFloat (titleLabel->getText()));

    reset (b.titleRow, row);
    b.titleRow.items.add (item (2, 20).withMargin (1));
    b.titleRow.items.add (item (28, 24, *settingsButton).withMaxWidth (44).withMargin (1));
    b.titleRow.items.add (item (titleWidth, 20, *titleLabel).withMargin (1));
    b.titleRow.items.add (item (4, 4).withMargin (1));
    b.titleRow.items.add (item (90, 28, *connectButton).withFlex (1));
    if (inServerGroup)
    {
        b.titleRow.items.add (item (3, 4).withMargin (1));
        b.titleRow.items.add (item (44, 28, *altConnectButton));
    }
    altConnectButton->setVisible (inServerGroup);

    reset (b.infoRow, row);
    b.infoRow.items.add (item (1, 4));
    b.infoRow.items.add (item (44, 28, *minimalViewButton));
    b.infoRow.items.add (item (44, 28, *detailedViewButton));
    b.infoRow.items.add (item (4, 4));
    b.infoRow.items.add (item (24, 28, *userCountLabel));
    b.infoRow.items.add (item (90, 28, b.namesBox).withFlex (1));
    b.infoRow.items.add (item (44, 28, *camerasButton));
    camerasButton->setVisible (connectedToServer && currentGroupName.isNotEmpty());

    reset (b.namesBox, column);
    b.namesBox.items.add (item (90, 14, b.groupRow));
    b.namesBox.items.add (item (2, 2));
    b.namesBox.items.add (item (90, 14, b.userRow));
    b.namesBox.items.add (item (2, 2));

    reset (b.groupRow, row);
    b.groupRow.items.add (item (18, 18, *peopleImage));
    b.groupRow.items.add (item (2, 4));
    b.groupRow.items.add (item (90, 18, *groupNameLabel).withFlex (1));

    reset (b.userRow, row);
    b.userRow.items.add (item (18, 18, *personImage));
    b.userRow.items.add (item (2, 4));
    b.userRow.items.add (item (90, 18, *userNameLabel).withFlex (1));
}

void VelorinAudioProcessorEditor::buildLevelBoxes()
{
    auto& b = layoutBoxes;
    const auto smw = (float) sendMeterWidth;
    const auto omw = (float) outputMeterWidth;

    reset (b.levelBlock, column);
    b.levelBlock.items.add (yieldingHeight (item (smw + 224, 76, b.levelRow).withMargin (2), 76, 56));

    // Narrow and short of width, the buttons give way to their least widths before the row
    // (and the chat button at its end) would leave the window.
    reset (b.levelRow, row);
    b.levelRow.items.add (yieldingWidth (item (133, 56, b.inputControls).withFlex (1), 133, 112));
    b.levelRow.items.add (yieldingWidth (item (4, 6), 4, 2));
    b.levelRow.items.add (item (smw, 36, b.sendMeterBox));
    b.levelRow.items.add (yieldingWidth (item (4, 6), 4, 2));
    b.levelRow.items.add (yieldingWidth (item (120, 56, b.monitorControls).withFlex (1), 120, 116));

    reset (b.inputControls, column);
    b.inputControls.items.add (yieldingHeight (item (110, 27, b.sendChannelsRow).withFlex (1), 36, 27));
    b.inputControls.items.add (yieldingHeight (item (4, 4), 4, 2));
    b.inputControls.items.add (yieldingHeight (item (112, 27, b.inputMixerRow).withFlex (1), 36, 27));

    reset (b.sendChannelsRow, row);
    b.sendChannelsRow.items.add (item (2, 6).withFlex (0.1f));
    b.sendChannelsRow.items.add (yieldingWidth (item (129, 27, *sendChannelsChoice).withMaxWidth (160).withFlex (1), 129, 108));
    b.sendChannelsRow.items.add (item (2, 6).withFlex (0.1f));

    reset (b.inputMixerRow, row);
    b.inputMixerRow.items.add (yieldingWidth (item (2, 6).withFlex (0.2f), 2, 0));
    b.inputMixerRow.items.add (yieldingWidth (item (74, 27, *inputMixerButton).withMaxWidth (105).withFlex (1), 74, 64));
    b.inputMixerRow.items.add (yieldingWidth (item (3, 6), 3, 2));
    b.inputMixerRow.items.add (yieldingWidth (item (52, 27, *inMuteButton), 52, 44));
    b.inputMixerRow.items.add (yieldingWidth (item (2, 6).withFlex (0.2f), 2, 0));

    reset (b.sendMeterBox, column);
    b.sendMeterBox.items.add (item (smw, 36, *inputMeter).withMaxWidth (smw).withFlex (1).withAlignSelf (centred));
    reset (b.outputMeterBox, column);
    b.outputMeterBox.items.add (item (omw, 24, *outputMeter).withMaxWidth (omw).withFlex (1).withAlignSelf (centred));

    reset (b.monitorControls, column);
    b.monitorControls.items.add (yieldingHeight (item (50, 27, b.monitorRow).withFlex (1), 36, 27));
    b.monitorControls.items.add (yieldingHeight (item (4, 4), 4, 2));
    b.monitorControls.items.add (yieldingHeight (item (114, 27, b.soloRow).withFlex (1), 36, 27));

    reset (b.monitorRow, row);
    b.monitorRow.items.add (item (4, 6));
    b.monitorRow.items.add (item (50, 27, *monitorLevelSlider).withFlex (1));

    reset (b.soloRow, row);
    b.soloRow.items.add (yieldingWidth (item (4, 6).withFlex (0.1f), 4, 1));
    b.soloRow.items.add (yieldingWidth (item (52, 27, *inSoloButton), 52, 44));
    b.soloRow.items.add (yieldingWidth (item (2, 6).withFlex (0.2f), 2, 0));
    b.soloRow.items.add (yieldingWidth (item (3, 4), 3, 0));
    b.soloRow.items.add (yieldingWidth (item (44, 27, *soundboardButton), 44, 34));
    b.soloRow.items.add (yieldingWidth (item (7, 6), 7, 2));
    b.soloRow.items.add (yieldingWidth (item (44, 27, *chatButton), 44, 34));
    b.soloRow.items.add (yieldingWidth (item (7, 6), 7, 1));

    reset (b.outputBox, row);
    b.outputBox.items.add (item (7, 6));
    b.outputBox.items.add (item (44, 30, *resetJitterButton));
    b.outputBox.items.add (item (4, 6));
    b.outputBox.items.add (item (44, 30, *mainEffectsButton));
    b.outputBox.items.add (item (4, 6));
    b.outputBox.items.add (item (50, 30, b.outLevelBox).withFlex (1));
    b.outputBox.items.add (item (4, 6));
    b.outputBox.items.add (item (omw, 30, b.outputMeterBox));
    b.outputBox.items.add (item (narrowMode ? 21.0f : 16.0f, 6));

    reset (b.outLevelBox, column);
    b.outLevelBox.items.add (item (50, 30, *outLevelSlider).withFlex (1));
}

void VelorinAudioProcessorEditor::buildToolbarAndFileBoxes()
{
    auto& b = layoutBoxes;

    // Direct connections (no group on the server, several peers) get the patchbay.
    const bool patchbay = processor.getCurrentJoinedGroup().isEmpty() && processor.getNumberRemotePeers() > 1;

    // Short of width, the buttons give way to 34 pixels and the gaps to almost none.
    const auto button = [] (juce::Component& c) { return yieldingWidth (item (44, 30, c), 44, 34); };
    const auto gap = [] (float basis) { return yieldingWidth (item (basis, 6), basis, juce::jmin (basis, 2.0f)); };

    reset (b.toolbar, row);
    b.toolbar.items.add (gap (7));
    b.toolbar.items.add (button (*sendMuteButton));
    b.toolbar.items.add (gap (2).withFlex (0.1f, 1.0f, 2.0f).withMaxWidth (8));
    b.toolbar.items.add (button (*recvMuteButton));
    b.toolbar.items.add (gap (2).withFlex (0.1f, 1.0f, 2.0f).withMaxWidth (8));
    b.toolbar.items.add (button (*pushToTalkButton));
    b.toolbar.items.add (gap (2).withFlex (0.1f, 1.0f, 2.0f));
    b.toolbar.items.add (button (*metronomeEnableButton).withMaxHeight (38).withAlignSelf (centred));
    b.toolbar.items.add (yieldingWidth (item (36, 30, *metronomeConfigButton), 36, 28).withMaxHeight (38).withAlignSelf (centred));
    b.toolbar.items.add (gap (2).withFlex (0.1f, 1.0f, 2.0f));
    if (patchbay)
    {
        b.toolbar.items.add (item (6, 6).withFlex (0.2f).withMargin (1));
        b.toolbar.items.add (item (60, 30, *patchbayButton).withFlex (0.5f).withMaxWidth (120).withMargin (2));
    }
    b.toolbar.items.add (button (*recordButton));
    b.toolbar.items.add (gap (2).withFlex (0.1f, 1.0f, 2.0f).withMaxWidth (6));
    b.toolbar.items.add (button (*loadFileButton));
    if (! narrowMode)
    {
        b.toolbar.items.add (item (1, 5).withFlex (0.1f));
        b.toolbar.items.add (item (120, 30, b.outputBox).withFlex (1).withMaxWidth (390));
    }
    b.toolbar.items.add (gap (narrowMode ? 14.0f : 6.0f));

    // Narrow: the waveform gets a line of its own above the transport.
    // Its least heights hold while a file shows; without one the hidden controls give all way.
    const bool fileShown = ! currentFileUrl.isEmpty();
    reset (b.filePlaybackBox, column);
    if (narrowMode)
    {
        b.filePlaybackBox.items.add (yieldingHeight (item (3, 36, b.waveformRow), 36, fileShown ? 24.0f : 0.0f));
        b.filePlaybackBox.items.add (yieldingHeight (item (3, 3), 3, fileShown ? 1.0f : 0.0f));
    }
    b.filePlaybackBox.items.add (yieldingHeight (item (3, 36, b.transportRow), 36, fileShown ? 30.0f : 0.0f));

    reset (b.transportRow, row);
    b.transportRow.items.add (item (9, 6));
    b.transportRow.items.add (item (38, 28, *playButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (38, 28, *skipBackButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (38, 28, *loopButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (40, 28, *fileMenuButton));
    if (narrowMode)
        b.transportRow.items.add (item (3, 6).withFlex (0.1f));
    else
        b.transportRow.items.add (item (3, 6, b.waveformRow).withFlex (1));
    b.transportRow.items.add (item (50, 28, *playbackLevelSlider));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (38, 28, *fileSendButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (38, 28, *dismissFileButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (14, 6).withMargin (1));

    reset (b.waveformRow, row);
    b.waveformRow.items.add (item (narrowMode ? 11.0f : 5.0f, 6));
    b.waveformRow.items.add (item (100, 24, *waveformView).withFlex (1));
    b.waveformRow.items.add (item (narrowMode ? 17.0f : 3.0f, 6));
}

void VelorinAudioProcessorEditor::buildPanelBoxes()
{
    auto& b = layoutBoxes;

    reset (b.metronomePanelBox, row);
    b.metronomePanelBox.items.add (item (50, 36, b.tempoBox).withFlex (1));
    b.metronomePanelBox.items.add (item (50, 36, b.metronomeLevelBox).withFlex (1));
    b.metronomePanelBox.items.add (item (3, 6));
    b.metronomePanelBox.items.add (item (80, 36, b.syncBox).withFlex (1).withMargin (2));

    reset (b.tempoBox, column);
    b.tempoBox.items.add (item (50, 18, *metronomeTempoLabel));
    b.tempoBox.items.add (item (50, 36, *metronomeTempoSlider).withFlex (1));
    reset (b.metronomeLevelBox, column);
    b.metronomeLevelBox.items.add (item (50, 18, *metronomeLevelLabel));
    b.metronomeLevelBox.items.add (item (50, 36, *metronomeLevelSlider).withFlex (1));

    reset (b.syncBox, column);
    b.syncBox.items.add (item (80, 36, b.syncRow));
    b.syncBox.items.add (item (5, 5).withFlex (1));
    b.syncBox.items.add (item (60, 36, *metronomeSendButton));

    // Host tempo exists only in a host.
    reset (b.syncRow, row);
    if (! runsAsApplication())
    {
        b.syncRow.items.add (item (40, 36, *metronomeSyncHostButton).withFlex (1));
        b.syncRow.items.add (item (2, 5));
    }
    b.syncRow.items.add (item (40, 36, *metronomeSyncFileButton).withFlex (1));

    reset (b.effectsPanelBox, column);
    b.effectsPanelBox.items.add (item (50, 64, b.reverbBox).withFlex (1));

    reset (b.reverbBox, column);
    b.reverbBox.items.add (item (6, 5));
    b.reverbBox.items.add (item (100, 36, b.reverbTitleRow));
    b.reverbBox.items.add (item (6, 5));
    b.reverbBox.items.add (item (100, 54, b.reverbControlsRow).withFlex (1));

    reset (b.reverbTitleRow, row);
    b.reverbTitleRow.items.add (item (5, 5));
    b.reverbTitleRow.items.add (item (50, 36, *reverbEnableButton));
    b.reverbTitleRow.items.add (item (50, 36, *reverbTitleLabel).withFlex (2));
    b.reverbTitleRow.items.add (item (50, 36, *reverbStyleChoice).withFlex (1));
    b.reverbTitleRow.items.add (item (5, 5));

    reset (b.reverbControlsRow, row);
    b.reverbControlsRow.items.add (item (5, 5));
    const std::pair<juce::FlexBox*, std::pair<juce::Label*, juce::Slider*>> knobs[] = {
        { &b.preDelayBox, { reverbPreDelayLabel.get(), reverbPreDelaySlider.get() } },
        { &b.reverbLevelBox, { reverbLevelLabel.get(), reverbLevelSlider.get() } },
        { &b.sizeBox, { reverbSizeLabel.get(), reverbSizeSlider.get() } },
        { &b.dampingBox, { reverbDampingLabel.get(), reverbDampingSlider.get() } },
    };
    for (const auto& [box, controls] : knobs)
    {
        reset (*box, column);
        box->items.add (item (50, 18, *controls.first));
        box->items.add (item (50, 36, *controls.second).withFlex (1));
        b.reverbControlsRow.items.add (item (50, 36, *box).withFlex (1));
    }
    b.reverbControlsRow.items.add (item (5, 5));
}

void VelorinAudioProcessorEditor::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The side panels, however they changed (VelorinPluginEditorState.cpp).
    sidePanelMovedOrResized (component);

    if (! wasResized)
        return;

    if (&component == &metronomePanel)
        layoutBoxes.metronomePanelBox.performLayout (metronomePanel.getLocalBounds());
    else if (&component == &mainEffectsPanel)
        layoutBoxes.effectsPanelBox.performLayout (mainEffectsPanel.getLocalBounds());
}

//==============================================================================
void VelorinAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    // 1. The width mode: 690 plus the side panels that show.
    const int limit = narrowBaseWidth + (chatView->isVisible() ? chatView->getWidth() : 0)
                      + (soundboardView->isVisible() ? soundboardView->getWidth() : 0);
    if ((w < limit) != narrowMode)
    {
        narrowMode = w < limit;
        peersView->isNarrow = narrowMode;
        peersView->updateLayout();
        inputMixerView->narrowMode = narrowMode;
        updateLayout();
    }

    // 2. The size a new window opens at.
    processor.setLastWindowSize (w, h);

    // 3. An in-window menu bar on top, lower (its text smaller) where its menus would not fit
    //    the width at its usual height.
    int menuBarHeight = 0;
    if (menuBarComponent != nullptr)
    {
        menuBarHeight = menuBarHeightToFit (w, juce::jmin (h, getLookAndFeel().getDefaultMenuBarHeight()));
        menuBarComponent->setBounds (0, 0, w, menuBarHeight);
    }
    const int freeHeight = h - menuBarHeight;
    int freeWidth = w;

    // 4.-7. The side panels.
    placeSidePanels (freeWidth, menuBarHeight, freeHeight);

    // 8. The boxes.
    mainArea.setBounds (0, 0, w, h);
    layoutBoxes.mainBox.performLayout (juce::Rectangle<int> (0, menuBarHeight, freeWidth, freeHeight));

    // 9. The panels' edge resizers.
    chatEdgeResizer->setBounds (0, 0, 5, chatView->getHeight());
    soundboardEdgeResizer->setBounds (0, 0, 5, soundboardView->getHeight());

    // 10.-12. The peer area. Where the guided-setup buttons would fall below it (an open input
    //         mixer with many rows, a short window), the peer area gives up a strip at its bottom
    //         and they stay there, in view: 60 pixels, or half its height down to 30 (all of it,
    //         in the shortest windows, where the mixer shows no more than its header anyway).
    int mixerBlockHeight = 0;
    placePeerArea (mixerBlockHeight);
    setupButtonsStrip = 0;
    if (const auto area = peerViewport.getBounds();
        setupButtonsWanted && area.getY() + mixerBlockHeight + 45 + 25 > area.getBottom() && area.getHeight() >= 24)
    {
        setupButtonsStrip = juce::jmin (area.getHeight(), juce::jlimit (30, 60, area.getHeight() / 2));
        peerViewport.setBounds (area.withTrimmedBottom (setupButtonsStrip));
        placePeerArea (mixerBlockHeight);
    }
    placeGuidedSetupButtons (mixerBlockHeight);

    // 13.-20.
    placeDecorations();

    // The sliders' snapping follows their new widths.
    updateSliderSnap();
}

int VelorinAudioProcessorEditor::menuBarHeightToFit (int width, int usualHeight)
{
    // An item's width is its text's at a font of 0.7 of the bar's height, plus the height: it
    // shrinks with the height. Below the least height the text would be too small to read.
    constexpr int leastHeight = 16;
    auto& bar = *menuBarComponent;
    const auto names = bar.getModel() != nullptr ? bar.getModel()->getMenuBarNames() : juce::StringArray();
    int height = usualHeight;
    for (; height > leastHeight; --height)
    {
        bar.setSize (width, height);
        int itemsWidth = 0;
        for (int i = 0; i < names.size(); ++i)
            itemsWidth += bar.getLookAndFeel().getMenuBarItemWidth (bar, i, names[i]);
        if (itemsWidth <= width)
            break;
    }
    return height;
}

void VelorinAudioProcessorEditor::placeSidePanels (int& freeWidth, int menuBarHeight, int freeHeight)
{
    const int w = getWidth(), h = getHeight();

    chatOverlaid = w - processor.getLastChatWidth() < minimumBesideChat;
    sidePanelLayoutInProgress = true;

    // Narrow with too little room beside it, the chat floats over the right of the window.
    const int chatWidth = juce::jlimit (0, w, processor.getLastChatWidth());
    chatView->setBounds (w - chatWidth, 0, chatWidth, h);
    if ((chatView->isVisible() || chatToggledByUser) && ! (narrowMode && chatOverlaid))
    {
        chatView->setBounds (w - chatWidth, menuBarHeight, chatWidth, freeHeight);
        freeWidth = w - chatWidth;
    }

    // Narrow, the soundboard always floats; docked, it lies left of a docked chat.
    const int soundboardWidth = juce::jlimit (0, w, processor.getLastSoundboardWidth());
    soundboardView->setBounds (w - soundboardWidth, 0, soundboardWidth, h);
    if ((soundboardView->isVisible() || soundboardToggledByUser) && ! narrowMode)
    {
        const int docked = juce::jlimit (0, freeWidth, processor.getLastSoundboardWidth());
        soundboardView->setBounds (freeWidth - docked, menuBarHeight, docked, freeHeight);
        freeWidth -= docked;
    }

    sidePanelLayoutInProgress = false;
}

void VelorinAudioProcessorEditor::placePeerArea (int& mixerBlockHeight)
{
    const auto viewPosition = peerViewport.getViewPosition();
    const int v = peerViewport.getWidth(), vh = peerViewport.getHeight();
    const int available = v - 10;
    const bool mixerShows = inputMixerView->isVisible();

    if (mixerShows && available != inputMixerLayoutWidth)
    {
        inputMixerLayoutWidth = available;
        inputMixerView->updateLayoutForInput (false);
    }

    juce::Rectangle<int> mixerBounds;
    int peersTop = 0;
    if (mixerShows)
    {
        mixerBlockHeight = inputMixerView->contentHeight + 5;
        mixerBounds = { 0, 0, juce::jmax (available, inputMixerView->contentWidth), mixerBlockHeight };
        inputMixerView->setBounds (mixerBounds);
        peersTop = mixerBlockHeight + 6;
    }

    const juce::Rectangle<int> peersBounds (0, peersTop, juce::jmax (available, peersView->minimumWidth),
                                            juce::jmax (vh - peersTop, peersView->contentHeight + 5));
    peersView->setBounds (peersBounds);

    const auto hasArea = [] (const juce::Rectangle<int>& r) { return r.getWidth() > 0 && r.getHeight() > 0; };
    if (hasArea (mixerBounds) && hasArea (peersBounds))
        peerListContainer.setBounds (mixerBounds.getUnion (peersBounds));
    else if (hasArea (mixerBounds))
        peerListContainer.setBounds (mixerBounds);
    else
        peerListContainer.setBounds (peersBounds);

    peerViewport.setViewPosition (viewPosition);
}

void VelorinAudioProcessorEditor::placeGuidedSetupButtons (int mixerBlockHeight)
{
    const auto viewport = peerViewport.getBounds();
    const int v = viewport.getWidth();

    // Below the mixer, or in the strip the peer area gave up under it, with a margin of 5 (2 in
    // a strip lower than 40).
    const bool pinned = setupButtonsStrip > 0;
    const int centreY = pinned ? viewport.getBottom() + setupButtonsStrip / 2 : viewport.getY() + mixerBlockHeight + 45;
    setupAudioButton->setSize (150, pinned ? setupButtonsStrip - (setupButtonsStrip < 40 ? 4 : 10) : 50);
    setupAudioButton->setCentrePosition (viewport.getX() + (int) (v * 0.5), centreY);

    int setUpMySoundWidth = 190, myInstrumentsWidth = 160;
    if (v - 20 < 150 + 374)
        setUpMySoundWidth = myInstrumentsWidth = juce::jmax (90, (v - 150 - 44) / 2);
    const int buttonHeight = setupAudioButton->getHeight();

    // Narrower than the three at their least, they share the width, so that none reaches past
    // the window's edges.
    if (runsAsApplication() && 150 + setUpMySoundWidth + myInstrumentsWidth + 24 > v - 20)
    {
        setUpMySoundWidth = myInstrumentsWidth = juce::jmax (1, (v - 20 - 24) / 3);
        setupAudioButton->setBounds (setupAudioButton->getBounds().withSizeKeepingCentre (setUpMySoundWidth, buttonHeight));
    }
    setUpMySoundButton->setSize (setUpMySoundWidth, buttonHeight);
    myInstrumentsButton->setSize (myInstrumentsWidth, buttonHeight);

    if (runsAsApplication())
    {
        // Set up my sound, Setup Audio, My instruments, 12 pixels apart, centred.
        const int y = setupAudioButton->getY();
        const int left = viewport.getX() + v / 2 - (setupAudioButton->getWidth() + setUpMySoundWidth + myInstrumentsWidth + 24) / 2;
        setUpMySoundButton->setTopLeftPosition (left, y);
        setupAudioButton->setTopLeftPosition (setUpMySoundButton->getRight() + 12, y);
        myInstrumentsButton->setTopLeftPosition (setupAudioButton->getRight() + 12, y);
    }

    setupButtonsFit = pinned || setupAudioButton->getBottom() <= viewport.getBottom();
    const bool show = setupButtonsFit && setupButtonsWanted;
    for (auto* button : { setupAudioButton.get(), setUpMySoundButton.get(), myInstrumentsButton.get() })
        button->setVisible (show);

    placeMainMessage (viewport, setupAudioButton->getBottom() + 10);
}

void VelorinAudioProcessorEditor::placeMainMessage (juce::Rectangle<int> viewport, int top)
{
    // The message takes the room below the buttons, at most 120 high, in a smaller font where its
    // lines need more room than that (down to 14), and not at all where even that would draw
    // lines cut by its box (its lines, once broken, are drawn whether they fit or not).
    constexpr float usualHeight = 20.0f, leastHeight = 14.0f;
    auto& label = *mainMessageLabel;
    const int room = juce::jlimit (0, 120, viewport.getBottom() - top);
    const int width = juce::jmax (0, viewport.getWidth() - 20);
    const auto border = label.getBorderSize();
    const auto fitsAt = [&] (float height)
    {
        label.setFont (juce::Font (height));
        juce::GlyphArrangement lines;
        lines.addJustifiedText (label.getLookAndFeel().getLabelFont (label), label.getText(), 0.0f, 0.0f,
                                (float) (width - border.getLeftAndRight()), juce::Justification::centred);
        return lines.getBoundingBox (0, -1, true).getHeight() + (float) border.getTopAndBottom() <= (float) room;
    };
    float height = usualHeight;
    while (height > leastHeight && ! fitsAt (height))
        height -= 1.0f;
    label.setBounds (viewport.getX() + 10, top, width, fitsAt (height) ? room : 0);
}

void VelorinAudioProcessorEditor::placeDecorations()
{
    const int w = getWidth(), h = getHeight();
    const auto setIfChanged = [] (juce::DrawableRectangle& shape, juce::Rectangle<int> area)
    {
        const juce::Parallelogram<float> wanted (area.toFloat());
        if (shape.getRectangle() != wanted)
            shape.setRectangle (wanted);
    };
    const auto grown = [] (juce::Rectangle<int> r, int dx, int dy)
    {
        return juce::Rectangle<int> (r.getX() - dx, r.getY() - dy, juce::jmax (0, r.getWidth() + 2 * dx),
                                     juce::jmax (0, r.getHeight() + 2 * dy));
    };

    // 13. Behind the two metronome buttons.
    const auto metronome = metronomeEnableButton->getBounds();
    setIfChanged (*metronomeButtonsBackground,
                  grown ({ metronome.getX(), metronome.getY(), metronomeConfigButton->getRight() - metronome.getX(),
                           metronome.getHeight() },
                         2, 2));

    // 14. The group menu over the information area, with its arrow and the recording sign.
    const int menuX = userCountLabel->getX();
    groupMenuButton->setBounds (menuX, detailedViewButton->getY(), userNameLabel->getRight() - menuX,
                                detailedViewButton->getHeight());
    const auto menu = groupMenuButton->getBounds();
    groupMenuArrowImage->setTransformToFit (juce::Rectangle<int> (menu.getRight() - 16, menu.getBottom() - 12, 12, 8).toFloat(),
                                            juce::RectanglePlacement::stretchToFit);
    recordingIndicatorImage->setTransformToFit (
        juce::Rectangle<int> (menu.getRight() - 24, menu.getY() + menu.getHeight() / 2 - 10, 20, 20).toFloat(),
        juce::RectanglePlacement::centred);

    // 15. The drop highlight covers everything.
    setIfChanged (*fileDropHighlight, { 0, 0, w, h });

    // 16. Behind the file playback controls.
    const int fileLeft = playButton->getX(), fileTop = waveformView->getY();
    setIfChanged (*fileAreaBackground,
                  grown ({ fileLeft, fileTop, dismissFileButton->getRight() - fileLeft, dismissFileButton->getBottom() - fileTop },
                         4, 6));

    // 17. The connect panel covers the window.
    if (connectView != nullptr)
        connectView->setBounds (0, 0, w, h);

    // 18. The times over the bottom of their buttons.
    const auto connect = connectButton->getBounds();
    const int connectionTimeHeight = juce::jmin (16, connect.getHeight());
    connectionTimeLabel->setBounds (connect.getX(), connect.getBottom() - connectionTimeHeight, connect.getWidth(),
                                    connectionTimeHeight);
    const auto record = recordButton->getBounds();
    const int recordingTimeHeight = juce::jmin (14, record.getHeight());
    recordingTimeLabel->setBounds (record.getX(), record.getBottom() - recordingTimeHeight + 1, record.getWidth(),
                                   recordingTimeHeight);

    // 19. The faders drag their full range over their width; captions over their top left, as
    //     wide as their text and ending before the value, which their look puts at the right.
    for (const auto& [slider, caption] : { std::pair (monitorLevelSlider.get(), monitorLevelLabel.get()),
                                           std::pair (outLevelSlider.get(), outLevelLabel.get()) })
    {
        slider->setMouseDragSensitivity (juce::jmax (128, slider->getWidth()));
        const auto font = caption->getLookAndFeel().getLabelFont (*caption);
        const auto border = caption->getBorderSize();
        const int textWidth = (int) std::ceil (font.getStringWidthFloat (caption->getText())) + border.getLeftAndRight();
        const int beforeValue = slider->getWidth() - slider->getTextBoxWidth() - 4 - captionValueGap;
        caption->setBounds (slider->getX() + 4, slider->getY() - 2, juce::jlimit (0, juce::jmax (0, beforeValue), textWidth),
                            juce::jmin (17, slider->getHeight()));
    }

    // 20. An open main-effects call-out follows its button.
    if (auto* callout = effectsCalloutBox.getComponent())
        callout->updatePosition (getLocalArea (mainEffectsButton->getParentComponent(), mainEffectsButton->getBounds()),
                                 getLocalBounds());
}
