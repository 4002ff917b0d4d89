// Tests of rebuilding an engine's input rows from a plan: the rows' order, channels and mutes,
// the levels kept by name, the board and mic builders, the tuning's effects, the parameters
// set, and the new layout reaching a connected peer.
#include "QvnDefaultSetup.h"
#include "SetupTestSupport.h"

#include "../engine/EngineNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using S = QvnDefaultSetup;
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;

// One expected input row, compared field by field in expectRows. The level is not part of it,
// because levels are checked apart from the layout, through levelOf.
struct Row
{
    juce::String name;
    int start, count;
    bool muted;
};

// Builds one line of text for the whole row list, used as the message of failing checks. Start and
// count begin at -1, so a value the engine did not write stands out from a real channel number.
std::string describe (P& e)
{
    std::string out;
    for (int i = 0; i < e.getInputGroupCount(); ++i)
    {
        int start = -1, count = -1;
        e.getInputGroupChannelStartAndCount (i, start, count);
        out += "[" + e.getInputGroupName (i).toStdString() + " " + std::to_string (start) + "/" + std::to_string (count)
             + (e.getInputGroupMuted (i) ? " muted" : "") + " level " + std::to_string (e.getInputGroupGain (i)) + "] ";
    }
    return out;
}

// Compares the engine's rows with the expected ones in order. The count is asserted first because
// the loop indexes both lists by the same number. A failed ASSERT leaves only this helper, so the
// calling test goes on with its next statement.
void expectRows (P& e, const std::vector<Row>& rows)
{
    ASSERT_EQ (e.getInputGroupCount(), (int) rows.size()) << describe (e);
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        SCOPED_TRACE ("row " + std::to_string (i) + ": " + describe (e));
        int start = -1, count = -1;
        ASSERT_TRUE (e.getInputGroupChannelStartAndCount (i, start, count));
        EXPECT_EQ (e.getInputGroupName (i), rows[(size_t) i].name);
        EXPECT_EQ (start, rows[(size_t) i].start);
        EXPECT_EQ (count, rows[(size_t) i].count);
        EXPECT_EQ (e.getInputGroupMuted (i), rows[(size_t) i].muted);
    }
}

// Returns the first row with exactly this name, or -1. The comparison minds case and spaces,
// unlike the name matching of the code under test, so callers must pass the name as the row shows
// it, such as "KEYS" or "Board".
int findRow (P& e, const juce::String& name)
{
    for (int i = 0; i < e.getInputGroupCount(); ++i)
        if (e.getInputGroupName (i) == name)
            return i;
    return -1;
}

// Gives -1 for a name that is not among the rows. None of the tests expects that level, so an
// absent row fails the caller's comparison instead of being read at a bad index.
float levelOf (P& e, const juce::String& name)
{
    const int i = findRow (e, name);
    return i >= 0 ? e.getInputGroupGain (i) : -1.0f;
}

// Stops before setting anything if the row is not there. As in expectRows, the ASSERT ends the
// helper and marks the test failed, but does not end the test.
void setLevel (P& e, const juce::String& name, float level)
{
    const int i = findRow (e, name);
    ASSERT_GE (i, 0) << name;
    e.setInputGroupGain (i, level);
}

// Reads the parameter on JUCE's 0 to 1 scale. The id must exist, since getParameter gives null for
// an unknown one and the result is used at once.
float normalisedOf (P& e, const juce::String& id) { return e.getValueTreeState().getParameter (id)->getValue(); }

TeskAudio::CompressorParams compressorOf (P& e, int row)
{
    TeskAudio::CompressorParams c;
    e.getInputGroupCompressorParams (row, c);
    return c;
}

TeskAudio::ParametricEqParams eqOf (P& e, int row)
{
    TeskAudio::ParametricEqParams q;
    e.getInputGroupEqParams (row, q);
    return q;
}

/** A row's compressor, equaliser and reverb send as a fresh row has them. */
struct FreshRow
{
    // Takes the defaults from the engine itself, by inserting a temporary row, resetting it and
    // reading it back. The checks then compare with what this engine gives a fresh row, not with
    // default-constructed structs.
    explicit FreshRow (P& e)
    {
        e.insertInputChannelGroup (0, 0, 1);
        e.resetInputGroupToDefaults (0);
        compressor = compressorOf (e, 0);
        eq = eqOf (e, 0);
        reverbSend = e.getInputGroupReverbSend (0);
        // Leaves the engine without rows, so this must run before a test sets up rows it wants to
        // keep.
        e.setInputGroupCount (0);
    }
    TeskAudio::CompressorParams compressor;
    TeskAudio::ParametricEqParams eq;
    float reverbSend = 0.0f;
};

