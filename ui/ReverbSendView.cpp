/*
 * Shows one reverb send level as a slider above a hint line, with the mode choosing the title and
 * hint texts. A level travels two ways: moving the slider runs sliderValueChanged, which tells the
 * listeners, while updateState takes a level from outside without telling them. Both keep it in
 * sendLevel and set the hidden enable button's toggle state when it is above zero. The layout
 * boxes are filled once in the constructor, and resized only lays them out again.
 */
#include "ReverbSendView.h"

#include <algorithm>

namespace
{
/** The sum of a box's items' minimum sizes and margins along one axis. */
float sumOfMinimums (const juce::FlexBox& box, bool widths)
{
    // The sum is a box's real minimum only along its own direction, hence widths for the slider
    // row and heights for the main column.
    float sum = 0.0f;
    for (const auto& item : box.items)
        sum += widths ? item.minWidth + item.margin.left + item.margin.right
                      : item.minHeight + item.margin.top + item.margin.bottom;
    return sum;
}
} // namespace

ReverbSendView::ReverbSendView (VelorinAudioProcessor& engine, bool inputModeIn)
    : processor (engine), inputMode (inputModeIn)
{
    sendLookAndFeel.textJustification = juce::Justification::centredLeft;
    sendLookAndFeel.textBoxJustification = juce::Justification::centredLeft;

    // The header has no visible toggle; its toggle state still lights the strip.
    enableButton.setVisible (false);
    enableButton.addListener (this);
    dragButton.setVisible (false);
    titleLabel.setText (inputMode ? TRANS ("Input Reverb Send") : TRANS ("Main Reverb Send"), juce::dontSendNotification);

    sendSlider.setName ("revsend");
    configLevelSlider (sendSlider, TRANS ("Send Level: "));
    sendSlider.addListener (this);
    sendSlider.setLookAndFeel (&sendLookAndFeel);
    // The true makes the text box read-only, so a level can't be typed into it.
    sendSlider.setTextBoxStyle (juce::Slider::TextBoxAbove, true, 150, 14);
    sendSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    addAndMakeVisible (sendSlider);

    hintLabel.setText (inputMode ? TRANS ("The input reverb settings can be edited at the top of the input mixer")
                                 : TRANS ("Enable the main reverb at the bottom of the window to hear the effect"),
                       juce::dontSendNotification);
    configLabel (hintLabel, false);
    hintLabel.setJustificationType (juce::Justification::centredLeft);
    hintLabel.setMinimumHorizontalScale (0.9f);
    addAndMakeVisible (hintLabel);

    sliderBox.flexDirection = juce::FlexBox::Direction::row;
    sliderBox.items.add (minItem (12, 4));
    sliderBox.items.add (minItem (sendSlider, 54, 32).withFlex (1));

    hintBox.flexDirection = juce::FlexBox::Direction::row;
    hintBox.items.add (minItem (12, 4));
    hintBox.items.add (minItem (hintLabel, 54, 44).withFlex (1));

    // The slider and hint rows both have flex 1 and so share spare height equally.
    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (minItem (6, 5));
    mainBox.items.add (minItem (sliderBox, 100, 32).withFlex (1));
    mainBox.items.add (minItem (6, 4));
    mainBox.items.add (minItem (hintBox, 100, 44).withFlex (1));
    mainBox.items.add (minItem (6, 4));

    titleBox.flexDirection = juce::FlexBox::Direction::row;
    titleBox.items.add (minItem (7, 5));
    titleBox.items.add (minItem (titleLabel, 100, 32).withFlex (1).withMaxWidth (120));
    // The title stops growing at 120, and this small flex takes up the width left over in a wider
    // header.
    titleBox.items.add (minItem (2, 5).withFlex (0.1f));
    headerComponent.headerBox.flexDirection = juce::FlexBox::Direction::column;
    headerComponent.headerBox.items.add (minItem (titleBox, 150, 32).withFlex (1));

    const auto sliderRowWidth = (int) sumOfMinimums (sliderBox, true);
    // The 4 added to the height is the 2 pixel inset that resized leaves at top and bottom. A
    // slider row narrower than 170 gives a width of 180.
    minBounds.setSize (std::max (170, sliderRowWidth) + 10, (int) sumOfMinimums (mainBox, false) + 4);
    minHeaderBounds.setSize (std::max (180, sliderRowWidth), 40);
}

ReverbSendView::~ReverbSendView()
{
    // The slider must let go of the look and feel, a member of this view, before that member is
    // destroyed.
    sendSlider.setLookAndFeel (nullptr);
}

void ReverbSendView::resized()
{
    // Layout runs first because the drag sensitivity below reads the slider's new width. A view
    // under 4 pixels wide or high gets a zero size here, not a negative one.
    mainBox.performLayout (juce::Rectangle<int> (2, 2, std::max (0, getWidth() - 4), std::max (0, getHeight() - 4)));
    // A drag across the slider's width covers the whole range.
    sendSlider.setMouseDragSensitivity (std::max (128, sendSlider.getWidth()));
}

void ReverbSendView::addListener (Listener* listener)
{
    // A listener is held once however often it is added, so a single removal is enough.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ReverbSendView::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void ReverbSendView::buttonClicked (juce::Button*) {}

void ReverbSendView::effectsHeaderClicked (EffectsBaseView*) {}

void ReverbSendView::choiceButtonSelected (TeskChoiceButton*, int, int) {}

void ReverbSendView::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &sendSlider)
        return;
    sendLevel = (float) sendSlider.getValue();
    // A false result ends the method before any member is touched again.
    if (! callListenersLastFirst (*this, listeners, [this] (Listener& l) { l.reverbSendLevelChanged (this, sendLevel); }))
        return;

    const bool lit = sendLevel > 0.0f;
    // Repaints only when the level crosses zero: going from 0.2 to 0.5 leaves the header alone,
    // going from 0.2 to 0 does not.
    if (lit != enableButton.getToggleState())
    {
        enableButton.setToggleState (lit, juce::dontSendNotification);
        headerComponent.repaint();
    }
}

void ReverbSendView::updateState (float level)
{
    sendLevel = level;
    // Without a notification sliderValueChanged does not run, so a level coming from outside is
    // not sent back to the listeners.
    sendSlider.setValue (level, juce::dontSendNotification);
    sendSlider.setSliderSnapsToMousePosition (processor.getSliderSnapToMouse());
    enableButton.setToggleState (level > 0.0f, juce::dontSendNotification);
    headerComponent.repaint();
}
