// Every level control is heard as the main window shows it. Two engines play together through
// a connection server on 127.0.0.1, each driven at the real block rate with a tone on its input
// 0: the window's engine "me" plays 440 Hz, the other engine "peer" 660 Hz. Both send mono
// 16-bit PCM with a fixed 20 ms jitter buffer. Each control is set through the real window
// under Xvfb as a person sets it (a value typed into its value box and confirmed with Return,
// a knob or pan dragged with the pointer, a double-click back to its default), its value is
// read from the control's own text, and the change of what comes out of "me" (and, for what
// "me" sends, out of "peer") must match the change of the shown decibels within 0.2 dB,
// measured against the control's 0 dB once the change has settled.
#include "VelorinPluginEditor.h"

#include "ChannelGroupsView.h"
#include "EngineNetworkTestSupport.h"
#include "PeersContainerView.h"
#include "SoundboardView.h"
#include "VelorinNeighbourFactory.h"
#include "focused_main_window.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "unique_temp_folder.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace {

using P = VelorinAudioProcessor;

constexpr double rate = 48000.0;

constexpr double myTone = 440.0, peerTone = 660.0, fileTone = 550.0, soundboardTone = 770.0;
/** -12 dBFS: with the input row's gain at its +6 dB top it still peaks below where the row's
    limiter (on by default, -1 dB) begins to act. */
constexpr float inputAmplitude = 0.25f;
constexpr double toleranceDb = 0.2;
constexpr int blockSize = 256;
/** Tone windows of 0.2 s hold a whole number of periods of every tone above. */
constexpr size_t toneWindow = 9600;
/** At 240 beats a minute the metronome repeats every 12000 samples: a window of one beat holds
    the same clicks wherever it starts. */
constexpr double metronomeTempo = 240.0;
constexpr size_t beatWindow = 12000;
/** After a change: a ramp of one block, the network and the jitter buffer, then some margin. */
constexpr long settleBlocks = 60;
/** Readings over 1.6 s (eight tone windows); the metronome's over 2 s (eight beats). */
constexpr size_t toneSamples = 8 * toneWindow;
constexpr size_t beatSamples = 8 * beatWindow;

/** 20 log10 of an amplitude (-180 dB for silence). */
double decibels (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1.0e-9)); }

/** The median of a measure over consecutive windows of the signal: a block lost now and then
    on the network (a datagram late for its jitter buffer, more often under a sanitizer's load)
    lowers one window, not the reading. */
double medianOverWindows (const std::vector<float>& x, size_t window, const std::function<double (const std::vector<float>&)>& measure)
{
    std::vector<double> readings;
    for (size_t from = 0; from + window <= x.size(); from += window)
        readings.push_back (measure (std::vector<float> (x.begin() + (long) from, x.begin() + (long) (from + window))));
    if (readings.empty())
        return 0.0;
    std::sort (readings.begin(), readings.end());
    const size_t m = readings.size() / 2;
    return readings.size() % 2 == 1 ? readings[m] : 0.5 * (readings[m - 1] + readings[m]);
}

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

/** The decibels a control's text shows: its first signed number ("Level: -3.7 dB" -3.7,
    "+0.0 dB" 0); -infinity for "-INF"; NaN without a number. */
double shownDecibels (const juce::String& text)
{
    if (text.containsIgnoreCase ("-INF"))
        return -std::numeric_limits<double>::infinity();
    const int at = text.indexOfAnyOf ("+-0123456789");
    if (at < 0)
        return std::numeric_limits<double>::quiet_NaN();
    return text.substring (at).getDoubleValue();
}

/** Writes a stereo sine of the frequency at 0.25, of a whole number of periods, as a WAV file
    (so that it loops without a seam). */
juce::File writeTone (const juce::File& file, double frequency, double seconds)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
    writer->writeFromAudioSampleBuffer (b, 0, n);
    return file;
}

/** The slider's value box (its label), or none when it shows none. */
juce::Label* valueBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** The text the control shows for its value: its value box, or for a control without one
    the text of its popup value display. */
juce::String shownText (juce::Slider& slider)
{
    if (auto* box = valueBox (slider); box != nullptr && box->isVisible())
        return box->getText();
    return slider.getTextFromValue (slider.getValue());
}

