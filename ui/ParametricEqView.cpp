// ParametricEqView: knobs, band backgrounds and layout of the four-band equaliser editor.
#include "ParametricEqView.h"

// Builds the editor in an order that matters: backgrounds first, then the knobs with their ranges,
// then the layout, and last the values of the default record. The values have to come after the
// ranges because a juce::Slider constrains whatever it is given to the range it has at that
// moment.
ParametricEqView::ParametricEqView()
{
    // These colours have to agree with bandActive, which starts as false for each band.
    // updateActiveBgs() skips a band whose state has not changed, so a background started in other
    // colours would keep them until its band was first lit.
    for (auto& bg : bandBgs)
    {
        bg.setCornerSize ({ 6.0f, 6.0f });
        bg.setStrokeThickness (0.5f);
        bg.setFill (bgInactiveFill);
        bg.setStrokeFill (bgInactiveOutline);
        addAndMakeVisible (bg);   // first, so that the backgrounds lie behind everything
    }

    // The ten knobs: slider, label, name, title, label text, bright label, range, step, skew,
    // suffix, value on double-click, drawn from the centre.
    struct Knob
    {
        // The rows hold references to the view's own sliders and labels, so configuring through a
        // row changes the member itself. The table can therefore be local and vanish when the
        // constructor ends.
        juce::Slider& knob;
        juce::Label& label;
        const char* name;
        juce::String title, labelText;
        bool brightLabel;
        // Under JUCE's skew rule a factor below 1 gives the low end more of the travel. For the
        // low shelf frequency, 20 to 2000 with 0.25, the middle of the travel is 20 + 1980 *
        // 0.5^4, about 144 Hz, whereas a factor of 1 puts a gain knob's middle at 0 dB.
        double minimum, maximum, step, skew;
        juce::String suffix;
        double resetValue;
        bool fromCentre;
    };
    const juce::String hz = TRANS (" Hz"), db = TRANS (" dB"), gain = TRANS ("Gain"), q = TRANS ("Q");
    const Knob knobs[] = {
        { lowShelfFreqSlider, lowShelfFreqLabel, "lsfreq", TRANS ("Low Shelf"), TRANS ("Low Shelf"), true, 20, 2000, 1, 0.25, hz, 60, false },
        { lowShelfGainSlider, lowShelfGainLabel, "lsgain", TRANS ("Low Shelf Gain"), gain, false, -24, 24, 0.1, 1, db, 0, true },
        { para1FreqSlider, para1FreqLabel, "para1freq", TRANS ("Freq 1"), TRANS ("Freq 1"), true, 40, 10000, 1, 0.3, hz, 90, false },
        { para1GainSlider, para1GainLabel, "para1gain", TRANS ("Gain 1"), gain, false, -24, 24, 0.1, 1, db, 0, true },
        { para1QSlider, para1QLabel, "para1q", TRANS ("Q 1"), q, false, 0.4, 100, 0.1, 0.35, {}, 1.5, false },
        { para2FreqSlider, para2FreqLabel, "para2freq", TRANS ("Freq 2"), TRANS ("Freq 2"), true, 40, 10000, 1, 0.3, hz, 360, false },
        { para2GainSlider, para2GainLabel, "para2gain", TRANS ("Gain 2"), gain, false, -24, 24, 0.1, 1, db, 0, true },
        { para2QSlider, para2QLabel, "para2q", TRANS ("Q 2"), q, false, 0.4, 100, 0.1, 0.35, {}, 4, false },
        { highShelfFreqSlider, highShelfFreqLabel, "hsfreq", TRANS ("High Shelf"), TRANS ("High Shelf"), true, 500, 16000, 1, 0.5, hz, 10000, false },
        { highShelfGainSlider, highShelfGainLabel, "hsgain", TRANS ("High Shelf Gain"), gain, false, -24, 24, 0.1, 1, db, 0, true },
    };
    for (const auto& k : knobs)
        configEqKnob (k.knob, k.label, k.name, k.title, k.labelText, k.brightLabel, k.minimum, k.maximum, k.step,
                      k.skew, k.suffix, k.resetValue, k.fromCentre);

    titleLabel.setText (TRANS ("Parametric EQ"), juce::dontSendNotification);
    enableButton.setTitle (TRANS ("Parametric EQ"));
    enableButton.addListener (this);

    // Keyboard focus goes band by band in order of pitch: low shelf, the two peaks, high shelf.
    // This differs from the Band enum, which puts both shelves first, so this array must not be
    // indexed with a Band value.
    juce::Slider* const focusOrder[] = { &lowShelfFreqSlider, &lowShelfGainSlider, &para1FreqSlider,
                                         &para1GainSlider, &para1QSlider, &para2FreqSlider,
                                         &para2GainSlider, &para2QSlider, &highShelfFreqSlider,
                                         &highShelfGainSlider };
    // Counting starts at 1 because JUCE treats an explicit focus order of 0 as none set.
    for (int i = 0; i < juce::numElementsInArray (focusOrder); ++i)
        focusOrder[i]->setExplicitFocusOrder (i + 1);

    setupLayout();
    updateParams (params);
}

