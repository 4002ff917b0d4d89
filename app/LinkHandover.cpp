#include "LinkHandover.h"
#include "SystemThreadName.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* path (const juce::File& f)
{
    return f.getFullPathName().toRawUTF8();
}

bool noGroupOrOtherAccess (const struct stat& st)
{
    return (st.st_mode & 077) == 0;
}

/** A directory (not a symbolic link to one) of ours that nobody else can enter or change. */
bool directoryIsSafe (const juce::File& dir)
{
    struct stat st {};
    return dir != juce::File()
        && ::lstat (path (dir), &st) == 0
        && S_ISDIR (st.st_mode)
        && st.st_uid == ::geteuid()
        && noGroupOrOtherAccess (st);
}

/** An open descriptor of a FIFO of ours that nobody else can open. */
bool descriptorIsOurFifo (int fd)
{
    struct stat st {};
    return ::fstat (fd, &st) == 0
        && S_ISFIFO (st.st_mode)
        && st.st_uid == ::geteuid()
        && noGroupOrOtherAccess (st);
}

/** Creates the folder with mode 0700 when it is missing; true when it is (then) safe. */
bool prepareDirectory (const juce::File& dir)
{
    if (dir == juce::File())
        return false;

    if (::mkdir (path (dir), 0700) == 0)
        ::chmod (path (dir), 0700);   // the umask may have taken bits we need
    else if (errno != EEXIST)
        return false;

    return directoryIsSafe (dir);
}

void closeIfOpen (int& fd)
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

/** True when a reader has the FIFO at `pipe` open (opening it for writing without blocking
    succeeds only then). */
bool someoneReads (const juce::File& pipe)
{
    const auto fd = ::open (path (pipe), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto ours = descriptorIsOurFifo (fd);
    ::close (fd);
    return ours;
}

/** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no NUL. */
bool isValidUtf8 (const std::string& s)
{
    const auto* p = reinterpret_cast<const unsigned char*> (s.data());
    const auto* end = p + s.size();

    while (p < end)
    {
        const auto c = *p++;

        if (c == 0)
            return false;

        if (c < 0x80)
            continue;

        int extra = 0;
        uint32_t value = 0, minimum = 0;

        if ((c & 0xe0) == 0xc0)      { extra = 1; value = c & 0x1fu; minimum = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; value = c & 0x0fu; minimum = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; value = c & 0x07u; minimum = 0x10000; }
        else                         return false;

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const auto next = *p++;

            if ((next & 0xc0) != 0x80)
                return false;

            value = (value << 6) | (next & 0x3fu);
        }

        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }

    return true;
}

/** One write() of the whole line with SIGPIPE held off (a reader that goes away between open
    and write must not end the launching process); waits at most a second for room. */
bool writeLine (int fd, const std::string& line)
{
    sigset_t pipeSignal, previousMask, pending;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previousMask);

    sigemptyset (&pending);
    sigpending (&pending);
    const auto wasPending = sigismember (&pending, SIGPIPE) == 1;

    const auto deadline = juce::Time::getMillisecondCounter() + 1000;
    bool written = false, brokenPipe = false;

    for (;;)
    {
        const auto n = ::write (fd, line.data(), line.size());

        if (n == (ssize_t) line.size())
        {
            written = true;
            break;
        }

        if (n >= 0)
            break;   // cannot happen for a FIFO write of at most PIPE_BUF bytes

        if (errno == EINTR)
            continue;

        if (errno == EPIPE)
            brokenPipe = true;

        if (errno != EAGAIN)
            break;

        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
            break;

        pollfd out { fd, POLLOUT, 0 };
        ::poll (&out, 1, (int) (deadline - now));
    }

    // Take back the SIGPIPE our own write raised, so it never reaches the process once the
    // mask is restored (sigwait returns at once: the signal is pending).
    if (brokenPipe && ! wasPending)
    {
        int taken = 0;
        sigemptyset (&pending);

        if (sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1)
            sigwait (&pipeSignal, &taken);
    }

    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    return written;
}
} // namespace

//==============================================================================
struct LinkHandover::Delivery
{
    std::function<void (const juce::String&)> onLink;
};

/** Reads lines from the FIFO and posts each acceptable one to the message thread. Owns the
    FIFO's read end, a write end that keeps the FIFO from reporting end-of-file between senders,
    and the wake-up pipe. */
class LinkHandover::Reader : public juce::Thread
{
public:
    Reader (int readEnd, int keepAliveEnd, int wakeRead, int wakeWrite, std::weak_ptr<Delivery> target)
        : juce::Thread ("Quorvane link hand-over"),
          fifoFd (readEnd), keepAliveFd (keepAliveEnd), wakeReadFd (wakeRead), wakeWriteFd (wakeWrite),
          delivery (std::move (target))
    {
    }

    ~Reader() override
    {
        stop();
        closeIfOpen (fifoFd);
        closeIfOpen (keepAliveFd);
        closeIfOpen (wakeReadFd);
        closeIfOpen (wakeWriteFd);
    }

    void stop()
    {
        signalThreadShouldExit();

        const char wake = 1;
        [[maybe_unused]] const auto n = ::write (wakeWriteFd, &wake, 1);

        stopThread (2000);
    }

