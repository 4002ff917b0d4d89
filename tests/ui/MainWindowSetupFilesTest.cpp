// The main window's setup files in a temporary folder, with a device manager on a fake device:
// a saved setup loads into a fresh engine and window (state and input groups), saving keeps the
// other keys of a file, the save chooser asks before overwriting, a save that cannot be written
// says so, a file with only the binary state loads, a missing file and an unreadable one say so,
// the recent list (at most 12, the newest last, a reloaded one moved to the end, the last
// folder), the sample-rate option, the plug-in doing nothing, and the application's
// command-line setup on the real window. On the X server, with the framework's own choosers and
// the real keys: a name typed without ".velorin" is saved with it (one that ends in it, in any
// letter case, as typed), Load Setup lists it and loads it, and a typed name whose completed
// file exists is asked about before that file is replaced.
#include "VelorinPluginEditor.h"

#include "TeskStandaloneFilterApp.h"

#include "EngineTestSupport.h"
#include "FakeAudioDevice.h"
#include "as_plugin.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using P = VelorinAudioProcessor;

/** A fake device that opens at any of three rates. */
struct ThreeRateDevice : FakeAudioDevice
{
    ThreeRateDevice() : FakeAudioDevice (256, 2, 2) {}
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double sampleRate, int) override
    {
        rate = sampleRate;
        return {};
    }
    double getCurrentSampleRate() override { return rate; }
    double rate = 48000.0;
};

/** A device type with one card whose devices are fake ones. */
struct FakeCardType : juce::AudioIODeviceType
{
    FakeCardType() : AudioIODeviceType ("fake") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "fake card" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new ThreeRateDevice(); }
};

/** An engine and its main window with the application's hooks filled from here. */
struct Rig
{
    explicit Rig (const juce::File& supportDir)
        : engine (makeEngine (Deliverable::application, supportDir)),
          window (std::make_unique<VelorinAudioProcessorEditor> (*engine, std::make_shared<RecordingNeighbourFactory>()))
    {
        devices.addAudioDeviceType (std::make_unique<FakeCardType>());
        devices.setCurrentAudioDeviceType ("fake", true);
        auto setup = devices.getAudioDeviceSetup();
        setup.sampleRate = 48000.0;
        devices.setAudioDeviceSetup (setup, true);
        window->deviceManagerHook = [this] { return &devices; };
        window->recentSetupFilesHook = [this] { return &recents; };
        window->lastSetupFolderHook = [this] { return &lastFolder; };
        window->overrideSampleRateValueHook = [this] { return &overrideRate; };
    }

    ~Rig()
    {
        window.reset();
        pumpMessages (20);
    }

    /** Saves through the save chooser, answered with the file; the flags it was opened with. */
    int save (const juce::File& file)
    {
        int flags = 0;
        window->setupFileChooser = [&flags, file] (const juce::String&, int f, std::function<void (juce::File)> done)
        {
            flags = f;
            done (file);
        };
        window->showSaveSettingsPreset();
        return flags;
    }

    juce::AudioDeviceManager devices;
    juce::StringArray recents;
    juce::String lastFolder;
    juce::Value overrideRate { false };
    std::unique_ptr<P> engine;
    std::unique_ptr<VelorinAudioProcessorEditor> window;
};

/** The engine state as the setup file keeps it (with input groups, without recents). */
juce::String stateOf (P& engine)
{
    juce::MemoryBlock block;
    engine.getStateInformationWithOptions (block, false, true, true);
    return block.toString();
}

/** The one open alert's title and text ("" when none is open); it is closed. */
std::pair<juce::String, juce::String> takeAlert()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    pumpUntil ([modal] { return modal->getNumModalComponents() > 0; }, 1000);
    auto* alert = modal->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0)) : nullptr;
    if (alert == nullptr)
        return {};
    const std::pair<juce::String, juce::String> result { alert->getName(),
                                                         alert->getDescription().fromFirstOccurrenceOf (". ", false, false) };
    modal->cancelAllModalComponents();
    pumpMessages (50);
    return result;
}

struct MainWindowSetupFiles : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    juce::File folder = home.dir.getChildFile ("setups");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
    }
};

