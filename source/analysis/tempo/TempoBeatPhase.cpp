/*
 * Scores whole-frame offsets back from the newest onset as combs of beats one period apart, and
 * returns the strongest. A comb's score is the age-weighted mean of the onsets it meets, and the
 * contrast compares the best score with the average one. With breadths given, the winning comb is
 * walked again to scale its strength by their mean.
 */
#include "analysis/tempo/TempoBeatPhase.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    // Each beat further back weighs this much less than the one after it.
    constexpr double ageDecay = 0.88;
    constexpr int maxPhases = 256;
} // namespace

TempoBeatPhase::Phase TempoBeatPhase::find (const float* ring, int capacity, int fill, int writeIndex,
                                            double periodFrames, const float* breadths) noexcept
{
    Phase result;

    // The negated test refuses a NaN period too.
    if (ring == nullptr || capacity <= 0 || ! (periodFrames >= 2.0) || fill < 3 * periodFrames)
        return result;

    fill = std::min (fill, capacity);

    // The index of the frame `back` frames before the newest (0 = the newest).
    auto indexOf = [&] (int back)
    { return ((writeIndex - 1 - back) % capacity + capacity) % capacity; };
    auto at = [&] (int back)
    { return ring[indexOf (back)]; };

    const auto phases = std::min (maxPhases, static_cast<int> (std::ceil (periodFrames)));
    double strengths[maxPhases] {};
    double total = 0.0;
    auto best = -1;

    for (int phase = 0; phase < phases; ++phase)
    {
        double sum = 0.0, weights = 0.0, weight = 1.0;

        // The position stays fractional so rounding never accumulates: a period of 43.4 from phase
        // 0 reads frames 0, 43, 87, 130.
        for (auto back = static_cast<double> (phase); back < fill - 1; back += periodFrames)
        {
            // A beat is heard over a frame or two: the larger of the frame
            // and the one after it.
            const auto frame = static_cast<int> (std::lround (back));
            // Frame 0 has no later frame: -1 would wrap to the slot at writeIndex.
            const auto value = std::max (at (frame), frame > 0 ? at (frame - 1) : 0.0f);
            sum += weight * std::max (0.0f, value);
            weights += weight;
            weight *= ageDecay;
        }

        // A mean, not a sum, so a comb that fits in one more beat gains nothing by it.
        strengths[phase] = weights > 0.0 ? sum / weights : 0.0;
        total += strengths[phase];

        // On a tie the smaller phase, the more recent beat, stays.
        if (best < 0 || strengths[phase] > strengths[best])
            best = phase;
    }

    const auto mean = total / phases;

    // Silence gives a mean of 0, which must not reach the division below.
    if (best < 0 || ! (mean > 0.0))
        return result;

    result.valid = true;
    result.framesBeforeNewest = best;
    result.contrast = static_cast<float> (strengths[best] / mean);

    if (breadths != nullptr)
    {
        double breadthSum = 0.0, weights = 0.0, weight = 1.0;

        for (auto back = static_cast<double> (best); back < fill - 1; back += periodFrames)
        {
            const auto frame = static_cast<int> (std::lround (back));
            const auto breadth = std::max (breadths[indexOf (frame)], frame > 0 ? breadths[indexOf (frame - 1)] : 0.0f);
            breadthSum += weight * std::clamp (breadth, 0.0f, 1.0f);
            weights += weight;
            weight *= ageDecay;
        }

        // weights is above 0 here: the best comb scored above 0, so it met at least one frame.
        result.beatEvidence = static_cast<float> (strengths[best] * breadthSum / weights);
    }

    return result;
}

} // namespace tonlark
