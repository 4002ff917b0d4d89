// ExternalOpener: see ExternalOpener.h.
#include "ExternalOpener.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

JUCE_IMPLEMENT_SINGLETON (ExternalOpener)

namespace
{
constexpr int reapIntervalMs = 250;

/** The program's full path from PATH, or "" when no executable of that name is found. JUCE's
    ChildProcess reports a start even when the exec fails, so the program is looked up first. */
juce::String findOnPath (const juce::String& program)
{
    const char* path = std::getenv ("PATH");
    if (path == nullptr)
        return {};

    for (const auto& folder : juce::StringArray::fromTokens (juce::String::fromUTF8 (path), ":", ""))
    {
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (program);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    return {};
}
} // namespace

ExternalOpener::ExternalOpener() = default;

ExternalOpener::~ExternalOpener()
{
    stopTimer();
    reapFinished();
    // Children still running are left to run (the user's browser); the process collects them
    // no more, which at shutdown no longer matters.
    clearSingletonInstance();
}

bool ExternalOpener::isOpenableTarget (const juce::String& target)
{
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

    for (auto p = target.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    const auto lower = target.toLowerCase();
    if (lower.startsWith ("https://") || lower.startsWith ("http://"))
        return target.length() > lower.indexOf ("://") + 3;

    return juce::File::isAbsolutePath (target) && target.startsWithChar ('/');
}

bool ExternalOpener::open (const juce::String& target)
{
    if (! isOpenableTarget (target))
    {
        std::cerr << "ExternalOpener: refused a target that is not a web address or an absolute path" << std::endl;
        return false;
    }

    if (openOverride)
        return openOverride (target);

    const auto program = findOnPath (programName);
    if (program.isEmpty())
    {
        std::cerr << "ExternalOpener: " << programName << " was not found: nothing opened" << std::endl;
        return false;
    }

    auto child = std::make_unique<juce::ChildProcess>();
    // An argument list: the target reaches xdg-open as one argument, untouched by any shell.
    // Neither output is wanted (both go to /dev/null), so the child never blocks on a pipe.
    if (! child->start (juce::StringArray { program, target }, 0))
        return false;

    running.push_back (std::move (child));
    if (! isTimerRunning())
        startTimer (reapIntervalMs);
    return true;
}

void ExternalOpener::reapFinished()
{
    running.erase (std::remove_if (running.begin(), running.end(),
                                   [] (const std::unique_ptr<juce::ChildProcess>& child) { return ! child->isRunning(); }),
                   running.end());
}

void ExternalOpener::timerCallback()
{
    reapFinished();
    if (running.empty())
        stopTimer();
}
