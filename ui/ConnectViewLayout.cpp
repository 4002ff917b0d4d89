// ConnectView: the flex-box layout, the two arrangements and the tabs' reaction.
#include "ConnectView.h"

#include <cmath>

VelorinConnectTabbedComponent::VelorinConnectTabbedComponent (ConnectView* owner)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), connectView (owner)
{
}

void VelorinConnectTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    if (connectView == nullptr)
        return;

    // With the recents beside the tabs (one tab) index 0 is the private page: count as when
    // narrow, 0 the recents and 1 the private page.
    connectView->tabChanged (getNumTabs() < 2 ? newCurrentTabIndex + 1 : newCurrentTabIndex);
}

namespace
{
using juce::FlexBox;
using juce::FlexItem;

/** An item of the component with its minimum size and margin (flex-grow 0 unless changed). */
FlexItem item (juce::Component& c, float minWidth, float minHeight, float margin = 2.0f)
{
    return FlexItem (c).withMinWidth (minWidth).withMinHeight (minHeight).withMargin (margin);
}

FlexItem item (FlexBox& box, float minWidth, float minHeight, float margin = 2.0f)
{
    return FlexItem (box).withMinWidth (minWidth).withMinHeight (minHeight).withMargin (margin);
}

/** An empty item that only takes room. */
FlexItem spacer (float minWidth, float minHeight, float grow = 0.0f)
{
    return FlexItem().withMinWidth (minWidth).withMinHeight (minHeight).withFlex (grow);
}

void reset (FlexBox& box, FlexBox::Direction direction)
{
    box.items.clear();
    box.flexDirection = direction;
}

/** The width a label's text takes in the label's font, with the label's borders. */
float captionWidth (juce::Label& label)
{
    const auto font = label.getLookAndFeel().getLabelFont (label);
    return std::ceil (font.getStringWidthFloat (label.getText())) + (float) label.getBorderSize().getLeftAndRight();
}

/** The area's full-height strip, at most maxWidth wide, centred horizontally. */
juce::Rectangle<int> centredStrip (juce::Rectangle<int> area, int maxWidth)
{
    const int width = juce::jmin (area.getWidth(), maxWidth);
    return area.withTrimmedLeft ((area.getWidth() - width) / 2).withWidth (width);
}
}

void ConnectView::updateLayout()
{
    const auto row = FlexBox::Direction::row;
    const auto column = FlexBox::Direction::column;
    const auto maxWidth = (float) privateGroupMaxWidth;
    // One tab means the recents sit in their own box beside the tabs.
    const bool wide = tabs->getNumTabs() < 2;

    reset (mainBox, column);
    mainBox.items.add (item (titleBox, 100, 36, 3));
    mainBox.items.add (item (contentBox, 100, 100, 3).withFlex (1));

    reset (titleBox, row);
    titleBox.items.add (item (*closeButton, 50, 36));
    titleBox.items.add (item (*titleLabel, 80, 36).withFlex (1));
    titleBox.items.add (item (*menuButton, 50, 36));

    reset (contentBox, row);
    contentBox.items.add (item (*tabs, 100, 100, 3).withFlex (1));
    if (wide)
        contentBox.items.add (item (*recentsGroup, 335, 100, 3));

    reset (privateGroupBox, column);
    privateGroupBox.items.add (spacer (5, 3));
    privateGroupBox.items.add (item (messageRowBox, 80, 30).withFlex (1).withMaxWidth (maxWidth).withMaxHeight (60));
    privateGroupBox.items.add (spacer (5, 4));
    privateGroupBox.items.add (item (groupRowBox, 180, 36).withMaxWidth (maxWidth));
    privateGroupBox.items.add (item (groupPasswordRowBox, 180, 30).withMaxWidth (maxWidth));
    privateGroupBox.items.add (spacer (5, 6));
    privateGroupBox.items.add (item (nameRowBox, 180, 36).withMaxWidth (maxWidth));
    privateGroupBox.items.add (spacer (5, 6, 1).withMaxHeight (14));
    privateGroupBox.items.add (item (connectRowBox, 90, 36).withMaxWidth (maxWidth));
    privateGroupBox.items.add (spacer (5, 10, 1));
    privateGroupBox.items.add (item (serverRowBox, 100, 36).withMaxWidth (maxWidth));
    privateGroupBox.items.add (item (*serverAudioInfoLabel, 80, 30).withFlex (1).withMaxWidth (maxWidth).withMaxHeight (60));
    privateGroupBox.items.add (spacer (5, 8));

    reset (messageRowBox, row);
    messageRowBox.items.add (item (*pasteLinkButton, 40, 36).withMaxHeight (36));
    messageRowBox.items.add (item (*serverStatusLabel, 82, 30).withFlex (1));
    messageRowBox.items.add (item (*copyLinkButton, 40, 36).withMaxHeight (36));

    // The group and name captions are as wide as their texts take (the same for both, so that the
    // two fields start in line) and give way, down to 82, only in a narrow panel; the fields
    // take the rest.
    const float captions = juce::jmax (82.0f, captionWidth (*groupNameLabel), captionWidth (*userNameLabel));

    reset (groupRowBox, row);
    groupRowBox.items.add (item (*groupNameLabel, 82, 36).withFlex (0.0f, 1.0f, captions));
    groupRowBox.items.add (item (*groupNameEditor, 120, 36).withFlex (1));
    groupRowBox.items.add (item (*randomGroupButton, 40, 36));

    reset (groupPasswordRowBox, row);
    groupPasswordRowBox.items.add (item (*groupPasswordLabel, 82, 30).withFlex (1));
    groupPasswordRowBox.items.add (item (*groupPasswordEditor, 90, 30).withFlex (1));
    groupPasswordRowBox.items.add (item (*showPasswordButton, 40, 36));

    reset (nameRowBox, row);
    nameRowBox.items.add (item (*userNameLabel, 82, 36).withFlex (0.0f, 1.0f, captions));
    nameRowBox.items.add (item (*userNameEditor, 120, 36).withFlex (1));

    reset (connectRowBox, row);
    connectRowBox.items.add (spacer (5, 3, 0.1f));
    connectRowBox.items.add (item (*connectToGroupButton, 90, 36).withFlex (1).withMaxWidth (300));
    connectRowBox.items.add (spacer (5, 3, 0.1f));

    reset (serverRowBox, row);
    serverRowBox.items.add (item (*serverHostLabel, 82, 36).withFlex (1));
    serverRowBox.items.add (item (*serverHostEditor, 172, 30).withFlex (1));

    reset (directConnectBox, column);
    directConnectBox.items.add (spacer (5, 8));
    directConnectBox.items.add (item (remoteHostRowBox, 180, 36));
    directConnectBox.items.add (FlexItem (90, 36, *directConnectButton).withMinWidth (100).withMinHeight (36).withMargin (8));
    directConnectBox.items.add (item (*directConnectDescriptionLabel, 180, 72).withFlex (1).withMaxHeight (150));
    directConnectBox.items.add (item (localAddressRowBox, 60, 36));
    directConnectBox.items.add (spacer (10, 0, 1));

    reset (remoteHostRowBox, row);
    remoteHostRowBox.items.add (item (*remoteAddressLabel, 82, 18).withFlex (0.25f));
    remoteHostRowBox.items.add (item (*remoteAddressEditor, 172, 36).withFlex (1));

    reset (localAddressRowBox, row);
    localAddressRowBox.items.add (item (*localAddressLabel, 60, 18).withFlex (1).withMaxWidth (110));
    localAddressRowBox.items.add (item (*localAddressEditor, 100, 36).withFlex (1).withMaxWidth (160));

    reset (recentsBox, column);
    recentsBox.items.add (item (*recentsListBox, 90, 36, 6).withFlex (1));
    recentsBox.items.add (item (recentsButtonRowBox, 90, 36, 1));
    recentsBox.items.add (spacer (10, 5));

    reset (recentsButtonRowBox, row);
    recentsButtonRowBox.items.add (spacer (10, 5, 1));
    recentsButtonRowBox.items.add (item (*clearRecentsButton, 90, 36, 0));
    recentsButtonRowBox.items.add (spacer (10, 5, 1));

    privateGroupMinHeight = 292;
}