TEST_F (MainWindowSetupFiles, ASavedSetupLoadsIntoAFreshEngineAndKeepsTheFilesOtherKeys)
{
    const auto file = folder.getChildFile ("band.velorin");
    {
        // An older file with a key of its own.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile old (file, options);
        old.setValue ("somethingElse", "kept");
        ASSERT_TRUE (old.save());
    }

    juce::String savedState;
    {
        Rig first (home.supportDir());
        setParam (*first.engine, P::paramMetTempo, 133.0f);
        first.engine->setInputGroupCount (2);
        first.engine->setInputGroupName (1, "Keys");
        first.engine->setInputGroupChannelStartAndCount (1, 1, 1);
        savedState = stateOf (*first.engine);

        const int flags = first.save (file);
        EXPECT_NE (flags & juce::FileBrowserComponent::saveMode, 0);
        EXPECT_NE (flags & juce::FileBrowserComponent::warnAboutOverwriting, 0) << "the chooser asks before overwriting";
        EXPECT_EQ (first.recents, juce::StringArray (file.getFullPathName()));
        EXPECT_EQ (first.lastFolder, folder.getFullPathName());
        EXPECT_EQ (takeAlert().first, "");

        // A place that cannot be written (its "folder" is a file): the warning, the list as it was.
        const auto plain = folder.getChildFile ("plain");
        ASSERT_TRUE (plain.replaceWithText ("x"));
        first.save (plain.getChildFile ("s.velorin"));
        EXPECT_EQ (takeAlert(), std::make_pair (juce::String ("Error while saving"), juce::String ("Couldn't write to the specified file!")));
        EXPECT_EQ (first.recents, juce::StringArray (file.getFullPathName()));
        EXPECT_EQ (first.lastFolder, folder.getFullPathName());
    }

    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    juce::StringArray keys;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        keys.add (value->getStringAttribute ("name"));
    EXPECT_EQ (keys, juce::StringArray ("somethingElse", "audioSetup", "filterStateXML"));
    auto* stateValue = xml->getChildByAttribute ("name", "filterStateXML");
    ASSERT_NE (stateValue, nullptr);
    ASSERT_NE (stateValue->getFirstChildElement(), nullptr) << "the state is stored as an element";
    auto* device = xml->getChildByAttribute ("name", "audioSetup");
    ASSERT_NE (device, nullptr);
    ASSERT_NE (device->getChildByName ("DEVICESETUP"), nullptr);
    EXPECT_EQ (device->getChildByName ("DEVICESETUP")->getStringAttribute ("deviceType"), "fake");
    EXPECT_EQ (xml->getChildByAttribute ("name", "somethingElse")->getStringAttribute ("val"), "kept");

    Rig second (home.supportDir());
    ASSERT_NE (stateOf (*second.engine), savedState);
    second.window->loadSettingsFromFile (file);

    EXPECT_EQ (takeAlert().first, "") << "no message for a good setup";
    EXPECT_EQ (stateOf (*second.engine), savedState);
    EXPECT_FLOAT_EQ (paramValue (*second.engine, P::paramMetTempo), 133.0f);
    EXPECT_EQ (second.engine->getInputGroupCount(), 2);
    EXPECT_EQ (second.engine->getInputGroupName (1), "Keys");
    EXPECT_EQ (second.recents, juce::StringArray (file.getFullPathName()));
    ASSERT_NE (second.devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (second.devices.getCurrentAudioDeviceType(), "fake");
}

TEST_F (MainWindowSetupFiles, ABinaryOnlyFileMissingAndUnreadableFiles)
{
    juce::String binaryState;
    juce::MemoryBlock binary;
    {
        Rig source (home.supportDir());
        setParam (*source.engine, P::paramMetTempo, 141.0f);
        source.engine->getStateInformationWithOptions (binary, false, true, false);
    }

    const auto base64Only = folder.getChildFile ("old.velorin");
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile file (base64Only, options);
        file.setValue ("filterState", binary.toBase64Encoding());
        ASSERT_TRUE (file.save());
    }
    const auto missing = folder.getChildFile ("missing.velorin");
    const auto unreadable = folder.getChildFile ("garbage.velorin");
    ASSERT_TRUE (unreadable.replaceWithText ("this is not a setup file"));
    const auto emptyXmlState = folder.getChildFile ("empty.velorin");
    ASSERT_TRUE (emptyXmlState.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"filterStateXML\" val=\"\"/>"
                                                "<VALUE name=\"filterState\" val=\"" + binary.toBase64Encoding() + "\"/></PROPERTIES>"));

    struct Case { juce::File file; float tempo; juce::String title, text; bool listed; };
    const Case cases[] = {
        { base64Only, 141.0f, "", "", true },
        { missing, 100.0f, "Error while loading", "Invalid setup!", true },
        { emptyXmlState, 100.0f, "Error while loading", "Invalid setup!", true },   // the binary state is then not tried
        { unreadable, 100.0f, "Error while loading", "Couldn't read from the specified file!", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        Rig rig (home.supportDir());
        setParam (*rig.engine, P::paramMetTempo, 100.0f);
        rig.window->loadSettingsFromFile (c.file);

        const auto [title, text] = takeAlert();
        EXPECT_EQ (title, c.title);
        EXPECT_EQ (text, c.text);
        EXPECT_FLOAT_EQ (paramValue (*rig.engine, P::paramMetTempo), c.tempo);
        EXPECT_EQ (rig.recents, c.listed ? juce::StringArray (c.file.getFullPathName()) : juce::StringArray());
        EXPECT_FALSE (missing.exists()) << "loading writes no file";
    }
}

