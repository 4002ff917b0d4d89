// AppCommandLine: the evaluation order of the command line, the help layout, the link search and
// the server-port reading. See AppCommandLine.h for threads.
#include "AppCommandLine.h"

#include "AppLinks.h"

namespace
{

// In JUCE's argument lists the "|" separates alternative spellings of one option, so "-g" and
// "--group" both match. The three long "--qvn-" options have no short form and get no entry in
// helpCommands().
constexpr const char* helpOption = "-h|--help";
constexpr const char* versionOption = "-v|--version";
constexpr const char* groupOption = "-g|--group";
constexpr const char* userNameOption = "-n|--username";
constexpr const char* groupPasswordOption = "-p|--group-password";
constexpr const char* serverOption = "-c|--connectionserver";
constexpr const char* loadSetupOption = "-l|--load-setup";
constexpr const char* headlessOption = "-q|--headless";
constexpr const char* setupCheckOption = "--qvn-setup-check";
constexpr const char* levelsCheckOption = "--qvn-levels-check";
constexpr const char* verifyOption = "--qvn-verify";

// Held as int64 so that it compares directly with the result of readDecimal(), whose limit of
// 1000000000 lies well above it: a clipped value still reads as too large.
constexpr juce::int64 largestPort = 65535;

// Exit codes when the application ends after the command line.
constexpr int exitFailed = 1;     // a check failed, or the command line could not be carried out
// Kept apart from exitFailed so that a calling script can tell a refused port from a failed check.
constexpr int exitBadValue = 2;   // a value on the command line was refused

// The widest argument-description column, before the two blanks that follow it.
constexpr int maxArgumentColumn = 38;
constexpr int minArgumentColumn = 4;

// Reads a decimal integer the way the port text is read: optional leading blanks and a sign,
// then digits up to the first other character; 0 when there are no digits. The value saturates
// well above any port, so a long run of digits cannot overflow.
juce::int64 readDecimal (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    // The sign is consumed whether it is plus or minus, and only minus is remembered: "+80" gives
    // 80 and "-5" gives -5, which evaluate() treats like a missing port.
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');

    // The clipping happens after each digit, so the largest intermediate is 1000000000 * 10 + 9.
    // That needs the 64-bit type; it would not fit in 32 bits.
    constexpr juce::int64 saturation = 1000000000;
    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (saturation, value * 10 + (juce::int64) (*p - '0'));

    return negative ? -value : value;
}

} // namespace

// Sets the exit code of the self-checks from their printed text. Matching is case-sensitive, and
// an empty report has no failure.
bool AppCommandLine::reportHasFailure (const juce::String& report)
{
    for (const auto& line : juce::StringArray::fromLines (report))
    {
        // Tested on the untrimmed line: an indented "FAIL" does not count here, while the summary
        // line below is recognised with blanks around it.
        if (line.startsWith ("FAIL"))
            return true;

        const auto trimmed = line.trim();
        if (trimmed.startsWith ("QVN ") && trimmed.endsWith (" CHECK: FAIL"))
            return true;
    }

    return false;
}

// Uses a juce::ConsoleApplication purely as a container for building the entries; it is never run.
// The order of the add() calls is the order of the printed rows.
std::vector<juce::ConsoleApplication::Command> AppCommandLine::helpCommands()
{
    // The options are evaluated in a fixed order by evaluate(); the entries carry no action.
    juce::ConsoleApplication commands;
    const auto add = [&commands] (const char* option, const char* arguments, const char* shortText,
                                  const char* longText)
    {
        // NEEDS_TRANS only marks the literals for translation; the lookup happens here, so the
        // texts follow the language in force at the time of the call. An empty long text stays
        // empty, which makes formatCommandList() leave out its line.
        commands.addCommand ({ option, arguments, TRANS (shortText),
                               juce::String (longText).isEmpty() ? juce::String() : TRANS (longText),
                               [] (const juce::ArgumentList&) {} });
    };

    add (helpOption, "-h|--help", NEEDS_TRANS ("Prints the list of commands"), "");
    add (versionOption, "-v|--version", NEEDS_TRANS ("Prints the current version number only"), "");
    add (groupOption, "-g|--group <groupname>", NEEDS_TRANS ("Specify the group name to immediately connect to upon launch"), "");
    add (userNameOption, "-n|--username <username>",
         NEEDS_TRANS ("Specify the displayed username for yourself when connecting to a group"), "");
    add (groupPasswordOption, "-p|--group-password <password>",
         NEEDS_TRANS ("Specify the password to use for the group name to connect to (optional)"), "");
    add (serverOption, "-c|--connectionserver <address[:port]>",
         NEEDS_TRANS ("Specify connection server to use when connecting to a group (optional)"), "");
    add (loadSetupOption, "-l|--load-setup <setup-filename>", NEEDS_TRANS ("Specify the filename of a setup file to load."),
         NEEDS_TRANS ("The setup file can be created using the Save Setup feature from the full application, and includes "
         "any device selection, input mixer setup, and all other options. If you don't specify a full or "
         "relative pathname it will look for a preset file by that name in the last used setup folder."));
    add (headlessOption, "-q|--headless",
         NEEDS_TRANS ("If specified, no GUI will be used and the application will be run headless."),
         NEEDS_TRANS ("You'll need to use other command-line options to connect to a group... eventually there will be "
         "an OSC remote control interface."));

    return commands.getCommands();
}

