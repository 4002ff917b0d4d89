// AppCommandLine: command lines and the connection target, flags, output and exit code they
// give; the help layout; the built-in checks with doubles and with the updater's real self check
// and signature check; the command line with the real default connection target.
#include "AppCommandLine.h"
#include "AppLinks.h"
#include "DefaultConnectionTarget.h"
#include "QvnUpdate.h"

#include <gtest/gtest.h>


namespace {

// ---------------------------------------------------------------------------------------------
// Doubles

constexpr const char* defaultUser = "Default Person";
constexpr const char* defaultHost = "default.example";

// What the application object would hand over, with counts of the calls.
struct Doubles
{
    // Counts how often evaluate asks for the default target: the tests expect 1 for an ordinary
    // line and 0 where help, version or a built-in check ends the run first.
    int defaultCalls = 0;
    int signatureCalls = 0;
    juce::File lastSignedFile;
    bool signatureAnswer = true;
    juce::String signatureReason = "its signature is not ours";

    // The lambdas capture this, so the Doubles object must outlive the returned Environment and
    // its copies. setupSelfCheck and levelsCheck stay unset here: the cases without a setup report
    // and the failing levels check rely on that, the others assign them afterwards.
    AppCommandLine::Environment environment (const juce::File& workingDirectory = {})
    {
        AppCommandLine::Environment env;
        // Writes name, host and port but leaves the passwords and groupIsPublic alone. That is why
        // the table expects the caller's "old-group-secret" and "user-secret" to survive even when
        // the default target was applied.
        env.setupDefaultConnInfo = [this] (OvoServerConnectionInfo& info)
        {
            ++defaultCalls;
            info.userName = defaultUser;
            info.serverHost = defaultHost;
            info.serverPort = 10999;
        };
        env.updateSelfCheck = [] { return juce::String ("pass: updates: one\nQVN UPDATE CHECK: PASS\n"); };
        env.signedByUs = [this] (const juce::File& f, juce::String& reason)
        {
            ++signatureCalls;
            lastSignedFile = f;
            if (! signatureAnswer)
                reason = signatureReason;
            return signatureAnswer;
        };
        env.workingDirectory = workingDirectory;
        return env;
    }
};

// The caller's target before the command line: evaluate starts from it.
OvoServerConnectionInfo initialInfo()
{
    // groupName, serverHost and serverPort keep their initial values, which the help and version
    // rows expect as "", "" and 0. The strings set here are produced by no option in the table and
    // not by the default double, so a result shows whether a field was kept or overwritten.
    OvoServerConnectionInfo info;
    info.userName = "Initial";
    info.userPassword = "user-secret";
    info.groupPassword = "old-group-secret";
    info.groupIsPublic = true;
    return info;
}

juce::StringArray toArgs (const std::vector<const char*>& args)
{
    juce::StringArray result;
    // Decoding as UTF-8 matters for "Zoë", whose bytes are not all ASCII. Empty arguments are kept
    // here, so that dropping them is left to evaluate and tested there.
    for (auto* a : args)
        result.add (juce::String::fromUTF8 (a));
    return result;
}

std::string describe (const std::vector<const char*>& args)
{
    std::string text;
    for (auto* a : args)
        text += std::string (" [") + a + "]";
    return text;
}

// ---------------------------------------------------------------------------------------------
// Command lines → connection target, flags, output, exit code

constexpr const char* helpMark = "{HELP}";   // stands for the help text in an expected output
constexpr const char* headlessError =
    "Error: you need to specify a group to connect to for headless operation right now... "
    "eventually there will be an OSC interface.\n";

// Rows fill this aggregate by position, so a new member in the middle shifts the values after it.
// Neighbouring bools or strings would then change meaning without a compile error, and a row that
// is too short gets zeros and null pointers at its end.
struct LineCase
{
    std::vector<const char*> args;
    // Expected connection target.
    const char* userName;
    // Empty in rows where no group is taken: help, version, a link, a refused port, or a name made
    // of blanks only. Quotes and outer blanks come off, so "\" band \"" gives "band".
    const char* groupName;
    // A value that starts with a dash is not taken: with { "-p", "-secret" } the password stays
    // "old-group-secret". From "--group-password= two words " the trailing blank goes, but the
    // leading one is kept.
    const char* groupPassword;
    const char* serverHost;
    // The text after the first colon is read as a leading number, so " +20001x" gives 20001 and
    // "65535:9" gives 65535. With 0, -5, "abc" or nothing after the colon the default 10999 stays,
    // while 70000 is refused and the group given beside it is not applied either.
    int serverPort;
    // Expected flags.
    bool connectInfoGiven, connectAtStart, quit, headless;
    const char* loadSetupFile;
    const char* startupLink;
    const char* output;        // helpMark is replaced by the help text
    const char* errorContains; // "" when standard error must stay empty
    // 0 for a normal run, help, version or a link, 1 for headless without a group, 2 for a refused
    // port.
    int exitCode;
    int defaultCalls;
};

const char* const I = "Initial";
const char* const D = defaultUser;
const char* const keptPassword = "old-group-secret";

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P (CommandLines, GiveTargetFlagsAndOutput)
{
    const auto& c = GetParam();
    Doubles doubles;
    const auto r = AppCommandLine::evaluate (toArgs (c.args), doubles.environment(), initialInfo());
    const auto where = describe (c.args);

    EXPECT_EQ (r.connectionInfo.userName, juce::String::fromUTF8 (c.userName)) << where;
    EXPECT_EQ (r.connectionInfo.groupName, juce::String (c.groupName)) << where;
    EXPECT_EQ (r.connectionInfo.groupPassword, juce::String (c.groupPassword)) << where;
    EXPECT_EQ (r.connectionInfo.serverHost, juce::String (c.serverHost)) << where;
    EXPECT_EQ (r.connectionInfo.serverPort, c.serverPort) << where;
    // These two have no column because neither the default double nor an option in the table
    // writes them; they must still equal initialInfo in every row.
    EXPECT_EQ (r.connectionInfo.userPassword, juce::String ("user-secret")) << where;
    EXPECT_TRUE (r.connectionInfo.groupIsPublic) << where;

    EXPECT_EQ (r.connectInfoGiven, c.connectInfoGiven) << where;
    EXPECT_EQ (r.connectAtStart, c.connectAtStart) << where;
    EXPECT_EQ (r.quitAfterCommandLine, c.quit) << where;
    EXPECT_EQ (r.headless, c.headless) << where;
    EXPECT_EQ (r.loadSetupFile, juce::String (c.loadSetupFile)) << where;
    EXPECT_EQ (r.startupLink, juce::String (c.startupLink)) << where;

    // The help text is inserted at run time because a function builds it, while the table holds
    // literals. For { "-h", "-v" } the expected output becomes the version line followed by the
    // help, whatever the order of the arguments.
    const auto expectedOutput = juce::String (c.output).replace (helpMark, AppCommandLine::helpText());
    EXPECT_EQ (r.output, expectedOutput) << where;

    // An empty expectation needs its own branch: contains ("") is true for any string, so
    // unexpected error output would go unnoticed.
    if (juce::String (c.errorContains).isEmpty())
        EXPECT_TRUE (r.errorOutput.isEmpty()) << where << " stderr: " << r.errorOutput;
    else
        EXPECT_TRUE (r.errorOutput.contains (c.errorContains)) << where << " stderr: " << r.errorOutput;

    EXPECT_EQ (r.exitCode, c.exitCode) << where;
    EXPECT_EQ (doubles.defaultCalls, c.defaultCalls) << where;
    EXPECT_EQ (doubles.signatureCalls, 0) << where;
}

// In these rows connectAtStart is true exactly where a group was taken, and connectInfoGiven where
// a group, password, user name or server was. Headless without a group keeps headless true but
// also sets quit. A user name or server does not make up for the missing group, so { "-q", "-n",
// "Jane", "-c", "h" } ends the same way, with its target filled in.
INSTANTIATE_TEST_SUITE_P (AppCommandLine, CommandLines, ::testing::Values (
    // Nothing: the default target, window mode.
    LineCase { {}, D, "", keptPassword, defaultHost, 10999, false, false, false, false, "", "", "", "", 0, 1 },

    // Help and version end at once and leave the target as it was.
    LineCase { { "-h" }, I, "", keptPassword, "", 0, false, false, true, false, "", "", helpMark, "", 0, 0 },
    LineCase { { "--help", "-g", "band" }, I, "", keptPassword, "", 0, false, false, true, false, "", "", helpMark, "", 0, 0 },
    LineCase { { "-v" }, I, "", keptPassword, "", 0, false, false, true, false, "", "",
               "Quorvane version 1.7.13\n", "", 0, 0 },
    LineCase { { "--version", "-q" }, I, "", keptPassword, "", 0, false, false, true, false, "", "",
               "Quorvane version 1.7.13\n", "", 0, 0 },
    LineCase { { "-v", "-h" }, I, "", keptPassword, "", 0, false, false, true, false, "", "",
               "Quorvane version 1.7.13\n{HELP}", "", 0, 0 },
    LineCase { { "-h", "-v" }, I, "", keptPassword, "", 0, false, false, true, false, "", "",
               "Quorvane version 1.7.13\n{HELP}", "", 0, 0 },

    // A link in any argument: the default target and nothing else, whatever else is asked.
    LineCase { { "-g", "band", "quorv://join/abc?pw=1", "-q" }, D, "", keptPassword, defaultHost, 10999,
               false, false, false, false, "", "quorv://join/abc?pw=1", "", "", 0, 1 },
    LineCase { { "-h", "--qvn-setup-check", "--qvn-verify=/tmp/x", "-v", "VELORIN://Room" }, D, "", keptPassword,
               defaultHost, 10999, false, false, false, false, "", "VELORIN://Room", "", "", 0, 1 },
    LineCase { { "--qvn-levels-check", "-c", "h:70000", "\"Quorv://room/a b\"" }, D, "", keptPassword, defaultHost,
               10999, false, false, false, false, "", "Quorv://room/a", "", "", 0, 1 },
    LineCase { { "open=velorin://r1\"tail", "quorv://second" }, D, "", keptPassword, defaultHost, 10999,
               false, false, false, false, "", "velorin://r1", "", "", 0, 1 },

    // Connection server and port.
    LineCase { { "-c", "myhost" }, D, "", keptPassword, "myhost", 10999, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-c", "myhost:20000" }, D, "", keptPassword, "myhost", 20000, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-c", "myhost:0" }, D, "", keptPassword, "myhost", 10999, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-c", "myhost:-5" }, D, "", keptPassword, "myhost", 10999, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-c", "myhost:" }, D, "", keptPassword, "myhost", 10999, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-c", "myhost:abc" }, D, "", keptPassword, "myhost", 10999, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-c", "myhost: +20001x" }, D, "", keptPassword, "myhost", 20001, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "--connectionserver=h2:65535:9" }, D, "", keptPassword, "h2", 65535, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-c", "-g", "band" }, D, "band", keptPassword, defaultHost, 10999, true, true, false, false, "", "", "", "", 0, 1 },

    // A port above 65535 is refused: the target keeps the default server and the run ends.
    LineCase { { "-c", "myhost:70000", "-g", "band" }, D, "", keptPassword, defaultHost, 10999, false, false, true, false,
               "", "", "", "between 1 and 65535: 70000", 2, 1 },
    LineCase { { "-c", "myhost:99999999999999999999999" }, D, "", keptPassword, defaultHost, 10999, false, false, true,
               false, "", "", "", "between 1 and 65535", 2, 1 },

    // Group, password, user name.
    LineCase { { "--group=band" }, D, "band", keptPassword, defaultHost, 10999, true, true, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-g", "\" band \"" }, D, "band", keptPassword, defaultHost, 10999, true, true, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-g", "\"  \"" }, D, "", keptPassword, defaultHost, 10999, false, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "--group=" }, D, "", keptPassword, defaultHost, 10999, false, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-p", "s3cret" }, D, "", "s3cret", defaultHost, 10999, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "--group-password= two words " }, D, "", " two words", defaultHost, 10999, true, false, false, false,
               "", "", "", "", 0, 1 },
    LineCase { { "-p", "-secret", "-g", "band" }, D, "band", keptPassword, defaultHost, 10999, true, true, false, false,
               "", "", "", "", 0, 1 },
    LineCase { { "-n", "\"  Jane Q  \"" }, "Jane Q", "", keptPassword, defaultHost, 10999, true, false,
               false, false, "", "", "", "", 0, 1 },
    LineCase { { "--username=Zoë" }, "Zoë", "", keptPassword, defaultHost, 10999, true, false, false, false, "", "", "", "", 0, 1 },
    LineCase { { "-n" }, D, "", keptPassword, defaultHost, 10999, false, false, false, false, "", "", "", "", 0, 1 },

    // Headless needs a group, wherever it stands.
    LineCase { { "-q", "-g", "band" }, D, "band", keptPassword, defaultHost, 10999, true, true, false, true, "", "", "", "", 0, 1 },
    LineCase { { "-g", "band", "-q" }, D, "band", keptPassword, defaultHost, 10999, true, true, false, true, "", "", "", "", 0, 1 },
    LineCase { { "--headless", "--group=band" }, D, "band", keptPassword, defaultHost, 10999, true, true, false, true,
               "", "", "", "", 0, 1 },
    LineCase { { "-q" }, D, "", keptPassword, defaultHost, 10999, false, false, true, true, "", "", headlessError, "", 1, 1 },
    LineCase { { "-q", "-n", "Jane", "-c", "h" }, "Jane", "", keptPassword, "h", 10999, true, false, true, true, "", "",
               headlessError, "", 1, 1 },

    // Setup file: the value as given (relative names are resolved later, at load time).
    LineCase { { "-l", "my setup.qvnsetup" }, D, "", keptPassword, defaultHost, 10999, false, false, false, false,
               "my setup.qvnsetup", "", "", "", 0, 1 },
    LineCase { { "--load-setup=/tmp/a.qvnsetup", "-g", "band" }, D, "band", keptPassword, defaultHost, 10999, true, true,
               false, false, "/tmp/a.qvnsetup", "", "", "", 0, 1 },
    LineCase { { "-l", "-q" }, D, "", keptPassword, defaultHost, 10999, false, false, true, true, "", "", headlessError, "", 1, 1 },

    // Unknown options and stray arguments are ignored; empty arguments are dropped.
    LineCase { { "--frobnicate", "", "stray", "-g", "band" }, D, "band", keptPassword, defaultHost, 10999, true, true,
               false, false, "", "", "", "", 0, 1 }));

