// The detector as a whole: its setup and what it makes of audio.
#include "TempoDetectorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

using namespace tonlark::tempotest;
using tonlark::TempoBeatTracker;
using tonlark::TempoCandidate;
using tonlark::TempoPeriodicityEstimator;
using tonlark::TempoReading;

TEST (HeuristicTempoDetectorSetup, IdentifiesItself)
{
    HeuristicTempoDetector detector;
    // Asked through the interface, as a caller that does not know the concrete type would do.
    tonlark::ITempoDetector& asInterface = detector;
    EXPECT_EQ (asInterface.getType(), tonlark::TempoDetectorType::Heuristic);
    EXPECT_STREQ (asInterface.getName(), "ClassicAutocorrelationTempoDetector");
}

TEST (HeuristicTempoDetectorSetup, HopIsFixedInTimeWhateverTheBlockSize)
{
    struct Case
    {
        double sampleRate;
        int hop;
    };

    // The hop is 512 samples at 44.1 kHz, scaled by the rate and rounded: 48000 * 512 / 44100 is
    // 557.3 and gives 557, while 96 kHz gives 1114.6 and so 1115.
    for (auto c : { Case { 44100.0, 512 }, Case { 48000.0, 557 }, Case { 96000.0, 1115 }, Case { 22050.0, 256 } })
    {
        // Includes a negative and a zero block size, which must not reach the hop either.
        for (auto blockSize : { -20, 0, 32, 64, 300, 512, 4096 })
        {
            HeuristicTempoDetector detector;
            detector.prepare (c.sampleRate, blockSize, 2);
            EXPECT_EQ (detector.getHopSamples(), c.hop) << c.sampleRate << " Hz, block size " << blockSize;
            // The exact length of the rounded hop, not the nominal 11.61 ms: 557 samples at 48 kHz
            // last 11.604 ms. Times derived from hop counts would drift if the nominal value were
            // used.
            EXPECT_DOUBLE_EQ (detector.getHopSeconds(), c.hop / c.sampleRate);
        }
    }
}

TEST (HeuristicTempoDetectorSetup, PrepareReplacesUnusableValues)
{
    HeuristicTempoDetector detector;

    // A rate of zero or NaN falls back to 44100, and the channel count is limited to the range 0
    // to 8.
    detector.prepare (0.0, 512, 12);
    EXPECT_DOUBLE_EQ (detector.getSampleRate(), 44100.0);
    EXPECT_EQ (detector.getNumChannels(), 8);

    detector.prepare (std::numeric_limits<double>::quiet_NaN(), 512, -1);
    EXPECT_DOUBLE_EQ (detector.getSampleRate(), 44100.0);
    EXPECT_EQ (detector.getNumChannels(), 0);

    // Without a usable rate or cutoff the coefficient is 1, so a one-pole smoother follows its
    // input at once instead of dividing by zero or standing still.
    EXPECT_FLOAT_EQ (TempoBeatTracker::computeOnePoleCoefficient (10.0f, 0.0), 1.0f);
    EXPECT_FLOAT_EQ (TempoBeatTracker::computeOnePoleCoefficient (0.0f, 44100.0), 1.0f);
    EXPECT_NEAR (TempoBeatTracker::computeOnePoleCoefficient (140.0f, 44100.0), 1.0 - std::exp (-2.0 * M_PI * 140.0 / 44100.0), 1.0e-7);
}

