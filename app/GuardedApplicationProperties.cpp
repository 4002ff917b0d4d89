/*
 * Holds one properties file that is opened through GuardedXmlReader on first request and destroyed
 * by closeFiles(), after which pointers from getUserSettings() are no longer valid.
 */
#include "GuardedApplicationProperties.h"

#include "GuardedXmlReader.h"

void GuardedApplicationProperties::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    closeFiles();
    options = newOptions;
}

juce::PropertiesFile* GuardedApplicationProperties::getUserSettings()
{
    if (userSettings == nullptr)
        userSettings = GuardedXmlReader::openPropertiesFile (options.getDefaultFile(), options,
                                                             GuardedXmlReader::WhenUnreadable::setAside, "the settings file");
    return userSettings.get();
}

bool GuardedApplicationProperties::saveIfNeeded()
{
    return userSettings == nullptr || userSettings->saveIfNeeded();
}

void GuardedApplicationProperties::closeFiles()
{
    // Destroying a juce::PropertiesFile writes its pending changes.
    userSettings = nullptr;
}
