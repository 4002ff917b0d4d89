// The application's update flow against a website of its own: Python's HTTPS server on
// 127.0.0.1 (tests/host/update_https_server.py) with a throw-away certificate authority that only
// this process trusts (tests/host/update_served_check.sh runs it in a mount namespace whose system
// bundle holds the authority), JUCE's own stream, the real download folder, gpgv with a
// throw-away signing key. Redirects the flow must refuse, a symlink planted where an older
// version would have written, and, end to end on the shown main window, the offer after the
// window's sixth second, a real click on "Update now", and the verified package handed to the
// installer; a tampered package. Without the authority (QUORVANE_TEST_CA_DIR) the cases skip.
#include "QvnUpdateFlow.h"
#include "UpdateDownloadJob.h"

#include "EngineTestSupport.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "throwaway_signing_keys.h"
#include "unique_temp_folder.h"
#include "x11_input.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {

using Editor = VelorinAudioProcessorEditor;

constexpr const char* installerName = "Quorvane-1.7.14-linux.deb";
constexpr int longWaitMs = 60000;

juce::File caFolder()
{
    const char* dir = std::getenv ("QUORVANE_TEST_CA_DIR");
    return dir != nullptr && *dir != 0 ? juce::File (juce::String::fromUTF8 (dir)) : juce::File();
}

juce::String digestOf (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() ? juce::SHA256 (in).toHexString() : juce::String();
}

juce::AlertWindow* modalAlert()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    return manager->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0)) : nullptr;
}

juce::String messageOf (juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

juce::TextButton* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

/** The website: a folder served over HTTPS, another over plain HTTP, redirect routes, and a log
    of every request. Started by the fixture, stopped with it. */
struct Website
{
    juce::File folder = makeUniqueTempFolder ("quorvane-update-site");
    juce::File secureRoot = folder.getChildFile ("https"), plainRoot = folder.getChildFile ("http");
    juce::File log = folder.getChildFile ("requests.log");
    juce::String https, http;   // base addresses, no trailing slash
    juce::ChildProcess server;

    ~Website()
    {
        server.kill();
        folder.deleteRecursively();
    }

    /** Starts the server with these routes (JSON object, see the server's own help). */
    bool start (const juce::String& routes, juce::String& error)
    {
        secureRoot.getChildFile ("app").createDirectory();
        secureRoot.getChildFile ("get").createDirectory();
        plainRoot.getChildFile ("app").createDirectory();
        const auto routesFile = folder.getChildFile ("routes.json");
        routesFile.replaceWithText (routes.isNotEmpty() ? routes : "{}");
        const auto script = juce::File (QUORVANE_TEST_SOURCE_DIR).getChildFile ("host/update_https_server.py");
        const auto ca = caFolder();
        const auto ready = folder.getChildFile ("ready.txt");
        if (! server.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(),
                                                "--root", secureRoot.getFullPathName(),
                                                "--plain-root", plainRoot.getFullPathName(),
                                                "--cert", ca.getChildFile ("server.pem").getFullPathName(),
                                                "--key", ca.getChildFile ("server-key.pem").getFullPathName(),
                                                "--routes", routesFile.getFullPathName(),
                                                "--log", log.getFullPathName(), "--ready", ready.getFullPathName() },
                            0))
        {
            error = "the server did not start";
            return false;
        }
        // Once both listen, it names their addresses in the ready file.
        const auto end = juce::Time::getMillisecondCounter() + 20000u;
        while (! ready.existsAsFile() && server.isRunning() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (20);
        const auto line = ready.loadFileAsString();
        https = line.fromFirstOccurrenceOf ("https=", false, false).upToFirstOccurrenceOf (" ", false, false).trim();
        http = line.fromFirstOccurrenceOf ("http=", false, false).trim();
        if (! https.startsWith ("https://127.0.0.1:") || ! http.startsWith ("http://127.0.0.1:"))
        {
            error = "the server said: " + line;
            return false;
        }
        return true;
    }

    juce::String prefix() const { return https + "/get/"; }
    juce::String feedAddress() const { return https + "/app/latest.json"; }

    juce::StringArray requests() const { return juce::StringArray::fromLines (log.loadFileAsString().trim()); }
};

juce::String feedText (const juce::String& version, const juce::String& url, const juce::String& digest)
{
    return "{\"version\": \"" + version + "\", \"notes\": \"\", \"linux\": {\"url\": \"" + url + "\", \"sha256\": \""
         + digest + "\"}, \"tuning\": {\"reverbSize\": 0.25}}";
}

struct UpdateFlowServed : ::testing::Test
{
    static void SetUpTestSuite()
    {
        if (! caFolder().isDirectory())
            return;
        juce::String error;
        keys = throwaway_keys::SigningKeys::make ({ uid() }, error);
        ASSERT_NE (keys, nullptr) << error;
    }

