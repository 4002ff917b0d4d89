/*
 * Provides the common frame of an effect panel: a header strip with power toggle, title and grip,
 * a rounded content background, and helpers that style and lay out knobs and level sliders. The
 * header is handed out through getHeaderComponent and is not made a child of the view here. Its
 * mouse releases come back to the view's mouseUp, which filters them and tells the header
 * listeners, while the toggle state of the power button picks the strip's colour at paint time.
 * The header's flex box stays empty until buildKnobTitleBox fills it, so that call has to come
 * before the header's layout can place anything.
 */
#include "EffectsBaseView.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
const juce::Colour transparent = juce::Colours::transparentBlack;
const juce::Colour popupValueText { 0xf0eeeeee };

// The caller owns the drawable; data that cannot be parsed as an image gives null.
std::unique_ptr<juce::Drawable> resourceDrawable (const void* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}
} // namespace

//==============================================================================
EffectsBaseView::HeaderComponent::HeaderComponent (EffectsBaseView& ownerIn) : owner (ownerIn) {}

EffectsBaseView::HeaderComponent::~HeaderComponent() = default;

void EffectsBaseView::HeaderComponent::mouseEnter (const juce::MouseEvent&)
{
    // Moving onto the power button counts as leaving the strip, so the brighter colour goes off
    // there; the title and grip let the pointer through and keep it on.
    hovering = true;
    repaint();
}

void EffectsBaseView::HeaderComponent::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void EffectsBaseView::HeaderComponent::paint (juce::Graphics& g)
{
    auto colour = owner.enableButton.getToggleState() ? onColour : offColour;
    if (hovering)
        colour = colour.withMultipliedBrightness (1.3f);
    g.setColour (colour);
    // The strip starts 2 pixels down, and the clamp keeps the height from going negative while the
    // component is still smaller than that.
    g.fillRoundedRectangle (0.0f, 2.0f, (float) getWidth(), (float) std::max (0, getHeight() - 2), 6.0f);
}

void EffectsBaseView::HeaderComponent::resized()
{
    // Two pixels are left free above and below: a header 36 high gives its items 32, the minimum
    // height buildKnobTitleBox asks for.
    headerBox.performLayout (juce::Rectangle<int> (0, 2, getWidth(), std::max (0, getHeight() - 4)));
}

//==============================================================================
EffectsBaseView::EffectsBaseView()
{
    knobLookAndFeel.textJustification = juce::Justification::centred;
    knobLookAndFeel.textBoxJustification = juce::Justification::centred;
    smallLookAndFeel.textJustification = juce::Justification::centred;
    smallLookAndFeel.textBoxJustification = juce::Justification::centred;

    {
        auto power = resourceDrawable (BinaryData::power_svg, BinaryData::power_svgSize);
        auto powerOn = resourceDrawable (BinaryData::power_sel_svg, BinaryData::power_sel_svgSize);
        enableButton.setImages (power.get(), nullptr, nullptr, nullptr, powerOn.get());   // copied
    }
    enableButton.setClickingTogglesState (true);
    for (auto id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId,
                     (int) juce::DrawableButton::backgroundColourId, (int) juce::DrawableButton::backgroundOnColourId })
        enableButton.setColour (id, transparent);

    {
        auto grip = resourceDrawable (BinaryData::move_updown_svg, BinaryData::move_updown_svgSize);
        dragButton.setImages (grip.get());
    }
    // The title and the grip are only signs: a click on either reaches the header strip
    // underneath, so the whole header, its name included, opens and switches the effect.
    titleLabel.setInterceptsMouseClicks (false, false);
    dragButton.setInterceptsMouseClicks (false, false);
    dragButton.setAlpha (0.3f);
    dragButton.setAccessible (false);

    headerComponent.addAndMakeVisible (enableButton);
    headerComponent.addAndMakeVisible (titleLabel);
    headerComponent.addAndMakeVisible (dragButton);

    // Passing true also delivers events from the header's children, which is why mouseUp compares
    // the event's component with the header itself.
    headerComponent.addMouseListener (this, true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
}

EffectsBaseView::~EffectsBaseView()
{
    // The header is a member and outlives this destructor body, so it must not keep a pointer to
    // the view.
    headerComponent.removeMouseListener (this);
}

void EffectsBaseView::mouseUp (const juce::MouseEvent& e)
{
    // A release on the power toggle or the content is not a header click (the title and the
    // grip let the pointer through to the strip); nor is a drag, which the concertina panel uses
    // to resize its panels.
    // (Movement only: a long press without moving is still a click.)
    if (e.eventComponent != &headerComponent || e.source.hasMovedSignificantlySincePressed())
        return;
    callListenersLastFirst (*this, headerListeners, [this] (HeaderListener& l) { l.effectsHeaderClicked (this); });
}