/** xdotool's key names for typing a number. */
juce::StringArray keysFor (const juce::String& text)
{
    juce::StringArray keys;
    for (auto c : text)
        keys.add (c == '-' ? "minus" : c == '+' ? "plus" : c == '.' ? "period" : juce::String::charToString (c));
    return keys;
}

/** One setting of a control and what was heard with it. */
struct Reading
{
    juce::String shown;
    std::vector<double> heard;   ///< an amplitude per place listened at
};

struct LevelsAsShown : FocusedMainWindowWith<VelorinNeighbourFactory>
{
    engine_net::TestServer server;
    engine_net::Recorder myEvents, peerEvents;
    std::unique_ptr<P> peer = makeEngine (Deliverable::application, home.dir.getChildFile ("peer"));
    std::unique_ptr<engine_net::AudioDriver> me, them;
    juce::File folder = makeUniqueTempFolder ("quorvane-levels");

    void SetUp() override
    {
        FocusedMainWindowWith::SetUp();
        window->setSize (1240, 780);
        ASSERT_NE (dynamic_cast<PeersContainerView*> (window->peersView.get()), nullptr) << "the window's own list";
        ASSERT_NE (dynamic_cast<ChannelGroupsView*> (window->inputMixerView.get()), nullptr) << "the window's own mixer";
        ASSERT_TRUE (server.start());

        prepare (*engine, "me");
        prepare (*peer, "peer");
        window->inputMixerView->rebuildChannelViews (true);
        // The peer hears only what "me" sends.
        setParam (*peer, P::paramDry, 0.0f);
        const auto format = engine->getAudioCodecFormatInfo (engine->getDefaultAudioCodecFormat());
        ASSERT_TRUE (format.name.containsIgnoreCase ("PCM") && format.name.contains ("16")) << format.name;

        engine->addClientListener (&myEvents);
        peer->addClientListener (&peerEvents);
        me = std::make_unique<engine_net::AudioDriver> (*engine, myTone, inputAmplitude, blockSize);
        them = std::make_unique<engine_net::AudioDriver> (*peer, peerTone, inputAmplitude, blockSize);
        // The file playback's tone, loaded as a user loads a file: while the audio runs
        // (stopped, it adds nothing).
        ASSERT_TRUE (window->loadAudioFromURL (juce::URL (writeTone (folder.getChildFile ("tone.wav"), fileTone, 2.0))));
        ASSERT_TRUE (join (*engine, myEvents));
        ASSERT_TRUE (join (*peer, peerEvents));
        ASSERT_TRUE (pumpUntil ([&] {
            return engine->getNumberRemotePeers() == 1 && peer->getNumberRemotePeers() == 1
                && engine->getRemotePeerRecvActive (0) && peer->getRemotePeerRecvActive (0);
        }, 15000)) << myEvents.copy().joinIntoString (" ") << " | " << peerEvents.copy().joinIntoString (" ");
        ASSERT_TRUE (pumpUntil ([&] {
            auto& l = list();
            return l.getNumPeerRows() == 1 && l.peerViews[0]->channelGroupsView != nullptr
                && l.peerViews[0]->channelGroupsView->mainChannelView != nullptr
                && l.peerViews[0]->channelGroupsView->mainChannelView->levelSlider->isShowing();
        }, 15000)) << "the window shows the peer's row";
    }

    void TearDown() override
    {
        if (auto* board = engine->getSoundboardChannelProcessor())
        {
            board->unloadAll();
            pumpUntil ([board] { return board->playbackManagers.empty(); }, 10000);
        }
        engine->getTransportSource().stop();
        for (auto* driver : { me.get(), them.get() })
            if (driver != nullptr)
                EXPECT_FALSE (driver->nonFinite.load());
        me.reset();
        them.reset();
        engine->removeClientListener (&myEvents);
        peer->removeClientListener (&peerEvents);
        FocusedMainWindowWith::TearDown();
        engine->removeAllRemotePeers();
        peer->removeAllRemotePeers();
        server.stop();
        folder.deleteRecursively();
        pumpMessages (20);
    }

    /** Prepared as a device runs it: one mono input row on input 0, mono send, a fixed 20 ms
        jitter buffer for every peer. */
    static void prepare (P& e, const juce::String& user)
    {
        e.setRateAndBufferSizeDetails (rate, blockSize);
        e.prepareToPlay (rate, blockSize);
        if (e.getInputGroupCount() == 0)
        {
            ASSERT_TRUE (e.insertInputChannelGroup (0, 0, 1));
            e.setInputGroupCount (1);
        }
        else
        {
            e.setInputGroupChannelStartAndCount (0, 0, 1);
        }
        setParam (e, P::paramSendChannels, 1.0f);
        setParam (e, P::paramDefaultNetbufMs, 0.020f);
        e.setDefaultAutoNetbufMode (0);
        e.setCurrentUsername (user);
    }

