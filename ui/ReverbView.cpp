// ReverbView: knobs, attachments and layout of the input-reverb editor.
#include "ReverbView.h"

// Binds four knobs to engine parameters and lays them out through nested flex boxes. The
// constructor gives each knob its attachment, then builds one label-over-knob column per knob,
// puts the columns in a row and the row in mainBox. After that the attachments carry the values,
// and resized only has to lay out mainBox, which passes sizes down to the inner boxes.
ReverbView::ReverbView (VelorinAudioProcessor& p, bool /*inputReverb: the only use*/) : processor (p)
{
    sizeAttachment = attachKnob (sizeKnob, sizeLabel, "revsize", TRANS ("Size"),
                                 VelorinAudioProcessor::paramInputReverbSize);
    levelAttachment = attachKnob (levelKnob, levelLabel, "revlevel", TRANS ("Level"),
                                  VelorinAudioProcessor::paramInputReverbLevel);
    dampingAttachment = attachKnob (dampingKnob, dampingLabel, "revdamp", TRANS ("Damping"),
                                    VelorinAudioProcessor::paramInputReverbDamping);
    preDelayAttachment = attachKnob (preDelayKnob, preDelayLabel, "revpredel", TRANS ("Pre-Delay"),
                                     VelorinAudioProcessor::paramInputReverbPreDelay);

    titleLabel.setText (TRANS ("Input Reverb"), juce::dontSendNotification);
    enableButton.setTitle (TRANS ("Input Reverb"));
    // The input reverb has no switch here; both keep their places in the title row.
    enableButton.setVisible (false);
    dragButton.setVisible (false);

    addAndMakeVisible (levelKnob);
    addAndMakeVisible (levelLabel);
    addAndMakeVisible (sizeKnob);
    addAndMakeVisible (sizeLabel);
    addAndMakeVisible (dampingKnob);
    addAndMakeVisible (dampingLabel);
    addAndMakeVisible (preDelayKnob);
    addAndMakeVisible (preDelayLabel);

    // titleBox is not an item of mainBox, so resized leaves the title row alone.
    buildKnobTitleBox (titleBox);

    // The label keeps its 18 pixels and the knob takes the rest: a cell 80 high leaves 62 for the
    // knob.
    auto fillCell = [] (juce::FlexBox& cell, juce::Label& label, juce::Slider& knob) {
        cell.flexDirection = juce::FlexBox::Direction::column;
        cell.items.add (minItem (label, 54, 18));
        cell.items.add (minItem (knob, 54, 32).withFlex (1));
    };
    fillCell (preDelayBox, preDelayLabel, preDelayKnob);
    fillCell (levelBox, levelLabel, levelKnob);
    fillCell (sizeBox, sizeLabel, sizeKnob);
    fillCell (dampingBox, dampingLabel, dampingKnob);

    knobBox.flexDirection = juce::FlexBox::Direction::row;
    knobBox.items.add (minItem (5, 5));
    for (auto* cell : { &preDelayBox, &levelBox, &sizeBox, &dampingBox })
        knobBox.items.add (minItem (*cell, 54, 32).withFlex (1));
    knobBox.items.add (minItem (5, 5));

    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (minItem (knobBox, 100, 80).withFlex (1));
    mainBox.items.add (minItem (6, 2));

    // Follows from the items above: four cells of 54 and two spacers of 5 need 226 of the 232
    // pixels, and the row's 80 plus the spacer's 2 make 82. Change them together.
    minBounds.setSize (232, 82);
    minHeaderBounds.setSize (286, 40);
}

ReverbView::~ReverbView() = default;

std::unique_ptr<ReverbView::Attachment> ReverbView::attachKnob (juce::Slider& knob, juce::Label& label,
                                                                const char* name, const juce::String& text,
                                                                const juce::String& parameterID)
{
    knob.setName (name);
    knob.setTitle (text);
    configKnobSlider (knob);
    knob.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 18);
    knob.setTextBoxIsEditable (true);
    // Wheel movement over a knob goes on to the parent instead of changing the reverb.
    knob.setScrollWheelEnabled (false);
    knob.setSliderSnapsToMousePosition (false);

    label.setText (text, juce::dontSendNotification);
    configLabel (label, false);
    // The knob's title already carries this text, so a screen reader would otherwise meet it
    // twice.
    label.setAccessible (false);

    // The parameter supplies range, skew, reset value and the value texts.
    return std::make_unique<Attachment> (processor.getValueTreeState(), parameterID, knob);
}

void ReverbView::resized()
{
    mainBox.performLayout (getLocalBounds());
}