void EffectsBaseView::paint (juce::Graphics& g)
{
    juce::Path background;
    // Only the two bottom corners are rounded; the top edge stays square.
    background.addRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) std::max (0, getHeight() - 1),
                                    8.0f, 8.0f, false, false, true, true);
    g.setColour (bgColour);
    g.fillPath (background);
}

juce::Component* EffectsBaseView::getHeaderComponent()
{
    return &headerComponent;
}

juce::Rectangle<int> EffectsBaseView::getMinimumContentBounds() const
{
    return minBounds;
}

juce::Rectangle<int> EffectsBaseView::getMinimumHeaderBounds() const
{
    return minHeaderBounds;
}

// A null or repeated listener is ignored. As a listener is held at most once, a single
// removeHeaderListener call unregisters it completely. The list doesn't own its listeners, so each
// must be removed before it is destroyed.
void EffectsBaseView::addHeaderListener (HeaderListener* listener)
{
    if (listener != nullptr)
        headerListeners.addIfNotAlreadyThere (listener);
}

void EffectsBaseView::removeHeaderListener (HeaderListener* listener)
{
    headerListeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void EffectsBaseView::configLabel (juce::Label& label, bool bright)
{
    label.setFont (juce::Font (bright ? 13.0f : 12.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (bright ? 0xffeeeeee : 0xc0eeeeee));
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (0.5f);
}

void EffectsBaseView::configKnobSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 60, 14);
    // A drag of 128 pixels covers the full range.
    slider.setMouseDragSensitivity (128);
    slider.setScrollWheelEnabled (false);
    slider.setSliderSnapsToMousePosition (false);
    slider.setWantsKeyboardFocus (true);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    slider.setColour (juce::Slider::textBoxOutlineColourId, transparent);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0x77eeeeee));
    slider.setColour (juce::TooltipWindow::textColourId, popupValueText);   // the popup value display reads it
    // The slider only refers to this look-and-feel, so knobLookAndFeel has to outlive its use by
    // the slider.
    slider.setLookAndFeel (&knobLookAndFeel);
}

void EffectsBaseView::configLevelSlider (juce::Slider& slider, const juce::String& textPrefix)
{
    slider.setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    slider.setColour (juce::Slider::textBoxOutlineColourId, transparent);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0x90eeeeee));
    slider.setColour (juce::TooltipWindow::textColourId, popupValueText);
    slider.setWantsKeyboardFocus (true);
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 100, 12);
    // The value is a linear gain, not decibels; a step of 0 makes it continuous.
    slider.setRange (0.0, 1.0, 0.0);
    // A skew of 0.5 squares the slider's position: halfway gives 0.5 * 0.5 = 0.25, about -12 dB,
    // so the quieter gains get more of the travel.
    slider.setSkewFactor (0.5);
    slider.setMouseDragSensitivity (90);
    slider.setDoubleClickReturnValue (true, 1.0);   // Alt-click too
    slider.setScrollWheelEnabled (false);
    slider.setSliderSnapsToMousePosition (false);
    // Both functions copy the prefix, because the slider calls them long after textPrefix has gone
    // out of scope.
    slider.textFromValueFunction = [textPrefix] (double value) { return levelToText ((float) value, textPrefix); };
    slider.valueFromTextFunction = [textPrefix] (const juce::String& text) { return (double) textToLevel (text, textPrefix); };
    // The text box is refreshed by hand since replacing the text functions does not redraw the
    // value it already shows.
    slider.updateText();
}

juce::String EffectsBaseView::levelToText (float value, const juce::String& textPrefix)
{
    // Zero and negative gains skip the logarithm and land on the -100 dB floor. A gain of 0.5
    // gives about -6.02 dB, then 60 tenths, shown as "-6.0 dB" after the prefix; 1.0 gives "+0.0
    // dB".
    const float db = value > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (value)) : -100.0f;
    if (! (db > -100.0f))   // also a value that is not a number
        return textPrefix + TRANS ("-INF") + TRANS (" dB");
    // One decimal, rounded half away from zero, written by hand so no formatting rounds again.
    const auto tenths = (long) std::lround (std::fabs (db) * 10.0f);
    return textPrefix + (db >= 0.0f ? "+" : "-") + juce::String (tenths / 10) + "." + juce::String (tenths % 10)
           + TRANS (" dB");
}