// Checks a sample of the effects against a fresh row. The sample takes in the fields that
// dirtyRows changes (both enabled flags, the threshold, the second band's gain and the send), so a
// setting carried over from an old row shows up here.
void expectNoEffects (P& e, int row, const FreshRow& fresh)
{
    SCOPED_TRACE ("no effects on row " + std::to_string (row));
    EXPECT_EQ (compressorOf (e, row).enabled.load(), fresh.compressor.enabled.load());
    EXPECT_FLOAT_EQ (compressorOf (e, row).thresholdDb, fresh.compressor.thresholdDb);
    EXPECT_EQ (eqOf (e, row).enabled.load(), fresh.eq.enabled.load());
    EXPECT_FLOAT_EQ (eqOf (e, row).para2Gain, fresh.eq.para2Gain);
    EXPECT_FLOAT_EQ (e.getInputGroupReverbSend (row), fresh.reverbSend);
}

// Attack, release and automatic makeup are the same for all tunings tested, so only the other
// three numbers are passed. The makeup is half of what the compressor takes off a 0 dB signal: at
// -16 dB and 2:1 that is (16 - 16/2) / 2 = 4 dB, at -20 dB and 4:1 it is (20 - 20/4) / 2 = 7.5 dB.
// Being calculated, it is compared with a tolerance.
void expectCompressor (P& e, int row, float threshold, float ratio, float makeup)
{
    SCOPED_TRACE ("compressor of row " + std::to_string (row));
    const auto c = compressorOf (e, row);
    EXPECT_TRUE (c.enabled);
    EXPECT_FLOAT_EQ (c.thresholdDb, threshold);
    EXPECT_FLOAT_EQ (c.ratio, ratio);
    EXPECT_FLOAT_EQ (c.attackMs, 10.0f);
    EXPECT_FLOAT_EQ (c.releaseMs, 80.0f);
    EXPECT_NEAR (c.makeupGainDb, makeup, 1.0e-4f);
    EXPECT_TRUE (c.automakeupGain);
}

/** Gives every slot settings a rebuilt row must not keep. */
void dirtyRows (P& e, int count)
{
    e.setInputGroupCount (count);
    for (int i = 0; i < count; ++i)
    {
        e.setInputGroupName (i, "old " + juce::String (i));
        // Channels 5 and 6 are used by none of the layouts expected after dirtyRows, so a row that
        // kept its old channels fails the comparison.
        e.setInputGroupChannelStartAndCount (i, 5, 2);
        e.setInputGroupSoloed (i, true);
        // Rows 0, 2 and 4 are muted and the odd ones are not, so old mutes cannot pass for the
        // pattern a rebuild should give.
        e.setInputGroupMuted (i, i % 2 == 0);
        TeskAudio::ParametricEqParams q;
        q.enabled = true;
        q.para2Gain = -9.0f;
        e.setInputGroupEqParams (i, q);
        TeskAudio::CompressorParams c;
        c.enabled = true;
        c.thresholdDb = -33.0f;
        e.setInputGroupCompressorParams (i, c);
        e.setInputGroupReverbSend (i, 0.9f);
        // One channel from output 1 differs from the destination the builders set, which starts at
        // output 0.
        e.setInputGroupMonitorDestStartAndCount (i, 1, 1);
    }
}

class QvnDefaultSetupApply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tuning is shared by all users of QvnDefaultSetup and several tests replace it, so
        // each test here starts by putting the built-in one in place.
        S::tuning() = S::builtInTuning();
        engine = makeEngine (Deliverable::application, home.supportDir());
        // Has to follow makeEngine, because it borrows the new engine to read the defaults and
        // hands it back with no rows.
        fresh = std::make_unique<FreshRow> (*engine);
    }

    // Members are destroyed in reverse order, so the engine goes before the home directory it was
    // given. Keep home and keepTuning declared ahead of engine.
    TempHome home;
    KeepTuning keepTuning;
    std::unique_ptr<P> engine;
    std::unique_ptr<FreshRow> fresh;
};
} // namespace

