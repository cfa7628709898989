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

#include "analysis/PitchEngine.h"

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

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int signalLength = 44100; // one second
constexpr double noiseSnrDb = 20.0;

enum class SignalKind
{
    sine,
    sawtooth,
    weakFundamental,
    pluckedString
};

const char* getKindName (SignalKind kind)
{
    switch (kind)
    {
        case SignalKind::sine:            return "sine";
        case SignalKind::sawtooth:        return "sawtooth";
        case SignalKind::weakFundamental: return "weak fundamental";
        case SignalKind::pluckedString:   return "plucked string";
    }

    return "?";
}

double addHarmonic (double frequencyHz, int harmonic, double phase, int i)
{
    return std::sin (2.0 * M_PI * frequencyHz * harmonic * i / sampleRate + phase);
}

// Every partial is an exact multiple of the fundamental and below Nyquist.
std::vector<float> makeSignal (SignalKind kind, double frequencyHz, std::mt19937& random)
{
    std::vector<double> signal (static_cast<size_t> (signalLength), 0.0);
    const auto maxHarmonic = std::max (1, static_cast<int> ((sampleRate * 0.5 - 1.0) / frequencyHz));
    std::uniform_real_distribution<double> phaseDistribution (0.0, 2.0 * M_PI);

    if (kind == SignalKind::sine)
    {
        const auto phase = phaseDistribution (random);
        for (int i = 0; i < signalLength; ++i)
            signal[static_cast<size_t> (i)] = 0.5 * addHarmonic (frequencyHz, 1, phase, i);
    }
    else if (kind == SignalKind::sawtooth)
    {
        for (int k = 1; k <= maxHarmonic; ++k)
            for (int i = 0; i < signalLength; ++i)
                signal[static_cast<size_t> (i)] += 0.3 / k * addHarmonic (frequencyHz, k, 0.0, i);
    }
    else if (kind == SignalKind::weakFundamental)
    {
        // The fundamental 20 dB below the second harmonic; partials 2..12.
        for (int k = 1; k <= std::min (maxHarmonic, 12); ++k)
        {
            const auto amplitude = k == 1 ? 0.03 : 0.3 / (k - 1);
            const auto phase = phaseDistribution (random);
            for (int i = 0; i < signalLength; ++i)
                signal[static_cast<size_t> (i)] += amplitude * addHarmonic (frequencyHz, k, phase, i);
        }
    }
    else
    {
        // A plucked string: bright attack, higher partials dying faster.
        for (int k = 1; k <= std::min (maxHarmonic, 20); ++k)
        {
            const auto amplitude = 0.4 / k;
            const auto decayPerSecond = 1.2 + 0.15 * k * std::sqrt (frequencyHz / 110.0);
            const auto phase = phaseDistribution (random);
            for (int i = 0; i < signalLength; ++i)
                signal[static_cast<size_t> (i)] += amplitude * std::exp (-decayPerSecond * i / sampleRate)
                                                 * addHarmonic (frequencyHz, k, phase, i);
        }
    }

    std::vector<float> samples (signal.size());
    std::transform (signal.begin(), signal.end(), samples.begin(), [] (double v) { return static_cast<float> (v); });
    return samples;
}

void addWhiteNoise (std::vector<float>& samples, std::mt19937& random)
{
    auto sumOfSquares = 0.0;
    for (auto s : samples)
        sumOfSquares += static_cast<double> (s) * s;

    const auto signalRms = std::sqrt (sumOfSquares / static_cast<double> (samples.size()));
    std::normal_distribution<double> noise (0.0, signalRms * std::pow (10.0, -noiseSnrDb / 20.0));

    for (auto& s : samples)
        s = static_cast<float> (s + noise (random));
}

std::vector<double> getTestFrequencies()
{
    std::vector<double> frequencies;

    // 60 frequencies spread evenly in pitch from 41 Hz to 1500 Hz: almost all
    // of them fall between notes.
    for (int i = 0; i < 60; ++i)
        frequencies.push_back (41.0 * std::pow (1500.0 / 41.0, i / 59.0));

    // Open strings of guitar, bass and violin, detuned as strings are.
    const int notes[] { 28, 33, 40, 45, 50, 55, 59, 64, 62, 69, 76, 81 };
    const double detuneCents[] { 27.0, 3.0, -12.0, 41.0, 0.0, -3.0, 12.0, -41.0, 7.0, 0.0, -7.0, 23.0 };

    for (size_t i = 0; i < std::size (notes); ++i)
        frequencies.push_back (440.0 * std::pow (2.0, (notes[i] - 69 + detuneCents[i] / 100.0) / 12.0));

    return frequencies;
}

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

    const auto frequencies = getTestFrequencies();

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

    for (const auto kind : { SignalKind::sine, SignalKind::sawtooth, SignalKind::weakFundamental, SignalKind::pluckedString })
    {
        if (onlyKind != nullptr && std::strncmp (getKindName (kind), onlyKind, std::strlen (onlyKind)) != 0)
            continue;

        for (const auto noisy : { false, true })
        {
            std::mt19937 random (1234u + static_cast<unsigned> (kind) * 17u + (noisy ? 1u : 0u));
            Tally tally;

            for (const auto frequency : frequencies)
            {
                auto samples = makeSignal (kind, frequency, random);

                if (noisy)
                    addWhiteNoise (samples, random);

                tally.add (analyseTone (*engine, samples, frequency, printDetails));
            }

            printRow (std::string (getKindName (kind)) + (noisy ? " + noise 20 dB" : ""), tally);
            overall.add (tally);
        }
    }

    printRow ("all", overall);
    return 0;
}
