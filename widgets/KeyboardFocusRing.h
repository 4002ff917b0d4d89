// KeyboardFocusRing: a ring drawn around whichever control inside an area has the keyboard
// focus, so that a person moving through a panel with the keyboard sees where a key goes. The
// framework's buttons draw no focus of their own; its text fields show their caret and focused
// outline and get no ring. The ring lies over the area's other children, takes no clicks and no
// focus, and follows the focused control as it moves (a scrolled viewport included) or hides.
//
// Threads: message thread only. Owner: the area's owner (the ring is a child of the area, and
// must go before it).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KeyboardFocusRing : public juce::Component,
                          private juce::FocusChangeListener,
                          private juce::ComponentListener
{
public:
    /** Adds itself to the area, hidden until a control inside it has the focus. */
    explicit KeyboardFocusRing (juce::Component& area);
    ~KeyboardFocusRing() override;

    /** The control the ring is around, or null while none inside the area has the focus. */
    juce::Component* target() const noexcept { return followed.getComponent(); }

    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 ringColour = 0xff66ccff;   ///< the panels' accent blue
    static constexpr int ringWidth = 2;                       ///< drawn outside the control

private:
    void globalFocusChanged (juce::Component* focused) override;
    void componentMovedOrResized (juce::Component&, bool, bool) override { place(); }
    void componentVisibilityChanged (juce::Component&) override { place(); }
    void componentBeingDeleted (juce::Component&) override { follow (nullptr); }

    /** Follows the control (and watches it and its parents up to the area), or nothing. */
    void follow (juce::Component* control);
    void unwatch();
    /** Around the followed control while it shows; hidden otherwise. */
    void place();

    juce::Component& area;
    juce::Component::SafePointer<juce::Component> followed;
    juce::Array<juce::Component::SafePointer<juce::Component>> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocusRing)
};
