// LatencyMatchView: the group's latency match. See LatencyMatchView.h.
#include "LatencyMatchView.h"

#include <BinaryData.h>

namespace
{
constexpr juce::uint32 titleTextColour = 0xeeffffff;
constexpr juce::uint32 barLabelColour = 0xaaaaaaaa;
constexpr juce::uint32 barBackgroundColour = 0xff050505;
// With the margin above and below, a row takes 22 + 1 + 1 = 24 pixels. updatePeerSliders() adds
// these up for the height of the scrolled area.
constexpr int barMinHeight = 22;
constexpr int barMargin = 1;

/** The bar and target sliders' common settings. */
void configureLatencySlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    // The text box is read-only, so a value cannot be typed in. The target is changed by dragging.
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, true, 60, 14);
    slider.setTextValueSuffix (TRANS (" ms"));
    // Without this, turning the wheel over a bar could change its value instead of scrolling the
    // list.
    slider.setScrollWheelEnabled (false);
}
} // namespace

// The engine is kept by reference and must outlive the view. The constructor only builds widgets
// and layout boxes; measuring starts with startMeasurementRound().
LatencyMatchView::LatencyMatchView (VelorinAudioProcessor& p) : processor (p)
{
    barLookAndFeel.textJustification = juce::Justification::centredRight;
    barLookAndFeel.textBoxJustification = juce::Justification::centredRight;

    requestButton = std::make_unique<juce::TextButton> (TRANS ("Request Group Match"));
    requestButton->onClick = [this] { requestGroupMatch(); };

    targetSlider = std::make_unique<juce::Slider>();
    configureLatencySlider (*targetSlider);
    // A starting range for the time before the first latencies arrive. updatePeerSliders()
    // replaces it and keeps the same 0.2 as the smallest upper end.
    targetSlider->setRange (0.0, 0.2, 0.1);

    targetLabel = std::make_unique<juce::Label> ("title", TRANS ("Target Latency"));
    targetLabel->setFont (juce::Font (14.0f));
    targetLabel->setJustificationType (juce::Justification::centred);
    targetLabel->setColour (juce::Label::textColourId, juce::Colour (titleTextColour));
    // The label lies over the slider's left three quarters: the pointer goes through to it.
    targetLabel->setInterceptsMouseClicks (false, false);

    viewport = std::make_unique<juce::Viewport>();
    rowsContainer = std::make_unique<juce::Component>();
    // The false means that the viewport does not delete the container, which rowsContainer already
    // owns. Passing true would have it deleted twice.
    viewport->setViewedComponent (rowsContainer.get(), false);

    closeButton = std::make_unique<TeskDrawableButton> ("x", TeskDrawableButton::ImageFitted);
    const auto icon = juce::Drawable::createFromImageData (BinaryData::x_icon_svg, (size_t) BinaryData::x_icon_svgSize);
    closeButton->setImages (icon.get());
    closeButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    closeButton->onClick = [this] { close(); };

    titleLabel = std::make_unique<juce::Label> ("title", TRANS ("Group Latency Match"));
    titleLabel->setFont (juce::Font (16.0f, juce::Font::bold));
    titleLabel->setJustificationType (juce::Justification::centred);
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (titleTextColour));

    // The casts give the braced list a single element type. The order matters too: the target
    // label comes after the target slider and is therefore drawn on top of it.
    for (juce::Component* child : { (juce::Component*) requestButton.get(), (juce::Component*) targetSlider.get(),
                                    (juce::Component*) targetLabel.get(), (juce::Component*) viewport.get(),
                                    (juce::Component*) closeButton.get(), (juce::Component*) titleLabel.get() })
        addAndMakeVisible (child);

    // The spacers balance the close button: 4 + 36 pixels on the left and 36 + 4 on the right, so
    // the title stays centred in the view.
    titleBox.flexDirection = juce::FlexBox::Direction::row;
    titleBox.items.add (juce::FlexItem (4, 4));
    titleBox.items.add (juce::FlexItem (*closeButton).withMinWidth (36).withMinHeight (4));
    titleBox.items.add (juce::FlexItem (*titleLabel).withMinWidth (90).withMinHeight (4).withFlex (1));
    titleBox.items.add (juce::FlexItem (36, 4));
    titleBox.items.add (juce::FlexItem (4, 4));

    // The slider's 36 pixels and its margin of 5 on both sides make up the 46 that mainBox
    // reserves for this row.
    targetBox.flexDirection = juce::FlexBox::Direction::row;
    targetBox.items.add (juce::FlexItem (*targetSlider).withMinWidth (90).withMinHeight (36).withFlex (1)
                             .withMargin (5));

    requestBox.flexDirection = juce::FlexBox::Direction::row;
    requestBox.items.add (juce::FlexItem (4, 4).withFlex (1));
    requestBox.items.add (juce::FlexItem (*requestButton).withMinWidth (90).withMinHeight (4).withFlex (1));
    requestBox.items.add (juce::FlexItem (4, 4).withFlex (1));

    // The items refer to the nested boxes rather than copying them, so those must stay members,
    // and laying out mainBox lays them out too. Only the viewport grows: the other rows take 32 +
    // 4 + 46 + 4 + 36 = 122 pixels, so a view 326 high, 322 inside its border, leaves it 200.
    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (juce::FlexItem (titleBox).withMinWidth (90).withMinHeight (32));
    mainBox.items.add (juce::FlexItem (*viewport).withMinWidth (90).withMinHeight (100).withFlex (1));
    mainBox.items.add (juce::FlexItem (4, 4));
    mainBox.items.add (juce::FlexItem (targetBox).withMinWidth (90).withMinHeight (46));
    mainBox.items.add (juce::FlexItem (4, 4));
    mainBox.items.add (juce::FlexItem (requestBox).withMinWidth (90).withMinHeight (36));

    rowsBox.flexDirection = juce::FlexBox::Direction::column;
}

