// The reported tempo, steadied over recent estimates.
#include "TempoDetectorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

using namespace tonlark::tempotest;
using tonlark::TempoBeatTracker;
using tonlark::TempoCandidate;
using tonlark::TempoPeriodicityEstimator;
using tonlark::TempoReading;

namespace
{
TempoPeriodicityEstimator::TempoEstimate makeEstimate (double bpm, float confidence)
{
    TempoPeriodicityEstimator::TempoEstimate estimate;
    estimate.valid = true;
    estimate.refinedLag = bpmToLag (bpm);
    estimate.lag = static_cast<int> (std::lround (estimate.refinedLag));
    estimate.bpm = static_cast<float> (bpm);
    estimate.confidence = confidence;
    estimate.score = 0.5f;
    return estimate;
}
} // namespace

namespace
{
// The reading and the beat grid, glued as the detector glues them: a new
// tempo starts the grid over.
struct ReadingWithGrid
{
    bool updateReportedTempo (const TempoPeriodicityEstimator::TempoEstimate& estimate)
    {
        if (! estimate.valid)
            return false;

        const auto update = reading.update (estimate.refinedLag * defaultHopSeconds, estimate.confidence);

        if (update.newTempo)
            beats.restartGrid();

        return update.taken;
    }

    void pushTempoCandidateInterval (double seconds) { reading.pushTempoCandidateInterval (seconds); }
    float getTempoMedianBpm() const { return reading.getTempoMedianBpm(); }
    float getReportedTempoBpm() const { return reading.getBpm(); }
    float getReportedTempoConfidence() const { return reading.getConfidence(); }
    TempoBeatTracker& getBeatTracker() { return beats; }

    TempoReading reading;
    TempoBeatTracker beats;
};
} // namespace

TEST (TempoReadingTest, MedianOfRecentIntervals)
{
    ReadingWithGrid detector;
    EXPECT_EQ (detector.getTempoMedianBpm(), 0.0f);

    detector.pushTempoCandidateInterval (0.5);
    detector.pushTempoCandidateInterval (0.0); // not stored
    detector.pushTempoCandidateInterval (-1.0); // not stored
    EXPECT_FLOAT_EQ (detector.getTempoMedianBpm(), 120.0f);

    detector.pushTempoCandidateInterval (0.6); // even count: the upper middle interval
    EXPECT_FLOAT_EQ (detector.getTempoMedianBpm(), 100.0f);

    detector.pushTempoCandidateInterval (0.4);
    EXPECT_FLOAT_EQ (detector.getTempoMedianBpm(), 120.0f);

    // Only the newest nine count.
    for (int i = 0; i < 9; ++i)
        detector.pushTempoCandidateInterval (0.75);

    EXPECT_FLOAT_EQ (detector.getTempoMedianBpm(), 80.0f);
}

TEST (TempoReadingTest, FirstEstimateIsTakenAndSmallChangesAreTracked)
{
    ReadingWithGrid detector;
    EXPECT_FALSE (detector.updateReportedTempo ({}));
    EXPECT_EQ (detector.getReportedTempoBpm(), 0.0f);

    // A first estimate is trusted only in part until the next ones agree.
    EXPECT_TRUE (detector.updateReportedTempo (makeEstimate (120.0, 0.4f)));
    EXPECT_NEAR (detector.getReportedTempoBpm(), 120.0f, 0.01f);
    const auto first = 0.4f * TempoReading::newTempoTrust;
    EXPECT_FLOAT_EQ (detector.getReportedTempoConfidence(), first);

    // Within 3.5 %: the confidence moves a fifth of the way to the estimate's.
    EXPECT_TRUE (detector.updateReportedTempo (makeEstimate (122.0, 0.9f)));
    EXPECT_NEAR (detector.getReportedTempoBpm(), 120.0f, 0.01f); // upper-middle interval
    EXPECT_FLOAT_EQ (detector.getReportedTempoConfidence(), first + (0.9f - first) * 0.2f);
}

