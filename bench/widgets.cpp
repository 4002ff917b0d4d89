// Widgets benchmark: what the look-and-feel and the level meters cost the message thread.
//   typefaces   ms for the first use of each embedded face in the process (the face made from
//               the embedded bytes, then the glyphs of a short text)
//   one meter   µs per paint of a 2-channel 24 x 160 meter into an image with the software
//               renderer, and on screen (a window on the X server, painted at once)
//   a jam       ms per 8 Hz tick for 144 meters on screen, as a window full of peers shows
//               them (16 peers x a row meter and eight strip meters, each peer's levels from
//               one 8-channel source fed a sine before every tick): what each meter's timer
//               does (the source's decay, a repaint) and the painting of all of them, as a share
//               of the tick's 125 ms (goal: under 0.1)
// Needs an X server (the look-and-feel opens the display): run under tests/host/with-xvfb.sh.
//
// Run by hand: tests/host/with-xvfb.sh build/bench/widgets   (a few seconds)
#include "LevelMeter.h"
#include "LevelMeterSource.h"
#include "TeskLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Fills a source with one block of a sine at the amplitude on every channel. */
void feed (foleys::LevelMeterSource& source, float amplitude, double& phase)
{
    juce::AudioBuffer<float> block (source.getNumChannels(), 128);
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto v = amplitude * (float) std::sin (phase);
        phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0;
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.setSample (c, i, v);
    }
    source.measureBlock (block);
}

void typefaces()
{
    std::printf ("typefaces (first use in the process, ms)\n");
    const auto text = juce::String::fromUTF8 ("Quorvane \xe3\x81\x82\xed\x95\x9c\xe4\xbb\xac");
    struct Face { const char* name; juce::Typeface::Ptr (*make)(); };
    for (const Face& face : { Face { "DejaVu Sans (embedded)", &TeskLookAndFeel::getDejaVuTypeface },
                              Face { "Quorvane Universal (embedded)", &TeskLookAndFeel::getUniversalTypeface } })
    {
        const auto start = Clock::now();
        auto typeface = face.make();
        const double made = msSince (start);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (text, glyphs, offsets);
        juce::Path outline;
        for (auto g : glyphs)
            typeface->getOutlineForGlyph (g, outline);
        std::printf ("  %-32s %7.2f ms made, %7.2f ms with the first glyphs\n", face.name, made, msSince (start));
    }
}

void oneMeter (TeskLookAndFeel& lnf)
{
    foleys::LevelMeterSource source;
    source.resize (2, 10);
    double phase = 0.0;
    for (int k = 0; k < 20; ++k)
        feed (source, 0.5f, phase);

    foleys::LevelMeter meter;
    meter.setLookAndFeel (&lnf);
    meter.setMeterSource (&source);
    meter.setSize (24, 160);

    juce::Image image (juce::Image::ARGB, 24, 160, true);
    constexpr int paints = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < paints; ++i)
    {
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
    }
    const double imageUs = msSince (start) * 1000.0 / paints;

    juce::Component window;
    window.setSize (24, 160);
    window.addAndMakeVisible (meter);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    auto* peer = window.getPeer();
    for (int i = 0; i < 20; ++i)   // let the window appear
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        meter.repaint();
        peer->performAnyPendingRepaintsNow();
    }
    const auto screenStart = Clock::now();
    for (int i = 0; i < paints / 4; ++i)
    {
        meter.repaint();
        peer->performAnyPendingRepaintsNow();
    }
    const double screenUs = msSince (screenStart) * 1000.0 / (paints / 4);
    window.removeChildComponent (&meter);
    meter.setLookAndFeel (nullptr);
    std::printf ("one 2-channel 24 x 160 meter: %.1f us per paint into an image, %.1f us on screen\n",
                 imageUs, screenUs);
}

void aJam (TeskLookAndFeel& lnf)
{
    constexpr int peers = 16, stripsPerPeer = 8, channelsPerPeer = 8;
    std::vector<std::unique_ptr<foleys::LevelMeterSource>> sources;
    std::vector<std::unique_ptr<foleys::LevelMeter>> meters;
    juce::Component window;
    window.setSize (peers * (12 + stripsPerPeer * 24) / 4, 4 * 200);

    for (int p = 0; p < peers; ++p)
    {
        auto source = std::make_unique<foleys::LevelMeterSource>();
        source->resize (channelsPerPeer, 10);
        const int x0 = (p % 4) * (12 + stripsPerPeer * 24);
        const int y0 = (p / 4) * 200;

        auto row = std::make_unique<foleys::LevelMeter>();
        row->setLookAndFeel (&lnf);
        row->setMeterSource (source.get());
        row->setFixedNumChannels (2);
        row->setBounds (x0, y0, 10, 40);
        window.addAndMakeVisible (*row);
        meters.push_back (std::move (row));

        for (int s = 0; s < stripsPerPeer; ++s)
        {
            auto strip = std::make_unique<foleys::LevelMeter>();
            strip->setLookAndFeel (&lnf);
            strip->setMeterSource (source.get());
            strip->setFixedNumChannels (1);
            strip->setSelectedChannel (s);
            strip->setBounds (x0 + 12 + s * 24, y0 + 40, 24, 160);
            window.addAndMakeVisible (*strip);
            meters.push_back (std::move (strip));
        }
        sources.push_back (std::move (source));
    }

    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    auto* peer = window.getPeer();
    std::vector<double> phases (sources.size(), 0.0);

    auto tick = [&]
    {
        // The sources as the audio thread leaves them between two ticks.
        for (size_t i = 0; i < sources.size(); ++i)
            for (int b = 0; b < 47; ++b)
                feed (*sources[i], 0.3f + 0.04f * (float) (i % 8), phases[i]);
        const auto start = Clock::now();
        for (auto& m : meters)
        {
            if (auto* s = m->getMeterSource())
                s->decayIfNeeded();
            m->repaint();
        }
        peer->performAnyPendingRepaintsNow();
        return msSince (start);
    };

    for (int i = 0; i < 16; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        tick();
    }
    constexpr int ticks = 80;
    double total = 0.0, worst = 0.0;
    for (int i = 0; i < ticks; ++i)
    {
        const double ms = tick();
        total += ms;
        worst = std::max (worst, ms);
    }
    const double mean = total / ticks;
    std::printf ("a jam, 144 meters at 8 Hz: %.2f ms per tick (worst %.2f), %.3f of the 125 ms tick"
                 " (goal under 0.1: %s)\n",
                 mean, worst, mean / 125.0, mean / 125.0 < 0.1 ? "met" : "missed");
    for (auto& m : meters)
        m->setLookAndFeel (nullptr);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    typefaces();
    TeskLookAndFeel lnf (false);
    oneMeter (lnf);
    aJam (lnf);
    return 0;
}
