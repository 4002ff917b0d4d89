// Helpers of the soundboard panel tests: tones written with the framework's WAV writer, an
// "audio pump" thread that runs the engine's processBlock as a 48 kHz device with 128-sample
// blocks would, the panel in a window on the X server (a temporary HOME as support folder), and
// mouse input given to the window's peer as the X server would give it.
#pragma once

#include "SoundboardView.h"

#include "EngineTestSupport.h"
#include "SamplePlaybackManager.h"
#include "SoundboardChannelProcessor.h"
#include "SoundboardProcessor.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "unique_temp_folder.h"
#include "peer_mouse.h"
#include "soundboard_audio.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace soundboard_view_test
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int waitMs = 10000;

/** A stereo 440 Hz sine at 0.25 of that length, as a WAV file. */
inline bool writeTone (const juce::File& file, double seconds) { return soundboard_audio::writeTone (file, rate, seconds); }

using AudioPump = soundboard_audio::AudioPump;

/** The audio files of a suite: a long tone and a short one, written once. */
struct Tones
{
    juce::File folder, longTone, shortTone;
    bool written = false;

    static Tones& get()
    {
        static Tones tones;
        if (! tones.written)
        {
            tones.folder = makeUniqueTempFolder ("quorvane-soundboard-view-audio");
            tones.longTone = tones.folder.getChildFile ("long tone.wav");
            tones.shortTone = tones.folder.getChildFile ("short tone.wav");
            tones.written = writeTone (tones.longTone, 8.0) && writeTone (tones.shortTone, 0.4);
        }
        return tones;
    }

    static void remove()
    {
        auto& tones = get();
        tones.folder.deleteRecursively();
        tones = Tones();
    }
};

inline std::shared_ptr<SoundSample> makeSample (const juce::String& name, const juce::File& file,
                                                int buttonBehaviour = SoundSample::Toggle)
{
    auto sample = std::make_shared<SoundSample> (name, file == juce::File() ? juce::URL() : juce::URL (file));
    sample->buttonBehaviour = buttonBehaviour;
    return sample;
}

/** A window on the X server holding the panel, the engine prepared at 48 kHz / 128 and pumped. */
struct PanelWindow : ::testing::Test
{
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<AudioPump> pump;
    juce::Component window;
    std::unique_ptr<SoundboardView> panel;
    std::vector<juce::String> warnings;
    std::vector<std::shared_ptr<SoundSample>> edited;

    static void SetUpTestSuite() { Tones::get(); }
    static void TearDownTestSuite() { Tones::remove(); }

    void SetUp() override
    {
        ASSERT_TRUE (Tones::get().written);
        engine->setRateAndBufferSizeDetails (rate, blockSize);
        engine->prepareToPlay (rate, blockSize);
        pump = std::make_unique<AudioPump> (*engine);
        window.setSize (320, 640);
        window.setOpaque (true);
        makePanel();
        ASSERT_TRUE (x11_input::showAndFocus (window));
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        panel.reset();
        pumpMessages (20);
        channel().unloadAll();
        pumpUntil ([this] { return channel().playbackManagers.empty(); }, waitMs);
        window.removeFromDesktop();
        pump->stop();
    }

    void makePanel()
    {
        panel = std::make_unique<SoundboardView> (*engine, engine->getSoundboardChannelProcessor(), home.supportDir());
        panel->showWarning = [this] (const juce::String& title, const juce::String&) { warnings.push_back (title); };
        panel->editSampleSeam = [this] (juce::Component&, const std::shared_ptr<SoundSample>& s) { edited.push_back (s); };
        panel->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*panel);
    }

    SoundboardChannelProcessor& channel() { return *engine->getSoundboardChannelProcessor(); }
    SoundboardProcessor& model() { return panel->getModel(); }

    /** Replaces the model's boards, selects one and shows it. */
    void showBoards (std::vector<Soundboard> boards, int selected = 0)
    {
        model().soundboards = std::move (boards);
        model().selectedSoundboardIndex = selected;
        panel->updateSoundboardSelector();
        panel->rebuildButtons();
    }

    TeskPlaybackProgressButton& button (size_t i) { return *panel->getSampleButtons().at (i); }
    std::shared_ptr<SamplePlaybackManager> managerOf (const std::shared_ptr<SoundSample>& s)
    {
        return channel().getPlaybackManager (s.get());
    }
    bool playing (const std::shared_ptr<SoundSample>& s)
    {
        auto m = managerOf (s);
        return m != nullptr && m->isPlaying();
    }
    bool waitPlayingPast (const std::shared_ptr<SoundSample>& s, double seconds)
    {
        return pumpUntil ([&] { auto m = managerOf (s); return m != nullptr && m->getPosition() >= seconds; }, waitMs);
    }
    bool waitUnloaded (const std::shared_ptr<SoundSample>& s)
    {
        return pumpUntil ([&] { return managerOf (s) == nullptr; }, waitMs);
    }
};
} // namespace soundboard_view_test