ParametricEqView::~ParametricEqView()
{
    // The button is not one of this class's own members, so it outlives this part of the object
    // and must not keep a pointer to it.
    enableButton.removeListener (this);
}

// Adds to the shared setupKnob() what is particular to this editor: a title that names the band,
// the bright label, and either centre drawing or a drag length. It is called once per row of the
// constructor's table.
void ParametricEqView::configEqKnob (juce::Slider& knob, juce::Label& label, const char* name,
                                     const juce::String& title, const juce::String& labelText, bool brightLabel,
                                     double minimum, double maximum, double step, double skew,
                                     const juce::String& suffix, double resetValue, bool fromCentre)
{
    setupKnob (knob, label, name, labelText, { minimum, maximum }, step, skew, suffix,
               resetValue, this);
    // The knob's title names the band even where the label only says "Gain" or "Q".
    knob.setTitle (title);
    if (brightLabel)
        configLabel (label, true);
    // This flag also chooses the drag behaviour. The four gain knobs get the property and keep the
    // sensitivity they had, while the Q knobs take the other branch together with the frequency
    // knobs, where 160 is the drag distance in pixels for the full range.
    if (fromCentre)
        knob.getProperties().set ("fromCentre", true);
    else
        knob.setMouseDragSensitivity (160);   // the frequency knobs sweep over a longer drag
}

// Fills the nested boxes from the inside out: cells, then shelf columns and peak rows, then the
// band row, then mainBox. A juce::FlexItem only points to the box or component it places, so the
// boxes have to be members that live as long as mainBox is laid out. Each box is cleared before it
// is filled, so a second call would not double the items.
void ParametricEqView::setupLayout()
{
    buildKnobTitleBox (titleBox);

    auto fillCell = [] (juce::FlexBox& cell, juce::Label& label, juce::Slider& knob) {
        cell.items.clear();
        cell.flexDirection = juce::FlexBox::Direction::column;
        cell.items.add (minItem (label, 54, 18));
        // Only the knob is given flex, so spare height goes to it while the label keeps to its 18
        // pixels. The two minimums add up to 80, the height that the enclosing columns and rows
        // reserve for a cell.
        cell.items.add (minItem (knob, 54, 62).withFlex (1));
    };

    fillCell (lowShelfFreqBox, lowShelfFreqLabel, lowShelfFreqSlider);
    fillCell (lowShelfGainBox, lowShelfGainLabel, lowShelfGainSlider);
    fillCell (para1FreqBox, para1FreqLabel, para1FreqSlider);
    fillCell (para1GainBox, para1GainLabel, para1GainSlider);
    fillCell (para1QBox, para1QLabel, para1QSlider);
    fillCell (para2FreqBox, para2FreqLabel, para2FreqSlider);
    fillCell (para2GainBox, para2GainLabel, para2GainSlider);
    fillCell (para2QBox, para2QLabel, para2QSlider);
    fillCell (highShelfFreqBox, highShelfFreqLabel, highShelfFreqSlider);
    fillCell (highShelfGainBox, highShelfGainLabel, highShelfGainSlider);

    // The minimum heights add up to 4 + 80 + 6 + 80 + 4 = 174, the figure used for this column in
    // bandBox. A change to a spacer or cell here has to be carried through to there and to
    // minBounds.
    auto fillShelf = [] (juce::FlexBox& column, juce::FlexBox& freqCell, juce::FlexBox& gainCell) {
        column.items.clear();
        column.flexDirection = juce::FlexBox::Direction::column;
        column.items.add (minItem (2, 4));
        column.items.add (minItem (freqCell, 54, 80).withFlex (1));
        column.items.add (minItem (2, 6));
        column.items.add (minItem (gainCell, 54, 80).withFlex (1));
        column.items.add (minItem (2, 4));
    };
    fillShelf (lowShelfBox, lowShelfFreqBox, lowShelfGainBox);
    fillShelf (highShelfBox, highShelfFreqBox, highShelfGainBox);

    // Three cells of 54 make the 162 that peaksBox and bandBox reserve as the width of a peak row.
    auto fillPeak = [] (juce::FlexBox& row, juce::FlexBox& freqCell, juce::FlexBox& gainCell,
                        juce::FlexBox& qCell) {
        row.items.clear();
        row.flexDirection = juce::FlexBox::Direction::row;
        row.items.add (minItem (freqCell, 54, 80).withFlex (1));
        row.items.add (minItem (gainCell, 54, 80).withFlex (1));
        row.items.add (minItem (qCell, 54, 80).withFlex (1));
    };
    fillPeak (peak1Box, para1FreqBox, para1GainBox, para1QBox);
    fillPeak (peak2Box, para2FreqBox, para2GainBox, para2QBox);

    // The spacers are the same 4, 6 and 4 as in the shelf columns, so that the two peak rows line
    // up with the shelves' frequency and gain cells.
    peaksBox.items.clear();
    peaksBox.flexDirection = juce::FlexBox::Direction::column;
    peaksBox.items.add (minItem (2, 4));
    peaksBox.items.add (minItem (peak1Box, 162, 80).withFlex (1));
    peaksBox.items.add (minItem (2, 6));
    peaksBox.items.add (minItem (peak2Box, 162, 80).withFlex (1));
    peaksBox.items.add (minItem (2, 4));

    bandBox.items.clear();
    bandBox.flexDirection = juce::FlexBox::Direction::row;
    // The minimum widths along this row add up to 3 + 54 + 6 + 162 + 6 + 54 + 3 = 288. The gaps
    // between bands also leave room for the backgrounds, which reach 2 pixels beyond the controls
    // on each side.
    bandBox.items.add (minItem (3, 5));
    bandBox.items.add (minItem (lowShelfBox, 54, 174).withFlex (1));
    bandBox.items.add (minItem (6, 5));
    bandBox.items.add (minItem (peaksBox, 162, 174).withFlex (1));
    bandBox.items.add (minItem (6, 5));
    bandBox.items.add (minItem (highShelfBox, 54, 174).withFlex (1));
    bandBox.items.add (minItem (3, 5));

    mainBox.items.clear();
    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (minItem (bandBox, 288, 174).withFlex (1));

    // These repeat the totals worked out by the boxes above and are not computed from them, so
    // they have to be kept in step by hand. For the header only the height is set; its width is
    // carried over.
    minBounds.setSize (288, 174);
    minHeaderBounds.setSize (minHeaderBounds.getWidth(), 40);
}

