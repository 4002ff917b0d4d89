// CrashSentinel: a real settings folder in a temporary directory; other processes are real child
// processes (a running "sleep", and a "true" that has ended and been reaped).
#include "CrashSentinel.h"

#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

/** A child process running `program args...`; killed and reaped on destruction. */
class ChildProcess
{
public:
    explicit ChildProcess (std::vector<std::string> command)
    {
        std::vector<char*> argv;

        for (auto& a : command)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
    }

    ~ChildProcess() { reap (true); }

    void reap (bool killFirst)
    {
        if (pid <= 0 || reaped)
            return;

        if (killFirst)
            ::kill (pid, SIGKILL);

        int status = 0;
        ::waitpid (pid, &status, 0);
        reaped = true;
    }

    pid_t pid = -1;
    bool reaped = false;
};

/** The id of a process that has ended and been reaped. */
int deadProcessId()
{
    ChildProcess child ({ "true" });
    child.reap (false);
    return (int) child.pid;
}

class CrashSentinelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = makeUniqueTempFolder ("quorvane-sentinel-test");
        settings = folder.getChildFile ("Quorvane.settings");
        ASSERT_TRUE (settings.replaceWithText (settingsText));
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File sentinel() const { return folder.getChildFile ("SENTINEL"); }

    juce::Array<juce::File> movedAside() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "POSSIBLY_BAD_*");
    }

    juce::File folder, settings;
    const juce::String settingsText { "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"k\" val=\"v\"/></PROPERTIES>" };
    const juce::String ownPid { (int) ::getpid() };
};

TEST_F (CrashSentinelTest, AbsentSentinelIsCreatedWithOurPidAndReleased)
{
    CrashSentinel guard (settings);
    EXPECT_EQ (guard.sentinelFile(), sentinel());

    EXPECT_FALSE (guard.check());
    ASSERT_TRUE (sentinel().existsAsFile());
    EXPECT_EQ (sentinel().loadFileAsString().trim(), ownPid);
    EXPECT_EQ (guard.movedAsideFile(), juce::File());
    EXPECT_EQ (settings.loadFileAsString(), settingsText);
    EXPECT_TRUE (movedAside().isEmpty());

    guard.release();
    EXPECT_FALSE (sentinel().exists());
    EXPECT_EQ (settings.loadFileAsString(), settingsText);
}

TEST_F (CrashSentinelTest, SentinelOfADeadProcessMovesTheSettingsAside)
{
    ASSERT_TRUE (sentinel().replaceWithText (juce::String (deadProcessId())));

    CrashSentinel guard (settings);
    EXPECT_TRUE (guard.check());

    EXPECT_FALSE (settings.exists());
    const auto moved = guard.movedAsideFile();
    ASSERT_TRUE (moved.existsAsFile());
    EXPECT_EQ (moved.getParentDirectory(), folder);
    EXPECT_TRUE (std::regex_match (moved.getFileName().toStdString(),
                                   std::regex (R"(POSSIBLY_BAD_\d{4}-\d{2}-\d{2}_\d{2}\.\d{2}\.\d{2})")))
        << moved.getFileName();
    EXPECT_EQ (moved.loadFileAsString(), settingsText);

    // The sentinel stays while this start builds; it now records us, so a successful build clears
    // it and the start after this one is not taken for another crash.
    ASSERT_TRUE (sentinel().existsAsFile());
    EXPECT_EQ (sentinel().loadFileAsString().trim(), ownPid);
    guard.release();
    EXPECT_FALSE (sentinel().exists());

    CrashSentinel next (folder.getChildFile ("Quorvane.settings"));
    EXPECT_FALSE (next.check());
}

TEST_F (CrashSentinelTest, TwoCrashedStartsInARowLeaveTwoFiles)
{
    const auto crashedPid = deadProcessId();

    for (int start = 0; start < 2; ++start)
    {
        ASSERT_TRUE (settings.replaceWithText (settingsText + juce::String (start)));
        ASSERT_TRUE (sentinel().replaceWithText (juce::String (crashedPid)));

        CrashSentinel guard (settings);
        EXPECT_TRUE (guard.check()) << start;
        EXPECT_EQ (guard.movedAsideFile().loadFileAsString(), settingsText + juce::String (start));
    }

    const auto files = movedAside();
    ASSERT_EQ (files.size(), 2);
    EXPECT_NE (files[0], files[1]);
}

TEST_F (CrashSentinelTest, CrashWithoutSettingsFileMovesNothing)
{
    ASSERT_TRUE (settings.deleteFile());
    ASSERT_TRUE (sentinel().replaceWithText (juce::String (deadProcessId())));

    CrashSentinel guard (settings);
    EXPECT_TRUE (guard.check());
    EXPECT_EQ (guard.movedAsideFile(), juce::File());
    EXPECT_TRUE (movedAside().isEmpty());
}

// Sentinel contents that cannot name a live other process: each counts as a crash.
class CrashSentinelContent : public CrashSentinelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P (CrashSentinelContent, CountsAsACrash)
{
    juce::String content (GetParam());
    content = content.replace ("OWN", ownPid);
    ASSERT_TRUE (sentinel().replaceWithText (content));

    CrashSentinel guard (settings);
    EXPECT_TRUE (guard.check()) << content;
    EXPECT_FALSE (settings.exists());
    EXPECT_EQ (movedAside().size(), 1);
}

INSTANTIATE_TEST_SUITE_P (CrashSentinel, CrashSentinelContent, ::testing::Values (
    "",                 // older format, or a crash before the id was written
    "\n",
    "not a pid",
    "OWN",              // our own id: this process is not building another window
    "0",                // would name our process group
    "-1",               // would name every process
    "12x",
    "99999999999999"));

class CrashSentinelLiveOwner : public CrashSentinelTest, public ::testing::WithParamInterface<bool> {};

TEST_P (CrashSentinelLiveOwner, IsNotACrashAndIsLeftToItsOwner)
{
    ChildProcess sleeper ({ "sleep", "30" });
    ASSERT_GT (sleeper.pid, 0);
    const auto owner = GetParam() ? juce::String ((int) sleeper.pid) : juce::String ((int) ::getppid());
    ASSERT_TRUE (sentinel().replaceWithText (owner));

    CrashSentinel guard (settings);
    EXPECT_FALSE (guard.check());
    EXPECT_EQ (guard.movedAsideFile(), juce::File());
    EXPECT_EQ (settings.loadFileAsString(), settingsText);
    EXPECT_TRUE (movedAside().isEmpty());

    guard.release();
    ASSERT_TRUE (sentinel().existsAsFile());
    EXPECT_EQ (sentinel().loadFileAsString(), owner);
}

INSTANTIATE_TEST_SUITE_P (CrashSentinel, CrashSentinelLiveOwner, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "ChildSleep" : "ParentProcess"; });

TEST (CrashSentinelProcess, TellsRunningFromGoneProcesses)
{
    EXPECT_TRUE (CrashSentinel::processIsRunning ((int) ::getpid()));

    ChildProcess sleeper ({ "sleep", "30" });
    ASSERT_GT (sleeper.pid, 0);
    EXPECT_TRUE (CrashSentinel::processIsRunning ((int) sleeper.pid));
    sleeper.reap (true);
    EXPECT_FALSE (CrashSentinel::processIsRunning ((int) sleeper.pid));

    EXPECT_TRUE (CrashSentinel::processIsRunning (1));   // exists even when we may not signal it
    EXPECT_FALSE (CrashSentinel::processIsRunning (0));
    EXPECT_FALSE (CrashSentinel::processIsRunning (-1));
}

} // namespace
