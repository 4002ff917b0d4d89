// The command line's guided-setup checks with the real reports: --qvn-setup-check prints the
// guided setup's self check and the updater's, then the version, and fails the exit code when a
// line failed; --qvn-levels-check runs the levels check on an engine of its own.
#include "AppCommandLine.h"
#include "QvnDefaultSetup.h"
#include "QvnUpdate.h"

#include <gtest/gtest.h>

namespace
{
// Wires in the two reports that --qvn-setup-check prints. The cases are captured by value because
// the callback runs after this function has returned and its parameter is gone.
AppCommandLine::Environment setupCheckEnvironment (std::vector<QvnDefaultSetup::Case> cases)
{
    AppCommandLine::Environment env;
    env.setupSelfCheck = [cases] { return QvnDefaultSetup::selfCheck (cases); };
    env.updateSelfCheck = [] { return QvnUpdate::selfCheck(); };
    return env;
}
} // namespace

TEST (GuidedSetupChecks, SetupCheckWithBrokenCaseFails)
{
    auto cases = QvnDefaultSetup::planCases();
    ASSERT_FALSE (cases.empty());
    // Spoils the expectation of the first case in a local copy, leaving the rules alone. The line
    // expected below still says instrument 1, not 5: a failure line shows what the rules planned,
    // not what the case asked for.
    cases.front().expected.instrument = 5;

    const auto result = AppCommandLine::evaluate ({ "--qvn-setup-check" }, setupCheckEnvironment (cases));

    EXPECT_TRUE (result.output.contains ("FAIL: Scarlett 2i2 4th Gen on a Mac -> Vocals 0, instrument 1, Track 2\n"))
        << result.output;
    EXPECT_TRUE (result.output.contains ("QVN DEFAULT SETUP CHECK: FAIL\n")) << result.output;
    // A failure in the first report must not cut the output short: the updater's whole report and
    // the version still follow.
    EXPECT_TRUE (result.output.contains (QvnUpdate::selfCheck())) << result.output;
    EXPECT_TRUE (result.output.endsWith ("QVN APP VERSION: 1.7.13\n")) << result.output;
    EXPECT_NE (result.exitCode, 0);
    EXPECT_TRUE (result.quitAfterCommandLine);
}

TEST (GuidedSetupChecks, SetupCheckOnTheRealRulesPasses)
{
    const auto result = AppCommandLine::evaluate ({ "--qvn-setup-check" }, setupCheckEnvironment (QvnDefaultSetup::planCases()));

    // Called without cases, the self check must give the same text as with planCases() passed in.
    EXPECT_TRUE (result.output.startsWith (QvnDefaultSetup::selfCheck())) << result.output;
    EXPECT_TRUE (result.output.contains ("QVN DEFAULT SETUP CHECK: PASS\n")) << result.output;
    // Searches the whole output, so a failed line in the updater's report counts as well.
    EXPECT_FALSE (result.output.contains ("FAIL")) << result.output;
    EXPECT_TRUE (result.output.endsWith ("QVN APP VERSION: 1.7.13\n")) << result.output;
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.quitAfterCommandLine);
}

TEST (GuidedSetupChecks, LevelsCheckOnItsOwnEnginePasses)
{
    AppCommandLine::Environment env;
    // The verdict comes back through the reference, apart from the report's text, so the lambda
    // has to pass on the caller's own bool.
    env.levelsCheck = [] (bool& allPassed) { return QvnDefaultSetup::levelsCheck (allPassed); };

    const auto result = AppCommandLine::evaluate ({ "--qvn-levels-check" }, env);

    EXPECT_TRUE (result.output.contains ("QVN LEVELS CHECK: PASS")) << result.output;
    EXPECT_FALSE (result.output.contains ("FAIL")) << result.output;
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.quitAfterCommandLine);
}
