// Soundboard samples playing on a running engine: loading a playing sample again, Back to Back,
// Continue and Replay, looping, Play Next through the model, a file at another rate, the files
// that do not load, and the lifetimes of records, boards, models and the engine while samples
// play. An "audio pump" thread calls processBlock as a device would; the test's thread is the
// message thread and runs the message loop while it waits (timers and stop notices arrive there).
#include "EngineTestSupport.h"
#include "SamplePlaybackManager.h"
#include "SoundboardChannelProcessor.h"
#include "SoundboardProcessor.h"
#include "soundboard_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace soundboard_audio;
constexpr double longSeconds = 6.0;    // long enough for every position used here
constexpr double shortSeconds = 0.3;   // a sample that ends (or loops) soon
constexpr int waitMs = 10000;          // for anything that takes well under a second

//==============================================================================
/** The audio files of the suite, written once into a temporary folder. */
struct AudioFiles
{
    // Empty paths until SetUpTestSuite fills them in; TearDownTestSuite deletes the folder and
    // everything in it.
    juce::File folder;
    juce::File wav, aiff, flac, ogg;   // 48 kHz, longSeconds
    juce::File wav44k;                 // 44.1 kHz, longSeconds
    juce::File shortWav;               // 48 kHz, shortSeconds
    // True only when all six files were written. SetUp asserts on it, so one failed write fails
    // each test at its start instead of showing up later as a load error.
    bool written = false;
};

// The static is built on the first call and shared by the whole suite. Callers get a reference, so
// what SetUpTestSuite stores here is what files() hands to the tests.
AudioFiles& audioFiles()
{
    static AudioFiles files;
    return files;
}

// The defaults describe a plain sample: it stops at its end, plays beside others and starts at 0
// on the next load. Tests fill it by position, so { LoopAtEnd } changes only the end behaviour.
// All three fields are int, so the compiler does not notice values given in the wrong order.
struct Behaviours
{
    int end = SoundSample::StopAtEnd;
    int playback = SoundSample::Simultaneous;
    int replay = SoundSample::Replay;
};

// Each call makes a new record, even for a file already in use. The channel is asked for managers
// by the record's address, so two samples made from shortWav are two separate entries in its
// table.
std::shared_ptr<SoundSample> makeSample (const juce::File& file, Behaviours b = {})
{
    auto sample = std::make_shared<SoundSample> (file.getFileNameWithoutExtension(), juce::URL (file));
    sample->endPlaybackBehaviour = b.end;
    sample->playbackBehaviour = b.playback;
    sample->replayBehaviour = b.replay;
    return sample;
}

/** Amplitude of a frequency in x at the engine's rate (Goertzel). */
double amplitudeAt (const std::vector<float>& x, double frequency)
{
    // The angle the tone advances per sample. It is taken from the engine's rate, so x must be
    // engine output and not frames read straight from a 44.1 kHz file.
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        // Each step needs only the two values before it, so one pass over x gives the strength of
        // one frequency without a full transform.
        const double s0 = (double) v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude at that frequency. A sine of amplitude A over N samples gives a
    // magnitude near A * N / 2, so the result is scaled by 2 / N: 0.5 over 48000 samples gives
    // 12000, and 2 * 12000 / 48000 is 0.5 again. Rounding can push the power just below zero,
    // hence the max before the root; an empty x skips the division by its size.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return x.empty() ? 0.0 : 2.0 * std::sqrt (std::max (0.0, power)) / (double) x.size();
}

//==============================================================================
/** Hears the samples that end by itself, in order (records by address). */
struct FinishRecorder : PlaybackPositionListener
{
    // Keeps only the address, so the recorder does not extend a record's life and the lifetime
    // tests can see it expire.
    void onPlaybackFinished (SamplePlaybackManager* manager) override { finished.push_back (manager->getSample()); }

    int finishesOf (const SoundSample* sample) const
    {
        return (int) std::count (finished.begin(), finished.end(), sample);
    }

    // These addresses may outlive their records, so compare them but do not dereference them.
    // There is no lock: the callback and the checks both belong on the message thread.
    std::vector<const SoundSample*> finished;
};

/** Counts a transport's change notices (they reach this listener before the manager's when it is
    registered after the manager). */
struct NoticeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++notices; }
    // A running total. Tests compare it with a value read earlier, because notices may already
    // have been counted by then.
    int notices = 0;
};

