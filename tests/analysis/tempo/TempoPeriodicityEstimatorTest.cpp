// Periodicity estimation from an onset history.
#include "TempoDetectorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

using namespace tonlark::tempotest;
using tonlark::TempoBeatTracker;
using tonlark::TempoCandidate;
using tonlark::TempoPeriodicityEstimator;
using tonlark::TempoReading;

TEST (TempoPeriodicityEstimator, TempoPrior)
{
    struct Case
    {
        float bpm, prior;
    };

    for (auto c : { Case { 50.0f, 0.82f }, Case { 67.9f, 0.82f }, Case { 68.0f, 1.0f }, Case { 81.9f, 1.0f }, Case { 82.0f, 1.08f },
                    Case { 150.0f, 1.08f }, Case { 150.1f, 1.0f }, Case { 180.0f, 1.0f }, Case { 180.1f, 0.82f } })
        EXPECT_FLOAT_EQ (TempoPeriodicityEstimator::getTempoPrior (c.bpm), c.prior) << c.bpm << " BPM";
}

TEST (TempoPeriodicityEstimator, PulseHistoryAt120BpmGivesLag43)
{
    // Same history, laid out in the ring with and without wrapping.
    for (int rotation : { 0, 200 })
    {
        HeuristicTempoDetector detector;
        const auto ring = makeHistory (makePulses (bpmToLag (120.0)), rotation);
        const auto estimate = detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);

        EXPECT_TRUE (estimate.valid);
        EXPECT_EQ (estimate.lag, 43);
        EXPECT_NEAR (estimate.refinedLag, 43.07, 0.3);
        EXPECT_NEAR (estimate.bpm, 120.0f, 1.0f);
        EXPECT_GT (estimate.confidence, 0.8f);
        EXPECT_FLOAT_EQ (estimate.bpm, static_cast<float> (60.0 / (estimate.refinedLag * defaultHopSeconds)));
    }
}

TEST (TempoPeriodicityEstimator, NeedsAtLeast96OnsetValues)
{
    HeuristicTempoDetector detector;
    const auto pulses = makePulses (bpmToLag (120.0), 96);

    auto shortRing = makeHistory ({ pulses.begin(), pulses.end() - 1 });
    EXPECT_FALSE (detector.getPeriodicityEstimator().estimateTempo (shortRing.values, shortRing.fill, shortRing.writeIndex).valid);

    auto ring = makeHistory (pulses);
    const auto estimate = detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);
    EXPECT_TRUE (estimate.valid);
    EXPECT_NEAR (estimate.bpm, 120.0f, 1.5f);

    // A silent history has nothing to correlate.
    HistoryRing silent;
    silent.fill = HeuristicTempoDetector::odfHistorySize;
    EXPECT_FALSE (detector.getPeriodicityEstimator().estimateTempo (silent.values, silent.fill, 0).valid);
    EXPECT_EQ (detector.getTempoCandidateCount(), 0);
}

TEST (TempoPeriodicityEstimator, EstimatesStayInsideTheTempoRange)
{
    // Pulses faster than the range still give a related tempo inside it;
    // pulses slower than it give none at all.
    struct Case
    {
        double bpm;
        bool valid;
    };

    for (auto c : { Case { 240.0, true }, Case { 300.0, true }, Case { 210.0, true }, Case { 56.0, true }, Case { 45.0, false } })
    {
        HeuristicTempoDetector detector;
        const auto ring = makeHistory (makePulses (bpmToLag (c.bpm)));
        const auto estimate = detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);
        ASSERT_EQ (estimate.valid, c.valid) << c.bpm << " BPM";

        if (c.valid)
        {
            EXPECT_GE (estimate.bpm, 54.0f) << c.bpm << " BPM";
            EXPECT_LE (estimate.bpm, 211.0f) << c.bpm << " BPM";
        }
    }
}

