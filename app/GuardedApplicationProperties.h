// GuardedApplicationProperties: the application's settings file, made through the XML guard.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Stands in for juce::ApplicationProperties (the user's settings only), whose properties file
    the framework would make and read itself: this one is made by
    GuardedXmlReader::openPropertiesFile, so a settings file that would hang the framework's
    reader, or that it cannot read, is set aside (UnreadableFileKeeper) before anything reads
    it, and the defaults apply.

    Threads: message thread only, as the framework's class. Owner: the application object. */
class GuardedApplicationProperties
{
public:
    GuardedApplicationProperties() = default;
    /** Saves the settings when they changed. */
    ~GuardedApplicationProperties() = default;

    /** Where and how the settings are kept; a file already open is closed (and saved) first. */
    void setStorageParameters (const juce::PropertiesFile::Options& options);
    const juce::PropertiesFile::Options& getStorageParameters() const noexcept { return options; }

    /** The settings, opened (checked, and set aside when unreadable) on first use. */
    juce::PropertiesFile* getUserSettings();

    /** Saves the settings when they changed; true when nothing needed saving or it worked. */
    bool saveIfNeeded();

    /** Saves and closes the settings: the next getUserSettings() opens the file again. */
    void closeFiles();

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> userSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedApplicationProperties)
};
