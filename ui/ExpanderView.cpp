/*
 * Keeps one parameter set, expanderParams, in step with four knobs and a power toggle. A user's
 * edit arrives through the slider and button callbacks, is written into the set, and then goes out
 * to the listeners as the whole set. A set from outside takes the opposite path through
 * updateParams, which moves the controls silently so that it cannot echo back as an edit. The
 * constructor builds the layout boxes once; resized just runs them over the current bounds.
 */
#include "ExpanderView.h"

ExpanderView::ExpanderView()
{
    setupKnob (thresholdSlider, thresholdLabel, "thresh", TRANS ("Noise Floor"), { -96.0, 0.0 }, 1.0, 1.5, TRANS (" dB"), -60.0, this);
    // A skew of 0.5 gives the low end more of the travel: halfway round, the ratio is about 1 + 19
    // x 0.25 = 5.75, not 10.5.
    setupKnob (ratioSlider, ratioLabel, "ratio", TRANS ("Ratio"), { 1.0, 20.0 }, 0.1, 0.5, TRANS (" : 1"), 2.0, this);
    setupKnob (attackSlider, attackLabel, "attack", TRANS ("Attack"), { 1.0, 1000.0 }, 1.0, 0.5, TRANS (" ms"), 1.0, this);
    setupKnob (releaseSlider, releaseLabel, "release", TRANS ("Release"), { 1.0, 1000.0 }, 1.0, 0.5, TRANS (" ms"), 200.0, this);

    titleLabel.setText (TRANS ("Noise Gate"), juce::dontSendNotification);
    titleLabel.setAccessible (false);
    enableButton.setTitle (TRANS ("Noise Gate"));
    enableButton.addListener (this);

    buildKnobColumn (thresholdBox, thresholdLabel, thresholdSlider);
    buildKnobColumn (ratioBox, ratioLabel, ratioSlider);
    buildKnobColumn (attackBox, attackLabel, attackSlider);
    buildKnobColumn (releaseBox, releaseLabel, releaseSlider);

    knobBox.flexDirection = juce::FlexBox::Direction::row;
    knobBox.items.add (minItem (6, 5));
    for (auto* column : { &thresholdBox, &ratioBox, &attackBox, &releaseBox })
        knobBox.items.add (minItem (*column, 54, 80).withFlex (1));
    knobBox.items.add (minItem (6, 5));

    // No gap above the knob row, unlike the compressor.
    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (minItem (knobBox, 100, 80).withFlex (1));
    mainBox.items.add (minItem (6, 2));

    buildKnobTitleBox (titleBox);

    // The row needs 4 x 54 + 2 x 6 = 228 of this width; the height is exactly 80 + 2.
    minBounds.setSize (232, 82);
    minHeaderBounds.setSize (286, 40);

    updateParams (expanderParams);
}

ExpanderView::~ExpanderView() = default;

void ExpanderView::resized()
{
    mainBox.performLayout (getLocalBounds());
}

void ExpanderView::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ExpanderView::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void ExpanderView::notifyListeners()
{
    // The result is dropped, so callers must do nothing after this call: a listener may have
    // deleted the editor.
    callListenersLastFirst (*this, listeners, [this] (Listener& l) { l.expanderParamsChanged (this, expanderParams); });
}

void ExpanderView::sliderValueChanged (juce::Slider* slider)
{
    const auto value = (float) slider->getValue();
    if (slider == &thresholdSlider)
        expanderParams.thresholdDb = value;
    else if (slider == &ratioSlider)
        expanderParams.ratio = value;
    else if (slider == &attackSlider)
        expanderParams.attackMs = value;
    else if (slider == &releaseSlider)
        expanderParams.releaseMs = value;
    else
        return;
    notifyListeners();
}

void ExpanderView::buttonClicked (juce::Button* button)
{
    if (button == &enableButton)
    {
        expanderParams.enabled = enableButton.getToggleState();
        headerComponent.repaint();
    }
    notifyListeners();
}

void ExpanderView::updateParams (const TeskAudio::CompressorParams& params)
{
    expanderParams = params;
    // The slider clamps to its range while the set keeps what it was given: -100 dB shows as -96
    // but stays -100 in getParams until that knob moves.
    thresholdSlider.setValue (expanderParams.thresholdDb, juce::dontSendNotification);
    ratioSlider.setValue (expanderParams.ratio, juce::dontSendNotification);
    attackSlider.setValue (expanderParams.attackMs, juce::dontSendNotification);
    releaseSlider.setValue (expanderParams.releaseMs, juce::dontSendNotification);
    enableButton.setAlpha (expanderParams.enabled ? 1.0f : 0.5f);
    enableButton.setToggleState (expanderParams.enabled, juce::dontSendNotification);
    headerComponent.repaint();
}
