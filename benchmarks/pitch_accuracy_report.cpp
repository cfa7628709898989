// Pitch accuracy on synthetic tones of exactly known frequency.
//
// Every tone runs through the pitch engine's deterministic drive, one hop per
// block, and each analysis's unsmoothed frequency is compared with the truth.
// Prints, per kind of signal, the share of analyses within 1 and 5 cents, the
// gross errors (more than 50 cents off), the octave errors among them, the
// analyses that found no pitch, and the CPU time spent per second of audio.
//
// Usage: tonlark_pitch_accuracy [--details] [--only sine|sawtooth|weak|plucked]
//   --details lists every analysis more than 1 cent off.

#include "ToneSignals.h"
#include "analysis/pitch/PitchEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

using tonlark::PitchEngine;
using tonlark::PitchWorkerMode;
using namespace tonlark::testsignals;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int signalLength = 44100; // one second
constexpr double noiseSnrDb = 20.0;

struct Tally
{
    int analyses = 0;
    int withinOneCent = 0;
    int withinFiveCents = 0;
    int gross = 0;
    int octave = 0;
    int unvoiced = 0;
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;

    void add (const Tally& other)
    {
        analyses += other.analyses;
        withinOneCent += other.withinOneCent;
        withinFiveCents += other.withinFiveCents;
        gross += other.gross;
        octave += other.octave;
        unvoiced += other.unvoiced;
        audioSeconds += other.audioSeconds;
        cpuSeconds += other.cpuSeconds;
    }
};

void count (Tally& tally, bool voiced, double estimateHz, double trueHz)
{
    ++tally.analyses;

    if (! voiced)
    {
        ++tally.unvoiced;
        return;
    }

    const auto cents = 1200.0 * std::log2 (estimateHz / trueHz);
    const auto error = std::abs (cents);

    if (error <= 1.0)
        ++tally.withinOneCent;

    if (error <= 5.0)
        ++tally.withinFiveCents;

    if (error > 50.0)
    {
        ++tally.gross;

        const auto octaves = std::round (cents / 1200.0);
        if (octaves != 0.0 && std::abs (cents - 1200.0 * octaves) <= 50.0)
            ++tally.octave;
    }
}

// One second of a tone through the deterministic drive, one hop per block
// after the first full window.
Tally analyseTone (PitchEngine& engine, const std::vector<float>& samples, double trueHz, bool printDetails)
{
    Tally tally;
    engine.prepare (sampleRate, PitchEngine::defaultHopSize, 1);

    const auto start = std::clock();
    uint64_t blockIndex = 0;
    size_t position = 0;

    while (position < samples.size())
    {
        const auto blockLength = position == 0 ? PitchEngine::defaultWindowSize : PitchEngine::defaultHopSize;
        const auto length = static_cast<int> (std::min (samples.size() - position, static_cast<size_t> (blockLength)));

        tonlark::AudioFrame frame;
        frame.sampleRate = sampleRate;
        frame.blockIndex = ++blockIndex;
        frame.numChannels = 1;
        frame.numSamples = length;
        frame.channels[0] = { samples.data() + position, length };
        engine.pushFrame (frame);
        position += static_cast<size_t> (length);

        // The first window triggers four analyses of the same samples: one
        // counts. A miss publishes nothing or an empty result, so only a
        // result carrying this block's index is this analysis's pitch.
        if (engine.processPendingSamples() > 0)
        {
            const auto result = engine.getLatestResult();
            const auto voiced = result.hasPitch && result.blockIndex == blockIndex;
            count (tally, voiced, result.rawFrequencyHz, trueHz);

            if (printDetails && voiced && std::abs (1200.0 * std::log2 (result.rawFrequencyHz / trueHz)) > 1.0)
                std::printf ("    %.3f Hz read as %.3f Hz (confidence %.2f)\n", trueHz, result.rawFrequencyHz,
                             result.confidence);
        }
    }

    tally.cpuSeconds = static_cast<double> (std::clock() - start) / CLOCKS_PER_SEC;
    tally.audioSeconds = static_cast<double> (samples.size()) / sampleRate;
    return tally;
}

double percent (int part, int whole)
{
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

void printRow (const std::string& name, const Tally& t)
{
    std::printf ("%-26s %9d %9.1f %9.1f %7d %7d %9d %10.4f\n", name.c_str(), t.analyses,
                 percent (t.withinOneCent, t.analyses), percent (t.withinFiveCents, t.analyses), t.gross, t.octave,
                 t.unvoiced, t.audioSeconds > 0.0 ? t.cpuSeconds / t.audioSeconds : 0.0);
}
} // namespace

int main (int argc, char** argv)
{
    auto printDetails = false;
    const char* onlyKind = nullptr;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--details") == 0)
            printDetails = true;
        else if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc)
            onlyKind = argv[++i];
    }

    const auto frequencies = getToneTestFrequencies();

    auto engine = std::make_unique<PitchEngine>();
    engine->setWorkerMode (PitchWorkerMode::manual);

    std::printf ("Pitch accuracy: %zu frequencies from %.1f Hz to %.1f Hz, 1 s each at %.0f Hz, window %d, hop %d\n",
                 frequencies.size(), *std::min_element (frequencies.begin(), frequencies.end()),
                 *std::max_element (frequencies.begin(), frequencies.end()), sampleRate,
                 PitchEngine::defaultWindowSize, PitchEngine::defaultHopSize);
    std::printf ("Shares are of all analyses; gross = more than 50 cents off, octave = gross and within 50 cents of\n"
                 "a whole number of octaves; no pitch = analyses that reported none.\n\n");
    std::printf ("%-26s %9s %9s %9s %7s %7s %9s %10s\n", "signal", "analyses", "<=1c %", "<=5c %", "gross",
                 "octave", "no pitch", "cpu s/s");

    Tally overall;

    for (const auto kind : allToneKinds)
    {
        if (onlyKind != nullptr && std::strncmp (getToneKindName (kind), onlyKind, std::strlen (onlyKind)) != 0)
            continue;

        for (const auto noisy : { false, true })
        {
            std::mt19937 random (1234u + static_cast<unsigned> (kind) * 17u + (noisy ? 1u : 0u));
            Tally tally;

            for (const auto frequency : frequencies)
            {
                auto samples = makeTone (kind, frequency, sampleRate, signalLength, random);

                if (noisy)
                    addWhiteNoise (samples, noiseSnrDb, random);

                tally.add (analyseTone (*engine, samples, frequency, printDetails));
            }

            printRow (std::string (getToneKindName (kind)) + (noisy ? " + noise 20 dB" : ""), tally);
            overall.add (tally);
        }
    }

    printRow ("all", overall);
    return 0;
}