// Reverses levelToText and also accepts what a user types without prefix or unit, so "-6" and
// "-6.0 dB" give the same gain.
float EffectsBaseView::textToLevel (const juce::String& text, const juce::String& textPrefix)
{
    auto number = text.trimStart();
    // The prefix is compared without its leading spaces because the text has just lost its own; a
    // prefix of spaces alone is skipped.
    if (textPrefix.trim().isNotEmpty() && number.startsWith (textPrefix.trimStart()))
        number = number.substring (textPrefix.trimStart().length()).trimStart();
    if (number.startsWithIgnoreCase (TRANS ("-INF")))   // the text shown at -100 dB, in any language
        return 0.0f;
    // Parsing stops after the number, so the unit needs no removal. Text with no number reads as 0
    // dB, a gain of 1.
    const float db = number.getFloatValue();
    if (! (db > -100.0f))
        return 0.0f;
    // Multiplying by 0.05 divides by 20: -6 dB becomes 10 to the power -0.3, about 0.501. Figures
    // above 0 dB give more than 1, which the level slider's own range then limits.
    return std::pow (10.0f, db * 0.05f);
}

//==============================================================================
juce::FlexItem EffectsBaseView::minItem (int minWidth, int minHeight)
{
    // An item with neither component nor box is a plain spacer.
    return juce::FlexItem().withMinWidth ((float) minWidth).withMinHeight ((float) minHeight);
}

juce::FlexItem EffectsBaseView::minItem (juce::Component& component, int minWidth, int minHeight)
{
    return juce::FlexItem (component).withMinWidth ((float) minWidth).withMinHeight ((float) minHeight);
}

juce::FlexItem EffectsBaseView::minItem (juce::FlexBox& box, int minWidth, int minHeight)
{
    // The item keeps a pointer to the box rather than a copy, so the nested box must stay alive
    // for as long as the outer one is laid out.
    return juce::FlexItem (box).withMinWidth ((float) minWidth).withMinHeight ((float) minHeight);
}

void EffectsBaseView::setupKnob (juce::Slider& knob, juce::Label& label, const juce::String& componentName,
                                 const juce::String& translatedLabel, juce::Range<double> range, double step,
                                 double skew, const juce::String& suffix, double doubleClickValue,
                                 juce::Slider::Listener* listener)
{
    knob.setName (componentName);
    knob.setTitle (translatedLabel);
    knob.setRange (range, step);
    knob.setSkewFactor (skew);
    knob.setTextValueSuffix (suffix);
    knob.setDoubleClickReturnValue (true, doubleClickValue);   // Alt-click too
    configKnobSlider (knob);
    // The listener joins after range, skew and style are set, so it is not yet registered while
    // those calls run.
    knob.addListener (listener);

    label.setText (translatedLabel, juce::dontSendNotification);
    // The knob already carries the same text as its title, so a screen reader would otherwise meet
    // the name twice.
    label.setAccessible (false);
    configLabel (label, false);

    addAndMakeVisible (knob);
    addAndMakeVisible (label);
}

// Items are appended without clearing, so each column should be built once from an empty box. The
// knob takes the spare height: a column 90 high leaves it 72 below the 18 of the label.
void EffectsBaseView::buildKnobColumn (juce::FlexBox& column, juce::Label& label, juce::Slider& knob, int knobHeight)
{
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (minItem (label, 54, 18));
    column.items.add (minItem (knob, 54, knobHeight).withFlex (1));
}

void EffectsBaseView::buildKnobTitleBox (juce::FlexBox& titleBox)
{
    // Clearing both boxes first lets the header be rebuilt without doubling its items.
    titleBox.items.clear();
    titleBox.flexDirection = juce::FlexBox::Direction::row;
    titleBox.items.add (minItem (enableButton, 44, 32));
    titleBox.items.add (minItem (2, 5));
    // The title takes most of the spare width but stops at 120; the last spacer grows at a tenth
    // of its rate.
    titleBox.items.add (minItem (titleLabel, 100, 32).withFlex (1).withMaxWidth (120));
    titleBox.items.add (minItem (dragButton, 24, 32));
    titleBox.items.add (minItem (2, 5).withFlex (0.1f));

    headerComponent.headerBox.items.clear();
    headerComponent.headerBox.flexDirection = juce::FlexBox::Direction::column;
    // The header refers to titleBox from here on, so the caller must keep it alive. Nothing is
    // positioned yet: the new items are placed at the header's next resized().
    headerComponent.headerBox.items.add (minItem (titleBox, 150, 32).withFlex (1));
}
