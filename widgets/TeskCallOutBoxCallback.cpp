#include "TeskCallOutBoxCallback.h"

TeskCallOutBoxCallback::TeskCallOutBoxCallback (std::unique_ptr<juce::Component> c, juce::Rectangle<int> area,
                                                juce::Component* parent, bool dismissWhenBackgrounded,
                                                std::function<bool (const juce::Component*)> predicate)
    : content (std::move (c)),
      callout (*content, area, parent),
      dismissIfBackgrounded (dismissWhenBackgrounded)
{
    // The predicate is in place before the box goes modal: entering the modal state already
    // asks it which components under the mouse it blocks.
    callout.modalEventPredicate = std::move (predicate);
    callout.setVisible (true);
    callout.enterModalState (true, this);

    if (dismissIfBackgrounded)
        startTimer (200);
}

TeskCallOutBoxCallback::~TeskCallOutBoxCallback() = default;

void TeskCallOutBoxCallback::modalStateFinished (int) {}

void TeskCallOutBoxCallback::timerCallback()
{
    if (! juce::Process::isForegroundProcess())
        callout.dismiss();
}
