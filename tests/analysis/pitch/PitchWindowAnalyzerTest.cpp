// The analysis of one window on its own, without the engine's queue and
// worker: the difference function against the plain sum, the lag range, and
// a search that reads only part of the lags against one that reads them all.
// What the analysis makes of whole notes is in PitchPeriodChoiceTest.

#include "analysis/pitch/PitchWindowAnalyzer.h"
#include "PitchTestSignals.h"
#include "ToneSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace tonlark;

TEST (PitchWindowAnalyzer, LagRangeFollowsTheSampleRate)
{
    const auto at8k = PitchWindowAnalyzer::getLagRange (8000.0, 4096);
    EXPECT_EQ (at8k.minLag, 2);
    EXPECT_EQ (at8k.maxLag, 200);

    const auto at44k = PitchWindowAnalyzer::getLagRange (44100.0, 4096);
    EXPECT_EQ (at44k.minLag, 11);
    EXPECT_EQ (at44k.maxLag, 1103);

    // The window limits the longest period at high rates.
    EXPECT_EQ (PitchWindowAnalyzer::getLagRange (192000.0, 4096).maxLag, 4094);
    EXPECT_FALSE (PitchWindowAnalyzer::getLagRange (0.0, 4096).isValid());
    EXPECT_FALSE (PitchWindowAnalyzer::getLagRange (std::numeric_limits<double>::quiet_NaN(), 4096).isValid());
}

TEST (YinDifferenceFunction, TheDirectSumMatchesThePlainSum)
{
    std::vector<double> x (600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.37 * static_cast<double> (i)) * 0.8 + std::cos (1.91 * static_cast<double> (i) + 0.2) * 0.3;

    // Every build of the loop this processor can run, with window lengths and
    // lag counts around every block and lane boundary.
    ASSERT_GE (YinDifferenceFunction::getNumDirectBuilds(), 1);

    for (int build = 0; build < YinDifferenceFunction::getNumDirectBuilds(); ++build)
    {
        for (const auto n : { 2, 3, 9, 17, 64, 101, 600 })
        {
            for (const auto maxLag : { 1, 2, 3, 4, 5, 7, 8, 9, 31, 33, 99, 599 })
            {
                if (maxLag >= n)
                    continue;

                std::vector<float> d (static_cast<size_t> (n), -1.0f);
                YinDifferenceFunction::computeDirectWithBuild (build, x.data(), n, maxLag, d.data());

                EXPECT_EQ (d[0], -1.0f); // lag 0 is not touched

                for (int lag = 1; lag <= maxLag; ++lag)
                {
                    auto plain = 0.0;
                    for (int j = 0; j < n - lag; ++j)
                        plain += (x[static_cast<size_t> (j)] - x[static_cast<size_t> (j + lag)])
                                 * (x[static_cast<size_t> (j)] - x[static_cast<size_t> (j + lag)]);

                    ASSERT_FLOAT_EQ (d[static_cast<size_t> (lag)], static_cast<float> (plain))
                        << "build " << build << " n " << n << " lag " << lag << " of " << maxLag;
                }

                for (int lag = maxLag + 1; lag < n; ++lag)
                    ASSERT_EQ (d[static_cast<size_t> (lag)], -1.0f);
            }
        }
    }
}

// The analysis takes its difference function from the window's power spectrum
// and running sums of squares: every lag agrees with the plain sum of
// squared differences to within that sum's own rounding (and the float it
// is stored in).
namespace
{
// A 4096-sample window of a tone, with noise when asked.
struct WindowCase
{
    const char* name;
    tonlark::testsignals::ToneKind kind;
    double frequencyHz;
    double noiseSnrDb; // 0: no noise

    std::vector<float> make (unsigned seed) const
    {
        std::mt19937 random (seed);
        auto window = tonlark::testsignals::makeTone (kind, frequencyHz, 44100.0, 4096, random);

        if (noiseSnrDb != 0.0)
            tonlark::testsignals::addWhiteNoise (window, noiseSnrDb, random);

        return window;
    }
};
} // namespace

