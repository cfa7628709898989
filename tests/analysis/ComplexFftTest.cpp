/*
 * Compares the complex FFT with a direct double-precision sum of the transform's definition, for
 * each size from 1 to 2048. Further cases demand bit-identical results when the output overwrites
 * the input and when a run is repeated on the same object, and check how orders outside the
 * supported range are clamped.
 */
#include "analysis/ComplexFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using tonlark::ComplexFft;

namespace
{
std::vector<std::complex<double>> referenceDft (const std::vector<std::complex<float>>& x)
{
    const auto n = x.size();
    const auto pi = std::acos (-1.0);
    std::vector<std::complex<double>> result (n);

    // The forward transform, without scaling. Reducing k * j modulo n leaves the factor unchanged,
    // as it repeats every n steps, but keeps the angle within one turn, where it loses less
    // precision.
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j)
            result[k] += std::complex<double> (x[j]) * std::polar (1.0, -2.0 * pi * static_cast<double> ((k * j) % n) / static_cast<double> (n));

    return result;
}
} // namespace

TEST (ComplexFft, MatchesTheDefinitionAtEverySize)
{
    // The fixed seed gives the same input on every run, so a failure can be repeated.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (int order = 0; order <= 11; ++order)
    {
        SCOPED_TRACE (order);
        ComplexFft fft (order);
        const auto n = static_cast<size_t> (1 << order);
        // Must hold before perform() runs, since both buffers are sized from n.
        ASSERT_EQ (fft.getSize(), static_cast<int> (n));

        std::vector<std::complex<float>> x (n);
        for (auto& v : x)
            v = { value (random), value (random) };

        std::vector<std::complex<float>> spectrum (n);
        fft.perform (x.data(), spectrum.data());
        const auto expected = referenceDft (x);

        // Float rounding grows with the number of stages; the spectrum of n
        // values of magnitude up to 1 has bins up to about sqrt (n).
        const auto tolerance = 2.0e-6 * std::sqrt (static_cast<double> (n)) * (order + 1);

        // For order 10 the limit is 2.0e-6 * 32 * 11, about 7.0e-4.
        for (size_t k = 0; k < n; ++k)
            ASSERT_LT (std::abs (std::complex<double> (spectrum[k]) - expected[k]), tolerance) << "bin " << k;
    }
}

TEST (ComplexFft, TransformsInPlaceAndKeepsNoState)
{
    ComplexFft fft (10);
    std::vector<std::complex<float>> x (1024);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = { std::sin (0.1f * static_cast<float> (i)), std::cos (0.37f * static_cast<float> (i)) };

    std::vector<std::complex<float>> separate (x.size());
    fft.perform (x.data(), separate.data());

    // Works on a copy, because x is needed unchanged for the second run below.
    auto inPlace = x;
    fft.perform (inPlace.data(), inPlace.data());
    EXPECT_EQ (inPlace, separate);

    // A second run on the same input gives the same bits.
    std::vector<std::complex<float>> again (x.size());
    fft.perform (x.data(), again.data());
    EXPECT_EQ (again, separate);
}

TEST (ComplexFft, OutOfRangeOrdersAreClamped)
{
    EXPECT_EQ (ComplexFft (-3).getSize(), 1);
    EXPECT_EQ (ComplexFft (40).getSize(), 1 << ComplexFft::maxOrder);

    // With a single value the sum has one term with factor 1, so the output must equal the input
    // exactly.
    ComplexFft single (0);
    const std::complex<float> x { 0.25f, -2.0f };
    std::complex<float> y;
    single.perform (&x, &y);
    EXPECT_EQ (y, x);
}
