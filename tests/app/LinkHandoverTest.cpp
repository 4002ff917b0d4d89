// LinkHandover: a real FIFO in a private temporary runtime folder; links are delivered through
// the real JUCE message loop on the test's main thread.
#include "LinkHandover.h"

#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

/** What a listener received, and whether each arrived on the message thread. */
struct Received
{
    // Once a link arrives on another thread the flag stays false, whatever follows. The list has
    // no lock, as the test reads it on the message thread, where deliveries are expected.
    void operator() (const juce::String& link)
    {
        links.add (link);
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    /** Runs the message loop until `count` links arrived or the time is up. */
    bool waitFor (int count, int timeoutMs = 5000)
    {
        const auto start = Clock::now();

        // Runs the loop in slices of 10 ms, so the wait ends soon after the last link. It can
        // return with more links than asked for, which is why tests check the exact size
        // afterwards.
        while (links.size() < count && millisecondsSince (start) < timeoutMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return links.size() >= count;
    }

    juce::StringArray links;
    bool allOnMessageThread = true;
};

// Each test gets a temporary folder of its own, and listener and sender meet in the runtime folder
// inside it. Listeners are locals of the test bodies, so they have closed their pipe before
// TearDown() deletes the tree.
class LinkHandoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = makeUniqueTempFolder ("quorvane-links-test");
        ASSERT_EQ (::chmod (base.getFullPathName().toRawUTF8(), 0700), 0);
        // Only named here, not created: a listener has to make it, and tests that need it without
        // a listener create it themselves.
        runtime = base.getChildFile ("quorvane");
    }

    void TearDown() override { base.deleteRecursively(); }

    // The listener keeps a reference to `into`, so a test must declare its Received first and let
    // it outlive the listener. Leaving out `dir` selects the runtime folder.
    std::unique_ptr<LinkHandover> listen (Received& into, juce::File dir = {})
    {
        return std::make_unique<LinkHandover> ([&into] (const juce::String& link) { into (link); },
                                               dir == juce::File() ? runtime : dir);
    }

    // A failed ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    static void setMode (const juce::File& f, mode_t mode)
    {
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), mode), 0);
    }

    // Uses lstat so that a symbolic link is reported as itself, not as its target. If the entry is
    // missing the zeroed struct gives mode 0, which is no FIFO.
    static mode_t modeOf (const juce::File& f)
    {
        struct stat st {};
        ::lstat (f.getFullPathName().toRawUTF8(), &st);
        return st.st_mode;
    }

    /** Writes raw bytes into the pipe the way a foreign writer would. */
    void writeRaw (const std::string& bytes)
    {
        // Opening a FIFO for writing blocks until someone has it open for reading, so call this
        // only while a listener is listening.
        const auto fd = ::open (LinkHandover::pipeFile (runtime).getFullPathName().toRawUTF8(), O_WRONLY);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
        ::close (fd);
    }

    juce::File base, runtime;
};

TEST_F (LinkHandoverTest, ListenerReceivesSentLinksOnTheMessageThread)
{
    Received received;
    auto listener = listen (received);
    ASSERT_TRUE (listener->isListening());

    // The folder and the pipe are private.
    EXPECT_EQ (modeOf (runtime) & 0777, 0700u);
    EXPECT_TRUE (S_ISFIFO (modeOf (LinkHandover::pipeFile (runtime))));
    EXPECT_EQ (modeOf (LinkHandover::pipeFile (runtime)) & 0777, 0600u);

    const juce::String withPassword ("quorv://join/Band%20One?pw=s3cret&user=Ann");
    // The bytes c3 bc are one character in UTF-8, so this link shows that the text survives the
    // way into bytes and back.
    const juce::String nonAscii (juce::CharPointer_UTF8 ("velorin://join/Gr\xc3\xbcn"));

    EXPECT_TRUE (LinkHandover::sendToRunningInstance (withPassword, runtime));
    EXPECT_TRUE (LinkHandover::sendToRunningInstance (nonAscii, runtime));

    ASSERT_TRUE (received.waitFor (2));
    ASSERT_EQ (received.links.size(), 2);
    EXPECT_EQ (received.links[0], withPassword);
    EXPECT_EQ (received.links[1], nonAscii);
    EXPECT_TRUE (received.allOnMessageThread);
}

