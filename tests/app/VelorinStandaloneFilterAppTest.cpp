// The application object's start-up work on the main window (through a stand-in for it): the
// settings hooks, the first-run defaults exactly once per settings file, the start-up connection
// from the command line, the setup file; the headless builder's crash-sentinel path, the
// headless quit's saved state, and a start on a settings file that cannot be read.
#include "TeskStandaloneFilterApp.h"

#include "EngineTestSupport.h"
#include "GuardedXmlReader.h"
#include "MainWindowDouble.h"
#include "SetupFileLoader.h"
#include "StandalonePluginHolder.h"
#include "UnreadableFileKeeper.h"

#include "damaged_files.h"
#include "scoped_time_limit.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary home, and app objects made by makeApp() send their output lines
// to out and err, where the test can read them. The support folder under that home is what carries
// over from one app object to the next, so a second app object in the same test plays the part of
// the next start. Tests seed, damage or re-read settingsFile() between those starts. The start-up
// tests pass a MainWindowRecorder to runMainWindowStartup(), while the headless ones call
// useTestHolders() first and then createHeadlessPlugin().
struct AppFixture : ::testing::Test
{
    TempHome home;
    juce::StringArray out, err;

    // The output callbacks capture this, so the app must not outlive the fixture; the tests keep
    // it in a local variable for that. Lines from all app objects of one test gather in the same
    // out and err, so a test with two starts clears err in between.
    std::unique_ptr<juce::VelorinStandaloneFilterApp> makeApp()
    {
        auto app = std::make_unique<juce::VelorinStandaloneFilterApp>();
        app->standardOutput = [this] (const juce::String& t) { out.add (t); };
        app->standardError = [this] (const juce::String& t) { err.add (t); };
        return app;
    }

    // Worked out from the home folder without asking the app, so the tests have an independent
    // path to check against. SettingsFileIsInTheSupportFolder compares the two; the other tests
    // rely on them being equal.
    juce::File settingsFile() const { return home.supportDir().getChildFile ("Quorvane.settings"); }

    /** Holders whose engine lives on the test's support folder with in-memory credentials. */
    void useTestHolders (juce::VelorinStandaloneFilterApp& app)
    {
        // The folder is copied into both lambdas, because the factory runs long after this
        // function has returned and must hold no reference to its locals.
        const auto dir = home.supportDir();
        app.holderFactory = [dir] (juce::PropertySet* settings)
        {
            const auto setup = juce::StandalonePluginHolder::preferredApplicationSetup();
            // The holder is given a function that makes the engine, not a finished engine. Tests
            // reach the result through holder->processor, which is typed as a plain AudioProcessor
            // and so needs a dynamic_cast before its parameters can be read.
            return std::make_unique<juce::StandalonePluginHolder> (
                [dir]() -> std::unique_ptr<juce::AudioProcessor> { return makeEngine (Deliverable::application, dir); },
                settings, false, juce::String(), &setup);
        };
    }
};

using AppStartup = AppFixture;

TEST_F (AppStartup, SettingsFileIsInTheSupportFolder)
{
    auto app = makeApp();
    EXPECT_EQ (app->settingsFile(), settingsFile());
}

