#include "analysis/TempoBeatPhase.h"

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
                                            double periodFrames) noexcept
{
    Phase result;

    if (ring == nullptr || capacity <= 0 || ! (periodFrames >= 2.0) || fill < 3 * periodFrames)
        return result;

    fill = std::min (fill, capacity);

    // The value `back` frames before the newest (0 = the newest).
    auto at = [&] (int back)
    {
        const auto index = ((writeIndex - 1 - back) % capacity + capacity) % capacity;
        return ring[index];
    };

    const auto phases = std::min (maxPhases, static_cast<int> (std::ceil (periodFrames)));
    double strengths[maxPhases] {};
    double total = 0.0;
    auto best = -1;

    for (int phase = 0; phase < phases; ++phase)
    {
        double sum = 0.0, weights = 0.0, weight = 1.0;

        for (auto back = static_cast<double> (phase); back < fill - 1; back += periodFrames)
        {
            // A beat is heard over a frame or two: the larger of the frame
            // and the one after it.
            const auto frame = static_cast<int> (std::lround (back));
            const auto value = std::max (at (frame), frame > 0 ? at (frame - 1) : 0.0f);
            sum += weight * std::max (0.0f, value);
            weights += weight;
            weight *= ageDecay;
        }

        strengths[phase] = weights > 0.0 ? sum / weights : 0.0;
        total += strengths[phase];

        if (best < 0 || strengths[phase] > strengths[best])
            best = phase;
    }

    const auto mean = total / phases;

    if (best < 0 || ! (mean > 0.0))
        return result;

    result.valid = true;
    result.framesBeforeNewest = best;
    result.contrast = static_cast<float> (strengths[best] / mean);
    return result;
}

} // namespace tonlark