TEST_F (QvnDefaultSetupApply, GroupsFollowThePlanInOrderWithTheirChannelsAndMutes)
{
    struct Case
    {
        const char* name;
        S::Plan plan;
        juce::StringArray rows;
        bool on;
        std::vector<Row> expected;
    };
    // The plan's numbers are the first channels of the mic, the instrument and the track, with -1
    // for one that is not there. When on, the vocals and the first instrument row are open and
    // later instruments are muted; when off, every row is muted. The track is muted either way.
    // Instrument rows fall back to the mic's channel, so plan (0, -1, -1) puts Bass on channel 0;
    // with neither channel they are left out.
    const Case cases[] = {
        { "interface, on", plan (0, 1, 2), { "Bass", "Keys" }, true,
          { { "Vocals", 0, 1, false }, { "Bass", 1, 1, false }, { "Keys", 1, 1, true }, { "Track", 2, 2, true } } },
        { "interface, off", plan (0, 1, 2), { "Bass", "Keys" }, false,
          { { "Vocals", 0, 1, true }, { "Bass", 1, 1, true }, { "Keys", 1, 1, true }, { "Track", 2, 2, true } } },
        { "no instrument channel: the rows share the mic's", plan (0, -1, -1), { "Bass", "Keys" }, true,
          { { "Vocals", 0, 1, false }, { "Bass", 0, 1, false }, { "Keys", 0, 1, true } } },
        { "no mic", plan (-1, 3, -1), { "Drums", "Keys", "Horns" }, true,
          { { "Drums", 3, 1, false }, { "Keys", 3, 1, true }, { "Horns", 3, 1, true } } },
        { "no mic and no instrument: only the track", plan (-1, -1, 4), { "Bass", "Keys" }, true, { { "Track", 4, 2, true } } },
        { "nothing at all", plan (-1, -1, -1), { "Bass" }, true, {} },
        { "no row names", plan (0, 1, 2), {}, true, { { "Vocals", 0, 1, false }, { "Track", 2, 2, true } } },
        { "just vocals, off", plan (1, -1, -1), {}, false, { { "Vocals", 1, 1, true } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Six old rows are more than any case expects, so the rebuild has to remove rows as well
        // as overwrite them.
        dirtyRows (*engine, 6);
        // Both parameters are moved away from the values checked after the build, 0 for dry and 1
        // for the send channels, so the checks pass only if the builder writes them.
        setParam (*engine, P::paramDry, 1.0f);
        setParam (*engine, P::paramSendChannels, 2.0f);

        S::applyGroups (*engine, c.plan, c.rows, c.on);

        expectRows (*engine, c.expected);
        for (int i = 0; i < engine->getInputGroupCount(); ++i)
        {
            SCOPED_TRACE (i);
            int start = -1, count = -1;
            engine->getInputGroupMonitorDestStartAndCount (i, start, count);
            EXPECT_EQ (start, 0);
            EXPECT_EQ (count, 2);
            EXPECT_FALSE (engine->getInputGroupSoloed (i)) << "a rebuilt row keeps nothing of the old one";
        }
        // Checked in the parameter tree and again through the test access's mirror, so that a
        // change reaching just one of the two is caught.
        EXPECT_EQ (normalisedOf (*engine, P::paramDry), 0.0f);
        EXPECT_EQ (TA::mirror (*engine, P::paramDry), 0.0);
        EXPECT_EQ (paramValue (*engine, P::paramSendChannels), 1.0f);
        EXPECT_EQ (engine->getSendChannelsMode(), 1);
    }
}

// Seventy names with the vocals and the track would make 72 rows. Vocals takes row 0, so row n
// holds "Row n-1" and the last one, 62, holds "Row 61". The track comes last in the order and no
// longer fits.
TEST_F (QvnDefaultSetupApply, TheRowCountStopsAt63)
{
    juce::StringArray many;
    for (int i = 0; i < 70; ++i)
        many.add ("Row " + juce::String (i));
    S::applyGroups (*engine, plan (0, 1, 2), many, true);
    EXPECT_EQ (engine->getInputGroupCount(), 63);
    EXPECT_EQ (engine->getInputGroupName (0), "Vocals");
    EXPECT_EQ (engine->getInputGroupName (62), "Row 61");
}

TEST_F (QvnDefaultSetupApply, MonitoringGoesToTheFirstOutputOrPair)
{
    // With two outputs the first pair, even for rows whose inputs lie beyond it.
    S::applyGroups (*engine, plan (3, 5, 6), { "Bass" }, true);
    ASSERT_EQ (engine->getInputGroupCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        int start = -1, count = -1;
        engine->getInputGroupMonitorDestStartAndCount (i, start, count);
        EXPECT_EQ (start, 0) << i;
        EXPECT_EQ (count, 2) << i;
    }

    // With one output, that output alone.
    auto layout = engine->getBusesLayout();
    // Changes the first output bus in a copy of the current layout and leaves the other buses as
    // they are. The assertion on the total below confirms that this really leaves a single output
    // channel.
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (engine->setBusesLayout (layout));
    ASSERT_EQ (engine->getTotalNumOutputChannels(), 1);
    // The three builders run in turn on the same mono engine, each replacing the rows of the one
    // before.
    for (const auto& build : std::vector<std::function<void()>> {
             [&] { S::applyGroups (*engine, plan (0, 1, 2), { "Bass" }, true); },
             [&] { S::applyBoard (*engine, 2); },
             [&] { S::applyMic (*engine, {}); } })
    {
        build();
        // Without this the loop below would pass on an engine that has no rows.
        ASSERT_GT (engine->getInputGroupCount(), 0);
        for (int i = 0; i < engine->getInputGroupCount(); ++i)
        {
            int start = -1, count = -1;
            engine->getInputGroupMonitorDestStartAndCount (i, start, count);
            EXPECT_EQ (start, 0) << describe (*engine);
            EXPECT_EQ (count, 1) << describe (*engine);
        }
    }
}

TEST_F (QvnDefaultSetupApply, LevelsAreKeptByNameAcrossRebuilds)
{
    // Starts with the full list of row names so that Bass, Keys and Drums all exist; setLevel
    // fails on a name that is not there.
    S::applyGroups (*engine, plan (0, 1, 2), S::rowOrderList(), false);
    setLevel (*engine, "Vocals", 0.5f);
    setLevel (*engine, "Bass", 1.8f);
    setLevel (*engine, "Keys", 0.25f);
    setLevel (*engine, "Drums", 1.4f);

    // Levels come from the rows standing just before a rebuild. Bass and Keys are in both lists
    // and keep theirs, while Track was not changed and stays at 1.
    S::applyGroups (*engine, plan (0, 1, 2), { "Bass", "Keys" }, true);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Vocals"), 0.5f);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Bass"), 1.8f);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Keys"), 0.25f);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Track"), 1.0f);

    // Drums was taken away by the rebuild above: it comes back new.
    S::applyGroups (*engine, plan (0, 1, 2), { "Drums" }, true);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Drums"), 1.0f);
    // Bass had 1.8 earlier, but the Drums rebuild dropped its row and the level with it, so it
    // returns at 1. Vocals was in each of these rebuilds and still has 0.5.
    S::applyGroups (*engine, plan (0, 1, 2), { "Bass" }, true);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Bass"), 1.0f);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Vocals"), 0.5f);

    // The mic builder keeps the vocal level too, the board is a new row.
    S::applyMic (*engine, {});
    EXPECT_FLOAT_EQ (levelOf (*engine, "Vocals"), 0.5f);
    S::applyBoard (*engine, 2);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Board"), 1.0f);
}