// ---------------------------------------------------------------------------------------------
// Help layout

TEST (AppCommandLineHelp, UsageEntriesInColumn43LongDescriptionsAndEmptyLine)
{
    struct Row { const char* arguments; const char* text; const char* longText; };
    const Row rows[] = {
        { "-h|--help", "Prints the list of commands", nullptr },
        { "-v|--version", "Prints the current version number only", nullptr },
        { "-g|--group <groupname>", "Specify the group name to immediately connect to upon launch", nullptr },
        { "-n|--username <username>", "Specify the displayed username for yourself when connecting to a group", nullptr },
        { "-p|--group-password <password>", "Specify the password to use for the group name to connect to (optional)", nullptr },
        { "-c|--connectionserver <address[:port]>", "Specify connection server to use when connecting to a group (optional)", nullptr },
        { "-l|--load-setup <setup-filename>", "Specify the filename of a setup file to load.",
          "The setup file can be created using the Save Setup feature from the full application, and includes any "
          "device selection, input mixer setup, and all other options. If you don't specify a full or relative "
          "pathname it will look for a preset file by that name in the last used setup folder." },
        { "-q|--headless", "If specified, no GUI will be used and the application will be run headless.",
          "You'll need to use other command-line options to connect to a group... eventually there will be an OSC "
          "remote control interface." },
    };

    const auto text = AppCommandLine::helpText();
    ASSERT_TRUE (text.endsWith ("\n\n"));

    // Split on line feeds only, keeping the final empty line.
    juce::StringArray lines;
    // Of "a\n\n" the call leaves "a\n", which splits into "a" and "". With both line feeds there
    // would be a second empty string at the end, and the final comparison with lines.size() would
    // be off by one.
    lines.addTokens (text.dropLastCharacters (1), "\n", "");

    ASSERT_EQ (lines[0], "Usage: Quorvane [options...]  [connect_URL]");
    int next = 1;

    for (const auto& row : rows)
    {
        const auto line = lines[next++];
        const juce::String arguments (row.arguments);
        EXPECT_TRUE (line.startsWith ("  " + arguments)) << line;
        // The gap between an entry and its description must be blank. Column 43 is index 42: two
        // blanks of indent, the 38 characters of the longest entry (-c) and two blanks after it.
        EXPECT_TRUE (line.substring (2 + arguments.length(), 42).trim().isEmpty()) << line;
        EXPECT_EQ (line.substring (42), row.text) << "description must start in column 43: " << line;

        if (row.longText != nullptr)
            EXPECT_EQ (lines[next++], "     " + juce::String (row.longText));
    }

    EXPECT_EQ (lines[next++], "");
    // One usage line, eight entries, two long descriptions and the empty line make 12, so an extra
    // line anywhere in the help fails here.
    EXPECT_EQ (next, lines.size());
}

