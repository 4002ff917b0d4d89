#include "WidgetGallery.h"

#include <BinaryData.h>

namespace
{
std::unique_ptr<juce::Drawable> icon (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

const char* shapeName (int shape)
{
    static const char* names[] = { "Normal", "QBR", "QBL", "QTR", "QTL", "BowlR", "BowlL",
                                   "DomeR", "DomeL", "RoundR", "RoundL", "Bowl", "Dome" };
    return names[shape];
}

void shape (TeskTextButton& b, int s)
{
    b.setButtonShape (s);
    b.resized();
}
} // namespace

WidgetGallery::WidgetGallery()
{
    for (int s = TeskTextButton::Normal; s <= TeskTextButton::Dome; ++s)
    {
        auto b = std::make_unique<TeskTextButton> (shapeName (s));
        b->setButtonShape (s);
        addAndMakeVisible (*b);
        shapes.push_back (std::move (b));
    }

    shape (domeLeft, TeskTextButton::HalfDomeLeft);
    shape (domeRight, TeskTextButton::HalfDomeRight);
    shape (bowlLeft, TeskTextButton::HalfBowlLeft);
    shape (bowlRight, TeskTextButton::HalfBowlRight);
    shape (quarterTopLeft, TeskTextButton::QuarterTopLeft);
    shape (quarterTopRight, TeskTextButton::QuarterTopRight);
    shape (quarterBottomLeft, TeskTextButton::QuarterBottomLeft);
    shape (quarterBottomRight, TeskTextButton::QuarterBottomRight);
    quarterBottomRight.onClick = [this] { ++quarterClicks; };
    addAndMakeVisible (beneathQuarter);
    for (auto* b : { &domeLeft, &domeRight, &bowlLeft, &bowlRight, &quarterTopLeft, &quarterTopRight,
                     &quarterBottomLeft, &quarterBottomRight })
        addAndMakeVisible (*b);

    toggledButton.setClickingTogglesState (true);
    toggledButton.setToggleState (true, juce::dontSendNotification);
    disabledButton.setEnabled (false);
    connectedLeft.setConnectedEdges (juce::Button::ConnectedOnRight);
    connectedRight.setConnectedEdges (juce::Button::ConnectedOnLeft);
    for (auto* b : { &plainButton, &toggledButton, &disabledButton, &connectedLeft, &connectedRight })
        addAndMakeVisible (*b);

    toggleOn.setToggleState (true, juce::dontSendNotification);
    toggleDisabled.setEnabled (false);
    for (auto* b : { &toggleOff, &toggleOn, &toggleDisabled })
        addAndMakeVisible (*b);

    struct Style { TeskDrawableButton::Style style; const char* text; };
    for (const auto& st : { Style { TeskDrawableButton::ImageAboveTextLabel, "Above" },
                            Style { TeskDrawableButton::ImageOnButtonBackground, "Background" },
                            Style { TeskDrawableButton::ImageBelowTextLabel, "Below" },
                            Style { TeskDrawableButton::ImageLeftOfTextLabel, "Left" },
                            Style { TeskDrawableButton::ImageRightOfTextLabel, "Right" },
                            Style { TeskDrawableButton::ImageFitted, "Fitted" } })
    {
        auto b = std::make_unique<TeskDrawableButton> (st.text, st.style);
        auto image = icon (BinaryData::mic_svg, BinaryData::mic_svgSize);
        b->setImages (image.get());
        b->setButtonText (st.text);
        addAndMakeVisible (*b);
        drawables.push_back (std::move (b));
    }
    drawables.back()->setBackgroundImage (icon (BinaryData::dots_svg, BinaryData::dots_svgSize));
    drawables.back()->setBackgroundImagePlacement (juce::RectanglePlacement::centred);
    overlayButton = drawables.front().get();

    std::vector<std::unique_ptr<juce::Drawable>> images;
    images.push_back (icon (BinaryData::mic_disabled_svg, BinaryData::mic_disabled_svgSize));
    images.push_back (icon (BinaryData::mic_svg, BinaryData::mic_svgSize));
    twoState = std::make_unique<TeskMultiStateDrawableButton> ("twostate", std::move (images),
                                                               juce::StringArray { "Off", "On" });
    twoState->setState (1);
    twoState->onClick = [this] { twoStateSeen.push_back (twoState->getState()); };
    addAndMakeVisible (*twoState);

    editableLabel.setEditable (false, true);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff262626));
    editableLabel.setColour (juce::Label::outlineColourId, juce::Colour (0x804c4c4c));
    addAndMakeVisible (label);
    addAndMakeVisible (editableLabel);

    for (auto* s : { &horizontal, &vertical, &barFromCentre, &barNoFill, &rotary, &rotaryFromCentre, &twoValue, &threeValue })
    {
        s->setRange (-1.0, 1.0);
        s->setValue (0.4, juce::dontSendNotification);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*s);
    }
    horizontal.setSliderStyle (juce::Slider::LinearHorizontal);
    horizontal.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 20);
    vertical.setSliderStyle (juce::Slider::LinearVertical);
    barFromCentre.setSliderStyle (juce::Slider::LinearBar);
    barFromCentre.getProperties().set ("fromCentre", true);
    barNoFill.setSliderStyle (juce::Slider::LinearBar);
    barNoFill.getProperties().set ("noFill", true);
    rotary.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    rotaryFromCentre.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    rotaryFromCentre.getProperties().set ("fromCentre", true);
    twoValue.setSliderStyle (juce::Slider::TwoValueHorizontal);
    twoValue.setMinAndMaxValues (-0.5, 0.5, juce::dontSendNotification);
    threeValue.setSliderStyle (juce::Slider::ThreeValueHorizontal);
    threeValue.setMinAndMaxValues (-0.6, 0.7, juce::dontSendNotification);

    for (const auto* name : { "FIRST", "SECOND", "THIRD" })
        tabs.addTab (name, juce::Colour (0xff1a1a1a), new juce::Component(), true);
    tabs.setTabBarDepth (32);
    addAndMakeVisible (tabs);

    caption ("Shapes", { 10, 6, 300, 18 });
    caption ("Figures (halves, quarters) and text buttons", { 10, 76, 500, 18 });
    caption ("Toggles", { 10, 186, 300, 18 });
    caption ("Image buttons: above, background, below, left, right, fitted on a background; two states",
             { 10, 246, 900, 18 });
    caption ("Labels", { 10, 356, 300, 18 });
    caption ("Sliders: linear, vertical, bar from centre, bar without fill, rotary, rotary from centre, two and three values",
             { 10, 416, 940, 18 });
    caption ("Tabs", { 10, 596, 300, 18 });
    setSize (960, 720);
}