TEST_F (QvnDefaultSetupApply, RowLevelsMatchNamesTrimmedIgnoringCaseTheFirstWinning)
{
    engine->setInputGroupCount (5);
    // "  BASS " is stored under "bass", the second "keys" loses to the first, and the row with an
    // empty name gets no entry. Five rows therefore give three levels, and neither 0.9 nor 2.0
    // appears in the map.
    const char* names[] = { "  BASS ", "Keys", "keys", "", "Track" };
    const float levels[] = { 1.3f, 0.4f, 0.9f, 2.0f, 0.6f };
    for (int i = 0; i < 5; ++i)
    {
        engine->setInputGroupName (i, names[i]);
        engine->setInputGroupGain (i, levels[i]);
    }
    const auto map = S::rowLevels (*engine);
    const S::LevelMap expected { { "bass", 1.3f }, { "keys", 0.4f }, { "track", 0.6f } };
    EXPECT_EQ (map, expected);

    // With no mic there is no Vocals row, so the rows are Bass, KEYS and Track. KEYS takes the 0.4
    // stored under "keys", though the new row shows its name in capitals.
    S::applyGroups (*engine, plan (-1, 0, 1), { "Bass", "KEYS" }, true);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Bass"), 1.3f);
    EXPECT_FLOAT_EQ (levelOf (*engine, "KEYS"), 0.4f);
    EXPECT_FLOAT_EQ (levelOf (*engine, "Track"), 0.6f);

    // keepLevel leaves a name it does not know, and an index beyond the rows, alone.
    engine->setInputGroupGain (0, 0.8f);
    S::keepLevel (*engine, 0, expected, "Drums");
    EXPECT_FLOAT_EQ (engine->getInputGroupGain (0), 0.8f);
    // The name passed in is trimmed and lowered before the lookup, so " TRACK" finds 0.6. The name
    // of row 0 itself plays no part: that row is Bass.
    S::keepLevel (*engine, 0, expected, " TRACK");
    EXPECT_FLOAT_EQ (engine->getInputGroupGain (0), 0.6f);
    S::keepLevel (*engine, 64, expected, "bass");   // no slot: nothing happens
}

