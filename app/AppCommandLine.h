// AppCommandLine: what the standalone application's command line asks for. It reads the process
// arguments once, before anything is built, with JUCE's argument-list rules ("-g band" and
// "--group=band"), and answers with a Result: the connection target and flags that start-up
// uses, the text to print and, when the application is to end at once, its exit code. It runs
// the built-in checks through the functions the caller hands it, and prints nothing itself.
//
// Values from the command line are data only: nothing here opens or runs them; the one file
// that is looked at is the installer that --qvn-verify names, which goes to the signature check.
//
// Threads: any (the application calls it on the message thread, before the message loop runs);
// the functions share no state.
#pragma once

#include "OvoServerConnectionInfo.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class AppCommandLine
{
public:
    AppCommandLine() = delete;

    /** What the evaluation needs from the outside; tests pass doubles. */
    struct Environment
    {
        /** Fills the default target: user name, default server host, port 10999. */
        std::function<void (OvoServerConnectionInfo&)> setupDefaultConnInfo;
        /** The guided setup's self-check report; may be empty (nothing printed for it). */
        std::function<juce::String()> setupSelfCheck;
        /** The updater's self-check report (QvnUpdate::selfCheck). */
        std::function<juce::String()> updateSelfCheck;
        /** Whether an installer carries the maker's signature; fills reason when not
            (QvnUpdate::signedByUs). */
        std::function<bool (const juce::File&, juce::String& reason)> signedByUs;
        /** The input-levels check's report; sets allPassed. May be empty: the check then
            fails, since this build has nothing to run it on. */
        std::function<juce::String (bool& allPassed)> levelsCheck;
        /** Where relative file names are taken from; the process's working directory when
            left as the default File. */
        juce::File workingDirectory;
    };

    struct Result
    {
        OvoServerConnectionInfo connectionInfo;   // starts as the caller's
        bool connectInfoGiven = false, connectAtStart = false, quitAfterCommandLine = false, headless = false;
        juce::String loadSetupFile;
        juce::String startupLink;   // the link found on the command line (empty when none)
        juce::String output;        // everything to print on standard output
        juce::String errorOutput;   // anything for standard error (e.g. a refused port)
        int exitCode = 0;           // the process exit code when quitAfterCommandLine is set
    };

    /** Evaluates the process arguments that follow the program path. */
    static Result evaluate (const juce::StringArray& argsAfterProgramPath, const Environment&,
                            const OvoServerConnectionInfo& initial = {});

    /** What -h prints: the usage line, the options and their descriptions, an empty line. */
    static juce::String helpText();

    /** The options the help lists, in the order they are printed (descriptions translated). */
    static std::vector<juce::ConsoleApplication::Command> helpCommands();

    /** The rows of the help for these entries: descriptions start in one column after the
        argument descriptions (at most 38 characters wide, plus two blanks), long descriptions
        follow on a line of their own, indented by five blanks. */
    static juce::String formatCommandList (const std::vector<juce::ConsoleApplication::Command>&);

    /** True when a check's report has a line that begins with "FAIL" or a summary line
        ("QVN ... CHECK: FAIL"). */
    static bool reportHasFailure (const juce::String& report);

    static constexpr const char* applicationName = "Quorvane";
    static constexpr const char* applicationVersion = "1.7.13";
    static constexpr juce::int32 defaultServerPort = 10999;
};