juce::String AppCommandLine::formatCommandList (const std::vector<juce::ConsoleApplication::Command>& commands)
{
    int longest = 0;
    for (const auto& c : commands)
        longest = std::max (longest, c.argumentDescription.length());

    // The longest entry sets the width within 4 to 38, and the two blanks are added after the
    // clamp. In the present list "-c|--connectionserver <address[:port]>" has 38 characters, which
    // gives a column of 40.
    const int column = juce::jmin (juce::jmax (minArgumentColumn, longest), maxArgumentColumn) + 2;

    juce::String text;
    for (const auto& c : commands)
    {
        // An entry longer than the column does not widen it for the others; its short description
        // moves to the next line instead.
        if (c.argumentDescription.length() <= column)
            text << "  " << c.argumentDescription.paddedRight (' ', column) << c.shortDescription << "\n";
        else
            text << "  " << c.argumentDescription << "\n"
                 << juce::String::repeatedString (" ", column) << c.shortDescription << "\n";

        if (c.longDescription.isNotEmpty())
            text << "     " << c.longDescription << "\n";
    }

    return text;
}

juce::String AppCommandLine::helpText()
{
    return TRANS ("Usage: ") + applicationName + " [options...]  [connect_URL]\n"
         + formatCommandList (helpCommands())
         + "\n";
}

