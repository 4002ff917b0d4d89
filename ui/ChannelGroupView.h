// ChannelGroupView: one mixing strip of a ChannelGroupsView, showing one audio channel: the
// first strip of a channel group carries the group's controls, the others only their channel.
// The containing view makes, configures, refreshes and lays out the strips; a strip paints its
// top line and performs its own flex boxes.
//
// Threads: message thread only. Owner: its ChannelGroupsView.
#pragma once

#include "LevelMeter.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskDrawableButton.h"
#include "TeskLookAndFeel.h"
#include "TeskPanSliderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ChannelGroupView : public juce::Component
{
public:
    ChannelGroupView();
    ~ChannelGroupView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Input group 0..63 or peer channel group 0..63; the fixed and main strips keep 0. */
    int groupIndex = 0;
    /** Position of the strip's channel in its group; 0 is the group's first strip. */
    int channelIndex = 0;
    int groupChannelCount = 1;
    /** A separator line along the top edge. */
    bool drawTopLine = false;
    /** The pan slider is a single-value slider; false while it is a two-value slider. */
    bool panSingleValue = true;

    // Look-and-feels: the three drawable buttons, the text buttons, the level slider, the
    // monitor and pan sliders, the meters. Declared before the controls that use them.
    std::unique_ptr<TeskBigTextLookAndFeel> smallLookAndFeel;
    std::unique_ptr<TeskBigTextLookAndFeel> buttonLookAndFeel;
    std::unique_ptr<TeskBigTextLookAndFeel> sliderLookAndFeel;
    std::unique_ptr<TeskPanSliderLookAndFeel> panLookAndFeel;
    std::unique_ptr<TeskLookAndFeel> meterLookAndFeel;

    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::TextButton> muteButton;
    std::unique_ptr<juce::TextButton> soloButton;
    std::unique_ptr<juce::TextButton> fxButton;
    std::unique_ptr<juce::TextButton> monFxButton;
    std::unique_ptr<juce::Slider> levelSlider;
    std::unique_ptr<juce::Slider> monitorSlider;
    std::unique_ptr<juce::Label> panLabel;
    std::unique_ptr<juce::Slider> panSlider;
    /** Input source (input mixer), channel layout (peer channel strip), expand toggle (main
        peer strip) or send toggle (fixed strips). */
    std::unique_ptr<TeskDrawableButton> inputButton;
    /** Disabled "mono" stand-in for inputButton on a one-channel peer stream. */
    std::unique_ptr<TeskDrawableButton> monoButton;
    std::unique_ptr<TeskDrawableButton> destButton;
    std::unique_ptr<foleys::LevelMeter> meter;
    /** Input mixer only: the unprocessed input channel. */
    std::unique_ptr<foleys::LevelMeter> rawInputMeter;

    // The strip's layout, filled by the view's layout pass and performed by resized().
    juce::FlexBox stripBox, rowsBox, topRowBox, bottomRowBox, nameBox;

    juce::Colour lineColour { 0x4c808080 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupView)
};
