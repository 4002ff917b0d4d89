// Widgets benchmark: what the look-and-feel and the level meters cost the message thread.
//   typefaces   ms for the first use of each embedded face in the process (the face made from
//               the embedded bytes, then the glyphs of a short text)
//   text lines  a 16 px chat line in Latin, Japanese, Korean and Chinese through the face the
//               look-and-feel hands out without the universal font (DejaVu Sans, the installed
//               Japanese, Korean and Chinese faces behind it): ms for its first layout (which
//               makes the face behind and asks it about each character), then µs per layout (as
//               each paint lays its text out again) and per paint into an image; beside them
//               the same lines in the universal face alone
//   one meter   µs per paint of a 2-channel 24 x 160 meter into an image with the software
//               renderer, and of the message thread per paint on screen (a window on the X
//               server: the paint completes through the server and the message loop)
//   a jam       ms of the message thread per 8 Hz tick for 144 meters on screen, as a window full of peers shows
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
#include "counting_look_and_feel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** The processor time this thread has used, in ms: on screen a paint completes through the X
    server and the message loop, so what counts is the message thread's own time. */
double threadCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

/** Runs the message loop until the look-and-feel counted `target` paints, or 500 ms passed. */
template <typename Counter>
void dispatchUntilPainted (const Counter& paints, int target)
{
    for (int i = 0; i < 500 && paints() < target; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** Puts the component on the X server as a window and waits until it shows. */
bool showOnScreen (juce::Component& window)
{
    window.setTopLeftPosition (20, 20);
    window.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    window.setVisible (true);
    for (int i = 0; i < 300 && ! (window.isShowing() && window.getPeer() != nullptr); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    return window.isShowing();
}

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

void textLines()
{
    std::printf ("text lines, 16 px, without the universal font (the universal face alone beside it)\n");
    TeskLookAndFeel lnf (false);
    lnf.setLanguageCode ("en", false);
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    juce::Typeface::clearTypefaceCache();

    struct Line { const char* name; const char* utf8; };
    const Line lines[] = {
        { "Latin", "See you all at eight, same room as last week" },
        { "Japanese", "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x81\xe5\x85\xab\xe6\x99\x82"
                      "\xe3\x81\xab\xe3\x81\xbe\xe3\x81\x9f\xe4\xbc\x9a\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x97\xe3\x82\x87\xe3\x81\x86" },
        { "Korean", "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94 \xec\x97\xac\xeb\x9f\xac\xeb\xb6\x84, "
                    "\xec\x97\xac\xeb\x8d\x9f \xec\x8b\x9c\xec\x97\x90 \xeb\xa7\x8c\xeb\x82\x98\xec\x9a\x94" },
        { "Chinese", "\xe5\xa4\xa7\xe5\xae\xb6\xe5\xa5\xbd\xef\xbc\x8c\xe6\x99\x9a\xe4\xb8\x8a\xe5\x85\xab\xe7\x82\xb9"
                     "\xe5\x9c\xa8\xe6\x8e\x92\xe7\xbb\x83\xe5\xae\xa4\xe8\xa7\x81" },
    };
    juce::Image image (juce::Image::ARGB, 480, 24, true);
    constexpr int layouts = 5000, paints = 2000;
    auto measure = [&] (const juce::Font& font, const juce::String& text, double& firstMs, double& layoutUs, double& paintUs)
    {
        auto start = Clock::now();
        {
            juce::GlyphArrangement first;
            first.addLineOfText (font, text, 0.0f, 16.0f);
        }
        firstMs = msSince (start);
        start = Clock::now();
        for (int i = 0; i < layouts; ++i)
        {
            juce::GlyphArrangement arrangement;
            arrangement.addLineOfText (font, text, 0.0f, 16.0f);
        }
        layoutUs = msSince (start) * 1000.0 / layouts;
        start = Clock::now();
        for (int i = 0; i < paints; ++i)
        {
            juce::Graphics g (image);
            g.setFont (font);
            g.setColour (juce::Colours::white);
            g.drawSingleLineText (text, 2, 18);
        }
        paintUs = msSince (start) * 1000.0 / paints;
    };

    const juce::Font universal = juce::Font (TeskLookAndFeel::getUniversalTypeface()).withHeight (16.0f);
    for (const auto& line : lines)
    {
        const auto text = juce::String::fromUTF8 (line.utf8);
        double first = 0, layout = 0, paint = 0, uFirst = 0, uLayout = 0, uPaint = 0;
        measure (juce::Font (16.0f), text, first, layout, paint);
        measure (universal, text, uFirst, uLayout, uPaint);
        std::printf ("  %-9s %6.2f ms first, %6.2f us a layout, %6.2f us a paint | universal alone: %6.2f us, %6.2f us\n",
                     line.name, first, layout, paint, uLayout, uPaint);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

void oneMeter (CountingLookAndFeel& lnf)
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
    if (! showOnScreen (window))
        std::printf ("  (the window did not show)\n");
    auto* peer = window.getPeer();
    for (int i = 0; i < 20; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        meter.repaint();
        peer->performAnyPendingRepaintsNow();
    }
    constexpr int screenPaints = 200;
    const int paintsBefore = lnf.paints;
    const double cpuStart = threadCpuMs();
    for (int i = 0; i < screenPaints; ++i)
    {
        meter.repaint();
        peer->performAnyPendingRepaintsNow();
        dispatchUntilPainted ([&] { return lnf.paints - paintsBefore; }, i + 1);
    }
    const double screenUs = (threadCpuMs() - cpuStart) * 1000.0 / juce::jmax (1, lnf.paints - paintsBefore);
    const int painted = lnf.paints - paintsBefore;
    window.removeChildComponent (&meter);
    meter.setLookAndFeel (nullptr);
    std::printf ("one 2-channel 24 x 160 meter: %.1f us per paint into an image, %.1f us of the message"
                 " thread per paint on screen (%d of %d paints done)\n",
                 imageUs, screenUs, painted, screenPaints);
}

void aJam (CountingLookAndFeel& lnf)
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

    if (! showOnScreen (window))
        std::printf ("  (the window did not show)\n");
    auto* peer = window.getPeer();
    std::vector<double> phases (sources.size(), 0.0);

    auto tick = [&]
    {
        // The sources as the audio thread leaves them between two ticks.
        for (size_t i = 0; i < sources.size(); ++i)
            for (int b = 0; b < 47; ++b)
                feed (*sources[i], 0.3f + 0.04f * (float) (i % 8), phases[i]);
        const int before = lnf.paints;
        const double start = threadCpuMs();
        for (auto& m : meters)
        {
            if (auto* s = m->getMeterSource())
                s->decayIfNeeded();
            m->repaint();
        }
        peer->performAnyPendingRepaintsNow();
        dispatchUntilPainted ([&] { return lnf.paints - before; }, (int) meters.size());
        return threadCpuMs() - start;
    };

    for (int i = 0; i < 16; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        tick();
    }
    constexpr int ticks = 80;
    const int paintsBefore = lnf.paints;
    double total = 0.0, worst = 0.0;
    for (int i = 0; i < ticks; ++i)
    {
        const double ms = tick();
        total += ms;
        worst = std::max (worst, ms);
    }
    const double mean = total / ticks;
    std::printf ("  %d meter paints in %d ticks (144 a tick when every one is painted)\n", lnf.paints - paintsBefore, ticks);
    std::printf ("a jam, 144 meters at 8 Hz: %.2f ms per tick (worst %.2f), %.3f of the 125 ms tick"
                 " (goal under 0.1: %s)\n",
                 mean, worst, mean / 125.0, mean / 125.0 < 0.1 ? "met" : "missed");
    for (auto& m : meters)
        m->setLookAndFeel (nullptr);
}
} // namespace

juce::JUCEApplicationBase* noApplication() { return nullptr; }

int main()
{
    // Counted as a standalone application (as the program is), so that the framework installs
    // its own X error handlers, which ignore what a server without a window manager answers.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;
    typefaces();
    textLines();
    CountingLookAndFeel lnf;
    oneMeter (lnf);
    aJam (lnf);
    return 0;
}