LatencyMatchView::~LatencyMatchView()
{
    // The timers stop first, so that no callback can arrive while the view is being taken apart.
    // The bars then let go of barLookAndFeel, a member of this same view.
    stopTimer (collectTimerId);
    stopTimer (refreshTimerId);
    for (auto* bar : latencyBars)
        bar->setLookAndFeel (nullptr);
}

void LatencyMatchView::startMeasurementRound()
{
    // Latencies from an earlier show must not count towards this one, so the list is requested
    // afresh before collecting starts. With matchComplete false again, the target goes back to
    // following the largest value. The first bars appear one collect period later.
    processor.beginLatencyMatchProcedure();
    matchComplete = false;
    startTimer (collectTimerId, collectPeriodMs);
}

juce::Rectangle<int> LatencyMatchView::leftThreeQuarters (juce::Rectangle<int> bounds)
{
    // The quarter is rounded down before it is subtracted: a width of 90 gives 90 - 22 = 68.
    const int w = bounds.getWidth();
    return bounds.withWidth (juce::jmax (w - (int) (w * 0.25f), 0));
}

void LatencyMatchView::resized()
{
    mainBox.performLayout (juce::Rectangle<int> (2, 2, juce::jmax (getWidth() - 4, 0), juce::jmax (getHeight() - 4, 0)));
    // The label belongs to no layout box because it overlaps the slider. It has to be placed after
    // the layout, once the slider has its new bounds.
    targetLabel->setBounds (leftThreeQuarters (targetSlider->getBounds()));
}

void LatencyMatchView::timerCallback (int timerId)
{
    if (timerId == collectTimerId)
    {
        // The count is read under the list's lock by the engine; the peer count needs none.
        const int peers = processor.getNumberRemotePeers();
        // The count is taken before the list is copied for the bars, so entries arriving in
        // between are shown now and counted on the next tick.
        const int entries = processor.getNumberLatInfos();
        // Runs before matchComplete is set, so the tick that completes the list still moves the
        // target to the final largest value.
        updatePeerSliders();
        // Every one of the peers + 1 members reports its latency to each of the others.
        if (entries >= peers * (peers + 1))
        {
            // With 3 peers there are 4 members with 3 paths each, so 12 entries end the
            // collection. With no peers 0 are needed, and the first tick ends it.
            stopTimer (collectTimerId);
            matchComplete = true;
        }
        // Starting a running timer resets its countdown. While collecting goes on every 500 ms,
        // the 3 s refresh is pushed back each time, and it first fires about 3 s after the last
        // collecting tick.
        startTimer (refreshTimerId, refreshPeriodMs);
    }
    else if (timerId == refreshTimerId)
    {
        // Shows what has arrived since the last request, then asks again. In the opposite order
        // the bars would be drawn from a list that was just cleared.
        updatePeerSliders();
        processor.beginLatencyMatchProcedure();
    }

    // Tested last, so that it also stops the refresh timer that the collecting branch may just
    // have started. A hidden view thus goes quiet at its next tick and stays so until
    // startMeasurementRound().
    if (! isShowing())
    {
        stopTimer (collectTimerId);
        stopTimer (refreshTimerId);
    }
}

