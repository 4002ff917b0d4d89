// The application's questions in front of its window on a real X server, with no window manager
// and under a light one (openbox), used as a person uses them: Ctrl+Q while in a group and a
// language picked in the options panel open their question above the main window (the topmost
// window on the screen, a transient of the main window) with the keyboard focus, a click on the
// main window behind leaves it there, and a real click on its button does what it says. File's
// last item, Quit, asks the same question in a group and quits out of one, as Ctrl+Q does.
// Screenshots of each question are kept.
#include "StandaloneFilterWindow.h"
#include "StandalonePluginHolder.h"
#include "TeskStandaloneFilterApp.h"

#include "EngineTestSupport.h"
#include "GenericItemChooser.h"
#include "OptionsView.h"
#include "PluginEntry.h"
#include "VelorinNeighbourFactory.h"
#include "VelorinPluginEditor.h"

#include "component_search.h"
#include "message_pump.h"
#include "sanitizer_build.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

// Last: Xlib's macros would clash with the names of the framework and the test framework.
#include "window_manager.h"
#include "x11_windows.h"

namespace {

/** A screenshot of the whole screen: the root window's. */
bool screenshotOfTheScreen (const juce::String& name)
{
    const auto dir = test_artefacts::folder();
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    juce::ChildProcess import;
    return import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() })
        && import.waitForProcessToFinish (20000) && import.getExitCode() == 0 && file.existsAsFile();
}

/** The application object with its window around the real main window (the window's own
    neighbours), built anew for each case; quitting is recorded, not carried out. */
struct ApplicationWindow : ::testing::Test
{
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::unique_ptr<juce::VelorinStandaloneFilterApp> app;
    int quits = 0;