TEST (TempoReadingTest, JumpNeedsFourConsistentEstimatesUnlessConfident)
{
    struct Case
    {
        float confidence;
        int takeOverAtJump; // the estimate, counted from the first one whose median moved, that takes over
    };

    for (auto c : { Case { 0.5f, 4 }, Case { 0.71f, 4 }, Case { 0.72f, 1 }, Case { 0.9f, 1 } })
    {
        ReadingWithGrid detector;

        for (int i = 0; i < TempoReading::intervalRingSize; ++i)
            detector.updateReportedTempo (makeEstimate (100.0, 0.6f));

        ASSERT_NEAR (detector.getReportedTempoBpm(), 100.0f, 0.01f);
        detector.getBeatTracker().shouldAcceptMeasuredPulse (1.0, 0.6); // starts a beat grid
        ASSERT_GE (detector.getBeatTracker().getNextExpectedBeatSeconds(), 0.0);

        int jumpsSeen = 0;
        auto previousConfidence = detector.getReportedTempoConfidence();

        for (int estimate = 0; estimate < 12 && jumpsSeen < c.takeOverAtJump; ++estimate)
        {
            const auto taken = detector.updateReportedTempo (makeEstimate (130.0, c.confidence));
            const auto medianMoved = detector.getTempoMedianBpm() > 120.0f;

            if (! medianMoved)
            {
                // The median still reads 100: tracked, not a jump.
                EXPECT_TRUE (taken);
                EXPECT_NEAR (detector.getReportedTempoBpm(), 100.0f, 0.01f);
                previousConfidence = detector.getReportedTempoConfidence();
                continue;
            }

            ++jumpsSeen;

            if (jumpsSeen < c.takeOverAtJump)
            {
                EXPECT_FALSE (taken) << "jump " << jumpsSeen;
                EXPECT_NEAR (detector.getReportedTempoBpm(), 100.0f, 0.01f);
                EXPECT_NEAR (detector.getReportedTempoConfidence(), previousConfidence - 0.01f, 1.0e-6f);
                EXPECT_GE (detector.getBeatTracker().getNextExpectedBeatSeconds(), 0.0);
                previousConfidence = detector.getReportedTempoConfidence();
            }
            else
            {
                EXPECT_TRUE (taken);
                EXPECT_NEAR (detector.getReportedTempoBpm(), 130.0f, 0.01f);
                EXPECT_FLOAT_EQ (detector.getReportedTempoConfidence(), c.confidence * TempoReading::newTempoTrust);
                EXPECT_EQ (detector.getBeatTracker().getNextExpectedBeatSeconds(), -1.0); // a new tempo starts a new grid
            }
        }

        EXPECT_EQ (jumpsSeen, c.takeOverAtJump) << "confidence " << c.confidence;
        EXPECT_NEAR (detector.getReportedTempoBpm(), 130.0f, 0.01f) << "confidence " << c.confidence;
    }
}

TEST (TempoReadingTest, RefusedJumpsNeverPushConfidenceBelowZero)
{
    ReadingWithGrid detector;
    detector.updateReportedTempo (makeEstimate (100.0, 0.0f + 0.185f));

    // 100 -> 200 -> 100 ... is never consistent, so every jump is refused.
    for (int i = 0; i < 60; ++i)
        detector.updateReportedTempo (makeEstimate (i % 2 == 0 ? 200.0 : 50.0, 0.2f));

    EXPECT_GE (detector.getReportedTempoConfidence(), 0.0f);
    EXPECT_LE (detector.getReportedTempoConfidence(), 1.0f);
}

//==============================================================================