void ParametricEqView::resized()
{
    // The layout has to run first, since the backgrounds are not flex items and take their place
    // from the bounds the controls have just been given.
    mainBox.performLayout (getLocalBounds());

    placeBackground (lowShelfBand, lowShelfFreqLabel, lowShelfGainSlider, lowShelfFreqLabel);
    placeBackground (highShelfBand, highShelfFreqLabel, highShelfGainSlider, highShelfFreqLabel);
    placeBackground (peak1Band, para1FreqLabel, para1GainSlider, para1QSlider);
    placeBackground (peak2Band, para2FreqLabel, para2GainSlider, para2QSlider);
}

// For example, a label at (3, 4), a right edge at 57 and a bottom edge at 170 give an area of 54 x
// 166, which grows to 58 x 170 at (1, 2).
void ParametricEqView::placeBackground (int band, juce::Component& topLeft, juce::Component& bottom,
                                        juce::Component& right)
{
    // From the top of the band's first label to the bottom of its gain knob, across to the
    // right edge of its last control (the label itself for a shelf), 2 pixels wider all round.
    const int top = topLeft.getY(), bottomEdge = bottom.getBottom();
    const int left = topLeft.getX(), rightEdge = right.getRight();
    // If the edges are the wrong way round, the smaller coordinate is used and the size becomes 0,
    // so the rectangle never has a negative width or height.
    const juce::Rectangle<int> area (juce::jmin (rightEdge, left), juce::jmin (bottomEdge, top),
                                     juce::jmax (0, rightEdge - left), juce::jmax (0, bottomEdge - top));
    const auto rect = area.expanded (2).toFloat();

    auto& bg = bandBgs[band];
    const juce::Parallelogram<float> wanted (rect);
    if (bg.getRectangle() != wanted)
        bg.setRectangle (wanted);   // rebuilds the shape and fits the drawable's bounds to it
}

