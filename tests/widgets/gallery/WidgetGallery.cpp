/*
 * Fills one fixed-size page with sample controls, each preset to a state worth seeing, and keeps
 * small logs and counters of what clicks do to them. The constructor configures the controls, adds
 * them as children and sizes the page last, which makes resized() place them at absolute
 * coordinates. Some controls carry a look-and-feel of their own, which the destructor detaches.
 * Grid events go to PadLighter, which logs them and writes the pad values back into the grid.
 */
#include "WidgetGallery.h"

#include <BinaryData.h>

namespace
{
// Parses embedded image bytes into a new drawable that the caller owns. The result is null when
// the data cannot be read as an image.
std::unique_ptr<juce::Drawable> icon (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// Indexes the array directly, so shape must lie in 0 to 12, and the names must keep the order of
// the button's shape constants from Normal to Dome.
const char* shapeName (int shape)
{
    static const char* names[] = { "Normal", "QBR", "QBL", "QTR", "QTL", "BowlR", "BowlL",
                                   "DomeR", "DomeL", "RoundR", "RoundL", "Bowl", "Dome" };
    return names[shape];
}

// Calls resized() by hand because a new shape leaves the bounds as they are, so no layout pass
// would follow from it.
void shape (TeskTextButton& b, int s)
{
    b.setButtonShape (s);
    b.resized();
}
} // namespace

WidgetGallery::WidgetGallery()
{
    // Creates the buttons in the order of the constants; resized() places them by their index in
    // the vector, so this order is also the order on the page.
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
    // Counts the clicks the quarter button takes itself; those that pass through its corner show
    // up in beneathQuarter.clicks instead.
    quarterBottomRight.onClick = [this] { ++quarterClicks; };
    // Added before the quarter buttons so that it lies behind them: later children are in front
    // and are asked first whether a click hits them.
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
    // The order matters below: front() has to be the "Above" button and back() the "Fitted" one,
    // and resized() lays them out from left to right by index.
    for (const auto& st : { Style { TeskDrawableButton::ImageAboveTextLabel, "Above" },
                            Style { TeskDrawableButton::ImageOnButtonBackground, "Background" },
                            Style { TeskDrawableButton::ImageBelowTextLabel, "Below" },
                            Style { TeskDrawableButton::ImageLeftOfTextLabel, "Left" },
                            Style { TeskDrawableButton::ImageRightOfTextLabel, "Right" },
                            Style { TeskDrawableButton::ImageFitted, "Fitted" } })
    {
        auto b = std::make_unique<TeskDrawableButton> (st.text, st.style);
        auto image = icon (BinaryData::mic_svg, BinaryData::mic_svgSize);
        // The button is only lent the drawable, which is destroyed at the end of this pass.
        b->setImages (image.get());
        b->setButtonText (st.text);
        addAndMakeVisible (*b);
        drawables.push_back (std::move (b));
    }
    drawables.back()->setBackgroundImage (icon (BinaryData::dots_svg, BinaryData::dots_svgSize));
    drawables.back()->setBackgroundImagePlacement (juce::RectanglePlacement::centred);
    // This plain pointer stays good while the vector lives, since the vector holds pointers and
    // its growth never moves the button itself.
    overlayButton = drawables.front().get();

    // The position in the list is the state number: 0 is the disabled microphone with "Off", 1 the
    // plain one with "On".
    std::vector<std::unique_ptr<juce::Drawable>> images;
    images.push_back (icon (BinaryData::mic_disabled_svg, BinaryData::mic_disabled_svgSize));
    images.push_back (icon (BinaryData::mic_svg, BinaryData::mic_svgSize));
    twoState = std::make_unique<TeskMultiStateDrawableButton> ("twostate", std::move (images),
                                                               juce::StringArray { "Off", "On" });
    // Set before onClick is assigned, so the starting state never enters twoStateSeen.
    twoState->setState (1);
    twoState->onClick = [this] { twoStateSeen.push_back (twoState->getState()); };
    addAndMakeVisible (*twoState);

    // A single click does nothing; a double click opens the editor.
    editableLabel.setEditable (false, true);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff262626));
    editableLabel.setColour (juce::Label::outlineColourId, juce::Colour (0x804c4c4c));
    addAndMakeVisible (label);
    addAndMakeVisible (editableLabel);

    // Shared setup, with the range first because a value is clamped to the range in force. 0.4 in
    // -1 to 1 lies at (0.4 + 1) / 2 = 70% of the travel, so a bar drawn from the centre differs
    // visibly from one drawn from the end.
    for (auto* s : { &horizontal, &vertical, &barFromCentre, &barNoFill, &rotary, &rotaryFromCentre, &twoValue, &threeValue })
    {
        s->setRange (-1.0, 1.0);
        s->setValue (0.4, juce::dontSendNotification);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*s);
    }
    horizontal.setSliderStyle (juce::Slider::LinearHorizontal);
    // Has to follow the loop above, which took the text box away from each slider.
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
    // The style comes first, since a slider accepts a minimum and maximum value only in a two- or
    // three-value style.
    twoValue.setMinAndMaxValues (-0.5, 0.5, juce::dontSendNotification);
    threeValue.setSliderStyle (juce::Slider::ThreeValueHorizontal);
    // The outer values enclose the 0.4 set in the loop, so the middle thumb stands between the
    // other two.
    threeValue.setMinAndMaxValues (-0.6, 0.7, juce::dontSendNotification);

    // The final true hands each empty page to the tab component, which deletes it.
    for (const auto* name : { "FIRST", "SECOND", "THIRD" })
        tabs.addTab (name, juce::Colour (0xff1a1a1a), new juce::Component(), true);
    tabs.setTabBarDepth (32);
    addAndMakeVisible (tabs);

    bigTextButton.setLookAndFeel (&bigTextLook);
    bigTextToggle.setLookAndFeel (&bigTextLook);
    bigTextToggle.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (bigTextButton);
    addAndMakeVisible (bigTextToggle);
    // -0.5 puts the thumb a quarter of the way along, clearly off centre, and a double click
    // brings it back to 0. The value popup becomes a child of this page rather than a window of
    // its own.
    for (auto* s : { &panHorizontal, &panCentred, &panBar, &panVertical })
    {
        s->setRange (-1.0, 1.0);
        s->setValue (-0.5, juce::dontSendNotification);
        s->setDoubleClickReturnValue (true, 0.0);
        s->setNumDecimalPlacesToDisplay (2);
        s->setPopupDisplayEnabled (true, true, this);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        s->setLookAndFeel (&panLook);
        addAndMakeVisible (*s);
    }
    panHorizontal.setSliderStyle (juce::Slider::LinearHorizontal);
    panHorizontal.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 20);
    panCentred.setSliderStyle (juce::Slider::LinearHorizontal);
    panCentred.getProperties().set ("fromCentre", true);
    panBar.setSliderStyle (juce::Slider::LinearBar);
    panBar.getProperties().set ("fromCentre", true);
    panBar.getProperties().set ("noFill", true);
    panVertical.setSliderStyle (juce::Slider::LinearVertical);
    panVertical.getProperties().set ("fromCentre", true);
    dashedButton.setLookAndFeel (&dashedLook);
    dashedJoined.setLookAndFeel (&dashedLook);
    dashedJoined.setConnectedEdges (juce::Button::ConnectedOnLeft);
    addAndMakeVisible (dashedButton);
    addAndMakeVisible (dashedJoined);

    choiceButton.setTitle ("Trip");
    choiceButton.addItem ("One-way", 1);
    choiceButton.addItem ("Round-trip", 2);
    choiceButton.addItem ("Multi-city", 3, true);
    // The index counts from 0 while the ids given above start at 1, so index 1 shows "Round-trip",
    // whose id is 2.
    choiceButton.setSelectedItemIndex (1);
    addAndMakeVisible (choiceButton);

    // Two segments of four make the eight items of itemCount; change these numbers together. The
    // grid and its delegate point at each other before the first refresh.
    beatGrid.setSegmentCount (2);
    beatGrid.setSegmentSize (0, 4);
    beatGrid.setSegmentSize (1, 4);
    beatGrid.itemCount = 8;
    padLighter.grid = &beatGrid;
    beatGrid.delegate = &padLighter;
    beatGrid.refreshGrid (true);
    addAndMakeVisible (beatGrid);

    // Captions get their bounds here and not in resized(), so moving a row of controls means
    // changing both places.
    caption ("Shapes", { 10, 6, 300, 18 });
    caption ("Figures (halves, quarters) and text buttons", { 10, 76, 500, 18 });
    caption ("Toggles", { 10, 186, 300, 18 });
    caption ("Image buttons: above, background, below, left, right, fitted on a background; two states",
             { 10, 246, 900, 18 });
    caption ("Labels", { 10, 356, 300, 18 });
    caption ("Sliders: linear, vertical, bar from centre, bar without fill, rotary, rotary from centre, two and three values",
             { 10, 416, 940, 18 });
    caption ("Tabs", { 10, 596, 300, 18 });
    caption ("Variants: big text, pan sliders, dashed border", { 970, 6, 300, 18 });
    caption ("Choice button", { 970, 232, 300, 18 });
    caption ("Beat grid", { 970, 300, 300, 18 });
    // Must stay last: it triggers resized(), which dereferences twoState and expects the shapes
    // and drawables to be there.
    setSize (1270, 720);
}