TEST_F (MainWindowSetupFiles, TheRecentListKeepsTwelveNewestLastAndMovesAReloadedOne)
{
    Rig rig (home.supportDir());
    const auto name = [this] (int i) { return folder.getChildFile ("s" + juce::String (i) + ".velorin"); };

    for (int i = 1; i <= 12; ++i)
        rig.window->addToRecentsSetups (name (i));
    ASSERT_EQ (rig.recents.size(), 12);

    struct Step { juce::File file; juce::String first, last; int size; };
    const Step steps[] = {
        { name (13), name (2).getFullPathName(), name (13).getFullPathName(), 12 },   // the oldest goes
        { name (5), name (2).getFullPathName(), name (5).getFullPathName(), 12 },     // moved, not added
        { name (5), name (2).getFullPathName(), name (5).getFullPathName(), 12 },
    };
    for (const auto& s : steps)
    {
        rig.window->addToRecentsSetups (s.file);
        EXPECT_EQ (rig.recents.size(), s.size);
        EXPECT_EQ (rig.recents[0], s.first);
        EXPECT_EQ (rig.recents[rig.recents.size() - 1], s.last);
        EXPECT_EQ (rig.recents.indexOf (s.file.getFullPathName()), rig.recents.size() - 1);
    }
    EXPECT_EQ (rig.recents[3], name (6).getFullPathName()) << "only the moved entry moved";

    // A setup loaded from the middle of the list moves to its end; its folder is the last one.
    const auto other = home.dir.getChildFile ("elsewhere");
    ASSERT_TRUE (other.createDirectory());
    rig.recents.set (4, other.getChildFile ("x.velorin").getFullPathName());
    rig.window->loadSettingsFromFile (other.getChildFile ("x.velorin"));
    takeAlert();
    EXPECT_EQ (rig.recents[rig.recents.size() - 1], other.getChildFile ("x.velorin").getFullPathName());
    EXPECT_EQ (rig.recents.size(), 12);
    EXPECT_EQ (rig.lastFolder, other.getFullPathName());
}

TEST_F (MainWindowSetupFiles, TheSampleRateOptionDecidesWhetherTheSetupsRateIsUsed)
{
    const auto file = folder.getChildFile ("rate.velorin");
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"audioSetup\">"
                                       "<DEVICESETUP deviceType=\"fake\" audioOutputDeviceName=\"fake card\" "
                                       "audioInputDeviceName=\"fake card\" audioDeviceRate=\"96000.0\"/></VALUE></PROPERTIES>"));

    for (const bool overrideRate : { false, true })
    {
        SCOPED_TRACE (overrideRate ? "override on" : "override off");
        Rig rig (home.supportDir());
        rig.overrideRate = overrideRate;
        rig.window->loadSettingsFromFile (file);
        EXPECT_EQ (takeAlert().second, "Invalid setup!") << "no engine state in this file";

        // Without the option the device keeps the rate it runs at.
        auto* device = rig.devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << "the device setup is applied without an engine state";
        EXPECT_EQ (device->getCurrentSampleRate(), overrideRate ? 96000.0 : 48000.0);
        EXPECT_EQ (rig.devices.getAudioDeviceSetup().outputDeviceName, "fake card");
        EXPECT_EQ (file.loadFileAsString().contains ("96000"), true) << "the file is left as it was";
    }
}

