// OptionsView's layout: the flex-box tree of the pages, the page heights and the preferred
// height, and the placement of the pages and the slider labels.
#include "OptionsView.h"

namespace
{
using juce::FlexBox;
using juce::FlexItem;

constexpr float tabBarDepth = 36.0f;
/** The pages are this much narrower than the tab component: room for the viewports' vertical
    scroll bar (the look's 8 pixels), so they never scroll sideways. */
constexpr int scrollBarRoom = 10;

/** A control in a row box: minimum width and height, grow factor, no margins. */
FlexItem control (juce::Component& c, float minWidth, float minHeight, float grow = 0.0f)
{
    return FlexItem (c).withMinWidth (minWidth).withMinHeight (minHeight).withFlex (grow);
}

/** An empty item in a row box. */
FlexItem gap (float minWidth, float minHeight)
{
    return FlexItem().withMinWidth (minWidth).withMinHeight (minHeight);
}

/** A line of a page column: a row box (or a single component) 100 wide at least, margins of 2. */
FlexItem line (FlexBox& row, float minHeight, float margin = 2.0f)
{
    return FlexItem (row).withMinWidth (100.0f).withMinHeight (minHeight).withMargin (margin);
}

FlexItem line (juce::Component& c, float minHeight)
{
    return FlexItem (c).withMinWidth (100.0f).withMinHeight (minHeight).withMargin (2.0f);
}

/** Vertical space between lines of a page column. */
FlexItem columnGap (float minHeight)
{
    return FlexItem().withMinWidth (4.0f).withMinHeight (minHeight);
}

/** Empties the box and makes it run in the given direction. */
FlexBox& refill (FlexBox& box, FlexBox::Direction direction = FlexBox::Direction::row)
{
    box.items.clear();
    box.flexDirection = direction;
    return box;
}

/** The row of a single toggle, indented by a 10-pixel spacer. */
void toggleRow (FlexBox& box, juce::Component& toggle, float minWidth, float minHeight)
{
    refill (box).items = { gap (10.0f, 12.0f), control (toggle, minWidth, minHeight, 1.0f) };
}

/** The height a column needs: every item's minimum height with its vertical margins. */
int columnHeight (const FlexBox& column)
{
    int total = 0;
    for (const auto& item : column.items)
        total = (int) (total + item.minHeight + item.margin.top + item.margin.bottom);
    return total;
}
} // namespace

