// AudioDeviceStartLock: lets only one Quorvane process of this user at a time open its audio devices.
// Opening and scanning JACK clients from two processes at the same moment can deadlock inside
// libjack (its client sockets are named per user and client name, not per server), leaving an
// application stuck before its message loop starts. The lock is an flock on
// /tmp/quorvane-audio-start-<uid>.lock, a file of ours (created 0600, never through a symbolic
// link); when it cannot be had safely, or not within the time limit, the caller goes on without
// it rather than waiting for ever.
//
// Threads: whichever thread opens the devices (the message thread); blocks it for at most the
// time limit.
#pragma once

#include <juce_core/juce_core.h>

class AudioDeviceStartLock
{
public:
    explicit AudioDeviceStartLock (int timeLimitMs = 15000);
    /** The same lock on another file (tests, which must not meet the user's real holders). */
    AudioDeviceStartLock (const juce::File& file, int timeLimitMs);
    ~AudioDeviceStartLock();

    /** True when this object holds the lock. */
    bool isHeld() const noexcept { return held; }

    /** The lock file of this user. */
    static juce::File lockFile();

private:
    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceStartLock)
};