TEST_F (MainWindowSetupFiles, ThePlugInDoesNothing)
{
    const auto file = folder.getChildFile ("p.velorin");
    {
        Rig source (home.supportDir());
        setParam (*source.engine, P::paramMetTempo, 150.0f);
        source.save (file);
        ASSERT_TRUE (file.existsAsFile());
    }

    AsPlugin plugin;
    auto engine = makeEngine (Deliverable::plugin, home.supportDir());
    auto window = std::make_unique<VelorinAudioProcessorEditor> (*engine, std::make_shared<RecordingNeighbourFactory>());
    setParam (*engine, P::paramMetTempo, 100.0f);
    int chooserOpened = 0;
    window->setupFileChooser = [&chooserOpened] (const juce::String&, int, std::function<void (juce::File)>) { ++chooserOpened; };

    window->loadSettingsFromFile (file);
    window->addToRecentsSetups (file);
    window->showSaveSettingsPreset();   // no device manager: nothing is written
    for (const int command : { 15, 16 })
        EXPECT_TRUE (window->invokeDirectly (command, false));
    pumpMessages (50);

    EXPECT_EQ (chooserOpened, 1) << "only the direct call opened a chooser; the commands do nothing";
    EXPECT_FLOAT_EQ (paramValue (*engine, P::paramMetTempo), 100.0f);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (window->menuBarModel, nullptr);
    EXPECT_EQ (window->menuBarComponent, nullptr);
    window.reset();
}

TEST_F (MainWindowSetupFiles, TheCommandLinesSetupLoadsIntoTheRealWindow)
{
    const auto file = folder.getChildFile ("start.velorin");
    {
        Rig source (home.supportDir());
        setParam (*source.engine, P::paramMetTempo, 127.0f);
        source.save (file);
    }

    Rig rig (home.supportDir());
    juce::StringArray errors;
    juce::VelorinStandaloneFilterApp app;
    app.standardOutput = [] (const juce::String&) {};
    app.standardError = [&errors] (const juce::String& t) { errors.add (t); };
    app.handleCommandLine ({ "-l", file.getFullPathName() });
    app.runMainWindowStartup (*rig.engine, *rig.window);

    EXPECT_FLOAT_EQ (paramValue (*rig.engine, P::paramMetTempo), 127.0f);
    EXPECT_EQ (rig.recents, juce::StringArray (file.getFullPathName()));
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_EQ (takeAlert().first, "");
}

} // namespace

namespace {

/** The components of the type at or below the component, depth first. */
template <typename T>
std::vector<T*> allBelow (juce::Component& root)
{
    std::vector<T*> found;
    if (auto* t = dynamic_cast<T*> (&root))
        found.push_back (t);
    for (auto* child : root.getChildren())
        for (auto* t : allBelow<T> (*child))
            found.push_back (t);
    return found;
}

/** The window of the type (the framework's file chooser dialog, an alert) that shows, or none. */
template <typename T>
T* shown()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<T*> (juce::TopLevelWindow::getTopLevelWindow (i)); window != nullptr && window->isShowing())
            return window;
    return nullptr;
}

juce::FileChooserDialogBox* shownChooser() { return shown<juce::FileChooserDialogBox>(); }
juce::AlertWindow* shownAlert() { return shown<juce::AlertWindow>(); }

/** The main window with its hooks (Rig) on the X server, focused, with the framework's own
    choosers: its keys open them, a person types and clicks in them. */
struct MainWindowSetupChoosers : MainWindowSetupFiles
{
    std::unique_ptr<Rig> rig;

