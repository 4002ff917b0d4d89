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

    reset (b.mainBox, column);
    if (narrowMode)
        b.mainBox.items.add (item (190, 80 + 2 + 78 + 2, b.topArea).withMargin (3));
    else
        b.mainBox.items.add (item (280 + 1 + (2 * smw + 200), 80, b.topArea).withMargin (3));
    b.mainBox.items.add (item (120, 50, peerViewport).withFlex (3).withMargin (3));
    b.mainBox.items.add (item (10, 2));
    b.mainBox.items.add (item (4, 5));
    b.mainBox.items.add (item (100, narrowMode ? 75.0f : 36.0f, b.filePlaybackBox).withMargin (2));
    b.mainBox.items.add (item (4, 11));
    if (narrowMode)
    {
        b.mainBox.items.add (item (100, 40, b.outputBox));
        b.mainBox.items.add (item (4, 4));
    }
    b.mainBox.items.add (item (100, 40, b.toolbar));
    b.mainBox.items.add (item (10, 6));
}

void VelorinAudioProcessorEditor::buildTopAreaBoxes()
{
    auto& b = layoutBoxes;
    const auto smw = (float) sendMeterWidth;

    reset (b.topArea, narrowMode ? column : row);
    if (narrowMode)
    {
        b.topArea.items.add (item (150, 80, b.connectionBlock).withMargin (2));
        b.topArea.items.add (item (5, 2));
        b.topArea.items.add (item (100, 78, b.levelBlock).withMargin (2));
        b.topArea.items.add (item (6, 2));
    }
    else
    {
        b.topArea.items.add (item (280, 80, b.connectionBlock).withMaxWidth (470).withFlex (1.5f).withMargin (2));
        b.topArea.items.add (item (1, 1).withMaxWidth (3).withFlex (0.5f));
        b.topArea.items.add (item (2 * smw + 200, 72, b.levelBlock).withFlex (4).withMargin (2));
    }

    reset (b.connectionBlock, column);
    b.connectionBlock.items.add (item (4, 2));
    b.connectionBlock.items.add (item (90, 36, b.titleRow).withFlex (1));
    b.connectionBlock.items.add (item (4, 4));
    b.connectionBlock.items.add (item (90, 36, b.infoRow).withFlex (1));
    b.connectionBlock.items.add (item (4, 2));

    // Connect to Other only while a group is joined on a server.
    const bool inServerGroup = processor.isConnectedToServer() && processor.getCurrentJoinedGroup().isNotEmpty();
    const auto titleWidth = (float) titleItemWidth (titleLabel->getFont().getStringWidthFloat (titleLabel->getText()));

    reset (b.titleRow, row);
    b.titleRow.items.add (item (2, 20).withMargin (1));
    b.titleRow.items.add (item (28, 24, *settingsButton).withMaxWidth (44).withMargin (1));
    b.titleRow.items.add (item (titleWidth, 20, *titleLabel).withMargin (1));
    b.titleRow.items.add (item (4, 4).withMargin (1));
    b.titleRow.items.add (item (90, 36, *connectButton).withFlex (1));
    if (inServerGroup)
    {
        b.titleRow.items.add (item (3, 4).withMargin (1));
        b.titleRow.items.add (item (44, 36, *altConnectButton));
    }
    altConnectButton->setVisible (inServerGroup);

    reset (b.infoRow, row);
    b.infoRow.items.add (item (1, 4));
    b.infoRow.items.add (item (44, 36, *minimalViewButton));
    b.infoRow.items.add (item (44, 36, *detailedViewButton));
    b.infoRow.items.add (item (4, 4));
    b.infoRow.items.add (item (24, 36, *userCountLabel));
    b.infoRow.items.add (item (90, 31, b.namesBox).withFlex (1));
    b.infoRow.items.add (item (44, 36, *camerasButton));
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
    b.levelBlock.items.add (item (smw + 224, 76, b.levelRow).withMargin (2));

    reset (b.levelRow, row);
    b.levelRow.items.add (item (133, 76, b.inputControls).withFlex (1));
    b.levelRow.items.add (item (4, 6));
    b.levelRow.items.add (item (smw, 36, b.sendMeterBox));
    b.levelRow.items.add (item (4, 6));
    b.levelRow.items.add (item (120, 76, b.monitorControls).withFlex (1));

    reset (b.inputControls, column);
    b.inputControls.items.add (item (133, 36, b.sendChannelsRow).withFlex (1));
    b.inputControls.items.add (item (4, 4));
    b.inputControls.items.add (item (136, 36, b.inputMixerRow).withFlex (1));

    reset (b.sendChannelsRow, row);
    b.sendChannelsRow.items.add (item (2, 6).withFlex (0.1f));
    b.sendChannelsRow.items.add (item (129, 36, *sendChannelsChoice).withMaxWidth (160).withFlex (1));
    b.sendChannelsRow.items.add (item (2, 6).withFlex (0.1f));

    reset (b.inputMixerRow, row);
    b.inputMixerRow.items.add (item (2, 6).withFlex (0.2f));
    b.inputMixerRow.items.add (item (74, 36, *inputMixerButton).withMaxWidth (105).withFlex (1));
    b.inputMixerRow.items.add (item (3, 6));
    b.inputMixerRow.items.add (item (52, 36, *inMuteButton));
    b.inputMixerRow.items.add (item (2, 6).withFlex (0.2f));

    reset (b.sendMeterBox, column);
    b.sendMeterBox.items.add (item (smw, 36, *inputMeter).withMaxWidth (smw).withFlex (1).withAlignSelf (centred));
    reset (b.outputMeterBox, column);
    b.outputMeterBox.items.add (item (omw, 36, *outputMeter).withMaxWidth (omw).withFlex (1).withAlignSelf (centred));

    reset (b.monitorControls, column);
    b.monitorControls.items.add (item (50, 36, b.monitorRow).withFlex (1));
    b.monitorControls.items.add (item (4, 4));
    b.monitorControls.items.add (item (114, 36, b.soloRow).withFlex (1));

    reset (b.monitorRow, row);
    b.monitorRow.items.add (item (4, 6));
    b.monitorRow.items.add (item (50, 36, *monitorLevelSlider).withFlex (1));

    reset (b.soloRow, row);
    b.soloRow.items.add (item (4, 6).withFlex (0.1f));
    b.soloRow.items.add (item (52, 36, *inSoloButton));
    b.soloRow.items.add (item (2, 6).withFlex (0.2f));
    b.soloRow.items.add (item (3, 4));
    b.soloRow.items.add (item (44, 36, *soundboardButton));
    b.soloRow.items.add (item (7, 6));
    b.soloRow.items.add (item (44, 36, *chatButton));
    b.soloRow.items.add (item (7, 6));

    reset (b.outputBox, row);
    b.outputBox.items.add (item (7, 6));
    b.outputBox.items.add (item (44, 36, *resetJitterButton));
    b.outputBox.items.add (item (4, 6));
    b.outputBox.items.add (item (44, 36, *mainEffectsButton));
    b.outputBox.items.add (item (4, 6));
    b.outputBox.items.add (item (50, 36, b.outLevelBox).withFlex (1));
    b.outputBox.items.add (item (4, 6));
    b.outputBox.items.add (item (omw, 36, b.outputMeterBox));
    b.outputBox.items.add (item (narrowMode ? 21.0f : 16.0f, 6));

    reset (b.outLevelBox, column);
    b.outLevelBox.items.add (item (50, 36, *outLevelSlider).withFlex (1));
}