    bool join (P& e, engine_net::Recorder& events)
    {
        if (! e.connectToServer ("127.0.0.1", server.port, e.getCurrentUsername(), "pw"))
            return false;
        if (! pumpUntil ([&] { return events.has ("connected:1"); }, 8000))
            return false;
        e.joinServerGroup ("g", "gp", false);
        return pumpUntil ([&] { return events.has ("joined:1:g"); }, 8000);
    }

    PeersContainerView& list() { return *dynamic_cast<PeersContainerView*> (window->peersView.get()); }
    ChannelGroupsView& peerStrips() { return *list().peerViews[0]->channelGroupsView; }
    ChannelGroupsView& mixer() { return *dynamic_cast<ChannelGroupsView*> (window->inputMixerView.get()); }
    SoundboardView& soundboard() { return *dynamic_cast<SoundboardView*> (window->soundboardView.get()); }

    //==== the controls, as a person works them ====

    /** Clicks the button (it must be showing) and lets the window take it in. */
    void click (juce::Component& c)
    {
        ASSERT_TRUE (c.isShowing()) << c.getName();
        ASSERT_TRUE (x11_input::click (c, c.getLocalBounds().getCentre()));
        pumpMessages (150);
    }

    /** Clicks into the slider's value box, types the number over what it shows and presses
        Return; the text it shows afterwards. */
    juce::String type (juce::Slider& slider, const juce::String& number)
    {
        auto* box = valueBox (slider);
        if (box == nullptr || ! box->isShowing())
        {
            ADD_FAILURE() << slider.getName() << " shows no value box";
            return {};
        }
        const auto at = box->getLocalBounds().getCentre();
        if (! x11_input::click (*box, at) || ! pumpUntil ([box] { return box->isBeingEdited(); }, 3000))
        {
            auto* top = box->getTopLevelComponent();
            auto* hit = top->getComponentAt (top->getLocalPoint (box, at));
            ADD_FAILURE() << slider.getName() << "'s value box opens no editor; the click at its centre went to "
                          << (hit != nullptr ? typeid (*hit).name() + juce::String (" \"") + hit->getName() + "\"" : juce::String ("nothing"))
                          << (hit != nullptr ? " at " + top->getLocalArea (hit->getParentComponent(), hit->getBounds()).toString() : juce::String())
                          << "; the box is at " << top->getLocalArea (&slider, box->getBounds()).toString();
            return {};
        }
        juce::StringArray keys { "ctrl+a" };
        keys.addArray (keysFor (number));
        keys.add ("Return");
        EXPECT_TRUE (x11_input::keys (keys));
        EXPECT_TRUE (pumpUntil ([box] { return ! box->isBeingEdited(); }, 3000));
        pumpMessages (50);
        return shownText (slider);
    }

    /** Where a person takes hold of the control: a linear slider's thumb, a knob's centre. */
    static juce::Point<int> grip (juce::Slider& slider)
    {
        const auto track = slider.getLookAndFeel().getSliderLayout (slider).sliderBounds;
        if (slider.isHorizontal() && slider.getSliderStyle() != juce::Slider::TwoValueHorizontal)
            return { juce::roundToInt (slider.getPositionOfValue (slider.getValue())), track.getCentreY() };
        return track.getCentre();
    }

    /** Drags the control with the pointer from where it is held by the offset; its text
        afterwards. */
    juce::String drag (juce::Slider& slider, juce::Point<int> by)
    {
        EXPECT_TRUE (slider.isShowing()) << slider.getName();
        const auto from = grip (slider);
        const double before = slider.getValue();
        EXPECT_TRUE (x11_input::drag (slider, from, from + by));
        // The window has taken in the drag once the value moved and the button is up.
        EXPECT_TRUE (pumpUntil ([&] { return slider.getValue() != before && ! slider.isMouseButtonDown(); }, 3000))
            << slider.getName() << " did not follow the drag";
        pumpMessages (50);
        return shownText (slider);
    }