// Takes the variant look-and-feels off before the members are destroyed, so no control still
// refers to one during teardown. A control given its own look-and-feel in the constructor belongs
// in this list too. The element type is spelled out because the controls are of different classes.
WidgetGallery::~WidgetGallery()
{
    for (auto* c : std::initializer_list<juce::Component*> { &bigTextButton, &bigTextToggle, &panHorizontal, &panCentred,
                                                             &panBar, &panVertical, &dashedButton, &dashedJoined })
        c->setLookAndFeel (nullptr);
}

bool WidgetGallery::PadLighter::beatToggleGridPressed (BeatToggleGrid*, int index, const juce::MouseEvent&)
{
    seen.add ("pressed " + juce::String (index));
    light (index, true);
    return true;
}

// Hands the light from one pad to the next: a drag from pad 2 to pad 5 logs "moved 2>5", darkens 2
// and lights 5. An index outside the grid is still logged, but light() ignores it.
bool WidgetGallery::PadLighter::beatToggleGridMoved (BeatToggleGrid*, int from, int to, const juce::MouseEvent&)
{
    seen.add ("moved " + juce::String (from) + ">" + juce::String (to));
    light (from, false);
    light (to, true);
    return true;
}

bool WidgetGallery::PadLighter::beatToggleGridReleased (BeatToggleGrid*, int index, const juce::MouseEvent&)
{
    seen.add ("released " + juce::String (index));
    light (index, false);
    return true;
}

