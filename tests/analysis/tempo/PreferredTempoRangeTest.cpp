// The preferred tempo band: how any two numbers become a band, and how the
// engine hands it to the detector.
#include "analysis/core/AnalysisEngine.h"
#include "analysis/tempo/PreferredTempoRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tonlark;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Remembers every band it is given, and the band it held when each block was
// processed.
class BandRecordingDetector final : public ITempoDetector
{
public:
    TempoDetectorType getType() const noexcept override { return TempoDetectorType::Heuristic; }
    const char* getName() const noexcept override { return "BandRecordingDetector"; }
    void prepare (double, int, int) override {}
    void reset() override {}
    void setTempoAnalysisFilterSettings (bool, float, bool, float) override {}
    void setSpectralLiftSettings (bool, int, float) override {}
    void setPreferredTempoRange (double minBpm, double maxBpm) override { band = { minBpm, maxBpm }; }

    TempoDetectorOutput process (const AudioFrame&, AnalysisState&, double, double) override
    {
        bandsWhenProcessing.push_back (band);
        return {};
    }

    PreferredTempoRange band { -1.0, -1.0 }; // never given yet
    std::vector<PreferredTempoRange> bandsWhenProcessing;
};
} // namespace

TEST (PreferredTempoRange, AnyTwoNumbersMakeABandOrAutomatic)
{
    struct Case
    {
        double a, b;
        double min, max; // 0, 0: automatic
        const char* what;
    };

    const Case cases[] = {
        { 0.0, 0.0, 0.0, 0.0, "no preference" },
        { 100.0, 200.0, 100.0, 200.0, "a band as given" },
        { 87.5, 175.0, 87.5, 175.0, "fractions stay" },
        { 200.0, 100.0, 100.0, 200.0, "the wrong way round is put in order" },
        { 10.0, 100.0, 30.0, 100.0, "the low end is clamped" },
        { 150.0, 1000.0, 150.0, 300.0, "the high end is clamped" },
        { 0.0, 200.0, 0.0, 0.0, "one end 0 is automatic" },
        { -100.0, 200.0, 0.0, 0.0, "a negative end is automatic" },
        { 120.0, 120.0, 0.0, 0.0, "no width is automatic" },
        { 400.0, 500.0, 0.0, 0.0, "clamped onto one limit, no width is left" },
        { 5.0, 20.0, 0.0, 0.0, "clamped onto the other limit" },
        { notANumber, 200.0, 0.0, 0.0, "not a number is automatic" },
        { 100.0, notANumber, 0.0, 0.0, "not a number at either end" },
        { 100.0, infinity, 100.0, 300.0, "infinity lands on the limit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto band = PreferredTempoRange::fromBpm (c.a, c.b);
        EXPECT_EQ (band.minBpm, c.min);
        EXPECT_EQ (band.maxBpm, c.max);
        EXPECT_EQ (band.isAutomatic(), c.min == 0.0);
    }
}

// The engine keeps the band as the detector is promised it: automatic, or an
// ordered band inside the span, never half of an old band and half of a new.
TEST (PreferredTempoRange, TheEngineKeepsItInShape)
{
    struct Case
    {
        double a, b;
        double min, max;
    };

    const Case cases[] = {
        { 100.0, 200.0, 100.0, 200.0 },
        { 87.25, 174.5, 87.25, 174.5 },
        { 200.0, 100.0, 100.0, 200.0 },
        { 1.0e9, 2.0e9, 0.0, 0.0 },
        { notANumber, notANumber, 0.0, 0.0 },
        { 0.0, 0.0, 0.0, 0.0 },
    };

    AnalysisEngine engine;
    EXPECT_TRUE (engine.getPreferredTempoRange().isAutomatic()) << "no preference until one is set";

    for (const auto& c : cases)
    {
        engine.setPreferredTempoRange (c.a, c.b);
        EXPECT_EQ (engine.getPreferredTempoRange(), (PreferredTempoRange { c.min, c.max })) << c.a << ", " << c.b;
    }
}

TEST (PreferredTempoRange, TheDetectorHasTheBandBeforeTheNextBlock)
{
    constexpr int blockSize = 480;
    BandRecordingDetector detector;
    AnalysisEngine engine;
    engine.setTempoDetectorOverride (&detector);
    engine.setPreferredTempoRange (100.0, 200.0);
    engine.prepare (48000.0, blockSize, 1);
    EXPECT_EQ (detector.band, (PreferredTempoRange { 100.0, 200.0 })) << "prepare hands over the settings";

    juce::AudioBuffer<float> loud (1, blockSize);
    loud.clear();

    for (int i = 0; i < blockSize; i += 100)
        loud.setSample (0, i, 0.5f);

    juce::MidiBuffer midi;
    engine.startLiveAudioTempoDetect();
    engine.analyzeBlock (loud, midi, 1, nullptr);
    ASSERT_EQ (detector.bandsWhenProcessing.size(), 1u) << "Live runs the detector on a block with sound";

    // A change on the message thread between blocks is in place when the
    // next block is processed; so is the return to automatic.
    engine.setPreferredTempoRange (60.0, 120.0);
    engine.analyzeBlock (loud, midi, 1, nullptr);
    engine.setPreferredTempoRange (0.0, 0.0);
    engine.analyzeBlock (loud, midi, 1, nullptr);

    const std::vector<PreferredTempoRange> expected { { 100.0, 200.0 }, { 60.0, 120.0 }, { 0.0, 0.0 } };
    EXPECT_EQ (detector.bandsWhenProcessing, expected);
}