TEST (TempoPeriodicityEstimator, OctaveCorrectionAtItsScoreRatios)
{
    struct Case
    {
        double pulseLag; // the history's real period, frames
        int lag; // the estimate to correct
        float bpm;
        int octaveLag; // where the correction looks
        float ratio; // of the estimate's score the octave needs
        float margin; // the estimate's score relative to the boundary
        bool corrected;
    };

    const Case cases[] = {
        { 64.0, 32, 161.5f, 64, 0.68f, 0.999f, true }, // 160 -> 80
        { 64.0, 32, 161.5f, 64, 0.68f, 1.001f, false },
        { 64.0, 32, 130.0f, 64, 0.68f, 0.5f, false }, // only above 145 BPM
        { 40.0, 80, 64.6f, 40, 0.78f, 0.999f, true }, // 65 -> 130
        { 40.0, 80, 64.6f, 40, 0.78f, 1.001f, false },
        { 40.0, 80, 80.0f, 40, 0.78f, 0.5f, false }, // only below 72 BPM
        // Near the edges, where both octaves lie within 4 % of 72..145 BPM, the
        // rhythm decides and the scores do not: a pulse with nothing half-way
        // between its beats is the slower octave, whatever the scores...
        { 64.0, 32, 146.0f, 64, 0.68f, 1.5f, true },
        { 64.0, 32, 140.0f, 64, 0.68f, 1.5f, true },
        // ... and one with as much half-way between is the faster.
        { 32.0, 32, 146.0f, 64, 0.68f, 0.5f, false },
        { 32.0, 64, 71.0f, 32, 0.78f, 1.5f, true },
    };

    for (const auto& c : cases)
    {
        HeuristicTempoDetector detector;
        const auto ring = makeHistory (makePulses (c.pulseLag));
        const auto octaveBpm = static_cast<float> (60.0 / (c.octaveLag * defaultHopSeconds));
        const auto octaveScore = scoreOf (detector, ring, c.octaveLag)
                                 * TempoPeriodicityEstimator::getTempoPrior (octaveBpm);
        ASSERT_GT (octaveScore, 0.5f);

        TempoPeriodicityEstimator::TempoEstimate estimate;
        estimate.valid = true;
        estimate.lag = c.lag;
        estimate.refinedLag = c.lag + 0.2;
        estimate.bpm = c.bpm;
        estimate.score = octaveScore / c.ratio * c.margin;
        const auto original = estimate;

        detector.getPeriodicityEstimator().loadHistory (ring.values, ring.fill, ring.writeIndex);
        detector.getPeriodicityEstimator().applyOctaveCorrection (estimate);

        if (c.corrected)
        {
            const auto factor = static_cast<double> (c.octaveLag) / c.lag;
            EXPECT_EQ (estimate.lag, c.octaveLag);
            EXPECT_DOUBLE_EQ (estimate.refinedLag, original.refinedLag * factor);
            EXPECT_FLOAT_EQ (estimate.bpm, static_cast<float> (original.bpm / factor));
            EXPECT_FLOAT_EQ (estimate.score, octaveScore);
        }
        else
        {
            EXPECT_EQ (estimate.lag, original.lag) << c.bpm << " BPM, margin " << c.margin;
            EXPECT_FLOAT_EQ (estimate.bpm, original.bpm);
            EXPECT_FLOAT_EQ (estimate.score, original.score);
        }
    }
}

TEST (TempoPeriodicityEstimator, ParabolicRefinementFindsTheTruePeriod)
{
    HeuristicTempoDetector detector;

    for (double period : { 43.07, 43.4, 42.7 })
    {
        // Short smeared pulses so neighbouring lags correlate too.
        std::vector<float> values (HeuristicTempoDetector::odfHistorySize, 0.0f);

        for (double position = 2.0; position < values.size() - 2; position += period)
            for (int d = -2; d <= 2; ++d)
            {
                const auto at = position + d;
                const auto index = static_cast<int> (std::floor (at));
                const auto frac = static_cast<float> (at - index);
                const auto weight = 1.0f - std::abs (static_cast<float> (d)) / 3.0f;
                values[static_cast<size_t> (index)] += weight * (1.0f - frac);
                values[static_cast<size_t> (index + 1)] += weight * frac;
            }

        const auto ring = makeHistory (values);
        const auto refined = refineOf (detector, ring, 43);
        EXPECT_NEAR (refined, period, 0.15) << "period " << period;
    }

    // Too close to either end of the history for neighbours: the lag itself.
    const auto ring = makeHistory (makePulses (43.0));
    EXPECT_EQ (refineOf (detector, ring, 1), 1.0);
    EXPECT_EQ (refineOf (detector, ring, 510), 510.0);
}

