/*
 * Builds the compressor's knobs and buttons and keeps them in step with one parameter set,
 * compParams. An edit runs from a control's callback into compParams, then through notifyListeners
 * to the listeners, which receive that same set and may alter it. Afterwards the callback shows
 * what the listeners left there. updateParams goes the other way, from a given set to the
 * controls, without notifying. A listener may delete the editor during a notification, so both
 * callbacks check the result before touching members again.
 */
#include "CompressorView.h"

CompressorView::CompressorView()
{
    setupKnob (thresholdSlider, thresholdLabel, "thresh", TRANS ("Threshold"), { -60.0, 0.0 }, 1.0, 1.5, TRANS (" dB"), -16.0, this);
    setupKnob (ratioSlider, ratioLabel, "ratio", TRANS ("Ratio"), { 1.0, 20.0 }, 0.1, 0.5, TRANS (" : 1"), 2.0, this);
    setupKnob (attackSlider, attackLabel, "attack", TRANS ("Attack"), { 1.0, 1000.0 }, 1.0, 0.5, TRANS (" ms"), 10.0, this);
    setupKnob (releaseSlider, releaseLabel, "release", TRANS ("Release"), { 1.0, 1000.0 }, 1.0, 0.5, TRANS (" ms"), 80.0, this);
    setupKnob (makeupGainSlider, makeupGainLabel, "makeup", TRANS ("Makeup Gain"), { 0.0, 60.0 }, 1.0, 0.75, TRANS (" dB"), 0.0, this);

    autoMakeupButton.setButtonText (TRANS ("Auto"));
    autoMakeupButton.setClickingTogglesState (true);
    // The button does not own this look-and-feel, so the destructor detaches it.
    autoMakeupButton.setLookAndFeel (&smallLookAndFeel);
    autoMakeupButton.addListener (this);
    addAndMakeVisible (autoMakeupButton);

    titleLabel.setText (TRANS ("Compressor"), juce::dontSendNotification);
    // The enable button carries the same title for screen readers, so the label is hidden from
    // them to avoid a second "Compressor".
    titleLabel.setAccessible (false);
    enableButton.setTitle (TRANS ("Compressor"));
    enableButton.addListener (this);

    // A column per knob (label over knob; the makeup knob has the "Auto" button under it).
    buildKnobColumn (thresholdBox, thresholdLabel, thresholdSlider, 62);
    buildKnobColumn (ratioBox, ratioLabel, ratioSlider, 62);
    buildKnobColumn (attackBox, attackLabel, attackSlider, 62);
    buildKnobColumn (releaseBox, releaseLabel, releaseSlider, 62);
    buildKnobColumn (makeupGainBox, makeupGainLabel, makeupGainSlider, 40);
    // The makeup knob's 40 plus this button's 22 equals the 62 of the other knobs, which keeps the
    // columns equally tall.
    makeupGainBox.items.add (minItem (autoMakeupButton, 54, 22));

    knobBox.flexDirection = juce::FlexBox::Direction::row;
    knobBox.items.add (minItem (6, 5));
    // Five columns of 54 and two spacers of 6 need 282 of the 286 minimum width; equal flex shares
    // out any extra. The flex items point to these boxes, which therefore have to be members.
    for (auto* column : { &thresholdBox, &ratioBox, &attackBox, &releaseBox, &makeupGainBox })
        knobBox.items.add (minItem (*column, 54, 80).withFlex (1));
    knobBox.items.add (minItem (6, 5));

    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (minItem (6, 2));
    mainBox.items.add (minItem (knobBox, 100, 80).withFlex (1));
    mainBox.items.add (minItem (6, 2));

    buildKnobTitleBox (titleBox);

    minBounds.setSize (286, 82);
    minHeaderBounds.setSize (286, 40);

    // Runs last, so the controls start from the values in compParams.
    updateParams (compParams);
}

CompressorView::~CompressorView()
{
    autoMakeupButton.setLookAndFeel (nullptr);
}

void CompressorView::resized()
{
    mainBox.performLayout (getLocalBounds());
}

void CompressorView::addListener (Listener* listener)
{
    // Only the pointer is stored, so a listener must be removed before it is destroyed.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void CompressorView::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

bool CompressorView::notifyListeners()
{
    return callListenersLastFirst (*this, listeners, [this] (Listener& l) { l.compressorParamsChanged (this, compParams); });
}

// Setting the knob silently keeps this from re-entering sliderValueChanged and notifying again.
void CompressorView::showAutoMakeup()
{
    // The listener may have written the makeup gain it computes into the set.
    if (compParams.automakeupGain)
        makeupGainSlider.setValue (compParams.makeupGainDb, juce::dontSendNotification);
}

void CompressorView::sliderValueChanged (juce::Slider* slider)
{
    const auto value = (float) slider->getValue();
    if (slider == &thresholdSlider)
        compParams.thresholdDb = value;
    else if (slider == &ratioSlider)
        compParams.ratio = value;
    else if (slider == &attackSlider)
        compParams.attackMs = value;
    else if (slider == &releaseSlider)
        compParams.releaseMs = value;
    else if (slider == &makeupGainSlider)
        compParams.makeupGainDb = value;
    else
        return;

    if (notifyListeners())
        showAutoMakeup();
}

void CompressorView::buttonClicked (juce::Button* button)
{
    if (button == &enableButton)
    {
        compParams.enabled = enableButton.getToggleState();
        headerComponent.repaint();
    }
    else if (button == &autoMakeupButton)
    {
        // The button has already flipped itself when this runs, so this is the new state.
        compParams.automakeupGain = autoMakeupButton.getToggleState();
    }

    if (! notifyListeners())
        return;
    showAutoMakeup();
    // Read after the listeners ran, since they may have changed the flag. On switching automatic
    // makeup off, the knob keeps its last gain and becomes editable again.
    makeupGainSlider.setEnabled (! compParams.automakeupGain);
}

void CompressorView::updateParams (const TeskAudio::CompressorParams& params)
{
    // The set is stored before the controls change, and none of them sends a notification that
    // would write back into it.
    compParams = params;
    thresholdSlider.setValue (compParams.thresholdDb, juce::dontSendNotification);
    ratioSlider.setValue (compParams.ratio, juce::dontSendNotification);
    attackSlider.setValue (compParams.attackMs, juce::dontSendNotification);
    releaseSlider.setValue (compParams.releaseMs, juce::dontSendNotification);
    makeupGainSlider.setValue (compParams.makeupGainDb, juce::dontSendNotification);
    autoMakeupButton.setToggleState (compParams.automakeupGain, juce::dontSendNotification);
    enableButton.setToggleState (compParams.enabled, juce::dontSendNotification);
    makeupGainSlider.setEnabled (! compParams.automakeupGain);
    enableButton.setAlpha (compParams.enabled ? 1.0f : 0.5f);
    headerComponent.repaint();
}