    void SetUp() override
    {
        MainWindowSetupFiles::SetUp();
        rig = std::make_unique<Rig> (home.supportDir());
        rig->lastFolder = folder.getFullPathName();   // where the choosers open
        rig->window->setSize (900, 650);
        ASSERT_TRUE (x11_input::showAndFocus (*rig->window));
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    void TearDown() override
    {
        MainWindowSetupFiles::TearDown();
        rig.reset();
    }

    /** The chooser the window's key opened ("ctrl+s" Save Setup, "ctrl+l" Load Setup), once its
        folder is listed. */
    juce::FileChooserDialogBox* openChooser (const juce::String& key)
    {
        if (! x11_input::keys ({ key }))
            return nullptr;
        juce::FileChooserDialogBox* box = nullptr;
        if (! pumpUntil ([&] { return (box = shownChooser()) != nullptr; }, 5000))
            return nullptr;
        auto& list = browserOf (*box).getDisplayComponent()->directoryContentsList;
        pumpUntil ([&] { return ! list.isStillLoading(); }, 5000);
        pumpMessages (200);
        return box;
    }

    static juce::FileBrowserComponent& browserOf (juce::FileChooserDialogBox& box)
    {
        return *allBelow<juce::FileBrowserComponent> (box).front();
    }

    /** Types the name into the chooser's file name box and presses Return. */
    static bool typeNameAndReturn (juce::FileChooserDialogBox& box, const juce::String& name)
    {
        juce::TextEditor* nameBox = nullptr;
        for (auto* editor : allBelow<juce::TextEditor> (box))
            if (editor->isShowing() && editor->getParentComponent() == &browserOf (box))
                nameBox = editor;
        return nameBox != nullptr
            && x11_input::click (*nameBox, nameBox->getLocalBounds().getCentre())
            && pumpUntil ([nameBox] { return nameBox->hasKeyboardFocus (false); }, 3000)
            && x11_input::keys ({ "ctrl+a", "BackSpace" })
            && x11_input::xdotool ({ "type", "--delay", "15", name })
            && pumpUntil ([nameBox, name] { return nameBox->getText() == name; }, 5000)
            && x11_input::keys ({ "Return" });
    }

    /** The file names the chooser lists. */
    static juce::StringArray listedNames (juce::FileChooserDialogBox& box)
    {
        juce::StringArray names;
        auto& list = browserOf (box).getDisplayComponent()->directoryContentsList;
        for (int i = 0; i < list.getNumFiles(); ++i)
            names.add (list.getFile (i).getFileName());
        return names;
    }

    /** Clicks the alert's button with that text, the alert focused first (as the pointer's
        click would focus it under a window manager). */
    static bool clickAlertButton (const juce::String& text)
    {
        juce::AlertWindow* alert = nullptr;
        if (! pumpUntil ([&] { return (alert = shownAlert()) != nullptr; }, 5000) || ! x11_input::focus (*alert))
            return false;
        pumpMessages (200);
        for (auto* button : allBelow<juce::TextButton> (*alert))
            if (button->getButtonText() == text)
                return x11_input::click (*button, button->getLocalBounds().getCentre());
        return false;
    }
};

} // namespace