void OptionsView::updateLayout()
{
    // OPTIONS rows.
    refill (languageBox).items = { control (languageLabel, 80.0f, 36.0f, 0.5f), control (languageChoice, 90.0f, 36.0f, 3.0f),
                                   control (useUniversalFontButton, 80.0f, 36.0f, 1.0f) };
    refill (sendQualityBox).items = { control (sendQualityLabel, 90.0f, 36.0f, 1.0f), control (sendQualityChoice, 90.0f, 36.0f, 1.0f) };
    refill (changeAllBox).items = { gap (10.0f, 12.0f).withFlex (1.0f), control (changeAllQualButton, 180.0f, 30.0f) };
    refill (jitterBox).items = { gap (12.0f, 12.0f), control (bufferTimeSlider, 90.0f, 36.0f, 3.0f), gap (4.0f, 12.0f),
                                 control (autoNetbufModeChoice, 80.0f, 36.0f) };
    refill (dropThreshBox).items = { gap (42.0f, 12.0f), control (dropThreshSlider, 100.0f, 36.0f, 1.0f) };
    refill (defaultLevelBox).items = { gap (12.0f, 12.0f), control (defaultLevelSlider, 100.0f, 36.0f, 1.0f) };
    toggleRow (limiterBox, useLimiterButton, 180.0f, 30.0f);
    toggleRow (sliderSnapBox, sliderSnapButton, 180.0f, 30.0f);
    toggleRow (autoReconnectBox, autoReconnectButton, 180.0f, 30.0f);
    refill (udpBox).items = { gap (10.0f, 12.0f), control (useSpecificUdpPortButton, 90.0f, 36.0f, 1.0f),
                              control (udpPortEditor, 90.0f, 36.0f) };
    toggleRow (sampleRateBox, overrideSampleRateButton, 180.0f, 30.0f);
    toggleRow (shortcutsBox, disableShortcutsButton, 180.0f, 30.0f);
    toggleRow (driftBox, dynamicResamplingButton, 180.0f, 30.0f);
    refill (pluginDefaultsBox).items = { gap (10.0f, 12.0f), control (savePluginDefaultButton, 80.0f, 30.0f, 1.0f),
                                         gap (6.0f, 12.0f), control (resetPluginDefaultButton, 80.0f, 30.0f, 1.0f) };

    auto& options = refill (optionsBox, FlexBox::Direction::column);
    options.items = { columnGap (6.0f), line (aboutLabel, 72.0f), columnGap (4.0f), line (languageBox, 36.0f), columnGap (4.0f),
                      line (sendQualityBox, 36.0f), line (changeAllBox, 26.0f, 1.0f), columnGap (4.0f),
                      line (jitterBox, 36.0f), columnGap (3.0f), line (dropThreshBox, 36.0f), columnGap (10.0f),
                      line (defaultLevelBox, 36.0f), columnGap (6.0f), line (limiterBox, 30.0f),
                      line (sliderSnapBox, 30.0f), line (autoReconnectBox, 30.0f), line (udpBox, 36.0f) };
    if (processor.isApplication())
        options.items.add (line (sampleRateBox, 30.0f));
    options.items.add (line (shortcutsBox, 30.0f));
    options.items.add (line (driftBox, 30.0f));
    if (! processor.isApplication())
        options.items.add (line (pluginDefaultsBox, 36.0f));

    // RECORDING rows.
    refill (recLocationBox).items = { control (recLocationLabel, 115.0f, 36.0f), control (recLocationButton, 90.0f, 36.0f, 3.0f) };
    refill (recFormatBox).items = { control (recFormatLabel, 115.0f, 36.0f), control (recFormatChoice, 90.0f, 36.0f, 1.0f),
                                    gap (2.0f, 4.0f), control (recBitsChoice, 80.0f, 36.0f, 0.25f) };
    // The file toggles sit indented under their heading.
    const std::pair<FlexBox*, juce::Component*> fileRows[] = { { &recMixBox, &recMixButton },
                                                               { &recMixMinusBox, &recMixMinusButton },
                                                               { &recSelfBox, &recSelfButton },
                                                               { &recOthersBox, &recOthersButton } };
    for (const auto& [box, toggle] : fileRows)
        refill (*box).items = { gap (40.0f, 12.0f), control (*toggle, 90.0f, 30.0f, 1.0f) };
    toggleRow (metRecordedBox, metRecordedButton, 90.0f, 36.0f);
    toggleRow (recSelfPostFxBox, recSelfPostFxButton, 90.0f, 30.0f);
    toggleRow (recSilentSelfMuteBox, recSilentSelfMuteButton, 90.0f, 30.0f);
    toggleRow (recFinishOpenBox, recFinishOpenButton, 90.0f, 30.0f);

    refill (recordingBox, FlexBox::Direction::column).items = {
        columnGap (6.0f), line (recLocationBox, 36.0f), line (recFormatBox, 36.0f), columnGap (4.0f),
        line (recFilesLabel, 30.0f), line (recMixBox, 30.0f), line (recMixMinusBox, 30.0f), line (recSelfBox, 30.0f),
        line (recOthersBox, 30.0f), columnGap (4.0f), line (metRecordedBox, 30.0f), line (recSelfPostFxBox, 30.0f),
        line (recSilentSelfMuteBox, 30.0f), line (recFinishOpenBox, 30.0f) };

    refill (mainBox, FlexBox::Direction::column);
    if (tabs != nullptr)
        mainBox.items.add (control (*tabs, 100.0f, tabBarDepth, 1.0f));

    // Labels: the ones before a control end at it, the heading and the slider labels start left.
    for (auto* label : { &aboutLabel, &languageLabel, &sendQualityLabel, &recLocationLabel, &recFormatLabel })
        label->setJustificationType (juce::Justification::centredRight);
    for (auto* label : { &recFilesLabel, &bufferTimeLabel, &dropThreshLabel, &defaultLevelLabel })
        label->setJustificationType (juce::Justification::centredLeft);

    optionsPageHeight = columnHeight (optionsBox);
    recordingPageHeight = columnHeight (recordingBox);
    preferredHeight = juce::jmax (optionsPageHeight, recordingPageHeight) + (int) tabBarDepth;
}

void OptionsView::resized()
{
    mainBox.performLayout (getLocalBounds().reduced (2));
    if (tabs == nullptr)
        return;

    const int w = tabs->getWidth() - scrollBarRoom;
    if (audioSetupComp != nullptr)
        audioSetupComp->setBounds (0, 0, w, audioSetupComp->getHeight());
    optionsPage.setBounds (0, 0, w, optionsPageHeight);
    recordingPage.setBounds (0, 0, w, recordingPageHeight);

    optionsBox.performLayout (optionsPage.getLocalBounds());
    recordingBox.performLayout (recordingPage.getLocalBounds());

    // The slider names lie over their sliders, clear of the value boxes at the right.
    const auto overlay = [] (juce::Label& label, const juce::Slider& slider, bool upperPart)
    {
        const auto b = slider.getBounds();
        const int width = (int) (b.getWidth() * 0.75);
        const int height = upperPart ? b.getHeight() - (int) (b.getHeight() * 0.4) : b.getHeight();
        label.setBounds (b.getX(), b.getY(), width, height);
    };
    overlay (bufferTimeLabel, bufferTimeSlider, false);
    overlay (dropThreshLabel, dropThreshSlider, false);
    overlay (defaultLevelLabel, defaultLevelSlider, true);

    // A drag across the slider's width covers the full range (never less than 128 pixels).
    defaultLevelSlider.setMouseDragSensitivity (juce::jmax (128, defaultLevelSlider.getWidth()));
}
