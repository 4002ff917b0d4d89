// The file-playback transport with a loop range, over a real WAV file read ahead on a real
// thread: looped playback goes round the range without a gap, straight playback stops at the
// end, a range or looping changed while playing takes effect from the place playing, the range
// is kept inside the file, and positions are file places throughout.
#include "FileTransportSource.h"
#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

namespace
{
struct TempFolder
{
    juce::File dir = makeUniqueTempFolder ("quorvane-transport");
    ~TempFolder() { dir.deleteRecursively(); }
};

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double step = 1.0 / 262144.0;   // a float holds every (i + 1) * step exactly

/** A mono 32-bit float WAV whose sample i is (i + 1) * step, so every sample names its place. */
juce::File writeRamp (const juce::File& folder, int samples, double sampleRate)
{
    auto file = folder.getChildFile ("ramp.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 32, {}, 0));
    juce::AudioBuffer<float> b (1, samples);
    for (int i = 0; i < samples; ++i)
        b.setSample (0, i, (float) ((i + 1) * step));
    writer->writeFromAudioSampleBuffer (b, 0, samples);
    return file;
}

/** The place a played sample names; -1 for silence. */
int placeOf (float v) { return v == 0.0f ? -1 : (int) std::lround (v / step) - 1; }

struct Player
{
    Player (const juce::File& file, bool readAhead = true)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (file.createInputStream().release(), true));
        thread.startThread();
        transport.prepareToPlay (block, rate);
        transport.setReader (std::move (r), readAhead ? &thread : nullptr, 65536);   // as the engine
    }
    ~Player()
    {
        transport.setReader (nullptr, nullptr, 0);
        thread.stopThread (1000);
    }
    /** Plays `blocks` blocks at about four times real speed; returns every sample's place. */
    std::vector<int> play (int blocks)
    {
        std::vector<int> places;
        juce::AudioBuffer<float> b (1, block);
        for (int k = 0; k < blocks; ++k)
        {
            juce::AudioSourceChannelInfo info (&b, 0, block);
            transport.getNextAudioBlock (info);
            for (int i = 0; i < block; ++i)
                places.push_back (placeOf (b.getSample (0, i)));
            positions.push_back (transport.getNextReadPosition());
            std::this_thread::sleep_for (std::chrono::microseconds (2500));
        }
        return places;
    }
    juce::TimeSliceThread thread { "test reader" };
    FileTransportSource transport;
    std::vector<juce::int64> positions;
};

/** Where `places` breaks the rule that each sample follows the one before, except that after
    `wrapFrom - 1` comes `wrapTo`; silence (-1) is allowed only in the first `silenceAllowed`
    samples after `from`. Returns the index of the first break, or -1. */
int firstBreak (const std::vector<int>& places, size_t from, int wrapFrom, int wrapTo)
{
    for (size_t i = from + 1; i < places.size(); ++i)
    {
        const int expected = places[i - 1] == wrapFrom - 1 ? wrapTo : places[i - 1] + 1;
        if (places[i] != expected)
            return (int) i;
    }
    return -1;
}
} // namespace

TEST (FileTransportSource, LoopedPlaybackGoesRoundTheRangeWithoutAGap)
{
    TempFolder home;
    const int length = 48000;
    for (const bool readAhead : { true, false })
    {
        SCOPED_TRACE (readAhead ? "read ahead" : "read on the audio thread");
        Player p (writeRamp (home.dir, length, rate), readAhead);
        auto& t = p.transport;
        juce::int64 start = -1, len = -1;
        t.getLoopRange (start, len);
        EXPECT_EQ (start, 0);
        EXPECT_EQ (len, length) << "a new file loops as a whole";

        t.setLoopRange (1000, 3000);
        t.setLooping (true);
        t.setNextReadPosition (3500);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));   // the read-ahead catches up
        t.start();
        const auto places = p.play (40);   // 20480 samples: about six times round
        ASSERT_EQ (places.front(), 3500);
        const int at = firstBreak (places, 0, 4000, 1000);
        EXPECT_EQ (at, -1) << "each sample follows, and 3999 goes on at 1000: "
                           << (at > 0 ? juce::String (places[(size_t) at - 1]) + " then " + juce::String (places[(size_t) at]) : juce::String());
        for (auto position : p.positions)
        {
            EXPECT_GE (position, 1000);
            EXPECT_LT (position, 4000);
        }
        EXPECT_TRUE (t.isPlaying()) << "a loop never ends";
    }
}

TEST (FileTransportSource, StraightPlaybackStopsAtTheEnd)
{
    TempFolder home;
    Player p (writeRamp (home.dir, 6000, rate));
    auto& t = p.transport;
    t.setLoopRange (1000, 1000);   // kept, but not looped
    t.start();
    const auto places = p.play (16);
    EXPECT_EQ (places.front(), 0);
    EXPECT_EQ (places[5999], 5999);
    EXPECT_EQ (firstBreak (std::vector<int> (places.begin(), places.begin() + 6000), 0, INT_MAX, 0), -1);
    EXPECT_EQ (places[6000], -1) << "silence after the end";
    EXPECT_FALSE (t.isPlaying());
}