TEST (HeuristicTempoDetectorSetup, SampleRateChangeBetweenBlocksRetunesBeforeTheNewBlock)
{
    DetectorRun run (44100.0, 512, 1);
    auto& detector = *run.detector;
    detector.setTempoAnalysisFilterSettings (true, 100.0f, false, 20000.0f);
    // Only silence is fed, so no earlier sound is left in the filters when their impulse response
    // is compared below.
    run.feed (run.silence (0.1));

    // There is no call to prepare() here: the new rate arrives with the next 512 samples, and the
    // hop, both envelope coefficients and the filter must all follow it.
    run.sampleRate = 48000.0;
    run.feed (run.silence (512.0 / 48000.0));

    EXPECT_DOUBLE_EQ (detector.getSampleRate(), 48000.0);
    EXPECT_EQ (detector.getHopSamples(), 557);
    EXPECT_DOUBLE_EQ (detector.getHopSeconds(), 557.0 / 48000.0);
    EXPECT_FLOAT_EQ (detector.getBeatTracker().getFastEnvelopeCoefficient(), TempoBeatTracker::computeOnePoleCoefficient (140.0f, 48000.0));
    EXPECT_FLOAT_EQ (detector.getBeatTracker().getSlowEnvelopeCoefficient(), TempoBeatTracker::computeOnePoleCoefficient (10.0f, 48000.0));

    // The low-pass is switched off in the settings above, so a Biquad left as constructed takes
    // its place. The responses are compared exactly, which a high-pass still tuned for 44.1 kHz
    // would fail.
    TempoOnsetFunction::Biquad expected, bypass;
    expected.setHighPass (100.0f, 48000.0);
    EXPECT_EQ (impulseResponse (detector, 64), impulseResponse (expected, bypass, 64));
}

//==============================================================================
TEST (HeuristicTempoDetectorAudio, ClickTrackAt120Bpm)
{
    DetectorRun run;
    const auto clicks = signals::makeClickTrack (run.sampleRate, 120.0, 12.0);
    auto quieter = clicks.samples;

    // The right channel is the same track at half level, so the channels differ in loudness but
    // not in timing.
    for (auto& x : quieter)
        x *= 0.5f;

    const auto outputs = run.feedStereo (clicks.samples, quieter);

    // Settles near 120 BPM within two seconds; the confidence never falls.
    float previousConfidence = 0.0f;
    // Stays negative if no tempo is ever reported, which then fails the lower limit below.
    double firstTempoSeconds = -1.0;

    for (const auto& block : outputs)
    {
        if (block.output.periodicityBpm > 0.0f && firstTempoSeconds < 0.0)
            firstTempoSeconds = block.startSeconds;

        EXPECT_GE (block.output.periodicityConfidence, previousConfidence) << "at " << block.startSeconds;
        previousConfidence = block.output.periodicityConfidence;
    }

    EXPECT_GT (firstTempoSeconds, 1.0);
    EXPECT_LT (firstTempoSeconds, 2.0);

    const auto& last = outputs.back().output;
    EXPECT_NEAR (last.periodicityBpm, 120.0f, 1.5f);
    EXPECT_GT (last.periodicityConfidence, 0.9f);
    ASSERT_GT (last.candidateCount, 0);
    EXPECT_NEAR (last.candidates[0].bpm, 120.0f, 3.0f);

    // Every measured beat is on a click, and (after warm-up) nearly every click gets one.
    const auto beats = measuredBeats (outputs);

    // Clicks are 0.5 s apart, so a beat halfway between two of them is 0.25 s off and fails. This
    // loop finds beats in wrong places but would pass with no beats at all; the count below covers
    // that.
    for (const auto& beat : beats)
        EXPECT_LE (distanceToNearest (beat.getBeatSeconds (run.sampleRate), clicks.beatSeconds), 0.12) << "beat at " << beat.getBeatSeconds (run.sampleRate);

    std::vector<double> beatTimes;

    for (const auto& beat : beats)
        beatTimes.push_back (beat.getBeatSeconds (run.sampleRate));

    int found = 0, expected = 0;

    for (auto click : clicks.beatSeconds)
    {
        if (click < 2.0)
            continue;

        ++expected;
        // Looks from the click to the beats, the other way round from the loop above, so missing
        // beats show up here. One miss is allowed.
        found += distanceToNearest (click, beatTimes) <= 0.12 ? 1 : 0;
    }

    EXPECT_GE (found, expected - 1);
}

