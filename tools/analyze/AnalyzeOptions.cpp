/*
 * Turns the command line into an AnalyzeOptions value or a one-line error, and holds the help
 * text. parseOptions walks the arguments once from left to right, writes each value straight into
 * the options and stops at the first mistake. Rules that involve two options wait until the walk
 * is over, so the order on the command line does not matter to them. Numbers pass a strict check
 * of their characters before JUCE converts them. Nothing is printed or opened here: the caller has
 * to look at the error first, because the options may be half filled when there is one.
 */
#include "AnalyzeOptions.h"

#include "analysis/tempo/PreferredTempoRange.h"

namespace tonlark::analyze
{

namespace
{
    // A whole decimal number, nothing else ("512", not "512k" or "5e2").
    bool parseInteger (const juce::String& text, int& value)
    {
        // Nine digits at most keep the number within an int: 999999999 fits, while ten digits
        // could exceed 2147483647. The empty text needs its own test, since it contains no wrong
        // character either.
        if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
            return false;

        value = text.getIntValue();
        return true;
    }

    // Digits with at most one decimal point; a sign or an exponent is refused. On failure the
    // value stays as it was.
    bool parseDecimal (const juce::String& text, double& value)
    {
        // The first and last point are at the same place when there is one, and both -1 when there
        // is none. In "1.2.3" they are at 1 and 3, so it is refused.
        if (text.isEmpty() || text.length() > 16 || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
            return false;

        value = text.getDoubleValue();
        return true;
    }

    // "MIN-MAX" in BPM: two numbers, the first below the second, clamped to
    // the span the detector reads; a band with nothing left of it is refused.
    juce::String parseTempoRange (const juce::String& text, AnalyzeOptions& options)
    {
        // Starts each refusal below with what the user typed. An empty result means success.
        const auto usage = "--tempo-range " + text + ": ";
        // Splits at the first dash. As parseDecimal accepts no dash, "100-200-300" fails on its
        // second half "200-300", and "-5-100" on its empty first half. Spaces around the dash are
        // trimmed.
        const auto dash = text.indexOfChar ('-');
        double low = 0.0, high = 0.0;

        if (dash < 0 || ! parseDecimal (text.substring (0, dash).trim(), low)
            || ! parseDecimal (text.substring (dash + 1).trim(), high))
            return usage + "the tempo range must be two tempi in BPM joined by a dash, such as 100-200";

        if (! (low > 0.0 && high > low))
            return usage + "the first tempo must be above 0 and below the second, such as 100-200";

        // With the span of 30 to 300 BPM given in the help, "20-100" becomes 30-100, while
        // "400-500" has nothing left and comes back as automatic.
        const auto range = PreferredTempoRange::fromBpm (low, high);

        if (range.isAutomatic())
            return usage + "the tempo range must overlap " + juce::String (PreferredTempoRange::lowestBpm, 0) + "-" + juce::String (PreferredTempoRange::highestBpm, 0) + " BPM";

        // Stored after the last check, and as clamped, not as typed. A refused range thus leaves
        // the options as they were.
        options.tempoRangeMinBpm = range.minBpm;
        options.tempoRangeMaxBpm = range.maxBpm;
        return {};
    }
} // namespace

// Keeps to the same bounds as --jobs: a machine with 128 processors gets 64 jobs.
int getDefaultJobCount()
{
    return juce::jlimit (1, maxJobs, juce::SystemStats::getNumCpus());
}

ParsedOptions parseOptions (const juce::StringArray& arguments)
{
    ParsedOptions parsed;
    auto& options = parsed.options;
    // Set before the walk, so that --jobs can replace it.
    options.jobs = getDefaultJobCount();
    // Both analyses are on by default, so --pitch cannot just switch its own on: it has to switch
    // the other off, unless --tempo is given too. These flags gather the choice until the walk is
    // over.
    bool pitchChosen = false, tempoChosen = false, onlyFilesFollow = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];

        // A lone "-" counts as a file name, and after "--" so does everything else, which lets
        // through a file called "-take.wav".
        if (onlyFilesFollow || ! arg.startsWith ("-") || arg == "-")
        {
            options.files.add (arg);
            continue;
        }

        // Accepts "--jobs=4" and "--jobs 4". The second form moves i forward, so the walk does not
        // meet the value again as a file. It fails when the option is the last argument; "--plot="
        // succeeds with an empty value.
        auto takeValue = [&] (juce::String& value) -> bool
        {
            if (arg.contains ("="))
            {
                value = arg.fromFirstOccurrenceOf ("=", false, false);
                return true;
            }

            if (i + 1 >= arguments.size())
                return false;

            value = arguments[++i];
            return true;
        };

        // Options with a value are compared by this name, plain switches by the whole argument;
        // "--json=1" is therefore an unknown option.
        const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
        juce::String value;