TEST (AppCommandLineHelp, ColumnFollowsLongestEntryUpToFortyAndLongerOnesTakeALine)
{
    using Command = juce::ConsoleApplication::Command;

    // Short entries: the column is the longest description plus two blanks, at least 4 + 2.
    EXPECT_EQ (AppCommandLine::formatCommandList ({ Command { "-a", "-a", "first", {}, {} },
                                                    Command { "-b", "-b <x>", "second", "more", {} } }),
               "  -a      first\n"
               "  -b <x>  second\n"
               "     more\n");
    // "-a" has 2 characters but counts as 4; two more make a width of 6, hence four blanks after
    // it. In the pair above, "-b <x>" has 6 characters, so the width is 8 and "-a" gets six
    // blanks.
    EXPECT_EQ (AppCommandLine::formatCommandList ({ Command { "-a", "-a", "only", {}, {} } }), "  -a    only\n");

    // One entry longer than the widest column: it stands alone, its text after 40 blanks.
    const juce::String longArguments ("--a-very-long-option-name <with-a-long-value-name>");
    const auto text = AppCommandLine::formatCommandList ({ Command { "-a", "-a", "short", {}, {} },
                                                           Command { "-z", longArguments, "long one", {}, {} } });
    // The width stops at 40, so "-a" is followed by 38 blanks. The long entry has 50 characters
    // and cannot fit. Its text on the next line follows 40 blanks without the indent of two, which
    // puts it two columns to the left of "short".
    EXPECT_EQ (text, "  -a" + juce::String::repeatedString (" ", 38) + "short\n"
                     "  " + longArguments + "\n"
                     + juce::String::repeatedString (" ", 40) + "long one\n");
}