TEST_F (LinkHandoverTest, ReaderDropsOverLongAndInvalidLinesOnly)
{
    Received received;
    auto listener = listen (received);
    ASSERT_TRUE (listener->isListening());

    // Seven lines go in and three come out. The limit is tested from both sides: maxLineBytes + 1
    // bytes are dropped, exactly maxLineBytes pass, the newline not counted. The bytes ff and fe
    // never occur in UTF-8, and c0 af is a forbidden two-byte form of "/". The empty line delivers
    // nothing, and each good line after a bad one shows that the reader picks up again at the next
    // newline.
    writeRaw (std::string ((size_t) LinkHandover::maxLineBytes + 1, 'a') + "\n"
              + "quorv://join/after-long\n"
              + "quorv://join/bad\xff\xfe" + "\n"
              + "quorv://join/overlong\xc0\xaf" + "\n"
              + "\n"
              + std::string ((size_t) LinkHandover::maxLineBytes, 'b') + "\n"
              + "quorv://join/last\n");

    ASSERT_TRUE (received.waitFor (3));
    // Keeps the loop running after the third link, so that a wrongly accepted line would have time
    // to show up in the count.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    ASSERT_EQ (received.links.size(), 3);
    EXPECT_EQ (received.links[0], "quorv://join/after-long");
    EXPECT_EQ (received.links[1], juce::String::repeatedString ("b", LinkHandover::maxLineBytes));
    EXPECT_EQ (received.links[2], "quorv://join/last");
}

TEST_F (LinkHandoverTest, SendingWithNobodyListeningFailsQuickly)
{
    // One clock covers all four attempts, so together they must stay under 500 ms.
    const auto start = Clock::now();
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", runtime));   // no folder

    ASSERT_TRUE (runtime.createDirectory());
    setMode (runtime, 0700);
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", runtime));   // no pipe

    // A pipe left behind by a crashed instance: nobody reads it.
    ASSERT_EQ (::mkfifo (LinkHandover::pipeFile (runtime).getFullPathName().toRawUTF8(), 0600), 0);
    // A plain blocking open for writing would hang here for want of a reader; the send has to give
    // up at once instead.
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", runtime));

    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", juce::File()));
    EXPECT_LT (millisecondsSince (start), 500);
}

TEST_F (LinkHandoverTest, StaleEntryAtThePipesPlaceIsReplaced)
{
    ASSERT_TRUE (runtime.createDirectory());
    setMode (runtime, 0700);
    const auto pipe = LinkHandover::pipeFile (runtime);

    for (const bool staleIsFifo : { true, false })
    {
        SCOPED_TRACE (staleIsFifo ? "stale FIFO" : "stale regular file");

        // Under the usual umask 022 the stale FIFO keeps mode 0644, so the check for 0600 below
        // fails if the listener merely reuses it as it is.
        if (staleIsFifo)
            ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
        else
            ASSERT_TRUE (pipe.replaceWithText ("left over"));

        Received received;
        auto listener = listen (received);
        ASSERT_TRUE (listener->isListening());
        EXPECT_TRUE (S_ISFIFO (modeOf (pipe)));
        EXPECT_EQ (modeOf (pipe) & 0777, 0600u);

        EXPECT_TRUE (LinkHandover::sendToRunningInstance ("quorv://join/fresh", runtime));
        ASSERT_TRUE (received.waitFor (1));
        EXPECT_EQ (received.links[0], "quorv://join/fresh");

        // Ending the listener removes the pipe, which also frees the path for the next round's
        // stale entry.
        listener.reset();
        EXPECT_FALSE (pipe.exists());
    }
}

