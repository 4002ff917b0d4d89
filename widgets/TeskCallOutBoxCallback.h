// TeskCallOutBoxCallback: owner of a launched TeskCallOutBox and of its content.
#pragma once

#include "TeskCallOutBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Holds the content and the TeskCallOutBox around it, makes the box modal with itself as
    the modal callback (so the framework's modal manager owns and deletes it once the box's
    modal state has ended), and, when asked to, dismisses the box while the application is
    not the foreground process. Deleting it deletes the box first, then the content.

    Threads: message thread only. */
class TeskCallOutBoxCallback : public juce::ModalComponentManager::Callback,
                               private juce::Timer
{
public:
    TeskCallOutBoxCallback (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                            juce::Component* parent, bool dismissIfBackgrounded,
                            std::function<bool (const juce::Component*)> predicate);
    ~TeskCallOutBoxCallback() override;

    void modalStateFinished (int) override;

    std::unique_ptr<juce::Component> content;
    TeskCallOutBox callout;   // after the content: destroyed before it
    const bool dismissIfBackgrounded;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskCallOutBoxCallback)
};
