/*
 * Builds a header strip with a power toggle and a title, and keeps one flag in step with that
 * toggle. A click copies the button's state into the flag and then tells the listeners; a change
 * from outside goes through updateState(), which sets flag and button but tells nobody. Slider,
 * choice and header callbacks are empty because the strip has no such controls to react to.
 */
#include "PolarityInvertView.h"

PolarityInvertView::PolarityInvertView (VelorinAudioProcessor& engine) : processor (engine)
{
    textLookAndFeel.textJustification = juce::Justification::centredLeft;
    textLookAndFeel.textBoxJustification = juce::Justification::centredLeft;

    titleLabel.setText (TRANS ("Polarity Invert"), juce::dontSendNotification);
    enableButton.addListener (this);
    dragButton.setVisible (false);

    mainBox.flexDirection = juce::FlexBox::Direction::column;

    titleBox.flexDirection = juce::FlexBox::Direction::row;
    titleBox.items.add (minItem (enableButton, 44, 32));
    titleBox.items.add (minItem (2, 5));
    // The title may grow to 120 wide; the weakly flexible spacer after it can take up width beyond
    // that.
    titleBox.items.add (minItem (titleLabel, 100, 32).withFlex (1).withMaxWidth (120));
    titleBox.items.add (minItem (2, 5).withFlex (0.1f));
    headerComponent.headerBox.flexDirection = juce::FlexBox::Direction::column;
    headerComponent.headerBox.items.add (minItem (titleBox, 150, 32).withFlex (1));

    // With no body below the header, the content asks for no height of its own.
    minBounds.setSize (120, 0);
    minHeaderBounds.setSize (120, 40);
}

PolarityInvertView::~PolarityInvertView() = default;

void PolarityInvertView::resized() {}

void PolarityInvertView::addListener (Listener* listener)
{
    // Null is ignored here, so the calls in buttonClicked() need no check of their own.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void PolarityInvertView::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void PolarityInvertView::buttonClicked (juce::Button* button)
{
    if (button != &enableButton)
        return;
    // Stored before the listeners run, so getInvert() already gives the new value inside their
    // callbacks.
    polarityInvert = enableButton.getToggleState();
    headerComponent.repaint();
    // The flag is read afresh for each listener: if one calls updateState(), those called after it
    // get the changed value.
    callListenersLastFirst (*this, listeners, [this] (Listener& l) { l.polarityInvertChanged (this, polarityInvert); });
}

void PolarityInvertView::effectsHeaderClicked (EffectsBaseView*) {}

void PolarityInvertView::sliderValueChanged (juce::Slider*) {}

void PolarityInvertView::choiceButtonSelected (TeskChoiceButton*, int, int) {}

// Since no listener is called, a listener may call this from its own callback without starting a
// loop.
void PolarityInvertView::updateState (bool invert)
{
    polarityInvert = invert;
    enableButton.setToggleState (invert, juce::dontSendNotification);
    headerComponent.repaint();
}
