// UpdateDownloadJob: see UpdateDownloadJob.h.
#include "UpdateDownloadJob.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

/** A file created exclusively (O_EXCL, O_NOFOLLOW: never an existing file, never through a
    planted link), written through a buffer, and read back through the same descriptor, so the
    bytes hashed are the bytes of the file that was created. */
class ExclusiveFile
{
public:
    // O_RDWR lets digest() read back through the descriptor that wrote. If the open fails, fd
    // stays negative; callers must ask isOpen() before writing.
    explicit ExclusiveFile (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        // Reserved once: write() keeps the buffer within fileBufferSize, so appending never
        // reallocates.
        buffer.reserve (UpdateDownloadJob::fileBufferSize);
    }

    ~ExclusiveFile()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isOpen() const noexcept { return fd >= 0; }

    // Bytes reach the file in call order: whatever is buffered goes out before a chunk that would
    // not fit beside it. With 20000 bytes waiting and 15000 arriving, 35000 exceeds 32768, so the
    // 20000 are written and the 15000 become the new buffer content.
    bool write (const char* data, size_t size)
    {
        if (buffer.size() + size > (size_t) UpdateDownloadJob::fileBufferSize && ! flush())
            return false;
        // A chunk as large as the buffer skips it. The buffer is empty here, flushed above or
        // never filled, so order holds.
        if (size >= (size_t) UpdateDownloadJob::fileBufferSize)
            return writeAll (data, size);
        buffer.insert (buffer.end(), data, data + size);
        return true;
    }

    // Must be called after the last write() and before digest(), which sees only what is in the
    // file. An empty buffer succeeds.
    bool flush()
    {
        const bool ok = writeAll (buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }

    /** The SHA-256 digest of the file's whole content, read from the start. */
    juce::String digest()
    {
        // Writing left the offset at the end, so it is rewound first. An empty string means the
        // rewind failed.
        if (::lseek (fd, 0, SEEK_SET) != 0)
            return {};
        DescriptorStream stream (fd);
        return juce::SHA256 (stream).toHexString();
    }

private:
    struct DescriptorStream : juce::InputStream
    {
        explicit DescriptorStream (int d) : descriptor (d) {}
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return exhausted; }
        juce::int64 getPosition() override { return position; }
        // Sequential only; digest() sets the starting point before the stream is made.
        bool setPosition (juce::int64) override { return false; }
        int read (void* dest, int bytes) override
        {
            for (;;)
            {
                const auto got = ::read (descriptor, dest, (size_t) bytes);
                if (got < 0 && errno == EINTR)
                    continue;
                // End of file and a read error both end the stream, so after an error the digest
                // covers only the bytes read until then.
                if (got <= 0)
                {
                    exhausted = true;
                    return 0;
                }
                position += got;
                return (int) got;
            }
        }
        int descriptor;
        bool exhausted = false;
        juce::int64 position = 0;
    };

    bool writeAll (const char* data, size_t size)
    {
        // The system may take fewer bytes than offered: if 20000 of 32768 are taken, the loop goes
        // on with the remaining 12768.
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            // Zero counts as failure too, otherwise the loop could spin without progress.
            if (written <= 0)
                return false;
            data += written;
            size -= (size_t) written;
        }
        return true;
    }

    int fd;
    std::vector<char> buffer;
};

/** The detached signature into NAME.sig beside the installer, under the same address rules; at
    most maxSignatureBytes. Nothing stays behind when it cannot be had whole. */
void fetchSignature (const UpdateDownloadJob::Request& request, const juce::File& installer)
{
    const juce::File signature (installer.getFullPathName() + ".sig");
    auto input = UpdateStreamOpener::open (request.url + ".sig", UpdateDownloadJob::connectTimeoutMs,
                                           request.requiredPrefix, request.openHop);
    if (input == nullptr)
        return;

    juce::MemoryBlock body;
    // One byte more than the limit is requested, so that 65537 bytes show an oversized answer
    // while exactly 65536 still pass.
    input->readIntoMemoryBlock (body, (ssize_t) UpdateDownloadJob::maxSignatureBytes + 1);
    if (body.getSize() == 0 || (juce::int64) body.getSize() > UpdateDownloadJob::maxSignatureBytes)
        return;

    ExclusiveFile out (signature);
    if (! out.isOpen())
        return;
    // A small signature sits in the buffer until flush(), so both results count. The caller hears
    // of no failure; the verifier runs either way.
    if (! out.write (static_cast<const char*> (body.getData()), body.getSize()) || ! out.flush())
        signature.deleteFile();
}

} // namespace

