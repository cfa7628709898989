// How the tuner's reading meets a note as it starts, on single-note WAV files
// (benchmarks/pitch-material/notes renders them; the played MIDI note is the
// number the file name begins with, the note starting at 0 s).
//
// Each file runs through the displayed-pitch detector, one 512-sample block
// at a time after a quarter second of silence, as the tuner card sees it. Per file it prints a tab-separated
// line: the file, the played note, the time of the first reading, of the
// first reading of the right note, the settling time (from the start of the
// note until every reading from then to 1.4 s lies within 5 cents of where
// the note settles, the median of the readings from 0.6 to 1.4 s) and
// whether a wrong note was shown before the right one (1) or not (0), and
// whether a wrong note was shown at all in the first 0.5 s (an octave flip
// after the first right reading counts). Times in milliseconds, -1 for never.
//
// With --trace, every block of each file is listed after its line: the time,
// the shown frequency (0 for none), its confidence, the engine's unsmoothed
// estimate of the newest window, that window's confidence and whether its
// octave was in doubt (1) or not (0).
//
// Usage: tonlark_pitch_settling_report [--trace] FILE|FOLDER...

#include "analysis/pitch/PitchDetector.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int leadInBlocks = 21; // 10752 samples: not a whole number of 1024-sample hops
constexpr double settledFrom = 0.6, settledTo = 1.4, settledCents = 5.0, attackSeconds = 0.5;

struct Reading
{
    double seconds;
    bool hasPitch;
    double frequencyHz;
    double confidence;
    double rawFrequencyHz;
    double rawConfidence;
    bool octaveInDoubt;
};

bool tracing = false;

std::vector<Reading> readDisplayedPitch (juce::AudioFormatReader& reader)
{
    auto detector = std::make_unique<tonlark::PitchDetector>();
    detector->setPitchWorkerMode (tonlark::PitchWorkerMode::manual);
    detector->prepare (reader.sampleRate, blockSize, 1);

    juce::AudioBuffer<float> block (1, blockSize);
    std::vector<Reading> readings;
    tonlark::AnalysisState state;
    uint64_t blockIndex = 0;

    const auto analyseBlock = [&]
    {
        tonlark::AudioFrame frame;
        frame.numChannels = 1;
        frame.numSamples = blockSize;
        frame.sampleRate = reader.sampleRate;
        frame.blockIndex = ++blockIndex;
        frame.channels[0].samples = block.getReadPointer (0);
        frame.channels[0].numSamples = blockSize;
        detector->analyze (frame, state);
    };

    // A tuner hears the silence before a note: the note does not start on
    // an empty history, and its hops fall anywhere in its first block.
    block.clear();
    for (int i = 0; i < leadInBlocks; ++i)
        analyseBlock();

    const auto length = std::min<juce::int64> (reader.lengthInSamples, static_cast<juce::int64> (settledTo * reader.sampleRate) + blockSize);

    for (juce::int64 position = 0; position + blockSize <= length; position += blockSize)
    {
        reader.read (&block, 0, blockSize, position, true, false);
        analyseBlock();
        const auto& shown = state.pitch;
        const auto& window = detector->getEngine().getLastWindowReading();
        readings.push_back ({ static_cast<double> (position + blockSize) / reader.sampleRate, shown.hasPitch && shown.frequencyHz > 0.0f,
                              static_cast<double> (shown.frequencyHz), static_cast<double> (shown.confidence),
                              static_cast<double> (window.frequencyHz), static_cast<double> (window.confidence),
                              window.octaveAmbiguous });
    }

    return readings;
}

double cents (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

int noteOf (double hz)
{
    return static_cast<int> (std::lround (69.0 + 12.0 * std::log2 (hz / 440.0)));
}

void report (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return;

    const auto key = file.getFileName().getIntValue();
    const auto readings = readDisplayedPitch (*reader);

    std::vector<double> late;
    for (const auto& r : readings)
        if (r.hasPitch && r.seconds >= settledFrom && r.seconds <= settledTo)
            late.push_back (r.frequencyHz);

    double first = -1.0, firstRight = -1.0, settle = -1.0;
    auto wrongFirst = 0, wrongInAttack = 0;

    for (const auto& r : readings)
    {
        if (! r.hasPitch)
            continue;

        if (first < 0.0)
            first = r.seconds;

        if (r.seconds <= attackSeconds && noteOf (r.frequencyHz) != key)
            wrongInAttack = 1;

        if (firstRight < 0.0)
        {
            if (noteOf (r.frequencyHz) == key)
                firstRight = r.seconds;
            else
                wrongFirst = 1;
        }
    }

    if (! late.empty() && firstRight >= 0.0)
    {
        std::nth_element (late.begin(), late.begin() + static_cast<long> (late.size() / 2), late.end());
        const auto settled = late[late.size() / 2];

        for (auto i = readings.size(); i-- > 0;)
        {
            const auto& r = readings[i];

            if (r.seconds > settledTo)
                continue;

            if (r.seconds < firstRight || ! r.hasPitch || std::abs (cents (r.frequencyHz, settled)) > settledCents)
                break;

            settle = r.seconds;
        }
    }

    const auto ms = [] (double s)
    { return s < 0.0 ? -1.0 : 1000.0 * s; };
    std::printf ("%s\t%d\t%.0f\t%.0f\t%.0f\t%d\t%d\n", file.getFullPathName().toRawUTF8(), key, ms (first), ms (firstRight), ms (settle),
                 wrongFirst, wrongInAttack);

    if (tracing)
        for (const auto& r : readings)
            std::printf ("  %.1f\t%.2f\t%.2f\t%.2f\t%.2f\t%d\n", 1000.0 * r.seconds, r.hasPitch ? r.frequencyHz : 0.0, r.confidence,
                         r.rawFrequencyHz, r.rawConfidence, r.octaveInDoubt ? 1 : 0);
}
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--trace")
        {
            tracing = true;
            continue;
        }

        const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        auto files = path.isDirectory() ? path.findChildFiles (juce::File::findFiles, true, "*.wav") : juce::Array<juce::File> { path };
        files.sort();

        for (const auto& f : files)
            report (f);
    }

    return 0;
}
