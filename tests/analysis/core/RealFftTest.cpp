// The real FFT against the transform's definition, in both precisions.
#include "analysis/core/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
// The reference is a direct sum over every sample for each of the n / 2 + 1 bins, done in double
// whatever Sample is. Its cost grows with n squared, so large orders get slow.
template <typename Sample>
void checkAgainstTheDefinition (int order, double tolerance)
{
    tonlark::RealFft<Sample> fft (order);
    const auto n = fft.getSize();
    // ASSERT leaves only this helper, and the caller goes on to its next order. Order 5 must give
    // 32 samples and 17 bins.
    ASSERT_EQ (n, 1 << order);
    ASSERT_EQ (fft.getNumBins(), n / 2 + 1);

    std::mt19937 random (static_cast<unsigned> (order));
    std::uniform_real_distribution<double> value (-1.0, 1.0);
    std::vector<double> x (static_cast<size_t> (n));

    // x keeps the unrounded double, so narrowing to float counts towards the tolerance.
    for (int i = 0; i < n; ++i)
        fft.getInput()[i] = static_cast<Sample> (x[(size_t) i] = value (random));

    fft.forward();

    for (int k = 0; k < fft.getNumBins(); ++k)
    {
        std::complex<double> expected;

        for (int i = 0; i < n; ++i)
            expected += x[(size_t) i] * std::polar (1.0, -2.0 * M_PI * k * i / n);

        const auto got = std::complex<double> (fft.getSpectrum()[k]);
        // A bin sums n samples, so the allowed error grows with n: at order 10 in float it is
        // 1.0e-5 * 1024, about 0.01.
        EXPECT_NEAR (got.real(), expected.real(), tolerance * n) << "size " << n << ", bin " << k;
        EXPECT_NEAR (got.imag(), expected.imag(), tolerance * n) << "size " << n << ", bin " << k;
    }

    EXPECT_EQ (static_cast<double> (fft.getInput()[1]), static_cast<double> (static_cast<Sample> (x[1]))) << "the input is kept";

    // Back again: N times the signal.
    fft.inverse();

    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (static_cast<double> (fft.getOutput()[i]) / n, x[(size_t) i], tolerance) << "size " << n << ", sample " << i;
}

TEST (RealFft, MatchesTheDefinitionAndInvertsInBothPrecisions)
{
    for (int order : { 1, 2, 5, 8, 10 })
    {
        checkAgainstTheDefinition<float> (order, 1.0e-5);
        checkAgainstTheDefinition<double> (order, 1.0e-12);
    }
}

TEST (RealFft, OrdersAreClamped)
{
    // Order 0 is raised to 1, hence two samples.
    EXPECT_EQ (tonlark::RealFft<float> (0).getSize(), 2);
    EXPECT_EQ (tonlark::RealFft<double> (40).getSize(), 1 << tonlark::RealFft<double>::maxOrder);
}
} // namespace
