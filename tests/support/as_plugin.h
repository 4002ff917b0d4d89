// The process counted as the plug-in for a scope: the main window tells the deliverables apart
// by whether the framework's application object factory is set.
#pragma once

#include <juce_events/juce_events.h>

/** The process counts as the plug-in while it lives: no application object factory. */
struct AsPlugin
{
    AsPlugin() : saved (juce::JUCEApplicationBase::createInstance) { juce::JUCEApplicationBase::createInstance = nullptr; }
    ~AsPlugin() { juce::JUCEApplicationBase::createInstance = saved; }
    AsPlugin (const AsPlugin&) = delete;
    AsPlugin& operator= (const AsPlugin&) = delete;

    juce::JUCEApplicationBase::CreateInstanceFunction saved;
};