TEST (FileTransportSource, ChangesWhilePlayingTakeEffectFromThePlacePlaying)
{
    TempFolder home;
    const int length = 96000;
    struct Case
    {
        const char* what;
        std::function<void (FileTransportSource&)> change;
        int wrapFrom, wrapTo;   // the rule after the change
    };
    const Case cases[] = {
        { "a range after the place: straight on into it, then round it",
          [] (FileTransportSource& t) { t.setLoopRange (20000, 2000); }, 22000, 20000 },
        { "looping off: straight on past the old end", [] (FileTransportSource& t) { t.setLooping (false); }, INT_MAX, 0 },
        { "a wider range around the place", [] (FileTransportSource& t) { t.setLoopRange (0, 9000); }, 9000, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Player p (writeRamp (home.dir, length, rate));
        auto& t = p.transport;
        t.setLoopRange (1000, 3000);
        t.setLooping (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));   // the read-ahead catches up
        t.start();
        auto places = p.play (30);   // round the old loop several times
        ASSERT_EQ (firstBreak (places, 0, 4000, 1000), -1);
        const int before = places.back();
        c.change (t);
        const auto after = p.play (60);
        // The audio on its way goes on, then may give way to a moment of silence while the file
        // is read again; then the audio goes on from about the place playing, under the new rule.
        size_t k = 0;
        for (int previous = before; k < 64 && k < after.size() && after[k] == (previous == 3999 ? 1000 : previous + 1); ++k)
            previous = after[k];
        if (k < after.size() && after[k] == -1)
            while (k < after.size() && after[k] == -1)
                ++k;
        else
            k = 0;   // no gap: the new rule from the first sample on
        EXPECT_LT (k, (size_t) (2 * block)) << "at most a moment of silence";
        ASSERT_LT (k, after.size());
        EXPECT_NEAR (after[k], before + 1 + (int) k, 2 * block) << "from about the place playing";
        const int at = firstBreak (after, k, c.wrapFrom, c.wrapTo);
        EXPECT_EQ (at, -1) << "each sample follows under the new rule: "
                           << (at > 0 ? juce::String (after[(size_t) at - 1]) + " then " + juce::String (after[(size_t) at]) : juce::String())
                           << " (before " << before << ", first " << after[k] << " at " << (int) k << ")";
    }
}

TEST (FileTransportSource, TheLoopRangeStaysInsideTheFile)
{
    TempFolder home;
    const int length = 10000;
    Player p (writeRamp (home.dir, length, rate));
    struct Case { juce::int64 start, length, wantStart, wantLength; };
    const Case cases[] = {
        { -5, 10, 0, 10 },
        { length + 5, 10, length - 1, 1 },
        { 100, 0, 100, 1 },
        { 100, length, 100, length - 100 },
        { 2000, 3000, 2000, 3000 },
    };
    for (const auto& c : cases)
    {
        p.transport.setLoopRange (c.start, c.length);
        juce::int64 s = -1, l = -1;
        p.transport.getLoopRange (s, l);
        EXPECT_EQ (s, c.wantStart) << c.start << " + " << c.length;
        EXPECT_EQ (l, c.wantLength) << c.start << " + " << c.length;
    }

    FileTransportSource empty;
    empty.setLoopRange (10, 10);
    juce::int64 s = -1, l = -1;
    empty.getLoopRange (s, l);
    EXPECT_EQ (s, 0);
    EXPECT_EQ (l, 0) << "no file, no range";
}

TEST (FileTransportSource, AFileAtAnotherRateLoopsInOutputSamples)
{
    // 44.1 kHz into 48 kHz: the range and positions are in output samples.
    TempFolder home;
    Player p (writeRamp (home.dir, 44100, 44100.0));
    auto& t = p.transport;
    EXPECT_EQ (t.getTotalLength(), 48000);
    t.setLoopRange (4800, 9600);
    juce::int64 s = -1, l = -1;
    t.getLoopRange (s, l);
    EXPECT_NEAR ((double) s, 4800.0, 2.0);
    EXPECT_NEAR ((double) l, 9600.0, 2.0);
    t.setLooping (true);
    t.setPosition (0.2);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    t.start();
    const auto places = p.play (60);
    for (auto position : p.positions)
    {
        EXPECT_GE (position, 4798);
        EXPECT_LT (position, 14402);
    }
    // The file's own places, resampled: after the start they stay inside the loop in file
    // samples (give or take the resampler's ringing where the ramp jumps back).
    int outside = 0;
    juce::String first;
    for (size_t i = 2 * block; i < places.size(); ++i)
        if (places[i] >= 0 && (places[i] < 4400 - 2205 || places[i] > 13230 + 2205))
            if (++outside < 5)
                first << (int) i << ":" << places[i] << " ";
    EXPECT_EQ (outside, 0) << first;
}

TEST (FileTransportSource, LoopingOnFarFromTheLoopsEndKeepsWhatIsBuffered)
{
    // Nothing buffered reads differently under the new settings: no gap at all.
    TempFolder home;
    Player p (writeRamp (home.dir, 480000, rate));
    auto& t = p.transport;
    t.start();
    const auto first = p.play (10);
    t.setLooping (true);   // round the whole file, ten seconds away
    const auto after = p.play (20);
    ASSERT_EQ (firstBreak (first, 0, INT_MAX, 0), -1);
    EXPECT_EQ (after.front(), first.back() + 1);
    EXPECT_EQ (firstBreak (after, 0, 480000, 0), -1);
}