//==============================================================================
//==============================================================================
class SoundboardPlayback : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto& f = audioFiles();
        // A second call without a teardown in between keeps the files that are there.
        if (f.written)
            return;
        f.folder = makeUniqueTempFolder ("quorvane-soundboard-audio");
        f.wav = f.folder.getChildFile ("tone.wav");
        f.aiff = f.folder.getChildFile ("tone.aiff");
        f.flac = f.folder.getChildFile ("tone.flac");
        f.ogg = f.folder.getChildFile ("tone.ogg");
        f.wav44k = f.folder.getChildFile ("tone44k.wav");
        f.shortWav = f.folder.getChildFile ("short.wav");
        // The && chain stops at the first write that fails and leaves written false.
        f.written = writeTone (f.wav, rate, longSeconds) && writeTone (f.aiff, rate, longSeconds)
                 && writeTone (f.flac, rate, longSeconds) && writeTone (f.ogg, rate, longSeconds)
                 && writeTone (f.wav44k, 44100.0, longSeconds) && writeTone (f.shortWav, rate, shortSeconds);
    }

    static void TearDownTestSuite()
    {
        auto& f = audioFiles();
        f.folder.deleteRecursively();
        // Clears written as well as the paths, so a repeated run of the suite in the same process
        // writes its files again instead of using deleted ones.
        f = AudioFiles();
    }

    void SetUp() override
    {
        // A fatal failure here leaves engine and pump null and skips the test's body, but the
        // fixture's destructor still runs. That is why stopPump checks for null.
        ASSERT_TRUE (audioFiles().written) << "the audio files could not be written";
        engine = makePrepared (rate, blockSize);
        // Started last, because its thread calls into the engine from then on.
        pump = std::make_unique<AudioPump> (*engine);
    }

    ~SoundboardPlayback() override
    {
        // The order matters: once the pump has stopped, no thread is inside processBlock and the
        // engine can be deleted. The test's body has returned by now, so managers held in its
        // local variables are already released.
        stopPump();
        engine.reset();
    }

    // Can run twice in one test: EngineDestroyedWhileSamplesPlayLeavesAHeldManagerDetached calls
    // it itself and the destructor calls it again.
    void stopPump()
    {
        if (pump != nullptr)
            pump->stop();
    }

    // Dereferences the engine, so it must not be called after a test has reset it.
    SoundboardChannelProcessor& channel() { return *engine->getSoundboardChannelProcessor(); }
    const AudioFiles& files() const { return audioFiles(); }

    /** Loads the sample, registers the recorder and starts it; null when it did not load. */
    std::shared_ptr<SamplePlaybackManager> loadAndPlay (const std::shared_ptr<SoundSample>& sample)
    {
        auto manager = channel().loadSample (sample);
        if (manager != nullptr)
        {
            // Registered before play(), so that even a very short sample cannot finish unheard.
            manager->addPlaybackPositionListener (&recorder);
            manager->play();
        }
        return manager;
    }

    bool waitForPosition (const SamplePlaybackManager& manager, double seconds)
    {
        // The time limit grows with the position, because the audio has to play that far first:
        // 1.5 s gives 1500 + 10000 = 11500 ms.
        return pumpUntil ([&] { return manager.getPosition() >= seconds; }, (int) (seconds * 1000.0) + waitMs);
    }

    /** Until the sample's stop notice took it out of the table. */
    bool waitUntilOutOfTable (const SoundSample* key)
    {
        // A sample that stops stays in the table until its stop notice is handled, so the message
        // loop has to run here. The key serves only for the lookup, so the record behind it may be
        // deleted meanwhile.
        return pumpUntil ([&] { return channel().getPlaybackManager (key) == nullptr; }, waitMs);
    }

    // Declared first and so destroyed last, which keeps the folders in place while the engine and
    // its model exist.
    TempHome home;
    FinishRecorder recorder;   // outlives the engine and every manager
    std::unique_ptr<VelorinAudioProcessor> engine;
    std::unique_ptr<AudioPump> pump;
};

//==============================================================================
// Loading

TEST_F (SoundboardPlayback, LoadingAPlayingSampleReturnsItsManagerBackAtTheStart)
{
    auto sample = makeSample (files().wav);
    sample->gain = 0.8f;

    auto manager = channel().loadSample (sample);
    ASSERT_NE (manager, nullptr);
    EXPECT_FALSE (manager->isPlaying()) << "loading does not start playback";
    EXPECT_EQ (channel().getPlaybackManager (sample.get()), manager);
    EXPECT_FLOAT_EQ (manager->transportSource.getGain(), 0.8f);

    manager->addPlaybackPositionListener (&recorder);
    manager->play();
    // Far beyond the 0.25 s allowed after the second load, so a position that was not reset cannot
    // pass for one that was.
    ASSERT_TRUE (waitForPosition (*manager, 1.5));

    // Changed on the record only; the transport keeps 0.8 until the sample is loaded again.
    sample->gain = 0.5f;
    auto again = channel().loadSample (sample);
    // Read at once, but the pump keeps running and may already have rendered a few blocks from the
    // start. The check therefore allows up to 0.25 s instead of asking for exactly 0.
    const double positionAfterLoad = manager->getPosition();
    EXPECT_EQ (again, manager) << "a loaded sample is not opened again";
    EXPECT_LT (positionAfterLoad, 0.25);
    EXPECT_FLOAT_EQ (manager->transportSource.getGain(), 0.5f) << "the gain is renewed";
    EXPECT_EQ (channel().playbackManagers.size(), 1u);

    // It plays on from the start.
    EXPECT_TRUE (pumpUntil ([&] { return manager->getPosition() >= 0.5; }, waitMs));
    // Nobody called play() a second time: loading a playing sample again rewinds it without
    // stopping it, and the rewind does not count as a finish.
    EXPECT_TRUE (manager->isPlaying());
    EXPECT_TRUE (recorder.finished.empty());
}