// The texts that the help, the version line and the headless error show go through the
// translation lookup.
class AppCommandLineTranslation : public ::testing::Test
{
protected:
    // setCurrentMappings takes ownership of the object and replaces the mappings for the whole
    // process. Keys must match the looked-up texts character for character, including the outer
    // blanks of " version ", and the final false keeps the match case-sensitive. A text without an
    // entry comes back unchanged.
    void SetUp() override
    {
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
            "language: Test\n"
            "\"Usage: \" = \"Aufruf: \"\n"
            "\" version \" = \" Fassung \"\n"
            "\"Prints the list of commands\" = \"Zeigt die Befehle\"\n"
            "\"If specified, no GUI will be used and the application will be run headless.\" = \"Ohne Fenster.\"\n"
            "\"You'll need to use other command-line options to connect to a group... eventually there will be "
            "an OSC remote control interface.\" = \"Lang.\"\n"
            "\"Error: you need to specify a group to connect to for headless operation right now... eventually "
            "there will be an OSC interface.\" = \"Fehler: keine Gruppe.\"\n",
            false));
    }
    // Null removes and deletes the test mappings; otherwise later tests in the same process would
    // get the translated texts.
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

TEST_F (AppCommandLineTranslation, HelpVersionAndHeadlessErrorAreTranslated)
{
    const auto help = AppCommandLine::helpText();
    EXPECT_TRUE (help.startsWith ("Aufruf: Quorvane [options...]  [connect_URL]\n")) << help;
    // "-h|--help" has 9 characters, so 31 blanks fill the width of 40: translating the
    // descriptions does not move their column.
    EXPECT_TRUE (help.contains ("  -h|--help" + juce::String::repeatedString (" ", 31) + "Zeigt die Befehle\n")) << help;
    EXPECT_TRUE (help.contains ("Ohne Fenster.\n     Lang.\n")) << help;
    EXPECT_TRUE (help.contains ("  -n|--username <username>")) << "argument descriptions stay as they are";

    Doubles doubles;
    EXPECT_EQ (AppCommandLine::evaluate ({ "-v" }, doubles.environment()).output, "Quorvane Fassung 1.7.13\n");
    // The key in the mappings has no line feed, yet one is expected here, so evaluate has to look
    // up the bare sentence and add the line feed afterwards.
    EXPECT_EQ (AppCommandLine::evaluate ({ "-q" }, doubles.environment()).output, "Fehler: keine Gruppe.\n");
}