TEST (TempoPeriodicityEstimator, CandidatesAreTheStrongestPeaksAboveTheFloor)
{
    // The list is checked against peaks found here from the score function.
    struct Peak
    {
        float bpm, score;
    };

    std::vector<std::vector<float>> histories;
    histories.push_back (makePulses (bpmToLag (120.0)));

    signals::NoiseSource noise (42);
    auto noisy = makePulses (bpmToLag (97.0));

    for (auto& v : noisy)
        v = std::clamp (v + 0.6f * std::abs (noise.next()), 0.0f, 1.0f);

    histories.push_back (noisy);

    auto twoTrains = makePulses (bpmToLag (100.0));
    const auto secondTrain = makePulses (bpmToLag (150.0), HeuristicTempoDetector::odfHistorySize, 7.0);

    for (size_t i = 0; i < twoTrains.size(); ++i)
        twoTrains[i] = std::max (twoTrains[i], 0.5f * secondTrain[i]);

    histories.push_back (twoTrains);

    for (int seed = 1; seed <= 3; ++seed)
    {
        signals::NoiseSource random (static_cast<uint32_t> (seed));
        std::vector<float> values (HeuristicTempoDetector::odfHistorySize);

        for (auto& v : values)
            v = std::abs (random.next());

        histories.push_back (values);
    }

    bool sawPeakBelowFloor = false, sawMoreThanFive = false;

    for (size_t h = 0; h < histories.size(); ++h)
    {
        HeuristicTempoDetector detector;
        const auto ring = makeHistory (histories[h], 77);
        const auto mean = meanOf (ring);
        detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);

        auto score = [&] (int lag)
        { return scoreOf (detector, ring, lag); };
        std::vector<Peak> expected;

        for (int lag = 24; lag <= 94; ++lag)
        {
            const auto s = score (lag);

            if (s > 0.0f && score (lag - 1) <= s && score (lag + 1) <= s)
            {
                const auto bpm = static_cast<float> (60.0 / (lag * defaultHopSeconds));
                const auto weighted = s * TempoPeriodicityEstimator::getTempoPrior (bpm);

                if (weighted >= 0.06f)
                    expected.push_back ({ bpm, weighted });
                else
                    sawPeakBelowFloor = true;
            }
        }

        std::stable_sort (expected.begin(), expected.end(), [] (auto& a, auto& b)
                          { return a.score > b.score; });
        sawMoreThanFive = sawMoreThanFive || expected.size() > 5;
        expected.resize (std::min<size_t> (expected.size(), 5));

        ASSERT_EQ (detector.getTempoCandidateCount(), static_cast<int> (expected.size())) << "history " << h;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto candidate = detector.getTempoCandidate (static_cast<int> (i));
            EXPECT_TRUE (candidate.valid);
            EXPECT_FLOAT_EQ (candidate.bpm, expected[i].bpm) << "history " << h << " rank " << i;
            EXPECT_FLOAT_EQ (candidate.score, expected[i].score) << "history " << h << " rank " << i;
        }

        EXPECT_FALSE (detector.getTempoCandidate (5).valid);
    }

    EXPECT_TRUE (sawPeakBelowFloor);
    EXPECT_TRUE (sawMoreThanFive);

    HeuristicTempoDetector detector;
    const auto ring = makeHistory (histories[0]);
    detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);
    EXPECT_NEAR (detector.getTempoCandidate (0).bpm, 120.0f, 1.5f);
}

//==============================================================================

TEST (TempoPeriodicityEstimator, PreferredRangeMovesTheReadingByOctavesIntoIt)
{
    // Pulses at 174 BPM with an accent every other beat: the octave rule reads
    // 87, a range of 100 to 200 the 174 inside it, a range of 60 to 100 87.
    std::vector<float> accented (TempoOnsetFunction::historySize, 0.0f);
    const auto lag = bpmToLag (174.0);

    for (int beat = 0; 3.0 + beat * lag < accented.size() - 0.5; ++beat)
        accented[static_cast<size_t> (std::lround (3.0 + beat * lag))] = beat % 2 == 0 ? 1.0f : 0.6f;

    struct Case
    {
        double minBpm, maxBpm, expectedBpm;
    };

    for (const auto c : { Case { 0.0, 0.0, 87.0 }, Case { 100.0, 200.0, 174.0 }, Case { 60.0, 100.0, 87.0 }, Case { 150.0, 100.0, 87.0 } })
    {
        TempoPeriodicityEstimator estimator;
        estimator.setHopSeconds (defaultHopSeconds);
        estimator.setPreferredTempoRange (c.minBpm, c.maxBpm);
        const auto ring = makeHistory (accented);
        const auto estimate = estimator.estimateTempo (ring.values, ring.fill, ring.writeIndex);
        ASSERT_TRUE (estimate.valid);
        EXPECT_NEAR (estimate.bpm, c.expectedBpm, c.expectedBpm * 0.02) << c.minBpm << " to " << c.maxBpm;
        EXPECT_NEAR (estimate.bpm, 60.0 / (estimate.refinedLag * defaultHopSeconds), 0.01);
    }
}

