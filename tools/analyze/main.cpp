// tonlark-analyze: the notes and the tempo of audio files, found by the same
// analysis as the Tonlark window.
#include "AnalyzeOptions.h"
#include "FileAnalyzer.h"
#include "ReportFormat.h"

#include <cstdio>
#include <unistd.h>

using namespace tonlark::analyze;

namespace
{
constexpr double progressBarMinimumSeconds = 5.0;

void printError (const juce::String& message)
{
    std::fprintf (stderr, "tonlark-analyze: %s\n", message.toRawUTF8());
}

// A one-line bar, redrawn in place; only for a person watching a terminal.
void drawProgress (const juce::String& name, double fraction)
{
    constexpr int width = 30;
    const auto filled = juce::jlimit (0, width, static_cast<int> (fraction * width));
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", width - filled);
    std::fprintf (stderr, "\r%s [%s] %3d%%", name.toRawUTF8(), bar.toRawUTF8(), juce::roundToInt (fraction * 100.0));
    std::fflush (stderr);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseOptions (arguments);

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
    const auto interactive = isatty (STDERR_FILENO) == 1;
    FileAnalyzer analyzer (options);
    int failures = 0;

    for (const auto& path : options.files)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        bool barShown = false;

        // Only a person watching a terminal gets a bar, and only for long files.
        auto progress = [&] (double fraction, double durationSeconds)
        {
            if (! interactive || durationSeconds <= progressBarMinimumSeconds)
                return;

            barShown = true;
            drawProgress (file.getFileName(), fraction);
        };

        const auto outcome = analyzer.analyse (file, progress);

        if (barShown)
            std::fputs ("\n", stderr);

        if (! outcome.ok)
        {
            printError (path + ": " + outcome.error);
            ++failures;
            continue;
        }

        const auto text = options.json ? formatJsonReport (outcome.report) + "\n" : formatTextReport (outcome.report);
        std::fputs (text.toRawUTF8(), stdout);
        std::fflush (stdout);
    }

    return failures == 0 ? 0 : 1;
}