    static void TearDownTestSuite() { keys.reset(); }

    static juce::String uid() { return QvnUpdate::updateSignerText() + " <installers@example.invalid>"; }

    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<Editor> window;
    std::unique_ptr<Website> site;
    std::shared_ptr<QvnUpdateFlow> flow;

    std::map<juce::String, juce::String> settings;
    juce::StringArray events;     ///< "save", "quit", "open <path>"
    juce::String openedDigest;    ///< of the file the installer opener was given
    juce::StringArray foldersMade;
    int tuningsApplied = 0;

    void SetUp() override
    {
        if (! caFolder().isDirectory())
            GTEST_SKIP() << "no test certificate authority (run through tests/host/update_served_check.sh)";
        ASSERT_NE (keys, nullptr);
        window = std::make_unique<Editor> (*engine, neighbours);
        window->getAppSettingHook = [] (const juce::String&) { return juce::String(); };
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (20);
        window.reset();
        flow.reset();
        pumpMessages (20);
        for (const auto& folder : foldersMade)
            juce::File (folder).deleteRecursively();
        site.reset();
    }

    /** A small Debian package (dpkg-deb) at target, holding one text file. */
    static bool makeDebianPackage (const juce::File& target)
    {
        const auto tree = makeUniqueTempFolder ("quorvane-update-deb");
        const auto control = tree.getChildFile ("DEBIAN/control");
        control.getParentDirectory().createDirectory();
        control.replaceWithText ("Package: quorvane-test\nVersion: 1.7.14\nArchitecture: all\n"
                                 "Maintainer: Tests <tests@example.invalid>\nDescription: a test package\n",
                                 false, false, "\n");
        tree.getChildFile ("usr/share/doc/quorvane-test/readme.txt").getParentDirectory().createDirectory();
        tree.getChildFile ("usr/share/doc/quorvane-test/readme.txt").replaceWithText ("test\n", false, false, "\n");
        const bool made = throwaway_keys::run ({ "dpkg-deb", "--root-owner-group", "--build", tree.getFullPathName(),
                                                 target.getFullPathName() });
        tree.deleteRecursively();
        return made && target.getSize() > 0;
    }

    /** The website with a release of this package (signed by the maker's key; a Debian package
        when no text is given) and these routes; the flow on the window, reading it through
        JUCE's stream. */
    void serve (const juce::String& routes, const juce::String& packageText, const juce::String& announcedDigest = {})
    {
        site = std::make_unique<Website>();
        juce::String error;
        ASSERT_TRUE (site->start (routes, error)) << error;

        const auto package = site->secureRoot.getChildFile ("get").getChildFile (installerName);
        if (packageText.isEmpty())
            ASSERT_TRUE (makeDebianPackage (package));
        else
            ASSERT_TRUE (package.replaceWithText (packageText));
        ASSERT_TRUE (keys->sign (package, uid()));
        const auto digest = announcedDigest.isNotEmpty() ? announcedDigest : digestOf (package);
        ASSERT_TRUE (site->secureRoot.getChildFile ("app/latest.json")
                         .replaceWithText (feedText ("1.7.14", site->prefix() + installerName, digest)));

        QvnUpdateFlow::Seams seams;
        seams.getSetting = [this] (const juce::String& key) { return settings.count (key) ? settings[key] : juce::String(); };
        seams.setSetting = [this] (const juce::String& key, const juce::String& value) { settings[key] = value; };
        seams.save = [this] { events.add ("save"); };
        seams.quit = [this] { events.add ("quit"); };
        seams.inGroup = [] { return false; };
        seams.makeDownloadFolder = [this]
        {
            const auto folder = UpdateDownloadJob::makePrivateFolder();
            foldersMade.add (folder.getFullPathName());
            return folder;
        };
        seams.verify = [] (const juce::File& file, juce::String& reason)
        {
            return QvnUpdate::signedByUs (file, reason, { QvnUpdate::defaultVerifier().program, keys->keyring, 30000 });
        };
        seams.openInstaller = [this] (const juce::File& file)
        {
            events.add ("open " + file.getFullPathName());
            openedDigest = digestOf (file);
            return true;
        };
        seams.applyTuning = [this] (const juce::var&) { ++tuningsApplied; };

        QvnUpdateFlow::Config config;
        config.feedAddress = site->feedAddress();
        config.downloadPrefix = site->prefix();
        config.websiteName = "example.test";
        config.runningVersion = "1.7.13";
        flow = QvnUpdateFlow::create (seams, config);
        window->updateFlow = flow;
    }

