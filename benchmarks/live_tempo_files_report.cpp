// The Live tempo of audio files: tonlark-analyze's own run of the Live engine
// (block by block as the window runs it, the readings of `--live`) over each
// file given. Prints one JSON document per file on its own line, in the shape
// of `tonlark-analyze --tempo --json` (file, tempo.bpm, confidence, status,
// beats with their kind) but with what Live showed at the end of the file and
// the beats Live placed, so benchmarks/compare/tempo-score --live can score
// Live on the same corpus as the whole-file analysis.
// Usage: tonlark_live_tempo_files_report [--trace] [--readings] FILE...
// --trace also prints, once a second, the shown tempo and status to stderr, and
// how many of the readings (ten a second) showed "Tracking".
// --readings adds to each document's tempo the list of what the window showed,
// ten times a second (the readings of `--live`: time, bpm, status, confidence),
// for the lock times and steadiness benchmarks/compare/live-score measures.

#include "FileAnalyzer.h"
#include "ReportFormat.h"

#include <algorithm>
#include <iostream>

using namespace tonlark;
using namespace tonlark::analyze;

namespace
{
void printTrace (const FileReport& report)
{
    const auto& readings = report.liveReadings;
    std::cerr << formatLiveText (readings);
    const auto tracking = std::count_if (readings.begin(), readings.end(), [] (const LiveReading& r)
                                         { return r.status == AudioTempoDetectStatus::Tracking; });
    std::cerr << "readings at \"Tracking\": " << tracking << " of " << readings.size() << "\n";
}

juce::String describe (const FileReport& report, bool withReadings)
{
    const auto last = report.liveReadings.empty() ? LiveReading {} : report.liveReadings.back();
    auto* tempo = new juce::DynamicObject();
    tempo->setProperty ("bpm", last.bpm.has_value() ? juce::var (*last.bpm) : juce::var());
    tempo->setProperty ("confidence", last.confidence);
    tempo->setProperty ("status", getAudioTempoDetectStatusText (last.status));
    juce::Array<juce::var> beats;

    for (const auto& beat : report.liveBeats)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("time", beat.seconds);
        entry->setProperty ("kind", beat.measured ? "measured" : "grid");
        beats.add (juce::var (entry));
    }

    tempo->setProperty ("beats", beats);

    if (withReadings)
        tempo->setProperty ("readings", liveToJson (report.liveReadings));

    auto* document = new juce::DynamicObject();
    document->setProperty ("file", report.path);
    document->setProperty ("tempo", juce::var (tempo));
    return juce::JSON::toString (juce::var (document), true);
}
} // namespace

int main (int argc, char** argv)
{
    auto status = 0;
    auto trace = false;
    auto readings = false;

    AnalyzeOptions options;
    options.runPitch = false;
    options.live = true;
    FileAnalyzer analyzer (options);

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--trace")
        {
            trace = true;
            continue;
        }

        if (juce::String (argv[i]) == "--readings")
        {
            readings = true;
            continue;
        }

        const auto outcome = analyzer.analyse (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

        if (! outcome.ok)
        {
            std::cerr << "cannot read " << argv[i] << ": " << outcome.error << "\n";
            status = 1;
            continue;
        }

        if (trace)
            printTrace (outcome.report);

        std::cout << describe (outcome.report, readings) << std::endl;
    }

    return status;
}
