/*
 * Reads the sync mode for this session from the command line and supplies the matching help text.
 * It goes through the arguments once, passes over what it does not know, and returns at the first
 * missing or unreadable value. Otherwise the last option given decides the mode.
 */
#include "plugin/sync/SyncOutOption.h"

namespace
{
constexpr const char* optionName = "--sync-out";

// Leaves the mode as it was when the word is unknown; case and surrounding blanks do not matter,
// so " MIDI " reads as midi.
bool readMode (const juce::String& word, SyncOutMode& mode)
{
    const auto value = word.trim().toLowerCase();

    if (value == "off")
        mode = SyncOutMode::off;
    else if (value == "midi")
        mode = SyncOutMode::midiClock;
    else if (value == "transport")
        mode = SyncOutMode::midiClockAndTransport;
    else
        return false;

    return true;
}
} // namespace

SyncOutOption::Parsed SyncOutOption::parse (const juce::StringArray& arguments)
{
    Parsed parsed;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        juce::String value;

        if (argument == optionName)
        {
            if (i + 1 >= arguments.size())
            {
                parsed.error = juce::String (optionName) + " needs a value: off, midi or transport";
                return parsed;
            }

            // Takes the next argument whatever it is, so "--sync-out --help" fails on the value
            // "--help".
            value = arguments[++i];
        }
        else if (argument.startsWith (juce::String (optionName) + "="))
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        }
        else
        {
            continue; // another option: not ours to judge
        }

        if (! readMode (value, parsed.mode))
        {
            // An earlier valid option may already have set given and mode, so the error has to be
            // looked at first.
            parsed.error = juce::String (optionName) + " takes off, midi or transport, not '" + value + "'";
            return parsed;
        }

        parsed.given = true; // the last one given counts
    }

    return parsed;
}

juce::String SyncOutOption::getHelpText()
{
    return "  --sync-out off|midi|transport\n"
           "                 send the tempo on show to other gear for this session: off, MIDI\n"
           "                 clock on the JACK port Tonlark:clock_out (midi), or MIDI clock and\n"
           "                 the JACK transport with Tonlark as its timebase master (transport)\n";
}
