#pragma once

#include <juce_core/juce_core.h>

namespace tonlark::analyze
{

struct AnalyzeOptions
{
    bool runPitch = true;
    bool runTempo = true;
    bool json = false;
    bool csv = false;
    bool live = false; // also report what Live shows over time
    bool showHelp = false;
    int blockSize = 512;
    double referenceHz = 440.0;
    int jobs = 1; // files analysed at the same time
    juce::String plotPath; // --plot: an SVG file, or a folder for one SVG per file
    juce::String midiClockPath; // --midi-clock: a standard MIDI file with the tempo map of the one file
    double tempoRangeMinBpm = 0.0; // the band the tempo is read in (tonlark::PreferredTempoRange); both 0: the detector chooses
    double tempoRangeMaxBpm = 0.0;
    juce::StringArray files;
};

struct ParsedOptions
{
    AnalyzeOptions options;
    juce::String error; // empty when the command line was understood
};

constexpr int minBlockSize = 16;
constexpr int maxBlockSize = 8192;
constexpr double minReferenceHz = 430.0;
constexpr double maxReferenceHz = 450.0;
constexpr int maxJobs = 64;

// One job per core: the analysis of a file is single-threaded and CPU-bound.
int getDefaultJobCount();

ParsedOptions parseOptions (const juce::StringArray& arguments);
juce::String getUsageText();

} // namespace tonlark::analyze
