// GenericItemChooser: the program's menu-like list of rows, shown inside a call-out box.
#pragma once

#include "GenericItemChooserItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A list of rows (text, optional icon, separators, disabled rows) that tells its listeners
    and its onSelected callback which row was chosen, by a click or the Return key, and then
    dismisses the call-out box that holds it. Every menu of the views is one of these;
    launchPopupChooser builds one and shows it in a framework call-out box in one call.

    The chooser sets its own five colours at construction, so colours set on the component
    that opens it never reach it; a caller changes them on the chooser with setColour.

    Owner: the call-out box that shows it (it deletes the chooser when it goes away).
    Threads: message thread only. */
class GenericItemChooser : public juce::Component,
                           public juce::ListBoxModel,
                           public juce::Button::Listener
{
public:
    enum ColourIds
    {
        textColourId = 0x1002830,              ///< text of an ordinary row
        selectedRowColourId = 0x1002840,       ///< background of the row selected in the list
        currentItemTextColourId = 0x1002850,   ///< text of the row at the current index
        separatorColourId = 0x1002860,         ///< the line above a row marked as a separator
        disabledTextColourId = 0x1002870       ///< text of a disabled row
    };

    /** Told of a chosen row. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void genericItemChooserSelected (GenericItemChooser*, int /*index*/) {}
    };

    /** Copies the items; the tag lets a listener tell choosers apart. Sized to fit the rows:
        getAutoWidth() wide, rows x row height + 4 high. */
    GenericItemChooser (const juce::Array<GenericItemChooserItem>& items, int tag);
    ~GenericItemChooser() override;

    /** Builds a chooser over a copy of the items and shows it in a framework call-out box
        pointing at the area (in the parent's coordinates, or the screen's without a parent).
        The row at selectedIndex (when 0 or more) is marked current and selected; a maximum
        height above 0 limits the chooser (it scrolls). The callback gets the chooser and the
        chosen row. The box consumes the clicks that dismiss it, takes the keyboard focus and
        closes itself while the application is not in the foreground (checked every 200 ms).
        The chooser always dismisses its box on a choice, whatever dismissOnSelect says. */
    static void launchPopupChooser (const juce::Array<GenericItemChooserItem>& items, juce::Rectangle<int> targetArea,
                                    juce::Component* parent, std::function<void (GenericItemChooser*, int)> callback,
                                    int selectedIndex, int maxHeight, bool dismissOnSelect = true);

    /** The width that fits the widest row: 90 without items; otherwise the widest text in the
        item font (plus rowHeight - 8 for a row with an icon), at least 60, plus 30. */
    int getAutoWidth();

    /** Adds a listener once (adding it again changes nothing). Listeners are told from the
        most recently added to the first. */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Every row's height (at least 1); the chooser is sized again to rows x (height + 2),
        limited to the maximum height when that is above 0. */
    void setRowHeight (int height);
    int getRowHeight() const noexcept { return rowHeight; }

    /** Limits the chooser's height: with a value above 0 it becomes the smaller of that and
        rows x (row height + 2). */
    void setMaxHeight (int height);
    int getMaxHeight() const noexcept { return maxHeight; }

    /** Marks the row drawn as the current choice and makes it the list's only selected row. */
    void setCurrentRow (int index);
    int getCurrentRow() const noexcept { return currentIndex; }

    const juce::Array<GenericItemChooserItem>& getItems() const noexcept { return items; }
    int getTag() const noexcept { return tag; }

    /** Run after the listeners with the chosen row. */
    std::function<void (GenericItemChooser*, int)> onSelected;

    /** Whether a chosen row dismisses the call-out box that holds the chooser (otherwise the
        row becomes the current one). */
    bool dismissOnSelect = true;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    juce::String getNameForRow (int rowNumber) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void buttonClicked (juce::Button*) override;

private:
    /** A row chosen by click or Return: tells the listeners and onSelected, then dismisses the
        enclosing box (after giving away the focus when asked) or marks the row current. */
    void choose (int row, bool giveAwayFocusFirst);
    bool isDisabledRow (int row) const;
    int rowsHeight() const;

    juce::Array<GenericItemChooserItem> items;
    juce::ListenerList<Listener> listeners;
    int rowHeight = 32;
    int maxHeight = 0;
    int currentIndex = -1;
    int tag = 0;
    juce::Font itemFont;
    juce::ListBox listBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericItemChooser)
};
