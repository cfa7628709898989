#include "analysis/tempo/PreferredTempoRange.h"

#include <algorithm>

namespace tonlark
{

PreferredTempoRange PreferredTempoRange::fromBpm (double a, double b) noexcept
{
    // Written so that NaN fails the test and lands on automatic.
    if (! (a > 0.0 && b > 0.0))
        return {};

    const auto low = std::clamp (std::min (a, b), lowestBpm, highestBpm);
    const auto high = std::clamp (std::max (a, b), lowestBpm, highestBpm);

    if (! (high > low))
        return {};

    return { low, high };
}

} // namespace tonlark
