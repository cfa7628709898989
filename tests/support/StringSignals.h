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

// A low note as a sample player plays it back (a bass or a tuba from a
// sampled instrument): a note whose fundamental is weaker than its second
// harmonic and dies away first (makeLowStringNote with the second harmonic
// twice the fundamental), with what the recording and its playback add:
// - the attack's thump (the finger or the tongue, the body), a short burst
//   an octave below the note and at three halves of it, 12 dB under the
//   second harmonic, that dies within about a quarter of a second;
// - the recording's hiss (most of it below 1 kHz), 35 dB under the second
//   harmonic;
// - from `loopStartSeconds` on, the sustain loop: the last two periods
//   before it (a whole number of samples, as loops are) repeated for the
//   rest of the note under the note's own decay. The hiss (and the string's
//   stretched partials) make the two periods a little different, so the
//   loop repeats exactly every two periods, not every one: faint partials
//   at odd multiples of half the fundamental, 35 dB down.
// Neither makes the note an octave lower: the true pitch is
// getStringPartialHz (f, 1, B), as for makeLowStringNote.
inline std::vector<float> makeSampledLowNote (double fundamentalHz, double seconds, double loopStartSeconds, double sampleRate,
                                              unsigned seed)
{
    auto note = makeLowStringNote (fundamentalHz, 2.0, seconds, sampleRate, seed);
    const auto length = static_cast<int> (note.size());
    std::mt19937 random (seed + 1000);
    std::normal_distribution<double> unit (0.0, 1.0);
    const auto hissRms = 0.12 / std::sqrt (2.0) * std::pow (10.0, -35.0 / 20.0);
    // A one-pole low-pass at 1 kHz, scaled back to hissRms.
    const auto smoothing = 1.0 - std::exp (-2.0 * M_PI * 1000.0 / sampleRate);
    const auto hissGain = hissRms / std::sqrt (smoothing / (2.0 - smoothing));
    auto hiss = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto thump = 0.03 * std::exp (-t / 0.1);
        hiss += smoothing * (hissGain * unit (random) - hiss);
        note[static_cast<size_t> (i)] += static_cast<float> (thump * std::sin (M_PI * fundamentalHz * t + 0.3)
                                                             + 0.5 * thump * std::sin (3.0 * M_PI * fundamentalHz * t + 1.1)
                                                             + hiss);
    }

    const auto loopLength = static_cast<int> (std::lround (2.0 * sampleRate / fundamentalHz));
    const auto loopStart = static_cast<int> (loopStartSeconds * sampleRate);

    if (loopStart - loopLength < 0 || loopStart >= length)
        return note;

    // The loop is played at the level the note has where it starts, then
    // decays as the second harmonic does (1 per second).
    const std::vector<float> loop (note.begin() + (loopStart - loopLength), note.begin() + loopStart);

    for (int i = loopStart; i < length; ++i)
    {
        const auto decay = std::exp (-1.0 * (i - loopStart) / sampleRate);
        note[static_cast<size_t> (i)] = static_cast<float> (loop[static_cast<size_t> ((i - loopStart) % loopLength)] * decay);
    }

    return note;
}

} // namespace tonlark::testsignals
