// The main window's guided setup as both deliverables' factory makes it: the real rules, and the
// website's tuning made the process-wide one, each time from the built-in tuning.
#include "QvnDefaultSetup.h"
#include "QvnGuidedSetupRules.h"
#include "SetupTestSupport.h"
#include "VelorinNeighbourFactory.h"

#include "../engine/EngineTestSupport.h"

#include <gtest/gtest.h>

TEST (QvnGuidedSetupRules, TheWindowsFactoryGivesTheRules)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());
    VelorinNeighbourFactory factory;
    auto setup = factory.createGuidedSetup (*engine);
    ASSERT_NE (dynamic_cast<QvnGuidedSetupRules*> (setup.get()), nullptr);

    engine->setInputGroupCount (1);
    engine->setInputGroupName (0, "Bass");
    EXPECT_EQ (setup->rowsFingerprint (*engine), QvnDefaultSetup::rowsFingerprint (*engine));
    EXPECT_TRUE (setup->hasOwnInputs (*engine));
    EXPECT_EQ (setup->gearGuess ("USB AUDIO  CODEC"), 2);
    EXPECT_TRUE (setup->isComputerSpeakers ("LG TV (HDMI)"));
    EXPECT_FALSE (setup->alreadyOnInterface (nullptr));
    EXPECT_EQ (setup->noInterfaceText ("busy"), QvnDefaultSetup::noInterfaceText ("busy"));
}

TEST (QvnGuidedSetupRules, EachTuningStartsFromTheBuiltInOne)
{
    const KeepTuning keep (QvnDefaultSetup::builtInTuning());
    QvnGuidedSetupRules rules;

    rules.useTuning (juce::JSON::parse (R"({"rev": 4, "macBuffer": 64, "sendFileToAll": true})"));
    EXPECT_EQ (QvnDefaultSetup::tuning().rev, 4);
    EXPECT_EQ (QvnDefaultSetup::tuning().macBuffer, 64);
    EXPECT_EQ (QvnDefaultSetup::tuning().sendFileToAll, 1);

    // A newer tuning that leaves a value out falls back to the built-in value, not the older one.
    rules.useTuning (juce::JSON::parse (R"({"rev": 5})"));
    auto expected = QvnDefaultSetup::builtInTuning();
    expected.rev = 5;
    EXPECT_TRUE (QvnDefaultSetup::tuning() == expected);

    // A stored text that is not JSON gives the built-in tuning.
    rules.useTuning (juce::JSON::parse ("{oops"));
    EXPECT_TRUE (QvnDefaultSetup::tuning() == QvnDefaultSetup::builtInTuning());
}
