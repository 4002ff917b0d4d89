// UnreadableFileKeeper: keeps a file the program could not read beside it before anything
// replaces it, and tells the user once.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Where a file that could not be read goes, so that no write of the defaults loses it: a copy
    beside it named "NAME.unreadable", or "NAME.unreadable.2", ".3" ... when earlier copies are
    there (an earlier copy is never overwritten: the copy is created exclusively, mode 0600).
    Each keeping prints one line on standard error naming the file, why it could not be read and
    where it went, and leaves a notice that the application's window shows once at start.

    Used for the settings file and GlobalState.xml and the plug-in default file (set aside when
    they are read: the defaults apply and the next write starts afresh) and for soundboards.xml
    (copied before the first write replaces it). A setup file is only read: it is refused, never
    kept.

    Threads: any (the notices are kept under a lock). */
class UnreadableFileKeeper
{
public:
    UnreadableFileKeeper() = delete;

    /** What the user was told about one file. */
    struct Notice
    {
        juce::File file;      ///< the file that could not be read
        juce::File copy;      ///< where it was kept, or {} when it could not be
        juce::String line;    ///< the line printed on standard error
    };

    /** Copies the file to its first free ".unreadable" name and tells the user; `what` names
        the file ("the soundboard file"), `problem` says why it could not be read. Returns the
        copy, or {} when none could be made (the user is told that too). */
    static juce::File keepCopy (const juce::File& file, const juce::String& what, const juce::String& problem);

    /** keepCopy(), then the file itself goes: the defaults apply and the next write starts a
        fresh file. Returns the copy, or {} when none could be made (the file then stays). */
    static juce::File setAside (const juce::File& file, const juce::String& what, const juce::String& problem);

    /** The notices given since the last call (at most the last 16), oldest first. */
    static std::vector<Notice> takeNotices();
};