TEST_F (SoundboardPlayback, BackToBackLeavesOnlyTheBackgroundSamplePlayingBesideIt)
{
    // The first sample is Back to Back itself, which shows that the behaviour does not protect a
    // sample from a later Back to Back one. All four files are long, so none ends by itself during
    // the test.
    auto firstBackToBack = makeSample (files().flac, { SoundSample::StopAtEnd, SoundSample::BackToBack });
    auto simultaneous = makeSample (files().wav, { SoundSample::StopAtEnd, SoundSample::Simultaneous });
    auto background = makeSample (files().aiff, { SoundSample::StopAtEnd, SoundSample::Background });
    auto secondBackToBack = makeSample (files().ogg, { SoundSample::StopAtEnd, SoundSample::BackToBack });

    auto firstManager = loadAndPlay (firstBackToBack);
    auto simultaneousManager = loadAndPlay (simultaneous);
    auto backgroundManager = loadAndPlay (background);
    ASSERT_NE (firstManager, nullptr);
    ASSERT_NE (simultaneousManager, nullptr);
    ASSERT_NE (backgroundManager, nullptr);
    ASSERT_TRUE (waitForPosition (*firstManager, 0.2));
    // Three entries show that loading the Simultaneous and the Background sample stopped nothing,
    // although a Back to Back sample was already playing.
    ASSERT_EQ (channel().playbackManagers.size(), 3u);
    for (auto* m : { firstManager.get(), simultaneousManager.get(), backgroundManager.get() })
        EXPECT_TRUE (m->isPlaying());

    auto secondManager = loadAndPlay (secondBackToBack);
    ASSERT_NE (secondManager, nullptr);
    // Checked before the message loop runs again: the two samples fall silent during the load
    // itself, while their table entries go only when the stop notices are handled, which is waited
    // for below.
    EXPECT_FALSE (firstManager->isPlaying());
    EXPECT_FALSE (simultaneousManager->isPlaying());
    EXPECT_TRUE (backgroundManager->isPlaying());
    EXPECT_TRUE (secondManager->isPlaying());

    EXPECT_TRUE (waitUntilOutOfTable (firstBackToBack.get()));
    EXPECT_TRUE (waitUntilOutOfTable (simultaneous.get()));
    EXPECT_EQ (recorder.finishesOf (firstBackToBack.get()), 0) << "an unloaded sample did not finish by itself";
    EXPECT_EQ (recorder.finishesOf (simultaneous.get()), 0);

    // What remains is the Background sample and the new Back to Back one, each still with the
    // manager it was first given.
    EXPECT_EQ (channel().playbackManagers.size(), 2u);
    EXPECT_EQ (channel().getPlaybackManager (background.get()), backgroundManager);
    EXPECT_EQ (channel().getPlaybackManager (secondBackToBack.get()), secondManager);
    EXPECT_TRUE (backgroundManager->isPlaying());
    EXPECT_TRUE (secondManager->isPlaying());
}

//==============================================================================
// Where the next load starts

TEST_F (SoundboardPlayback, SampleUnloadedAtThreeSecondsStartsThereOnlyWhenItContinues)
{
    struct Case
    {
        const char* name;
        juce::File file;
        int replay;
        std::shared_ptr<SoundSample> sample;
        std::shared_ptr<SamplePlaybackManager> manager;
        // Negative means not unloaded yet. Real positions start at 0, so the value cannot be
        // mistaken for one.
        double stored = -1.0;
    };
    std::vector<Case> cases = {
        { "Continue, WAV", files().wav, SoundSample::Continue },
        { "Continue, AIFF", files().aiff, SoundSample::Continue },
        { "Continue, FLAC", files().flac, SoundSample::Continue },
        { "Continue, Ogg Vorbis", files().ogg, SoundSample::Continue },
        { "Continue, WAV at 44.1 kHz", files().wav44k, SoundSample::Continue },
        { "Replay, WAV", files().wav, SoundSample::Replay },
        { "Replay, WAV at 44.1 kHz", files().wav44k, SoundSample::Replay },
    };

    // All play at once; each is unloaded when it passes 3.2 s.
    for (auto& c : cases)
    {
        c.sample = makeSample (c.file, { SoundSample::StopAtEnd, SoundSample::Simultaneous, c.replay });
        c.manager = loadAndPlay (c.sample);
        ASSERT_NE (c.manager, nullptr) << c.name;
    }
    // The condition does the work as well: each poll unloads the samples that have passed 3.2 s
    // and remembers where they stopped. It holds once no case has a negative stored value.
    const bool allUnloaded = pumpUntil ([&] {
        bool all = true;
        for (auto& c : cases)
        {
            // The test on stored makes sure each manager is unloaded only once, although the
            // condition is polled many times.
            if (c.stored < 0.0 && c.manager->getPosition() >= 3.2)
            {
                c.manager->unload();
                // unload() sets the record's position before it returns, so it can be read here
                // without waiting for the stop notice.
                c.stored = c.sample->lastPlaybackPosition;
            }
            all = all && c.stored >= 0.0;
        }
        return all;
    }, 3200 + waitMs);
    ASSERT_TRUE (allUnloaded);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This holds for the Replay cases too: unloading stores the position whatever the replay
        // behaviour is, and the difference shows only at the next load.
        EXPECT_GE (c.stored, 3.2);
        // Below 5 s, so the sample was clearly stopped on its way and did not reach its end at 6
        // s.
        EXPECT_LT (c.stored, longSeconds - 1.0);
        // Waiting here means that the next load finds no entry left over from the first round. The
        // case still holds its old manager, so the position can be read afterwards.
        EXPECT_TRUE (waitUntilOutOfTable (c.sample.get()));
        if (c.replay == SoundSample::Replay)
            EXPECT_EQ (c.manager->getPosition(), 0.0) << "Replay shows 0 once its stop notice was handled";
        else
            EXPECT_DOUBLE_EQ (c.sample->lastPlaybackPosition, c.stored);
        EXPECT_EQ (recorder.finishesOf (c.sample.get()), 0);
    }

    // Loaded again: Continue starts where it stopped, Replay at 0; both play on from there.
    std::vector<double> startsAt;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.manager = channel().loadSample (c.sample);
        ASSERT_NE (c.manager, nullptr);
        // Read before play(), so it shows where the load placed the sample and not how far it has
        // played since.
        startsAt.push_back (c.manager->getPosition());
        const double expected = c.replay == SoundSample::Continue ? c.stored : 0.0;
        EXPECT_NEAR (startsAt.back(), expected, 2.0 * blockSeconds);
        c.manager->play();
    }
    // A second loop, so that all seven samples are started before any is waited for. Progress is
    // measured from each one's own start: a Continue sample that began at 3.2 must reach 3.5, a
    // Replay sample only 0.3.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        auto& m = *cases[i].manager;
        EXPECT_TRUE (pumpUntil ([&] { return m.getPosition() >= startsAt[i] + 0.3; }, waitMs));
        EXPECT_TRUE (m.isPlaying());
    }

    channel().unloadAll();
    EXPECT_TRUE (pumpUntil ([&] { return channel().playbackManagers.empty(); }, waitMs));
}

