// DetachedJob: runs a job once on a thread of its own that nobody waits for (the update flow's
// fetch and download). The job holds everything it needs and reports through posted messages.
//
// JUCE 7.0.5's Thread::launch is not used: a job that ends before startThread has returned
// deletes the thread object, with the start lock still held by the launching thread.
//
// Threads: launch runs on the caller's thread; the job on its own, named for the system.
#pragma once

#include "SystemThreadName.h"

#include <functional>
#include <system_error>
#include <thread>

struct DetachedJob
{
    /** Starts the job; false when no thread could be started. systemName: at most 15
        characters (the name the system shows). */
    static bool launch (const char* systemName, std::function<void()> job)
    {
        try
        {
            std::thread ([systemName, work = std::move (job)]
            {
                SystemThreadName::set (systemName);
                work();
            }).detach();
            return true;
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }
};