    /** Double-clicks the control (back to its default value); its text afterwards. */
    juce::String doubleClick (juce::Slider& slider)
    {
        EXPECT_TRUE (slider.isShowing()) << slider.getName();
        EXPECT_TRUE (x11_input::moveTo (slider, grip (slider)));
        EXPECT_TRUE (x11_input::xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" }));
        EXPECT_TRUE (pumpUntil ([&] { return slider.getValue() == slider.getDoubleClickReturnValue() && ! slider.isMouseButtonDown(); }, 3000))
            << slider.getName() << " did not go back to its default";
        pumpMessages (50);
        return shownText (slider);
    }

    //==== what is heard ====

    /** Waits until the driver has run the settling blocks and the blocks of the reading
        after now; then the last samples of the channel. The wait counts blocks, not time. */
    std::vector<float> settledOutput (engine_net::AudioDriver& driver, int channel, size_t samples)
    {
        const long until = driver.blocks.load() + settleBlocks + (long) (samples / blockSize) + 1;
        EXPECT_TRUE (pumpUntil ([&] { return driver.blocks.load() >= until; }, 30000)) << "the audio stalled";
        return driver.last ((double) samples / rate, channel);
    }
    double tone (engine_net::AudioDriver& driver, int channel, double frequency)
    {
        // Over a whole number of the tone's periods the amplitude is exact, and tones of other
        // such frequencies add nothing to it.
        return medianOverWindows (settledOutput (driver, channel, toneSamples), toneWindow,
                                  [frequency] (const std::vector<float>& x) { return engine_net::toneAmplitude (x, frequency, rate); });
    }
    double clicks (engine_net::AudioDriver& driver, int channel)
    {
        return medianOverWindows (settledOutput (driver, channel, beatSamples), beatWindow, rms);
    }

    /** Sets the control to each setting in turn (the first is the reference, the control's 0 dB
        or default), listens at every place, and expects each change heard to be the change of
        the shown decibels. */
    void expectHeardAsShown (const char* control, const std::vector<std::function<juce::String()>>& settings,
                             const std::vector<std::pair<juce::String, std::function<double()>>>& places)
    {
        std::vector<Reading> readings;
        for (const auto& set : settings)
        {
            Reading r;
            r.shown = set();
            for (const auto& place : places)
                r.heard.push_back (place.second());
            readings.push_back (r);
        }
        const auto& reference = readings.front();
        const double shownReference = shownDecibels (reference.shown);
        ASSERT_TRUE (std::isfinite (shownReference)) << control << " shows \"" << reference.shown << "\"";
        for (size_t p = 0; p < places.size(); ++p)
            ASSERT_GT (reference.heard[p], 1.0e-3) << control << ": nothing heard " << places[p].first;
        for (const auto& r : readings)
        {
            const double shown = shownDecibels (r.shown) - shownReference;
            for (size_t p = 0; p < places.size(); ++p)
            {
                const double heard = decibels (r.heard[p]) - decibels (reference.heard[p]);
                std::printf ("[ levels ] %s \"%s\" %s: shown %+.2f dB, heard %+.2f dB\n", control, r.shown.toRawUTF8(),
                             places[p].first.toRawUTF8(), shown, heard);
                EXPECT_NEAR (heard, shown, toleranceDb)
                    << control << " showing \"" << r.shown << "\" (" << shown << " dB from \"" << reference.shown
                    << "\"), heard " << places[p].first;
            }
        }
    }

    /** A setting that types the number into the slider's value box. */
    std::function<juce::String()> typed (juce::Slider& slider, const juce::String& number)
    {
        return [this, &slider, number] { return type (slider, number); };
    }

    /** Mutes our input with the window's MUTE (our tone is then neither heard nor sent) and
        opens the input mixer. */
    void muteOurInputAndShowTheMixer()
    {
        click (*window->inMuteButton);
        ASSERT_TRUE (pumpUntil ([&] { return paramValue (*engine, P::paramMainInMute) > 0.5f; }, 3000));
        click (*window->inputMixerButton);
        ASSERT_TRUE (pumpUntil ([&] { return mixer().isShowing(); }, 3000));
    }

    /** Plays the loaded tone looped, with the window's buttons. */
    void playFile()
    {
        click (*window->loopButton);
        ASSERT_TRUE (pumpUntil ([&] { return engine->getTransportSource().isLooping(); }, 3000));
        click (*window->playButton);
        ASSERT_TRUE (pumpUntil ([&] { return engine->getTransportSource().isPlaying(); }, 3000));
    }

    /** Opens the soundboard panel with one looping tone sample and plays it with a click. */
    void playSoundboardSample()
    {
        if (! soundboard().isShowing())
            click (*window->soundboardButton);
        ASSERT_TRUE (pumpUntil ([&] { return soundboard().isShowing(); }, 3000));
        auto sample = std::make_shared<SoundSample> ("tone", juce::URL (writeTone (folder.getChildFile ("board.wav"), soundboardTone, 2.0)));
        sample->endPlaybackBehaviour = SoundSample::LoopAtEnd;
        Soundboard board ("Levels");
        board.samples = { sample };
        soundboard().getModel().soundboards = { board };
        soundboard().getModel().selectedSoundboardIndex = 0;
        soundboard().updateSoundboardSelector();
        soundboard().rebuildButtons();
        ASSERT_TRUE (pumpUntil ([&] {
            return soundboard().getSampleButtons().size() == 1 && soundboard().getSampleButtons()[0]->isShowing();
        }, 3000));
        click (*soundboard().getSampleButtons()[0]);
        ASSERT_TRUE (pumpUntil ([&] { return soundboard().getChannel().getPlaybackManager (sample.get()) != nullptr; }, 5000));
    }

    void keepScreenshot (const juce::String& name)
    {
        pumpMessages (300);
        EXPECT_TRUE (test_artefacts::screenshot (*window, name).existsAsFile()) << name;
    }
};

} // namespace