TEST_F (AppStartup, HooksReadAndWriteTheSettings)
{
    auto app = makeApp();
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    MainWindowRecorder mainWindow;

    app->runMainWindowStartup (*engine, mainWindow);

    // An assertion that stops the test, since the lines below call these hooks and an empty one
    // cannot be called.
    ASSERT_TRUE (mainWindow.getAppSettingHook && mainWindow.setAppSettingHook && mainWindow.isSetupDoneHook
                 && mainWindow.markSetupDoneHook && mainWindow.saveAppStateHook);

    EXPECT_EQ (mainWindow.getAppSettingHook ("qvnTuning"), "");
    mainWindow.setAppSettingHook ("qvnTuning", "{\"rev\":3}");
    EXPECT_EQ (mainWindow.getAppSettingHook ("qvnTuning"), "{\"rev\":3}");
    EXPECT_EQ (mainWindow.getAppSettingHook ("QVNTUNING"), "") << "key names are case-sensitive";

    EXPECT_FALSE (mainWindow.isSetupDoneHook());
    mainWindow.markSetupDoneHook();
    EXPECT_TRUE (mainWindow.isSetupDoneHook());

    // The checks after this parse the file from disk instead of asking the hooks again, which
    // could answer from memory. They look for the key names only, because the quotes in the JSON
    // value are escaped when written as XML.
    mainWindow.saveAppStateHook();
    auto saved = juce::parseXML (settingsFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_NE (saved->toString().indexOf ("qvnDefaultSetupDone"), -1);
    EXPECT_NE (saved->toString().indexOf ("qvnTuning"), -1);
}

TEST_F (AppStartup, FirstRunDefaultsApplyOncePerSettingsFile)
{
    {
        auto app = makeApp();
        auto engine = makeEngine (Deliverable::application, home.supportDir());
        // A value away from the default makes the outcome visible: 0.5 turns into 0.0 when the
        // defaults are applied here, and stays 0.5 in the second start below.
        setParam (*engine, VelorinAudioProcessor::paramDry, 0.5f);
        MainWindowRecorder mainWindow;

        app->runMainWindowStartup (*engine, mainWindow);

        EXPECT_FLOAT_EQ (paramValue (*engine, VelorinAudioProcessor::paramDry), 0.0f) << "defaults applied";
        // Written at once, not 3 s later.
        ASSERT_TRUE (settingsFile().existsAsFile());
        // A JUCE properties file keeps each entry as a child element with a name and a val
        // attribute, so the flag is found by its name and its value is compared as text.
        auto saved = juce::parseXML (settingsFile());
        ASSERT_NE (saved, nullptr);
        auto* flag = saved->getChildByAttribute ("name", "qvnDefaults178");
        ASSERT_NE (flag, nullptr);
        EXPECT_EQ (flag->getStringAttribute ("val"), "1");
    }

    // Taken after the first app and engine are gone, so anything their teardown writes is already
    // included. Time and content are both compared later: a rewrite with identical bytes would
    // show only in the time.
    const auto writtenAt = settingsFile().getLastModificationTime();
    const auto bytes = settingsFile().loadFileAsString();

    {
        auto app = makeApp();
        auto engine = makeEngine (Deliverable::application, home.supportDir());
        setParam (*engine, VelorinAudioProcessor::paramDry, 0.5f);
        MainWindowRecorder mainWindow;

        app->runMainWindowStartup (*engine, mainWindow);

        EXPECT_FLOAT_EQ (paramValue (*engine, VelorinAudioProcessor::paramDry), 0.5f) << "not applied a second time";
        EXPECT_EQ (settingsFile().loadFileAsString(), bytes) << "nothing saved at start-up";
        EXPECT_EQ (settingsFile().getLastModificationTime(), writtenAt);
    }
}

TEST_F (AppStartup, CommandLineConnectionReachesTheMainWindow)
{
    // One command line and what the main window should receive. An empty user or host means that
    // none was given: the host must then be the built-in default, and the user name is only
    // checked for stray spaces because its value is not fixed.
    struct Case
    {
        juce::StringArray args;
        int connects;
        bool prefillOnly;
        juce::String user, group, host;
        int port;
    };

    // A group decides whether the connection is really made: with one, prefillOnly is false; with
    // just a name or a host, the fields are only filled in. "example.net:20000" splits into host
    // example.net and port 20000, while a host without a port, or no host at all, gives 10999.
    const Case cases[] = {
        { { "-g", "band", "-n", "ann", "-c", "example.net:20000" }, 1, false, "ann", "band", "example.net", 20000 },
        { { "--group=band" }, 1, false, {}, "band", {}, 10999 },
        { { "-n", "ann" }, 1, true, "ann", {}, {}, 10999 },
        { { "-c", "example.net" }, 1, true, {}, {}, "example.net", 10999 },
        { {}, 0, false, {}, {}, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        // Every row starts as a first run, so nothing saved by the row before can reach this one.
        settingsFile().deleteFile();

        auto app = makeApp();
        auto engine = makeEngine (Deliverable::application, home.supportDir());
        MainWindowRecorder mainWindow;

        // The arguments must be handled before the start-up work, which is where the parsed
        // connection is passed on to the window.
        app->handleCommandLine (c.args);
        EXPECT_FALSE (app->quitAfterCommandLine);
        app->runMainWindowStartup (*engine, mainWindow);

        // Stops the test on a wrong count, and the row that expects no connection leaves the loop
        // body just below; front() on an empty list would be undefined.
        ASSERT_EQ ((int) mainWindow.connects.size(), c.connects);
        if (c.connects == 0)
            continue;

        const auto& [info, prefillOnly] = mainWindow.connects.front();
        EXPECT_EQ (prefillOnly, c.prefillOnly);
        EXPECT_EQ (info.groupName, c.group);
        EXPECT_EQ (info.serverPort, c.port);
        if (c.user.isNotEmpty())
            EXPECT_EQ (info.userName, c.user);
        else
            EXPECT_EQ (info.userName, info.userName.trim());   // the default name, trimmed
        EXPECT_EQ (info.serverHost, c.host.isNotEmpty() ? c.host : juce::String (QUORVANE_DEFAULT_SERVER_HOST));
    }
}

TEST_F (AppStartup, SetupFileFromTheCommandLine)
{
    const auto setup = home.dir.getChildFile ("band.qvnsetup");
    // An empty settings document is enough here, as the test looks at which file is handed to the
    // window and not at what it holds.
    ASSERT_TRUE (setup.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES/>"));

    {
        auto app = makeApp();
        auto engine = makeEngine (Deliverable::application, home.supportDir());
        MainWindowRecorder mainWindow;
        app->handleCommandLine ({ "-l", setup.getFullPathName() });
        app->runMainWindowStartup (*engine, mainWindow);

        ASSERT_EQ (mainWindow.loadedFiles.size(), 1u);
        EXPECT_EQ (mainWindow.loadedFiles[0], setup);
    }
    {
        // err belongs to the fixture and may still hold lines from the app in the block above.
        err.clear();
        auto app = makeApp();
        auto engine = makeEngine (Deliverable::application, home.supportDir());
        MainWindowRecorder mainWindow;
        app->handleCommandLine ({ "-l", "no-such-setup.qvnsetup" });
        app->runMainWindowStartup (*engine, mainWindow);

        EXPECT_TRUE (mainWindow.loadedFiles.empty());
        // The message quotes the name as it was typed, not the full path it was resolved to.
        EXPECT_TRUE (err.contains ("Settings file does not exist: no-such-setup.qvnsetup")) << err.joinIntoString ("\n");
    }
}

using AppHeadless = AppFixture;

TEST_F (AppHeadless, CrashedStartMovesTheSettingsAsideAndSaysSoOnStandardError)
{
    ASSERT_TRUE (home.supportDir().createDirectory());
    // The option is switched on because its default is off: the holder's value then tells whether
    // it started from this file or from the defaults.
    ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"allowBluetoothInput\" val=\"1\"/></PROPERTIES>"));
    // A sentinel that records no running process: the last start died while building.
    ASSERT_TRUE (home.supportDir().getChildFile ("SENTINEL").replaceWithText (""));

    auto app = makeApp();
    useTestHolders (*app);
    app->headless = true;
    auto holder = app->createHeadlessPlugin();
    ASSERT_NE (holder, nullptr);

    EXPECT_FALSE ((bool) holder->allowBluetoothInput.getValue()) << "started from the default settings";
    EXPECT_FALSE (home.supportDir().getChildFile ("SENTINEL").exists()) << "released once the holder exists";

    // Only the start of the new name is known in advance, so the file is searched for by pattern.
    // The count is asserted before element 0 is used, here and for err below.
    const auto movedAside = home.supportDir().findChildFiles (juce::File::findFiles, false, "POSSIBLY_BAD_*");
    ASSERT_EQ (movedAside.size(), 1);
    EXPECT_NE (movedAside[0].loadFileAsString().indexOf ("allowBluetoothInput"), -1) << "the old settings are kept";

    ASSERT_EQ (err.size(), 1) << err.joinIntoString ("\n");
    EXPECT_TRUE (err[0].startsWith ("Crashed Last Time")) << err[0];
    EXPECT_TRUE (err[0].contains (movedAside[0].getFileName())) << err[0];

    // A clean start after that: nothing moved, nothing said.
    holder = nullptr;
    err.clear();
    // The same app object builds a second holder after the first was released. The count of
    // set-aside files stays at 1, so the earlier copy is neither removed nor joined by another.
    auto again = app->createHeadlessPlugin();
    EXPECT_TRUE (err.isEmpty()) << err.joinIntoString ("\n");
    EXPECT_EQ (home.supportDir().findChildFiles (juce::File::findFiles, false, "POSSIBLY_BAD_*").size(), 1);
}

TEST_F (AppHeadless, QuitWritesTheEngineStateAndTheDeviceStateToTheSettingsFile)
{
    auto app = makeApp();
    useTestHolders (*app);
    EXPECT_EQ (app->quitWatchdogTimeLimitMs, 0) << "no watchdog in a program that only makes the object";
    app->headless = true;
    // The holder is stored in the app and not in a local variable, because shutdown() saves the
    // state from there and then releases it.
    app->headlessHolder = app->createHeadlessPlugin();
    ASSERT_NE (app->headlessHolder, nullptr);
    setParam (*dynamic_cast<VelorinAudioProcessor*> (app->headlessHolder->processor.get()),
              VelorinAudioProcessor::paramMetTempo, 133.0f);

    app->shutdown();
    EXPECT_EQ (app->headlessHolder, nullptr);

    // As the next start reads it: from the file.
    juce::PropertiesFile saved (settingsFile(), juce::VelorinStandaloneFilterApp::settingsOptions());
    ASSERT_TRUE (saved.containsKey ("filterStateXML")) << settingsFile().loadFileAsString();
    auto restored = makeEngine (Deliverable::application, home.supportDir());
    const auto text = saved.getValue ("filterStateXML");
    // The length is passed in bytes, not characters; the two differ as soon as the text holds
    // anything beyond ASCII.
    restored->setStateInformationWithOptions (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), true, true, true);
    EXPECT_FLOAT_EQ (paramValue (*restored, VelorinAudioProcessor::paramMetTempo), 133.0f);
    EXPECT_TRUE (saved.containsKey ("audioSetup"));
}