// ---------------------------------------------------------------------------------------------
// Built-in checks

class AppCommandLineChecks : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder;
    juce::File installer;
    Doubles doubles;

    // A failed ASSERT here skips the test body, so no case runs against a missing installer. The
    // content is arbitrary: the file has to exist for the lookup and carry no signature for the
    // real check.
    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        installer = folder.getChildFile ("Quorvane-1.7.14-linux.deb");
        ASSERT_TRUE (installer.replaceWithText ("not really a package"));
    }

    // Runs before folderHolder is destroyed and has to be recursive, because the folder still
    // contains the installer.
    void TearDown() override { folder.deleteRecursively(); }

    AppCommandLine::Result run (const juce::StringArray& args, AppCommandLine::Environment env)
    {
        return AppCommandLine::evaluate (args, env, initialInfo());
    }

    AppCommandLine::Result run (const juce::StringArray& args) { return run (args, doubles.environment (folder)); }

    // End state shared by the built-in checks: the run ends, and neither the default target nor
    // the options beside the check have taken effect. A name other than "Initial" would mean that
    // the target was changed. Output and exit code differ by case and stay with the caller.
    static void expectEndedUntouched (const AppCommandLine::Result& r)
    {
        EXPECT_TRUE (r.quitAfterCommandLine);
        EXPECT_FALSE (r.connectInfoGiven || r.connectAtStart || r.headless);
        EXPECT_EQ (r.connectionInfo.userName, "Initial");
        EXPECT_TRUE (r.loadSetupFile.isEmpty());
    }
};