TEST_F (LevelsAsShown, ThePeerRowsLevelFaderGroupGainAndPan)
{
    auto& strips = peerStrips();
    auto& main = *strips.mainChannelView;
    auto& fader = *main.levelSlider;
    auto heardLeft = [this] { return tone (*me, 0, peerTone); };

    // The peer's level fader: the peer's tone out of "me".
    expectHeardAsShown ("peer level", { typed (fader, "0"), typed (fader, "-3.7"), typed (fader, "-12"), typed (fader, "-26") },
                        { { "out of me", heardLeft } });
    EXPECT_EQ (type (fader, "0"), fader.getTextFromValue (1.0));

    // A peer's channel groups have strips of their own when its stream has more than one
    // channel: the peer sends two mono rows as they are, its tone in the first; the row
    // expanded shows the groups' strips.
    ASSERT_TRUE (peer->insertInputChannelGroup (1, 1, 1));
    peer->setInputGroupCount (2);
    setParam (*peer, P::paramSendChannels, 0.0f);
    peer->updateRemotePeerUserFormat (-1, nullptr);
    ASSERT_TRUE (pumpUntil ([&] {
        return engine->getRemotePeerRecvChannelCount (0) == 2 && engine->getRemotePeerChannelGroupCount (0) == 2
            && main.inputButton->isShowing();
    }, 10000)) << "the row offers its groups";
    click (*main.inputButton);
    ASSERT_TRUE (pumpUntil ([&] { return strips.channelViews.size() >= 1 && strips.channelViews[0]->levelSlider->isShowing(); }, 5000))
        << "the expanded row shows the group's strip";
    auto& group = *strips.channelViews[0]->levelSlider;
    expectHeardAsShown ("peer group gain", { typed (group, "0"), typed (group, "-9"), typed (group, "4.5") },
                        { { "out of me", heardLeft } });
    type (group, "0");

    // The group's pan, centred and at both ends: each side follows the -4.5 dB pan law, a
    // centred channel 4.5 dB below a hard-panned one on its side, none on the other side.
    auto& pan = *strips.channelViews[0]->panSlider;
    ASSERT_EQ (doubleClick (pan), "Pan: Center");
    const double centre[2] = { tone (*me, 0, peerTone), tone (*me, 1, peerTone) };
    ASSERT_GT (centre[0], 1.0e-3);
    ASSERT_NEAR (decibels (centre[0]), decibels (centre[1]), toleranceDb) << "a centred peer is as loud on both sides";
    const double lawCentreDb = decibels (0.596);
    struct End { juce::Point<int> by; const char* text; int side; };
    const End ends[] = { { { -150, 0 }, "Pan: 100% L", 0 }, { { 150, 0 }, "Pan: 100% R", 1 } };
    for (const auto& end : ends)
    {
        SCOPED_TRACE (end.text);
        doubleClick (pan);
        ASSERT_EQ (drag (pan, end.by), end.text);
        const double near = tone (*me, end.side, peerTone), far = tone (*me, 1 - end.side, peerTone);
        std::printf ("[ levels ] peer pan \"%s\": near side %+.2f dB, far side %+.2f dB from the centre\n", end.text,
                     decibels (near) - decibels (centre[end.side]), decibels (far) - decibels (centre[1 - end.side]));
        EXPECT_NEAR (decibels (near) - decibels (centre[end.side]), -lawCentreDb, toleranceDb) << "the side it is panned to";
        EXPECT_LT (decibels (far) - decibels (centre[1 - end.side]), -60.0) << "the other side";
        if (end.side == 1)
            keepScreenshot ("levels-peer-row-panned-right");
    }
    EXPECT_EQ (doubleClick (pan), "Pan: Center");
}

