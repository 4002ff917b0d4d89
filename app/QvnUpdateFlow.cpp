// QvnUpdateFlow: see QvnUpdateFlow.h for threads and ownership.
#include "QvnUpdateFlow.h"
#include "DetachedJob.h"

#include <cstdlib>

#include "InstallerOpener.h"
#include "TeskDialogs.h"
#include "TeskStandaloneFilterApp.h"

#ifndef QUORVANE_UPDATE_FEED_ADDRESS
 #error "QUORVANE_UPDATE_FEED_ADDRESS must be the update feed's https address, or empty"
#endif
#ifndef QUORVANE_WEBSITE_NAME
 #error "QUORVANE_WEBSITE_NAME must be the website's name as the update failure names it"
#endif

// Only the exact value "1" empties the address; an unset variable, "0" or "true" leaves the
// build's address in place, which may itself be empty.
juce::String QvnUpdateFlow::defaultFeedAddress()
{
    // Test runs (the test programs, and the program under the test scripts) set this, so that
    // no test reaches the maker's website.
    if (const char* off = std::getenv ("QUORVANE_NO_UPDATE_CHECK"); off != nullptr && juce::String (off) == "1")
        return {};
    return QUORVANE_UPDATE_FEED_ADDRESS;
}
juce::String QvnUpdateFlow::defaultWebsiteName() { return QUORVANE_WEBSITE_NAME; }
juce::String QvnUpdateFlow::defaultRunningVersion() { return juce::VelorinStandaloneFilterApp::applicationVersion; }

std::shared_ptr<QvnUpdateFlow> QvnUpdateFlow::create()
{
    return create (Seams(), Config());
}

// Builds the flow straight into a shared_ptr, because qvnUpdateTick, qvnUpdateOffer and
// qvnUpdateDownload call shared_from_this, which throws on an object that no shared_ptr owns.
std::shared_ptr<QvnUpdateFlow> QvnUpdateFlow::create (Seams seams, Config config)
{
    return std::shared_ptr<QvnUpdateFlow> (new QvnUpdateFlow (std::move (seams), std::move (config)));
}

QvnUpdateFlow::QvnUpdateFlow (Seams s, Config c) : seams (std::move (s)), config (std::move (c)) {}

QvnUpdateFlow::~QvnUpdateFlow()
{
    // The download window goes with the flow (and so with the main window); a download still
    // running is told to stop.
    if (cancelFlag != nullptr)
        cancelFlag->store (true);
    // The window's progress bar holds a reference to qvnUpdateProgress, so the window has to go
    // while that member still exists.
    qvnUpdateWindow.reset();
}

// A seam, when set, replaces the window's hook entirely; with neither set the result is the empty
// text.
juce::String QvnUpdateFlow::setting (Window& window, const juce::String& key) const
{
    if (seams.getSetting)
        return seams.getSetting (key);
    return window.getAppSettingHook ? window.getAppSettingHook (key) : juce::String();
}

// Returns a copy, so the worker threads that carry it never reach back into seams.
UpdateStreamOpener::OpenHop QvnUpdateFlow::streamSeam() const
{
    return seams.openStream ? seams.openStream : UpdateStreamOpener::OpenHop (&UpdateStreamOpener::openWithJuce);
}

//==============================================================================
void QvnUpdateFlow::qvnUpdateTick (Window& window)
{
    // The worker carries only copies and weak references. Window and flow may both go while the
    // feed is being fetched, and the weak pointers are resolved in the posted callback, on the
    // message thread.
    juce::Component::SafePointer<Window> safeWindow (&window);
    std::weak_ptr<QvnUpdateFlow> weakFlow = shared_from_this();
    const auto address = config.feedAddress;
    const auto openHop = streamSeam();

    DetachedJob::launch ("UpdateFetch", [safeWindow, weakFlow, address, openHop]
    {
        juce::String text;
        // Our redirects: https only, so an unauthenticated answer cannot set the tuning.
        if (auto input = UpdateStreamOpener::open (address, feedTimeoutMs, {}, openHop))
        {
            juce::MemoryBlock body;
            // Asking for one byte beyond the limit tells a feed of exactly maxFeedBytes, which is
            // accepted, from a longer one, which fills the extra byte and leaves text empty.
            input->readIntoMemoryBlock (body, maxFeedBytes + 1);
            // A feed longer than the limit is not read at all (a cut one could still parse).
            if (body.getSize() <= (size_t) maxFeedBytes)
                text = juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize());
        }

        // Posted after a failed fetch too: the empty text then reaches fetchResult, which still
        // moves updateCheckState on.
        juce::MessageManager::callAsync ([safeWindow, weakFlow, text]
        {
            auto flow = weakFlow.lock();
            if (auto* w = safeWindow.getComponent(); w != nullptr && flow != nullptr)
                flow->fetchResult (*w, text);
        });
    });
}

