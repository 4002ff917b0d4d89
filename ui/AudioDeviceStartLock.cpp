/*
 * Serialises audio device opening per user with an advisory flock: the constructor polls until a
 * deadline, the destructor releases. Any failure just leaves isHeld() false, so callers must query
 * it.
 */
#include "AudioDeviceStartLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

juce::File AudioDeviceStartLock::lockFile()
{
    return juce::File ("/tmp").getChildFile ("quorvane-audio-start-" + juce::String ((juce::int64) ::geteuid()) + ".lock");
}

AudioDeviceStartLock::AudioDeviceStartLock (int timeLimitMs) : AudioDeviceStartLock (lockFile(), timeLimitMs)
{
}

AudioDeviceStartLock::AudioDeviceStartLock (const juce::File& file, int timeLimitMs)
{
    // Without O_CLOEXEC a program started meanwhile would inherit the descriptor and could keep
    // the lock alive.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_uid != ::geteuid())
    {
        // Somebody else's file under our name: no lock rather than theirs.
        ::close (fd);
        fd = -1;
        return;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeLimitMs);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            held = true;
            return;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
            return;

        // Tested after the attempt, so a limit of 0 still tries once.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return;

        juce::Thread::sleep (20);
    }
}

AudioDeviceStartLock::~AudioDeviceStartLock()
{
    if (fd >= 0)
    {
        // Unlocking explicitly frees the lock even if a forked child still has the descriptor.
        if (held)
            ::flock (fd, LOCK_UN);

        ::close (fd);
    }
}
