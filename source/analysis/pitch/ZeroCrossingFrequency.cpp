/*
 * Walks a stretch of samples once, places the rising zero crossings between samples, and folds the
 * distances between neighbours into a running mean and variance. The mean gives the frequency and
 * the spread the jitter, and both must pass fixed limits before the estimate is accepted.
 */
#include "analysis/pitch/ZeroCrossingFrequency.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

bool ZeroCrossingFrequency::tryEstimate (const double* samples, int from, int n, double sampleRate, double yinFrequencyHz,
                                         double minHz, double maxHz, double& frequencyHz, double& relativeJitter,
                                         int& intervalCount) noexcept
{
    frequencyHz = 0.0;
    relativeJitter = 1.0;
    intervalCount = 0;

    if (samples == nullptr || n < 4 || ! (yinFrequencyHz > 0.0) || ! (sampleRate > 0.0))
        return false;

    auto previousCrossing = -1.0;
    auto mean = 0.0, m2 = 0.0;
    auto count = 0;

    for (int i = std::clamp (from, 0, n); i + 1 < n; ++i)
    {
        const auto a = samples[i];
        const auto b = samples[i + 1];

        if (! (a < 0.0 && b >= 0.0))
            continue;

        const auto step = b - a;
        // With a = -1 and b = 3 at i = 10 the crossing lies at 10.25; whole-sample positions would
        // add a jitter of their own.
        const auto fraction = step != 0.0 ? std::clamp (-a / step, 0.0, 1.0) : 0.0;
        const auto crossing = i + fraction;

        if (previousCrossing >= 0.0)
        {
            const auto interval = crossing - previousCrossing;

            if (interval > 0.0)
            {
                // Welford's running mean and variance.
                ++count;
                const auto delta = interval - mean;
                mean += delta / count;
                m2 += delta * (interval - mean);
            }
        }

        previousCrossing = crossing;
    }

    intervalCount = count;

    // With fewer than three intervals the frequency stays 0 and the jitter 1; only the count is
    // reported.
    if (count <= 2)
        return false;

    const auto variance = m2 / (count - 1);
    const auto deviation = variance > 0.0 ? std::sqrt (variance) : 0.0;

    if (! (mean > 0.0))
        return false;

    relativeJitter = deviation / mean;
    frequencyHz = sampleRate / mean;

    // A refusal here still leaves the computed estimate and jitter in the outputs.
    return frequencyHz >= minHz && frequencyHz <= maxHz && std::abs (frequencyHz - yinFrequencyHz) / yinFrequencyHz <= maxDeviation
           && relativeJitter <= maxJitter;
}

} // namespace tonlark
