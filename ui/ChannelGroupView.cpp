#include "ChannelGroupView.h"

ChannelGroupView::ChannelGroupView() = default;

ChannelGroupView::~ChannelGroupView()
{
    // The controls go before the look-and-feels they point at (declaration order does the
    // rest); the boxes hold component pointers, so they are emptied first.
    stripBox.items.clear();
    rowsBox.items.clear();
    topRowBox.items.clear();
    bottomRowBox.items.clear();
    nameBox.items.clear();
}

void ChannelGroupView::paint (juce::Graphics& g)
{
    if (drawTopLine)
    {
        g.setColour (lineColour);
        g.drawLine (0.0f, 0.0f, (float) getWidth(), 0.0f, 1.0f);
    }
}

void ChannelGroupView::resized()
{
    // A strip that shows only its bottom row (a later channel of a group in the narrow
    // arrangement) would otherwise keep its top-row controls where an earlier pass put them.
    bool topRowShown = false;
    for (auto& item : rowsBox.items)
        topRowShown = topRowShown || item.associatedFlexBox == &topRowBox;
    if (! topRowShown)
    {
        for (auto& item : topRowBox.items)
            if (item.associatedComponent != nullptr)
                item.associatedComponent->setBounds ({});
        for (auto& item : nameBox.items)
            if (item.associatedComponent != nullptr)
                item.associatedComponent->setBounds ({});
    }

    stripBox.performLayout (getLocalBounds());

    if (panLabel != nullptr && panSlider != nullptr)
    {
        const auto pan = panSlider->getBounds();
        panLabel->setBounds (pan.getX(), pan.getY() - 2, pan.getWidth(), juce::jmin (16, pan.getHeight()));
    }

    if (levelSlider != nullptr)
        levelSlider->setMouseDragSensitivity (juce::jmax (128, levelSlider->getWidth()));
}
