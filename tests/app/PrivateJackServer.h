// PrivateJackServer: a JACK server of a test's own (dummy driver, 48000 Hz, 128 frames, a private
// server name that JACK_DEFAULT_SERVER points at while it lives), started and ended by its
// process id. It can be stopped with any signal and started again under the same name.
//
// JACK keeps a system-wide table of eight running servers; a server that does not end cleanly
// (SIGKILL) leaves its entry behind, and only a server of the same name takes it back. So after
// every stop that was not a clean exit the server is started once more under its name and ended
// with SIGTERM, which frees the entry.
//
// The server runs through tests/support/jackd-own-metadata.sh (QUORVANE_JACKD_WRAPPER), which
// keeps JACK's metadata database, deleted by every server that ends, away from the clients that
// other tests open meanwhile.
#pragma once

#include "AudioDeviceStartLock.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class PrivateJackServer
{
public:
    PrivateJackServer()
        : name ("quorvane-test-" + juce::String ((int) getpid()) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()))
    {
        if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
            previousServer = previous;
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        start();
    }

    ~PrivateJackServer()
    {
        stop (SIGTERM);

        // Semaphore files its clients left behind (/dev/shm/jack_sem.<uid>_<server>_<client>).
        for (const auto& f : juce::File ("/dev/shm").findChildFiles (juce::File::findFiles, false, "jack_sem.*_" + name + "_*"))
            f.deleteFile();

        if (previousServer.empty())
            unsetenv ("JACK_DEFAULT_SERVER");
        else
            setenv ("JACK_DEFAULT_SERVER", previousServer.c_str(), 1);
    }

    static bool isInstalled()
    {
        return juce::File ("/usr/bin/jackd").existsAsFile() || juce::File ("/usr/local/bin/jackd").existsAsFile();
    }

    /** Starts the server (again) under its name; false if it cannot be spawned. */
    bool start()
    {
        if (pid > 0)
            return true;

        std::vector<std::string> args { QUORVANE_JACKD_WRAPPER, "--no-realtime", "-t", "100", "-n", name.toStdString(), "-d", "dummy", "-r", "48000", "-p", "128" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const bool spawned = posix_spawn (&pid, QUORVANE_JACKD_WRAPPER, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);

        if (! spawned)
            pid = -1;
        return spawned;
    }

    /** Sends `signal` and waits for the server to end; frees its entry in JACK's server table
        when it did not end cleanly. */
    void stop (int signal)
    {
        if (pid <= 0)
            return;

        kill (pid, signal);
        int status = 0;
        waitpid (pid, &status, 0);
        pid = -1;

        if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            return;

        if (start() && waitUntilAnswering())
        {
            kill (pid, SIGTERM);
            waitpid (pid, &status, 0);
        }
        else if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
        pid = -1;
    }

    /** Waits until the server lists its ports. Each scan opens a JACK client, so it takes the
        user's audio start lock as the application does: two processes opening clients of one
        name at the same moment break each other's start, whatever their servers. */
    bool waitUntilAnswering()
    {
        for (int attempt = 0; pid > 0 && attempt < 50; ++attempt)
        {
            {
                const AudioDeviceStartLock oneAtATime;
                std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
                if (jack == nullptr)
                    return false;
                jack->scanForDevices();
                if (! jack->getDeviceNames (false).isEmpty())
                    return true;
            }
            juce::Thread::sleep (100);
        }
        return false;
    }

    juce::String name;
    pid_t pid = -1;
    std::string previousServer;
};