// Works through the cases by priority: link, setup check, levels check, verify, version and help,
// then the connection options. The earlier cases return at once, so options that belong to later
// ones are ignored. Options are removed from args as they are read, and nothing is printed or
// ended here: the caller acts on the Result.
AppCommandLine::Result AppCommandLine::evaluate (const juce::StringArray& argsAfterProgramPath,
                                                 const Environment& env,
                                                 const OvoServerConnectionInfo& initial)
{
    Result result;
    result.connectionInfo = initial;

    // Works on result.connectionInfo, which already holds the caller's initial values; without a
    // function those values remain as they are.
    const auto setupDefault = [&env, &result]
    {
        if (env.setupDefaultConnInfo)
            env.setupDefaultConnInfo (result.connectionInfo);
    };

    // A link anywhere (the arguments as they came) starts the window with the default target and
    // nothing else: what to do with the link is the caller's choice.
    if (const auto link = AppLinks::linkFromArguments (argsAfterProgramPath); link.isNotEmpty())
    {
        setupDefault();
        result.startupLink = link;
        return result;
    }

    // Trimmed, empty ones dropped, surrounding quotes removed.
    juce::ArgumentList args (applicationName, argsAfterProgramPath);

    // A function that is not set gives an empty report, which prints nothing and does not count as
    // a failure. The two reports are judged separately, and one failure in either is enough for
    // exit code 1.
    if (args.removeOptionIfFound (setupCheckOption))
    {
        const auto setupReport = env.setupSelfCheck ? env.setupSelfCheck() : juce::String();
        const auto updateReport = env.updateSelfCheck ? env.updateSelfCheck() : juce::String();

        result.output << setupReport << updateReport << "\n"
                      << "QVN APP VERSION: " << applicationVersion << "\n";
        result.exitCode = reportHasFailure (setupReport) || reportHasFailure (updateReport) ? exitFailed : 0;
        result.quitAfterCommandLine = true;
        return result;
    }

    if (args.removeOptionIfFound (levelsCheckOption))
    {
        if (env.levelsCheck)
        {
            // Starts as false so that a check which never sets it counts as failed. Exit code 0
            // needs both the flag and a report without a failure line.
            bool allPassed = false;
            const auto report = env.levelsCheck (allPassed);
            result.output << report << "\n";
            result.exitCode = allPassed && ! reportHasFailure (report) ? 0 : exitFailed;
        }
        else
        {
            result.output << "QVN LEVELS CHECK: FAIL\n" << "\n";
            result.errorOutput << "The levels check needs the guided setup, which this build does not contain.\n";
            result.exitCode = exitFailed;
        }

        result.quitAfterCommandLine = true;
        return result;
    }

    // Presence is tested apart from the value, because a bare "--qvn-verify" has none and must
    // still be answered: it ends as "NOT OURS (no such file)" with exit code 1. As a long option
    // it takes its value after "=".
    if (args.containsOption (verifyOption))
    {
        const auto name = args.removeValueForOption (verifyOption);
        // getChildFile() below resolves a relative name against this folder and takes an absolute
        // path as it is.
        const auto base = env.workingDirectory == juce::File() ? juce::File::getCurrentWorkingDirectory()
                                                               : env.workingDirectory;
        bool ours = false;
        juce::String reason = "no such file";

        if (name.isNotEmpty())
        {
            const auto installer = base.getChildFile (name);
            if (installer.existsAsFile())
            {
                // Cleared so that "no such file" cannot survive for a file that exists. If the
                // check is not set, or refuses without giving a reason, the general text below is
                // used.
                reason = {};
                ours = env.signedByUs && env.signedByUs (installer, reason);
                if (! ours && reason.isEmpty())
                    reason = "this computer could not check it";
            }
        }

        result.output << "QVN VERIFY: " << (ours ? juce::String ("OURS") : "NOT OURS (" + reason + ")") << "\n";
        result.exitCode = ours ? 0 : exitFailed;
        result.quitAfterCommandLine = true;
        return result;
    }

    // Does not return yet, so "-v -h" prints the version line and then the help.
    if (args.removeOptionIfFound (versionOption))
    {
        result.output << applicationName << TRANS (" version ") << applicationVersion << "\n";
        result.quitAfterCommandLine = true;
    }

    if (args.containsOption (helpOption))
    {
        result.output << helpText();
        result.quitAfterCommandLine = true;
        return result;
    }

    if (result.quitAfterCommandLine)
        return result;

    // Must come before the options are read, since it would otherwise overwrite the values they
    // set.
    setupDefault();

    // Each option is searched among all remaining arguments; -q comes last so that a group counts
    // wherever it stands.
    const auto server = args.removeValueForOption (serverOption);
    if (server.isNotEmpty())
    {
        // A server without a usable port gets 10999, even when the target filled in above had
        // another port. "host", "host:", "host:abc" and "host:0" all end there, while "host:4711x"
        // gives 4711.
        juce::int32 port = defaultServerPort;

        if (server.containsChar (':'))
        {
            const auto portText = server.fromFirstOccurrenceOf (":", false, false);
            const auto value = readDecimal (portText);

            // Only a value above the range is refused: "host:70000" ends with exit code 2 before
            // the host is stored or a later option is read.
            if (value > largestPort)
            {
                result.errorOutput << TRANS ("Error: the connection server port must be between 1 and 65535: ")
                                   << portText.trim() << "\n";
                result.exitCode = exitBadValue;
                result.quitAfterCommandLine = true;
                return result;
            }

            if (value >= 1)
                port = (juce::int32) value;
        }

        result.connectionInfo.serverHost = server.upToFirstOccurrenceOf (":", false, false);
        result.connectionInfo.serverPort = port;
        result.connectInfoGiven = true;
    }

    // A group or user name of blanks only counts as no value: it would join a group without a name.
    const auto group = args.removeValueForOption (groupOption).trim();
    // Only a group sets connectAtStart; server, password and user name merely change the target
    // and mark it as given.
    if (group.isNotEmpty())
    {
        result.connectionInfo.groupName = group;
        result.connectInfoGiven = true;
        result.connectAtStart = true;
    }

    // Not trimmed here, unlike the group and user name, since blanks can belong to a password.
    const auto groupPassword = args.removeValueForOption (groupPasswordOption);
    if (groupPassword.isNotEmpty())
    {
        result.connectionInfo.groupPassword = groupPassword;
        result.connectInfoGiven = true;
    }

    const auto userName = args.removeValueForOption (userNameOption).trim();
    if (userName.isNotEmpty())
    {
        result.connectionInfo.userName = userName;
        result.connectInfoGiven = true;
    }

    // Passed on as text, without resolving the path or testing that the file exists, and it does
    // not count as connection information.
    const auto setupFile = args.removeValueForOption (loadSetupOption);
    if (setupFile.isNotEmpty())
        result.loadSetupFile = setupFile;

    if (args.removeOptionIfFound (headlessOption))
    {
        result.headless = true;

        // Without a window nobody could pick a group later, so "-q" without "-g" ends with exit
        // code 1.
        if (! result.connectAtStart)
        {
            result.output << TRANS ("Error: you need to specify a group to connect to for headless operation "
                                    "right now... eventually there will be an OSC interface.")
                          << "\n";
            result.exitCode = exitFailed;
            result.quitAfterCommandLine = true;
        }
    }

    return result;
}
