#pragma once

#include <algorithm>
#include <cmath>

namespace tonlark
{

// User values are rounded to nearest with halves away from zero, then clamped.
// A value that is not a number lands on the lower bound (infinity on the
// matching bound) instead of in undefined behaviour.
inline int roundAndClamp (double value, int lowest, int highest) noexcept
{
    if (std::isnan (value))
        return lowest;

    return static_cast<int> (std::clamp (std::round (value), static_cast<double> (lowest), static_cast<double> (highest)));
}

} // namespace tonlark
