// tonlark-analyze: the notes and the tempo of audio files, found by the same
// analysis as the Tonlark window.
#include "AnalyzeOptions.h"
#include "AudioFileCollector.h"
#include "CsvReport.h"
#include "FileAnalyzer.h"
#include "OrderedJobs.h"
#include "MidiClockFile.h"
#include "PlotWriter.h"
#include "ReportFormat.h"

#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace tonlark::analyze;

namespace
{
constexpr double progressBarMinimumSeconds = 5.0;

void printError (const juce::String& message)
{
    // Messages and the progress bar go to stderr, so that stdout holds nothing but reports and can
    // be piped.
    std::fprintf (stderr, "tonlark-analyze: %s\n", message.toRawUTF8());
}

void printOut (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    // Flushed each time so that a report reaches a pipe or file as soon as it is written.
    std::fflush (stdout);
}

// A one-line bar, redrawn in place; only for a person watching a terminal.
void drawProgress (const juce::String& name, double fraction)
{
    constexpr int width = 30;
    // Clamped so that neither repeat count goes negative; a fraction of 0.5 gives 15 marks and 15
    // dots.
    const auto filled = juce::jlimit (0, width, static_cast<int> (fraction * width));
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", width - filled);
    std::fprintf (stderr, "\r%s [%s] %3d%%", name.toRawUTF8(), bar.toRawUTF8(), juce::roundToInt (fraction * 100.0));
    std::fflush (stderr);
}

juce::String countFiles (int count, const juce::String& what)
{
    return juce::String (count) + (count == 1 ? " file " : " files ") + what;
}

juce::String formatReport (const AnalyzeOptions& options, const FileReport& report)
{
    // CSV wins if both formats are set.
    if (options.csv)
        return formatCsvRow (report);

    if (options.json)
        return formatJsonReport (report) + "\n";

    return formatTextReport (report);
}

// Folders that could not be listed count as failures; skipped files only
// get counted, in one line per folder.
int reportFolders (const std::vector<FolderSummary>& folders)
{
    int failures = 0;

    for (const auto& folder : folders)
    {
        for (const auto& unreadable : folder.unreadableFolders)
        {
            printError (unreadable + ": the folder cannot be read");
            ++failures;
        }

        // A folder without audio files gets a message but does not raise the failure count, so it
        // leaves the exit code alone.
        if (folder.audioFiles == 0)
            printError (folder.shownPath + ": no audio files found" + (folder.skippedFiles > 0 ? " (" + countFiles (folder.skippedFiles, "skipped") + ")" : juce::String()));
        else if (folder.skippedFiles > 0)
            printError (folder.shownPath + ": " + countFiles (folder.skippedFiles, "skipped") + " (not audio)");
    }

    return failures;
}

// Only a person watching a terminal gets a bar, only for long files, and
// only while one file is analysed at a time.
FileAnalyzer::ProgressCallback makeProgressBar (const AudioInput& input, bool& barShown)
{
    // The callback keeps references to the input and the flag, so both must live until the
    // analysis ends. It sets the flag to tell main that a line on the terminal is still open.
    return [&input, &barShown] (double fraction, double durationSeconds)
    {
        if (durationSeconds <= progressBarMinimumSeconds)
            return;

        barShown = true;
        drawProgress (input.file.getFileName(), fraction);
    };
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseOptions (arguments);

    // Tested before the error, so that asking for help works even beside a faulty option.
    if (parsed.options.showHelp)
    {
        std::fputs (getUsageText().toRawUTF8(), stdout);
        return 0;
    }

    if (parsed.error.isNotEmpty())
    {
        printError (parsed.error);
        return 2;
    }

    const auto& options = parsed.options;
    const auto collected = AudioFileCollector().collect (options.files);
    const auto& inputs = collected.inputs;
    // No more workers than files, but at least one: 8 jobs for 3 files give 3, and no files give
    // 1.
    const auto jobs = std::max (1, std::min (options.jobs, static_cast<int> (inputs.size())));

    // Checked after collecting, because one folder argument can stand for many files, and before
    // any output is written.
    if (options.midiClockPath.isNotEmpty() && (inputs.size() != 1 || ! options.runTempo))
    {
        printError ("--midi-clock writes the tempo of one audio file: give exactly one, and not --pitch");
        return 2;
    }
    const auto showProgress = jobs == 1 && isatty (STDERR_FILENO) == 1;

    // One analyzer per worker, picked by the worker's index below, so that no two workers share
    // one.
    std::vector<std::unique_ptr<FileAnalyzer>> analyzers;
    for (int i = 0; i < jobs; ++i)
        analyzers.push_back (std::make_unique<FileAnalyzer> (options));

    if (options.csv)
        printOut (getCsvHeader());

    int failures = 0;
    bool barShown = false;
    // A single writer serves the whole run, since it remembers the names already used in the
    // folder.
    std::optional<PlotWriter> plots;

    if (options.plotPath.isNotEmpty())
        plots.emplace (options.plotPath, static_cast<int> (inputs.size()));

    // The first callback analyses, the second reports. The second changes failures and plots
    // without a lock, so its calls must not overlap, and it must see the files in input order for
    // plot names to stay the same.
    runInOrder<AnalysisOutcome> (
        static_cast<int> (inputs.size()), jobs,
        [&] (int task, int worker)
        {
            const auto& input = inputs[static_cast<size_t> (task)];
            return analyzers[static_cast<size_t> (worker)]->analyse (input.file, showProgress ? makeProgressBar (input, barShown) : FileAnalyzer::ProgressCallback());
        },
        [&] (int task, AnalysisOutcome& outcome)
        {
            // Ends the open bar line before anything else is printed. The flag is then reset, or a
            // short file after a long one would get a stray line break.
            if (barShown)
                std::fputs ("\n", stderr);

            barShown = false;

            // A failed file is counted and gets no report, clock file or plot; the run goes on
            // with the next one.
            if (! outcome.ok)
            {
                printError (inputs[static_cast<size_t> (task)].shownPath + ": " + outcome.error);
                ++failures;
                return;
            }

            printOut (formatReport (options, outcome.report));

            if (options.midiClockPath.isNotEmpty())
            {
                // A relative path is resolved against the working directory and an absolute one is
                // taken as it is. A failure here is counted but does not keep the plot from being
                // written.
                const auto result = MidiClockFile::write (outcome.report.tempo, juce::File::getCurrentWorkingDirectory().getChildFile (options.midiClockPath));

                if (result.failed())
                {
                    printError (result.getErrorMessage());
                    ++failures;
                }
            }

            if (plots.has_value())
            {
                juce::File written;
                const auto result = plots->write (outcome.report, written);

                if (result.failed())
                {
                    printError (result.getErrorMessage());
                    ++failures;
                }
            }
        });

    failures += reportFolders (collected.folders);
    // 0 means that everything worked and 1 that at least one file, folder or output failed; 2 is
    // kept for wrong usage, found before any analysis.
    return failures == 0 ? 0 : 1;
}