    /** The window's sixth tick starts the fetch; waits for its result. */
    void fetch()
    {
        window->stopTimer (Editor::timerIdMain);
        for (int n = 0; n < 6; ++n)
            window->updateCheckTick();
        ASSERT_EQ (window->updateCheckState, 1);
        ASSERT_TRUE (pumpUntil ([&] { return window->updateCheckState != 1; }, longWaitMs));
    }

    static bool failureOnScreen() { return modalAlert() != nullptr && modalAlert()->getName() == "The update didn't install"; }

    /** Offers the pending release, answers "Update now" and waits for the download's end: the
        installer opened, the state saved and the program quit, or the failure message. */
    void acceptAndWait()
    {
        window->updateCheckTick();
        auto* offer = modalAlert();
        ASSERT_NE (offer, nullptr);
        auto* now = buttonOf (*offer, "Update now");
        ASSERT_NE (now, nullptr);
        now->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return events.size() >= 3 || failureOnScreen(); }, longWaitMs * 2))
            << events.joinIntoString (", ");
        pumpMessages (50);
    }

    /** The failure message on screen, or "" when none shows. */
    juce::String failureShown()
    {
        auto* alert = modalAlert();
        return failureOnScreen() ? messageOf (*alert) : juce::String();
    }

    /** Whether any file is left in a folder the flow made. */
    bool anyFileLeft() const
    {
        for (const auto& folder : foldersMade)
            if (juce::File (folder).isDirectory() && juce::File (folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
                return true;
        return false;
    }

    static inline std::unique_ptr<throwaway_keys::SigningKeys> keys;
};

} // namespace

//==============================================================================
// The feed: over HTTPS its tuning is applied; redirected to plain HTTP nothing is read there,
// and the tuning stays as it was (an unauthenticated answer must not set it).

