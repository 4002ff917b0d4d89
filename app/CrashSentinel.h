// CrashSentinel: protects the application settings file against a start that crashes while it
// builds its window or headless holder. The file "SENTINEL" beside the settings file exists only
// while a builder runs and records the id of the process that is building. When the next start
// finds it and that process is gone, the previous start crashed: the settings file is moved
// aside (to "POSSIBLY_BAD_" plus the local time) so that this start begins with defaults. A
// sentinel of another instance that is building right now is left alone.
//
// Threads: the message thread (the application object's builders). Owner: the application
// object, one per builder run. The crash notice is the application object's business.
#pragma once

#include <juce_core/juce_core.h>

class CrashSentinel
{
public:
    /** The sentinel is settingsFile's sibling "SENTINEL". */
    explicit CrashSentinel (juce::File settingsFile);

    /** The check that starts building a window or headless holder. Returns true when the previous
        start crashed while building: the sentinel was there and the process it records is no
        longer running (an empty or unreadable sentinel, or one recording this very process, also
        counts as a crash). The settings file, when there is one, has then been moved to a
        non-existing sibling named "POSSIBLY_BAD_" + local time "%Y-%m-%d_%H.%M.%S", and the
        sentinel stays, now recording this process.
        Otherwise, when no sentinel was there, creates it holding this process's id; when a live
        other process owns it, touches nothing. */
    bool check();

    /** Deletes the sentinel once the holder (and window) exist; only when it still records this
        process's id, so a sentinel of another building instance stays. */
    void release();

    /** Where check() moved the settings file, or {} when it moved nothing. */
    juce::File movedAsideFile() const;

    /** The file this object reads and writes. */
    juce::File sentinelFile() const;

    /** True while a process with this id exists (kill (pid, 0) succeeds or fails with EPERM).
        Ids of 0 and below are never running: they name process groups, not processes. */
    static bool processIsRunning (int pid);

private:
    /** The id recorded in the sentinel, or 0 when it is empty, unreadable or not an id. */
    int recordedProcessId() const;
    bool writeOwnProcessId();
    void moveSettingsAside();

    juce::File settings, sentinel, movedAside;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashSentinel)
};
