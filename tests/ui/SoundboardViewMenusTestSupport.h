// The soundboard panel of the menu and drag-and-drop tests: a real panel in a window of its own
// (a plug-in editor, which the panel takes for its main window) on a prepared engine whose audio
// an "audio pump" thread runs, with the support folder and the audio files in a temporary home.
#pragma once

#include "SoundboardView.h"

#include "EngineTestSupport.h"
#include "GenericItemChooser.h"
#include "SampleEditView.h"
#include "SoundboardEditView.h"
#include "message_pump.h"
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

namespace sb_menus_test
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int waitMs = 10000;

/** A stereo 440 Hz tone of that many seconds, as a WAV file. */
inline bool writeTone (const juce::File& file, double seconds) { return soundboard_audio::writeTone (file, rate, seconds); }

using AudioPump = soundboard_audio::AudioPump;

/** The panel's main window: a plug-in editor holding only the panel, at its left. */
struct PanelWindow : juce::AudioProcessorEditor
{
    PanelWindow (VelorinAudioProcessor& engine, const juce::File& supportFolder) : juce::AudioProcessorEditor (engine)
    {
        panel = std::make_unique<SoundboardView> (engine, engine.getSoundboardChannelProcessor(), supportFolder);
        addAndMakeVisible (*panel);
        setWantsKeyboardFocus (true);   // the X focus makes the application the foreground one
        setSize (480, 640);
    }
    ~PanelWindow() override { panel.reset(); }
    void resized() override { panel->setBounds (0, 0, 240, getHeight()); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    std::unique_ptr<SoundboardView> panel;
};

/** A board of that name with samples of the files, named after them. */
inline Soundboard board (const juce::String& name, const std::vector<juce::File>& files = {})
{
    Soundboard b (name);
    for (const auto& f : files)
        b.samples.push_back (std::make_shared<SoundSample> (f.getFileNameWithoutExtension(), juce::URL (f)));
    return b;
}

/** The names of a board's samples, in order. */
inline juce::StringArray sampleNames (const Soundboard& b)
{
    juce::StringArray names;
    for (const auto& s : b.samples)
        names.add (s->name);
    return names;
}

template <typename T>
void findAll (juce::Component& root, std::vector<T*>& found)
{
    if (auto* c = dynamic_cast<T*> (&root))
        found.push_back (c);
    for (auto* child : root.getChildren())
        findAll (*child, found);
}

/** The fixture: engine, pump, home with audio files, and the panel's window once made. */
struct SoundboardPanelFixture : ::testing::Test
{
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine;
    std::unique_ptr<AudioPump> pump;
    std::unique_ptr<PanelWindow> window;
    juce::File audio;
    std::vector<juce::File> tones;   // tone0.wav .. tone3.wav, 4 s each

    void SetUp() override
    {
        engine = makeEngine (Deliverable::application, home.supportDir());
        engine->setRateAndBufferSizeDetails (rate, blockSize);
        engine->prepareToPlay (rate, blockSize);
        pump = std::make_unique<AudioPump> (*engine);
        audio = home.dir.getChildFile ("audio");
        ASSERT_TRUE (audio.createDirectory());
        for (int i = 0; i < 4; ++i)
        {
            tones.push_back (audio.getChildFile ("tone" + juce::String (i) + ".wav"));
            ASSERT_TRUE (writeTone (tones.back(), 4.0));
        }
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.reset();
        pumpMessages (20);
        pump.reset();
        engine.reset();
    }

    SoundboardChannelProcessor& channel() { return *engine->getSoundboardChannelProcessor(); }
    /** The channel's model, made on the first call; later calls do not read the file again
        (asking the channel again would, while nothing plays). */
    SoundboardProcessor& model()
    {
        if (auto* made = channel().getSoundboardProcessorIfCreated())
            return *made;
        return channel().getSoundboardProcessor (home.supportDir());
    }
    juce::File soundboardsFile() const { return home.supportDir().getChildFile ("soundboards.xml"); }

    /** Writes the boards (and the selection) as the file the panel then reads, and opens the
        panel's window, shown and focused. */
    void openPanel (std::vector<Soundboard> boards, std::optional<int> selected)
    {
        auto& m = model();
        m.soundboards = std::move (boards);
        m.selectedSoundboardIndex = selected;
        m.writeSoundboardsToFile (m.soundboardsFile);
        window = std::make_unique<PanelWindow> (*engine, home.supportDir());
        ASSERT_TRUE (x11_input::showAndFocus (*window));
        x11_input::takeTheForeground (*window);
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
        pumpMessages (50);
    }

    SoundboardView& panel() { return *window->panel; }

    /** What another reader of the file finds: each board's name and its sample names. */
    std::vector<std::pair<juce::String, juce::StringArray>> fileContent()
    {
        SoundboardProcessor reader (nullptr, home.supportDir());
        std::vector<std::pair<juce::String, juce::StringArray>> content;
        for (const auto& b : reader.soundboards)
            content.emplace_back (b.name, sampleNames (b));
        return content;
    }