TEST_F (AppCommandLineChecks, SetupCheckPrintsBothReportsAndTheVersionAndFailsOnAFailLine)
{
    // With hasSetup false, setupSelfCheck stays unset, so the output begins with the update report
    // and the exit code depends on that report alone.
    struct Case { const char* setup; bool hasSetup; const char* update; int exitCode; };
    const Case cases[] = {
        { "pass: setup: one\nQVN SETUP CHECK: PASS\n", true, "pass: updates: a\nQVN UPDATE CHECK: PASS\n", 0 },
        { "", false, "pass: updates: a\nQVN UPDATE CHECK: PASS\n", 0 },
        { "FAIL: setup: one\nQVN SETUP CHECK: FAIL\n", true, "pass: updates: a\nQVN UPDATE CHECK: PASS\n", 1 },
        { "pass: setup: one\n", true, "pass: updates: a\nFAIL: updates: b\nQVN UPDATE CHECK: FAIL\n", 1 },
        { "", false, "QVN UPDATE CHECK: FAIL\n", 1 },   // a failing summary alone counts as well
    };

    for (const auto& c : cases)
    {
        auto env = doubles.environment (folder);
        const juce::String setup (c.setup), update (c.update);
        if (c.hasSetup)
            env.setupSelfCheck = [setup] { return setup; };
        env.updateSelfCheck = [update] { return update; };

        const auto r = run ({ "--qvn-setup-check", "-g", "band", "-q" }, env);
        // Expected order: setup report, update report, an empty line, the version. The leading
        // line feed makes the empty line, since the update report already ends with one.
        EXPECT_EQ (r.output, setup + update + "\nQVN APP VERSION: 1.7.13\n") << c.setup << c.update;
        EXPECT_EQ (r.exitCode, c.exitCode) << c.setup << c.update;
        expectEndedUntouched (r);
    }
    EXPECT_EQ (doubles.defaultCalls, 0);
}

