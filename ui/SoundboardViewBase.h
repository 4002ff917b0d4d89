// SoundboardViewBase: what the main window uses of the soundboard panel: the sample callback
// it sets, the hotkey state, the selected soundboard and its samples' hotkeys, stopping every
// sample and playing one by index. The soundboard implements it; until its panel exists, the
// window gets an inert placeholder from its neighbour factory.
//
// Threads: message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SoundSample;

class SoundboardViewBase : public juce::Component
{
public:
    SoundboardViewBase() = default;
    ~SoundboardViewBase() override = default;

    /** Called when the user command-clicks a sample button whose sample has a file, after
        that sample was stopped; the main window loads the file into its file player. */
    std::function<void (const std::shared_ptr<SoundSample>&)> onOpenSampleInFilePlayer;

    /** The "Toggle hotkeys" switch: true while the hotkeys are muted. */
    virtual bool hotkeysMuted() const = 0;
    /** Whether the number keys may be hotkeys. */
    virtual bool hotkeysAllowNumeric() const = 0;
    virtual int getSelectedSoundboardIndex() const = 0;
    virtual int getNumberOfSoundboards() const = 0;
    /** The key code of every sample of the selected soundboard, in order (-1: none). */
    virtual std::vector<int> getSelectedSoundboardHotkeys() const = 0;
    /** Stops and unloads every loaded sample. */
    virtual void stopAllSamples() = 0;
    /** Plays (or, for a loaded toggle sample, stops) a sample of the selected soundboard;
        false for an index outside it. */
    virtual bool triggerSampleAtIndex (int sampleIndex) = 0;

    /** A letter's key code in upper case ('a' 97 -> 'A' 65), anything else unchanged. X11
        reports a letter key as the typed character where other systems give the upper-case
        code for both: the panel's capture and the window's matching both fold through this,
        so hotkeys stored elsewhere keep working. */
    static int foldHotkey (int keyCode) noexcept
    {
        return keyCode >= 'a' && keyCode <= 'z' ? keyCode - 'a' + 'A' : keyCode;
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundboardViewBase)
};