TEST_F (QvnDefaultSetupApply, ABoardIsOneRowOfAtMostTwoChannels)
{
    struct Case { int inputs; int channels; };
    // The number of inputs is held between 1 and 2: 0 and -3 give one channel, 8 gives two.
    for (const auto c : { Case { 2, 2 }, Case { 1, 1 }, Case { 0, 1 }, Case { -3, 1 }, Case { 8, 2 } })
    {
        SCOPED_TRACE (c.inputs);
        dirtyRows (*engine, 3);
        setParam (*engine, P::paramDry, 1.0f);
        // 0 is not a result for any case here, so the 1 or 2 found afterwards must have been
        // written by the builder.
        setParam (*engine, P::paramSendChannels, 0.0f);
        // The first call makes a row named Board whose level can be set. The second call then has
        // an old Board to take the level from, and must keep 0.7.
        S::applyBoard (*engine, c.inputs);
        setLevel (*engine, "Board", 0.7f);
        S::applyBoard (*engine, c.inputs);

        expectRows (*engine, { { "Board", 0, c.channels, false } });
        EXPECT_FLOAT_EQ (engine->getInputGroupGain (0), 0.7f);
        // The send channels follow the width of the board, so a stereo board is sent in stereo.
        // The interface and mic builders set 1 instead.
        EXPECT_EQ (paramValue (*engine, P::paramSendChannels), (float) c.channels);
        EXPECT_EQ (engine->getSendChannelsMode(), c.channels);
        EXPECT_EQ (normalisedOf (*engine, P::paramDry), 0.0f);
        EXPECT_FALSE (engine->getInputGroupSoloed (0));
        expectNoEffects (*engine, 0, *fresh);
        engine->setInputGroupCount (0);   // the next case's board is new
    }
}

TEST_F (QvnDefaultSetupApply, AMicIsOneRowWithTheVocalOrTheInstrumentSettings)
{
    dirtyRows (*engine, 4);
    setParam (*engine, P::paramSendChannels, 2.0f);
    setParam (*engine, P::paramDry, 1.0f);
    // An empty name list means a singer's mic: the row is called Vocals and gets the vocal
    // settings.
    S::applyMic (*engine, {});
    expectRows (*engine, { { "Vocals", 0, 1, false } });
    expectCompressor (*engine, 0, -16.0f, 2.0f, 4.0f);
    EXPECT_TRUE (eqOf (*engine, 0).enabled);
    EXPECT_EQ (paramValue (*engine, P::paramSendChannels), 1.0f);
    EXPECT_EQ (normalisedOf (*engine, P::paramDry), 0.0f);

    // Only the first name counts, so Bass gets no row. The built-in tuning has nothing for Drums,
    // and the Vocals row before it has another name, so effects and level are those of a new row.
    S::applyMic (*engine, { "Drums", "Bass" });
    expectRows (*engine, { { "Drums", 0, 1, false } });
    EXPECT_FLOAT_EQ (engine->getInputGroupGain (0), 1.0f);
    expectNoEffects (*engine, 0, *fresh);

    // A single name that the tuning knows gets that instrument's compressor instead of the vocal
    // one.
    S::applyMic (*engine, { "Upright bass" });
    expectRows (*engine, { { "Upright bass", 0, 1, false } });
    expectCompressor (*engine, 0, -20.0f, 4.0f, 7.5f);
}

TEST_F (QvnDefaultSetupApply, OneRowReplacesAllWithoutTouchingTheSendChannels)
{
    S::applyGroups (*engine, plan (0, 1, 2), { "Bass" }, false);
    setLevel (*engine, "Bass", 1.5f);
    // Set after applyGroups, which writes 1 to this parameter itself. The 2 must then survive
    // addOneRow, while dry is reset as in the other builders.
    setParam (*engine, P::paramSendChannels, 2.0f);
    setParam (*engine, P::paramDry, 1.0f);
    // The row keeps the name as given, space included, while its level is looked up by the trimmed
    // name and so comes from Bass. The old rows were all muted, the new one is not.
    S::addOneRow (*engine, 2, " bass");
    expectRows (*engine, { { " bass", 0, 2, false } });
    EXPECT_FLOAT_EQ (engine->getInputGroupGain (0), 1.5f);
    EXPECT_EQ (paramValue (*engine, P::paramSendChannels), 2.0f);
    EXPECT_EQ (normalisedOf (*engine, P::paramDry), 0.0f);
    expectNoEffects (*engine, 0, *fresh);   // the effects are the callers' business
}