void ParametricEqView::updateParams (const TeskAudio::ParametricEqParams& newParams)
{
    // The record is stored exactly as given and is not read back from the knobs, so a value that a
    // slider constrains for display stays unaltered in params. It has to be stored before
    // updateActiveBgs() runs, which reads params.
    params = newParams;

    // Without dontSendNotification each call could come back through sliderValueChanged(), which
    // would write the slider's value into the record and tell the listeners about a change they
    // may have made themselves.
    lowShelfFreqSlider.setValue (params.lowShelfFreq, juce::dontSendNotification);
    lowShelfGainSlider.setValue (params.lowShelfGain, juce::dontSendNotification);
    para1FreqSlider.setValue (params.para1Freq, juce::dontSendNotification);
    para1GainSlider.setValue (params.para1Gain, juce::dontSendNotification);
    para1QSlider.setValue (params.para1Q, juce::dontSendNotification);
    para2FreqSlider.setValue (params.para2Freq, juce::dontSendNotification);
    para2GainSlider.setValue (params.para2Gain, juce::dontSendNotification);
    para2QSlider.setValue (params.para2Q, juce::dontSendNotification);
    highShelfFreqSlider.setValue (params.highShelfFreq, juce::dontSendNotification);
    highShelfGainSlider.setValue (params.highShelfGain, juce::dontSendNotification);

    enableButton.setToggleState (params.enabled, juce::dontSendNotification);
    enableButton.setAlpha (params.enabled ? 1.0f : 128.0f / 255.0f);
    headerComponent.repaint();

    updateActiveBgs();
}

void ParametricEqView::updateActiveBgs()
{
    const bool on = params.enabled;
    // The order must follow the Band enum, because the same index selects bandActive and bandBgs.
    // Listing the gains in the record's left-to-right order would light the wrong band.
    const float gains[numBands] = { params.lowShelfGain, params.highShelfGain, params.para1Gain,
                                    params.para2Gain };
    for (int band = 0; band < numBands; ++band)
    {
        // The sign does not matter: with the equaliser on, gains of -3, 0, 2 and 0 light the low
        // shelf and peak 1. Switching it off darkens both, though their gains stay in the record.
        const bool active = on && gains[band] != 0.0f;
        if (active == bandActive[band])
            continue;
        bandActive[band] = active;
        bandBgs[band].setFill (active ? bgActiveFill : bgInactiveFill);
        bandBgs[band].setStrokeFill (active ? bgActiveOutline : bgInactiveOutline);
    }
}

// Finds the field by comparing the slider's address and changes that field alone. Frequency and Q
// moves skip the backgrounds, which depend only on gain and the power toggle, and a slider that is
// not one of the ten returns without telling anyone.
void ParametricEqView::sliderValueChanged (juce::Slider* slider)
{
    const auto value = static_cast<float> (slider->getValue());
    bool gainMoved = true;

    if (slider == &lowShelfGainSlider)       params.lowShelfGain = value;
    else if (slider == &para1GainSlider)     params.para1Gain = value;
    else if (slider == &para2GainSlider)     params.para2Gain = value;
    else if (slider == &highShelfGainSlider) params.highShelfGain = value;
    else
    {
        gainMoved = false;
        if (slider == &lowShelfFreqSlider)       params.lowShelfFreq = value;
        else if (slider == &para1FreqSlider)     params.para1Freq = value;
        else if (slider == &para1QSlider)        params.para1Q = value;
        else if (slider == &para2FreqSlider)     params.para2Freq = value;
        else if (slider == &para2QSlider)        params.para2Q = value;
        else if (slider == &highShelfFreqSlider) params.highShelfFreq = value;
        else return;
    }

    if (gainMoved)
        updateActiveBgs();
    // This stays the last step because a listener may delete the view, after which no member may
    // be touched.
    notifyEqListeners();
}

void ParametricEqView::buttonClicked (juce::Button* button)
{
    if (button != &enableButton)
        return;

    // The record is changed before anyone is told, so a header listener that calls getParams()
    // already sees the new state.
    params.enabled = enableButton.getToggleState();
    // The panel treats switching the equaliser like a click on its header.
    if (! notifyHeaderListeners())
        return;   // a header listener deleted the editor
    headerComponent.repaint();
    updateActiveBgs();
    // The result can be dropped here, as nothing after the call uses the view.
    notifyEqListeners();
}

// Passes the view's own record by non-const reference, so a change made by one listener is seen by
// those called after it. The knobs do not follow such a change until updateParams() is called.
bool ParametricEqView::notifyEqListeners()
{
    return callListenersLastFirst (*this, listeners, [this] (Listener& l) { l.parametricEqParamsChanged (this, params); });
}

bool ParametricEqView::notifyHeaderListeners()
{
    return callListenersLastFirst (*this, headerListeners, [this] (HeaderListener& l) { l.effectsHeaderClicked (this); });
}
