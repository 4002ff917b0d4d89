// MonitorDelayView: controls, layout and the "Set From Peers" calculation of the
// monitoring-delay editor.
#include "MonitorDelayView.h"

namespace
{
// The sum of an axis of a box's items, minimum plus both margins, truncated item by item.
int minimumWidthOf (const juce::FlexBox& box)
{
    int sum = 0;
    // Each item is cut to a whole number before it is added, so two items of 10.5 give 20 and not
    // 21. A box without items gives 0.
    for (const auto& i : box.items)
        sum += static_cast<int> (i.minWidth + i.margin.left + i.margin.right);
    return sum;
}

int minimumHeightOf (const juce::FlexBox& box)
{
    // Simply adds the heights up, so the result is the height of a box whose items are stacked in
    // a column. For a row it would be far too large.
    int sum = 0;
    for (const auto& i : box.items)
        sum += static_cast<int> (i.minHeight + i.margin.top + i.margin.bottom);
    return sum;
}
} // namespace

MonitorDelayView::MonitorDelayView (VelorinAudioProcessor& p) : processor (p)
{
    delaySlider.setName ("time");
    delaySlider.setTitle (TRANS ("Delay Time"));
    delaySlider.setSliderStyle (juce::Slider::LinearBar);
    delaySlider.setRange (0.0, 5000.0, 0.1);
    // A skew below 1 gives the short times most of the bar. The middle of the bar stands for 0.5
    // to the power 1 / 0.25, which is 0.0625 of the range, or 312.5 ms instead of 2500 ms.
    delaySlider.setSkewFactor (0.25);
    delaySlider.setTextValueSuffix (TRANS (" ms"));
    delaySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 14);
    delaySlider.setTextBoxIsEditable (true);
    delaySlider.setScrollWheelEnabled (false);
    delaySlider.setSliderSnapsToMousePosition (false);
    delaySlider.setMouseDragSensitivity (128);
    delaySlider.setColour (juce::Slider::trackColourId, juce::Colour::fromRGBA (26, 102, 153, 76));
    delaySlider.addListener (this);

    delayLabel.setText (TRANS ("Delay Time"), juce::dontSendNotification);
    configLabel (delayLabel, false);
    delayLabel.setJustificationType (juce::Justification::centredLeft);
    // The slider already carries the same text as its title, so a screen reader would otherwise
    // announce it twice.
    delayLabel.setAccessible (false);

    setFromPeersButton.setButtonText (TRANS ("Set From Peers"));
    setFromPeersButton.setTooltip (TRANS ("Pressing this will calculate an average latency for all connected "
                                          "peers and set the monitoring delay time accordingly, based on "
                                          "one-way or round-trip choice selection"));
    setFromPeersButton.addListener (this);

    // The order of the items matters: setFromPeers compares the selected index, not the id, with
    // the Direction values, so One-way has to stay at 0 and Round-trip at 1.
    directionChooser.addItem (TRANS ("One-way"), oneWay);
    directionChooser.addItem (TRANS ("Round-trip"), roundTrip);
    directionChooser.setSelectedItemIndex (0);

    linkButton.setButtonText (TRANS ("Link Delay Time with other inputs"));
    linkButton.addListener (this);

    titleLabel.setText (TRANS ("Additional Monitoring Delay"), juce::dontSendNotification);
    enableButton.setTitle (TRANS ("Additional Monitoring Delay"));
    enableButton.addListener (this);
    dragButton.setVisible (false);

    // The label first, so that it lies behind the bar and shows through it.
    addAndMakeVisible (delayLabel);
    addAndMakeVisible (delaySlider);
    addAndMakeVisible (directionChooser);
    addAndMakeVisible (setFromPeersButton);
    addAndMakeVisible (linkButton);

    titleBox.flexDirection = juce::FlexBox::Direction::row;
    titleBox.items.add (minItem (enableButton, 44, 32));
    titleBox.items.add (minItem (2, 5));
    titleBox.items.add (minItem (titleLabel, 100, 32).withFlex (1));
    titleBox.items.add (minItem (2, 5).withFlex (0.1f));

    auto& headerBox = headerComponent.headerBox;
    // Whatever the header box already holds is dropped, so that the title row is its sole item.
    headerBox.items.clear();
    headerBox.flexDirection = juce::FlexBox::Direction::column;
    headerBox.items.add (minItem (titleBox, 150, 32).withFlex (1));

    timeBox.flexDirection = juce::FlexBox::Direction::row;
    timeBox.items.add (minItem (12, 4));
    timeBox.items.add (minItem (delaySlider, 54, 32).withFlex (1));

    peersBox.flexDirection = juce::FlexBox::Direction::row;
    peersBox.items.add (minItem (12, 4));
    peersBox.items.add (minItem (setFromPeersButton, 150, 32).withFlex (1));
    peersBox.items.add (minItem (8, 4));
    peersBox.items.add (minItem (directionChooser, 120, 32).withFlex (0.5f));

    linkBox.flexDirection = juce::FlexBox::Direction::row;
    linkBox.items.add (minItem (16, 4));
    linkBox.items.add (minItem (linkButton, 120, 32).withFlex (1));

    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (minItem (timeBox, 100, 32).withFlex (1));
    mainBox.items.add (minItem (6, 4));
    mainBox.items.add (minItem (peersBox, 100, 32).withFlex (1));
    mainBox.items.add (minItem (6, 4));
    mainBox.items.add (minItem (linkBox, 100, 32).withFlex (1));
    mainBox.items.add (minItem (6, 4));

    // Measured after the boxes are filled, because an empty box would measure 0. The widths asked
    // for in the peers row are 12 + 150 + 8 + 120 = 290, which exceeds both floors (170 and 180).
    // The heights in the main column are three rows of 32 and three gaps of 4, 108 in all, before
    // the 10 for the border.
    const int rowWidth = minimumWidthOf (peersBox);
    minBounds.setSize (juce::jmax (rowWidth, 170) + 10, minimumHeightOf (mainBox) + 10);
    minHeaderBounds.setSize (juce::jmax (rowWidth, 180), 40);
}