juce::String UpdateDownloadJob::fileNameOf (const juce::String& url)
{
    // An address ending in "/" gives an empty name, on which run() stops before creating a file.
    return url.fromLastOccurrenceOf ("/", false, false);
}

juce::File UpdateDownloadJob::makePrivateFolder()
{
    const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("Quorvane-update-XXXXXX").getFullPathName();
    // mkdtemp replaces the X characters in place, so it needs a writable copy with room for the
    // terminating zero.
    juce::HeapBlock<char> path (pattern.getNumBytesAsUTF8() + 1, true);
    pattern.copyToUTF8 (path, pattern.getNumBytesAsUTF8() + 1);
    // mkdtemp makes the folder with mode 0700 and a name no one else has.
    if (::mkdtemp (path.get()) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (path.get()));
}

UpdateDownloadJob::Result UpdateDownloadJob::run (const Request& request, const std::function<void (int)>& progress)
{
    Result result;
    auto& reason = result.reason;
    // The flag is dereferenced without a test, so the request must carry one.
    const auto& cancelled = *request.cancelled;

    const auto folder = request.makeFolder ? request.makeFolder() : juce::File();
    const auto name = fileNameOf (request.url);
    if (folder.isDirectory() && name.isNotEmpty())
        result.file = folder.getChildFile (name);

    // The file is created before the connection is opened, so no request goes out when there is
    // nowhere to save.
    std::unique_ptr<ExclusiveFile> output;
    std::unique_ptr<juce::InputStream> input;
    if (result.file != juce::File())
    {
        output = std::make_unique<ExclusiveFile> (result.file);
        if (output->isOpen())
            input = UpdateStreamOpener::open (request.url, connectTimeoutMs, request.requiredPrefix, request.openHop);
    }

    if (output == nullptr || ! output->isOpen() || input == nullptr)
    {
        reason = "the download did not start";
        // An exclusive create that failed left nothing of ours; one that worked is removed.
        if (output != nullptr && output->isOpen())
        {
            // Closes the descriptor before the file is removed. result.file keeps the path.
            output.reset();
            result.file.deleteFile();
        }
        return result;
    }

    // Zero or less means the length is unknown: no progress is posted and the size comparison
    // after the loop is skipped.
    const auto total = input->getTotalLength();
    juce::HeapBlock<char> block ((size_t) blockSize);
    juce::int64 count = 0;
    int lastPosted = -1;

    while (! cancelled.load())
    {
        if (input->isExhausted())
            break;
        const int got = input->read (block.get(), blockSize);
        // An error and the end look alike here; the length and digest checks below tell a short
        // file from a whole one.
        if (got < 1)
            break;
        if (! output->write (block.get(), (size_t) got))
        {
            reason = "there was no room to save it";
            break;
        }
        count += got;
        // Counts bytes received, not the announced length, so it also bounds an answer of unknown
        // length.
        if (count > maxInstallerBytes)
        {
            reason = "the file was far too big";
            break;
        }
        // Held at 100: an answer longer than it announced would otherwise post past it.
        const int percent = total > 0 ? (int) juce::jmin ((juce::int64) 100, count * 100 / total) : -1;
        // Posts a percentage only when it changes. For a total of 200000, 65536 bytes give 32 and
        // 131072 give 65.
        if (percent != lastPosted && percent >= 0 && progress)
            progress (percent);
        lastPosted = percent;
    }

    // The flush runs even after an earlier failure, but the first reason is kept.
    if (! output->flush() && reason.isEmpty())
        reason = "there was no room to save it";
    // Tested before the length, since a cancelled download is usually short as well and would be
    // reported as unfinished.
    if (reason.isEmpty() && cancelled.load())
        reason = "you cancelled it";
    if (reason.isEmpty() && (count == 0 || (total > 0 && total != count)))
        reason = "the download did not finish";
    input.reset();

    // The comparison is case-sensitive, and toHexString() gives lower-case digits.
    if (reason.isEmpty() && output->digest() != request.sha256)
        reason = "the file was not the one the website names";
    output.reset();

    if (reason.isEmpty())
    {
        // Fetched first, because verify receives only the installer's path and the signature lies
        // beside it.
        fetchSignature (request, result.file);
        if (! request.verify)
            reason = "this computer could not check it";
        else if (! request.verify (result.file, reason) && reason.isEmpty())
            reason = "the signature check did not accept it";
    }

    // A Cancel while the digest or the signature was checked still stops the update.
    if (reason.isEmpty() && cancelled.load())
        reason = "you cancelled it";
    // After a failed check the installer stays on disk and result.file still names it; only an
    // empty reason means success.
    return result;
}