void VelorinAudioProcessorEditor::buildToolbarAndFileBoxes()
{
    auto& b = layoutBoxes;

    // Direct connections (no group on the server, several peers) get the patchbay.
    const bool patchbay = processor.getCurrentJoinedGroup().isEmpty() && processor.getNumberRemotePeers() > 1;

    reset (b.toolbar, row);
    b.toolbar.items.add (item (7, 6));
    b.toolbar.items.add (item (44, 36, *sendMuteButton));
    b.toolbar.items.add (item (2, 6).withFlex (0.1f).withMaxWidth (8));
    b.toolbar.items.add (item (44, 36, *recvMuteButton));
    b.toolbar.items.add (item (2, 6).withFlex (0.1f).withMaxWidth (8));
    b.toolbar.items.add (item (44, 36, *pushToTalkButton));
    b.toolbar.items.add (item (2, 6).withFlex (0.1f));
    b.toolbar.items.add (item (44, 36, *metronomeEnableButton).withMaxHeight (38).withAlignSelf (centred));
    b.toolbar.items.add (item (36, 36, *metronomeConfigButton).withMaxHeight (38).withAlignSelf (centred));
    b.toolbar.items.add (item (2, 5).withFlex (0.1f));
    if (patchbay)
    {
        b.toolbar.items.add (item (6, 6).withFlex (0.2f).withMargin (1));
        b.toolbar.items.add (item (60, 36, *patchbayButton).withFlex (0.5f).withMaxWidth (120).withMargin (2));
    }
    b.toolbar.items.add (item (44, 36, *recordButton));
    b.toolbar.items.add (item (2, 6).withFlex (0.1f).withMaxWidth (6));
    b.toolbar.items.add (item (44, 36, *loadFileButton));
    if (! narrowMode)
    {
        b.toolbar.items.add (item (1, 5).withFlex (0.1f));
        b.toolbar.items.add (item (120, 36, b.outputBox).withFlex (1).withMaxWidth (390));
    }
    b.toolbar.items.add (item (narrowMode ? 14.0f : 6.0f, 6));

    // Narrow: the waveform gets a line of its own above the transport.
    reset (b.filePlaybackBox, column);
    if (narrowMode)
    {
        b.filePlaybackBox.items.add (item (3, 36, b.waveformRow));
        b.filePlaybackBox.items.add (item (3, 3));
    }
    b.filePlaybackBox.items.add (item (3, 36, b.transportRow));

    reset (b.transportRow, row);
    b.transportRow.items.add (item (9, 6));
    b.transportRow.items.add (item (38, 36, *playButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (38, 36, *skipBackButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (38, 36, *loopButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (40, 36, *fileMenuButton));
    if (narrowMode)
        b.transportRow.items.add (item (3, 6).withFlex (0.1f));
    else
        b.transportRow.items.add (item (3, 6, b.waveformRow).withFlex (1));
    b.transportRow.items.add (item (50, 36, *playbackLevelSlider));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (38, 36, *fileSendButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (3, 6));
    b.transportRow.items.add (item (38, 36, *dismissFileButton).withFlex (1).withMaxWidth (44));
    b.transportRow.items.add (item (14, 6).withMargin (1));

    reset (b.waveformRow, row);
    b.waveformRow.items.add (item (narrowMode ? 11.0f : 5.0f, 6));
    b.waveformRow.items.add (item (100, 36, *waveformView).withFlex (1));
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

    // 3. An in-window menu bar on top.
    int menuBarHeight = 0;
    if (menuBarComponent != nullptr)
    {
        menuBarHeight = juce::jmin (h, getLookAndFeel().getDefaultMenuBarHeight());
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

    // 10.-12. The peer area.
    int mixerBlockHeight = 0;
    placePeerArea (mixerBlockHeight);
    placeGuidedSetupButtons (mixerBlockHeight);

    // 13.-20.
    placeDecorations();

    // The sliders' snapping follows their new widths.
    updateSliderSnap();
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

    setupAudioButton->setSize (150, 50);
    setupAudioButton->setCentrePosition (viewport.getX() + (int) (v * 0.5), viewport.getY() + mixerBlockHeight + 45);

    int setUpMySoundWidth = 190, myInstrumentsWidth = 160;
    if (v - 20 < 150 + 374)
        setUpMySoundWidth = myInstrumentsWidth = juce::jmax (90, (v - 150 - 44) / 2);
    const int buttonHeight = setupAudioButton->getHeight();
    setUpMySoundButton->setSize (setUpMySoundWidth, buttonHeight);
    myInstrumentsButton->setSize (myInstrumentsWidth, buttonHeight);

    if (runsAsApplication())
    {
        // Set up my sound, Setup Audio, My instruments, 12 pixels apart, centred.
        const int y = setupAudioButton->getY();
        const int left = viewport.getX() + v / 2 - (150 + setUpMySoundWidth + myInstrumentsWidth + 24) / 2;
        setUpMySoundButton->setTopLeftPosition (left, y);
        setupAudioButton->setTopLeftPosition (setUpMySoundButton->getRight() + 12, y);
        myInstrumentsButton->setTopLeftPosition (setupAudioButton->getRight() + 12, y);
    }

    setupButtonsFit = setupAudioButton->getBottom() <= viewport.getBottom();
    const bool show = setupButtonsFit && setupButtonsWanted;
    for (auto* button : { setupAudioButton.get(), setUpMySoundButton.get(), myInstrumentsButton.get() })
        button->setVisible (show);

    const int messageTop = setupAudioButton->getBottom() + 10;
    mainMessageLabel->setBounds (viewport.getX() + 10, messageTop, juce::jmax (0, v - 20),
                                 juce::jlimit (0, 120, viewport.getBottom() - messageTop));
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

    // 19. The faders drag their full range over their width; captions over their top left.
    for (const auto& [slider, caption] : { std::pair (monitorLevelSlider.get(), monitorLevelLabel.get()),
                                           std::pair (outLevelSlider.get(), outLevelLabel.get()) })
    {
        slider->setMouseDragSensitivity (juce::jmax (128, slider->getWidth()));
        caption->setBounds (slider->getX() + 4, slider->getY() - 2,
                            juce::jlimit (0, slider->getWidth(), slider->getWidth() - slider->getTextBoxWidth() + 3),
                            juce::jmin (17, slider->getHeight()));
    }

    // 20. An open main-effects call-out follows its button.
    if (auto* callout = effectsCalloutBox.getComponent())
        callout->updatePosition (getLocalArea (mainEffectsButton->getParentComponent(), mainEffectsButton->getBounds()),
                                 getLocalBounds());
}