// Does nothing without a grid or for an index that is negative or past the last pad. The value is
// a plain field, so the grid is told separately which pad changed.
void WidgetGallery::PadLighter::light (int index, bool on)
{
    if (grid != nullptr && juce::isPositiveAndBelow (index, grid->pads.size()))
    {
        grid->pads[index]->value = on ? 1 : 0;
        grid->updatedPadItem (index);
    }
}

// The text serves as the label's name as well. Adding a child does not transfer ownership, so
// captions keeps the label alive.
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

// Positions do not depend on the page's size; a larger page just leaves empty space.
void WidgetGallery::resized()
{
    // A step of 72 is a 64 wide button and a gap of 8. The thirteenth starts at 10 + 12 * 72 = 874
    // and ends at 938, short of the variants column at 970.
    for (size_t i = 0; i < shapes.size(); ++i)
        shapes[i]->setBounds (10 + (int) i * 72, 28, 64, 36);

    // Halves share an edge: the left one ends at 10 + 60 = 70, where the right one begins. The
    // four quarters likewise meet at the point (340, 136).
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

    // The sixth button runs from 610 to 720, which leaves room for the two-state button at 740.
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

    bigTextButton.setBounds (970, 28, 130, 40);
    bigTextToggle.setBounds (1110, 30, 150, 36);
    panHorizontal.setBounds (970, 80, 180, 24);
    panCentred.setBounds (970, 112, 130, 24);
    panBar.setBounds (970, 144, 130, 20);
    panVertical.setBounds (1180, 76, 24, 100);
    dashedButton.setBounds (970, 190, 100, 30);
    dashedJoined.setBounds (1070, 190, 100, 30);
    choiceButton.setBounds (970, 254, 160, 32);
    // The right edge is 970 + 290 = 1260, ten short of the page width set in the constructor.
    beatGrid.setBounds (970, 322, 290, 130);
}