TEST_F (AppCommandLineChecks, SetupCheckWithTheRealUpdaterCheckPasses)
{
    auto env = doubles.environment (folder);
    env.updateSelfCheck = [] { return QvnUpdate::selfCheck(); };

    const auto r = run ({ "--qvn-setup-check" }, env);
    // Calls selfCheck again for comparison, so its text must not vary between calls. A failing
    // report would match itself here, hence the separate look for the PASS line.
    EXPECT_TRUE (r.output.startsWith (QvnUpdate::selfCheck() + "\nQVN APP VERSION: 1.7.13\n")) << r.output;
    EXPECT_TRUE (r.output.contains ("QVN UPDATE CHECK: PASS\n"));
    EXPECT_EQ (r.exitCode, 0);
}

TEST_F (AppCommandLineChecks, SetupCheckWinsOverVerifyAndLevels)
{
    // The setup check stands last among the arguments, so it cannot win by position. Together with
    // the tests below this gives the precedence: setup check, levels check, verify, then help and
    // version.
    const auto r = run ({ "--qvn-verify=" + installer.getFullPathName(), "--qvn-levels-check", "-v", "--qvn-setup-check" });
    EXPECT_TRUE (r.output.startsWith ("pass: updates: one\n")) << r.output;
    EXPECT_FALSE (r.output.contains ("QVN VERIFY")) << r.output;
    EXPECT_FALSE (r.output.contains ("LEVELS")) << r.output;
    EXPECT_FALSE (r.output.contains ("Quorvane version")) << r.output;
    EXPECT_EQ (doubles.signatureCalls, 0);
    expectEndedUntouched (r);
}

TEST_F (AppCommandLineChecks, LevelsCheckWithoutTheGuidedSetupFails)
{
    const auto r = run ({ "--qvn-levels-check", "-g", "band" });
    // levelsCheck is unset in this environment. The explanation goes to standard error, while the
    // output still has a FAIL line followed by an empty line, the same ending as after a supplied
    // report.
    EXPECT_EQ (r.output, "QVN LEVELS CHECK: FAIL\n\n");
    EXPECT_TRUE (r.errorOutput.contains ("guided setup")) << r.errorOutput;
    EXPECT_NE (r.exitCode, 0);
    expectEndedUntouched (r);
}

TEST_F (AppCommandLineChecks, LevelsCheckReportIsPrintedAndItsResultIsTheExitCode)
{
    struct Case { const char* report; bool allPassed; int exitCode; };
    const Case cases[] = {
        { "pass: one\npass: two\nQVN LEVELS CHECK: PASS\n", true, 0 },
        { "pass: one\nFAIL: two\nQVN LEVELS CHECK: FAIL\n", false, 1 },
        { "pass: one\nFAIL: two\n", true, 1 },   // a FAIL line fails even when the flag says otherwise
    };

    for (const auto& c : cases)
    {
        auto env = doubles.environment (folder);
        const juce::String report (c.report);
        const bool allPassed = c.allPassed;
        // The double answers in two ways, by flag and by text. The third case sets the flag to
        // true beside a FAIL line and still expects exit code 1, so a good flag alone does not
        // decide.
        env.levelsCheck = [report, allPassed] (bool& passed) { passed = allPassed; return report; };

        const auto r = run ({ "--qvn-levels-check", "--qvn-verify=x" }, env);
        EXPECT_EQ (r.output, report + "\n");
        EXPECT_EQ (r.exitCode, c.exitCode) << c.report;
        expectEndedUntouched (r);
    }
    EXPECT_EQ (doubles.signatureCalls, 0);
}

