// TeskCallOutBox: a framework call-out box that can let chosen outside components keep their
// mouse events while it is modal, and tells when it is hidden.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A juce::CallOutBox with two additions: while it is modal, a mouse event aimed at a
    component outside it reaches that component when modalEventPredicate answers true for it
    (otherwise it counts as a click outside the box, as the framework has it); and onHidden
    runs each time the box is hidden.

    Owner: the TeskCallOutBoxCallback that launchAsynchronously makes, which the framework's
    modal manager owns and deletes once the box's modal state has ended.
    Threads: message thread only. */
class TeskCallOutBox : public juce::CallOutBox
{
public:
    TeskCallOutBox (juce::Component& content, juce::Rectangle<int> area, juce::Component* parent);
    ~TeskCallOutBox() override;

    /** Shows the content in a modal box pointing at the area (in the parent's coordinates, or
        the screen's without a parent) and returns the box. The box and the content belong to
        a callback object from then on; keep a juce::Component::SafePointer to the box, never
        a plain reference. With dismissIfBackgrounded the box is dismissed while the
        application is not the foreground process (checked every 200 ms); without it, it stays
        open in the background. */
    static TeskCallOutBox& launchAsynchronously (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                                 juce::Component* parent, bool dismissIfBackgrounded,
                                                 std::function<bool (const juce::Component*)> predicate);

    /** Which outside components keep receiving mouse events while the box is modal (none
        when empty). */
    std::function<bool (const juce::Component*)> modalEventPredicate;

    /** Run after the box has been hidden. */
    std::function<void()> onHidden;

    //==============================================================================
    void setVisible (bool shouldBeVisible) override;
    bool canModalEventBeSentToComponent (const juce::Component* targetComponent) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskCallOutBox)
};
