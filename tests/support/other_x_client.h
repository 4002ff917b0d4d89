// Another X client's window that the X input focus can move to, so that the framework counts
// this process as in the background: an xmessage window, a child process of the test, ended
// with it.
#pragma once

#include "message_pump.h"
#include "x11_input.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** An xmessage window: another X client that the focus can move to. */
class OtherClient
{
public:
    ~OtherClient()
    {
        if (process.isRunning())
            process.kill();
    }

    bool start()
    {
        if (! process.start (juce::StringArray { "xmessage", "-title", title, "-geometry", "+700+500", "another client" }))
            return false;
        juce::ChildProcess search;
        if (! search.start (juce::StringArray { "xdotool", "search", "--sync", "--onlyvisible", "--name", title }))
            return false;
        if (! search.waitForProcessToFinish (10000))
        {
            search.kill();
            return false;
        }
        windowId = juce::StringArray::fromLines (search.readAllProcessOutput().trim())[0].trim();
        return windowId.isNotEmpty();
    }

    /** Gives the other client's window the X focus; true once we are in the background. When
        the framework still counts us as in front although the X focus moved (it takes a focus
        loss as going to the background only for a window it saw gain the focus, and on a busy
        machine it can see that gain too late), our window is given the focus again first. The
        message loop runs meanwhile, since the framework learns of each change from its events. */
    bool takeFocus (juce::Component& ours)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (attempt > 0)
            {
                x11_input::focus (ours);
                pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 2000);
                pumpMessages (200);
            }
            const bool asked = x11_input::xdotool ({ "windowfocus", "--sync", windowId });
            if (asked && pumpUntil ([] { return ! juce::Process::isForegroundProcess(); }, 2000))
                return true;
            juce::ChildProcess query;
            juce::String focused = "?";
            if (query.start (juce::StringArray { "xdotool", "getwindowfocus" }) && query.waitForProcessToFinish (5000))
                focused = query.readAllProcessOutput().trim();
            log << "attempt " << attempt << ": xdotool " << (asked ? "ok" : "failed") << "; focus on " << focused
                << " (other client " << windowId << "), foreground " << (juce::Process::isForegroundProcess() ? "yes" : "no") << "\n";
        }
        return false;
    }

    juce::String log;   ///< what the failed focus requests saw

private:
    const juce::String title { "quorvane-other-client" };
    juce::ChildProcess process;
    juce::String windowId;
};