// Onsets fall on whole frames, so a period between two lags shows as a peak
// split between them at the beat, but as a sharper one the further out the
// multiple lies: the estimate reads the tempo to a fraction of a percent,
// where one lag is a step of two.
TEST (TempoPeriodicityEstimator, WholeMultiplesPinTheTempoBetweenLags)
{
    HeuristicTempoDetector detector;

    for (double bpm : { 87.0, 97.3, 118.0, 123.4, 134.0, 141.7 })
        for (double phase : { 1.0, 3.3, 7.6 })
        {
            const auto ring = makeHistory (makePulses (bpmToLag (bpm), HeuristicTempoDetector::odfHistorySize, phase));
            const auto estimate = detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);
            ASSERT_TRUE (estimate.valid) << bpm;

            // At whichever octave the rule reads it.
            const auto level = std::exp2 (std::round (std::log2 (estimate.bpm / bpm)));
            EXPECT_NEAR (estimate.bpm, bpm * level, 0.002 * bpm * level) << bpm << " BPM, phase " << phase;
        }
}

TEST (TempoPeriodicityEstimator, ABassLineOffTheBeatIsReadFromItsBar)
{
    // Bass lines whose notes fall around the beat more often than on it: the
    // strongest short lag is no level of the metre, but the line repeats
    // clearly every bar of four beats.
    struct Line
    {
        const char* name;
        std::vector<double> sixteenths; // note starts within the bar of 16
    };

    const std::vector<Line> lines {
        { "pushed ahead of the beat", { 0, 3, 7, 11, 14 } },
        { "pushed, with a pickup", { 0, 3, 7, 11, 14, 15 } },
    };

    HeuristicTempoDetector detector;

    for (const auto& line : lines)
        for (double bpm : { 82.0, 94.0, 108.0, 132.0 })
        {
            const auto sixteenth = bpmToLag (bpm) / 4.0;
            std::vector<float> values (static_cast<size_t> (HeuristicTempoDetector::odfHistorySize), 0.0f);

            for (double bar = 2.0; bar < values.size(); bar += 16.0 * sixteenth)
                for (size_t i = 0; i < line.sixteenths.size(); ++i)
                {
                    // Each note's onset over three frames, the bar's first
                    // note the loudest, as a bass player accents it.
                    const auto centre = static_cast<int> (std::lround (bar + line.sixteenths[i] * sixteenth));
                    const auto velocity = i == 0 ? 1.0f : 0.6f;

                    for (const auto [offset, share] : { std::pair { -1, 0.5f }, std::pair { 0, 1.0f }, std::pair { 1, 0.5f } })
                        if (centre + offset >= 0 && centre + offset < static_cast<int> (values.size()))
                            values[static_cast<size_t> (centre + offset)] = velocity * share;
                }

            const auto ring = makeHistory (values);
            const auto estimate = detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);
            ASSERT_TRUE (estimate.valid) << line.name << " at " << bpm;

            const auto level = std::exp2 (std::round (std::log2 (estimate.bpm / bpm)));
            EXPECT_NEAR (estimate.bpm, bpm * level, 0.01 * bpm * level) << line.name << " at " << bpm << " BPM";
        }
}

TEST (TempoPeriodicityEstimator, ALevelTakenBeforeItsOffBeatsCanBeReadIsInDoubt)
{
    // A groove at 71 BPM with quiet eighths: the octave rule weighs 71
    // against 142 by the slow beat's off-beats, which a history of less than
    // two slow beats cannot show. Whatever level it takes then, the estimate
    // says the level is open (and is believed less) until they can be read.
    const auto beat = bpmToLag (71.0);
    HeuristicTempoDetector detector;
    auto& estimator = detector.getPeriodicityEstimator();

    struct Case
    {
        int frames;
        bool inDoubt;
    };

    for (const auto c : { Case { 110, true }, Case { 140, true }, Case { 2 * static_cast<int> (beat) + 8, false }, Case { 512, false } })
    {
        std::vector<float> values (static_cast<size_t> (c.frames), 0.0f);

        for (double position = 2.0; position < c.frames - 0.5; position += 0.5 * beat)
        {
            const auto onBeat = std::fmod (position - 2.0, beat) < 1.0;
            values[static_cast<size_t> (std::lround (position))] = onBeat ? 1.0f : 0.2f;
        }

        const auto ring = makeHistory (values);
        const auto estimate = estimator.estimateTempo (ring.values, ring.fill, ring.writeIndex);
        ASSERT_TRUE (estimate.valid) << c.frames << " frames";
        EXPECT_EQ (estimate.levelInDoubt, c.inDoubt) << c.frames << " frames, read " << estimate.bpm;

        if (c.inDoubt)
            EXPECT_LT (estimate.confidence, 0.84f) << c.frames << " frames";
    }
}