TEST_F (AppCommandLineChecks, VerifyAnswersForFileFolderAndMissingValues)
{
    struct Case
    {
        juce::StringArray args;
        // What signedByUs would say. The rows that expect "no such file" keep it true, so their
        // refusal can only come from the file lookup.
        bool answer;
        juce::String output;
        int exitCode;
        bool checked;
    };

    const auto path = installer.getFullPathName();
    // The value counts only after "=": with { "--qvn-verify", path } the path is a stray argument
    // and the file name is empty, so the answer is "no such file" although the installer exists.
    // Quotes around the whole argument are removed.
    const Case cases[] = {
        { { "--qvn-verify=" + path }, true, "QVN VERIFY: OURS\n", 0, true },
        { { "--qvn-verify=" + installer.getFileName() }, true, "QVN VERIFY: OURS\n", 0, true },   // relative to the working folder
        { { "\"--qvn-verify=" + path + "\"", "-g", "band" }, true, "QVN VERIFY: OURS\n", 0, true },
        { { "--qvn-verify=" + path }, false, "QVN VERIFY: NOT OURS (its signature is not ours)\n", 1, true },
        { { "--qvn-verify=" + folder.getChildFile ("missing.deb").getFullPathName() }, true,
          "QVN VERIFY: NOT OURS (no such file)\n", 1, false },
        { { "--qvn-verify=" + folder.getFullPathName() }, true, "QVN VERIFY: NOT OURS (no such file)\n", 1, false },
        { { "--qvn-verify", path }, true, "QVN VERIFY: NOT OURS (no such file)\n", 1, false },   // blank, not "="
        { { "--qvn-verify=" }, true, "QVN VERIFY: NOT OURS (no such file)\n", 1, false },
        { { "-h", "--qvn-verify=" + path }, true, "QVN VERIFY: OURS\n", 0, true },   // before help and version
    };

    for (const auto& c : cases)
    {
        Doubles d;
        d.signatureAnswer = c.answer;
        const auto r = AppCommandLine::evaluate (c.args, d.environment (folder), initialInfo());
        const auto where = c.args.joinIntoString (" ");

        EXPECT_EQ (r.output, c.output) << where;
        EXPECT_EQ (r.exitCode, c.exitCode) << where;
        EXPECT_EQ (d.signatureCalls, c.checked ? 1 : 0) << where;
        // Covers the relative name as well: File compares full paths, so the bare file name must
        // have been resolved against folder by now.
        if (c.checked)
            EXPECT_EQ (d.lastSignedFile, installer) << where;
        EXPECT_EQ (d.defaultCalls, 0) << where;
        expectEndedUntouched (r);
    }
}

TEST_F (AppCommandLineChecks, VerifyWithTheRealSignatureCheckRefusesAnUnsignedFile)
{
    auto env = doubles.environment (folder);
    env.signedByUs = [] (const juce::File& f, juce::String& reason) { return QvnUpdate::signedByUs (f, reason); };

    const auto r = run ({ "--qvn-verify=" + installer.getFullPathName() }, env);
    EXPECT_TRUE (r.output.startsWith ("QVN VERIFY: NOT OURS (")) << r.output;
    // Tells a refusal by the signature check from a failed lookup, which gives the same prefix and
    // exit code. The wording of the reason is left open.
    EXPECT_FALSE (r.output.contains ("no such file")) << r.output;
    EXPECT_TRUE (r.output.endsWith (")\n")) << r.output;
    EXPECT_EQ (r.exitCode, 1);
}

// ---------------------------------------------------------------------------------------------
// Link search

TEST (AppCommandLineLink, TakesTheLinkOutOfItsArgument)
{
    struct Case { const char* argument; const char* link; };
    const Case cases[] = {
        { "quorv://join/room", "quorv://join/room" },
        { "QUORV://Join", "QUORV://Join" },
        { "\"velorin://r?pw=a\" trailing", "velorin://r?pw=a" },
        { "x velorin://a\tb", "velorin://a" },
        { "see velorin://v then quorv://q", "quorv://q" },   // "quorv://" first, as for handed-over links
        { "quorv:/not-a-link", "" },
        { "-g", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AppLinks::linkFromArguments (juce::StringArray (c.argument)), juce::String (c.link)) << c.argument;
}

// ---------------------------------------------------------------------------------------------
// The default connection target on the command line

TEST (DefaultConnectionTarget, CommandLineWithTheRealDefaultJoinsOnTheMakersServer)
{
    AppCommandLine::Environment env;
    env.setupDefaultConnInfo = DefaultConnectionTarget::apply;

    const auto r = AppCommandLine::evaluate ({ "-g", "band" }, env);
    // -g leaves host and port alone, so these checks see what DefaultConnectionTarget::apply
    // wrote.
    EXPECT_EQ (r.connectionInfo.serverHost, QUORVANE_DEFAULT_SERVER_HOST);
    EXPECT_EQ (r.connectionInfo.serverPort, 10999);
    EXPECT_EQ (r.connectionInfo.userName, DefaultConnectionTarget::defaultUserName());
    EXPECT_EQ (r.connectionInfo.groupName, "band");
    EXPECT_TRUE (r.connectAtStart);
}

} // namespace