WidgetGallery::~WidgetGallery() = default;

void WidgetGallery::caption (const juce::String& text, juce::Rectangle<int> area)
{
    auto l = std::make_unique<juce::Label> (text, text);
    l->setBounds (area);
    addAndMakeVisible (*l);
    captions.push_back (std::move (l));
}

void WidgetGallery::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void WidgetGallery::resized()
{
    for (size_t i = 0; i < shapes.size(); ++i)
        shapes[i]->setBounds (10 + (int) i * 72, 28, 64, 36);

    domeLeft.setBounds (10, 100, 60, 30);
    domeRight.setBounds (70, 100, 60, 30);
    bowlLeft.setBounds (150, 100, 60, 30);
    bowlRight.setBounds (210, 100, 60, 30);
    quarterTopLeft.setBounds (300, 96, 40, 40);
    quarterTopRight.setBounds (340, 96, 40, 40);
    quarterBottomLeft.setBounds (300, 136, 40, 40);
    quarterBottomRight.setBounds (340, 136, 40, 40);
    beneathQuarter.setBounds (quarterBottomRight.getBounds());

    plainButton.setBounds (420, 100, 100, 30);
    toggledButton.setBounds (530, 100, 100, 30);
    disabledButton.setBounds (640, 100, 100, 30);
    connectedLeft.setBounds (760, 100, 80, 30);
    connectedRight.setBounds (840, 100, 80, 30);

    toggleOff.setBounds (10, 208, 150, 24);
    toggleOn.setBounds (170, 208, 150, 24);
    toggleDisabled.setBounds (330, 208, 170, 24);

    for (size_t i = 0; i < drawables.size(); ++i)
        drawables[i]->setBounds (10 + (int) i * 120, 268, 110, 70);
    twoState->setBounds (740, 268, 80, 70);

    label.setBounds (10, 378, 150, 24);
    editableLabel.setBounds (170, 378, 200, 24);

    horizontal.setBounds (10, 440, 250, 40);
    vertical.setBounds (270, 440, 40, 150);
    barFromCentre.setBounds (320, 440, 200, 24);
    barNoFill.setBounds (320, 472, 200, 24);
    rotary.setBounds (530, 440, 80, 80);
    rotaryFromCentre.setBounds (620, 440, 80, 80);
    twoValue.setBounds (710, 440, 240, 40);
    threeValue.setBounds (710, 490, 240, 40);

    tabs.setBounds (10, 616, 780, 96);
}
