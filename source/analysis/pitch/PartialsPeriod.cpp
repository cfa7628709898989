#include "analysis/pitch/PartialsPeriod.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    constexpr double maxDisagreementCents = 35.0;
    constexpr double minPartialsShare = 0.01;
    constexpr double maxPartialsMismatch = 0.5;

    // One RBJ biquad section run over a buffer in place.
    void runBiquad (double* samples, int n, double frequencyHz, double rate, bool highPass) noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        const auto w = 2.0 * pi * std::clamp (frequencyHz / rate, 1.0e-4, 0.45);
        const auto alpha = std::sin (w) / (2.0 * 0.7071067811865476);
        const auto c = std::cos (w);
        const auto a0 = 1.0 + alpha;
        const auto b1 = (highPass ? -(1.0 + c) : 1.0 - c) / a0;
        const auto b0 = (highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0) / a0;
        const auto b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        auto x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto x = samples[i];
            const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            samples[i] = y;
        }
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
        runBiquad (partials.data(), n, 1.6 * fundamentalHz, sampleRate, true);

    runBiquad (partials.data(), n, 5.5 * fundamentalHz, sampleRate, false);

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