TEST_F (LevelsAsShown, OutLevelAndMonitor)
{
    // The two faders' value boxes sit under their captions, which take the click: a person
    // drags these faders (the full range over their width).
    auto& out = *window->outLevelSlider;
    auto& monitor = *window->monitorLevelSlider;
    const int width = out.getWidth();
    // Out Level: everything heard, here the peer's tone; from its default, 0 dB.
    expectHeardAsShown ("Out Level",
                        { [&] { return doubleClick (out); }, [&] { return drag (out, { -width / 8, 0 }); },
                          [&] { return drag (out, { -width / 5, 0 }); }, [&] { return drag (out, { width / 2, 0 }); } },
                        { { "out of me", [this] { return tone (*me, 0, peerTone); } } });
    EXPECT_EQ (doubleClick (out), "+0.0 dB");
    // Monitor: our own input; from its top, 0 dB.
    expectHeardAsShown ("Monitor",
                        { [&] { return drag (monitor, { monitor.getWidth(), 0 }); },
                          [&] { return drag (monitor, { -monitor.getWidth() / 6, 0 }); },
                          [&] { return drag (monitor, { -monitor.getWidth() / 4, 0 }); } },
                        { { "out of me", [this] { return tone (*me, 0, myTone); } } });
    keepScreenshot ("levels-out-level-and-monitor");
}

TEST_F (LevelsAsShown, TheInputRowsGainAsThePeerReceivesItAndAsWeMonitorIt)
{
    click (*window->inputMixerButton);
    ASSERT_TRUE (pumpUntil ([&] { return mixer().isShowing() && mixer().channelViews.size() >= 1; }, 3000));
    // We hear ourselves at the Monitor's top, 0 dB.
    ASSERT_EQ (drag (*window->monitorLevelSlider, { window->monitorLevelSlider->getWidth(), 0 }), "+0.0 dB");
    auto& row = *mixer().channelViews[0]->levelSlider;
    expectHeardAsShown ("input row gain",
                        { typed (row, "0"), typed (row, "-6"), typed (row, "-18.3"), typed (row, "5") },
                        { { "at the peer", [this] { return tone (*them, 0, myTone); } },
                          { "in our monitor", [this] { return tone (*me, 0, myTone); } } });
    keepScreenshot ("levels-input-row");
}

