/*
 * Builds a small form of a caption, a text field and two buttons, and turns what is typed into one
 * accepted name. The constructor wires the controls and describes their places in three nested
 * flex boxes; after that, resized only has to run the outermost one. Return and the main button
 * both lead to submitDialog, while Escape and Cancel go straight to closing the call-out box.
 */
#include "SoundboardEditView.h"

#include "TeskLookAndFeel.h"

namespace
{
const juce::Colour refusedNameColour { 0xcc911707 };

/** Tells the call-out box that shows the component, if any, to close (posted, not at once). */
void closeEnclosingCallOut (juce::Component& c)
{
    if (auto* box = c.findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

// Gives the size twice, as the preferred size and as the minimum, so the layout may stretch the
// item but not squeeze it. With no component attached it serves as a 4 x 4 spacer.
juce::FlexItem item (float minWidth, float minHeight)
{
    return juce::FlexItem (minWidth, minHeight).withMinWidth (minWidth).withMinHeight (minHeight);
}

juce::FlexItem item (juce::Component& c, float minWidth, float minHeight)
{
    auto i = item (minWidth, minHeight);
    i.associatedComponent = &c;
    return i;
}
} // namespace

// The soundboard is read only while the members are initialised and its pointer is not kept, so
// the board may move or go while the dialog is open.
SoundboardEditView::SoundboardEditView (std::function<void (const juce::String&)> nameCallback, const Soundboard* soundboard)
    : renameMode (soundboard != nullptr), name (soundboard != nullptr ? soundboard->name : juce::String()),
      callback (std::move (nameCallback))
{
    setOpaque (true);

    messageLabel.setName ("messageLabel");
    messageLabel.setText (TRANS ("Name of the soundboard:"), juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    messageLabel.setFont (juce::Font (12.0f * TeskLookAndFeel::fontScale, juce::Font::plain));
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xeeffffff));
    addAndMakeVisible (messageLabel);

    nameInput.setName ("nameInput");
    nameInput.setTitle (TRANS ("Name"));
    nameInput.setText (name, false);
    nameInput.onReturnKey = [this] { submitDialog(); };
    nameInput.onEscapeKey = [this] { closeEnclosingCallOut (*this); };
    // A refused name shows red until the user edits it again.
    nameInput.onTextChange = [this] { nameInput.removeColour (juce::TextEditor::backgroundColourId); };
    addAndMakeVisible (nameInput);

    mainButton.setName (renameMode ? "Rename Soundboard" : "Create Soundboard");
    mainButton.setButtonText (renameMode ? TRANS ("Rename Soundboard") : TRANS ("Create Soundboard"));
    mainButton.onClick = [this] { submitDialog(); };
    addAndMakeVisible (mainButton);

    cancelButton.setName ("Cancel");
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.onClick = [this] { closeEnclosingCallOut (*this); };
    addAndMakeVisible (cancelButton);

    buttonRow.flexDirection = juce::FlexBox::Direction::row;
    buttonRow.items.add (item (4, 4));
    buttonRow.items.add (item (mainButton, 140.8f, 24).withFlex (3));
    buttonRow.items.add (item (4, 4));
    // The two buttons share spare width 3 to 1. In a column 256 wide the row gets 248 after its
    // margins; the items need 216.8, so of the remaining 31.2 the main button takes 23.4 and
    // Cancel 7.8.
    buttonRow.items.add (item (cancelButton, 64, 24).withFlex (1));
    buttonRow.items.add (item (4, 4));

    nameColumn.flexDirection = juce::FlexBox::Direction::column;
    nameColumn.items.add (item (4, 4));
    nameColumn.items.add (item (messageLabel, 256, 24));
    nameColumn.items.add (item (4, 4));
    nameColumn.items.add (item (nameInput, 232, 24).withMargin (4));
    nameColumn.items.add (item (4, 4));
    auto row = item (4, 24).withMargin (4);
    row.associatedFlexBox = &buttonRow;
    row.width = juce::FlexItem::notAssigned;   // spans the column
    nameColumn.items.add (row);

    mainBox.flexDirection = juce::FlexBox::Direction::row;
    auto column = item (256, 4).withFlex (1);
    column.associatedFlexBox = &nameColumn;
    mainBox.items.add (column);
}

SoundboardEditView::~SoundboardEditView() = default;

void SoundboardEditView::submitDialog()
{
    const auto trimmed = nameInput.getText().trim();
    if (trimmed.isEmpty())
    {
        nameInput.setColour (juce::TextEditor::backgroundColourId, refusedNameColour);
        return;
    }
    name = trimmed;
    // The callback may delete this dialog, so the pointer is checked before the object is used
    // again.
    SafePointer<SoundboardEditView> safe (this);
    if (callback)
    {
        // Calls a copy, because deleting the dialog inside the call would destroy the member
        // function while it runs. The name passed is a local for the same reason.
        auto call = callback;
        call (trimmed);
    }
    if (safe != nullptr)
        closeEnclosingCallOut (*this);
}

void SoundboardEditView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff131313));
}

void SoundboardEditView::resized()
{
    const auto area = getLocalBounds().reduced (2);
    mainBox.performLayout (juce::Rectangle<int> (area.getX(), area.getY(), std::max (0, area.getWidth()),
                                                 std::max (0, area.getHeight())));
}