TEST_F (AppHeadless, SetupFileLoadAndItsMessages)
{
    auto app = makeApp();
    useTestHolders (*app);
    app->headless = true;
    auto holder = app->createHeadlessPlugin();
    auto& engine = *dynamic_cast<VelorinAudioProcessor*> (holder->processor.get());

    // A setup saved from another engine whose input level differs from the defaults.
    auto source = makeEngine (Deliverable::application, home.supportDir());
    setParam (*source, VelorinAudioProcessor::paramMetTempo, 133.0f);
    juce::MemoryBlock xmlState, binaryState;
    // The same state is taken in two forms, and only the last argument differs: true gives XML
    // text, false gives binary data. Each goes into its own setup file below, so both ways of
    // loading are covered.
    source->getStateInformationWithOptions (xmlState, false, true, true);
    source->getStateInformationWithOptions (binaryState, false, true, false);

    // Builds a setup file by hand in the PROPERTIES and VALUE layout. The write is checked with
    // EXPECT because a gtest ASSERT returns without a value, which does not compile in a lambda
    // that returns a file.
    auto writeSetup = [&] (const juce::String& name, const juce::StringPairArray& values)
    {
        auto file = home.dir.getChildFile (name);
        juce::XmlElement doc ("PROPERTIES");
        for (auto& key : values.getAllKeys())
        {
            auto* v = doc.createNewChildElement ("VALUE");
            v->setAttribute ("name", key);
            v->setAttribute ("val", values[key]);
        }
        EXPECT_TRUE (doc.writeTo (file));
        return file;
    };

    juce::StringPairArray xmlOnly, base64Only, neither;
    xmlOnly.set ("filterStateXML", xmlState.toString());
    base64Only.set ("filterState", binaryState.toBase64Encoding());
    neither.set ("somethingElse", "1");

    const auto notXml = home.dir.getChildFile ("garbage.qvnsetup");
    ASSERT_TRUE (notXml.replaceWithText ("this is not a setup file"));

    // The messages are compared as a whole list, so their number and order count: a failed load
    // first gives the reason, then names the file.
    struct Case { juce::File file; bool loads; juce::StringArray messages; };
    const auto xmlFile = writeSetup ("xml.qvnsetup", xmlOnly);
    const auto b64File = writeSetup ("b64.qvnsetup", base64Only);
    const auto badFile = writeSetup ("neither.qvnsetup", neither);
    const Case cases[] = {
        { xmlFile, true, { "Loaded Settings file: " + xmlFile.getFullPathName() } },
        { b64File, true, { "Loaded Settings file: " + b64File.getFullPathName() } },
        { badFile, false, { "Error while loading setup, invalid setup!", "Error loading settings file: " + badFile.getFullPathName() } },
        { notXml, false, { "Error while loading setup, could not read from the specified file!", "Error loading settings file: " + notXml.getFullPathName() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // Put back before every row, or the 133 loaded by an earlier row would hide a result. Rows
        // one and two go from 100 to 133; rows three and four must leave 100 untouched, so a
        // refused setup changes nothing in the tempo.
        setParam (engine, VelorinAudioProcessor::paramMetTempo, 100.0f);
        juce::StringArray messages;
        const bool loaded = SetupFileLoader::loadWithoutWindow (holder.get(), c.file.getFullPathName(), home.dir,
                                                                [&] (const juce::String& m) { messages.add (m); }, 0);
        EXPECT_EQ (loaded, c.loads);
        EXPECT_EQ (messages, c.messages);
        EXPECT_FLOAT_EQ (paramValue (engine, VelorinAudioProcessor::paramMetTempo), c.loads ? 133.0f : 100.0f);
        EXPECT_TRUE (c.file.existsAsFile());
    }

    juce::StringArray messages;
    // A missing file gives this single message, without the second "Error loading" line that an
    // existing but unusable file gets.
    EXPECT_FALSE (SetupFileLoader::loadWithoutWindow (holder.get(), "missing.qvnsetup", home.dir,
                                                      [&] (const juce::String& m) { messages.add (m); }, 0));
    EXPECT_EQ (messages, juce::StringArray ("Settings file does not exist: missing.qvnsetup"));
}

TEST_F (AppHeadless, AnUnreadableSettingsFileIsSetAsideAndTheStartGoesOnFromTheDefaults)
{
    using namespace damaged_files;
    using P = VelorinAudioProcessor;
    auto engineOf = [] (juce::StandalonePluginHolder& h) -> P& { return *dynamic_cast<P*> (h.processor.get()); };

    // The settings file an earlier run left: a tempo, an option, the device state.
    juce::String real;
    {
        auto app = makeApp();
        useTestHolders (*app);
        app->headless = true;
        app->headlessHolder = app->createHeadlessPlugin();
        ASSERT_NE (app->headlessHolder, nullptr);
        setParam (engineOf (*app->headlessHolder), P::paramMetTempo, 133.0f);
        app->headlessHolder->allowBluetoothInput = true;
        // The quit is what writes the file, so it has to come before the text is read. Taking the
        // text from a real run means the damage below is done to a file the application itself
        // produced.
        app->shutdown();
        real = settingsFile().loadFileAsString();
    }
    ASSERT_TRUE (real.contains ("name=\"filterStateXML\"")) << real;
    {
        // As it is, the file is read: the defaults below are not what it holds.
        auto app = makeApp();
        useTestHolders (*app);
        app->headless = true;
        auto holder = app->createHeadlessPlugin();
        ASSERT_NE (holder, nullptr);
        ASSERT_FLOAT_EQ (paramValue (engineOf (*holder), P::paramMetTempo), 133.0f);
        ASSERT_TRUE ((bool) holder->allowBluetoothInput.getValue());
        // A readable file must leave no notice; otherwise the count of one per damaged file below
        // would prove nothing.
        ASSERT_TRUE (UnreadableFileKeeper::takeNotices().empty());
    }

    const auto copy = settingsFile().getSiblingFile ("Quorvane.settings.unreadable");
    for (const auto& damage : damages())
    {
        SCOPED_TRACE (damage.name);
        const auto bytes = damage.make (real);
        ASSERT_TRUE (writeBytes (settingsFile(), bytes));
        // Empties the list of pending notices, so the count checked after the start belongs to
        // this damaged file alone.
        UnreadableFileKeeper::takeNotices();

        auto app = makeApp();
        useTestHolders (*app);
        app->headless = true;
        // Set up before the holder is built, since the line about the file is written during that
        // start.
        CapturedStandardError captured;
        {
            // The inner block ends the time limit as soon as the start is done, so the checks that
            // follow do not count towards it. The quit further down gets a limit of its own in the
            // same way.
            const ScopedTimeLimit limit (std::string ("the headless start on a settings file, ") + damage.name);
            app->headlessHolder = app->createHeadlessPlugin();
        }
        ASSERT_NE (app->headlessHolder, nullptr);
        EXPECT_FLOAT_EQ (paramValue (engineOf (*app->headlessHolder), P::paramMetTempo), 100.0f) << "the defaults";
        EXPECT_FALSE ((bool) app->headlessHolder->allowBluetoothInput.getValue()) << "the defaults";

        juce::MemoryBlock kept;
        ASSERT_TRUE (copy.loadFileAsData (kept));
        // Compared as raw bytes, because damaged content may not survive being read as text.
        EXPECT_EQ (kept, bytes);
        const auto lines = captured.linesNaming (settingsFile());
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].contains ("set aside as " + copy.getFullPathName())) << lines[0];
        EXPECT_EQ (UnreadableFileKeeper::takeNotices().size(), 1u);

        // The quit writes a fresh file that the next start reads.
        {
            const ScopedTimeLimit limit (std::string ("the quit after a start on a settings file, ") + damage.name);
            app->shutdown();
        }
        juce::String problem;
        // Opened with refuse, so a file that is still unreadable comes back as null and fails the
        // check, with the reason printed from problem.
        EXPECT_NE (GuardedXmlReader::openPropertiesFile (settingsFile(), juce::VelorinStandaloneFilterApp::settingsOptions(),
                                                         GuardedXmlReader::WhenUnreadable::refuse, "the settings file", &problem),
                   nullptr) << problem;
        // The copy has the same name for every kind of damage. Removing it makes sure the next
        // round finds the copy its own start made and not this one.
        ASSERT_TRUE (copy.deleteFile());
    }
}