    void run() override
    {
        SystemThreadName::set ("LinkHandover");
        char buffer[4096];

        while (! threadShouldExit())
        {
            pollfd fds[2] = { { fifoFd, POLLIN, 0 }, { wakeReadFd, POLLIN, 0 } };

            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                return;
            }

            if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)) != 0)
                return;

            if ((fds[0].revents & POLLIN) == 0)
            {
                wait (50);   // a hang-up without data: nothing to read, do not spin
                continue;
            }

            for (;;)
            {
                const auto n = ::read (fifoFd, buffer, sizeof (buffer));

                if (n > 0)
                {
                    take (buffer, (size_t) n);
                    continue;
                }

                if (n < 0 && errno == EINTR)
                    continue;

                if (n < 0 && errno != EAGAIN)
                    return;

                break;
            }
        }
    }

private:
    void take (const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            const auto c = data[i];

            if (c == '\n')
            {
                if (! discarding)
                    deliver (line);

                line.clear();
                discarding = false;
            }
            else if (! discarding)
            {
                line.push_back (c);

                if ((int) line.size() > maxLineBytes)
                {
                    line.clear();
                    discarding = true;   // drop the rest of this line
                }
            }
        }
    }

    void deliver (const std::string& text)
    {
        if (text.empty() || ! isValidUtf8 (text))
            return;

        const auto link = juce::String::fromUTF8 (text.data(), (int) text.size());

        juce::MessageManager::callAsync ([target = delivery, link]
        {
            if (auto d = target.lock())
                if (d->onLink != nullptr)
                    d->onLink (link);
        });
    }

    int fifoFd, keepAliveFd, wakeReadFd, wakeWriteFd;
    std::weak_ptr<Delivery> delivery;
    std::string line;
    bool discarding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reader)
};

//==============================================================================
LinkHandover::LinkHandover (std::function<void (const juce::String&)> onLink, juce::File runtimeDirectory)
    : delivery (std::make_shared<Delivery>())
{
    delivery->onLink = std::move (onLink);

    if (! prepareDirectory (runtimeDirectory))
        return;

    // Only one listener: the lock is held for this object's lifetime and goes with the process.
    lockFd = ::open (path (runtimeDirectory.getChildFile ("links.lock")),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    struct stat lockStat {};

    if (lockFd < 0
        || ::fstat (lockFd, &lockStat) != 0 || ! S_ISREG (lockStat.st_mode) || lockStat.st_uid != ::geteuid()
        || ::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        closeIfOpen (lockFd);
        return;
    }

    const auto fifo = pipeFile (runtimeDirectory);

    // Whatever is at the pipe's place now was left by an instance that has ended; but never take
    // the pipe from a live reader, should its lock file have been removed under it.
    if (someoneReads (fifo)
        || (::unlink (path (fifo)) != 0 && errno != ENOENT)
        || ::mkfifo (path (fifo), 0600) != 0)
    {
        closeIfOpen (lockFd);
        return;
    }

    int readEnd = ::open (path (fifo), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    int keepAliveEnd = readEnd >= 0 ? ::open (path (fifo), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC) : -1;
    int wake[2] = { -1, -1 };

    if (readEnd < 0 || keepAliveEnd < 0
        || ! descriptorIsOurFifo (readEnd) || ! descriptorIsOurFifo (keepAliveEnd)
        || ::pipe2 (wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        closeIfOpen (readEnd);
        closeIfOpen (keepAliveEnd);
        ::unlink (path (fifo));
        closeIfOpen (lockFd);
        return;
    }

    pipe = fifo;
    reader = std::make_unique<Reader> (readEnd, keepAliveEnd, wake[0], wake[1], delivery);

    if (! reader->startThread())
    {
        reader.reset();
        ::unlink (path (fifo));
        pipe = juce::File();
        closeIfOpen (lockFd);
    }
}

LinkHandover::~LinkHandover()
{
    delivery.reset();   // links already posted to the message thread are not delivered any more

    if (reader != nullptr)
    {
        reader->stop();
        ::unlink (path (pipe));   // senders from now on find nobody and start normally
        reader.reset();
    }

    closeIfOpen (lockFd);
}

bool LinkHandover::isListening() const
{
    return reader != nullptr && reader->isThreadRunning();
}

juce::File LinkHandover::defaultRuntimeDirectory()
{
    const auto* value = std::getenv ("XDG_RUNTIME_DIR");

    if (value == nullptr || *value == 0 || ! juce::File::isAbsolutePath (value))
        return {};

    const juce::File runtime (value);

    if (! directoryIsSafe (runtime))
        return {};

    return runtime.getChildFile ("quorvane");
}

juce::File LinkHandover::pipeFile (const juce::File& runtimeDirectory)
{
    return runtimeDirectory.getChildFile ("links");
}

bool LinkHandover::sendToRunningInstance (const juce::String& link, juce::File runtimeDirectory)
{
    if (link.isEmpty() || link.containsAnyOf ("\r\n") || ! directoryIsSafe (runtimeDirectory))
        return false;

    const auto line = link.toStdString() + '\n';

    if (line.size() > PIPE_BUF)
        return false;   // would not be one atomic write

    const auto fd = ::open (path (pipeFile (runtimeDirectory)), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;   // ENXIO: no reader; ENOENT: no pipe

    const auto sent = descriptorIsOurFifo (fd) && writeLine (fd, line);
    ::close (fd);
    return sent;
}
