// UpdateDownloadJob: the update flow's download of one installer and its checks: the body into
// a file created exclusively in a fresh private folder, its size, its SHA-256 digest, its
// detached signature (downloaded beside it as NAME.sig) and the verifier's verdict. The result
// is a reason text ("" when every check passed) and the installer's path.
//
// Threads: run() on the flow's download thread ("UpdateDownload", a DetachedJob); it blocks for as long as the download, the digest and the verifier
// take. progress is called on that thread; the cancel flag is set on the message thread.
#pragma once

#include "UpdateStreamOpener.h"

#include <atomic>
#include <functional>
#include <memory>

class UpdateDownloadJob
{
public:
    UpdateDownloadJob() = delete;

    struct Request
    {
        juce::String url;              ///< the installer's address (already vetted by parseInfo)
        juce::String sha256;           ///< its digest, 64 lower-case hexadecimal digits
        juce::String requiredPrefix;   ///< every hop of the installer and its signature begins with it
        std::shared_ptr<std::atomic<bool>> cancelled;
        UpdateStreamOpener::OpenHop openHop;
        /** A fresh private folder (mode 0700) for this download; a non-existent File on failure. */
        std::function<juce::File()> makeFolder;
        /** The signature check (QvnUpdate::signedByUs); false with a reason. */
        std::function<bool (const juce::File&, juce::String&)> verify;
    };

    struct Result
    {
        juce::String reason;   ///< "" when the installer passed every check
        juce::File file;       ///< the installer's file (may not exist when the download did not start)
    };

    static constexpr int connectTimeoutMs = 15000;
    static constexpr int blockSize = 65536;
    static constexpr int fileBufferSize = 32768;
    static constexpr juce::int64 maxInstallerBytes = 419430400;   ///< 400 MiB
    static constexpr juce::int64 maxSignatureBytes = 65536;

    /** Downloads and checks; progress gets each new whole percentage (0 to 100) while the
        answer's length is known. */
    static Result run (const Request& request, const std::function<void (int percent)>& progress);

    /** A fresh folder "Quorvane-update-XXXXXX" in the system's temporary folder, mode 0700
        (mkdtemp); a non-existent File when it cannot be made. */
    static juce::File makePrivateFolder();

    /** The installer's file name: the address's part behind its last "/". */
    static juce::String fileNameOf (const juce::String& url);
};
