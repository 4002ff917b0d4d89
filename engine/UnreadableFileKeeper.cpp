#include "UnreadableFileKeeper.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace
{
constexpr int maxCopies = 1000;   // NAME.unreadable ... NAME.unreadable.1000
constexpr size_t maxNotices = 16;

std::mutex noticesLock;
std::vector<UnreadableFileKeeper::Notice> notices;

/** Creates `target` (it must not exist: O_EXCL, mode 0600) holding the bytes; false when it
    existed (existed is then set) or the write failed (a partial copy is removed). */
bool createExclusively (const juce::File& target, const juce::MemoryBlock& bytes, bool& existed)
{
    existed = false;
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        existed = errno == EEXIST;
        return false;
    }
    ::close (fd);   // the name is ours now: nobody else creates it

    bool written = false;
    {
        juce::FileOutputStream out (target);
        written = out.openedOk() && (bytes.isEmpty() || out.write (bytes.getData(), bytes.getSize()));
        out.flush();   // to the disk, before the original may go
        written = written && out.getStatus().wasOk();
    }
    if (! written)
        target.deleteFile();
    return written;
}

juce::File copyToFreeName (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return {};

    for (int n = 1; n <= maxCopies; ++n)
    {
        const auto name = file.getFileName() + ".unreadable" + (n == 1 ? juce::String() : "." + juce::String (n));
        const auto target = file.getSiblingFile (name);
        bool existed = false;
        if (createExclusively (target, bytes, existed))
            return target;
        if (! existed)
            return {};
    }
    return {};
}

void tell (const juce::File& file, const juce::File& copy, const juce::String& line)
{
    std::cerr << line << std::endl;
    const std::lock_guard<std::mutex> hold (noticesLock);
    notices.push_back ({ file, copy, line });
    if (notices.size() > maxNotices)
        notices.erase (notices.begin());
}

juce::String opening (const juce::File& file, const juce::String& what, const juce::String& problem)
{
    return "Quorvane: " + what + " " + file.getFullPathName() + " could not be read (" + problem + ")";
}
} // namespace

juce::File UnreadableFileKeeper::keepCopy (const juce::File& file, const juce::String& what, const juce::String& problem)
{
    const auto copy = copyToFreeName (file);
    tell (file, copy, opening (file, what, problem)
                          + (copy != juce::File() ? "; a copy was kept as " + copy.getFullPathName() + " before it is replaced"
                                                  : "; no copy could be kept beside it, so it is left as it is"));
    return copy;
}

juce::File UnreadableFileKeeper::setAside (const juce::File& file, const juce::String& what, const juce::String& problem)
{
    auto copy = copyToFreeName (file);
    if (copy != juce::File() && ! file.deleteFile())
    {
        copy.deleteFile();
        copy = juce::File();
    }
    tell (file, copy, opening (file, what, problem)
                          + (copy != juce::File() ? "; it was set aside as " + copy.getFullPathName() + " and the defaults apply"
                                                  : "; it could not be set aside, so it is left as it is and the defaults apply"));
    return copy;
}

std::vector<UnreadableFileKeeper::Notice> UnreadableFileKeeper::takeNotices()
{
    const std::lock_guard<std::mutex> hold (noticesLock);
    std::vector<Notice> taken;
    taken.swap (notices);
    return taken;
}
