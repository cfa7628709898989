// Taking notes that still ring out of a window: what is left of them, and
// whether the note played over them is read as it sounds alone.
#include "analysis/pitch/PitchWindowAnalyzer.h"
#include "analysis/pitch/RingingNoteCanceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace tonlark;

namespace
{
constexpr double rate = 44100.0;
constexpr int windowSize = 4096;

// A harmonic tone: partials falling off as 1 / k up to 5 kHz, each with its
// own phase, dying at `decayPerSecond` (amplitude, per second).
void addTone (std::vector<float>& window, double hz, double amplitude, double decayPerSecond, unsigned seed)
{
    for (int k = 1; k * hz < 5000.0; ++k)
    {
        const auto phase = 0.7 * k + 0.31 * seed;

        for (size_t i = 0; i < window.size(); ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            window[i] += static_cast<float> (amplitude / k * std::exp (-decayPerSecond * t)
                                             * std::sin (2.0 * M_PI * hz * k * t + phase));
        }
    }
}

double powerOf (const float* samples, int n)
{
    auto sum = 0.0;

    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return n > 0 ? sum / n : 0.0;
}

double cents (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}
} // namespace

TEST (RingingNoteCanceller, ANoteTakenOutOfItselfLeavesAlmostNothing)
{
    // Periods between samples are read by interpolation: the null holds for
    // any tuning, not only for whole-sample periods.
    for (const auto hz : { 82.41, 110.0, 196.0, 261.63, 441.3, 987.77 })
    {
        SCOPED_TRACE (hz);
        std::vector<float> window (windowSize, 0.0f), out (windowSize, 0.0f);
        addTone (window, hz, 0.3, 0.0, 1u);
        const double period = rate / hz;

        const auto length = RingingNoteCanceller::cancel (window.data(), windowSize, &period, 1, out.data());

        ASSERT_GT (length, windowSize / 2);
        EXPECT_LT (10.0 * std::log10 (powerOf (out.data(), length) / powerOf (window.data(), windowSize)), -40.0);
    }
}

TEST (RingingNoteCanceller, TheNotePlayedOverRingingOnesIsReadAsItSoundsAlone)
{
    const struct
    {
        const char* name;
        std::vector<double> ringingHz;
        double playedHz;
    } cases[] {
        // Alone, each pair repeats only at its common period (or not at all).
        { "A3 over E3 (a fourth: the window repeats at A1)", { 164.81 }, 220.0 },
        { "G3 over A3 and C4, going down", { 261.63, 220.0 }, 196.0 },
        { "C3 over B2, a semitone up", { 123.47 }, 130.81 },
        { "E2 over G2 and A2 of a bass line", { 110.0, 98.0 }, 82.41 },
        { "a fifth above, sharing a partial", { 146.83 }, 220.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> window (windowSize, 0.0f), out (windowSize, 0.0f);
        std::vector<double> periods;

        for (size_t i = 0; i < c.ringingHz.size(); ++i)
        {
            addTone (window, c.ringingHz[i], 0.2, 3.0, static_cast<unsigned> (i + 2));
            periods.push_back (rate / c.ringingHz[i]);
        }

        addTone (window, c.playedHz, 0.2, 1.0, 9u);

        const auto length = RingingNoteCanceller::cancel (window.data(), windowSize, periods.data(), static_cast<int> (periods.size()),
                                                          out.data());
        ASSERT_GT (length, 2 * static_cast<int> (rate / 40.0));

        auto analyzer = std::make_unique<PitchWindowAnalyzer>();
        const auto reading = analyzer->analyse (out.data(), length, rate);

        ASSERT_TRUE (reading.hasPitch);
        EXPECT_NEAR (cents (reading.frequencyHz, c.playedHz), 0.0, 1.0);
        EXPECT_GT (reading.confidence, 0.9f);
    }
}

TEST (RingingNoteCanceller, RefusesWhatItCannotTakeOut)
{
    std::vector<float> window (windowSize, 0.1f), out (windowSize, 0.0f);
    const double tooShort = 1.5, notANumber = std::numeric_limits<double>::quiet_NaN(), longerThanTheWindow = windowSize;
    const double four[] { 100.0, 100.0, 100.0, 100.0 };

    EXPECT_EQ (RingingNoteCanceller::cancel (window.data(), windowSize, &tooShort, 1, out.data()), 0);
    EXPECT_EQ (RingingNoteCanceller::cancel (window.data(), windowSize, &notANumber, 1, out.data()), 0);
    EXPECT_EQ (RingingNoteCanceller::cancel (window.data(), windowSize, &longerThanTheWindow, 1, out.data()), 0);
    EXPECT_EQ (RingingNoteCanceller::cancel (window.data(), windowSize, four, 4, out.data()), 0);
    EXPECT_EQ (RingingNoteCanceller::cancel (nullptr, windowSize, four, 1, out.data()), 0);

    // Nothing to take out: the window as it is.
    EXPECT_EQ (RingingNoteCanceller::cancel (window.data(), windowSize, four, 0, out.data()), windowSize);
    EXPECT_FLOAT_EQ (out[100], 0.1f);
}
