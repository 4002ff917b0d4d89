// Helpers of the effect-editor tests: an editor shown as its host panel shows it (header strip
// above the content) in a focused window of the X server, a recording header listener, and a
// double-click of the real pointer.
#pragma once

#include "EffectsBaseView.h"
#include "message_pump.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace effects_test
{
/** The header strip (40 high) over the content, each at its editor's minimum height at least. */
struct EditorHost : public juce::Component
{
    EditorHost (EffectsBaseView& e, int width, int contentHeight) : editor (e)
    {
        addAndMakeVisible (*editor.getHeaderComponent());
        addAndMakeVisible (editor);
        setSize (width, 40 + contentHeight);
    }
    ~EditorHost() override { removeFromDesktop(); }
    void resized() override
    {
        editor.getHeaderComponent()->setBounds (0, 0, getWidth(), 40);
        editor.setBounds (0, 40, getWidth(), getHeight() - 40);
    }
    EffectsBaseView& editor;
};

/** Header clicks in the order they arrive, by the listener's name; an optional action runs in
    the call (to remove listeners, say). */
struct RecordingHeaderListener : public EffectsBaseView::HeaderListener
{
    RecordingHeaderListener (std::vector<juce::String>& logIn, juce::String nameIn)
        : log (logIn), name (std::move (nameIn)) {}
    void effectsHeaderClicked (EffectsBaseView* editor) override
    {
        log.push_back (name);
        lastEditor = editor;
        if (action)
            action();
    }
    std::vector<juce::String>& log;
    juce::String name;
    EffectsBaseView* lastEditor = nullptr;
    std::function<void()> action;
};

/** The centre of a component, in the coordinates of another that contains it. */
inline juce::Point<int> centreIn (juce::Component& outer, juce::Component& inner)
{
    return outer.getLocalPoint (&inner, inner.getLocalBounds().getCentre());
}

/** A double-click of the real pointer at a point of the component. */
inline bool doubleClick (juce::Component& component, juce::Point<int> at)
{
    return x11_input::moveTo (component, at) && x11_input::xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" });
}
} // namespace effects_test