TEST_F (LinkHandoverTest, UnsafeRuntimeFoldersAreRefusedOnBothSides)
{
    // A listener in a safe folder; every unsafe way of reaching it is refused by the sender.
    Received received;
    auto listener = listen (received);
    ASSERT_TRUE (listener->isListening());

    const auto viaLink = base.getChildFile ("linked");
    // The link leads to the very folder that has a live listener, so only the path taken can be
    // the reason for the refusal.
    ASSERT_TRUE (runtime.createSymbolicLink (viaLink, true));
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", viaLink));

    // The owner keeps full access in each mode; what differs is the extra bits, down to 0701,
    // where others may only pass through the folder.
    for (const mode_t mode : { 0770, 0750, 0705, 0701 })
    {
        setMode (runtime, mode);
        EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", runtime)) << std::oct << mode;
    }

    setMode (runtime, 0700);
    // The folder is private again, so this refusal rests on the pipe's own mode: 0620 lets the
    // group write.
    setMode (LinkHandover::pipeFile (runtime), 0620);
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", runtime));
    setMode (LinkHandover::pipeFile (runtime), 0600);

    // A send could return false and still have written something; running the loop shows that no
    // link got through.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (received.links.isEmpty());
    listener.reset();

    // Listeners refuse a group-accessible folder and a symbolic link to a safe one.
    const auto shared = base.getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory());
    setMode (shared, 0770);
    EXPECT_FALSE (listen (received, shared)->isListening());
    EXPECT_FALSE (LinkHandover::pipeFile (shared).exists());

    const auto safe = base.getChildFile ("safe");
    ASSERT_TRUE (safe.createDirectory());
    setMode (safe, 0700);
    const auto safeLink = base.getChildFile ("safe-link");
    ASSERT_TRUE (safe.createSymbolicLink (safeLink, true));
    EXPECT_FALSE (listen (received, safeLink)->isListening());
    EXPECT_FALSE (LinkHandover::pipeFile (safe).exists());

    // A regular file where the pipe should be is not written to.
    setMode (shared, 0700);
    ASSERT_TRUE (LinkHandover::pipeFile (shared).replaceWithText (""));
    // Folder and file now both have private modes, which leaves the file's type as the reason to
    // refuse.
    setMode (LinkHandover::pipeFile (shared), 0600);
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", shared));
    EXPECT_EQ (LinkHandover::pipeFile (shared).getSize(), 0);
}

TEST_F (LinkHandoverTest, DefaultRuntimeFolderNeedsAPrivateXdgRuntimeDir)
{
    const auto* previous = std::getenv ("XDG_RUNTIME_DIR");
    // Copies the text because setenv may invalidate the pointer from getenv. The optional keeps a
    // variable that was unset apart from one that was set to nothing.
    const std::optional<std::string> saved = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;

    const auto xdg = base.getChildFile ("xdg");
    ASSERT_TRUE (xdg.createDirectory());
    const auto xdgLink = base.getChildFile ("xdg-link");
    ASSERT_TRUE (xdg.createSymbolicLink (xdgLink, true));

    // The mode is applied to the xdg folder in each row, even when the value points elsewhere.
    // Rows with 0700 and no expected folder therefore fail on the value itself, such as a symbolic
    // link, a relative path or a missing folder.
    struct EnvCase { juce::String value; mode_t mode; juce::File expected; };
    const EnvCase cases[] = {
        { xdg.getFullPathName(), 0700, xdg.getChildFile ("quorvane") },
        { xdg.getFullPathName(), 0770, {} },
        { xdg.getFullPathName(), 0755, {} },
        { xdgLink.getFullPathName(), 0700, {} },
        { "relative/dir", 0700, {} },
        { "", 0700, {} },
        { base.getChildFile ("missing").getFullPathName(), 0700, {} },
    };

    for (const auto& c : cases)
    {
        setMode (xdg, c.mode);
        ::setenv ("XDG_RUNTIME_DIR", c.value.toRawUTF8(), 1);
        // The expected result changes from row to row within one process, so the function must
        // read the environment on each call.
        EXPECT_EQ (LinkHandover::defaultRuntimeDirectory(), c.expected) << c.value << " mode " << std::oct << c.mode;
    }

    ::unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_EQ (LinkHandover::defaultRuntimeDirectory(), juce::File());

    // Puts the variable back for later tests in this process. If it was unset before, the unsetenv
    // above has already restored that.
    if (saved)
        ::setenv ("XDG_RUNTIME_DIR", saved->c_str(), 1);
}