TEST_F (LevelsAsShown, MetronomeFilePlaybackAndSoundboardHereAndAtThePeer)
{
    // Only these sources are heard: our input is muted, the peer's send is muted, and all three
    // are sent to the peer.
    setParam (*peer, P::paramMainSendMute, 1.0f);
    for (const auto& id : { P::paramSendMetAudio, P::paramSendFileAudio, P::paramSendSoundboardAudio })
        setParam (*engine, id, 1.0f);
    setParam (*engine, P::paramMetTempo, (float) metronomeTempo);
    muteOurInputAndShowTheMixer();
    if (HasFatalFailure())
        return;

    // The metronome's level in its strip of the input mixer.
    click (*window->metronomeEnableButton);
    ASSERT_TRUE (pumpUntil ([&] { return paramValue (*engine, P::paramMetEnabled) > 0.5f; }, 3000));
    ASSERT_TRUE (pumpUntil ([&] { return mixer().metChannelView != nullptr && mixer().metChannelView->levelSlider->isShowing(); }, 3000));
    auto& metronome = *mixer().metChannelView->levelSlider;
    expectHeardAsShown ("metronome level", { typed (metronome, "0"), typed (metronome, "-6"), typed (metronome, "-14.5") },
                        { { "out of me", [this] { return clicks (*me, 0); } },
                          { "at the peer", [this] { return clicks (*them, 0); } } });
    keepScreenshot ("levels-metronome");
    click (*window->metronomeEnableButton);

    // File playback (its knob by the transport) and the soundboard (the panel's volume knob),
    // each a looped tone, the knob dragged with the pointer.
    struct Knob
    {
        const char* what;
        void (LevelsAsShown::*play)();
        juce::Slider& knob;
        double frequency;
        const char* screenshot;
    };
    const Knob knobs[] = {
        { "file playback level", &LevelsAsShown::playFile, *window->playbackLevelSlider, fileTone, "levels-file-playback" },
        { "soundboard level", &LevelsAsShown::playSoundboardSample, soundboard().getVolumeKnob(), soundboardTone, "levels-soundboard" },
    };
    for (const auto& k : knobs)
    {
        (this->*k.play)();
        if (HasFatalFailure())
            return;
        auto& knob = k.knob;
        const double frequency = k.frequency;
        expectHeardAsShown (k.what,
                            { [&] { return doubleClick (knob); }, [&] { return drag (knob, { 0, 12 }); },
                              [&] { return drag (knob, { 0, 20 }); } },
                            { { "out of me", [this, frequency] { return tone (*me, 0, frequency); } },
                              { "at the peer", [this, frequency] { return tone (*them, 0, frequency); } } });
        keepScreenshot (k.screenshot);
    }
}

TEST_F (LevelsAsShown, TheMixersFilePlaybackAndSoundboardStripsAndTheirKnobsShowOneLevel)
{
    // The file playback's level and the soundboard's each have two controls in the window: the
    // knob by the transport (or in the soundboard panel) and the strip's fader in the input
    // mixer. Set through either, or by a loaded state, the level heard is the one both show.
    muteOurInputAndShowTheMixer();
    playFile();
    playSoundboardSample();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (pumpUntil ([&] {
        return mixer().filePlaybackChannelView != nullptr && mixer().filePlaybackChannelView->levelSlider->isShowing()
            && mixer().soundboardChannelView != nullptr && mixer().soundboardChannelView->levelSlider->isShowing();
    }, 3000)) << "the mixer shows the file playback's and the soundboard's strips";

    struct Pair
    {
        const char* what;
        juce::Slider& knob;
        juce::Slider& strip;
        double frequency;
    };
    const Pair pairs[] = {
        { "file playback", *window->playbackLevelSlider, *mixer().filePlaybackChannelView->levelSlider, fileTone },
        { "soundboard", soundboard().getVolumeKnob(), *mixer().soundboardChannelView->levelSlider, soundboardTone },
    };
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE (pair.what);
        auto heard = [this, &pair] { return tone (*me, 0, pair.frequency); };
        auto& knob = pair.knob;
        auto& strip = pair.strip;
        expectHeardAsShown ((juce::String (pair.what) + ": knob dragged, the strip's fader reads").toRawUTF8(),
                            { [&] { doubleClick (knob); return shownText (strip); },
                              [&] { drag (knob, { 0, 15 }); return shownText (strip); } },
                            { { "out of me", heard } });
        expectHeardAsShown ((juce::String (pair.what) + ": the strip's fader typed, the knob reads").toRawUTF8(),
                            { [&] { return doubleClick (knob); },
                              [&] { type (strip, "-7"); return shownText (knob); } },
                            { { "out of me", heard } });

        // A loaded state (a host restoring the plug-in, a setup file) sets the level too: the
        // knob and the strip's fader both show it.
        juce::MemoryBlock state;
        engine->getStateInformation (state);
        const double stateDb = shownDecibels (shownText (strip));
        expectHeardAsShown ((juce::String (pair.what) + ": a state loaded, the knob reads").toRawUTF8(),
                            { [&] { return doubleClick (knob); },
                              [&] {
                                  engine->setStateInformation (state.getData(), (int) state.getSize());
                                  EXPECT_TRUE (pumpUntil ([&] {
                                      return shownDecibels (shownText (knob)) == stateDb && shownDecibels (shownText (strip)) == stateDb;
                                  }, 3000)) << "the state's " << stateDb << " dB; the knob shows \"" << shownText (knob)
                                            << "\", the strip's fader \"" << shownText (strip) << "\"";
                                  return shownText (knob);
                              } },
                            { { "out of me", heard } });
        doubleClick (knob);
    }
    keepScreenshot ("levels-mixer-strips-and-knobs");
}
