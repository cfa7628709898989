#pragma once

#include "LiveReadings.h"
#include "analysis/tempo/PreferredTempoRange.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tonlark::analyze
{

struct PitchSegment
{
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    juce::String noteName; // with octave, e.g. "A4"
    int midiNote = -1; // against the chosen reference pitch
    double frequencyHz = 0.0; // median
    double cents = 0.0; // median, against the chosen reference pitch
    double confidence = 0.0; // median
    // How periodic the note's own windows are: the median of their analyses'
    // confidence (1 - YIN's normalised difference at the period), 0 to 1.
    double periodicity = 0.0;
    // How far the pitch moves over the note: the median of its last windows
    // less that of its first, in cents (a drum's glide, not a pluck's settling).
    double driftCents = 0.0;
    // How loud the note's upper harmonics are against its fundamental, in dB
    // (the median of its own windows; none when no window could tell): a
    // drum's body rings nearly as a sine, 15 dB and more below.
    std::optional<double> upperPartialsDb;
    // How fast the note dies, in dB per second over its own windows (the
    // median of the slopes between them, so that a note cut short at its
    // end still reads as it rang); none with fewer than three windows.
    std::optional<double> decayDbPerSecond;
};

struct TempoAlternate
{
    double bpm = 0.0;
    double score = 0.0;
};

struct BeatTime
{
    double seconds = 0.0;
    bool measured = true; // heard in the audio; false: carried on by the beat grid
};

struct TempoReport
{
    bool hasTempo = false;
    double bpm = 0.0;
    double confidence = 0.0;
    juce::String status;
    std::vector<TempoAlternate> alternates; // at most two
    std::vector<std::optional<double>> tempoPerSecond; // the shown tempo at 1 s, 2 s, ...
    std::vector<BeatTime> beats; // every beat of the detector, measured or carried by its grid
    int acceptedBeatCount = 0; // measured beats Live accepted while listening last
};

struct FileReport
{
    juce::String path;
    juce::String format;
    double sampleRate = 0.0;
    int channels = 0;
    int analysedChannels = 0;
    long long lengthSamples = 0;
    double durationSeconds = 0.0;
    double referenceHz = 440.0;
    int blockSize = 512;
    PreferredTempoRange tempoRange; // as the engine took it; automatic without --tempo-range
    bool pitchAnalysed = false;
    bool tempoAnalysed = false;
    std::vector<PitchSegment> notes;
    TempoReport tempo;

    // With --live: what Live showed over time, and the beats it placed (the
    // tempo report's beats are the whole file's).
    bool liveAnalysed = false;
    std::vector<LiveReading> liveReadings;
    std::vector<BeatTime> liveBeats;
};

} // namespace tonlark::analyze
