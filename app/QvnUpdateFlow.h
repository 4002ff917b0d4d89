// QvnUpdateFlow: the application's update flow in one main window. Once per run the window's
// timer asks it to read the maker's update feed (qvnUpdateTick): the feed's tuning is applied
// and remembered under "qvnTuning", and a valid, newer "linux" release is kept to offer. When
// the window finds the user free, qvnUpdateOffer shows the offer; "Update now" opens the
// download window and starts the download (UpdateDownloadJob); its result opens the verified
// installer, saves and quits, or names the reason in one message (qvnUpdateFailed).
//
// Every outside effect goes through a seam (settings, save, in a group, the stream, the
// download folder, the verifier, the installer opener, quit, the tuning). An empty seam uses
// the window's hooks or the build's own choice, which is what the application installs.
//
// Threads: qvnUpdateTick, qvnUpdateOffer, qvnUpdateDownload, qvnUpdateFailed and every posted
// step run on the message thread. The fetch job runs on a thread of its own ("UpdateFetch"),
// the download job on another ("UpdateDownload"), each started once per run as a
// DetachedJob; neither touches the window or this object: they work on
// copies of the seams and post their results with juce::MessageManager::callAsync, each post
// holding a juce::Component::SafePointer to the window and a weak reference to this flow. The
// only state the threads share is the download's cancel flag.
// Owner: the main window (its updateFlow); it goes with the window, and with it the download
// window.
#pragma once

#include "QvnUpdate.h"
#include "UpdateDownloadJob.h"
#include "UpdateFlowBase.h"
#include "UpdateStreamOpener.h"
#include "VelorinPluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class QvnUpdateFlow : public UpdateFlowBase,
                      public std::enable_shared_from_this<QvnUpdateFlow>
{
public:
    using Window = VelorinAudioProcessorEditor;

    struct Seams
    {
        std::function<juce::String (const juce::String&)> getSetting;   ///< default: getAppSettingHook
        std::function<void (const juce::String&, const juce::String&)> setSetting;   ///< setAppSettingHook
        std::function<void()> save;                                      ///< saveAppStateHook
        std::function<bool()> inGroup;                                   ///< wasConnectedInGroup
        UpdateStreamOpener::OpenHop openStream;                          ///< JUCE's stream, no redirects
        std::function<juce::File()> makeDownloadFolder;                  ///< a fresh mkdtemp folder
        std::function<bool (const juce::File&, juce::String&)> verify;   ///< QvnUpdate::signedByUs
        std::function<bool (const juce::File&)> openInstaller;           ///< InstallerOpener (xdg-open)
        std::function<void()> quit;                                      ///< stops the dispatch loop
        /** The feed's "tuning" object, to become the process-wide tuning; default: the window's
            guided setup makes it the process-wide tuning. */
        std::function<void (const juce::var&)> applyTuning;
    };

    struct Config
    {
        juce::String feedAddress = defaultFeedAddress();
        juce::String downloadPrefix = QvnUpdate::updateDownloadPrefix();
        juce::String websiteName = defaultWebsiteName();
        juce::String runningVersion = defaultRunningVersion();
    };

    /** The flow as the application installs it: every seam the build's own choice. */
    static std::shared_ptr<QvnUpdateFlow> create();
    static std::shared_ptr<QvnUpdateFlow> create (Seams seams, Config config);
    ~QvnUpdateFlow() override;

    /** The build's feed address (QUORVANE_UPDATE_FEED_ADDRESS); "" leaves the flow out, as
        does the environment variable QUORVANE_NO_UPDATE_CHECK=1 (set by the test runs). */
    static juce::String defaultFeedAddress();
    /** The website's name as the failure message names it (QUORVANE_WEBSITE_NAME). */
    static juce::String defaultWebsiteName();
    /** The application's own version. */
    static juce::String defaultRunningVersion();

    static constexpr int feedTimeoutMs = 10000;
    static constexpr int maxFeedBytes = 200000;

    //==== UpdateFlowBase ====
    /** Starts the fetch job; its result sets the window's updateCheckState to 3, then 2 when a
        valid, newer release came. */
    void qvnUpdateTick (Window& window) override;
    /** updateCheckState 3, then the offer box. */
    void qvnUpdateOffer (Window& window) override;

    /** "Update now": the download window and the download job (nothing while in a group). */
    void qvnUpdateDownload (Window& window);
    /** The failure message for a reason text. */
    void qvnUpdateFailed (Window& window, const juce::String& reason);

    /** The offer box's message for a release. */
    juce::String offerMessage (const QvnUpdate::Info& info) const;
    /** The failure message for a reason. */
    juce::String failureMessage (const juce::String& reason) const;

    //==== the flow's fields (message thread) ====
    QvnUpdate::Info qvnPendingUpdate;
    double qvnUpdateProgress = 0.0;
    std::unique_ptr<juce::AlertWindow> qvnUpdateWindow;   ///< the download window while a download runs

    /** Progress posts that reached the message thread during the last download. */
    int progressPosts = 0;

private:
    QvnUpdateFlow (Seams, Config);

    void fetchResult (Window& window, const juce::String& text);
    void answer (int result, Window& window);
    void downloadResult (Window& window, const UpdateDownloadJob::Result& result);

    juce::String setting (Window&, const juce::String& key) const;
    UpdateStreamOpener::OpenHop streamSeam() const;

    Seams seams;
    Config config;
    std::shared_ptr<std::atomic<bool>> cancelFlag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvnUpdateFlow)
};
