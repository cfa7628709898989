#pragma once

// Notes of plucked and struck strings as they reach a tuner, for the cases
// where the textbook tones of ToneSignals.h are too kind: a low string whose
// second harmonic outweighs its fundamental, and a note with a noisy,
// inharmonic attack that sinks into the noise floor as it decays.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tonlark::testsignals
{

// Frequency of partial `k` of a stiff string: slightly sharp of k times the
// fundamental, more so the higher the partial. `inharmonicity` is the
// string's B; wound low strings have about 1e-4.
inline double getStringPartialHz (double fundamentalHz, int k, double inharmonicity)
{
    return fundamentalHz * k * std::sqrt (1.0 + inharmonicity * k * k);
}

// A low string heard through a magnetic pickup and a small speaker (or a
// small bass amplifier): the speaker cannot move air at the fundamental, so
// the second harmonic starts `secondToFundamental` times stronger than the
// fundamental, and the fundamental also dies away faster than the second
// harmonic, which rings on longest. The partials above fall off as 2 / k and
// decay faster the higher they are, so late in the note (after two and a
// half seconds) the second harmonic is nearly all that is left, with the
// fundamental 25 to 35 dB below it.
// Peak level about -12 dBFS. The true pitch is getStringPartialHz (f, 1, B).
inline std::vector<float> makeLowStringNote (double fundamentalHz, double secondToFundamental, double seconds,
                                             double sampleRate, unsigned seed, double inharmonicity = 1.0e-4)
{
    const auto length = std::max (0, static_cast<int> (seconds * sampleRate));
    std::vector<double> signal (static_cast<size_t> (length), 0.0);
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phaseDistribution (0.0, 2.0 * M_PI);

    for (int k = 1; k <= 16; ++k)
    {
        const auto partialHz = getStringPartialHz (fundamentalHz, k, inharmonicity);

        if (partialHz >= sampleRate * 0.45)
            break;

        const auto amplitude = 0.12 * (k == 1 ? 1.0 / secondToFundamental : 2.0 / k);
        const auto decayPerSecond = k == 1 ? 2.0 : 1.0 + 1.5 * (k - 2);
        const auto phase = phaseDistribution (random);
        const auto step = 2.0 * M_PI * partialHz / sampleRate;

        for (int i = 0; i < length; ++i)
            signal[static_cast<size_t> (i)] += amplitude * std::exp (-decayPerSecond * i / sampleRate) * std::sin (step * i + phase);
    }

    std::vector<float> samples (signal.size());
    std::transform (signal.begin(), signal.end(), samples.begin(), [] (double v)
                    { return static_cast<float> (v); });
    return samples;
}

// A picked or hammered note: the pick or hammer first makes a short burst of
// inharmonic ringing (partials at non-integer ratios, as the body, the other
// strings and the pick's click make them) over a noisy click; the harmonic
// note grows under it within a few milliseconds and then decays
// exponentially at `decayPerSecond` towards a steady noise floor
// `noiseFloorDb` below its peak, into which it finally sinks. Peak level about
// -10 dBFS.
inline std::vector<float> makePickedNote (double fundamentalHz, double seconds, double decayPerSecond, double noiseFloorDb,
                                          double sampleRate, unsigned seed)
{
    const auto length = std::max (0, static_cast<int> (seconds * sampleRate));
    std::vector<double> signal (static_cast<size_t> (length), 0.0);
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phaseDistribution (0.0, 2.0 * M_PI);
    constexpr double peak = 0.3;

    // The note: harmonics falling off as 1 / k, the upper ones dying faster.
    for (int k = 1; k <= 12 && fundamentalHz * k < sampleRate * 0.45; ++k)
    {
        const auto phase = phaseDistribution (random);
        const auto step = 2.0 * M_PI * fundamentalHz * k / sampleRate;
        const auto decay = decayPerSecond * (1.0 + 0.3 * (k - 1));

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            const auto rise = 1.0 - std::exp (-t / 0.004);
            signal[static_cast<size_t> (i)] += peak / k * rise * std::exp (-decay * t) * std::sin (step * i + phase);
        }
    }

    // The attack: inharmonic partials between 0.7 and 2.9 times the
    // fundamental that die within about 60 ms, and a click of noise.
    const double attackRatios[] { 0.71, 0.94, 1.37, 1.89, 2.43, 2.91 };
    std::normal_distribution<double> unit (0.0, 1.0);

    for (const auto ratio : attackRatios)
    {
        const auto phase = phaseDistribution (random);
        const auto step = 2.0 * M_PI * fundamentalHz * ratio / sampleRate;

        for (int i = 0; i < length; ++i)
            signal[static_cast<size_t> (i)] += 0.5 * peak * std::exp (-i / sampleRate / 0.02) * std::sin (step * i + phase);
    }

    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t> (i)] += 0.5 * peak * std::exp (-i / sampleRate / 0.005) * unit (random);

    // The room and the preamplifier: white noise from the start.
    const auto noiseRms = peak / std::sqrt (2.0) * std::pow (10.0, -noiseFloorDb / 20.0);

    for (auto& s : signal)
        s += noiseRms * unit (random);

    std::vector<float> samples (signal.size());
    std::transform (signal.begin(), signal.end(), samples.begin(), [] (double v)
                    { return static_cast<float> (v); });
    return samples;
}

} // namespace tonlark::testsignals
