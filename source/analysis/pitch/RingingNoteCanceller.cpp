#include "analysis/pitch/RingingNoteCanceller.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    // signal[position - delay] between samples, from the four around it.
    inline float readDelayed (const float* signal, int position, int whole, double fraction) noexcept
    {
        const auto i = position - whole;
        const auto a = static_cast<double> (signal[i + 1]);
        const auto b = static_cast<double> (signal[i]);
        const auto c = static_cast<double> (signal[i - 1]);
        const auto d = static_cast<double> (signal[i - 2]);
        const auto f = fraction;
        // Lagrange through the samples at delays whole - 1, whole, whole + 1
        // and whole + 2, evaluated at whole + f.
        const auto wa = -f * (f - 1.0) * (f - 2.0) / 6.0;
        const auto wb = (f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0;
        const auto wc = -(f + 1.0) * f * (f - 2.0) / 2.0;
        const auto wd = (f + 1.0) * f * (f - 1.0) / 6.0;
        return static_cast<float> (wa * a + wb * b + wc * c + wd * d);
    }
} // namespace

int RingingNoteCanceller::cancel (const float* window, int n, const double* periods, int numPeriods, float* out) noexcept
{
    if (window == nullptr || out == nullptr || n < 1 || numPeriods < 0 || numPeriods > maxNotes)
        return 0;

    std::copy (window, window + n, out);
    auto first = 0; // the oldest valid sample of out

    for (int p = 0; p < numPeriods; ++p)
    {
        const auto period = periods[p];

        if (! std::isfinite (period) || period < 2.0)
            return 0;

        const auto whole = static_cast<int> (std::floor (period));
        const auto fraction = period - whole;
        const auto newFirst = first + whole + 2;

        if (newFirst >= n)
            return 0;

        // From the newest sample back, so that every delayed read still
        // sees this comb's input.
        for (int i = n - 1; i >= newFirst; --i)
            out[i] -= readDelayed (out, i, whole, fraction);

        first = newFirst;
    }

    const auto valid = n - first;
    std::copy (out + first, out + n, out);
    return valid;
}

} // namespace tonlark
