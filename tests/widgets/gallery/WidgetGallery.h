// WidgetGallery: every control the look-and-feel draws and every button of the program's own,
// in their states and shapes, on one page: for screenshots (the widget_gallery program) and for
// the window tests that use them as a person does.
#pragma once

#include "BeatToggleGrid.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskChoiceButton.h"
#include "TeskDashedBorderButtonLookAndFeel.h"
#include "TeskDrawableButton.h"
#include "TeskMultiStateDrawableButton.h"
#include "TeskPanSliderLookAndFeel.h"
#include "TeskTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The page. Its members are public so that tests can reach the controls they click.
    Threads: message thread only. */
class WidgetGallery : public juce::Component
{
public:
    WidgetGallery();
    ~WidgetGallery() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** A component that counts the clicks that reach it. */
    struct ClickCounter : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++clicks; }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff182028)); }
        int clicks = 0;
    };

    // The thirteen shapes, each alone.
    std::vector<std::unique_ptr<TeskTextButton>> shapes;
    // Figures of halves and quarters placed edge to edge.
    TeskTextButton domeLeft { "Dome" }, domeRight { "halves" };
    TeskTextButton bowlLeft { "Bowl" }, bowlRight { "halves" };
    TeskTextButton quarterTopLeft { "1" }, quarterTopRight { "2" }, quarterBottomLeft { "3" };
    // The quarter whose cut-off corner lets clicks through to what lies beneath it.
    ClickCounter beneathQuarter;
    TeskTextButton quarterBottomRight { "4" };
    int quarterClicks = 0;
    // Text buttons in their states.
    TeskTextButton plainButton { "Plain" }, toggledButton { "Toggled on" }, disabledButton { "Disabled" };
    TeskTextButton connectedLeft { "Joined" }, connectedRight { "edges" };

    juce::ToggleButton toggleOff { "Toggle off" }, toggleOn { "Toggle on" }, toggleDisabled { "Disabled toggle" };

    // Image buttons in each text style, and one with a background drawable.
    std::vector<std::unique_ptr<TeskDrawableButton>> drawables;
    TeskDrawableButton* overlayButton = nullptr;   ///< the one the hover and press checks use

    // Two states: image A with "Off", image B with "On"; the listener's log of the states.
    std::unique_ptr<TeskMultiStateDrawableButton> twoState;
    std::vector<int> twoStateSeen;

    juce::Label label { "label", "A label" }, editableLabel { "editable", "Double-click to edit" };

    juce::Slider horizontal, vertical, barFromCentre, barNoFill, rotary, rotaryFromCentre, twoValue, threeValue;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };

    // The look-and-feel variants, each on the controls a view gives it.
    TeskBigTextLookAndFeel bigTextLook { 24.0f };
    TeskPanSliderLookAndFeel panLook { 12.0f };
    TeskDashedBorderButtonLookAndFeel dashedLook;
    TeskTextButton bigTextButton { "Big text" };
    juce::ToggleButton bigTextToggle { "Big toggle" };
    juce::Slider panHorizontal, panCentred, panBar, panVertical;
    TeskTextButton dashedButton { "Drop here" }, dashedJoined { "Joined" };

    // A drop-down choice of three items, the second one shown.
    TeskChoiceButton choiceButton;

    // A beat grid of two rows whose pads light while pressed; the log of what its delegate saw.
    struct PadLighter : juce::Component, BeatToggleGridDelegate
    {
        bool beatToggleGridPressed (BeatToggleGrid*, int index, const juce::MouseEvent&) override;
        bool beatToggleGridMoved (BeatToggleGrid*, int from, int to, const juce::MouseEvent&) override;
        bool beatToggleGridReleased (BeatToggleGrid*, int index, const juce::MouseEvent&) override;
        void light (int index, bool on);
        BeatToggleGrid* grid = nullptr;
        juce::StringArray seen;
    };
    BeatToggleGrid beatGrid;
    PadLighter padLighter;

private:
    std::vector<std::unique_ptr<juce::Label>> captions;
    void caption (const juce::String& text, juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetGallery)
};