// Takes the feed's two independent parts, tuning first and then the release. Tuning is applied and
// stored even when the feed offers no usable installer, and a text that is not a JSON object
// changes nothing but updateCheckState.
void QvnUpdateFlow::fetchResult (Window& window, const juce::String& text)
{
    // Set before any early return, so 3 stands for every outcome except a newer valid release,
    // which raises it to 2 below.
    window.updateCheckState = 3;

    const auto feed = juce::JSON::parse (text);
    if (! feed.isObject())
        return;

    const auto tuning = feed.getProperty ("tuning", {});
    if (tuning.isObject())
    {
        if (seams.applyTuning)
            seams.applyTuning (tuning);
        else if (window.guidedSetup != nullptr)
            window.guidedSetup->useTuning (tuning);

        // Written on one line, with up to 15 decimal places, so the tuning fits a single setting
        // value.
        const auto line = juce::JSON::toString (tuning, true, 15);
        if (seams.setSetting)
            seams.setSetting ("qvnTuning", line);
        else if (window.setAppSettingHook)
            window.setAppSettingHook ("qvnTuning", line);
    }

    const auto info = QvnUpdate::parseInfo (feed, QvnUpdate::thisPlatform, config.downloadPrefix);
    if (info.valid && QvnUpdate::isNewer (info.version, config.runningVersion))
    {
        // Stored before the state becomes 2, since qvnUpdateOffer and qvnUpdateDownload read the
        // release from here and not from a parameter.
        qvnPendingUpdate = info;
        window.updateCheckState = 2;
    }
}

//==============================================================================
juce::String QvnUpdateFlow::offerMessage (const QvnUpdate::Info& info) const
{
    juce::String message;
    message << "Quorvane " << info.version << " is ready. You have " << config.runningVersion << ".\n\n";
    if (info.notes.isNotEmpty())
        message << info.notes << "\n\n";
    message << "Update now: it downloads, the quorvane app closes, and your system's software installer opens."
               " Click through it, then open the quorvane app again. Your settings stay.";
    return message;
}

// Needs a release already stored by fetchResult. The state goes back to 3 before the dialog shows,
// so it no longer reads 2 while the question is open or after "Later".
void QvnUpdateFlow::qvnUpdateOffer (Window& window)
{
    window.updateCheckState = 3;

    juce::Component::SafePointer<Window> safeWindow (&window);
    std::weak_ptr<QvnUpdateFlow> weakFlow = shared_from_this();
    TeskDialogs::showOkCancel (juce::MessageBoxIconType::InfoIcon, TRANS ("An update is ready"),
                               offerMessage (qvnPendingUpdate), TRANS ("Update now"), TRANS ("Later"), &window,
                               [safeWindow, weakFlow] (bool update)
                               {
                                   auto flow = weakFlow.lock();
                                   if (auto* w = safeWindow.getComponent(); w != nullptr && flow != nullptr)
                                       flow->answer (update ? 1 : 0, *w);
                               });
}

void QvnUpdateFlow::answer (int result, Window& window)
{
    if (result == 1)
        qvnUpdateDownload (window);
}

