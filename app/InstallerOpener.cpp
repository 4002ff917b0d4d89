// InstallerOpener: see InstallerOpener.h.
#include "InstallerOpener.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool InstallerOpener::open (const juce::File& file, const juce::String& program, int timeLimitMs)
{
    if (! file.existsAsFile() || program.isEmpty())
        return false;

    const auto programText = program.toStdString();
    const auto path = file.getFullPathName().toStdString();
    // posix_spawnp takes non-const pointers; these point into the two strings above, which must
    // stay alive until the spawn returns.
    char* const argv[] = { const_cast<char*> (programText.c_str()), const_cast<char*> (path.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard error is not redirected, so the child's error messages still go where this
    // process's do.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);

    pid_t child = -1;
    // posix_spawnp searches PATH for a name without "/"; an exec that fails ends the child with
    // status 127, which counts as not opened.
    const int spawned = posix_spawnp (&child, programText.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return false;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeLimitMs;
    for (;;)
    {
        int status = 0;
        const auto waited = ::waitpid (child, &status, WNOHANG);
        if (waited == child)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        // A wait that fails for another reason, such as ECHILD when there is no child to wait for,
        // leaves the exit status unknown and counts as not opened.
        if (waited < 0 && errno != EINTR)
            return false;
        // Checked after the wait, so even a limit of 0 looks at the child once before killing it.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            ::kill (child, SIGKILL);
            // Collects the killed child, which would otherwise stay behind as a zombie.
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
            return false;
        }
        juce::Thread::sleep (10);
    }
}