TEST_F (AppHeadless, SettingsValuesThatWouldHangTheReaderAreNotReadByTheHolder)
{
    // A set that no file check saw (the holder takes any PropertySet): the device state, the
    // recent setups and the engine state as the 13-byte text.
    juce::PropertySet values;
    for (auto key : { "audioSetup", "recentSetupFiles", "filterStateXML" })
        values.setValue (key, "<a><?x?>b</a>");

    auto app = makeApp();
    useTestHolders (*app);
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    {
        const ScopedTimeLimit limit ("a holder on values that would hang the reader");
        // The factory is called directly, so neither the settings file nor createHeadlessPlugin()
        // takes part. values is declared before the app and the holder and is therefore destroyed
        // after them, which keeps the pointer given here valid for the holder's whole life.
        holder = app->holderFactory (&values);
    }
    ASSERT_NE (holder, nullptr);
    EXPECT_TRUE (holder->recentSetupFiles.isEmpty());
    auto* engine = dynamic_cast<VelorinAudioProcessor*> (holder->processor.get());
    ASSERT_NE (engine, nullptr);
    // 100 is the tempo of a fresh engine, so the stored engine state was passed over and the
    // holder still came up with a working engine.
    EXPECT_FLOAT_EQ (paramValue (*engine, VelorinAudioProcessor::paramMetTempo), 100.0f);
}