TEST_F (SoundboardPlayback, ContinueAfterANaturalEndStartsAtTheBeginning)
{
    auto sample = makeSample (files().shortWav, { SoundSample::StopAtEnd, SoundSample::Simultaneous, SoundSample::Continue });
    sample->lastPlaybackPosition = 0.1;   // where an earlier unload left it

    auto manager = channel().loadSample (sample);
    ASSERT_NE (manager, nullptr);
    // Shows that the stored position was used. Without this check the zeros further down could
    // also come from a sample that ignores it.
    EXPECT_NEAR (manager->getPosition(), 0.1, 2.0 * blockSeconds);
    manager->addPlaybackPositionListener (&recorder);
    manager->play();
    ASSERT_TRUE (waitUntilOutOfTable (sample.get()));

    EXPECT_EQ (recorder.finishesOf (sample.get()), 1);
    // The natural end clears the stored position. If the end of the file had been stored instead,
    // the next load would start there with nothing left to play.
    EXPECT_EQ (sample->lastPlaybackPosition, 0.0);
    EXPECT_EQ (manager->getPosition(), 0.0);
    EXPECT_FALSE (manager->isPlaying());

    manager = channel().loadSample (sample);
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->getPosition(), 0.0);
}

TEST_F (SoundboardPlayback, LoopingSampleRunsPastItsEndAndNeverFinishes)
{
    auto sample = makeSample (files().shortWav, { SoundSample::LoopAtEnd });
    auto manager = loadAndPlay (sample);
    ASSERT_NE (manager, nullptr);
    // The position is judged against this length below, so the length itself is checked first, to
    // within 2 ms.
    EXPECT_NEAR (manager->getLength(), shortSeconds, 0.002);

    // Five lengths of audio rendered, with the position seen going back to the start at least
    // three times meanwhile.
    const auto firstBlock = pump->blocks();
    int wraps = 0;
    double previous = 0.0;
    EXPECT_TRUE (pumpUntil ([&] {
        const double position = manager->getPosition();
        // Only a fall of more than 0.1 s counts as a wrap, such as 0.28 to 0.02. Polling can miss
        // a wrap, so three are asked for in a time that holds five lengths.
        if (position < previous - 0.1)
            ++wraps;
        previous = position;
        // Time is counted in blocks rendered, not by the clock, so a slow machine waits longer but
        // still gets 5 * 0.3 = 1.5 s of audio.
        return wraps >= 3 && (double) (pump->blocks() - firstBlock) * blockSeconds >= 5.0 * shortSeconds;
    }, waitMs * 2)) << "wraps " << wraps;

    EXPECT_TRUE (manager->isPlaying());
    // The reported position stays within one length of the file, give or take a block, instead of
    // growing with the total time played.
    EXPECT_LE (manager->getPosition(), shortSeconds + blockSeconds);
    EXPECT_EQ (channel().getPlaybackManager (sample.get()), manager);
    EXPECT_TRUE (recorder.finished.empty());
}

