// The share of a window's sound in the upper harmonics of its pitch: nearly
// nothing for a sine or a drum head's inharmonic modes, a real share for the
// harmonic tones of strings, reeds and voices.
#include "PartialsMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using tonlark::analyze::PartialsMeter;

namespace
{
constexpr double rate = 44100.0;
constexpr int windowSize = 4096;
constexpr double twoPi = 6.283185307179586;

// Sum of sines at `ratios` of `f0`, with the given amplitudes.
std::vector<float> makeTone (double f0, const std::vector<std::pair<double, double>>& partials)
{
    std::vector<float> window (windowSize);

    for (int i = 0; i < windowSize; ++i)
    {
        double value = 0.0;

        for (const auto& [ratio, amplitude] : partials)
            value += amplitude * std::sin (twoPi * f0 * ratio * i / rate + ratio);

        window[static_cast<size_t> (i)] = static_cast<float> (value);
    }

    return window;
}

std::vector<std::pair<double, double>> sawtoothPartials (int count)
{
    std::vector<std::pair<double, double>> partials;

    for (int n = 1; n <= count; ++n)
        partials.push_back ({ n, 1.0 / n });

    return partials;
}

double decibels (double ratio) { return 10.0 * std::log10 (ratio); }
} // namespace

TEST (PartialsMeter, TellsASineOrADrumHeadFromAHarmonicTone)
{
    const struct
    {
        const char* name;
        double f0;
        std::vector<std::pair<double, double>> partials;
        double minDb, maxDb;
    } cases[] {
        { "a sine at 46 Hz, a kick's body", 46.0, { { 1.0, 1.0 } }, -200.0, -30.0 },
        { "a sine at 220 Hz", 220.0, { { 1.0, 1.0 } }, -200.0, -30.0 },
        // A membrane's modes lie between the harmonics of its lowest.
        { "a drum head's modes at 1.59, 2.30 and 2.65 times 98 Hz", 98.0, { { 1.0, 1.0 }, { 1.59, 0.5 }, { 2.30, 0.3 }, { 2.65, 0.2 } }, -200.0, -15.0 },
        // The harmonics of 1/n: together 2.8 dB below the fundamental.
        { "a sawtooth at 55 Hz", 55.0, sawtoothPartials (8), -3.5, -2.0 },
        { "a sawtooth at 330 Hz", 330.0, sawtoothPartials (8), -3.5, -2.0 },
        { "a mellow tone: second harmonic 10 dB down", 82.4, { { 1.0, 1.0 }, { 2.0, 0.316 } }, -10.5, -9.5 },
        { "a reed's strong second and third harmonics", 147.0, { { 1.0, 0.5 }, { 2.0, 1.0 }, { 3.0, 0.7 } }, 5.0, 8.0 },
    };

    PartialsMeter meter (windowSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto window = makeTone (c.f0, c.partials);
        const auto ratio = meter.measure (window.data(), c.f0, rate);
        ASSERT_GE (ratio, 0.0);
        const auto db = ratio > 0.0 ? decibels (ratio) : -300.0;
        EXPECT_GE (db, c.minDb);
        EXPECT_LE (db, c.maxDb);
    }
}

TEST (PartialsMeter, SaysWhenItCannotTell)
{
    PartialsMeter meter (windowSize);
    const auto sine = makeTone (440.0, { { 1.0, 1.0 } });
    const std::vector<float> silence (windowSize, 0.0f);

    EXPECT_LT (meter.measure (silence.data(), 440.0, rate), 0.0) << "no energy at the pitch";
    EXPECT_LT (meter.measure (sine.data(), 15000.0, rate), 0.0) << "no harmonic below the Nyquist frequency";
    EXPECT_LT (meter.measure (sine.data(), 0.0, rate), 0.0);
    EXPECT_LT (meter.measure (sine.data(), std::numeric_limits<double>::quiet_NaN(), rate), 0.0);
    EXPECT_LT (meter.measure (nullptr, 440.0, rate), 0.0);

    // A damaged sample is left out, not spread over the spectrum.
    auto damaged = sine;
    damaged[100] = std::numeric_limits<float>::quiet_NaN();
    damaged[2000] = std::numeric_limits<float>::infinity();
    const auto ratio = meter.measure (damaged.data(), 440.0, rate);
    ASSERT_GE (ratio, 0.0);
    EXPECT_LT (decibels (ratio + 1.0e-30), -20.0);
}