    void TearDown() override
    {
        close();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    /** Builds the application's window on the home folder (its settings and support folder),
        shows it and gives it the focus. */
    void open (TempHome& home)
    {
        const auto dir = home.supportDir();
        app = std::make_unique<juce::VelorinStandaloneFilterApp>();
        app->standardError = [] (const juce::String&) {};
        app->endRun = [this] { ++quits; };
        app->holderFactory = [dir] (juce::PropertySet* props)
        {
            const auto setup = juce::StandalonePluginHolder::preferredApplicationSetup();
            return std::make_unique<juce::StandalonePluginHolder> (
                [dir]() -> std::unique_ptr<juce::AudioProcessor>
                {
                    VelorinAudioProcessor::ConstructionOptions o;
                    o.deliverable = Deliverable::application;
                    o.supportDirectory = dir;
                    o.credentialStore = std::make_shared<InMemoryCredentialStore>();
                    return std::make_unique<VelorinAudioProcessor> (
                        PluginEntry::withMainWindow (o, std::make_shared<VelorinNeighbourFactory>()));
                },
                props, false, juce::String(), &setup);
        };
        app->mainWindow = app->createWindow();
        auto& window = *app->mainWindow;
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 5000));
        ASSERT_NE (app->findMainWindow(), nullptr);
        pumpMessages (300);
        ASSERT_TRUE (x11_input::focus (window));
        ASSERT_TRUE (pumpUntil ([&] { return window.getPeer()->isFocused(); }, 5000));
        x11_input::takeTheForeground (window);
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 5000));
    }

    void close()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        if (app != nullptr)
        {
            if (engine().isConnectedToServer())
                engine().disconnectFromServer();
            app->mainWindow = nullptr;
        }
        app = nullptr;
        pumpMessages (50);
    }

    VelorinAudioProcessorEditor& mainWindow() { return *dynamic_cast<VelorinAudioProcessorEditor*> (app->findMainWindow()); }
    VelorinAudioProcessor& engine() { return *dynamic_cast<VelorinAudioProcessor*> (app->mainWindow->getAudioProcessor()); }

    /** Joins "band" on the window's built-in server, as the window then shows. */
    bool joinGroup()
    {
        auto& e = engine();
        if (! e.connectToServer ("127.0.0.1", e.getOvoServerPort(), "ann", "")
            || ! pumpUntil ([&] { return e.isConnectedToServer(); }, 5000))
            return false;
        e.joinServerGroup ("band", "", false);
        if (! pumpUntil ([&] { return e.getCurrentJoinedGroup() == "band"; }, 5000))
            return false;
        mainWindow().updateState (false);
        return app->quitNeedsConfirmation();
    }

    /** The question in front with the focus, still so after a click on the window behind it;
        a screenshot of the screen kept under the name. */
    void expectInFrontThroughAClick (juce::AlertWindow& question, const juce::String& shot)
    {
        EXPECT_TRUE (inFrontWithTheFocus (question)) << stackingReport (question);
        ASSERT_NO_FATAL_FAILURE (clickBesides (question));
        EXPECT_TRUE (inFrontWithTheFocus (question)) << "after a click on the window: " << stackingReport (question);
        EXPECT_TRUE (screenshotOfTheScreen (shot));
    }

    /** The options panel through its button in the window, as a person opens it. */
    void openOptions()
    {
        auto& settings = *mainWindow().settingsButton;
        ASSERT_TRUE (x11_input::click (settings, settings.getLocalBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return mainWindow().optionsView != nullptr && mainWindow().optionsView->isShowing(); }, 5000));
    }

    /** The open alert of that title (the top modal component), or null. */
    static juce::AlertWindow* openAlert (const juce::String& title)
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        return alert != nullptr && alert->getName() == title ? alert : nullptr;
    }

    static juce::TextButton* buttonOf (juce::AlertWindow& alert, const juce::String& text)
    {
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    /** Waits until the alert is the topmost window on the screen, a transient of the main
        window, and has the X input focus and the framework's keyboard focus. */
    bool inFrontWithTheFocus (juce::AlertWindow& alert)
    {
        x11_windows::Connection x;
        const auto alertWindow = x11_windows::windowOf (alert), mainTop = x11_windows::windowOf (*app->mainWindow);
        return x.open()
            && pumpUntil ([&] {
                   return x.isTopmost (alertWindow) && x.isAbove (alertWindow, mainTop) && x.transientFor (alertWindow) == mainTop
                       && x.hasFocus (alertWindow) && alert.hasKeyboardFocus (true);
               }, 5000);
    }

    /** Why inFrontWithTheFocus failed, for the failure message. */
    std::string stackingReport (juce::AlertWindow& alert)
    {
        x11_windows::Connection x;
        const auto alertWindow = x11_windows::windowOf (alert), mainTop = x11_windows::windowOf (*app->mainWindow);
        juce::String text;
        text << "topmost " << (int) x.isTopmost (alertWindow) << ", above the main window " << (int) x.isAbove (alertWindow, mainTop)
             << ", transient for it " << (int) (x.transientFor (alertWindow) == mainTop) << ", X focus "
             << (int) x.hasFocus (alertWindow) << ", keyboard focus " << (int) alert.hasKeyboardFocus (true);
        text << "; stack:";
        for (auto w : x.shownStack()) text << " " << juce::String::toHexString ((juce::int64) w);
        text << " alert " << juce::String::toHexString ((juce::int64) x.rootChildOf (alertWindow));
        return text.toStdString();
    }

    /** A real click on the main window, at a point the alert does not cover (the modal alert
        blocks it: the framework restacks its modal windows then). */
    void clickBesides (juce::AlertWindow& alert)
    {
        auto& window = *app->mainWindow;
        const auto alertArea = window.getLocalArea (nullptr, alert.getScreenBounds());
        const juce::Point<int> spot (window.getWidth() - 12, window.getHeight() - 12);
        ASSERT_FALSE (alertArea.contains (spot));
        ASSERT_TRUE (x11_input::click (window, spot));
        pumpMessages (300);
    }

};

struct WithAndWithout
{
    const char* name;
    bool windowManager;
    juce::String shot;   ///< the screenshots' name ending
};
const WithAndWithout windowManagers[] = { { "no window manager", false, "bare" }, { "openbox", true, "openbox" } };

/** A case's surroundings, for its whole run: a fresh home folder and the window manager (or none). */
struct Surroundings
{
    explicit Surroundings (const WithAndWithout& c) : manager (c.windowManager) {}
    TempHome home;
    ScopedWindowManager manager;
};