void LatencyMatchView::updatePeerSliders()
{
    // The layout items point at the bars, some of which may be deleted below, so they are dropped
    // first and built again from the bars that remain.
    rowsBox.items.clear();
    rowsBox.flexDirection = juce::FlexBox::Direction::column;

    juce::Array<VelorinAudioProcessor::LatInfo> infos;
    processor.getLatInfoList (infos);

    // Sorting the copy leaves the engine's list alone and puts the paths of one source next to
    // each other.
    if (infos.size() > 1)
        std::sort (infos.begin(), infos.end(), [] (const auto& a, const auto& b) {
            return a.sourceName.compareIgnoreCase (b.sourceName) < 0;
        });

    bool layoutChanged = false;
    // Bars and labels are kept from one update to the next, and only the difference in number is
    // added or removed. Both arrays change together, so index i is the same path in each.
    while (latencyBars.size() < infos.size())
    {
        auto* bar = latencyBars.add (std::make_unique<juce::Slider>());
        bar->setLookAndFeel (&barLookAndFeel);
        configureLatencySlider (*bar);
        // These bars only display; a measured value must not be dragged.
        bar->setEnabled (false);
        bar->setColour (juce::Slider::backgroundColourId, juce::Colour (barBackgroundColour));
        bar->getProperties().set ("noFill", true);
        rowsContainer->addAndMakeVisible (bar);

        auto* label = latencyLabels.add (std::make_unique<juce::Label>());
        label->setFont (juce::Font (12.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (barLabelColour));
        label->setJustificationType (juce::Justification::centredLeft);
        // Long name pairs are squeezed to as little as 40 % of their width before they are cut
        // off.
        label->setMinimumHorizontalScale (0.4f);
        label->setInterceptsMouseClicks (false, false);
        rowsContainer->addAndMakeVisible (label);
        layoutChanged = true;
    }
    while (latencyBars.size() > infos.size())
    {
        // Removing deletes the component, which also takes itself out of rowsContainer.
        latencyLabels.removeLast();
        latencyBars.removeLast();
        layoutChanged = true;
    }

    // All bars share one scale, so their lengths can be compared: with paths of 10 and 40 ms the
    // range is 0 to 40, and the first bar is a quarter full.
    float largest = 0.0f;
    for (const auto& info : infos)
        largest = juce::jmax (largest, info.latencyMs);

    for (int i = 0; i < infos.size(); ++i)
    {
        auto* bar = latencyBars.getUnchecked (i);
        // A range needs an end above its start; an all-zero list shows empty bars.
        bar->setRange (0.0, juce::jmax ((double) largest, 0.1), 0.1);
        bar->setValue (infos.getReference (i).latencyMs, juce::dontSendNotification);
        latencyLabels.getUnchecked (i)->setText (infos.getReference (i).sourceName + " -> " + infos.getReference (i).destName,
                                                 juce::dontSendNotification);
        rowsBox.items.add (juce::FlexItem (*bar).withMinWidth (90).withMinHeight (barMinHeight).withMargin (barMargin));
    }

    // The user's hand on the target keeps it as it is (the bar's text box covers the slider,
    // so the pointer is over that child).
    if (! targetSlider->isMouseOverOrDragging (true))
    {
        // The upper end follows the largest latency, so a target above it is pulled down: if the
        // largest falls from 40 to 30 ms, a target of 35 becomes 30.
        targetSlider->setRange (0.0, juce::jmax (0.2, (double) largest), 0.1);
        // Once the list has been complete, later refreshes no longer overwrite the target, so a
        // value the user chose stays unless the range cuts it.
        if (! matchComplete)
            targetSlider->setValue (largest, juce::dontSendNotification);
    }

    // New values and names do not move anything, so positions are worked out again only when the
    // number of rows has changed.
    if (layoutChanged)
    {
        int height = 0;
        for (const auto& item : rowsBox.items)
            height += (int) (item.minHeight + item.margin.top + item.margin.bottom);
        rowsContainer->setBounds (0, 0, viewport->getWidth() - 10, height);
        rowsBox.performLayout (juce::Rectangle<int> (2, 2, juce::jmax (rowsContainer->getWidth() - 4, 0),
                                                     juce::jmax (rowsContainer->getHeight() - 4, 0)));
        // The labels take their bounds from the bars, so they come after the layout of the rows.
        for (int i = 0; i < latencyBars.size(); ++i)
            latencyLabels.getUnchecked (i)->setBounds (leftThreeQuarters (latencyBars.getUnchecked (i)->getBounds()));
    }
}

void LatencyMatchView::requestGroupMatch()
{
    // Read once, so that the peers and this engine get the same target.
    const auto target = (float) targetSlider->getValue();
    processor.broadcastLatencyMatchRequest (target);
    processor.commitLatencyMatch (target);
}

void LatencyMatchView::close()
{
    // The view can sit some levels below the call-out box, so all its ancestors are searched and
    // the nearest box is dismissed.
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (parent))
        {
            box->dismiss();
            return;
        }
    // Reached only when no call-out box holds the view. Hiding it makes the next timer tick stop
    // both timers.
    setVisible (false);
}
