// ChatView: painting and the layout of the panel's children.
#include "ChatView.h"

// Fills the panel's background and, on each resize, places its children by nested flex boxes:
// title, transcript, tabs and entry rows stacked in one column. The send button is set last, from
// the entry's finished bounds.
void ChatView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelColour));
}

void ChatView::resized()
{
    using juce::FlexBox;
    using juce::FlexItem;
    // An empty square item, so one helper spaces rows by its width and the column by its height.
    auto gap = [] (float size) { return FlexItem (size, size); };
    auto row = [] {
        FlexBox box;
        box.flexDirection = FlexBox::Direction::row;
        box.alignItems = FlexBox::AlignItems::stretch;
        return box;
    };

    auto title = row();
    title.items.add (gap (4));
    title.items.add (FlexItem (36, 32, *closeButton).withMinWidth (36));
    title.items.add (FlexItem (titleLabel).withFlex (1).withMinWidth (90));
    title.items.add (FlexItem (36, 32, *menuButton).withMinWidth (36));
    title.items.add (gap (4));

    auto transcript = row();
    transcript.items.add (gap (4));
    transcript.items.add (FlexItem (chatTextEditor).withFlex (1));
    transcript.items.add (gap (4));

    auto tabs = row();
    tabs.items.add (gap (4));
    tabs.items.add (FlexItem (*chatTabs).withFlex (1).withMinWidth (90));
    tabs.items.add (gap (4));
    // Margins of 2 around 26 fill the 30-high row; on the right, margin plus gap make 4, lining up
    // with the title's menu button.
    tabs.items.add (FlexItem (36, 26, *tabMenuButton).withMinWidth (36).withMargin (2));
    tabs.items.add (gap (2));

    auto entry = row();
    entry.items.add (gap (4));
    entry.items.add (FlexItem (messageEntry).withFlex (1));
    entry.items.add (gap (4));

    FlexBox column;
    column.flexDirection = FlexBox::Direction::column;
    // Items refer to the row boxes rather than copying them, so the rows must outlive
    // performLayout.
    column.items.add (FlexItem (title).withHeight (32));
    column.items.add (gap (4));
    // Takes the height left over: in a 400-high panel, 396 - 126 = 270.
    column.items.add (FlexItem (transcript).withFlex (1).withMinHeight (36));
    column.items.add (FlexItem (tabs).withHeight (30));
    column.items.add (gap (4));
    column.items.add (FlexItem (entry).withHeight (52));
    column.items.add (gap (4));
    column.performLayout (getLocalBounds().reduced (2));

    // The send button sits in the entry's lower-right corner.
    const auto entryBounds = messageEntry.getBounds();
    sendButton->setBounds (entryBounds.getRight() - 2 - 24, entryBounds.getBottom() - 2 - 24, 24, 24);
}