TEST (YinDifferenceFunction, TheTransformedDifferenceFunctionIsThePlainSum)
{
    using namespace tonlark::testsignals;
    using Case = WindowCase;

    const Case cases[] {
        { "A4", ToneKind::sine, 440.0, 0.0 },
        { "a period of exactly 100 samples", ToneKind::sine, 441.0, 0.0 },
        { "low E bass", ToneKind::pluckedString, 41.2, 0.0 },
        { "sawtooth in noise", ToneKind::sawtooth, 110.0, 10.0 },
        { "weak fundamental", ToneKind::weakFundamental, 196.0, 0.0 },
        { "noise", ToneKind::sine, 440.0, -40.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto window = c.make (11);

        auto analyzer = std::make_unique<PitchWindowAnalyzer>();
        const auto n = static_cast<int> (window.size());
        analyzer->analyse (window.data(), n, 44100.0);

        const auto* x = analyzer->getWindow();
        const auto& difference = analyzer->getDifferenceFunction();
        auto energy = 0.0;

        for (int j = 0; j < n; ++j)
            energy += x[j] * x[j];

        EXPECT_GT (difference.getLagsReady(), 1000) << "the whole lag range";

        for (int lag = 1; lag <= difference.getLagsReady(); ++lag)
        {
            auto plain = 0.0;

            for (int j = 0; j < n - lag; ++j)
                plain += (x[j] - x[j + lag]) * (x[j] - x[j + lag]);

            const auto tolerance = 1.0e-12 * 2.0 * energy + std::abs (plain) * 1.2e-7;
            ASSERT_NEAR (difference.getDifference (lag), plain, tolerance) << "lag " << lag;
        }
    }
}

TEST (PitchWindowAnalyzer, SearchingPartOfTheLagRangeGivesTheWholeRangesResult)
{
    using namespace tonlark::testsignals;
    using Case = WindowCase;

    // Periods either side of the chunk boundaries, the ends of the lag range,
    // a tone above it (the short-period check), noise (no dip: the search
    // falls back to the whole range) and tones whose dip is hard to follow.
    const Case cases[] {
        { "period 32 lags", ToneKind::sine, 44100.0 / 32.0, 0.0 },
        { "period 33 lags", ToneKind::sine, 44100.0 / 33.0, 0.0 },
        { "period 64.5 lags", ToneKind::sawtooth, 44100.0 / 64.5, 0.0 },
        { "A4", ToneKind::sine, 440.0, 0.0 },
        { "low E bass", ToneKind::pluckedString, 41.2, 0.0 },
        { "lowest", ToneKind::sine, 40.0, 0.0 },
        { "top", ToneKind::sine, 3990.0, 0.0 },
        { "above the range", ToneKind::sine, 5000.0, 0.0 },
        { "weak fundamental", ToneKind::weakFundamental, 196.0, 0.0 },
        { "noisy sawtooth", ToneKind::sawtooth, 110.0, 3.0 },
        { "noise", ToneKind::sine, 440.0, -40.0 },
    };

    auto analyse = [] (const std::vector<float>& window, int chunkLags)
    {
        auto analyzer = std::make_unique<PitchWindowAnalyzer>();
        analyzer->setDifferenceChunkLags (chunkLags);
        return analyzer->analyse (window.data(), static_cast<int> (window.size()), 44100.0);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto window = c.make (7);

        const auto whole = analyse (window, 1 << 20);

        for (const auto chunkLags : { 4, 32, 100 })
        {
            SCOPED_TRACE (chunkLags);
            const auto part = analyse (window, chunkLags);
            EXPECT_EQ (part.hasPitch, whole.hasPitch);
            EXPECT_EQ (part.frequencyHz, whole.frequencyHz);
            EXPECT_EQ (part.confidence, whole.confidence);
            EXPECT_EQ (part.levelDb, whole.levelDb);
        }
    }
}