void QvnUpdateFlow::qvnUpdateDownload (Window& window)
{
    // Asked after the dialog's answer, so a group joined while the offer was open counts as well.
    // Nothing has been created at this point, so returning leaves no window or job behind.
    const bool inGroup = seams.inGroup ? seams.inGroup() : window.wasConnectedInGroup();
    if (inGroup)
        return;

    // Each download gets its own flag; a job left over from an earlier cancelled download keeps
    // the old one and cannot be revived by this reset.
    cancelFlag = std::make_shared<std::atomic<bool>> (false);
    qvnUpdateProgress = 0.0;
    progressPosts = 0;

    qvnUpdateWindow = std::make_unique<juce::AlertWindow> (TRANS ("Downloading the update"),
                                                           TRANS ("Quorvane ") + qvnPendingUpdate.version,
                                                           juce::MessageBoxIconType::NoIcon, &window);
    qvnUpdateWindow->addProgressBarComponent (qvnUpdateProgress);
    qvnUpdateWindow->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    auto flag = cancelFlag;
    TeskDialogs::present (*qvnUpdateWindow, &window);
    // The callback captures the shared flag and not the flow, because JUCE may deliver it after
    // the window, or even the flow, is gone. The final false keeps JUCE from deleting the window
    // on dismissal: qvnUpdateWindow owns it.
    qvnUpdateWindow->enterModalState (true, juce::ModalCallbackFunction::create ([flag] (int) { flag->store (true); }),
                                      false);

    UpdateDownloadJob::Request request;
    request.url = qvnPendingUpdate.url;
    request.sha256 = qvnPendingUpdate.sha256;
    // The same prefix that fetchResult checked the address against, so both steps hold to one
    // rule.
    request.requiredPrefix = config.downloadPrefix;
    request.cancelled = cancelFlag;
    request.openHop = streamSeam();
    request.makeFolder = seams.makeDownloadFolder ? seams.makeDownloadFolder : &UpdateDownloadJob::makePrivateFolder;
    // signedByUs is overloaded; the lambda picks the two-argument form, which uses the build's own
    // program and keyring.
    request.verify = seams.verify ? seams.verify
                                  : [] (const juce::File& file, juce::String& reason) { return QvnUpdate::signedByUs (file, reason); };

    juce::Component::SafePointer<Window> safeWindow (&window);
    // Weak on purpose: a strong reference in the job would keep the flow alive, and its destructor
    // could then not set the cancel flag while the download runs.
    std::weak_ptr<QvnUpdateFlow> weakFlow = shared_from_this();

    const bool started = DetachedJob::launch ("UpdateDownload", [request, safeWindow, weakFlow]
    {
        const auto result = UpdateDownloadJob::run (request, [safeWindow, weakFlow] (int percent)
        {
            juce::MessageManager::callAsync ([safeWindow, weakFlow, percent]
            {
                auto flow = weakFlow.lock();
                if (safeWindow.getComponent() != nullptr && flow != nullptr)
                {
                    // Written on the message thread, where the progress bar reads it; 45 percent
                    // becomes 0.45.
                    flow->qvnUpdateProgress = percent / 100.0;
                    ++flow->progressPosts;
                }
            });
        });

        juce::MessageManager::callAsync ([safeWindow, weakFlow, result]
        {
            auto flow = weakFlow.lock();
            if (auto* w = safeWindow.getComponent(); w != nullptr && flow != nullptr)
                flow->downloadResult (*w, result);
        });
    });
    if (! started)
    {
        // No thread for the download: the window closes with the reason.
        UpdateDownloadJob::Result failed;
        // The job's callbacks will never come, so the result is handed over directly. No file is
        // set, and downloadResult skips its clean-up.
        failed.reason = "the download did not start";
        downloadResult (window, failed);
    }
}

// An empty reason means the download succeeded. Any other text, whether from the job or from a
// failed start, leads to clean-up and the failure message.
void QvnUpdateFlow::downloadResult (Window& window, const UpdateDownloadJob::Result& result)
{
    qvnUpdateWindow.reset();

    if (result.reason.isNotEmpty())
    {
        // The installer, its signature and the private folder they were in.
        const auto file = result.file;
        if (file != juce::File())
        {
            file.deleteFile();
            juce::File (file.getFullPathName() + ".sig").deleteFile();
            // Looked at only after both files are deleted. deleteFile does not recurse, so a
            // folder that still holds something stays.
            const auto folder = file.getParentDirectory();
            if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) == 0)
                folder.deleteFile();
        }
        qvnUpdateFailed (window, result.reason);
        return;
    }

    const auto& file = result.file;
    const bool opened = file != juce::File() && file.existsAsFile()
                     && (seams.openInstaller ? seams.openInstaller (file) : InstallerOpener::open (file));
    if (opened)
    {
        // The state is saved before the quit request, and both happen only once the installer has
        // opened; otherwise the app keeps running and shows the failure message.
        if (seams.save)
            seams.save();
        else if (window.saveAppStateHook)
            window.saveAppStateHook();

        if (seams.quit)
            seams.quit();
        else
            juce::MessageManager::getInstance()->stopDispatchLoop();
        return;
    }

    qvnUpdateFailed (window, TRANS ("the installer did not start"));
}

// The reason lands in brackets mid-sentence, so it should be a lower-case phrase without a full
// stop: "the download did not start" gives "The update didn't install (the download did not
// start)."
juce::String QvnUpdateFlow::failureMessage (const juce::String& reason) const
{
    juce::String message;
    message << "The update didn't install (" << reason << "). Nothing on your computer changed.\n\n"
            << "The quorvane app asks again the next time it opens. Or get the newest version at "
            << config.websiteName << ", Quorvane setup.";
    return message;
}

void QvnUpdateFlow::qvnUpdateFailed (Window& window, const juce::String& reason)
{
    TeskDialogs::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("The update didn't install"),
                              failureMessage (reason), &window, TRANS ("OK"));
}