// The sample dialog changes looping while the sample plays: switched on, the sample runs past
// its end; switched off again, it ends at the end of the length it is in and finishes.
TEST_F (SoundboardPlayback, LoopingSwitchedWhilePlayingTakesEffect)
{
    auto sample = makeSample (files().shortWav);
    auto manager = loadAndPlay (sample);
    ASSERT_NE (manager, nullptr);
    EXPECT_FALSE (manager->isLooping());
    // Called right after play(), well within the 0.3 s before the sample would end.
    manager->setLooping (true);
    EXPECT_TRUE (manager->isLooping());

    const auto firstBlock = pump->blocks();
    // 0.9 s of audio, three times the length: without looping the sample would have ended long
    // before.
    EXPECT_TRUE (pumpUntil ([&] { return (double) (pump->blocks() - firstBlock) * blockSeconds >= 3.0 * shortSeconds; }, waitMs));
    EXPECT_TRUE (manager->isPlaying());
    EXPECT_TRUE (recorder.finished.empty());

    manager->setLooping (false);
    EXPECT_TRUE (pumpUntil ([&] { return ! recorder.finished.empty(); }, waitMs)) << "it never ended";
    // Waited for separately from the finish, so the test does not depend on which of the two comes
    // first.
    EXPECT_TRUE (pumpUntil ([&] { return channel().getPlaybackManager (sample.get()) == nullptr; }, waitMs));
}

//==============================================================================
// Play Next

TEST_F (SoundboardPlayback, PlayNextRunsEachBoardToItsEndWithoutWrappingAround)
{
    auto& model = channel().getSoundboardProcessor (home.supportDir());
    const Behaviours playNext { SoundSample::PlayNext };
    auto first = makeSample (files().shortWav, playNext);
    auto second = makeSample (files().shortWav, playNext);
    auto third = makeSample (files().shortWav, playNext);
    auto elsewhere = makeSample (files().shortWav);   // after the second on another board; stops at its end

    Soundboard chain ("Chain");
    chain.samples = { first, second, third };
    Soundboard other ("Other");
    // The same record as in the first board, not a copy. When it ends, both boards have a
    // successor for it, so third and elsewhere start together.
    other.samples = { second, elsewhere };
    model.soundboards = { chain, other };
    int stateChanges = 0;
    model.onPlaybackStateChange = [&] { ++stateChanges; };

    const std::vector<const SoundSample*> all { first.get(), second.get(), third.get(), elsewhere.get() };
    // This vector and the four below run parallel to all: index 0 is first and index 3 is
    // elsewhere. A poll number of -1 means that it never happened.
    std::vector<int> appearances (all.size(), 0);
    std::vector<int> appearedAtPoll (all.size(), -1), leftAtPoll (all.size(), -1);
    std::vector<bool> present (all.size(), false), playingWhenSeen (all.size(), false);
    int poll = 0;
    // One look at the table: notes what came and went, and has the recorder hear every newcomer.
    auto look = [&] {
        ++poll;
        for (size_t i = 0; i < all.size(); ++i)
        {
            auto manager = channel().getPlaybackManager (all[i]);
            if (manager != nullptr && ! present[i])
            {
                ++appearances[i];
                appearedAtPoll[i] = poll;
                playingWhenSeen[i] = manager->isPlaying();
                // The model starts the followers itself, not through loadAndPlay, so the recorder
                // is added here. A newcomer has to be noticed within its 0.3 s, or its finish goes
                // unheard and the chain never counts as done.
                manager->addPlaybackPositionListener (&recorder);
            }
            if (manager == nullptr && present[i])
                leftAtPoll[i] = poll;
            present[i] = manager != nullptr;
        }
    };

    auto manager = channel().loadSample (first);
    ASSERT_NE (manager, nullptr);
    // The model has to listen before the sample ends, because hearing that end is what makes it
    // start the next one.
    model.listenTo (manager);
    manager->play();
    // Leaves the table's reference as the one that keeps the manager, as it is for the samples the
    // model starts.
    manager.reset();
    look();

    const bool chainDone = pumpUntil ([&] {
        look();
        // Both halves are needed: the table may be empty for a moment between two samples, and a
        // wrap-around would leave a sample loaded after the fourth finish.
        return recorder.finished.size() >= all.size() && channel().playbackManagers.empty();
    }, waitMs * 2);
    look();
    EXPECT_TRUE (chainDone) << "finished " << recorder.finished.size() << ", loaded " << channel().playbackManagers.size();

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE ("sample " + std::to_string (i));
        EXPECT_EQ (appearances[i], 1) << "each sample plays once: no wrap-around";
        EXPECT_TRUE (playingWhenSeen[i]);
        EXPECT_EQ (recorder.finishesOf (all[i]), 1);
    }
    // Each in turn: the next one comes when the one before it has finished.
    EXPECT_GE (appearedAtPoll[1], leftAtPoll[0]);
    // Equal poll numbers are allowed here, because one stop notice can remove a sample and start
    // its follower between two looks.
    EXPECT_GE (appearedAtPoll[2], leftAtPoll[1]);
    EXPECT_GE (appearedAtPoll[3], leftAtPoll[1]);
    ASSERT_GE (recorder.finished.size(), 2u);
    EXPECT_EQ (recorder.finished[0], first.get());
    EXPECT_EQ (recorder.finished[1], second.get());
    // Third has no successor on its board and elsewhere stops at its end, so neither adds a
    // change. The two samples started together count as one.
    EXPECT_EQ (stateChanges, 2) << "after the first (the second started) and the second (two started)";
    EXPECT_TRUE (channel().playbackManagers.empty());
}

