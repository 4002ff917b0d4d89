/*
 * Shows the items in a list box and turns a click or Return on a row that is not disabled into a
 * choice. The component is the list's own model, so the list calls back into it for row count,
 * names, drawing and input. Both kinds of input end in choose(), which tells the listeners, then
 * onSelected, and then closes the enclosing box or marks the row current. The items, the row
 * height and the height limit decide the component's size.
 */
#include "GenericItemChooser.h"

#include "TeskLookAndFeel.h"

#include <cmath>

GenericItemChooser::GenericItemChooser (const juce::Array<GenericItemChooserItem>& itemsToShow, int chooserTag)
    : items (itemsToShow),
      tag (chooserTag),
      itemFont (juce::jlimit (0.1f, 10000.0f, 16.0f * TeskLookAndFeel::fontScale))
{
    listBox.setModel (this);
    listBox.setMultipleSelectionEnabled (false);
    listBox.setOutlineThickness (0);
    if (auto* viewport = listBox.getViewport())
    {
        viewport->setScrollBarsShown (true, false);   // vertical only, and only when the rows do not fit
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    }
    listBox.setRowHeight (rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff1a1a1a));
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colour (0x00000000));
    listBox.setColour (juce::ListBox::textColourId, juce::Colours::whitesmoke.withAlpha ((juce::uint8) 0xcc));

    setColour (textColourId, juce::Colour (0xccffffff));
    setColour (selectedRowColourId, juce::Colour (0x803d70c8));
    setColour (currentItemTextColourId, juce::Colour (0xe666ccff));
    setColour (separatorColourId, juce::Colour (0x80ffffff));
    setColour (disabledTextColourId, juce::Colour (0xb2b2b2b2));

    addAndMakeVisible (listBox);
    listBox.updateContent();
    // Sets off resized(), which takes 2 pixels off each side: three rows of 32 give a height of
    // 100 and leave the list exactly 96.
    setSize (getAutoWidth(), items.size() * rowHeight + 4);
}

GenericItemChooser::~GenericItemChooser()
{
    // The list keeps a plain pointer to its model, so it is cleared while the items read through
    // that model still exist.
    listBox.setModel (nullptr);
}

void GenericItemChooser::launchPopupChooser (const juce::Array<GenericItemChooserItem>& items,
                                             juce::Rectangle<int> targetArea, juce::Component* parent,
                                             std::function<void (GenericItemChooser*, int)> callback,
                                             int selectedIndex, int maxHeight, bool /*dismissOnSelect*/)
{
    auto chooser = std::make_unique<GenericItemChooser> (items, 0);
    chooser->dismissOnSelect = true;   // a popup closes on a choice, whatever the caller asked
    if (selectedIndex >= 0)
        chooser->setCurrentRow (selectedIndex);
    chooser->onSelected = std::move (callback);
    // The size must be settled before the launch, since the box is laid out around its content.
    if (maxHeight > 0)
        chooser->setMaxHeight (maxHeight);

    // The framework's box owns the chooser and closes itself while the application is not the
    // foreground process.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (chooser), targetArea, parent);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);   // the closing click reaches nothing beneath
    box.grabKeyboardFocus();
}

int GenericItemChooser::getAutoWidth()
{
    if (items.isEmpty())
        return 90;

    int widest = 60;
    for (const auto& item : items)
    {
        int width = (int) std::ceil (itemFont.getStringWidthFloat (item.name));
        // An icon moves the start of the text from 8 to the row height, hence the extra width:
        // with rows of 32, a text 100 wide counts as 124 and the result is 154.
        if (item.image.isValid())
            width += rowHeight - 8;
        widest = juce::jmax (widest, width);
    }
    return widest + 30;
}

int GenericItemChooser::rowsHeight() const
{
    return items.size() * (rowHeight + 2);
}

void GenericItemChooser::setRowHeight (int height)
{
    rowHeight = juce::jmax (1, height);
    listBox.setRowHeight (rowHeight);
    setSize (getAutoWidth(), maxHeight > 0 ? juce::jmin (maxHeight, rowsHeight()) : rowsHeight());
}

