#include "TeskChoiceButton.h"

#include "TeskCallOutBox.h"
#include "TeskChoiceButtonAccessibilityHandler.h"

#include <juce_audio_processors/juce_audio_processors.h>

TeskChoiceButton::TeskChoiceButton()
{
    // The label only shows the text: the button's own accessibility handler speaks for it,
    // and clicks on it go to the button.
    textLabel.setJustificationType (juce::Justification::centredLeft);
    textLabel.setAccessible (false);
    textLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (textLabel);

    addListener (this);
}

TeskChoiceButton::~TeskChoiceButton()
{
    // The box goes away asynchronously; until then its chooser must not reach this button.
    detachFromPopup();
    removeListener (this);
}

void TeskChoiceButton::addItem (const juce::String& name, int ident, bool separator, bool disabled)
{
    items.add (GenericItemChooserItem (name, {}, {}, separator, disabled));
    idents.add (ident);
}

void TeskChoiceButton::setSelectedItemIndex (int index, juce::NotificationType)
{
    selectedIndex = index;
    if (juce::isPositiveAndBelow (index, items.size()))
        textLabel.setText (items.getReference (index).name, juce::dontSendNotification);
    else if (index < 0)
        textLabel.setText ({}, juce::dontSendNotification);
    repaint();
}

void TeskChoiceButton::setSelectedId (int ident)
{
    const int index = idents.indexOf (ident);
    if (index >= 0)
        setSelectedItemIndex (index, juce::dontSendNotification);
}

juce::String TeskChoiceButton::getItemName (int index) const
{
    return juce::isPositiveAndBelow (index, items.size()) ? items.getReference (index).name : juce::String();
}

int TeskChoiceButton::getItemIdent (int index) const
{
    return idents[index];   // 0 past the ends
}

//==============================================================================
void TeskChoiceButton::detachFromPopup()
{
    if (activeChooser != nullptr)
        activeChooser->removeListener (this);
    if (activePopup != nullptr)
        activePopup->dismiss();
    activeChooser = nullptr;
    activePopup = nullptr;
}

void TeskChoiceButton::showPopup()
{
    // One popup at a time: one still open (opened through accessibility, say) is let go.
    detachFromPopup();

    auto chooser = std::make_unique<GenericItemChooser> (items, 0);
    chooser->setRowHeight (juce::jmin (getHeight(), 40));
    chooser->addListener (this);
    chooser->setCurrentRow (selectedIndex);

    juce::Component* parent = findParentComponentOfClass<juce::DocumentWindow>();
    if (parent == nullptr)
        parent = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (parent == nullptr)
        parent = getParentComponent();

    juce::Rectangle<int> area;
    if (parent != nullptr)
    {
        chooser->setSize (juce::jmin (chooser->getWidth(), parent->getWidth() - 16),
                          juce::jmin (chooser->getHeight(), parent->getHeight() - 20));
        area = parent->getLocalArea (this, getLocalBounds());
    }
    else
    {
        area = getScreenBounds();   // a box on the desktop points at screen coordinates
    }

    activeChooser = chooser.get();
    auto& box = TeskCallOutBox::launchAsynchronously (std::move (chooser), area, parent, false, {});
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    box.grabKeyboardFocus();
    activePopup = &box;
}

//==============================================================================
void TeskChoiceButton::paint (juce::Graphics& g)
{
    juce::Button::paint (g);

    if (showArrow)
    {
        const float w = (float) getWidth();
        const float c = (float) (getHeight() / 2);
        juce::Path chevron;
        chevron.startNewSubPath (w - 17.0f, c - 2.0f);
        chevron.lineTo (w - 12.0f, c + 3.0f);
        chevron.lineTo (w - 7.0f, c - 2.0f);
        g.setColour (findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (isEnabled() ? 0xe6 : 0x33)));
        g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void TeskChoiceButton::resized()
{
    TeskTextButton::resized();

    const int w = getWidth(), h = getHeight();
    const int inset = showArrow ? 24 : 4;
    if (w - inset > 40)
        textLabel.setBounds (4, 2, w - (showArrow ? 22 : 8), h - 4);
    else
        textLabel.setSize (0, 0);
}

std::unique_ptr<juce::AccessibilityHandler> TeskChoiceButton::createAccessibilityHandler()
{
    return std::make_unique<TeskChoiceButtonAccessibilityHandler> (*this);
}

void TeskChoiceButton::genericItemChooserSelected (GenericItemChooser* chooser, int index)
{
    juce::Component::SafePointer<TeskChoiceButton> alive (this);
    juce::Component::SafePointer<GenericItemChooser> chooserAlive (chooser);

    setSelectedItemIndex (index, juce::dontSendNotification);
    const int ident = juce::isPositiveAndBelow (index, idents.size()) ? idents[index] : 0;

    // A listener may delete this button: the loop stops then, and nothing below touches it.
    listeners.callChecked (juce::Component::BailOutChecker (this),
                           [this, index, ident] (Listener& l) { l.choiceButtonSelected (this, index, ident); });

    if (chooserAlive != nullptr)
        if (auto* box = chooserAlive->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();

    if (alive == nullptr)
        return;

    // Back to the button once the box has gone, if the button is still there and showing,
    // and no popup (a new one of its own, opened within the 200 ms) is in front of it: focus
    // taken from a modal popup would leave its keys with a button that cannot use them.
    setWantsKeyboardFocus (true);
    juce::Timer::callAfterDelay (200, [alive] {
        if (alive != nullptr && alive->isShowing() && ! alive->isCurrentlyBlockedByAnotherModalComponent())
            alive->grabKeyboardFocus();
    });
}

void TeskChoiceButton::buttonClicked (juce::Button*)
{
    if (! items.isEmpty())
    {
        showPopup();
        return;
    }
    listeners.callChecked (juce::Component::BailOutChecker (this),
                           [this] (Listener& l) { l.choiceButtonEmptyClick (this); });
}