TEST_F (UpdateFlowServed, AFeedRedirectedToPlainHttpIsNotFollowed)
{
    struct Case { const char* name; const char* routes; bool applied; };
    const Case cases[] = {
        { "served over https", "{}", true },
        { "redirected to http", R"({"/app/latest.json": {"status": 302, "location": "{http}/app/latest.json"}})", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serve (c.routes, "package\n");
        // The plain server holds a feed of its own, with a tuning, to be read if followed.
        ASSERT_TRUE (site->plainRoot.getChildFile ("app/latest.json")
                         .replaceWithText (feedText ("1.7.15", site->prefix() + installerName, juce::String::repeatedString ("0", 64))));
        fetch();
        EXPECT_EQ (tuningsApplied, c.applied ? 1 : 0);
        EXPECT_EQ (settings.count ("qvnTuning"), c.applied ? 1u : 0u);
        EXPECT_EQ (window->updateCheckState, c.applied ? 2 : 3);
        EXPECT_FALSE (site->requests().joinIntoString ("\n").contains ("http GET")) << site->requests().joinIntoString ("\n");
        TearDown();
        SetUp();
        settings.clear();
        tuningsApplied = 0;
    }
}

//==============================================================================
// The installer: a redirect to another host (here "localhost" for "127.0.0.1", the same server)
// is refused before anything is fetched there; one under the download prefix is followed.

TEST_F (UpdateFlowServed, AnInstallerRedirectedOutsideTheDownloadPrefixDoesNotStart)
{
    struct Case { const char* name; juce::String location; bool installs; };
    const juce::String path = juce::String ("/get/") + installerName;
    for (const auto& c : { Case { "to another host", "https://localhost:{port}/get/real/" + juce::String (installerName), false },
                           Case { "to plain http", "{http}/get/real/" + juce::String (installerName), false },
                           Case { "within the prefix", "{https}/get/real/" + juce::String (installerName), true } })
    {
        SCOPED_TRACE (c.name);
        serve ("{\"" + path + "\": {\"status\": 302, \"location\": \"" + c.location + "\"}}", "package contents\n");
        // The real package lies behind the redirect, signed.
        const auto real = site->secureRoot.getChildFile ("get/real").getChildFile (installerName);
        ASSERT_TRUE (real.getParentDirectory().createDirectory());
        ASSERT_TRUE (site->secureRoot.getChildFile (path.substring (1)).copyFileTo (real));
        ASSERT_TRUE (site->secureRoot.getChildFile (path.substring (1) + ".sig").copyFileTo (juce::File (real.getFullPathName() + ".sig")));

        fetch();
        ASSERT_EQ (window->updateCheckState, 2);
        acceptAndWait();
        if (c.installs)
        {
            EXPECT_EQ (failureShown(), "");
            ASSERT_EQ (events.size(), 3) << events.joinIntoString (", ");
            EXPECT_TRUE (events[0].startsWith ("open "));
        }
        else
        {
            EXPECT_TRUE (failureShown().startsWith ("The update didn't install (the download did not start)."));
            EXPECT_TRUE (events.isEmpty()) << events.joinIntoString (", ");
            EXPECT_FALSE (anyFileLeft());
            EXPECT_FALSE (site->requests().joinIntoString ("\n").contains ("/get/real/")) << site->requests().joinIntoString ("\n");
        }
        TearDown();
        SetUp();
        events.clear();
    }
}

//==============================================================================
// An older version downloaded into the shared "Quorvane-update" folder of the temporary folder,
// where anyone may plant a link in its place. The flow never writes there: the file planted at
// the package's name keeps pointing at an untouched file, and the package is opened from a fresh
// folder of its own.

TEST_F (UpdateFlowServed, ALinkPlantedInTheSharedDownloadFolderIsNeverFollowed)
{
    const auto shared = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Quorvane-update");
    const bool madeShared = ! shared.exists() && shared.createDirectory();
    ASSERT_TRUE (shared.isDirectory());
    const auto planted = shared.getChildFile (installerName);
    const auto victimFolder = makeUniqueTempFolder ("quorvane-update-victim");
    const auto victim = victimFolder.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("not to be written\n"));
    const auto victimText = victim.loadFileAsString();
    if (planted.existsAsFile() || planted.isSymbolicLink())
        planted.deleteFile();
    ASSERT_EQ (symlink (victim.getFullPathName().toRawUTF8(), planted.getFullPathName().toRawUTF8()), 0);

    serve ("{}", "the real package\n");
    fetch();
    acceptAndWait();
    EXPECT_EQ (failureShown(), "");
    ASSERT_EQ (events.size(), 3) << events.joinIntoString (", ");
    const juce::File opened (events[0].fromFirstOccurrenceOf ("open ", false, false));
    EXPECT_NE (opened.getParentDirectory(), shared);
    EXPECT_EQ (opened.getParentDirectory().getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_EQ (victim.loadFileAsString(), victimText);
    EXPECT_EQ (planted.getLinkedTarget(), victim);

    planted.deleteFile();
    if (madeShared)
        shared.deleteRecursively();
    victimFolder.deleteRecursively();
}

//==============================================================================
// End to end on the shown main window, its own timer running: the offer shows between 5 and 9 s
// after the window opened, a real click on "Update now" downloads the package with its
// signature, the progress reaches 1, the opener gets the file the feed names (its digest), then
// the state is saved, then the program quits. A package that is not the one the feed names gives
// the digest's reason and leaves nothing.

TEST_F (UpdateFlowServed, TheOfferAfterStartIsClickedAndTheVerifiedPackageGoesToTheInstaller)
{
    serve ("{}", {});
    const auto expected = digestOf (site->secureRoot.getChildFile ("get").getChildFile (installerName));

    // A window opened now, its timer counting from here.
    const auto opened = juce::Time::getMillisecondCounterHiRes();
    window = std::make_unique<Editor> (*engine, neighbours);
    window->getAppSettingHook = [] (const juce::String&) { return juce::String(); };
    window->updateFlow = flow;
    window->setSize (800, 600);
    ASSERT_TRUE (x11_input::showAndFocus (*window));
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }, 20000)) << "no offer";
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - opened) / 1000.0;
    EXPECT_GE (seconds, 5.0);
    EXPECT_LE (seconds, 9.0 * sanitizer_build::slowdown);

    auto* offer = modalAlert();
    ASSERT_EQ (offer->getName(), "An update is ready");
    pumpMessages (300);   // painted
    EXPECT_TRUE (test_artefacts::screenshot (*offer, "update-offer").existsAsFile());
    auto* now = buttonOf (*offer, "Update now");
    ASSERT_NE (now, nullptr);
    ASSERT_TRUE (x11_input::click (*now, now->getLocalBounds().getCentre()));

    ASSERT_TRUE (pumpUntil ([&] { return events.size() >= 3 || failureOnScreen(); }, longWaitMs * 2)) << events.joinIntoString (", ");
    ASSERT_EQ (failureShown(), "");
    EXPECT_EQ (events[1], "save");
    EXPECT_EQ (events[2], "quit");
    EXPECT_TRUE (events[0].startsWith ("open "));
    EXPECT_EQ (openedDigest, expected);
    EXPECT_DOUBLE_EQ (flow->qvnUpdateProgress, 1.0);
    EXPECT_EQ (failureShown(), "");
}

TEST_F (UpdateFlowServed, ATamperedPackageGivesTheDigestReasonAndLeavesNoFile)
{
    serve ("{}", "what the website names\n", juce::SHA256 (juce::String ("something else").toUTF8()).toHexString());
    fetch();
    ASSERT_EQ (window->updateCheckState, 2);
    acceptAndWait();
    EXPECT_TRUE (failureShown().startsWith ("The update didn't install (the file was not the one the website names)."));
    EXPECT_TRUE (events.isEmpty()) << events.joinIntoString (", ");
    EXPECT_FALSE (anyFileLeft());
}