TEST_F (LinkHandoverTest, SecondListenerDoesNotTakeOver)
{
    Received first, second;
    auto listener = listen (first);
    ASSERT_TRUE (listener->isListening());

    {
        // Both want the same pipe, but unlike the stale entries this one has a live reader, so it
        // must not be replaced. The inner scope ends the second listener while the first still
        // runs.
        auto other = listen (second);
        EXPECT_FALSE (other->isListening());
    }

    // The second one's end left the first one's pipe in place.
    EXPECT_TRUE (LinkHandover::sendToRunningInstance ("quorv://join/one", runtime));
    ASSERT_TRUE (first.waitFor (1));
    EXPECT_EQ (first.links[0], "quorv://join/one");
    EXPECT_TRUE (second.links.isEmpty());

    // Once the first is gone, a new listener takes the pipe.
    listener.reset();
    auto next = listen (second);
    EXPECT_TRUE (next->isListening());
    EXPECT_TRUE (LinkHandover::sendToRunningInstance ("quorv://join/two", runtime));
    ASSERT_TRUE (second.waitFor (1));
    EXPECT_EQ (second.links[0], "quorv://join/two");
}

TEST_F (LinkHandoverTest, LinksThatCannotGoAsOneAtomicLineAreRefused)
{
    Received received;
    auto listener = listen (received);
    ASSERT_TRUE (listener->isListening());

    const auto longest = "quorv://join/" + juce::String::repeatedString ("x", PIPE_BUF - 1 - 13);
    ASSERT_EQ ((int) longest.getNumBytesAsUTF8(), PIPE_BUF - 1);

    // One more x makes 4096 bytes, 4097 with the newline, which could be interleaved with another
    // sender's text.
    EXPECT_FALSE (LinkHandover::sendToRunningInstance (longest + "x", runtime));
    // Sent as it is, this would reach the reader as two links.
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/a\nquorv://join/b", runtime));
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/a\r", runtime));
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ({}, runtime));
    EXPECT_TRUE (LinkHandover::sendToRunningInstance (longest, runtime));

    ASSERT_TRUE (received.waitFor (1));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // The refused links must leave nothing in the pipe, not even a part that would run into the
    // longest one.
    ASSERT_EQ (received.links.size(), 1);
    EXPECT_EQ (received.links[0], longest);
}

TEST_F (LinkHandoverTest, DestructionIsPromptAndDeliversNothingAfterwards)
{
    Received received;
    auto listener = listen (received);
    ASSERT_TRUE (listener->isListening());

    // Give the reader time to read the link and post it, then end the listener before the
    // message loop runs.
    EXPECT_TRUE (LinkHandover::sendToRunningInstance ("quorv://join/late", runtime));
    // Sleeps instead of running the message loop, so a link already posted stays queued until the
    // listener is gone.
    juce::Thread::sleep (200);

    const auto start = Clock::now();
    listener.reset();
    EXPECT_LT (millisecondsSince (start), 500);

    // Now the queue runs. A delivery posted earlier must notice that its listener has ended;
    // `received` is still alive, so a late link would be recorded and fail the check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (received.links.isEmpty());

    EXPECT_FALSE (LinkHandover::pipeFile (runtime).exists());
    EXPECT_FALSE (LinkHandover::sendToRunningInstance ("quorv://join/g", runtime));

    // Idle listeners end promptly too.
    for (int i = 0; i < 5; ++i)
    {
        // No link is sent, so the reader is still waiting for input when it is told to end. Each
        // round listens in the same folder, so each end must leave it usable for the next.
        auto idle = listen (received);
        ASSERT_TRUE (idle->isListening());
        const auto t = Clock::now();
        idle.reset();
        EXPECT_LT (millisecondsSince (t), 500);
    }
}

} // namespace