TEST (HeuristicTempoDetectorAudio, SteadyNoiseUnderAClickTrackDoesNotBlurIt)
{
    // Noise that never changes its level is no onset: every estimate, the
    // first included, rests on the clicks alone.
    DetectorRun run;
    auto clicks = signals::makeClickTrack (run.sampleRate, 120.0, 10.0);
    signals::addNoise (clicks.samples, 0.1f);
    const auto outputs = run.feed (clicks.samples);

    const auto first = std::find_if (outputs.begin(), outputs.end(), [] (const BlockOutput& b)
                                     { return b.output.periodicityBpm > 0.0f; });
    // Must stop the test, since the iterator is dereferenced next.
    ASSERT_NE (first, outputs.end());
    EXPECT_NEAR (first->output.periodicityBpm, 120.0f, 1.5f);
    EXPECT_GT (outputs.back().output.periodicityConfidence, 0.9f) << "onset evidence " << run.detector->getOnsetFunction().getOnsetEvidence();
    EXPECT_NEAR (outputs.back().output.periodicityBpm, 120.0f, 1.5f);
}

TEST (HeuristicTempoDetectorAudio, DrumPatternWithNoise)
{
    for (double bpm : { 96.0, 128.0 })
    {
        // Blocks of 480 samples are shorter than the hop of 557 at this rate, so hops have to be
        // put together across block borders.
        DetectorRun run (48000.0, 480);
        const auto drums = signals::makeDrumPattern (run.sampleRate, bpm, 12.0, 0.02f);
        const auto outputs = run.feed (drums.samples);

        // Two percent, about 1.9 BPM at 96, is tight enough to reject half or double the tempo.
        EXPECT_NEAR (outputs.back().output.periodicityBpm, bpm, bpm * 0.02) << bpm << " BPM";
        EXPECT_GT (outputs.back().output.periodicityConfidence, 0.5f) << bpm << " BPM";
    }
}

