// Tests of the levels check: its exact report on an engine of its own and on a given one, the
// process-wide tuning left as it was, and a failing condition turning its line and the summary
// to FAIL while every line still prints.
#include "QvnDefaultSetup.h"
#include "SetupTestSupport.h"

#include "../engine/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using S = QvnDefaultSetup;
using P = VelorinAudioProcessor;

const char* const firstLine =
    ": rows made again keep the player's levels (Vocals 0.5, Bass 1.8); a new row starts at 1\n";
const char* const secondLine = ": a row that was taken away starts at its starting level when it comes back\n";
const char* const thirdLine = ": a board keeps its level when set up again; a new mic row starts at its starting level\n";
const char* const fourthLine = ": Send to All: left as it is by default; on or off with the rows when the website sets it\n";

juce::String report (bool fourthPasses)
{
    return juce::String ("pass") + firstLine + "pass" + secondLine + "pass" + thirdLine
         + (fourthPasses ? "pass" : "FAIL") + fourthLine + "QVN LEVELS CHECK: " + (fourthPasses ? "PASS" : "FAIL") + "\n";
}

} // namespace

TEST (QvnDefaultSetupLevelsCheck, OnItsOwnEngineEveryLinePasses)
{
    TempHome home;   // the engine it builds reads its settings from the default folder
    KeepTuning keep;
    S::tuning() = S::builtInTuning();

    bool allPassed = false;
    const auto text = S::levelsCheck (allPassed);
    EXPECT_EQ (text, report (true));
    EXPECT_TRUE (allPassed);
    EXPECT_TRUE (S::tuning() == S::builtInTuning());
}

TEST (QvnDefaultSetupLevelsCheck, OnAGivenEngineItPassesWhateverTheTuningAndTheSwitchAndPutsTheTuningBack)
{
    struct Case
    {
        juce::int32 sendFileToAll;
        bool switchBefore;
    };
    const Case cases[] = { { -1, false }, { -1, true }, { 1, false }, { 1, true }, { 0, true }, { 0, false } };
    TempHome home;
    KeepTuning keep;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tuning " + std::to_string (c.sendFileToAll) + ", switch " + std::to_string (c.switchBefore));
        auto tuned = S::builtInTuning();
        tuned.sendFileToAll = c.sendFileToAll;
        tuned.rev = 42;
        S::tuning() = tuned;

        auto engine = makeEngine (Deliverable::application, home.supportDir());
        // Rows of the player's that the check rebuilds.
        engine->setInputGroupCount (3);
        for (int i = 0; i < 3; ++i)
        {
            engine->setInputGroupName (i, i == 0 ? "Vocals" : "Mine " + juce::String (i));
            engine->setInputGroupGain (i, 0.3f);
        }
        setParam (*engine, P::paramSendFileAudio, c.switchBefore ? 1.0f : 0.0f);

        bool allPassed = false;
        EXPECT_EQ (S::levelsCheck (*engine, allPassed), report (true));
        EXPECT_TRUE (allPassed);
        EXPECT_TRUE (S::tuning() == tuned) << "the tuning was not put back";

        // The check ends on a two-input board with sending switched on.
        ASSERT_EQ (engine->getInputGroupCount(), 1);
        EXPECT_EQ (engine->getInputGroupName (0), "Board");
        EXPECT_EQ (paramValue (*engine, P::paramSendFileAudio), 1.0f);
    }
}

namespace
{
/** A host automation lane that holds "Send Playback Audio" off: whenever the switch goes on,
    it is set back off at once. */
struct HoldSendFileOff : public juce::AudioProcessorValueTreeState::Listener
{
    explicit HoldSendFileOff (P& e) : engine (e) { engine.getValueTreeState().addParameterListener (P::paramSendFileAudio, this); }
    ~HoldSendFileOff() override { engine.getValueTreeState().removeParameterListener (P::paramSendFileAudio, this); }
    void parameterChanged (const juce::String& id, float value) override
    {
        if (value > 0.5f)
            engine.getValueTreeState().getParameter (id)->setValueNotifyingHost (0.0f);
    }
    P& engine;
};
} // namespace

TEST (QvnDefaultSetupLevelsCheck, ASwitchThatCannotBeTurnedOnFailsTheFourthLineAndTheSummary)
{
    TempHome home;
    KeepTuning keep;
    S::tuning() = S::builtInTuning();
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    const HoldSendFileOff hold (*engine);

    bool allPassed = true;
    EXPECT_EQ (S::levelsCheck (*engine, allPassed), report (false));
    EXPECT_FALSE (allPassed);
    EXPECT_TRUE (S::tuning() == S::builtInTuning()) << "the tuning was not put back after the failure";
    EXPECT_EQ (paramValue (*engine, P::paramSendFileAudio), 0.0f);
}
