/*
 * Turns the command line into one Outcome, either a start or a text with an exit code, and leaves
 * acting on it to the caller. One option table feeds both the lookup and the help text, but
 * decide() acts on each option by name, so a new row also needs its own branch there or the option
 * is accepted and ignored. The display comes into it only after the arguments have been gone
 * through, which lets help and version answer without one. canReachDisplay() is a separate probe
 * that opens a connection and closes it at once.
 */
#include "plugin/standalone/StandaloneCommandLine.h"

#include "plugin/sync/SyncOutOption.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// JUCE's own processes (the web view's helper) pass their own options.
bool isJuceInternalOption (const juce::String& argument)
{
    return argument.startsWith ("--juce-");
}

// Matches the whole argument and its case, so "-V" is found and "-v" is not. The result points
// into the static table and stays valid while the program runs; nullptr means no such option.
const StandaloneCommandLine::Option* findOption (const juce::String& argument)
{
    for (const auto& option : StandaloneCommandLine::getOptions())
        if (argument == option.name || (option.shortName != nullptr && argument == option.shortName))
            return &option;

    return nullptr;
}

// Nothing is printed here: the text and its destination travel back in the Outcome. Exit codes in
// use are 0 for help and version, 1 for no display and 2 for a bad command line.
StandaloneCommandLine::Outcome printAndExit (const juce::String& text, int exitCode, bool toStandardError = false)
{
    return { StandaloneCommandLine::Action::printAndExit, text, exitCode, toStandardError };
}
} // namespace

const std::vector<StandaloneCommandLine::Option>& StandaloneCommandLine::getOptions()
{
    static const std::vector<Option> options {
        { "--help", "-h", "show this help and exit" },
        { "--version", "-V", "show the version and exit" },
        { "--sync-out", nullptr, "off|midi|transport: send the tempo on show as MIDI clock on the JACK\n"
                                 "                        port Tonlark:clock_out (midi), and lead the JACK transport\n"
                                 "                        (transport), for this session" },
    };

    return options;
}

juce::String StandaloneCommandLine::getHelpText()
{
    juce::String text;
    text << "Usage: " << JucePlugin_Name << " [options]\n\n"
         << "Tuner, tap tempo, tempo from audio, host transport, level and correlation, in one window.\n"
         << "It needs a display; the audio device is chosen in its Options menu.\n\n"
         << "Options:\n";

    for (const auto& option : getOptions())
    {
        // Four spaces stand in for a missing "-h, " so that the long names line up. Padding to 22
        // after the two-space indent starts the help at column 24, which the continuation lines in
        // the table are indented to match.
        auto names = option.shortName != nullptr ? juce::String (option.shortName) + ", " + option.name : juce::String ("    ") + option.name;
        text << "  " << names.paddedRight (' ', 22) << option.help << "\n";
    }

    return text;
}

juce::String StandaloneCommandLine::getVersionText()
{
    return juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString + "\n";
}

StandaloneCommandLine::Outcome StandaloneCommandLine::decide (const juce::StringArray& arguments, bool hasDisplay)
{
    // The sync-out choice and its value are the application's to act on;
    // here only a value it cannot take ends the start.
    if (const auto sync = SyncOutOption::parse (arguments); sync.error.isNotEmpty())
        return printAndExit (juce::String (JucePlugin_Name) + ": " + sync.error + "\n", 2, true);

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // The default Outcome is a start, so a helper process skips both the remaining arguments
        // and the display check.
        if (isJuceInternalOption (argument))
            return {};

        // The joined form carries its value with it, so no further argument is skipped. It has to
        // be caught before findOption(), which would not match it and would have it reported as
        // unknown.
        if (argument.startsWith ("--sync-out="))
            continue;

        const auto* option = findOption (argument);

        if (option != nullptr && juce::String (option->name) == "--sync-out")
        {
            // With "--sync-out midi --version", i moves from 0 to 1 here and the loop moves it to
            // 2, so "midi" is not taken for an unknown option.
            ++i; // its value
            continue;
        }


        // This has to come before the name comparisons below, which dereference the option.
        if (option == nullptr)
            return printAndExit (juce::String (JucePlugin_Name) + ": unknown option '" + argument + "'\n"
                                     + "Try '" + JucePlugin_Name + " --help'.\n",
                                 2, true);

        if (juce::String (option->name) == "--help")
            return printAndExit (getHelpText(), 0);

        if (juce::String (option->name) == "--version")
            return printAndExit (getVersionText(), 0);
    }

    if (! hasDisplay)
    {
        const auto* display = std::getenv ("DISPLAY");
        // A DISPLAY that is set but empty shows as '' here, which tells it apart from one that is
        // not set.
        const auto which = display != nullptr ? "DISPLAY is '" + juce::String (display) + "'" : juce::String ("DISPLAY is not set");
        return printAndExit (juce::String (JucePlugin_Name) + " needs a display to show its window, and none could be opened ("
                                 + which + ").\nFor audio files without a window, use tonlark-analyze.\n",
                             1, true);
    }

    return {};
}

bool StandaloneCommandLine::canReachDisplay()
{
    const auto* name = std::getenv ("DISPLAY");

    // An empty DISPLAY counts as unset, and the library is then not loaded at all.
    if (name == nullptr || *name == 0)
        return false;

    // The X library as JUCE itself loads it, asked only to connect.
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto* open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto* close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    auto reachable = false;

    // Both functions are needed: without the second, a connection that was opened could not be
    // closed again.
    if (open != nullptr && close != nullptr)
    {
        if (auto* display = open (name))
        {
            reachable = true;
            close (display);
        }
    }

    // Unloading comes last because open and close point into the library.
    dlclose (x11);
    return reachable;
}
