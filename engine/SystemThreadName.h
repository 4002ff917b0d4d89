// SystemThreadName: the name the system shows for the calling thread (top -H, perf, gdb,
// /proc/<pid>/task/<tid>/comm). Linux keeps 15 characters and refuses a longer name outright,
// so a thread whose own name is longer would show as the process ("Quorvane"): each of our
// threads gives the system a short form of its name as the first thing it does.
//
// NamedTimeSliceThread: a TimeSliceThread that does so.
//
// Threads: the thread that is named.
#pragma once

#include <juce_core/juce_core.h>

#include <pthread.h>

#include <cstring>

struct SystemThreadName
{
    /** The most characters the system keeps. */
    static constexpr size_t maxLength = 15;

    /** Gives the calling thread its short name; false if the name is empty or too long. */
    static bool set (const char* shortName) noexcept
    {
        const size_t n = shortName != nullptr ? std::strlen (shortName) : 0;
        if (n == 0 || n > maxLength)
            return false;
        return pthread_setname_np (pthread_self(), shortName) == 0;
    }
};

class NamedTimeSliceThread : public juce::TimeSliceThread
{
public:
    /** `name` as the framework knows it; `systemName` (at most 15 characters) for the system. */
    NamedTimeSliceThread (const juce::String& name, const char* systemName)
        : juce::TimeSliceThread (name), shortName (systemName) {}

    /** Stops the thread while this class's run() is still there to return from (as the base
        class's destructor would, but later). */
    ~NamedTimeSliceThread() override { stopThread (2000); }

    void run() override
    {
        SystemThreadName::set (shortName);
        juce::TimeSliceThread::run();
    }

private:
    const char* const shortName;
};
