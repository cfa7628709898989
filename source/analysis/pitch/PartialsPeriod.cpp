#include "analysis/pitch/PartialsPeriod.h"

#include "analysis/core/Biquad.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    constexpr double maxDisagreementCents = 35.0;
    constexpr double minPartialsShare = 0.01;
    constexpr double maxPartialsMismatch = 0.5;

    // A high- or low-pass section run over a buffer in place.
    void runSection (double* samples, int n, double cutoffHz, double rate, bool highPass) noexcept
    {
        Biquad section;

        if (highPass)
            section.setHighPass (static_cast<float> (cutoffHz), rate);
        else
            section.setLowPass (static_cast<float> (cutoffHz), rate);

        for (int i = 0; i < n; ++i)
            samples[i] = section.process (static_cast<float> (samples[i]));
    }
} // namespace

bool PartialsPeriod::isFarFrom (const double* window, int n, double sampleRate, int lag, double period) noexcept
{
    // The lags within about a semitone of the one read.
    const auto reach = 2 + lag / 16;
    const auto lowest = std::max (2, lag - reach), highest = std::min (lag + reach, n / 2);

    if (window == nullptr || n < 1 || n > maxWindowSize || highest - lowest < 2 || ! (period > 0.0) || ! (sampleRate > 0.0))
        return false;

    const auto fundamentalHz = sampleRate / period;
    // The partials from the second to the fifth: three high-pass sections
    // leave the fundamental 25 dB down, one low-pass section the higher ones
    // falling away.
    std::copy_n (window, n, partials.begin());

    for (int section = 0; section < 3; ++section)
        runSection (partials.data(), n, 1.6 * fundamentalHz, sampleRate, true);

    runSection (partials.data(), n, 5.5 * fundamentalHz, sampleRate, false);

    // A tone with hardly any partials (a sine, a flute) has nothing to compare.
    auto windowPower = 0.0, partialsPower = 0.0;

    for (int i = 0; i < n; ++i)
    {
        windowPower += window[i] * window[i];
        partialsPower += partials[static_cast<size_t> (i)] * partials[static_cast<size_t> (i)];
    }

    if (! (partialsPower >= minPartialsShare * windowPower))
        return false;

    const auto pairDifference = [this, n] (int l)
    {
        auto sum = 0.0;

        for (int j = 0; j < n - l; ++j)
        {
            const auto d = partials[static_cast<size_t> (j)] - partials[static_cast<size_t> (j + l)];
            sum += d * d;
        }

        return sum / (n - l);
    };

    auto bestLag = lowest;
    auto best = pairDifference (lowest);

    for (int l = lowest + 1; l <= highest; ++l)
    {
        const auto value = pairDifference (l);

        if (value < best)
        {
            best = value;
            bestLag = l;
        }
    }

    // Partials that do not repeat at all (noise above a clean tone) say nothing.
    if (! (best <= maxPartialsMismatch * 2.0 * partialsPower / n))
        return false;

    if (bestLag <= lowest || bestLag >= highest)
        return true;

    const auto left = pairDifference (bestLag - 1), right = pairDifference (bestLag + 1);
    const auto curvature = left - 2.0 * best + right;
    const auto partialsPeriod = curvature > 0.0 ? bestLag + std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5) : static_cast<double> (bestLag);

    return std::abs (1200.0 * std::log2 (partialsPeriod / period)) > maxDisagreementCents;
}

} // namespace tonlark
