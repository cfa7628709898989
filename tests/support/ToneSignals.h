#pragma once

// Tones of exactly known frequency for measuring pitch accuracy: a sine, a
// band-limited sawtooth, a tone with a weak fundamental and a plucked string,
// optionally under white noise, and the frequencies they are tested at.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tonlark::testsignals
{

enum class ToneKind
{
    sine,
    sawtooth,
    weakFundamental,
    pluckedString
};

constexpr ToneKind allToneKinds[] { ToneKind::sine, ToneKind::sawtooth, ToneKind::weakFundamental, ToneKind::pluckedString };

inline const char* getToneKindName (ToneKind kind)
{
    switch (kind)
    {
        case ToneKind::sine:
            return "sine";
        case ToneKind::sawtooth:
            return "sawtooth";
        case ToneKind::weakFundamental:
            return "weak fundamental";
        case ToneKind::pluckedString:
            return "plucked string";
    }

    return "?";
}

inline double getHarmonicSample (double frequencyHz, int harmonic, double phase, int i, double sampleRate)
{
    return std::sin (2.0 * M_PI * frequencyHz * harmonic * i / sampleRate + phase);
}

// Every partial is an exact multiple of the fundamental and below Nyquist.
// `random` chooses the partials' phases, so one seed gives one signal.
inline std::vector<float> makeTone (ToneKind kind, double frequencyHz, double sampleRate, int numSamples, std::mt19937& random)
{
    const auto length = std::max (0, numSamples);
    std::vector<double> signal (static_cast<size_t> (length), 0.0);
    const auto maxHarmonic = std::max (1, static_cast<int> ((sampleRate * 0.5 - 1.0) / frequencyHz));
    std::uniform_real_distribution<double> phaseDistribution (0.0, 2.0 * M_PI);

    if (kind == ToneKind::sine)
    {
        const auto phase = phaseDistribution (random);
        for (int i = 0; i < length; ++i)
            signal[static_cast<size_t> (i)] = 0.5 * getHarmonicSample (frequencyHz, 1, phase, i, sampleRate);
    }
    else if (kind == ToneKind::sawtooth)
    {
        for (int k = 1; k <= maxHarmonic; ++k)
            for (int i = 0; i < length; ++i)
                signal[static_cast<size_t> (i)] += 0.3 / k * getHarmonicSample (frequencyHz, k, 0.0, i, sampleRate);
    }
    else if (kind == ToneKind::weakFundamental)
    {
        // The fundamental 20 dB below the second harmonic; partials 2..12.
        for (int k = 1; k <= std::min (maxHarmonic, 12); ++k)
        {
            const auto amplitude = k == 1 ? 0.03 : 0.3 / (k - 1);
            const auto phase = phaseDistribution (random);
            for (int i = 0; i < length; ++i)
                signal[static_cast<size_t> (i)] += amplitude * getHarmonicSample (frequencyHz, k, phase, i, sampleRate);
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
            for (int i = 0; i < length; ++i)
                signal[static_cast<size_t> (i)] += amplitude * std::exp (-decayPerSecond * i / sampleRate)
                                                   * getHarmonicSample (frequencyHz, k, phase, i, sampleRate);
        }
    }

    std::vector<float> samples (signal.size());
    std::transform (signal.begin(), signal.end(), samples.begin(), [] (double v)
                    { return static_cast<float> (v); });
    return samples;
}

// Gaussian white noise `snrDb` below the signal's RMS level.
inline void addWhiteNoise (std::vector<float>& samples, double snrDb, std::mt19937& random)
{
    if (samples.empty())
        return;

    auto sumOfSquares = 0.0;
    for (auto s : samples)
        sumOfSquares += static_cast<double> (s) * s;

    const auto signalRms = std::sqrt (sumOfSquares / static_cast<double> (samples.size()));
    std::normal_distribution<double> noise (0.0, signalRms * std::pow (10.0, -snrDb / 20.0));

    for (auto& s : samples)
        s = static_cast<float> (s + noise (random));
}

// 60 frequencies spread evenly in pitch from 41 Hz to 1500 Hz (almost all of
// them between notes), then the open strings of guitar, bass and violin,
// detuned as strings are.
inline std::vector<double> getToneTestFrequencies()
{
    std::vector<double> frequencies;

    for (int i = 0; i < 60; ++i)
        frequencies.push_back (41.0 * std::pow (1500.0 / 41.0, i / 59.0));

    const int notes[] { 28, 33, 40, 45, 50, 55, 59, 64, 62, 69, 76, 81 };
    const double detuneCents[] { 27.0, 3.0, -12.0, 41.0, 0.0, -3.0, 12.0, -41.0, 7.0, 0.0, -7.0, 23.0 };

    for (size_t i = 0; i < std::size (notes); ++i)
        frequencies.push_back (440.0 * std::pow (2.0, (notes[i] - 69 + detuneCents[i] / 100.0) / 12.0));

    return frequencies;
}

} // namespace tonlark::testsignals