TEST_F (QvnDefaultSetupApply, TheBuiltInTuningsEffects)
{
    // Starts away from the tuning's 0.3, so the later check shows that the builder wrote it.
    setParam (*engine, P::paramInputReverbSize, 0.8f);
    // Five names between Vocals and Track make seven rows: the two basses are rows 1 and 2, Keys,
    // Lead guitar and Drums are rows 3 to 5, and the track is row 6.
    S::applyGroups (*engine, plan (0, 1, 2), { "Bass", "upright BASS ", "Keys", "Lead guitar", "Drums" }, true);
    ASSERT_EQ (engine->getInputGroupCount(), 7) << describe (*engine);

    // Vocals: -16 dB 2:1 with 4 dB makeup, the second band at +3 dB, 3000 Hz, Q 1.2, a -11 dB send.
    expectCompressor (*engine, 0, -16.0f, 2.0f, 4.0f);
    const auto q = eqOf (*engine, 0);
    EXPECT_TRUE (q.enabled);
    EXPECT_FLOAT_EQ (q.lowShelfGain, 0.0f);
    EXPECT_FLOAT_EQ (q.lowShelfFreq, 60.0f);
    EXPECT_FLOAT_EQ (q.para1Gain, 0.0f);
    EXPECT_FLOAT_EQ (q.para1Freq, 90.0f);
    EXPECT_FLOAT_EQ (q.para1Q, 1.5f);
    EXPECT_FLOAT_EQ (q.para2Gain, 3.0f);
    EXPECT_FLOAT_EQ (q.para2Freq, 3000.0f);
    EXPECT_FLOAT_EQ (q.para2Q, 1.2f);
    EXPECT_FLOAT_EQ (q.highShelfGain, 0.0f);
    EXPECT_FLOAT_EQ (q.highShelfFreq, 10000.0f);
    // The send is stored as a linear gain: -11 dB is 10^(-11/20), about 0.28184.
    EXPECT_NEAR (engine->getInputGroupReverbSend (0), 0.28184f, 1.0e-4f);
    EXPECT_FLOAT_EQ (paramValue (*engine, P::paramInputReverbSize), 0.3f);
    EXPECT_NEAR (TA::mirror (*engine, P::paramInputReverbSize), 0.3, 1.0e-6);

    // The audio thread is told: the row's changed flags are up.
    EXPECT_TRUE (TA::inputGroup (*engine, 0).compressorParamsChanged.load());
    EXPECT_TRUE (TA::inputGroup (*engine, 0).eqParamsChanged.load());

    // Bass and Upright bass (any case, any spaces): -20 dB 4:1, 7.5 dB makeup, nothing else.
    for (int row : { 1, 2 })
    {
        expectCompressor (*engine, row, -20.0f, 4.0f, 7.5f);
        EXPECT_EQ (eqOf (*engine, row).enabled.load(), fresh->eq.enabled.load());
        EXPECT_FLOAT_EQ (engine->getInputGroupReverbSend (row), fresh->reverbSend);
    }
    for (int row : { 3, 4, 5, 6 })
        expectNoEffects (*engine, row, *fresh);
}