TEST (HeuristicTempoDetectorAudio, TracksAgainAfterANonFiniteBurst)
{
    // Half a second of garbage in the middle of a steady click track.
    DetectorRun run;
    const auto clicks = signals::makeClickTrack (run.sampleRate, 120.0, 14.0);
    auto left = clicks.samples;
    auto right = clicks.samples;
    const auto burstStart = static_cast<size_t> (6.1 * run.sampleRate);
    const auto burstEnd = static_cast<size_t> (6.6 * run.sampleRate);

    // The burst lasts one beat at 120 BPM. One channel is NaN and the other alternates between
    // plus and minus infinity, so summing or averaging them cannot give a finite value.
    for (auto i = burstStart; i < burstEnd; ++i)
    {
        left[i] = std::numeric_limits<float>::quiet_NaN();
        right[i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
    }

    const auto outputs = run.feedStereo (left, right);

    for (const auto& block : outputs)
    {
        const auto& o = block.output;
        ASSERT_TRUE (std::isfinite (o.beatSamplePosition) && std::isfinite (o.beatStrength)
                     && std::isfinite (o.periodicityBpm) && std::isfinite (o.periodicityConfidence))
            << "at " << block.startSeconds;
    }

    const auto& detector = *run.detector;

    // The outputs alone are not enough: a non-finite value left in the onset history would spoil
    // later periodicity estimates for as long as it stayed there.
    for (int i = 0; i < detector.getOdfFill(); ++i)
        ASSERT_TRUE (std::isfinite (detector.getOdfOldestToNewest (i))) << "onset value " << i;

    EXPECT_NEAR (outputs.back().output.periodicityBpm, 120.0f, 1.5f);
    EXPECT_GT (outputs.back().output.periodicityConfidence, 0.5f);

    // After the burst every click is measured again.
    std::vector<double> beatTimes;

    // Leaves 0.4 s after the end of the burst before beats are counted; the clicks below are cut
    // at the same time.
    for (const auto& beat : measuredBeats (outputs))
        if (beat.startSeconds > 7.0)
            beatTimes.push_back (beat.getBeatSeconds (run.sampleRate));

    int expected = 0, found = 0;

    for (auto click : clicks.beatSeconds)
    {
        if (click > 7.0)
        {
            ++expected;
            found += distanceToNearest (click, beatTimes) <= 0.12 ? 1 : 0;
        }
    }

    EXPECT_EQ (found, expected);
    // Together with the check above this means one beat per click: none missing and none extra.
    EXPECT_EQ (beatTimes.size(), static_cast<size_t> (expected));
}

TEST (HeuristicTempoDetectorAudio, SpectralLiftChangesNothing)
{
    struct Case
    {
        bool enabled;
        int octaves;
        float weight;
        int storedOctaves;
        float storedWeight;
    };

    // Made once and shared, so each run hears the same samples, noise included, and the results
    // can be compared exactly.
    const auto drums = signals::makeDrumPattern (44100.0, 110.0, 6.0, 0.02f);
    DetectorRun reference;
    const auto expected = reference.feed (drums.samples);

    // Octaves are limited to 1 to 2 and the weight to 0 to 0.5, so { 0, 0.7 } is stored as { 1,
    // 0.5 } and { 3, -1 } as { 2, 0 }. The last case shows that values are stored even while the
    // lift is off.
    for (auto c : { Case { true, 2, 0.5f, 2, 0.5f }, Case { true, 0, 0.7f, 1, 0.5f }, Case { true, 3, -1.0f, 2, 0.0f }, Case { false, 1, 0.25f, 1, 0.25f } })
    {
        DetectorRun run;
        run.detector->setSpectralLiftSettings (c.enabled, c.octaves, c.weight);
        EXPECT_EQ (run.detector->isSpectralLiftEnabled(), c.enabled);
        EXPECT_EQ (run.detector->getSpectralLiftOctaves(), c.storedOctaves);
        EXPECT_FLOAT_EQ (run.detector->getSpectralLiftWeight(), c.storedWeight);

        const auto outputs = run.feed (drums.samples);
        // Needed before the loop, which uses one index for both lists.
        ASSERT_EQ (outputs.size(), expected.size());

        for (size_t i = 0; i < outputs.size(); ++i)
        {
            const auto& a = outputs[i].output;
            const auto& b = expected[i].output;
            ASSERT_EQ (a.beatDetected, b.beatDetected) << "block " << i;
            ASSERT_EQ (a.beatMeasured, b.beatMeasured) << "block " << i;
            ASSERT_EQ (a.beatSamplePosition, b.beatSamplePosition) << "block " << i;
            ASSERT_EQ (a.periodicityBpm, b.periodicityBpm) << "block " << i;
            ASSERT_EQ (a.periodicityConfidence, b.periodicityConfidence) << "block " << i;
            ASSERT_EQ (a.candidateCount, b.candidateCount) << "block " << i;
        }

        // Compares the onset history as well, since a small change there might not yet show in the
        // tempo or the beats.
        for (int i = 0; i < reference.detector->getOdfFill(); ++i)
            ASSERT_EQ (run.detector->getOdfOldestToNewest (i), reference.detector->getOdfOldestToNewest (i));
    }
}

TEST (HeuristicTempoDetectorAudio, ResetForgetsEverything)
{
    DetectorRun run;
    run.feed (signals::makeClickTrack (run.sampleRate, 120.0, 4.0).samples);
    auto& detector = *run.detector;
    // Makes sure there is something to forget; otherwise the zeros below would prove nothing.
    ASSERT_GT (detector.getReportedTempoBpm(), 0.0f);

    detector.reset();
    EXPECT_EQ (detector.getReportedTempoBpm(), 0.0f);
    EXPECT_EQ (detector.getReportedTempoConfidence(), 0.0f);
    EXPECT_EQ (detector.getTempoCandidateCount(), 0);
    EXPECT_EQ (detector.getOdfFill(), 0);
    EXPECT_EQ (detector.getTempoReading().getTempoMedianBpm(), 0.0f);
    // Beat times use -1 for none, because 0 would be a valid time.
    EXPECT_EQ (detector.getBeatTracker().getNextExpectedBeatSeconds(), -1.0);
    EXPECT_EQ (detector.getBeatTracker().getLastAcceptedBeatSeconds(), -1.0);
    // Samples taken in before the reset must not yield another analysis frame.
    EXPECT_FALSE (detector.getOnsetFunction().processAnalysisFrame());
}
