// TeskChoiceButton: the program's drop-down control, a shaped text button that shows the
// selected item and opens the items in an item chooser.
#pragma once

#include "GenericItemChooser.h"
#include "TeskChoiceLookAndFeel.h"
#include "TeskTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the name of its selected item (in a child label, clear of the drop-down arrow) and,
    when clicked, opens its items in a GenericItemChooser in a call-out box pointing at it,
    placed in the nearest enclosing document window (else plug-in editor, else its parent).
    The popup stays open while the application is in the background. Each item carries an
    integer ident beside its position; listeners learn both when the user chooses an item.

    A button destroyed while its popup is open detaches from the popup's chooser at once and
    dismisses the box, so the popup never reports to it afterwards.

    Threads: message thread only. */
class TeskChoiceButton : public TeskTextButton,
                         public GenericItemChooser::Listener,
                         public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The button was clicked while it has no items. */
        virtual void choiceButtonEmptyClick (TeskChoiceButton*) {}
        /** The user chose the item at index (ident 0 when that index has none). */
        virtual void choiceButtonSelected (TeskChoiceButton*, int /*index*/, int /*ident*/) {}
    };

    TeskChoiceButton();
    ~TeskChoiceButton() override;

    /** Appends an item and its ident; the shown text does not change. */
    void addItem (const juce::String& name, int ident, bool separator = false, bool disabled = false);

    /** Removes every item and ident and empties the shown text; the selected index stays. */
    void clearItems()
    {
        items.clear();
        idents.clear();
        textLabel.setText ({}, juce::dontSendNotification);
    }

    /** Stores the index and shows that item's name (an index past the end keeps the text, a
        negative one empties it), then repaints. Never tells the listeners, whatever the
        notification says. */
    void setSelectedItemIndex (int index, juce::NotificationType notification = juce::dontSendNotification);
    /** Selects the first item with the ident, without telling the listeners; nothing changes
        when no item has it. */
    void setSelectedId (int ident);

    int getSelectedItemIndex() const noexcept { return selectedIndex; }
    int getNumItems() const noexcept { return items.size(); }
    /** The name and the ident of the item at index (empty and 0 past the ends). */
    juce::String getItemName (int index) const;
    int getItemIdent (int index) const;

    /** Adds a listener once; listeners are told from the most recently added to the first. */
    void addChoiceButtonListener (Listener* listener) { listeners.add (listener); }
    void removeChoiceButtonListener (Listener* listener) { listeners.remove (listener); }

    /** Opens the items in a popup pointing at the button (a popup still open is closed first). */
    void showPopup();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void genericItemChooserSelected (GenericItemChooser*, int index) override;
    void buttonClicked (juce::Button*) override;

private:
    friend class TeskChoiceButtonAccessibilityHandler;

    /** Stops listening to the open popup's chooser and dismisses its box. */
    void detachFromPopup();

    juce::ListenerList<Listener> listeners;
    juce::Label textLabel;
    juce::Array<GenericItemChooserItem> items;
    juce::Array<int> idents;
    int selectedIndex = 0;
    bool showArrow = true;
    juce::Component::SafePointer<juce::CallOutBox> activePopup;
    juce::Component::SafePointer<GenericItemChooser> activeChooser;   // the chooser in activePopup
    TeskChoiceLookAndFeel choiceLookAndFeel;   // held, given to no component

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskChoiceButton)
};
