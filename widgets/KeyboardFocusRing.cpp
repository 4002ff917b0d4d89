/*
 * Listens to the desktop's focus changes and outlines the focused control when it lies inside the
 * area. A focus change picks the control, which is then watched together with its parents, and a
 * move, resize or visibility change of any of them places the ring afresh. The destructor undoes
 * these registrations, so the area must still exist then.
 */
#include "KeyboardFocusRing.h"

KeyboardFocusRing::KeyboardFocusRing (juce::Component& a) : area (a)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
    area.addChildComponent (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // The focus may already be inside the area, and the listener hears only of later changes.
    globalFocusChanged (juce::Component::getCurrentlyFocusedComponent());
}

KeyboardFocusRing::~KeyboardFocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    unwatch();
    area.removeChildComponent (this);
}

void KeyboardFocusRing::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (ringColour));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced ((float) ringWidth * 0.5f), 4.0f, (float) ringWidth);
}

void KeyboardFocusRing::globalFocusChanged (juce::Component* focused)
{
    const bool inside = focused != nullptr && focused != &area && area.isParentOf (focused);
    follow (inside && dynamic_cast<juce::TextEditor*> (focused) == nullptr ? focused : nullptr);
}

void KeyboardFocusRing::follow (juce::Component* control)
{
    if (control != followed.getComponent())
    {
        unwatch();
        followed = control;
        // The control and its parents up to the area: a move of any of them moves the control.
        for (auto* c = control; c != nullptr && c != &area; c = c->getParentComponent())
        {
            c->addComponentListener (this);
            watched.add (c);
        }
    }
    place();
}

void KeyboardFocusRing::unwatch()
{
    for (auto& c : watched)
        if (auto* component = c.getComponent())
            component->removeComponentListener (this);
    watched.clear();
}

void KeyboardFocusRing::place()
{
    auto* control = followed.getComponent();
    if (control == nullptr || ! control->isShowing())
    {
        // The control stays followed and watched, so the ring can return when it shows again.
        setVisible (false);
        return;
    }
    // A control of 80 by 24 at (10, 10) in the area gets a ring of 84 by 28 at (8, 8).
    setBounds (area.getLocalArea (control, control->getLocalBounds()).expanded (ringWidth));
    toFront (false);
    setVisible (true);
    repaint();
}