/** The item of the open menu window with that text, or null. */
juce::Component* openMenuItem (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* menu = desktop.getComponent (i);
        if (menu == nullptr || menu->getName() != "menu" || ! menu->isShowing())
            continue;
        for (auto* item : menu->getChildren())
            if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                return item;
    }
    return nullptr;
}

} // namespace

TEST_F (ApplicationWindow, CtrlQInAGroupAsksInFrontOfTheWindowAndItsButtonsAnswer)
{
    for (const auto& wm : windowManagers)
    {
        SCOPED_TRACE (wm.name);
        Surroundings around (wm);
        ASSERT_EQ (around.manager.running(), wm.windowManager) << "openbox did not start";
        ASSERT_NO_FATAL_FAILURE (open (around.home));
        ASSERT_TRUE (joinGroup());
        const juce::String title = "Quit Confirmation";

        // Ctrl+Q in the window: the question, in front with the focus; Cancel closes it.
        ASSERT_TRUE (x11_input::keys ({ "ctrl+q" }));
        ASSERT_TRUE (pumpUntil ([&] { return openAlert (title) != nullptr; }, 10000)) << "Ctrl+Q asked nothing";
        auto* question = openAlert (title);
        EXPECT_TRUE (inFrontWithTheFocus (*question)) << stackingReport (*question);
        auto* cancel = buttonOf (*question, "Cancel");
        ASSERT_NE (cancel, nullptr);
        ASSERT_TRUE (x11_input::click (*cancel, cancel->getLocalBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return openAlert (title) == nullptr; }, 5000)) << "the click did not reach Cancel";
        EXPECT_EQ (quits, 0);
        EXPECT_TRUE (engine().isConnectedToServer());

        // With the options panel open (a call-out of the window's), and a click on the window
        // behind the question: it stays in front, and Quit quits.
        ASSERT_NO_FATAL_FAILURE (openOptions());
        pumpMessages (300);
        ASSERT_TRUE (x11_input::keys ({ "ctrl+q" }));
        ASSERT_TRUE (pumpUntil ([&] { return openAlert (title) != nullptr; }, 10000)) << "Ctrl+Q over the options asked nothing";
        question = openAlert (title);
        ASSERT_NO_FATAL_FAILURE (expectInFrontThroughAClick (*question, "quit-question-" + wm.shot));

        auto* quit = buttonOf (*question, "Quit");
        ASSERT_NE (quit, nullptr);
        ASSERT_TRUE (x11_input::click (*quit, quit->getLocalBounds().getCentre()));
        EXPECT_TRUE (pumpUntil ([&] { return quits == 1; }, 5000)) << "the click on Quit did not quit";
        close();
        quits = 0;
    }
}

