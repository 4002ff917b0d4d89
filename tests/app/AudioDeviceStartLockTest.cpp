// AudioDeviceStartLock: one holder at a time, a bounded wait for the next, and a lock file that
// is this user's own.
#include "AudioDeviceStartLock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST (AudioDeviceStartLock, OneAtATimeAndTheNextWaitsOnlyUpToItsLimit)
{
    // A lock file of this test's own: the user's real one is taken by every other test that
    // opens JACK clients meanwhile.
    const juce::TemporaryFile scratch (".lock");
    const auto file = scratch.getFile();
    auto first = std::make_unique<AudioDeviceStartLock> (file, 15000);
    ASSERT_TRUE (first->isHeld());

    const auto started = juce::Time::getMillisecondCounter();
    {
        const AudioDeviceStartLock second (file, 150);
        EXPECT_FALSE (second.isHeld()) << "the first still holds it";
    }
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 140u);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u) << "gave up at its limit";

    first = nullptr;
    const AudioDeviceStartLock third (file, 150);
    EXPECT_TRUE (third.isHeld()) << "free again once released";

    struct stat st {};
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISREG (st.st_mode));
    EXPECT_EQ (st.st_uid, ::geteuid());
    EXPECT_EQ (st.st_mode & 077, 0u) << "no access for others";

    // The application's own lock is this user's file in /tmp.
    EXPECT_EQ (AudioDeviceStartLock::lockFile().getFullPathName(),
               "/tmp/quorvane-audio-start-" + juce::String ((juce::int64) ::geteuid()) + ".lock");
}
