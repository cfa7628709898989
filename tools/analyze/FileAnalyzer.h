#pragma once

#include "AnalyzeOptions.h"
#include "AudioFileOpener.h"
#include "FileReport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace tonlark::analyze
{

struct AnalysisOutcome
{
    bool ok = false;
    juce::String error; // why the file could not be analysed
    FileReport report;
};

constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 192000.0;

// Runs the application's analysis engine over a whole file, block by block,
// as fast as the machine allows. The pitch worker is driven on this thread,
// so a file gives the same result on every run.
class FileAnalyzer
{
public:
    // Called now and then with the share done and the file's length in seconds.
    using ProgressCallback = std::function<void (double fractionDone, double durationSeconds)>;

    explicit FileAnalyzer (const AnalyzeOptions& options);

    AnalysisOutcome analyse (const juce::File& file, const ProgressCallback& progress = {});
    AnalysisOutcome analyse (juce::AudioFormatReader& reader, const juce::String& path, const ProgressCallback& progress = {});

private:
    // The analysis itself, of a reader whose rate has been checked.
    AnalysisOutcome analyseAtRate (juce::AudioFormatReader& reader, const juce::String& path, const ProgressCallback& progress);

    AnalyzeOptions options;
    AudioFileOpener opener;
};

} // namespace tonlark::analyze
