// The main window's setup files and its menu bar: the save and load choosers, loading a setup
// (also for the application's command line and the recent-setups menu), the application's list
// of recent setups and its last setup folder, and the in-window menu bar of the application.
// Everything needs the hooks the application fills; in the plug-in nothing happens. See
// VelorinPluginEditor.h for threads.
#include "VelorinPluginEditor.h"

#include "TeskDialogs.h"
#include "VelorinSetupFile.h"

namespace
{
/** The extension of setup files: the choosers list only files that end in it. */
const juce::String setupExtension (".velorin");

void showWarning (const juce::String& title, const juce::String& message)
{
    TeskDialogs::showMessage (juce::MessageBoxIconType::WarningIcon, title, message, nullptr);
}

/** Where a setup chosen under that name is written: a name that ends in the extension, in any
    letter case, as it is; any other name with the extension added (so Load Setup lists it). */
juce::File withSetupExtension (const juce::File& chosen)
{
    if (chosen.getFileName().endsWithIgnoreCase (setupExtension))
        return chosen;
    return chosen.getSiblingFile (chosen.getFileName() + setupExtension);
}

/** Writes the setup into the file and lists it among the recent setups, or says it could not. */
void saveSetup (VelorinAudioProcessorEditor& w, const juce::File& file)
{
    auto* deviceManager = w.deviceManagerHook ? w.deviceManagerHook() : nullptr;
    if (deviceManager == nullptr)
        return;

    if (VelorinSetupFile::save (file, w.processor, *deviceManager))
        w.addToRecentsSetups (file);
    else
        showWarning (TRANS ("Error while saving"), TRANS ("Couldn't write to the specified file!"));
}
} // namespace

//==============================================================================
void VelorinAudioProcessorEditor::showSaveSettingsPreset()
{
    // The framework's chooser asks before the file it names is overwritten.
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::doNotClearFileNameOnRootChange
                      | juce::FileBrowserComponent::warnAboutOverwriting;

    openSetupFileChooser (TRANS ("Choose a location and name to store the setup"), flags,
                          [] (VelorinAudioProcessorEditor& w, const juce::File& file)
    {
        if (w.deviceManagerHook == nullptr || w.deviceManagerHook() == nullptr)
            return;

        const auto target = withSetupExtension (file);
        if (target == file || ! target.exists())
        {
            saveSetup (w, target);
            return;
        }

        // The chooser asked about the name as typed; the file the extension completes it to is
        // asked about here, in the chooser's own words, before it is replaced.
        juce::Component::SafePointer<VelorinAudioProcessorEditor> window (&w);
        TeskDialogs::showOkCancel (juce::MessageBoxIconType::WarningIcon, TRANS ("File already exists"),
                                   TRANS ("There's already a file called: FLNM").replace ("FLNM", target.getFullPathName())
                                       + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                                   TRANS ("Overwrite"), TRANS ("Cancel"), &w, [window, target] (bool overwrite)
                                   {
                                       if (auto* editor = window.getComponent(); editor != nullptr && overwrite)
                                           saveSetup (*editor, target);
                                   });
    });
}

void VelorinAudioProcessorEditor::showLoadSettingsPreset()
{
    openSetupFileChooser (TRANS ("Choose a setup file to load"),
                          juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [] (VelorinAudioProcessorEditor& w, const juce::File& file) { w.loadSettingsFromFile (file); });
}

void VelorinAudioProcessorEditor::openSetupFileChooser (const juce::String& title, int flags,
                                                       std::function<void (VelorinAudioProcessorEditor&, const juce::File&)> act)
{
    // The answer acts only while the window lives, and only on a chosen file.
    juce::Component::SafePointer<VelorinAudioProcessorEditor> window (this);
    auto chosen = [window, act] (juce::File file)
    {
        auto* w = window.getComponent();
        if (w == nullptr)
            return;
        w->fileChooser.reset();
        if (file != juce::File())
            act (*w, file);
    };

    if (setupFileChooser)
    {
        setupFileChooser (title, flags, std::move (chosen));
        return;
    }

    auto* folder = lastSetupFolderHook ? lastSetupFolderHook() : nullptr;
    const auto start = folder != nullptr && juce::File::isAbsolutePath (*folder) ? juce::File (*folder) : juce::File();
    fileChooser = std::make_unique<juce::FileChooser> (title, start, "*" + setupExtension, true, false, getTopLevelComponent());
    fileChooser->launchAsync (flags, [chosen] (const juce::FileChooser& chooser)
    {
        // Only a local file counts: anything else is a cancel.
        const auto urls = chooser.getURLResults();
        chosen (! urls.isEmpty() && urls[0].isLocalFile() ? urls[0].getLocalFile() : juce::File());
    });
}

void VelorinAudioProcessorEditor::loadSettingsFromFile (const juce::File& file)
{
    auto* deviceManager = deviceManagerHook ? deviceManagerHook() : nullptr;

    if (deviceManager == nullptr)
        return;

    auto* overrideRate = overrideSampleRateValueHook ? overrideSampleRateValueHook() : nullptr;
    const auto result = VelorinSetupFile::load (file, processor, *deviceManager,
                                                overrideRate != nullptr && (bool) overrideRate->getValue());

    if (! result.readable)
    {
        showWarning (TRANS ("Error while loading"), TRANS ("Couldn't read from the specified file!"));
        return;
    }

    // The device setup was applied either way.
    if (! result.stateLoaded)
        showWarning (TRANS ("Error while loading"), TRANS ("Invalid setup!"));

    updateState (true);
    updateLayout();
    resized();

    addToRecentsSetups (file);
}

void VelorinAudioProcessorEditor::addToRecentsSetups (const juce::File& file)
{
    if (auto* recents = recentSetupFilesHook ? recentSetupFilesHook() : nullptr)
    {
        const auto path = file.getFullPathName();
        const int index = recents->indexOf (path);   // exact, case-sensitive

        if (index >= 0)
            recents->move (index, -1);
        else
        {
            recents->add (path);
            while (recents->size() > maxRecentSetups)
                recents->remove (0);
        }

        if (menuBarModel != nullptr)
            menuBarModel->menuItemsChanged();
    }

    if (auto* folder = lastSetupFolderHook ? lastSetupFolderHook() : nullptr)
        *folder = file.getParentDirectory().getFullPathName();
}

//==============================================================================
void VelorinAudioProcessorEditor::installMenuBar()
{
    // No global menu bar here: the model shows in the window, at its top (see resized).
    menuBarModel = std::make_unique<VelorinMenuBarModel> (this);
    menuBarModel->setApplicationCommandManagerToWatch (&commandManager);
    menuBarComponent = std::make_unique<juce::MenuBarComponent> (menuBarModel.get());
    addAndMakeVisible (*menuBarComponent);
    resized();
}

void VelorinAudioProcessorEditor::removeMenuBar()
{
    if (menuBarComponent != nullptr)
    {
        menuBarComponent->setModel (nullptr);
        removeChildComponent (menuBarComponent.get());
    }

    if (menuBarModel != nullptr)
        menuBarModel->setApplicationCommandManagerToWatch (nullptr);
}

void VelorinAudioProcessorEditor::showMenuBarMenu (int index)
{
    if (menuBarComponent != nullptr)
        menuBarComponent->showMenu (index);
}
