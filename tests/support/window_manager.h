// A light window manager (openbox, Debian package openbox) on the test's X server for the
// duration of a scope: started as its own process, waited for until it has taken the screen
// (its check window on the root), ended with SIGTERM by its process id and waited for when the
// scope ends (the X server hands its windows back to the root). For window tests that must hold
// with and without a window manager. Include it after every other header (it brings Xlib).
#pragma once

#include "message_pump.h"
#include "x11_windows.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class ScopedWindowManager
{
public:
    /** Starts openbox (when asked to; otherwise nothing) and waits up to 10 s for it. */
    explicit ScopedWindowManager (bool start)
    {
        if (! start)
            return;
        x11_windows::Connection x;
        if (! x.open())
            return;
        x.forgetWindowManager();
        char program[] = "openbox", option[] = "--sm-disable";
        char* arguments[] = { program, option, nullptr };
        if (posix_spawnp (&pid, program, nullptr, nullptr, arguments, environ) != 0)
        {
            pid = -1;
            return;
        }
        ready = pumpUntil ([&x] { return x.windowManagerRuns(); }, 10000);
        pumpMessages (100);
    }

    ~ScopedWindowManager()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
        pumpMessages (100);
    }

    ScopedWindowManager (const ScopedWindowManager&) = delete;
    ScopedWindowManager& operator= (const ScopedWindowManager&) = delete;

    /** Whether it was started and has taken the screen. */
    bool running() const { return ready; }

private:
    pid_t pid = -1;
    bool ready = false;
};