void GenericItemChooser::setMaxHeight (int height)
{
    maxHeight = height;
    // A value of 0 or less is stored but leaves the present size alone. Ten rows of 32 count as
    // 340, so a limit of 200 wins and the list scrolls.
    if (maxHeight > 0)
        setSize (getAutoWidth(), juce::jmin (maxHeight, rowsHeight()));
}

void GenericItemChooser::setCurrentRow (int index)
{
    // Stored as given, without a range check; the initial -1 stands for no current row.
    currentIndex = index;
    listBox.selectRow (index);
    listBox.updateContent();
    listBox.repaint();
}

//==============================================================================
void GenericItemChooser::paint (juce::Graphics&) {}

void GenericItemChooser::resized()
{
    listBox.setBounds (getLocalBounds().reduced (2));
}

int GenericItemChooser::getNumRows()
{
    return items.size();
}

juce::String GenericItemChooser::getNameForRow (int rowNumber)
{
    if (juce::isPositiveAndBelow (rowNumber, items.size()))
        return items.getReference (rowNumber).name;
    return juce::ListBoxModel::getNameForRow (rowNumber);
}

void GenericItemChooser::deleteKeyPressed (int) {}

void GenericItemChooser::returnKeyPressed (int lastRowSelected)
{
    if (! isDisabledRow (lastRowSelected))
        choose (lastRowSelected, true);
}

void GenericItemChooser::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The list may ask for a row past the last item; it is then drawn from an empty item.
    const bool inItems = juce::isPositiveAndBelow (rowNumber, items.size());
    const GenericItemChooserItem empty;
    const auto& item = inItems ? items.getReference (rowNumber) : empty;

    if (item.separator)
    {
        g.setColour (findColour (separatorColourId));
        g.drawLine (0.0f, 0.0f, (float) width, 0.0f);
    }

    // Painted over the separator line, which shows through because the default fill is
    // translucent. A disabled row can be selected but gets no fill.
    if (rowIsSelected && ! item.disabled)
    {
        g.setColour (findColour (selectedRowColourId));
        g.fillRect (0, 0, width, height);
    }

    if (item.disabled)
        g.setColour (findColour (disabledTextColourId));
    else if (rowNumber == currentIndex)
        g.setColour (findColour (currentItemTextColourId));
    else
        g.setColour (findColour (textColourId));
    g.setFont (itemFont);

    int textX = 8;
    if (item.image.isValid())
    {
        // In a row 32 high the icon is fitted into a square of 24 that ends at x = 26, and the
        // text starts at 32.
        const int side = height - 8;
        g.drawImageWithin (item.image, 2, 4, side, side,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        textX = height;
    }

    g.drawFittedText (item.name, textX, 0, width - textX, height, juce::Justification::centredLeft, 1, 0.5f);
}

void GenericItemChooser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (! isDisabledRow (row))
        choose (row, false);
}

// Moving the selection, by the arrow keys or by setCurrentRow(), is not a choice; only a click or
// Return leads to choose().
void GenericItemChooser::selectedRowsChanged (int) {}

void GenericItemChooser::buttonClicked (juce::Button*) {}

//==============================================================================
bool GenericItemChooser::isDisabledRow (int row) const
{
    // False also for a row outside the items; the range test must come before getReference().
    return juce::isPositiveAndBelow (row, items.size()) && items.getReference (row).disabled;
}

void GenericItemChooser::choose (int row, bool giveAwayFocusFirst)
{
    // A listener or the callback may delete this chooser (by ending its box): stop then.
    juce::Component::SafePointer<GenericItemChooser> alive (this);

    // The checker ends the round as soon as a listener deletes this chooser, so the listeners
    // still to come are not told.
    listeners.callChecked (juce::Component::BailOutChecker (this),
                           [this, row] (Listener& l) { l.genericItemChooserSelected (this, row); });
    if (alive == nullptr)
        return;

    if (onSelected)
    {
        auto callback = onSelected;   // a copy: the callback may replace onSelected while it runs
        callback (this, row);
        if (alive == nullptr)
            return;
    }

    if (dismissOnSelect)
    {
        // Without an enclosing box nothing closes, and the row is not made current either.
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        {
            if (giveAwayFocusFirst)
                box->giveAwayKeyboardFocus();
            box->dismiss();
        }
    }
    else
    {
        setCurrentRow (row);
        repaint();
    }
}
