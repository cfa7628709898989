#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What the standalone application makes of its command line, before JUCE
// opens a display or an audio device: help and the version are printed
// without either, and a start without a display is refused with a word
// about it rather than left to crash. Window-free; main() acts on it.
class StandaloneCommandLine
{
public:
    enum class Action
    {
        start, // open the window and the audio device
        printAndExit // print `text` to stdout and exit with `exitCode`
    };

    struct Outcome
    {
        Action action = Action::start;
        juce::String text;
        int exitCode = 0;
        bool toStandardError = false;
    };

    // One option of the command line, as --help lists it.
    struct Option
    {
        const char* name;
        const char* shortName; // nullptr for none
        const char* help;
    };

    static const std::vector<Option>& getOptions();

    // `arguments` without the program's name; `hasDisplay` whether a
    // display can be reached.
    static Outcome decide (const juce::StringArray& arguments, bool hasDisplay);

    static juce::String getHelpText();
    static juce::String getVersionText();

    // Whether an X display can be opened (DISPLAY set and answering).
    static bool canReachDisplay();
};