TEST (SetupFileLocation, WorkingDirectoryThenLastSetupFolder)
{
    // Used only for its unique name: the path is turned into a folder below.
    juce::TemporaryFile scratchName;
    const auto root = scratchName.getFile();
    ASSERT_TRUE (root.createDirectory());
    const auto cwd = root.getChildFile ("cwd");
    const auto last = root.getChildFile ("setups");
    ASSERT_TRUE (cwd.createDirectory() && last.createDirectory());
    ASSERT_TRUE (cwd.getChildFile ("here.qvnsetup").replaceWithText ("x"));
    ASSERT_TRUE (last.getChildFile ("there.qvnsetup").replaceWithText ("x"));
    // The same name exists in both folders, so the first row can show which one is preferred.
    ASSERT_TRUE (last.getChildFile ("here.qvnsetup").replaceWithText ("x"));

    struct Case { juce::String name, lastFolder; juce::File expected; };
    // For "sub/there.qvnsetup" the working directory has no match, and only the last part of the
    // name is looked up in the last folder. "missing.qvnsetup" exists nowhere and still resolves
    // to a path in the last folder, so a result is no proof that the file exists; the caller has
    // to check.
    const Case cases[] = {
        { "here.qvnsetup", last.getFullPathName(), cwd.getChildFile ("here.qvnsetup") },      // the working directory wins
        { "there.qvnsetup", last.getFullPathName(), last.getChildFile ("there.qvnsetup") },   // found in the last folder
        { "sub/there.qvnsetup", last.getFullPathName(), last.getChildFile ("there.qvnsetup") },
        { "there.qvnsetup", "", cwd.getChildFile ("there.qvnsetup") },                        // no last folder: as typed
        { last.getChildFile ("there.qvnsetup").getFullPathName(), "", last.getChildFile ("there.qvnsetup") },
        { "missing.qvnsetup", last.getFullPathName(), last.getChildFile ("missing.qvnsetup") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SetupFileLoader::resolve (c.name, cwd, c.lastFolder), c.expected) << c.name << " / " << c.lastFolder;

    // The temporary-file object deletes a single file at most, so the folder and its contents are
    // removed here.
    root.deleteRecursively();
}

} // namespace
