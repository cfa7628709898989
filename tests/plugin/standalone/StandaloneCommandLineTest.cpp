// The standalone application's command line, decided before any display or
// audio device is opened.
#include "plugin/standalone/StandaloneCommandLine.h"

#include <gtest/gtest.h>

// The arguments and the presence of a display are passed in and the decision is returned, so each
// case runs without opening anything. The rows also fix the order: help wins over a later unknown
// option, a bad option is reported before a missing display (-x without one gives 2, not 1), and
// the display is checked last.
TEST (StandaloneCommandLine, DecidesWhatToDoBeforeAnythingOpens)
{
    using Action = StandaloneCommandLine::Action;

    const struct
    {
        const char* name;
        juce::StringArray arguments;
        bool hasDisplay;
        Action action;
        // 0 is for a start, help or version, 1 for a missing display, and 2 for an option or value
        // that is not accepted.
        int exitCode;
        const char* textContains;
    } cases[] {
        { "a plain start with a display", {}, true, Action::start, 0, "" },
        { "a plain start without one", {}, false, Action::printAndExit, 1, "needs a display" },
        { "help without a display", { "--help" }, false, Action::printAndExit, 0, "--version" },
        { "help, short", { "-h" }, true, Action::printAndExit, 0, "Usage: Tonlark" },
        { "the version without a display", { "--version" }, false, Action::printAndExit, 0, "Tonlark " },
        { "the version, short", { "-V" }, true, Action::printAndExit, 0, "Tonlark " },
        { "help wins over a later unknown option", { "--help", "--nonsense" }, true, Action::printAndExit, 0, "Usage:" },
        { "an unknown option", { "--nonsense" }, true, Action::printAndExit, 2, "unknown option '--nonsense'" },
        { "an unknown option without a display", { "-x" }, false, Action::printAndExit, 2, "--help" },
        { "JUCE's own helper process", { "--juce-gtkwebkitfork-child", "1" }, false, Action::start, 0, "" },
        { "sync out with its value", { "--sync-out", "midi" }, true, Action::start, 0, "" },
        { "sync out with an equals sign", { "--sync-out=transport" }, true, Action::start, 0, "" },
        { "sync out still needs a display", { "--sync-out", "off" }, false, Action::printAndExit, 1, "needs a display" },
        { "sync out with a value it cannot take", { "--sync-out", "loud" }, true, Action::printAndExit, 2, "off, midi or transport" },
        { "sync out without its value", { "--sync-out" }, true, Action::printAndExit, 2, "needs a value" },
        { "help with sync out", { "--sync-out", "midi", "--help" }, false, Action::printAndExit, 0, "--sync-out" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto outcome = StandaloneCommandLine::decide (c.arguments, c.hasDisplay);
        EXPECT_EQ (outcome.action, c.action);
        EXPECT_EQ (outcome.exitCode, c.exitCode);
        EXPECT_TRUE (outcome.text.contains (c.textContains)) << outcome.text;
        // Text goes to standard error exactly when the exit code is not 0, so the output of help
        // and version can be piped.
        EXPECT_EQ (outcome.toStandardError, c.exitCode != 0);
    }
}

TEST (StandaloneCommandLine, HelpListsEveryOption)
{
    const auto help = StandaloneCommandLine::getHelpText();

    // Walks the option table itself, so an option added there is covered without a change here,
    // and fails if the help text leaves out its name or description.
    for (const auto& option : StandaloneCommandLine::getOptions())
    {
        EXPECT_TRUE (help.contains (option.name)) << option.name;
        EXPECT_TRUE (help.contains (option.help)) << option.name;
    }
}
