// InstallerOpener: hands the verified installer to the system's software installer through
// `xdg-open FILE`, started with an argument list (no shell) and waited for within a time limit.
// Only a normal exit with status 0 counts as opened: a child that exits otherwise, is killed by
// a signal, or runs past the limit (then killed) does not. JUCE 7.0.5's Process::openDocument
// runs /bin/sh and succeeds once fork does, and ChildProcess::getExitCode reads 0 for a child
// killed by a signal, so neither can tell.
//
// Threads: any thread; the update flow calls it on the message thread, which it blocks for at
// most the time limit.
#pragma once

#include <juce_core/juce_core.h>

class InstallerOpener
{
public:
    InstallerOpener() = delete;

    static constexpr int defaultTimeLimitMs = 10000;

    /** Runs PROGRAM FILE (the program found on PATH when it has no "/") with standard input and
        output on /dev/null; true only for a normal exit with status 0 within the limit. */
    static bool open (const juce::File& file, const juce::String& program = "xdg-open",
                      int timeLimitMs = defaultTimeLimitMs);
};
