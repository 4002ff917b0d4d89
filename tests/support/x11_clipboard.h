// The X clipboard as another program sees it, for the window tests under Xvfb: xclip (a client
// of its own) puts text on the CLIPBOARD selection or reads it back, so the text goes through
// the X server and the framework's own selection handling. xclip runs with an argument list,
// never through a shell.
#pragma once

#include "message_pump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace x11_clipboard
{
/** Another client owns the clipboard with the text: xclip reads it from a file and stays in
    the background to hand it out until another client takes the clipboard over. True once the
    framework reads the text from it. */
inline bool setFromOtherClient (const juce::String& text)
{
    juce::TemporaryFile file;
    if (! file.getFile().replaceWithText (text, false, false, nullptr))
        return false;
    juce::ChildProcess xclip;
    if (! xclip.start (juce::StringArray { "xclip", "-selection", "clipboard", "-i", file.getFile().getFullPathName() }, 0))
        return false;
    if (! xclip.waitForProcessToFinish (10000))
    {
        xclip.kill();
        return false;
    }
    return xclip.getExitCode() == 0
        && pumpUntil ([&text] { return juce::SystemClipboard::getTextFromClipboard() == text; }, 5000);
}

/** What another client reads from the clipboard (xclip -o), the message loop running while it
    asks, since the owner may be this process. Empty with ok false when xclip fails. */
inline juce::String readFromOtherClient (bool& ok)
{
    ok = false;
    juce::ChildProcess xclip;
    if (! xclip.start (juce::StringArray { "xclip", "-selection", "clipboard", "-o" }, juce::ChildProcess::wantStdOut))
        return {};
    // The text is short: it waits in the pipe until xclip has ended.
    if (! pumpUntil ([&xclip] { return ! xclip.isRunning(); }, 10000))
    {
        xclip.kill();
        return {};
    }
    const auto text = xclip.readAllProcessOutput();
    ok = xclip.getExitCode() == 0;
    return text;
}

/** This process takes the clipboard over with no text (an xclip holding it then exits). The
    framework only queues the change of owner: the question after it sends it to the X server
    now, before another client can take the clipboard. */
inline void clear()
{
    juce::SystemClipboard::copyTextToClipboard ({});
    juce::SystemClipboard::getTextFromClipboard();
    pumpMessages (50);
}
} // namespace x11_clipboard