//==============================================================================
// Another rate

TEST_F (SoundboardPlayback, FileAt44kHzPlaysWithItsTrueDurationAndPitch)
{
    auto sample = makeSample (files().wav44k);
    auto manager = channel().loadSample (sample);
    ASSERT_NE (manager, nullptr);
    // The file holds 6 * 44100 = 264600 frames. Counted at 48000 per second they would give 5.51
    // s, far outside the tolerance.
    EXPECT_NEAR (manager->getLength(), longSeconds, 0.003);

    const auto audibleBefore = pump->audibleBlocks();
    manager->addPlaybackPositionListener (&recorder);
    manager->play();
    ASSERT_TRUE (waitForPosition (*manager, 0.5));
    EXPECT_GT (pump->audibleBlocks(), audibleBefore);

    // Begins half a second into the tone, so the silence before play() is not part of what is
    // measured.
    pump->startCapture();
    ASSERT_TRUE (pumpUntil ([&] { return pump->captureDone(); }, waitMs));
    const auto& out = pump->captured();
    const double atTone = amplitudeAt (out, toneFrequency);
    // Frames passed on one for one would play 48000 / 44100 = 1.088 times too fast and raise the
    // tone by the same factor.
    const double atUncorrected = amplitudeAt (out, toneFrequency * rate / 44100.0);   // 479 Hz
    EXPECT_GT (atTone, 0.05) << "the output is not silent";
    // Compared with the tone itself and not with a fixed level, so the check does not depend on
    // the gain.
    EXPECT_LT (atUncorrected, 0.1 * atTone) << "the file's rate is corrected: 440 Hz stays 440 Hz";
}

//==============================================================================
// Files that do not load

TEST_F (SoundboardPlayback, SampleThatCannotBeOpenedLoadsNothingAndOpensNoSocket)
{
    // A listener the sample's http URL points at: nothing may connect to it.
    juce::StreamingSocket listener;
    // Port 0 lets the system pick a free one, which is read back for the URL.
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    const int port = listener.getBoundPort();
    ASSERT_GT (port, 0);

    const auto textFile = home.dir.getChildFile ("notes.wav");
    ASSERT_TRUE (textFile.replaceWithText ("these are not samples\n"));
    const auto m4aFile = home.dir.getChildFile ("clip.m4a");
    juce::MemoryBlock bytes (4096);
    // A fixed pattern, so the file has the same contents on every run.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 37 + 11);
    ASSERT_TRUE (m4aFile.replaceWithData (bytes.getData(), bytes.getSize()));

    struct Case { const char* name; juce::URL url; };
    const Case cases[] = {
        { "missing file", juce::URL (home.dir.getChildFile ("missing.wav")) },
        { "text named .wav", juce::URL (textFile) },
        { "m4a", juce::URL (m4aFile) },
        { "http URL", juce::URL ("http://127.0.0.1:" + juce::String (port) + "/tone.wav") },
        { "no file", juce::URL() },
    };

    // A sample playing meanwhile: a Back to Back sample that fails to load unloads nothing.
    auto bystander = makeSample (files().wav);
    auto bystanderManager = loadAndPlay (bystander);
    ASSERT_NE (bystanderManager, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto sample = std::make_shared<SoundSample> (c.name, c.url);
        // Back to Back makes the order of steps visible: a load that stopped the others before
        // opening its own file would silence the bystander.
        sample->playbackBehaviour = SoundSample::BackToBack;
        EXPECT_EQ (channel().loadSample (sample), nullptr);
        EXPECT_EQ (channel().getPlaybackManager (sample.get()), nullptr);
        EXPECT_EQ (channel().playbackManagers.size(), 1u);
        EXPECT_TRUE (bystanderManager->isPlaying());
    }
    EXPECT_EQ (channel().loadSample (nullptr), nullptr);

    // A connection attempt makes the listening socket readable even if nobody accepts it. The
    // result is 0 when the 300 ms pass without one, which also leaves time for an attempt made in
    // the background.
    EXPECT_EQ (listener.waitUntilReady (true, 300), 0) << "a connection reached the listener";
    EXPECT_TRUE (bystanderManager->isPlaying());
    EXPECT_TRUE (recorder.finished.empty());
}

//==============================================================================
// Lifetimes while samples play (the point of running these under AddressSanitizer too)

