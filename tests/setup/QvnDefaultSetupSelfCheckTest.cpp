// The guided setup's self check: its report's lines in order, a broken case turning only its own
// line and the summary to FAIL, the process-wide tuning left as it was found.
#include "QvnDefaultSetup.h"
#include "SetupTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Setup = QvnDefaultSetup;

// For a text that ends in a newline, addLines also adds an empty last line. Removing it makes the
// last entry the summary, which the tests below rely on.
juce::StringArray linesOf (const juce::String& report)
{
    juce::StringArray lines;
    lines.addLines (report);
    if (report.endsWith ("\n"))
        lines.remove (lines.size() - 1);
    return lines;
}

// A line without its verdict ("pass" or "FAIL").
juce::String withoutVerdict (const juce::String& line)
{
    // Both verdicts are four characters long, so cutting four leaves the part from the colon on,
    // as reportLines holds it. The summary starts with neither and comes back whole.
    return line.startsWith ("pass") || line.startsWith ("FAIL") ? line.substring (4) : line;
}

// The report's lines after their verdicts, in order: the plan cases, the groups, the summary.
const char* const reportLines[] = {
    ": Scarlett 2i2 4th Gen on a Mac -> Vocals 0, instrument 1, Track 2",
    ": Scarlett 2i2 4th Gen on Windows (names seen Dec 3) -> Vocals 0, instrument 1, Track 2",
    ": Focusrite ASIO, Loopback named -> Vocals 0, instrument 1, Track 2",
    ": Focusrite ASIO, 4 unnamed inputs -> Vocals 0, instrument 1, Track 2",
    ": Focusrite, 2 inputs, no Loopback -> Vocals 0, instrument 1, Track -1",
    ": Focusrite, 6 unnamed inputs (no guess) -> Vocals 0, instrument 1, Track -1",
    ": Focusrite, 1 input -> Vocals 0, instrument -1, Track -1",
    ": Focusrite and Scarlett names known, others not",
    ": Windows picks Focusrite USB ASIO, never Thunderbolt; the Mac picks the Scarlett",
    ": what a player plays -> the rows kept (Vocals always, unknown names left out)",
    ": the Join question names the rows",
    ": My instruments puts a row back in its place (Vocals first, Track last)",
    ": Bass and Upright bass get the bass compressor, no other row",
    ": the computer's own speakers are known; headphones and interfaces are not",
    ": 1.7.11: every Join on speakers starts muted, a screen's sound counts, the app's own reconnect is left alone",
    ": 1.7.12: a board, a mic and an interface are guessed from the name; the answers are kept",
    ": 1.7.12: Other on a profile becomes what the player picks (just vocals: no instrument row)",
    ": 1.7.12: the Join question and the card name the rows for each kind of gear",
    ": 1.7.12: the built-in instrument settings are the site's starting points",
    ": 1.7.12: the website's settings are read, and a number outside its safe range keeps the built-in one",
    ": 1.7.13: built in: Windows buffer 256, Mac 128, Send to All as the player has it, the card's own words",
    ": 1.7.13: the website's buffer, Send to All and card words are read; anything out of range keeps the built-in",
    ": 1.7.13: the buffer size wanted, else the next bigger one the device offers, else none",
    ": 1.7.13: this computer asks for its own buffer size",
    ": 1.7.13: the cards follow Focusrite's Inst rule; the question says levels stay",
    ": 1.7.13: the website's card words replace the gear block, and its extra block is added",
};
} // namespace

// Checks the built-in cases themselves, without running makePlan on them.
TEST (QvnDefaultSetupSelfCheck, PlanCasesAreTheSevenDevices)
{
    const auto cases = Setup::planCases();
    // Stops the test on a wrong count, since the lines below index up to 6.
    ASSERT_EQ (cases.size(), 7u);

    EXPECT_EQ (cases[0].channelNames, juce::StringArray ({ "Input 1", "Input 2", "Loopback 1", "Loopback 2" }));
    EXPECT_EQ (cases[0].deviceName, juce::String ("Scarlett 2i2 4th Gen"));
    EXPECT_EQ (cases[2].channelNames, juce::StringArray ({ "Analogue 1", "Analogue 2", "Loopback 1", "Loopback 2" }));
    EXPECT_EQ (cases[3].channelNames, juce::StringArray ({ "1", "2", "3", "4" }));
    EXPECT_EQ (cases[5].channelNames, juce::StringArray ({ "1", "2", "3", "4", "5", "6" }));
    EXPECT_EQ (cases[6].deviceName, juce::String ("Scarlett"));

    // A single input goes to the mic, which leaves the instrument and the loopback at -1.
    const Setup::Plan last = cases[6].expected;
    EXPECT_EQ (last.mic, 0);
    EXPECT_EQ (last.instrument, -1);
    EXPECT_EQ (last.loopback, -1);
}

// Accepts either verdict on each line, so a broken rule shows up in the next test while this one
// reports only wording, order and count.
TEST (QvnDefaultSetupSelfCheck, ReportHasEveryLineInOrder)
{
    const auto report = Setup::selfCheck();
    ASSERT_TRUE (report.endsWith ("\n"));

    const auto lines = linesOf (report);
    // The extra one is the summary. A wrong count stops the test before the loop can index lines
    // that are not there.
    ASSERT_EQ (lines.size(), (int) std::size (reportLines) + 1) << report;

    for (int i = 0; i < (int) std::size (reportLines); ++i)
    {
        SCOPED_TRACE (reportLines[i]);
        EXPECT_TRUE (lines[i].startsWith ("pass") || lines[i].startsWith ("FAIL"));
        EXPECT_EQ (withoutVerdict (lines[i]), juce::String (reportLines[i]));
    }

    const auto summary = lines[lines.size() - 1];
    EXPECT_TRUE (summary == "QVN DEFAULT SETUP CHECK: PASS" || summary == "QVN DEFAULT SETUP CHECK: FAIL") << summary;
    // With its colon, "FAIL:" is found only in a failing line, because the summary ends in "FAIL"
    // and a newline. The summary must therefore say PASS exactly when no line failed.
    EXPECT_EQ (summary.endsWith ("PASS"), ! report.contains ("FAIL:")) << report;
}