MonitorDelayView::~MonitorDelayView()
{
    // This button comes from the base class and outlives this part of the object, so it must not
    // keep a pointer to it. The other controls listened to are members of this class and go with
    // it.
    enableButton.removeListener (this);
}

void MonitorDelayView::resized()
{
    mainBox.performLayout (getLocalBounds().reduced (2));

    // The label reads through the bar, over its first three quarters.
    const auto bar = delaySlider.getBounds();
    // Depends on the layout just performed. A bar 400 pixels wide gets a label of 300, which
    // leaves the last quarter to the value text.
    delayLabel.setBounds (bar.withWidth (juce::jmin (bar.getWidth(), static_cast<int> (bar.getWidth() * 0.75))));
    // Dragging across the whole bar sweeps the whole range.
    delaySlider.setMouseDragSensitivity (juce::jmax (128, bar.getWidth()));
}

void MonitorDelayView::updateParams (const TeskAudio::DelayParams& newParams)
{
    // The copy is the view's own record, which the control handlers edit and notifyListeners hands
    // out. The controls are then set without notification, so showing a record never comes back as
    // a user's change.
    params = newParams;
    delaySlider.setValue (params.delayTimeMs, juce::dontSendNotification);
    linkButton.setToggleState (processor.getLinkMonitoringDelayTimes(), juce::dontSendNotification);
    enableButton.setAlpha (params.enabled ? 1.0f : 128.0f / 255.0f);
    enableButton.setToggleState (params.enabled, juce::dontSendNotification);
    headerComponent.repaint();
}

void MonitorDelayView::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &delaySlider)
        return;
    // The time may be prepared while the delay is off: enabled stays as it is.
    params.delayTimeMs = static_cast<float> (delaySlider.getValue());
    notifyListeners();
}

void MonitorDelayView::buttonClicked (juce::Button* button)
{
    if (button == &enableButton)
    {
        params.enabled = enableButton.getToggleState();
        headerComponent.repaint();
        notifyListeners();
    }
    else if (button == &setFromPeersButton)
    {
        setFromPeers();
    }
    else if (button == &linkButton)
    {
        // The link flag lives in the engine and not in the record, so the listeners are not told.
        // updateParams reads it back from there.
        processor.setLinkMonitoringDelayTimes (linkButton.getToggleState());
    }
}

void MonitorDelayView::setFromPeers()
{
    // Read as an index, which equals the Direction value because of the order in which the
    // constructor adds the items.
    const int direction = directionChooser.getSelectedItemIndex();

    // A peer that goes between the count and its read makes the read fail and is skipped.
    double sum = 0.0;
    int count = 0;
    const int numPeers = processor.getNumberRemotePeers();
    for (int i = 0; i < numPeers; ++i)
    {
        VelorinAudioProcessor::LatencyInfo info;
        if (processor.getRemotePeerLatencyInfo (i, info) && info.isReal)
        {
            sum += info.outgoingMs;
            ++count;
        }
    }

    // Peers without a real measurement are left out of both sum and count. Latencies of 20 and 30
    // ms average 25, which stays 25 for one-way and becomes 50 for a round trip. With no measured
    // peer the delay is set to 0, and the count is checked first to avoid dividing by zero.
    const double average = count > 0 ? sum / count : 0.0;
    params.delayTimeMs = static_cast<float> (average * (direction == roundTrip ? 2.0 : 1.0));

    // updateParams shows the new time silently, so the listeners have to be told separately, once
    // the record and the controls agree.
    updateParams (params);
    notifyListeners();
}

void MonitorDelayView::notifyListeners()
{
    // The listeners get the record itself by reference, not a copy, so a change made by one of
    // them changes what this view holds.
    callListenersLastFirst (*this, listeners, [this] (Listener& l) { l.monitorDelayParamsChanged (this, params); });
}