TEST_F (SoundboardPlayback, RecordDroppedByItsBoardWhilePlayingLivesUntilItLeavesTheTable)
{
    struct Case { const char* name; juce::File file; bool unload; };
    const Case cases[] = {
        { "unloaded", files().wav, true },
        { "ends by itself", files().shortWav, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both cases share the fixture's recorder, so the finishes of the one before must not
        // count here.
        recorder.finished.clear();
        // Watches the record without keeping it alive; key is its bare address, for table lookups
        // after the board has let go.
        std::weak_ptr<SoundSample> watch;
        const SoundSample* key = nullptr;
        {
            Soundboard board ("Dropping");
            board.samples.push_back (makeSample (c.file));
            watch = board.samples.front();
            key = board.samples.front().get();

            auto manager = loadAndPlay (board.samples.front());
            ASSERT_NE (manager, nullptr);
            // Early enough that the short sample still has about 0.25 s left when its board drops
            // it.
            ASSERT_TRUE (waitForPosition (*manager, 0.05));

            board.samples.clear();   // the button is deleted before the stop notice
            EXPECT_FALSE (watch.expired()) << "the manager co-holds its record";
            if (c.unload)
                manager->unload();
        }
        // The table holds the last reference to the manager, the manager the last to the record.
        ASSERT_TRUE (waitUntilOutOfTable (key));
        EXPECT_TRUE (watch.expired());
        EXPECT_EQ ((int) recorder.finished.size(), c.unload ? 0 : 1);
        EXPECT_TRUE (channel().playbackManagers.empty());
    }
}

TEST_F (SoundboardPlayback, BoardErasedFromTheModelWhilePlaying)
{
    auto& model = channel().getSoundboardProcessor (home.supportDir());
    std::weak_ptr<SoundSample> endingWatch, followerWatch, playingWatch;
    const SoundSample* endingKey = nullptr;
    const SoundSample* playingKey = nullptr;
    {
        Soundboard board ("Erased");
        // Sample 0 ends soon and would start its successor, sample 1 is that successor and is
        // never loaded, and sample 2 plays on throughout.
        board.samples = { makeSample (files().shortWav, { SoundSample::PlayNext }), makeSample (files().wav),
                          makeSample (files().flac) };
        endingWatch = board.samples[0];
        followerWatch = board.samples[1];
        playingWatch = board.samples[2];
        endingKey = board.samples[0].get();
        playingKey = board.samples[2].get();
        // The addresses and weak references are taken before this move, because the local board's
        // samples cannot be relied on after it. From here on the model's board is the owner of the
        // records.
        model.soundboards.push_back (std::move (board));

        // The locked references live only as long as the loop, so afterwards the board and the
        // managers alone hold the records.
        for (const auto& sample : { endingWatch.lock(), playingWatch.lock() })
        {
            auto manager = loadAndPlay (sample);
            ASSERT_NE (manager, nullptr);
            model.listenTo (manager);
        }
    }
    model.soundboards.clear();   // the panel deletes the board while two of its samples play
    // Only the board held this record, so it goes at once. The other two are still held by their
    // managers in the table.
    EXPECT_TRUE (followerWatch.expired());
    EXPECT_FALSE (endingWatch.expired());

    // The Play Next sample ends: its board is gone, so nothing follows it.
    ASSERT_TRUE (waitUntilOutOfTable (endingKey));
    EXPECT_EQ (recorder.finished.size(), 1u);
    EXPECT_EQ (channel().playbackManagers.size(), 1u);

    auto playing = channel().getPlaybackManager (playingKey);
    ASSERT_NE (playing, nullptr);
    EXPECT_TRUE (playing->isPlaying());
    playing->unload();
    // Released before the wait, so that the manager and its record go with the table entry and the
    // last check on playingWatch can hold.
    playing.reset();
    ASSERT_TRUE (waitUntilOutOfTable (playingKey));
    EXPECT_TRUE (endingWatch.expired());
    EXPECT_TRUE (playingWatch.expired());
    EXPECT_EQ (recorder.finished.size(), 1u);
}

TEST_F (SoundboardPlayback, EngineDestroyedWhileSamplesPlayLeavesAHeldManagerDetached)
{
    NoticeCounter notices;   // outlives the manager it listens to
    auto& model = channel().getSoundboardProcessor (home.supportDir());
    auto held = makeSample (files().wav, { SoundSample::PlayNext });
    auto follower = makeSample (files().flac);
    Soundboard board ("Closing");
    // Held has a successor, so a model that took the engine's shutdown for a natural end would try
    // to start it.
    board.samples = { held, follower, makeSample (files().ogg) };
    model.soundboards = { board };

    auto heldManager = loadAndPlay (held);
    ASSERT_NE (heldManager, nullptr);
    model.listenTo (heldManager);
    for (const auto& sample : { follower, board.samples[2] })
    {
        auto manager = loadAndPlay (sample);   // held by the table only
        ASSERT_NE (manager, nullptr);
        model.listenTo (manager);
    }
    ASSERT_TRUE (waitForPosition (*heldManager, 0.2));
    heldManager->transportSource.addChangeListener (&notices);

    stopPump();
    // From here on the reference model and channel() must not be used, as both belong to the
    // engine. The fixture's destructor later resets a pointer that is already empty.
    engine.reset();   // samples loaded and playing

    EXPECT_FALSE (heldManager->isPlaying());
    heldManager->play();
    EXPECT_FALSE (heldManager->isPlaying()) << "a detached manager plays nothing";
    // The exact values are left open; they only have to be real numbers, not NaN or infinity.
    EXPECT_TRUE (std::isfinite (heldManager->getPosition()));
    EXPECT_TRUE (std::isfinite (heldManager->getLength()));

    // Its stop notice reaches a manager that has no channel any more.
    const int before = notices.notices;
    // Unloading also has to work without a channel: there is no table left to leave, but the
    // transport still sends its notice.
    heldManager->unload();
    EXPECT_TRUE (pumpUntil ([&] { return notices.notices > before; }, waitMs));
    EXPECT_FALSE (heldManager->isPlaying());
    // The manager keeps its record after the engine has gone, and neither the shutdown nor the
    // unload was reported as a finish.
    EXPECT_EQ (heldManager->getSample(), held.get());
    EXPECT_TRUE (recorder.finished.empty());

    heldManager->transportSource.removeChangeListener (&notices);
    heldManager.reset();
}

TEST_F (SoundboardPlayback, ModelAskedForAgainIsTheSameAndKeepsThePlayingRecords)
{
    // Kept to compare addresses: a later request must give this same object.
    SoundboardProcessor* firstModel = nullptr;
    std::vector<const SoundSample*> keys;
    {
        // The first panel: fills the model, writes it, starts both samples.
        auto& model = channel().getSoundboardProcessor (home.supportDir());
        firstModel = &model;
        Soundboard board ("Kept");
        board.samples = { makeSample (files().wav), makeSample (files().flac) };
        model.soundboards = { board };
        model.selectedSoundboardIndex = 0;
        model.writeSoundboardsToFile (model.soundboardsFile);
        for (const auto& sample : board.samples)
        {
            keys.push_back (sample.get());
            auto manager = loadAndPlay (sample);
            ASSERT_NE (manager, nullptr);
            model.listenTo (manager);
        }
    }
    // The panel is gone. Another instance writes a different file meanwhile.
    {
        // Uses the same support folder but no channel, so it can replace the saved boards without
        // touching anything that plays.
        SoundboardProcessor otherInstance (nullptr, home.supportDir());
        otherInstance.soundboards = { Soundboard ("Elsewhere") };
        otherInstance.writeSoundboardsToFile (otherInstance.soundboardsFile);
    }
    ASSERT_TRUE (pumpUntil ([&] {
        auto m = channel().getPlaybackManager (keys.back());
        return m != nullptr && m->getPosition() >= 0.2;
    }, waitMs));

    // A new panel: the same model, its records still the ones that play.
    auto& again = channel().getSoundboardProcessor (home.supportDir());
    EXPECT_EQ (&again, firstModel);
    ASSERT_EQ (again.soundboards.size(), 1u);
    // The name tells memory from disk: the file already says Elsewhere, so Kept shows that it was
    // not read again while samples were loaded.
    EXPECT_EQ (again.soundboards[0].name, "Kept");
    ASSERT_EQ (again.soundboards[0].samples.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        SCOPED_TRACE (i);
        // Compared by address, because the table finds managers that way. A record read again from
        // disk would be a new object, and its button would find no playing sample.
        EXPECT_EQ (again.soundboards[0].samples[i].get(), keys[i]);
        auto manager = channel().getPlaybackManager (again.soundboards[0].samples[i].get());
        ASSERT_NE (manager, nullptr);
        EXPECT_TRUE (manager->isPlaying());
    }

    // Once nothing is loaded, asking again reads the other instance's file.
    channel().unloadAll();
    // Unloaded samples stay in the table until their stop notices arrive, and the model counts as
    // free to read again only after that.
    ASSERT_TRUE (pumpUntil ([&] { return channel().playbackManagers.empty(); }, waitMs));
    auto& afterwards = channel().getSoundboardProcessor (home.supportDir());
    // The same object is refilled, not replaced, so a reference taken earlier stays valid.
    EXPECT_EQ (&afterwards, firstModel);
    ASSERT_EQ (afterwards.soundboards.size(), 1u);
    EXPECT_EQ (afterwards.soundboards[0].name, "Elsewhere");
    EXPECT_TRUE (recorder.finished.empty());
}

TEST_F (SoundboardPlayback, ModelDestroyedBeforeItsSampleEndsHearsNothingAfterwards)
{
    auto ending = makeSample (files().shortWav, { SoundSample::PlayNext });
    auto successor = makeSample (files().shortWav);

    // Owned by the test and not by the channel, so it can be destroyed while the engine and the
    // sample go on.
    auto separate = std::make_unique<SoundboardProcessor> (&channel(), home.dir.getChildFile ("separate"));
    Soundboard board ("Separate");
    board.samples = { ending, successor };
    separate->soundboards = { board };

    auto manager = channel().loadSample (ending);
    ASSERT_NE (manager, nullptr);
    separate->listenTo (manager);
    manager->addPlaybackPositionListener (&recorder);
    manager->play();
    // The manager still has the model among its listeners at this point, so the model has to take
    // itself off the list as it goes. Otherwise the sample's end would call a deleted object.
    separate.reset();
    EXPECT_TRUE (manager->isPlaying()) << "the model went before the sample's end";
    manager.reset();

    ASSERT_TRUE (waitUntilOutOfTable (ending.get()));
    EXPECT_EQ (recorder.finishesOf (ending.get()), 1) << "it ended by itself";
    // Checked after the ending sample has left the table, when a model that was still listening
    // would have loaded the successor.
    EXPECT_EQ (channel().getPlaybackManager (successor.get()), nullptr) << "no model started its successor";
    EXPECT_TRUE (channel().playbackManagers.empty());
}

} // namespace