void ConnectView::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    titleBackground->setRectangle (juce::Parallelogram<float> (getLocalBounds().toFloat()));

    if (width < wideArrangementWidth && tabs->getNumTabs() <= 1)
    {
        // Narrow: the recents become the first tab again, the private page stays selected.
        const int selected = tabs->getCurrentTabIndex();
        if (recentsContainer->getParentComponent() == recentsGroup.get())
            recentsGroup->removeChildComponent (recentsContainer.get());
        recentsGroup->setVisible (false);
        tabs->addTab (TRANS ("RECENTS"), juce::Colour (0xff1a1a1a), recentsContainer.get(), false);
        const int added = tabs->getNumTabs() - 1;
        configTabButton (*tabs->getTabbedButtonBar().getTabButton (added));
        tabs->moveTab (added, 0);
        tabs->setCurrentTabIndex (selected + 1);
        updateLayout();
    }
    else if (width >= wideArrangementWidth && tabs->getNumTabs() >= 2)
    {
        // Wide: the recents move into their box beside the tabs, which keep the private page.
        const int selected = tabs->getCurrentTabIndex();
        tabs->removeTab (0);
        recentsGroup->addAndMakeVisible (recentsContainer.get());
        addAndMakeVisible (recentsGroup.get());
        tabs->setCurrentTabIndex (juce::jmax (selected, 1) - 1);
        updateLayout();
    }

    mainBox.performLayout (juce::Rectangle<int> (2, 2, juce::jmax (0, width - 4), juce::jmax (0, height - 4)));

    // The private page scrolls when its viewport is lower than the content needs.
    const int viewportHeight = privateGroupViewport->getHeight();
    const int scrollBar = viewportHeight < privateGroupMinHeight ? privateGroupViewport->getScrollBarThickness() : 0;
    privateGroupContainer->setBounds (0, 0, juce::jmax (0, privateGroupViewport->getWidth() - scrollBar),
                                      juce::jmax (viewportHeight, privateGroupMinHeight));
    privateGroupBox.performLayout (centredStrip (privateGroupContainer->getLocalBounds(), privateGroupMaxWidth));

    if (tabs->getNumTabs() < 2)
        recentsContainer->setBounds (4, 14, juce::jmax (0, recentsGroup->getWidth() - 8),
                                     juce::jmax (0, recentsGroup->getHeight() - 18));

    recentsBox.performLayout (recentsContainer->getLocalBounds());

    serverInfoLabel->setBounds (serverStatusLabel->getBounds());

    if (isVisible())
        recentsListBox->updateContent();
}

void ConnectView::tabChanged (int newIndex)
{
    // The tabs report their first page while the panel is still building its labels.
    if (newIndex != 1 || serverInfoLabel == nullptr || serverStatusLabel == nullptr)
        return;

    serverInfoLabel->setText (TRANS ("All who join the same Group will be able to connect with each other."),
                              juce::dontSendNotification);
    serverInfoLabel->setVisible (true);
    serverStatusLabel->setVisible (false);
}