        if (arg == "--")
            onlyFilesFollow = true;
        else if (arg == "-h" || arg == "--help")
            options.showHelp = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--csv")
            options.csv = true;
        else if (arg == "--live")
            options.live = true;
        else if (arg == "--pitch")
            pitchChosen = true;
        else if (arg == "--tempo")
            tempoChosen = true;
        else if (name == "--reference")
        {
            // The number is parsed first and its range tested second, both on the option itself.
            // The message spells out 430 and 450, so it has to change along with minReferenceHz
            // and maxReferenceHz.
            if (! takeValue (value))
                parsed.error = "--reference needs a frequency in Hz";
            else if (! parseDecimal (value, options.referenceHz)
                     || options.referenceHz < minReferenceHz || options.referenceHz > maxReferenceHz)
                parsed.error = "--reference " + value + ": the reference pitch must be a number from 430 to 450 Hz";
        }
        else if (name == "--block-size")
        {
            if (! takeValue (value))
                parsed.error = "--block-size needs a number of samples";
            else if (! parseInteger (value, options.blockSize)
                     || options.blockSize < minBlockSize || options.blockSize > maxBlockSize)
                parsed.error = "--block-size " + value + ": the block size must be a whole number from "
                               + juce::String (minBlockSize) + " to " + juce::String (maxBlockSize);
        }
        else if (name == "--plot")
        {
            // An empty path is refused because an empty plotPath is also what the options hold
            // when --plot was not given.
            if (! takeValue (value) || value.isEmpty())
                parsed.error = "--plot needs an SVG file, or a folder for several files";
            else
                options.plotPath = value;
        }
        else if (name == "--midi-clock")
        {
            if (! takeValue (value) || value.isEmpty())
                parsed.error = "--midi-clock needs a MIDI file to write (such as song.mid)";
            else
                options.midiClockPath = value;
        }
        else if (name == "--jobs")
        {
            // "0" passes parseInteger as a whole number, so the lower bound needs its own test.
            if (! takeValue (value))
                parsed.error = "--jobs needs a number of files to analyse at the same time";
            else if (! parseInteger (value, options.jobs) || options.jobs < 1 || options.jobs > maxJobs)
                parsed.error = "--jobs " + value + ": the number of jobs must be a whole number from 1 to " + juce::String (maxJobs);
        }
        else if (name == "--tempo-range")
        {
            if (! takeValue (value))
                parsed.error = "--tempo-range needs a range of tempi in BPM, such as 100-200";
            else
                parsed.error = parseTempoRange (value, options);
        }
        else
        {
            parsed.error = "unknown option " + arg + " (see --help)";
        }

        // Returning here means the error is empty whenever the next argument is read, so a later
        // option cannot overwrite an earlier message.
        if (parsed.error.isNotEmpty())
            return parsed;
    }

    if (options.json && options.csv)
    {
        parsed.error = "--json and --csv cannot be used together";
        return parsed;
    }

    // With neither switch, or with both, both analyses run; with "--pitch" alone, runTempo becomes
    // false.
    if (pitchChosen || tempoChosen)
    {
        options.runPitch = pitchChosen;
        options.runTempo = tempoChosen;
    }

    // Has to come after the step above, which settles runTempo: "--live --pitch" is refused,
    // "--live --pitch --tempo" is not.
    if (options.live && ! options.runTempo)
    {
        parsed.error = "--live follows the tempo: it cannot go with --pitch alone";
        return parsed;
    }

    if (options.live && options.csv)
    {
        parsed.error = "--live and --csv cannot be used together (a row has no room for the readings; use --json)";
        return parsed;
    }

    // Help needs no file. The conflicts above are still reported when --help is given.
    if (options.files.isEmpty() && ! options.showHelp)
        parsed.error = "no audio file given (see --help)";

    return parsed;
}

// The limits in this text are typed in, not taken from the constants: 1 to 64 jobs, 430 to 450 Hz,
// blocks of 16 to 8192 and 30 to 300 BPM. Change a constant and its line here has to follow.
juce::String getUsageText()
{
    return "Usage: tonlark-analyze [options] FILE|FOLDER...\n"
           "\n"
           "Finds the notes and the tempo of audio files (WAV, AIFF, FLAC, Ogg Vorbis, MP3)\n"
           "with the same analysis as the Tonlark window, faster than real time. A folder\n"
           "is searched with its subfolders; its audio files are analysed in the order of\n"
           "their paths, and the other files are skipped and counted on stderr.\n"
           "\n"
           "Options:\n"
           "  --pitch              find the notes only\n"
           "  --tempo              find the tempo only (default: both)\n"
           "  --json               write JSON Lines: one JSON document per file, each on one line\n"
           "  --csv                write CSV (RFC 4180): a header, then one row per file\n"
           "  --live               also report what Live shows while the file plays, as the\n"
           "                       window would run it: the tempo of the big display (none\n"
           "                       for \"-- BPM\"), its status and confidence; ten readings a\n"
           "                       second in JSON (\"live\"), one line a second in the summary\n"
           "  --jobs N             analyse N files at the same time, 1 to 64 (default: one\n"
           "                       per core); the reports still come in the order above\n"
           "  --plot PATH          also draw each file's tempo and notes as an SVG picture:\n"
           "                       to PATH for one file; for several files (or when PATH\n"
           "                       is a folder) into the folder PATH, one NAME.svg per file\n"
           "  --midi-clock OUT.mid also write the tempo of the one file given as a standard\n"
           "                       MIDI file: a tempo map with a quarter note on each beat\n"
           "                       found, for carrying the song's tempo into a sequencer\n"
           "  --reference HZ       reference pitch for A, 430 to 450 (default 440)\n"
           "  --block-size N       samples per analysis block, 16 to 8192 (default 512)\n"
           "  --tempo-range MIN-MAX\n"
           "                       read the tempo in this range of BPM, such as 100-200 for\n"
           "                       fast music (clamped to 30-300; default: the detector\n"
           "                       chooses between half and double itself)\n"
           "  -h, --help           show this help\n"
           "\n"
           "Files from 8 kHz to 192 kHz with any number of channels are read; the first\n"
           "8 channels are analysed. A file below 44.1 kHz is read at a whole multiple of\n"
           "its rate, and its blocks count samples at that rate. The exit status is 0 when\n"
           "every file was analysed, 1 when a file could not be or a folder could not be\n"
           "read, 2 for a mistake on the command line.\n";
}

} // namespace tonlark::analyze
