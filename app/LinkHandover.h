// LinkHandover: hands a link from a launch to the running window-mode instance of the same user
// through a named pipe (FIFO) in a private folder under $XDG_RUNTIME_DIR. Never a network port:
// links can carry group passwords.
//
// The listening side is an object owned by a window-mode application; the launching side is the
// static sendToRunningInstance. One link per line, '\n'-terminated, written with one write() of
// at most PIPE_BUF bytes so that lines of two senders never interleave. The folder must be a
// directory of ours with no group or other access, the pipe a FIFO of ours; both sides check
// this before use. One listener at a time: it holds an exclusive lock on "links.lock" beside the
// pipe for its lifetime, so a pipe left by a crashed instance is known to be stale and replaced.
// No link text is ever logged.
//
// Threads: the reader thread "Quorvane link hand-over" blocks in poll() on the pipe and on a
// wake-up pipe; each link it reads is passed to onLink on the message thread. Construction and
// destruction on the message thread. sendToRunningInstance on any thread.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class LinkHandover
{
public:
    /** Starts listening in runtimeDirectory (created with mode 0700 when missing) unless it is
        unsafe or another live instance already listens there. */
    explicit LinkHandover (std::function<void (const juce::String&)> onLink,
                           juce::File runtimeDirectory = defaultRuntimeDirectory());

    /** Stops and joins the reader thread and removes the pipe (when it was ours). No onLink call
        happens after this, also not for links already read. */
    ~LinkHandover();

    /** True when this object owns the pipe and its reader thread runs. */
    bool isListening() const;

    /** $XDG_RUNTIME_DIR/quorvane; {} when XDG_RUNTIME_DIR is unset, not absolute, not a
        directory (a symbolic link is not taken), not owned by us or open to group or others. */
    static juce::File defaultRuntimeDirectory();

    /** The pipe inside a runtime directory: runtimeDirectory/links. */
    static juce::File pipeFile (const juce::File& runtimeDirectory);

    /** The launching side. True when a running instance is listening and took the link (the
        caller then exits); false when nobody listens, the folder or pipe is not safe, or the
        link cannot go as one atomic line (empty, longer than PIPE_BUF - 1 bytes, or holding a
        line break): the caller then starts normally. Never blocks for long: the pipe is opened
        with O_NONBLOCK (ENXIO = no reader) and a full pipe is waited on for at most a second. */
    static bool sendToRunningInstance (const juce::String& link,
                                       juce::File runtimeDirectory = defaultRuntimeDirectory());

    /** Longest line (without its '\n') the reader accepts; longer ones are dropped. */
    static constexpr int maxLineBytes = 8192;

private:
    class Reader;
    struct Delivery;

    std::shared_ptr<Delivery> delivery;
    std::unique_ptr<Reader> reader;
    juce::File pipe;
    int lockFd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkHandover)
};