// Runs on whatever tuning the process holds at the time. A test that left another buffer size
// behind could make it fail, as ProcessWideTuningIsLeftAsFound shows.
TEST (QvnDefaultSetupSelfCheck, EveryLinePassesOnTheRealRules)
{
    const auto report = Setup::selfCheck();

    for (const auto& line : linesOf (report))
        EXPECT_FALSE (line.startsWith ("FAIL")) << line;

    EXPECT_TRUE (report.endsWith ("\nQVN DEFAULT SETUP CHECK: PASS\n")) << report;
    // Calling the check without arguments must be the same as giving it the built-in cases.
    EXPECT_EQ (report, Setup::selfCheck (Setup::planCases()));
}

TEST (QvnDefaultSetupSelfCheck, BrokenCaseFailsItsLineAndTheSummaryOnly)
{
    const auto normal = linesOf (Setup::selfCheck());

    auto cases = Setup::planCases();
    ASSERT_EQ (cases.size(), 7u);
    // Only the expected value is changed, so the plan worked out for this device stays right and
    // the comparison has to fail.
    cases[2].expected.loopback = 3;   // makePlan gives 2 for it

    const auto changed = linesOf (Setup::selfCheck (cases));
    ASSERT_EQ (changed.size(), normal.size());

    // The line still says "Track 2" although the case now expects 3: the report prints the plan it
    // got, not the one expected.
    EXPECT_EQ (changed[2], juce::String ("FAIL: Focusrite ASIO, Loopback named -> Vocals 0, instrument 1, Track 2"));
    EXPECT_EQ (changed[changed.size() - 1], juce::String ("QVN DEFAULT SETUP CHECK: FAIL"));

    for (int i = 0; i < changed.size() - 1; ++i)
    {
        SCOPED_TRACE (changed[i]);
        EXPECT_EQ (withoutVerdict (changed[i]), withoutVerdict (normal[i]));

        if (i != 2)
            EXPECT_EQ (changed[i], normal[i]);
    }
}

// The cases given replace the seven built-in ones and are printed first, so their lines are at 0
// and 1.
TEST (QvnDefaultSetupSelfCheck, NegativeChannelsPrintWithMinusSign)
{
    std::vector<Setup::Case> cases { Setup::planCases().back() };
    // Nothing but the name is set. The expected "pass" on its line means that a new Case expects
    // -1 for all three channels, which is also the plan for a device without inputs.
    Setup::Case none;
    none.name = "No inputs";
    cases.push_back (none);

    const auto lines = linesOf (Setup::selfCheck (cases));
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], juce::String ("pass: Focusrite, 1 input -> Vocals 0, instrument -1, Track -1"));
    EXPECT_EQ (lines[1], juce::String ("pass: No inputs -> Vocals -1, instrument -1, Track -1"));
}

TEST (QvnDefaultSetupSelfCheck, ProcessWideTuningIsLeftAsFound)
{
    const KeepTuning keeper;

    // The buffer sizes differ from the built-in 256 on Windows and 128 on a Mac, and a card is
    // added, so a check that put back the built-in tuning instead of the one it found would be
    // noticed.
    auto own = Setup::builtInTuning();
    own.winBuffer = 512;
    own.macBuffer = 64;
    own.sendFileToAll = 1;
    own.cards["board"] = "MY BOARD";
    Setup::tuning() = own;

    const auto report = Setup::selfCheck();

    // Read from the process-wide tuning after the check has run, not from the copy in own.
    const auto& after = Setup::tuning();
    EXPECT_EQ (after.winBuffer, 512);
    EXPECT_EQ (after.macBuffer, 64);
    EXPECT_EQ (after.sendFileToAll, 1);
    EXPECT_EQ (after.cards, own.cards);

    // This system's buffer is read from the process-wide tuning: 64 is not its own 128.
    EXPECT_TRUE (report.contains ("FAIL: 1.7.13: this computer asks for its own buffer size\n")) << report;
    // One failing group is enough to turn the summary, even though the plan cases do not depend on
    // the buffer size.
    EXPECT_TRUE (report.endsWith ("QVN DEFAULT SETUP CHECK: FAIL\n"));
}

TEST (QvnDefaultSetupSelfCheck, BuiltInTuningIsLeftAsFound)
{
    const KeepTuning keeper;
    Setup::tuning() = Setup::builtInTuning();

    // The report is not needed here; the call matters only for what it might leave in the tuning.
    Setup::selfCheck();

    const auto& after = Setup::tuning();
    const auto builtIn = Setup::builtInTuning();
    // The built-in tuning has no card words, so any card the check sets for its own lines must be
    // gone again. The single comparisons show which field changed, and the last one compares the
    // two as a whole.
    EXPECT_TRUE (after.cards.empty());
    EXPECT_EQ (after.macBuffer, builtIn.macBuffer);
    EXPECT_EQ (after.winBuffer, builtIn.winBuffer);
    EXPECT_EQ (after.sendFileToAll, builtIn.sendFileToAll);
    EXPECT_TRUE (after == builtIn);
}
