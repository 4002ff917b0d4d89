#include "CrashSentinel.h"

#include <cerrno>
#include <climits>

#include <signal.h>
#include <unistd.h>

namespace
{
int ownProcessId()
{
    return (int) ::getpid();
}
} // namespace

CrashSentinel::CrashSentinel (juce::File settingsFile)
    : settings (std::move (settingsFile)),
      sentinel (settings.getSiblingFile ("SENTINEL"))
{
}

bool CrashSentinel::check()
{
    movedAside = juce::File();

    if (! sentinel.existsAsFile())
    {
        writeOwnProcessId();
        return false;
    }

    const auto owner = recordedProcessId();

    // Another instance sharing the settings folder is building its window right now.
    if (owner > 0 && owner != ownProcessId() && processIsRunning (owner))
        return false;

    moveSettingsAside();

    // The sentinel stays, but from now on it is ours: release() clears it once this build
    // succeeds, and a crash of this build is found by the next start.
    writeOwnProcessId();
    return true;
}

void CrashSentinel::release()
{
    if (sentinel.existsAsFile() && recordedProcessId() == ownProcessId())
        sentinel.deleteFile();
}

juce::File CrashSentinel::movedAsideFile() const
{
    return movedAside;
}

juce::File CrashSentinel::sentinelFile() const
{
    return sentinel;
}

bool CrashSentinel::processIsRunning (int pid)
{
    if (pid <= 0)
        return false;

    if (::kill ((pid_t) pid, 0) == 0)
        return true;

    return errno != ESRCH;   // EPERM: it exists but belongs to someone else
}

int CrashSentinel::recordedProcessId() const
{
    const auto text = sentinel.loadFileAsString().trim();

    if (text.isEmpty() || text.length() > 10 || ! text.containsOnly ("0123456789"))
        return 0;

    const auto value = text.getLargeIntValue();
    return value > 0 && value <= INT_MAX ? (int) value : 0;
}

bool CrashSentinel::writeOwnProcessId()
{
    return sentinel.replaceWithText (juce::String (ownProcessId()));
}

void CrashSentinel::moveSettingsAside()
{
    if (! settings.existsAsFile())
        return;

    const auto name = "POSSIBLY_BAD_" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H.%M.%S");

    // The name has no extension of its own (its dots belong to the time), so numbering goes on
    // its end: a second crashed start within the same second gets "..._2".
    const auto target = settings.getParentDirectory().getNonexistentChildFile (name, {}, false);

    if (settings.moveFileTo (target))
        movedAside = target;
}