TEST_F (ApplicationWindow, ALanguagePickedInTheOptionsAsksInFrontOfTheWindowAndChangeAndCloseTakesIt)
{
    for (const auto& wm : windowManagers)
    {
        SCOPED_TRACE (wm.name);
        Surroundings around (wm);
        ASSERT_EQ (around.manager.running(), wm.windowManager) << "openbox did not start";
        ASSERT_NO_FATAL_FAILURE (open (around.home));

        // The options panel through its button, its OPTIONS page, the language chooser.
        ASSERT_NO_FATAL_FAILURE (openOptions());
        auto& options = *dynamic_cast<OptionsView*> (mainWindow().optionsView.get());
        int restarts = 0;
        options.quitApplication = [&restarts] { ++restarts; };
        auto& tabBar = options.tabs->getTabbedButtonBar();
        auto* optionsTab = tabBar.getTabButton (tabBar.getTabNames().indexOf ("OPTIONS"));
        ASSERT_NE (optionsTab, nullptr);
        ASSERT_TRUE (x11_input::click (*optionsTab, optionsTab->getLocalBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return options.languageChoice.isShowing(); }, 5000));
        pumpMessages (300);
        ASSERT_TRUE (x11_input::click (options.languageChoice, options.languageChoice.getLocalBounds().getCentre()));

        // The German row of the chooser that opens.
        GenericItemChooser* chooser = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (chooser = findBelow<GenericItemChooser> (*app->mainWindow)) != nullptr && chooser->isShowing(); }, 5000));
        pumpMessages (300);   // the framework ignores a click within 200 ms of a box opening
        auto* list = findBelow<juce::ListBox> (*chooser);
        ASSERT_NE (list, nullptr);
        int row = -1;
        for (int r = 0; r < chooser->getItems().size(); ++r)
            if (chooser->getItems()[r].name == "Deutsch - German")
                row = r;
        ASSERT_GE (row, 0);
        list->scrollToEnsureRowIsOnscreen (row);
        ASSERT_TRUE (x11_input::click (*list, list->getRowPosition (row, true).getCentre()));

        const juce::String title = "App restart required";
        ASSERT_TRUE (pumpUntil ([&] { return openAlert (title) != nullptr; }, 5000)) << "picking a language asked nothing";
        auto* question = openAlert (title);
        ASSERT_NO_FATAL_FAILURE (expectInFrontThroughAClick (*question, "language-question-" + wm.shot));

        auto* change = buttonOf (*question, "Change and Close");
        ASSERT_NE (change, nullptr);
        ASSERT_TRUE (x11_input::click (*change, change->getLocalBounds().getCentre()));
        EXPECT_TRUE (pumpUntil ([&] { return restarts == 1; }, 5000)) << "the click on Change and Close did not close";
        EXPECT_EQ (engine().getLangOverrideCode(), "de");
        close();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
}

TEST_F (ApplicationWindow, FileEndsWithQuitWhichAsksInAGroupAndQuitsOutOfOne)
{
    TempHome home;
    ASSERT_NO_FATAL_FAILURE (open (home));
    auto& bar = *mainWindow().menuBarComponent;
    const auto file = mainWindow().menuBarModel->getMenuForIndex (0, {});
    std::vector<int> tail;
    for (juce::PopupMenu::MenuItemIterator it (file); it.next();)
        tail.push_back (it.getItem().isSeparator ? 0 : it.getItem().itemID);
    ASSERT_GE (tail.size(), 3u);
    EXPECT_EQ (std::vector<int> (tail.end() - 3, tail.end()), (std::vector<int> { 11, 0, juce::StandardApplicationCommandIDs::quit }))
        << "File ends with Show Options, a separator and Quit";

    const auto chooseFileQuit = [&]
    {
        ASSERT_TRUE (x11_input::click (bar, { 12, bar.getHeight() / 2 }));
        juce::Component* quit = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (quit = openMenuItem ("Quit")) != nullptr; }, 5000)) << "File shows no Quit";
        pumpMessages (300);   // a menu ignores a click right after it opened
        ASSERT_TRUE (x11_input::click (*quit, quit->getLocalBounds().getCentre()));
    };

    // Out of a group: the application quits, asking nothing.
    ASSERT_NO_FATAL_FAILURE (chooseFileQuit());
    EXPECT_TRUE (pumpUntil ([&] { return quits == 1; }, 5000)) << "File > Quit did not quit";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // In a group: Ctrl+Q's question, in front with the focus; its Cancel keeps the program.
    quits = 0;
    ASSERT_TRUE (joinGroup());
    ASSERT_NO_FATAL_FAILURE (chooseFileQuit());
    const juce::String title = "Quit Confirmation";
    ASSERT_TRUE (pumpUntil ([&] { return openAlert (title) != nullptr; }, 10000)) << "File > Quit asked nothing in a group";
    auto* question = openAlert (title);
    EXPECT_TRUE (inFrontWithTheFocus (*question)) << stackingReport (*question);
    EXPECT_TRUE (screenshotOfTheScreen ("file-quit-question"));
    auto* cancel = buttonOf (*question, "Cancel");
    ASSERT_NE (cancel, nullptr);
    ASSERT_TRUE (x11_input::click (*cancel, cancel->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return openAlert (title) == nullptr; }, 5000));
    EXPECT_EQ (quits, 0);
    EXPECT_TRUE (engine().isConnectedToServer());
}
