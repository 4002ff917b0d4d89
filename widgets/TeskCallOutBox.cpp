/*
 * Launches modal call-out boxes and adds two hooks to the framework's box. launchAsynchronously
 * hands the content and predicate to a callback object whose constructor shows the box and makes
 * it modal, so the box is already open when its reference is returned. While it is modal, the
 * predicate answers for components outside it.
 */
#include "TeskCallOutBox.h"

#include "TeskCallOutBoxCallback.h"

TeskCallOutBox::TeskCallOutBox (juce::Component& content, juce::Rectangle<int> area, juce::Component* parent)
    : juce::CallOutBox (content, area, parent)
{
}

TeskCallOutBox::~TeskCallOutBox() = default;

TeskCallOutBox& TeskCallOutBox::launchAsynchronously (std::unique_ptr<juce::Component> content,
                                                      juce::Rectangle<int> area, juce::Component* parent,
                                                      bool dismissIfBackgrounded,
                                                      std::function<bool (const juce::Component*)> predicate)
{
    jassert (content != nullptr);
    if (content == nullptr)
        content = std::make_unique<juce::Component>();   // an empty box rather than a crash

    // The modal manager owns the callback (and with it the box and the content) from here on.
    auto* callback = new TeskCallOutBoxCallback (std::move (content), area, parent, dismissIfBackgrounded,
                                                 std::move (predicate));
    return callback->callout;
}

void TeskCallOutBox::setVisible (bool shouldBeVisible)
{
    // Read before the base call changes the visibility, so hiding a box that is already hidden
    // does not run onHidden.
    const bool hiding = isVisible() && ! shouldBeVisible;
    juce::CallOutBox::setVisible (shouldBeVisible);
    if (hiding && onHidden)
        onHidden();
}

bool TeskCallOutBox::canModalEventBeSentToComponent (const juce::Component* targetComponent)
{
    return modalEventPredicate ? modalEventPredicate (targetComponent) : false;
}
