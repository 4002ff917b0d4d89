// CalloutHelpers: what the views that open their panels in call-out boxes share.
//
// Threads: message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct CalloutHelpers
{
    /** Dismisses the box when it is open (the framework deletes it later) and forgets it; true
        when one was open, so that a second press of a panel's button closes the panel. */
    static bool dismissIfOpen (juce::Component::SafePointer<juce::CallOutBox>& callout)
    {
        if (auto* box = callout.getComponent())
        {
            box->dismiss();
            callout = nullptr;
            return true;
        }
        return false;
    }
};