    juce::StringArray modelBoardNames()
    {
        juce::StringArray names;
        for (const auto& b : model().soundboards)
            names.add (b.name);
        return names;
    }

    juce::StringArray buttonTexts()
    {
        juce::StringArray texts;
        for (const auto& b : panel().getSampleButtons())
            texts.add (b->getButtonText());
        return texts;
    }

    //==== choosers and dialogs, found in the call-out boxes over the window ====
    template <typename T>
    T* openInBox()
    {
        std::vector<T*> found;
        for (auto* child : window->getChildren())
            if (dynamic_cast<juce::CallOutBox*> (child) != nullptr && child->isVisible())
                findAll (*child, found);
        return found.empty() ? nullptr : found.back();
    }

    GenericItemChooser* waitForChooser()
    {
        GenericItemChooser* c = nullptr;
        pumpUntil ([&] { return (c = openInBox<GenericItemChooser>()) != nullptr; }, waitMs);
        pumpMessages (300);   // the framework ignores clicks right after a box opened
        return c;
    }

    juce::StringArray rowsOf (GenericItemChooser& chooser)
    {
        juce::StringArray rows;
        for (const auto& item : chooser.getItems())
            rows.add (item.name);
        return rows;
    }

    /** Clicks the chooser's row through the window's peer, then waits until the box has gone. */
    bool clickRow (GenericItemChooser& chooser, int row)
    {
        std::vector<juce::ListBox*> lists;
        findAll (chooser, lists);
        if (lists.empty())
            return false;
        auto* list = lists.front();
        const auto area = list->getRowPosition (row, true);
        const juce::Component::SafePointer<juce::Component> safe (&chooser);
        peer_mouse::click (*list, area.getCentre());
        return pumpUntil ([&] { return safe == nullptr || ! safe->isShowing(); }, waitMs);
    }

    /** Opens the soundboard menu by a click on the menu button and picks the row. */
    bool menuRow (int row)
    {
        std::vector<juce::Button*> buttons;
        findAll (panel(), buttons);
        for (auto* b : buttons)
            if (b->getName() == "menu")
            {
                peer_mouse::click (*b, b->getLocalBounds().getCentre());
                auto* chooser = waitForChooser();
                return chooser != nullptr && clickRow (*chooser, row);
            }
        return false;
    }

    /** Types into the name dialog's field (replacing its text) and presses Return. */
    bool enterBoardName (const juce::String& name)
    {
        SoundboardEditView* dialog = nullptr;
        if (! pumpUntil ([&] { return (dialog = openInBox<SoundboardEditView>()) != nullptr; }, waitMs))
            return false;
        pumpMessages (300);
        auto& field = dialog->getNameInput();
        peer_mouse::click (field, field.getLocalBounds().getCentre());
        if (! x11_input::keys ({ "ctrl+a", "BackSpace" }))
            return false;
        if (! x11_input::xdotool ({ "type", "--delay", "20", name }) || ! x11_input::keys ({ "Return" }))
            return false;
        return pumpUntil ([this] { return openInBox<SoundboardEditView>() == nullptr; }, waitMs);
    }

    SampleEditView* waitForSampleDialog()
    {
        SampleEditView* d = nullptr;
        pumpUntil ([&] { return (d = openInBox<SampleEditView>()) != nullptr; }, waitMs);
        pumpMessages (300);
        return d;
    }

    template <typename T = juce::Component>
    static T* child (juce::Component& root, const juce::String& name)
    {
        std::vector<T*> found;
        findAll (root, found);
        for (auto* c : found)
            if (c->getName() == name)
                return c;
        return nullptr;
    }

    static juce::Button* buttonWithText (juce::Component& root, const juce::String& text)
    {
        std::vector<juce::Button*> found;
        findAll (root, found);
        for (auto* b : found)
            if (b->getButtonText() == text)
                return b;
        return nullptr;
    }

    /** A click outside every box: at the window's bottom right corner, beside the panel.
        (Clicks inside the framework's call-out boxes go through the window's peer: the real
        pointer's do not reach them in this window.) */
    bool clickOutside()
    {
        peer_mouse::click (*window, { window->getWidth() - 6, window->getHeight() - 6 });
        return pumpUntil ([this] { return openInBox<SampleEditView>() == nullptr; }, waitMs);
    }

    bool playing (const std::shared_ptr<SoundSample>& s)
    {
        auto m = channel().getPlaybackManager (s.get());
        return m != nullptr && m->isPlaying();
    }

    /** Starts the sample as its button would (the panel's playSample). */
    bool play (const std::shared_ptr<SoundSample>& s)
    {
        panel().playSample (s, nullptr);
        return pumpUntil ([&] { return playing (s); }, waitMs);
    }
};
} // namespace sb_menus_test