TEST_F (MainWindowSetupChoosers, ANameTypedWithoutTheExtensionIsSavedWithItAndLoadSetupListsIt)
{
    struct Case { juce::String typed, written; float tempo; };
    const Case cases[] = {
        { "band", "band.velorin", 121.0f },
        { "take.2", "take.2.velorin", 122.0f },            // another extension is part of the name
        { "Live.VELORIN", "Live.VELORIN", 123.0f },        // the extension in other letters, kept as typed
        { "gig.velorin", "gig.velorin", 124.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toStdString());
        setParam (*rig->engine, P::paramMetTempo, c.tempo);
        auto* chooser = openChooser ("ctrl+s");
        ASSERT_NE (chooser, nullptr);
        if (c.typed == "band")
            test_artefacts::screenshot (*rig->window, "save-setup-chooser");
        ASSERT_TRUE (typeNameAndReturn (*chooser, c.typed));

        const auto written = folder.getChildFile (c.written);
        ASSERT_TRUE (pumpUntil ([&] { return written.existsAsFile(); }, 5000));
        EXPECT_TRUE (pumpUntil ([] { return shownChooser() == nullptr; }, 3000));
        if (c.typed != c.written)
            EXPECT_FALSE (folder.getChildFile (c.typed).exists()) << "nothing under the name as typed";
        EXPECT_EQ (rig->recents[rig->recents.size() - 1], written.getFullPathName());
        EXPECT_EQ (shownAlert(), nullptr) << "no question: no file of that name was there";
    }
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 4);

    // Load Setup lists every setup saved (its filter takes the extension in any letter case),
    // and a double-click on one saved under a name typed without the extension loads it.
    setParam (*rig->engine, P::paramMetTempo, 100.0f);
    auto* chooser = openChooser ("ctrl+l");
    ASSERT_NE (chooser, nullptr);
    const auto listed = listedNames (*chooser);
    for (const auto* name : { "band.velorin", "take.2.velorin", "Live.VELORIN", "gig.velorin" })
        EXPECT_TRUE (listed.contains (name)) << name << " in " << listed.joinIntoString (", ");
    test_artefacts::screenshot (*rig->window, "load-setup-chooser-lists-the-saved-setups");

    auto* files = dynamic_cast<juce::ListBox*> (browserOf (*chooser).getDisplayComponent());
    ASSERT_NE (files, nullptr);
    const int row = listed.indexOf ("band.velorin");
    ASSERT_GE (row, 0);
    files->scrollToEnsureRowIsOnscreen (row);
    pumpMessages (100);
    ASSERT_TRUE (x11_input::moveTo (*files, files->getRowPosition (row, true).getCentre()));
    ASSERT_TRUE (x11_input::xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return paramValue (*rig->engine, P::paramMetTempo) == 121.0f; }, 5000))
        << paramValue (*rig->engine, P::paramMetTempo);
    EXPECT_TRUE (pumpUntil ([] { return shownChooser() == nullptr; }, 3000));
}

TEST_F (MainWindowSetupChoosers, ATypedNameWhoseSetupFileExistsIsAskedAboutBeforeItIsReplaced)
{
    const auto existing = folder.getChildFile ("band.velorin");
    const juce::String before ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"mine\" val=\"there before\"/></PROPERTIES>");
    ASSERT_TRUE (existing.replaceWithText (before));

    struct Answer { juce::String button; bool replaced; };
    const Answer answers[] = { { TRANS ("Cancel"), false }, { TRANS ("Overwrite"), true } };
    for (const auto& a : answers)
    {
        SCOPED_TRACE (a.button.toStdString());
        auto* chooser = openChooser ("ctrl+s");
        ASSERT_NE (chooser, nullptr);
        ASSERT_TRUE (typeNameAndReturn (*chooser, "band"));

        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (alert = shownAlert()) != nullptr; }, 5000)) << "asked first";
        EXPECT_EQ (alert->getName(), TRANS ("File already exists"));
        EXPECT_TRUE (alert->getDescription().contains (existing.getFullPathName())) << alert->getDescription();
        EXPECT_EQ (existing.loadFileAsString(), before) << "nothing written before the answer";
        if (! a.replaced)
        {
            ASSERT_TRUE (x11_input::focus (*alert));
            pumpMessages (300);   // painted
            test_artefacts::screenshot (*alert, "save-setup-asks-before-replacing");
        }
        const juce::Component::SafePointer<juce::AlertWindow> asked (alert);
        ASSERT_TRUE (clickAlertButton (a.button));
        ASSERT_TRUE (pumpUntil ([&] { return asked == nullptr || ! asked->isCurrentlyModal(); }, 5000)) << "the question stays";
        pumpMessages (200);

        if (a.replaced)
        {
            EXPECT_TRUE (pumpUntil ([&] { return existing.loadFileAsString().contains ("filterStateXML"); }, 5000));
            EXPECT_TRUE (existing.loadFileAsString().contains ("there before")) << "its other keys kept, as any save keeps them";
            EXPECT_EQ (rig->recents, juce::StringArray (existing.getFullPathName()));
        }
        else
        {
            EXPECT_EQ (existing.loadFileAsString(), before);
            EXPECT_TRUE (rig->recents.isEmpty());
        }
        EXPECT_FALSE (folder.getChildFile ("band").exists());
    }
}