TEST_F (QvnDefaultSetupApply, EffectsFollowTheTuningAndLeaveWhatIsOff)
{
    struct Case
    {
        const char* name;
        std::function<void (S::RowTuning&)> tune;
        float threshold, ratio, makeup;   // ratio 0: the compressor is left alone
        float reverbSend;                 // -1: the send is left alone
    };
    // A ratio is held between 1 and 120. For 200 the makeup is worked out from the held value, (30
    // - 30/120) / 2 = 14.875 dB, and for 0.5 it is 0, since 1:1 takes nothing off. If the numbers
    // are not marked as given, the -40 and 9 are ignored for -16 dB and 2:1. A send of -60 dB is a
    // gain of 0.001, and from -100 dB down it is 0.
    const Case cases[] = {
        { "numbers given", [] (S::RowTuning& r) { r.compressor = r.compNumbersGiven = true; r.compThresholdDb = -20.0f; r.compRatio = 4.0f; },
          -20.0f, 4.0f, 7.5f, -1.0f },
        { "numbers not given", [] (S::RowTuning& r) { r.compressor = true; r.compThresholdDb = -40.0f; r.compRatio = 9.0f; },
          -16.0f, 2.0f, 4.0f, -1.0f },
        { "ratio above 120", [] (S::RowTuning& r) { r.compressor = r.compNumbersGiven = true; r.compThresholdDb = -30.0f; r.compRatio = 200.0f; },
          -30.0f, 120.0f, (30.0f - 30.0f / 120.0f) / 2.0f, -1.0f },
        { "ratio below 1", [] (S::RowTuning& r) { r.compressor = r.compNumbersGiven = true; r.compThresholdDb = -30.0f; r.compRatio = 0.5f; },
          -30.0f, 1.0f, 0.0f, -1.0f },
        { "send -60 dB", [] (S::RowTuning& r) { r.reverb = true; r.reverbSendDb = -60.0f; }, 0, 0, 0, 0.001f },
        { "send 0 dB", [] (S::RowTuning& r) { r.reverb = true; r.reverbSendDb = 0.0f; }, 0, 0, 0, 1.0f },
        { "send -100 dB", [] (S::RowTuning& r) { r.reverb = true; r.reverbSendDb = -100.0f; }, 0, 0, 0, 0.0f },
        { "send -150 dB", [] (S::RowTuning& r) { r.reverb = true; r.reverbSendDb = -150.0f; }, 0, 0, 0, 0.0f },
        { "send off", [] (S::RowTuning& r) { r.reverb = false; r.reverbSendDb = 0.0f; }, 0, 0, 0, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto row = S::rowTuningBase();
        c.tune (row);
        auto t = S::builtInTuning();
        // The same settings go to the vocals and to "drums", so one case tests both vocalEffects
        // and instrumentEffects. Names in the tuning's map are lower case, and " DRUMS" must still
        // find this one.
        t.vocals = row;
        t.rows.clear();
        t.rows["drums"] = row;
        S::tuning() = t;

        // This already applies the tuning once. The loop below overwrites the result, so what is
        // checked later comes from the two direct effect calls.
        S::applyGroups (*engine, plan (0, 1, -1), { "Drums" }, true);
        ASSERT_EQ (engine->getInputGroupCount(), 2);
        // Then set to something of the player's: a setting that is off must leave it.
        for (int i : { 0, 1 })
        {
            TeskAudio::CompressorParams player;
            player.enabled = true;
            player.thresholdDb = -5.0f;
            player.ratio = 3.0f;
            engine->setInputGroupCompressorParams (i, player);
            TeskAudio::ParametricEqParams eq;
            eq.enabled = true;
            eq.para2Gain = -7.0f;
            engine->setInputGroupEqParams (i, eq);
            engine->setInputGroupReverbSend (i, 0.5f);
        }
        S::vocalEffects (*engine, 0);
        S::instrumentEffects (*engine, 1, " DRUMS");

        for (int i : { 0, 1 })
        {
            SCOPED_TRACE (i);
            if (c.ratio > 0.0f)
                expectCompressor (*engine, i, c.threshold, c.ratio, c.makeup);
            else
                EXPECT_FLOAT_EQ (compressorOf (*engine, i).thresholdDb, -5.0f);
            // None of the cases switches the equaliser on, so the player's -7 dB must remain in
            // all of them.
            EXPECT_FLOAT_EQ (eqOf (*engine, i).para2Gain, -7.0f);
            // The tolerance of 1e-6 matters for -100 dB: plain conversion would give 0.00001,
            // which is too far from the expected 0 to pass.
            if (c.reverbSend < 0.0f)
                EXPECT_FLOAT_EQ (engine->getInputGroupReverbSend (i), 0.5f);
            else
                EXPECT_NEAR (engine->getInputGroupReverbSend (i), c.reverbSend, 1.0e-6f);
        }
    }

    // Only the vocal settings set the input reverb size; an index beyond the slots is ignored.
    auto t = S::builtInTuning();
    t.reverbSize = 0.65f;
    S::tuning() = t;
    setParam (*engine, P::paramInputReverbSize, 0.1f);
    S::instrumentEffects (*engine, 1, "Bass");
    EXPECT_FLOAT_EQ (paramValue (*engine, P::paramInputReverbSize), 0.1f);
    // There is no row 64 to change, yet the reverb size still moves from 0.1 to 0.65, because it
    // belongs to the whole input side and not to a row.
    S::vocalEffects (*engine, 64);
    EXPECT_FLOAT_EQ (paramValue (*engine, P::paramInputReverbSize), 0.65f);
    S::instrumentEffects (*engine, 64, "Bass");
}

TEST_F (QvnDefaultSetupApply, SendFilePlaybackIsLeftOrSwitchedAsTheTuningSays)
{
    const std::pair<const char*, std::function<void()>> builders[] = {
        { "groups", [&] { S::applyGroups (*engine, plan (0, 1, 2), { "Bass" }, true); } },
        { "board", [&] { S::applyBoard (*engine, 2); } },
        { "mic", [&] { S::applyMic (*engine, {}); } },
        { "one row", [&] { S::addOneRow (*engine, 1, "Row"); } },
        { "send file alone", [&] { S::applySendFile (*engine); } },
    };
    for (const auto& [name, build] : builders)
        for (int tuned : { -1, 1, 0 })
            for (bool before : { false, true })
            {
                SCOPED_TRACE (std::string (name) + ", tuning " + std::to_string (tuned) + ", before " + std::to_string (before));
                auto t = S::builtInTuning();
                t.sendFileToAll = tuned;
                S::tuning() = t;
                setParam (*engine, P::paramSendFileAudio, before ? 1.0f : 0.0f);
                build();
                const bool expected = tuned == -1 ? before : tuned == 1;
                EXPECT_EQ (paramValue (*engine, P::paramSendFileAudio), expected ? 1.0f : 0.0f);
                EXPECT_EQ (TA::mirror (*engine, P::paramSendFileAudio), expected ? 1.0 : 0.0);
            }
}

TEST (QvnDefaultSetupApplyPeer, AConnectedPeerGetsTheNewLayout)
{
    KeepTuning keepTuning;
    S::tuning() = S::builtInTuning();
    TempHome home;
    auto a = engine_net::preparedEngine (home.dir.getChildFile ("a"));
    auto b = engine_net::preparedEngine (home.dir.getChildFile ("b"));
    // The pump holds plain pointers to both engines, so it is declared after them and is destroyed
    // first.
    engine_net::StreamPump pump ({ a.get(), b.get() });
    ASSERT_TRUE (b->connectRemotePeer ("127.0.0.1", a->getUdpLocalPort(), "alice", ""));
    // Waits until both sides send and receive, so the layout changes below happen on a running
    // connection and are not part of the first exchange.
    ASSERT_TRUE (pumpUntil ([&] { return a->getNumberRemotePeers() == 1 && b->getNumberRemotePeers() == 1
                                      && a->getRemotePeerRecvActive (0) && b->getRemotePeerRecvActive (0)
                                      && a->getRemotePeerSendActive (0) && b->getRemotePeerSendActive (0); }, 10000))
        << "peers " << a->getNumberRemotePeers() << "/" << b->getNumberRemotePeers();

    // Three mono rows sent as they are: the peer sees three groups of one.
    a->setInputGroupCount (3);
    for (int i = 0; i < 3; ++i)
        a->setInputGroupChannelStartAndCount (i, i, 1);
    // 0 sends the rows' channels unmixed, which gives the peer something clearly different from
    // the single group that the builders lead to.
    setParam (*a, P::paramSendChannels, 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return b->getRemotePeerChannelGroupCount (0) == 3 && b->getRemotePeerRecvChannelCount (0) == 3; }, 10000))
        << b->getRemotePeerChannelGroupCount (0) << " groups, " << b->getRemotePeerRecvChannelCount (0) << " channels";

    struct Build
    {
        const char* name;
        std::function<void()> build;
        int channels;
    };
    // The width goes from mono to stereo and back, so the peer has to follow a change in both
    // directions, and a stereo layout has to arrive again after mono ones.
    const Build builds[] = {
        { "interface rows: mono", [&] { S::applyGroups (*a, plan (0, 1, 2), { "Bass", "Keys" }, true); }, 1 },
        { "a two-input board: stereo", [&] { S::applyBoard (*a, 2); }, 2 },
        { "a mic: mono", [&] { S::applyMic (*a, {}); }, 1 },
        { "a one-input board: mono", [&] { S::applyBoard (*a, 1); }, 1 },
        { "a two-input board again", [&] { S::applyBoard (*a, 2); }, 2 },
    };
    for (const auto& s : builds)
    {
        SCOPED_TRACE (s.name);
        s.build();
        // The builders set a fixed number of send channels, so the peer sees one group however
        // many rows there are: the first build makes four rows but sends one channel. EXPECT
        // rather than ASSERT lets the later builds run after a failure.
        EXPECT_TRUE (pumpUntil ([&] { return b->getRemotePeerChannelGroupCount (0) == 1 && b->getRemotePeerRecvChannelCount (0) == s.channels; }, 10000))
            << b->getRemotePeerChannelGroupCount (0) << " groups, " << b->getRemotePeerRecvChannelCount (0) << " channels";
        int start = -1, count = -1;
        EXPECT_TRUE (b->getRemotePeerChannelGroupStartAndCount (0, 0, start, count));
        EXPECT_EQ (start, 0);
        EXPECT_EQ (count, s.channels);
    }
}
