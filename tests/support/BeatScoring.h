#pragma once

// The usual score of a beat tracker: estimated beats are matched one to one
// with true beats lying within a tolerance of them; precision is the share of
// estimates matched, recall the share of true beats matched, and the
// F-measure their harmonic mean. As is customary, beats in the first five
// seconds are left out of both lists, since every tracker needs a few beats
// to lock on.

#include <cmath>
#include <vector>

namespace tonlark::testsignals
{

constexpr double beatScoringSkipSeconds = 5.0;
constexpr double beatScoringToleranceSeconds = 0.07;

inline double getBeatFMeasure (const std::vector<double>& estimated, const std::vector<double>& truth,
                               double tolerance = beatScoringToleranceSeconds, double skipSeconds = beatScoringSkipSeconds)
{
    std::vector<double> estimates, references;

    for (auto t : estimated)
        if (t >= skipSeconds)
            estimates.push_back (t);

    for (auto t : truth)
        if (t >= skipSeconds)
            references.push_back (t);

    if (estimates.empty() || references.empty())
        return estimates.empty() && references.empty() ? 1.0 : 0.0;

    // Both lists are sorted and the tolerance is below half a beat, so a
    // greedy walk finds the largest one-to-one matching.
    size_t e = 0, r = 0;
    int matched = 0;

    while (e < estimates.size() && r < references.size())
    {
        const auto difference = estimates[e] - references[r];

        if (std::abs (difference) <= tolerance)
        {
            ++matched;
            ++e;
            ++r;
        }
        else if (difference < 0.0)
        {
            ++e;
        }
        else
        {
            ++r;
        }
    }

    const auto precision = matched / static_cast<double> (estimates.size());
    const auto recall = matched / static_cast<double> (references.size());
    return matched > 0 ? 2.0 * precision * recall / (precision + recall) : 0.0;
}

} // namespace tonlark::testsignals