// Estimates at twice or half the reading are the same pulse at another
// metrical level: the reading keeps its level through a passage that leans
// the other way, and moves only when the other level holds for long enough,
// the longer the more settled the reading was.
TEST (TempoReadingTest, MetricalLevelChangesOnlyOnSustainedEvidence)
{
    struct Case
    {
        const char* name;
        int estimatesAtFirstLevel; // at 100 BPM before the other level shows
        double otherBpm;
        int otherEvery; // 1: every estimate at the other level, 2: every second one, ...
        int estimates;
        float expectedBpm;
    };

    const Case cases[] = {
        { "a settled reading ignores every other estimate an octave up", 200, 200.0, 2, 400, 100.0f },
        { "a settled reading ignores every other estimate an octave down", 200, 50.0, 2, 400, 100.0f },
        { "a settled reading ignores a bar leaning up", 200, 200.0, 1, 20, 100.0f },
        { "a settled reading moves up when the other level holds", 200, 200.0, 1, 80, 200.0f },
        { "a settled reading moves down when the other level holds", 200, 50.0, 1, 80, 50.0f },
        { "a fresh reading moves at once", 1, 200.0, 1, 4, 200.0f },
        { "a settled reading ignores every other estimate at its dotted level", 200, 66.6667, 2, 400, 100.0f },
        { "a settled reading moves to three halves when that level holds", 200, 150.0, 1, 80, 150.0f },
    };

    for (const auto& c : cases)
    {
        TempoReading reading;

        for (int i = 0; i < c.estimatesAtFirstLevel; ++i)
            reading.update (60.0 / 100.0, 0.9f);

        auto levelChanges = 0;

        for (int i = 0; i < c.estimates; ++i)
        {
            const auto other = i % c.otherEvery == 0;
            const auto before = reading.getBpm();
            reading.update (60.0 / (other ? c.otherBpm : 100.0), 0.9f);
            levelChanges += std::abs (reading.getBpm() - before) / before > 0.3f ? 1 : 0;
        }

        EXPECT_NEAR (reading.getBpm(), c.expectedBpm, 0.01f) << c.name;
        EXPECT_LE (levelChanges, 1) << c.name;
    }
}

// Estimates split between levels leave the level in doubt, and the reading
// less confident than while they agree; a fresh reading is in doubt sooner.
TEST (TempoReadingTest, EstimatesAtAnotherLevelCostConfidence)
{
    auto confidenceAfter = [] (int estimatesAtFirstLevel, int otherEstimates)
    {
        TempoReading reading;

        for (int i = 0; i < estimatesAtFirstLevel; ++i)
            reading.update (60.0 / 100.0, 0.9f);

        for (int i = 0; i < otherEstimates; ++i)
            reading.update (60.0 / 200.0, 0.9f);

        return reading.getConfidence();
    };

    EXPECT_NEAR (confidenceAfter (200, 0), 0.9f, 0.01f);
    EXPECT_LT (confidenceAfter (200, 10), 0.9f * 0.9f);
    EXPECT_GT (confidenceAfter (200, 10), 0.5f);
    EXPECT_LT (confidenceAfter (6, 2), 0.5f);
}

// The reading follows the tempo within its level while the estimates lean
// the other way: at half or double a changed tempo, still the changed tempo.
TEST (TempoReadingTest, EstimatesAtTheOtherLevelStillMoveTheTempo)
{
    TempoReading reading;

    for (int i = 0; i < 100; ++i)
        reading.update (60.0 / 120.0, 0.9f);

    for (int i = 0; i < 20; ++i)
        reading.update (i % 2 == 0 ? 60.0 / 244.0 : 60.0 / 122.0, 0.9f);

    EXPECT_NEAR (reading.getBpm(), 122.0f, 0.05f);
}

// A level reached on sustained evidence is held as firmly as the one before:
// a bar leaning back does not flick the reading back.
TEST (TempoReadingTest, AMovedLevelIsHeldAsFirmly)
{
    TempoReading reading;

    for (int i = 0; i < 200; ++i)
        reading.update (60.0 / 100.0, 0.9f);

    for (int i = 0; i < 100; ++i)
        reading.update (60.0 / 200.0, 0.9f);

    ASSERT_NEAR (reading.getBpm(), 200.0f, 0.01f);

    for (int i = 0; i < 20; ++i)
        reading.update (60.0 / 100.0, 0.9f);

    EXPECT_NEAR (reading.getBpm(), 200.0f, 0.01f);
}
