/*
 * Checks the tempo detector stage by stage and then as a whole: filters and spectral flux,
 * autocorrelation over the onset history, the median behind the reported tempo, the beat grid, and
 * finally complete audio. The stage tests feed hand-made histories or times straight into one
 * stage, while the audio tests go through DetectorRun, which cuts a signal into blocks and carries
 * the sample clock and the AnalysisState from call to call. Expected lags rest on a hop of 512
 * samples at 44100 Hz, about 11.61 ms. Where a test reuses one detector, its steps depend on their
 * order.
 */
#include "analysis/HeuristicTempoDetector.h"

#include "RhythmSignals.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using tonlark::AnalysisState;
using tonlark::AudioFrame;
using tonlark::HeuristicTempoDetector;
using tonlark::TempoBeatTracker;
using tonlark::TempoCandidate;
using tonlark::TempoDetectorOutput;
using tonlark::TempoOnsetFunction;
using tonlark::TempoPeriodicityEstimator;
using tonlark::TempoReading;
using tonlark::TempoTimestampSource;
namespace signals = tonlark::testsignals;

namespace
{
constexpr double defaultRate = 44100.0;
// The conversions between lag and BPM below use this hop, so they hold for detectors running at
// 44100 Hz and not for one prepared at another rate.
constexpr double defaultHopSeconds = 512.0 / defaultRate;

// Pairs a block's output with the time the block began. The beat inside it has a position of its
// own on the running sample clock, which may lie before the block: a beat filled in from the grid
// is reported after it was due.
struct BlockOutput
{
    double startSeconds = 0.0;
    TempoDetectorOutput output;

    // Needs the rate the run was fed at, and tells something only for a block whose output carries
    // a beat timestamp.
    double getBeatSeconds (double sampleRate) const { return output.beatSamplePosition / sampleRate; }
};

// Feeds audio to a detector block by block on a running analysis clock, the
// way the engine does.
class DetectorRun
{
public:
    // The detector is made by its member initialiser, which runs before this body, so it can be
    // prepared here although it is declared last.
    explicit DetectorRun (double rate = defaultRate, int blockSizeToUse = 512, int channels = 2)
        : sampleRate (rate)
        , blockSize (blockSizeToUse)
        , numChannels (channels)
    {
        detector->prepare (sampleRate, blockSize, numChannels);
    }

    std::vector<BlockOutput> feed (const std::vector<float>& mono)
    {
        return feedStereo (mono, mono);
    }

    std::vector<BlockOutput> feedStereo (const std::vector<float>& left, const std::vector<float>& right)
    {
        std::vector<BlockOutput> outputs;
        // With channels of unequal length the run ends with the shorter one, so no block reads
        // past either vector.
        const auto total = static_cast<int> (std::min (left.size(), right.size()));

        for (int start = 0; start < total; start += blockSize)
        {
            AudioFrame frame;
            frame.sampleRate = sampleRate;
            frame.numChannels = numChannels;
            // The last block may be short: 0.1 s at 44100 Hz is 4410 samples, which gives eight
            // blocks of 512 and one of 314.
            frame.numSamples = std::min (blockSize, total - start);
            const float* channelData[2] = { left.data() + start, right.data() + start };

            // Even channels get the left signal and odd ones the right; a mono run reads the left
            // alone. The frame points into the caller's vectors, which have to outlive the process
            // call.
            for (int ch = 0; ch < numChannels; ++ch)
                frame.channels[ch] = { channelData[ch % 2], frame.numSamples };

            // Worked out from the sample count instead of adding up block lengths, so both times
            // handed to the detector agree and no rounding error builds up over a long run.
            const auto startSeconds = elapsedSamples / sampleRate;
            outputs.push_back ({ startSeconds, detector->process (frame, state, startSeconds, elapsedSamples) });
            elapsedSamples += frame.numSamples;
        }

        return outputs;
    }

    std::vector<float> silence (double seconds) const
    {
        return std::vector<float> (static_cast<size_t> (std::lround (seconds * sampleRate)), 0.0f);
    }

    // Tests may change this between two feeds; the next frame then carries the new rate without
    // another call to prepare.
    double sampleRate;
    int blockSize;
    int numChannels;
    // Runs on from one feed to the next, so silence fed after a click track follows it on the same
    // clock. A test that calls process directly does not move it.
    double elapsedSamples = 0.0;
    AnalysisState state;
    std::unique_ptr<HeuristicTempoDetector> detector = std::make_unique<HeuristicTempoDetector>();
};

// Both conditions are needed: a beat filled in from the grid also has beatMeasured set, and only
// its timestamp kind tells it from one found in the audio.
std::vector<BlockOutput> measuredBeats (const std::vector<BlockOutput>& outputs)
{
    std::vector<BlockOutput> beats;

    for (const auto& block : outputs)
        if (block.output.beatMeasured && block.output.beatTimestampKind == TempoTimestampSource::MeasuredSample)
            beats.push_back (block);

    return beats;
}

// For an empty list the result is the largest double, so a check against a tolerance fails instead
// of passing by accident.
double distanceToNearest (double t, const std::vector<double>& times)
{
    auto best = std::numeric_limits<double>::max();

    for (auto x : times)
        best = std::min (best, std::abs (t - x));

    return best;
}

// Steady-state gain of a biquad for a sine of the given frequency.
float measureGain (TempoOnsetFunction::Biquad filter, double frequency, double sampleRate)
{
    // The first half second lets the filter's start-up transient die away and is left out of the
    // sums. The gain is then the root of output energy over input energy, which for a sine is the
    // ratio of the amplitudes. The filter comes in by value, so the caller's copy keeps its state.
    const auto settle = static_cast<int> (sampleRate / 2);
    const auto measure = static_cast<int> (sampleRate / 2);
    double inEnergy = 0.0, outEnergy = 0.0;

    for (int i = 0; i < settle + measure; ++i)
    {
        const auto x = static_cast<float> (std::sin (signals::rhythmTwoPi * frequency * i / sampleRate));
        const auto y = filter.process (x);

        if (i >= settle)
        {
            inEnergy += x * x;
            outEnergy += y * y;
        }
    }

    return static_cast<float> (std::sqrt (outEnergy / inEnergy));
}

// Runs the impulse through the detector's own filters and so changes their memory. The result is a
// clean response only if those filters were at rest before.
std::vector<float> impulseResponse (HeuristicTempoDetector& detector, int length)
{
    std::vector<float> response;

    for (int i = 0; i < length; ++i)
        response.push_back (detector.getOnsetFunction().processTempoAnalysisFilters (i == 0 ? 1.0f : 0.0f));

    return response;
}

// The same measurement for two separate filters in series, high-pass first as the comparisons
// below pass them. Both are copies, so the caller's filters stay at rest.
std::vector<float> impulseResponse (TempoOnsetFunction::Biquad first, TempoOnsetFunction::Biquad second, int length)
{
    std::vector<float> response;

    for (int i = 0; i < length; ++i)
        response.push_back (second.process (first.process (i == 0 ? 1.0f : 0.0f)));

    return response;
}

// An onset history with a 1 at every multiple of `periodFrames` (rounded),
// written into a ring that has wrapped `rotation` slots past its start.
struct HistoryRing
{
    TempoOnsetFunction::History values {};
    int fill = 0;
    // The slot the next value would go into. Once the ring is full this is also the slot of the
    // oldest value.
    int writeIndex = 0;
};

HistoryRing makeHistory (const std::vector<float>& oldestFirst, int rotation = 0)
{
    HistoryRing ring;
    const auto n = static_cast<int> (oldestFirst.size());
    ring.fill = std::min (n, HeuristicTempoDetector::odfHistorySize);

    // A ring that is not yet full cannot have wrapped: its values start at slot 0 and the rotation
    // is ignored.
    if (ring.fill < HeuristicTempoDetector::odfHistorySize)
    {
        std::copy (oldestFirst.begin(), oldestFirst.begin() + ring.fill, ring.values.begin());
        ring.writeIndex = ring.fill;
        return ring;
    }

    ring.writeIndex = rotation % HeuristicTempoDetector::odfHistorySize;

    // Lays the values out from the write index onwards, oldest first. With a rotation of 200 the
    // oldest value lands in slot 200, slot 511 holds value 311, and value 312 continues in slot 0.
    for (int i = 0; i < HeuristicTempoDetector::odfHistorySize; ++i)
        ring.values[static_cast<size_t> ((ring.writeIndex + i) % HeuristicTempoDetector::odfHistorySize)] = oldestFirst[static_cast<size_t> (i)];

    return ring;
}

std::vector<float> makePulses (double periodFrames, int count = HeuristicTempoDetector::odfHistorySize, double phase = 3.0)
{
    std::vector<float> values (static_cast<size_t> (count), 0.0f);

    // The position stays unrounded from pulse to pulse, so rounding does not add up: at a period
    // of 43.07 the pulses fall on 3, 46, 89, 132. Stopping below count - 0.5 keeps the rounded
    // index inside the vector.
    for (auto position = phase; position < count - 0.5; position += periodFrames)
        values[static_cast<size_t> (std::lround (position))] = 1.0f;

    return values;
}

// Period in hops: 120 BPM is 0.5 s a beat, and 0.5 / 0.01161 gives a lag of 43.07.
double bpmToLag (double bpm) { return 60.0 / (bpm * defaultHopSeconds); }

// Loads the history before asking for the score, because the estimator scores whatever it was last
// given. The result is the plain correlation, without the tempo prior.
float scoreOf (HeuristicTempoDetector& detector, const HistoryRing& ring, int lag)
{
    auto& estimator = detector.getPeriodicityEstimator();
    estimator.loadHistory (ring.values, ring.fill, ring.writeIndex);
    return estimator.getAutocorrelationScore (lag);
}

double refineOf (HeuristicTempoDetector& detector, const HistoryRing& ring, int lag)
{
    auto& estimator = detector.getPeriodicityEstimator();
    estimator.loadHistory (ring.values, ring.fill, ring.writeIndex);
    return estimator.refineLag (lag);
}

// Divides by the number of stored values, not by the ring's size, so the ring must hold at least
// one.
float meanOf (const HistoryRing& ring)
{
    double sum = 0.0;

    for (int i = 0; i < ring.fill; ++i)
        sum += TempoOnsetFunction::getHistoryOldestToNewest (ring.values, ring.fill, ring.writeIndex, i);

    return static_cast<float> (sum / ring.fill);
}

} // namespace

//==============================================================================
TEST (HeuristicTempoDetectorSetup, IdentifiesItself)
{
    HeuristicTempoDetector detector;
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

    // The hop is 512 samples scaled by the rate against 44100 Hz and rounded: 48000 gives 557.28,
    // so 557, and 96000 gives 1114.56, so 1115.
    for (auto c : { Case { 44100.0, 512 }, Case { 48000.0, 557 }, Case { 96000.0, 1115 }, Case { 22050.0, 256 } })
    {
        // Block sizes of zero and below are included: the hop must not depend on them, not even on
        // a size that makes no sense.
        for (auto blockSize : { -20, 0, 32, 64, 300, 512, 4096 })
        {
            HeuristicTempoDetector detector;
            detector.prepare (c.sampleRate, blockSize, 2);
            EXPECT_EQ (detector.getHopSamples(), c.hop) << c.sampleRate << " Hz, block size " << blockSize;
            EXPECT_DOUBLE_EQ (detector.getHopSeconds(), c.hop / c.sampleRate);
        }
    }
}

TEST (HeuristicTempoDetectorSetup, PrepareReplacesUnusableValues)
{
    HeuristicTempoDetector detector;

    // An unusable rate falls back to 44100 Hz, and the channel count is held between 0 and 8, so
    // 12 becomes 8 and -1 becomes 0.
    detector.prepare (0.0, 512, 12);
    EXPECT_DOUBLE_EQ (detector.getSampleRate(), 44100.0);
    EXPECT_EQ (detector.getNumChannels(), 8);

    detector.prepare (std::numeric_limits<double>::quiet_NaN(), 512, -1);
    EXPECT_DOUBLE_EQ (detector.getSampleRate(), 44100.0);
    EXPECT_EQ (detector.getNumChannels(), 0);

    // A cut-off of 0 put into the formula below would give 0, since 1 - exp (0) is 0. The expected
    // 1 is therefore a case of its own and not a limit of the formula.
    EXPECT_FLOAT_EQ (TempoBeatTracker::computeOnePoleCoefficient (10.0f, 0.0), 1.0f);
    EXPECT_FLOAT_EQ (TempoBeatTracker::computeOnePoleCoefficient (0.0f, 44100.0), 1.0f);
    EXPECT_NEAR (TempoBeatTracker::computeOnePoleCoefficient (140.0f, 44100.0), 1.0 - std::exp (-2.0 * M_PI * 140.0 / 44100.0), 1.0e-7);
}

// A host can change the rate without preparing again. Everything derived from the rate has to
// follow before the new block is analysed: the hop, both envelope coefficients and the tempo
// filters.
TEST (HeuristicTempoDetectorSetup, SampleRateChangeBetweenBlocksRetunesBeforeTheNewBlock)
{
    DetectorRun run (44100.0, 512, 1);
    auto& detector = *run.detector;
    detector.setTempoAnalysisFilterSettings (true, 100.0f, false, 20000.0f);
    run.feed (run.silence (0.1));

    run.sampleRate = 48000.0;
    // Exactly 512 samples, one block at the new rate, which is enough to trigger the change.
    run.feed (run.silence (512.0 / 48000.0));

    EXPECT_DOUBLE_EQ (detector.getSampleRate(), 48000.0);
    EXPECT_EQ (detector.getHopSamples(), 557);
    EXPECT_DOUBLE_EQ (detector.getHopSeconds(), 557.0 / 48000.0);
    EXPECT_FLOAT_EQ (detector.getBeatTracker().getFastEnvelopeCoefficient(), TempoBeatTracker::computeOnePoleCoefficient (140.0f, 48000.0));
    EXPECT_FLOAT_EQ (detector.getBeatTracker().getSlowEnvelopeCoefficient(), TempoBeatTracker::computeOnePoleCoefficient (10.0f, 48000.0));

    // The high cut is switched off, so an untouched filter stands for the second stage. Silence
    // has left the detector's filters at rest, which makes an exact comparison of the responses
    // possible.
    TempoOnsetFunction::Biquad expected, bypass;
    expected.setHighPass (100.0f, 48000.0);
    EXPECT_EQ (impulseResponse (detector, 64), impulseResponse (expected, bypass, 64));
}

//==============================================================================
TEST (HeuristicTempoDetectorFilters, ButterworthResponses)
{
    struct Case
    {
        bool highPass;
        float cutoff;
        double frequency;
        float minGain, maxGain;
    };

    // The limits follow from a second-order Butterworth response. At the cut-off the gain is
    // 0.707; a decade below a high-pass it is about 0.1 squared, 0.01; two octaves above a
    // low-pass it is 1 / sqrt (1 + 4^4), about 0.062.
    const Case cases[] = {
        { true, 100.0f, 100.0, 0.69f, 0.72f }, // -3 dB at the cut-off
        { true, 100.0f, 2000.0, 0.99f, 1.01f }, // pass band
        { true, 100.0f, 10.0, 0.0f, 0.015f }, // -40 dB a decade below
        { false, 2000.0f, 2000.0, 0.69f, 0.72f },
        { false, 2000.0f, 100.0, 0.99f, 1.01f },
        { false, 2000.0f, 8000.0, 0.0f, 0.07f }, // two octaves above
    };

    for (const auto& c : cases)
    {
        TempoOnsetFunction::Biquad filter;

        if (c.highPass)
            filter.setHighPass (c.cutoff, 44100.0);
        else
            filter.setLowPass (c.cutoff, 44100.0);

        const auto gain = measureGain (filter, c.frequency, 44100.0);
        EXPECT_GE (gain, c.minGain) << (c.highPass ? "high" : "low") << "-pass " << c.cutoff << " at " << c.frequency;
        EXPECT_LE (gain, c.maxGain) << (c.highPass ? "high" : "low") << "-pass " << c.cutoff << " at " << c.frequency;
    }
}

TEST (HeuristicTempoDetectorFilters, UnusableCutoffOrRateBypasses)
{
    // With coefficients 1, 0, 0, 0, 0 the output is the input. A cut-off or rate of zero or below
    // must end there, since the coefficient formulas divide by the rate.
    for (auto [cutoff, rate] : { std::pair { 0.0f, 44100.0 }, std::pair { -5.0f, 44100.0 }, std::pair { 100.0f, 0.0 }, std::pair { 100.0f, -1.0 } })
    {
        TempoOnsetFunction::Biquad high, low;
        high.setHighPass (cutoff, rate);
        low.setLowPass (cutoff, rate);

        for (const auto& f : { high, low })
        {
            EXPECT_EQ (f.b0, 1.0f);
            EXPECT_EQ (f.b1, 0.0f);
            EXPECT_EQ (f.b2, 0.0f);
            EXPECT_EQ (f.a1, 0.0f);
            EXPECT_EQ (f.a2, 0.0f);
        }
    }
}

TEST (HeuristicTempoDetectorFilters, CutoffsAreClampedToTheirRanges)
{
    struct Case
    {
        float requestedLow, requestedHigh, appliedLow, appliedHigh;
    };

    // The low cut is held between 20 and 200 Hz and the high cut between 2000 and 20000 Hz. The
    // first case asks for too little on both, the second for too much, and the third lies inside
    // and stays as it is.
    for (auto c : { Case { 10.0f, 1000.0f, 20.0f, 2000.0f }, Case { 500.0f, 30000.0f, 200.0f, 20000.0f }, Case { 80.0f, 5000.0f, 80.0f, 5000.0f } })
    {
        HeuristicTempoDetector detector;
        detector.setTempoAnalysisFilterSettings (true, c.requestedLow, true, c.requestedHigh);
        EXPECT_FLOAT_EQ (detector.getLowCutHz(), c.appliedLow);
        EXPECT_FLOAT_EQ (detector.getHighCutHz(), c.appliedHigh);

        // No audio block runs in this test, so the settings are put into the filters by this call.
        // Comparing the responses then shows that the clamped values reach the filters and not
        // just the getters.
        detector.getOnsetFunction().updateTempoAnalysisFilterCoefficients();
        TempoOnsetFunction::Biquad high, low;
        high.setHighPass (c.appliedLow, 44100.0);
        low.setLowPass (c.appliedHigh, 44100.0);
        EXPECT_EQ (impulseResponse (detector, 256), impulseResponse (high, low, 256)) << "requested " << c.requestedLow << " / " << c.requestedHigh;
    }
}

TEST (HeuristicTempoDetectorFilters, LowPassStaysWellBelowNyquist)
{
    // The low-pass cut-off is held at 0.23 of the sample rate.
    TempoOnsetFunction::Biquad atLimit, requested;
    // At 44100 Hz the limit is 10143 Hz, so a request for 20000 Hz must give the same coefficients
    // as one for the limit. The default filter as second stage is the same on both sides and does
    // not affect the comparison.
    atLimit.setLowPass (0.46f * 44100.0f / 2.0f, 44100.0);
    requested.setLowPass (20000.0f, 44100.0);
    EXPECT_EQ (impulseResponse (requested, {}, 64), impulseResponse (atLimit, {}, 64));
}

TEST (HeuristicTempoDetectorFilters, DisabledFiltersPassTheSignalUnchanged)
{
    HeuristicTempoDetector detector;
    signals::NoiseSource noise (3);
    std::vector<float> input (2000);

    for (auto& x : input)
        x = noise.next();

    // Sends the same input through the detector's filters on each call, without resetting them.
    // The last call therefore also shows that nothing left in their memory from the filtered pass
    // leaks into the output once they are off; the comparison is exact, with no tolerance.
    auto filterAll = [&]
    {
        std::vector<float> out;

        for (auto x : input)
            out.push_back (detector.getOnsetFunction().processTempoAnalysisFilters (x));

        return out;
    };

    detector.setTempoAnalysisFilterSettings (false, 100.0f, false, 5000.0f);
    detector.getOnsetFunction().updateTempoAnalysisFilterCoefficients();
    EXPECT_EQ (filterAll(), input);

    // Switched on, it filters; switched off again, it is transparent again.
    detector.setTempoAnalysisFilterSettings (true, 100.0f, true, 5000.0f);
    detector.getOnsetFunction().updateTempoAnalysisFilterCoefficients();
    EXPECT_NE (filterAll(), input);

    detector.setTempoAnalysisFilterSettings (false, 100.0f, false, 5000.0f);
    detector.getOnsetFunction().updateTempoAnalysisFilterCoefficients();
    EXPECT_EQ (filterAll(), input);
}

//==============================================================================
TEST (HeuristicTempoDetectorOnsets, NoFrameUntilTheRingIsFull)
{
    HeuristicTempoDetector detector;

    // One sample short of a full ring: a spectrum taken now would include slots that were not
    // written yet, so no onset value may come out.
    for (int i = 0; i < HeuristicTempoDetector::sampleRingSize - 1; ++i)
        detector.getOnsetFunction().pushMonoSample (0.1f);

    EXPECT_FALSE (detector.getOnsetFunction().processAnalysisFrame());
    EXPECT_EQ (detector.getOdfFill(), 0);

    detector.getOnsetFunction().pushMonoSample (0.1f);
    EXPECT_TRUE (detector.getOnsetFunction().processAnalysisFrame());
    EXPECT_EQ (detector.getOdfFill(), 1);
}

TEST (HeuristicTempoDetectorOnsets, OdfHistoryReadsOldestFirst)
{
    HeuristicTempoDetector detector;

    for (int i = 0; i < 600; ++i)
        detector.getOnsetFunction().pushOdfValue (static_cast<float> (i));

    EXPECT_EQ (detector.getOdfFill(), HeuristicTempoDetector::odfHistorySize);
    // After 600 values in 512 slots the first 88 are overwritten, so the oldest is 88 and the
    // newest, at index 511, is 599. An index outside the stored range reads as 0.
    EXPECT_EQ (detector.getOdfOldestToNewest (0), 88.0f);
    EXPECT_EQ (detector.getOdfOldestToNewest (511), 599.0f);
    EXPECT_EQ (detector.getOdfOldestToNewest (512), 0.0f);
    EXPECT_EQ (detector.getOdfOldestToNewest (-1), 0.0f);

    detector.reset();
    detector.getOnsetFunction().pushOdfValue (5.0f);
    EXPECT_EQ (detector.getOdfOldestToNewest (0), 5.0f);
    // The ring held hundreds of values before the reset, and index 1 must still read as 0: the
    // fill count limits what can be read.
    EXPECT_EQ (detector.getOdfOldestToNewest (1), 0.0f);
}

TEST (HeuristicTempoDetectorOnsets, SpectrumIsTheWindowedMagnitudeSpectrum)
{
    // Against a plain 2048-point transform of the Hann-windowed ring, oldest
    // sample first, for a ring that has wrapped.
    HeuristicTempoDetector detector;
    signals::NoiseSource noise (9);
    std::vector<float> pushed;

    // 3000 samples overfill the 2048-sample ring by 952, so its oldest sample sits in the middle
    // of the storage. Reading from slot 0 instead of from the oldest sample would give a different
    // spectrum.
    for (int i = 0; i < 3000; ++i)
    {
        pushed.push_back (0.5f * noise.next() + 0.3f * static_cast<float> (std::sin (0.05 * i)));
        detector.getOnsetFunction().pushMonoSample (pushed.back());
    }

    detector.getOnsetFunction().computePositiveSpectralFlux();

    // Twice the ring size, because JUCE's frequency-only transform works in place and needs room
    // for the complex values. The newest 2048 samples go into the first half and the rest stays
    // zero.
    std::vector<float> reference (2 * HeuristicTempoDetector::sampleRingSize, 0.0f);

    for (int i = 0; i < HeuristicTempoDetector::sampleRingSize; ++i)
        reference[static_cast<size_t> (i)] = pushed[pushed.size() - HeuristicTempoDetector::sampleRingSize + static_cast<size_t> (i)]
                                             * TempoOnsetFunction::getHannWindowValue (i);

    juce::dsp::FFT (TempoOnsetFunction::fftOrder).performFrequencyOnlyForwardTransform (reference.data(), true);
    // Bins 0 to 1024, from DC to Nyquist, are the non-negative half that the transform was asked
    // for. Their peak scales the tolerance below, as the rounding error of a transform goes with
    // the size of the signal and not with that of a single bin.
    const auto peak = *std::max_element (reference.begin(), reference.begin() + 1025);

    for (int k = 0; k <= HeuristicTempoDetector::spectrumBins; ++k)
        ASSERT_NEAR (detector.getSpectrumMagnitude (k), reference[static_cast<size_t> (k)], 1.0e-5f * peak) << "bin " << k;
}

TEST (HeuristicTempoDetectorOnsets, SteadyToneGivesFluxOnlyAtItsOnset)
{
    HeuristicTempoDetector detector;
    constexpr int hop = 512;
    // The tone starts at sample 2148. Frame 3 ends with sample 2047 and is silent; frame 4 is the
    // first to contain the tone. Frame 7 covers samples 2048 to 4095 and still holds 100 silent
    // ones, so frame 8 is all tone but is compared with a spectrum that was not.
    constexpr int onsetSample = 4 * hop + 100;
    std::vector<float> flux;

    for (int i = 0; i < 40 * hop; ++i)
    {
        const auto tone = i >= onsetSample ? 0.3f * static_cast<float> (std::sin (signals::rhythmTwoPi * 440.0 * i / 44100.0)) : 0.0f;
        detector.getOnsetFunction().pushMonoSample (tone);

        if ((i + 1) % hop == 0)
            flux.push_back (detector.getOnsetFunction().computePositiveSpectralFlux());
    }

    // Frames 4 to 8 see the tone enter the window; from frame 9 on the window
    // holds nothing but the tone.
    const auto onsetPeak = *std::max_element (flux.begin() + 4, flux.begin() + 9);
    EXPECT_GT (onsetPeak, 0.001f);

    for (int frame = 0; frame < 4; ++frame)
        EXPECT_EQ (flux[static_cast<size_t> (frame)], 0.0f) << "frame " << frame;

    // Some flux remains, since the window meets the sine at a different phase in each frame. The
    // limit is therefore a hundredth of the onset's peak and not zero.
    for (size_t frame = 9; frame < flux.size(); ++frame)
        EXPECT_LT (flux[frame], 0.01f * onsetPeak) << "frame " << frame;
}

TEST (HeuristicTempoDetectorOnsets, OdfOfASteadyToneReturnsToZero)
{
    DetectorRun run;
    auto audio = run.silence (2.0);

    // The tone begins after half a second, so the detector has a silent stretch first and sees a
    // clear onset.
    for (size_t i = audio.size() / 4; i < audio.size(); ++i)
        audio[i] = 0.3f * static_cast<float> (std::sin (signals::rhythmTwoPi * 440.0 * static_cast<double> (i) / run.sampleRate));

    run.feed (audio);
    const auto& detector = *run.detector;
    const auto fill = detector.getOdfFill();
    // Two seconds give about 170 onset values. More than 150 are needed so that the last hundred,
    // about 1.16 s, lie well inside the tone and clear of its onset, which falls near value 40.
    ASSERT_GT (fill, 150);

    float peak = 0.0f;

    for (int i = 0; i < fill; ++i)
        peak = std::max (peak, detector.getOdfOldestToNewest (i));

    EXPECT_GT (peak, 0.5f);

    for (int i = fill - 100; i < fill; ++i)
        EXPECT_LT (detector.getOdfOldestToNewest (i), 0.02f) << "frame " << i;
}

//==============================================================================
TEST (HeuristicTempoDetectorEstimation, TempoPrior)
{
    struct Case
    {
        float bpm, prior;
    };

    // Pairs on either side of each step show which band a boundary belongs to: 68 and 82 BPM count
    // with the band above them, 150 and 180 BPM with the band below.
    for (auto c : { Case { 50.0f, 0.82f }, Case { 67.9f, 0.82f }, Case { 68.0f, 1.0f }, Case { 81.9f, 1.0f }, Case { 82.0f, 1.08f },
                    Case { 150.0f, 1.08f }, Case { 150.1f, 1.0f }, Case { 180.0f, 1.0f }, Case { 180.1f, 0.82f } })
        EXPECT_FLOAT_EQ (TempoPeriodicityEstimator::getTempoPrior (c.bpm), c.prior) << c.bpm << " BPM";
}

TEST (HeuristicTempoDetectorEstimation, PulseHistoryAt120BpmGivesLag43)
{
    // Same history, laid out in the ring with and without wrapping.
    for (int rotation : { 0, 200 })
    {
        HeuristicTempoDetector detector;
        const auto ring = makeHistory (makePulses (bpmToLag (120.0)), rotation);
        const auto estimate = detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);

        EXPECT_TRUE (estimate.valid);
        EXPECT_EQ (estimate.lag, 43);
        // The whole-numbered lag 43 would be 120.19 BPM; the refined lag lies between frames and
        // brings the tempo closer to 120. The BPM has to be derived from the refined lag, which
        // the last check of the loop confirms.
        EXPECT_NEAR (estimate.refinedLag, 43.07, 0.3);
        EXPECT_NEAR (estimate.bpm, 120.0f, 1.0f);
        EXPECT_GT (estimate.confidence, 0.8f);
        EXPECT_FLOAT_EQ (estimate.bpm, static_cast<float> (60.0 / (estimate.refinedLag * defaultHopSeconds)));
    }
}

TEST (HeuristicTempoDetectorEstimation, NeedsAtLeast96OnsetValues)
{
    HeuristicTempoDetector detector;
    // In 96 values at 120 BPM there are three pulses, at 3, 46 and 89, which is enough for a
    // period. Dropping the last value takes away no pulse, so the refusal below comes from the
    // count alone.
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

TEST (HeuristicTempoDetectorEstimation, EstimatesStayInsideTheTempoRange)
{
    // Pulses faster than the range still give a related tempo inside it;
    // pulses slower than it give none at all.
    struct Case
    {
        double bpm;
        bool valid;
    };

    // At 240 BPM the period is 21.5 frames, shorter than the shortest lag searched, but two
    // periods make 43.07 and read as 120 BPM. At 45 BPM it is 114.8 frames, beyond the longest
    // lag, and no shorter lag lines the pulses up.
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

TEST (HeuristicTempoDetectorEstimation, OctaveCorrectionAtItsScoreRatios)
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
        { 64.0, 32, 140.0f, 64, 0.68f, 0.5f, false }, // only above 145 BPM
        { 40.0, 80, 64.6f, 40, 0.78f, 0.999f, true }, // 65 -> 130
        { 40.0, 80, 64.6f, 40, 0.78f, 1.001f, false },
        { 40.0, 80, 75.0f, 40, 0.78f, 0.5f, false }, // only below 72 BPM
    };

    for (const auto& c : cases)
    {
        HeuristicTempoDetector detector;
        const auto ring = makeHistory (makePulses (c.pulseLag));
        const auto octaveBpm = static_cast<float> (60.0 / (c.octaveLag * defaultHopSeconds));
        // The octave is judged by its weighted score, the correlation times the prior. Lag 64 is
        // 80.7 BPM with a prior of 1; lag 40 is 129.2 BPM with a prior of 1.08.
        const auto octaveScore = scoreOf (detector, ring, c.octaveLag)
                                 * TempoPeriodicityEstimator::getTempoPrior (octaveBpm);
        ASSERT_GT (octaveScore, 0.5f);

        TempoPeriodicityEstimator::TempoEstimate estimate;
        estimate.valid = true;
        estimate.lag = c.lag;
        estimate.refinedLag = c.lag + 0.2;
        estimate.bpm = c.bpm;
        // Sets the estimate's score just beside the boundary. With ratio 0.68 and margin 0.999 the
        // octave reaches 0.6807 of it and wins; with 1.001 it reaches 0.6793 and loses. A margin
        // of 0.5 gives the octave more than enough, so in those rows the BPM limit alone decides.
        estimate.score = octaveScore / c.ratio * c.margin;
        const auto original = estimate;

        // The correction looks up the octave's score in the loaded history, so the history has to
        // be in place first.
        detector.getPeriodicityEstimator().loadHistory (ring.values, ring.fill, ring.writeIndex);
        detector.getPeriodicityEstimator().applyOctaveCorrection (estimate);

        if (c.corrected)
        {
            // The correction scales the values it was given and does not refine again: from lag 32
            // to 64 the factor is 2, so a refined lag of 32.2 becomes 64.4 and 161.5 BPM becomes
            // 80.75.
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

TEST (HeuristicTempoDetectorEstimation, ParabolicRefinementFindsTheTruePeriod)
{
    HeuristicTempoDetector detector;

    // All three periods round to lag 43. For 43.07 the whole lag would already pass the tolerance
    // of 0.15; 43.4 and 42.7 pass only if the fraction is really found.
    for (double period : { 43.07, 43.4, 42.7 })
    {
        // Short smeared pulses so neighbouring lags correlate too.
        std::vector<float> values (HeuristicTempoDetector::odfHistorySize, 0.0f);

        for (double position = 2.0; position < values.size() - 2; position += period)
            for (int d = -2; d <= 2; ++d)
            {
                // Each pulse is a triangle with weights 1/3, 2/3, 1, 2/3, 1/3. A point between two
                // frames is shared between them by distance, so one at 45.07 puts 0.93 of its
                // weight on frame 45 and 0.07 on frame 46, which keeps the fraction of the period
                // in the data.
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

TEST (HeuristicTempoDetectorEstimation, CandidatesAreTheStrongestPeaksAboveTheFloor)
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

    // The second train is half as high and starts at another phase, so the history holds two
    // competing tempos of different strength.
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

        // Each call loads the history again, and the candidate list is read after these calls. The
        // test therefore also relies on loading and scoring to leave the list from estimateTempo
        // alone.
        auto score = [&] (int lag)
        { return scoreOf (detector, ring, lag); };
        std::vector<Peak> expected;

        for (int lag = 24; lag <= 94; ++lag)
        {
            const auto s = score (lag);

            // Peaks are found on the plain score, and the prior is applied afterwards, so it
            // changes a peak's rank but not where it lies. Neighbours may be equal, which lets
            // both ends of a flat top count.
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

        // A stable sort keeps equal scores in the order of rising lag, so the faster tempo comes
        // first in a tie. Only then is the list cut to five; cutting before sorting would keep the
        // fastest peaks and not the strongest.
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

    // Guards the test itself: if no history had a peak below the floor, or none had more than five
    // above it, the comparison would pass without having tried those two rules.
    EXPECT_TRUE (sawPeakBelowFloor);
    EXPECT_TRUE (sawMoreThanFive);

    HeuristicTempoDetector detector;
    const auto ring = makeHistory (histories[0]);
    detector.getPeriodicityEstimator().estimateTempo (ring.values, ring.fill, ring.writeIndex);
    EXPECT_NEAR (detector.getTempoCandidate (0).bpm, 120.0f, 1.5f);
}

//==============================================================================
namespace
{
// Builds a consistent estimate for a tempo without a history. The reading takes its interval from
// the refined lag and uses the confidence; lag, BPM and score are filled in to make the estimate
// complete.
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
        // An invalid estimate stops here, before the reading sees it, so it neither enters the
        // median nor lowers the confidence.
        if (! estimate.valid)
            return false;

        // The lag times the hop gives the beat's length in seconds, the unit the reading keeps its
        // intervals in: 43.07 frames are 0.5 s.
        const auto update = reading.update (estimate.refinedLag * defaultHopSeconds, estimate.confidence);

        // Beats expected at the old tempo say nothing about the new one, so the grid is dropped
        // and starts again from the next accepted pulse. A small change keeps the grid.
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

TEST (HeuristicTempoDetectorReportedTempo, MedianOfRecentIntervals)
{
    ReadingWithGrid detector;
    EXPECT_EQ (detector.getTempoMedianBpm(), 0.0f);

    detector.pushTempoCandidateInterval (0.5);
    detector.pushTempoCandidateInterval (0.0); // not stored
    detector.pushTempoCandidateInterval (-1.0); // not stored
    EXPECT_FLOAT_EQ (detector.getTempoMedianBpm(), 120.0f);

    detector.pushTempoCandidateInterval (0.6); // even count: the upper middle interval
    EXPECT_FLOAT_EQ (detector.getTempoMedianBpm(), 100.0f);

    // Sorted, the intervals are now 0.4, 0.5 and 0.6, and the middle one gives 120 BPM although
    // 0.4 was the last to arrive.
    detector.pushTempoCandidateInterval (0.4);
    EXPECT_FLOAT_EQ (detector.getTempoMedianBpm(), 120.0f);

    // Only the newest nine count.
    for (int i = 0; i < 9; ++i)
        detector.pushTempoCandidateInterval (0.75);

    EXPECT_FLOAT_EQ (detector.getTempoMedianBpm(), 80.0f);
}

TEST (HeuristicTempoDetectorReportedTempo, FirstEstimateIsTakenAndSmallChangesAreTracked)
{
    ReadingWithGrid detector;
    EXPECT_FALSE (detector.updateReportedTempo ({}));
    EXPECT_EQ (detector.getReportedTempoBpm(), 0.0f);

    // There is no tempo yet to compare with, so the estimate's confidence is taken whole; the next
    // one moves it by a fifth of the difference, from 0.4 towards 0.9, which makes 0.5.
    EXPECT_TRUE (detector.updateReportedTempo (makeEstimate (120.0, 0.4f)));
    EXPECT_NEAR (detector.getReportedTempoBpm(), 120.0f, 0.01f);
    EXPECT_FLOAT_EQ (detector.getReportedTempoConfidence(), 0.4f);

    // Within 3.5 %: the confidence moves a fifth of the way to the estimate's.
    EXPECT_TRUE (detector.updateReportedTempo (makeEstimate (122.0, 0.9f)));
    EXPECT_NEAR (detector.getReportedTempoBpm(), 120.0f, 0.01f); // upper-middle interval
    EXPECT_FLOAT_EQ (detector.getReportedTempoConfidence(), 0.5f);
}

TEST (HeuristicTempoDetectorReportedTempo, JumpNeedsFourConsistentEstimatesUnlessConfident)
{
    struct Case
    {
        float confidence;
        int takeOverAtJump; // the estimate, counted from the first one whose median moved, that takes over
    };

    // 0.71 and 0.72 enclose the confidence from which a single estimate may take over; below it
    // the jump has to be seen four times.
    for (auto c : { Case { 0.5f, 4 }, Case { 0.71f, 4 }, Case { 0.72f, 1 }, Case { 0.9f, 1 } })
    {
        ReadingWithGrid detector;

        // Fills the ring with intervals of 0.6 s, so the median holds against the first estimates
        // of the new tempo. With nine slots, four intervals of 0.46 s leave it at 100 BPM and the
        // fifth moves it.
        for (int i = 0; i < TempoReading::intervalRingSize; ++i)
            detector.updateReportedTempo (makeEstimate (100.0, 0.6f));

        ASSERT_NEAR (detector.getReportedTempoBpm(), 100.0f, 0.01f);
        // A pulse at 1.0 s with a period of 0.6 s puts the next expected beat at 1.6 s. This gives
        // the checks below a grid that must survive refused jumps and must be gone after the
        // takeover.
        detector.getBeatTracker().shouldAcceptMeasuredPulse (1.0, 0.6); // starts a beat grid
        ASSERT_GE (detector.getBeatTracker().getNextExpectedBeatSeconds(), 0.0);

        int jumpsSeen = 0;
        auto previousConfidence = detector.getReportedTempoConfidence();

        // The limit of twelve ends the loop if the takeover does not come; the count after the
        // loop then reports it.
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
                // A refused jump costs 0.01 of confidence and leaves the reported tempo alone, so
                // a reading that is contradicted for long grows weaker step by step.
                EXPECT_NEAR (detector.getReportedTempoConfidence(), previousConfidence - 0.01f, 1.0e-6f);
                EXPECT_GE (detector.getBeatTracker().getNextExpectedBeatSeconds(), 0.0);
                previousConfidence = detector.getReportedTempoConfidence();
            }
            else
            {
                EXPECT_TRUE (taken);
                EXPECT_NEAR (detector.getReportedTempoBpm(), 130.0f, 0.01f);
                EXPECT_FLOAT_EQ (detector.getReportedTempoConfidence(), c.confidence);
                EXPECT_EQ (detector.getBeatTracker().getNextExpectedBeatSeconds(), -1.0); // a new tempo starts a new grid
            }
        }

        EXPECT_EQ (jumpsSeen, c.takeOverAtJump) << "confidence " << c.confidence;
        EXPECT_NEAR (detector.getReportedTempoBpm(), 130.0f, 0.01f) << "confidence " << c.confidence;
    }
}

TEST (HeuristicTempoDetectorReportedTempo, RefusedJumpsNeverPushConfidenceBelowZero)
{
    ReadingWithGrid detector;
    // The estimates alternate between 200 and 50 BPM. At first the 0.6 s interval lies in the
    // middle of the 0.3 s and 1.2 s ones and keeps the median at 100; once it has left the ring
    // the median flips each time. Sixty rounds leave room for more refusals than the twenty or so,
    // at 0.01 each, that would use the confidence up.
    detector.updateReportedTempo (makeEstimate (100.0, 0.0f + 0.185f));

    // 100 -> 200 -> 100 ... is never consistent, so every jump is refused.
    for (int i = 0; i < 60; ++i)
        detector.updateReportedTempo (makeEstimate (i % 2 == 0 ? 200.0 : 50.0, 0.2f));

    EXPECT_GE (detector.getReportedTempoConfidence(), 0.0f);
    EXPECT_LE (detector.getReportedTempoConfidence(), 1.0f);
}

//==============================================================================
TEST (HeuristicTempoDetectorPulses, AcceptanceAgainstTheGrid)
{
    struct Step
    {
        double t, period;
        bool accepted;
        double gridAfter; // -1: none
    };

    // Refractory 0.2 s without a tempo; with a 0.5 s tempo a 0.225 s
    // refractory and a 0.12 s window around the grid.
    const Step steps[] = {
        { -0.1, 0.0, false, -1.0 },
        { 1.0, 0.0, true, -1.0 },
        { 1.1, 0.0, false, -1.0 },
        { 1.25, 0.0, true, -1.0 },
        { 2.0, 0.5, true, 2.5 }, // the first beat with a tempo starts the grid
        { 2.2, 0.5, false, 2.5 }, // too soon after the last beat
        { 2.58, 0.5, true, 3.08 }, // inside the window: re-phases the grid
        { 3.3, 0.5, false, 3.08 }, // outside; the grid is 3.08 still
        { 3.9, 0.5, false, 4.08 }, // the grid moves on even though refused
        { 4.05, 0.5, true, 4.55 },
    };

    // One detector takes all the steps, so each depends on those before it. At 2.58 the pulse is
    // 0.08 s off the grid and moves it to 3.08; 3.3 is 0.22 s off and is refused; by 3.9 the grid
    // has gone on two periods to 4.08, still 0.18 s away; 4.05 is 0.03 s off and counts.
    HeuristicTempoDetector detector;

    for (const auto& step : steps)
    {
        EXPECT_EQ (detector.getBeatTracker().shouldAcceptMeasuredPulse (step.t, step.period), step.accepted) << "t = " << step.t;
        EXPECT_NEAR (detector.getBeatTracker().getNextExpectedBeatSeconds(), step.gridAfter, 1.0e-9) << "t = " << step.t;
    }

    EXPECT_DOUBLE_EQ (detector.getBeatTracker().getLastAcceptedBeatSeconds(), 4.05);
}

TEST (HeuristicTempoDetectorPulses, SecondOnsetTooSoonBeforeAnyTempoIsRefused)
{
    DetectorRun run;
    // The clicks are 0.1 s apart, inside the 0.2 s refractory. The 0.8 s of audio make about 69
    // hops, fewer than the 96 onset values an estimate needs, so no tempo can play a part.
    const auto audio = signals::makeClicksAt (run.sampleRate, { 0.3, 0.4 }, 0.8);
    const auto outputs = run.feed (audio.samples);

    std::vector<BlockOutput> detected;

    for (const auto& block : outputs)
        if (block.output.beatDetected)
            detected.push_back (block);

    ASSERT_EQ (detected.size(), 2u);

    const auto& first = detected[0].output;
    EXPECT_TRUE (first.beatMeasured);
    EXPECT_EQ (first.beatTimestampKind, TempoTimestampSource::MeasuredSample);
    EXPECT_EQ (first.hopSamples, 512);
    EXPECT_NEAR (detected[0].getBeatSeconds (run.sampleRate), 0.3, 0.003);
    EXPECT_GT (first.beatStrength, 0.0f);
    EXPECT_LE (first.beatStrength, 1.0f);

    const auto& second = detected[1].output;
    EXPECT_FALSE (second.beatMeasured);
    EXPECT_EQ (second.beatTimestampKind, TempoTimestampSource::None);
    EXPECT_GT (second.beatStrength, 0.0f);
    // A refused onset has no timestamp of its own, so only the block's start can be checked; the
    // tolerance is about one block of 11.6 ms.
    EXPECT_NEAR (detected[1].startSeconds, 0.4, 0.012);
}

TEST (HeuristicTempoDetectorPulses, SyntheticGridContinuesAfterTheClicksStop)
{
    DetectorRun run;
    const auto clicks = signals::makeClickTrack (run.sampleRate, 120.0, 8.0);
    const auto tracked = run.feed (clicks.samples);
    // Fed to the same run, so the silence continues the clock and the detector still has its tempo
    // and grid.
    const auto silent = run.feed (run.silence (3.0));

    // While the clicks arrive every 0.5 s the grid has no reason to fill in: the gap stays below
    // the 0.875 s it waits for.
    for (const auto& block : tracked)
        EXPECT_NE (block.output.beatTimestampKind, TempoTimestampSource::SyntheticGrid) << "at " << block.startSeconds;

    const auto beats = measuredBeats (tracked);
    ASSERT_FALSE (beats.empty());
    const auto lastBeat = beats.back().getBeatSeconds (run.sampleRate);
    EXPECT_NEAR (lastBeat, clicks.beatSeconds.back(), 0.01);

    const auto period = 60.0 / run.detector->getReportedTempoBpm();
    ASSERT_NEAR (period, 0.5, 0.005);

    std::vector<BlockOutput> synthetic;

    for (const auto& block : silent)
    {
        EXPECT_FALSE (block.output.beatDetected && ! block.output.beatMeasured);

        if (block.output.beatDetected)
            synthetic.push_back (block);
    }

    ASSERT_GE (synthetic.size(), 4u);

    for (size_t i = 0; i < synthetic.size(); ++i)
    {
        const auto& block = synthetic[i];
        EXPECT_TRUE (block.output.beatMeasured);
        EXPECT_EQ (block.output.beatTimestampKind, TempoTimestampSource::SyntheticGrid);
        EXPECT_EQ (block.output.hopSamples, 512);
        EXPECT_FLOAT_EQ (block.output.beatStrength, std::min (1.0f, block.output.periodicityConfidence));
        // A beat from the grid is reported in the first block that starts at or after its time, so
        // it comes late by less than a block and not early.
        EXPECT_GE (block.startSeconds, block.getBeatSeconds (run.sampleRate));

        // After the first, each is due in the block it is reported in.
        if (i > 0)
        {
            const auto interval = block.getBeatSeconds (run.sampleRate) - synthetic[i - 1].getBeatSeconds (run.sampleRate);
            EXPECT_NEAR (interval, period, 0.002) << "beat " << i;
            EXPECT_LT (block.startSeconds - block.getBeatSeconds (run.sampleRate), 512.0 / run.sampleRate) << "beat " << i;
        }
    }

    // The first waits for 1.75 periods of silence but carries the grid time.
    EXPECT_GT (synthetic[0].startSeconds, lastBeat + 0.875);
    // With the last click at 0, the first filled-in beat is reported just after 0.875 s but is
    // dated 0.5 s. The following ones are due at 1.0, 1.5 and so on, and come without that wait.
    EXPECT_LT (synthetic[0].startSeconds, lastBeat + 0.875 + 512.0 / run.sampleRate);
    EXPECT_NEAR (synthetic[0].getBeatSeconds (run.sampleRate) - lastBeat, 0.5, 0.002);
}

TEST (HeuristicTempoDetectorPulses, WeakOnsetIsHeardOnlyWhereTheGridExpectsABeat)
{
    // After a 120 BPM track stops (last click at 3.75 s) the grid expects the
    // next beat at 4.25 s. A click a hundred times softer than the track is
    // below the plain thresholds; near the expected beat the thresholds are
    // relaxed, so there, and only there, it counts as a beat.
    struct Case
    {
        const char* name;
        double clickSeconds;
        bool heard;
    };

    const Case cases[] = {
        { "on the expected beat", 4.25, true },
        { "half a beat off it", 4.5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DetectorRun run;
        auto audio = signals::makeClickTrack (run.sampleRate, 120.0, 4.0);
        // Adds silence up to 5 s before the soft click is put in, since the click lies after the
        // end of the four-second track.
        audio.samples.resize (static_cast<size_t> (signals::secondsToSamples (5.0, run.sampleRate)), 0.0f);
        signals::addClick (audio.samples, run.sampleRate, c.clickSeconds, 0.005f);
        const auto outputs = run.feed (audio.samples);

        // The grid fills in its own beats from 4.625 s on; those are not the click.
        std::vector<BlockOutput> heard;

        // Looks past the track's last click and leaves out the grid's own beats. A refused onset
        // would still be counted here, so the second case shows that the click is not detected at
        // all, and not merely that it is no beat.
        for (const auto& block : outputs)
            if (block.startSeconds > 4.0 && block.output.beatDetected
                && block.output.beatTimestampKind != TempoTimestampSource::SyntheticGrid)
                heard.push_back (block);

        if (c.heard)
        {
            ASSERT_EQ (heard.size(), 1u);
            EXPECT_TRUE (heard[0].output.beatMeasured);
            EXPECT_EQ (heard[0].output.beatTimestampKind, TempoTimestampSource::MeasuredSample);
            EXPECT_NEAR (heard[0].getBeatSeconds (run.sampleRate), c.clickSeconds, 0.003);
        }
        else
        {
            // GoogleTest evaluates the streamed text only when the check fails, and then the list
            // has a first element.
            EXPECT_TRUE (heard.empty()) << "heard at " << heard[0].startSeconds;
        }
    }
}

TEST (HeuristicTempoDetectorPulses, EmptyFrameGivesNoBeatAndChangesNothing)
{
    DetectorRun run;
    run.feed (signals::makeClickTrack (run.sampleRate, 120.0, 4.0).samples);
    const auto bpm = run.detector->getReportedTempoBpm();
    ASSERT_GT (bpm, 0.0f);

    // One frame has no channels and the other no samples. Both must return before the analysis
    // while still carrying the tempo found so far.
    for (auto [channels, samples] : { std::pair { 0, 512 }, std::pair { 2, 0 } })
    {
        std::vector<float> data (512, 0.5f);
        AudioFrame frame;
        frame.numChannels = channels;
        frame.numSamples = samples;

        for (int ch = 0; ch < channels; ++ch)
            frame.channels[ch] = { data.data(), samples };

        // The run's sample count is not advanced, so both empty frames arrive at the same clock
        // position, right where the audio ended.
        const auto output = run.detector->process (frame, run.state, run.elapsedSamples / run.sampleRate, run.elapsedSamples);
        EXPECT_FALSE (output.beatDetected);
        EXPECT_FALSE (output.beatMeasured);
        EXPECT_EQ (output.beatTimestampKind, TempoTimestampSource::None);
        EXPECT_FLOAT_EQ (output.periodicityBpm, bpm);
        EXPECT_FLOAT_EQ (run.detector->getReportedTempoBpm(), bpm);
    }
}

//==============================================================================
TEST (HeuristicTempoDetectorAudio, ClickTrackAt120Bpm)
{
    DetectorRun run;
    const auto clicks = signals::makeClickTrack (run.sampleRate, 120.0, 12.0);
    // The right channel has half the level, so the test also covers a stereo signal whose sides
    // differ in loudness while their clicks coincide.
    auto quieter = clicks.samples;

    for (auto& x : quieter)
        x *= 0.5f;

    const auto outputs = run.feedStereo (clicks.samples, quieter);

    // Settles near 120 BPM within two seconds; the confidence never falls.
    float previousConfidence = 0.0f;
    double firstTempoSeconds = -1.0;

    for (const auto& block : outputs)
    {
        // Catches the first block with a tempo; -1 means none yet, and if none comes the lower
        // limit below fails.
        if (block.output.periodicityBpm > 0.0f && firstTempoSeconds < 0.0)
            firstTempoSeconds = block.startSeconds;

        EXPECT_GE (block.output.periodicityConfidence, previousConfidence) << "at " << block.startSeconds;
        previousConfidence = block.output.periodicityConfidence;
    }

    // The 96 onset values an estimate needs span 96 times 11.61 ms, about 1.11 s, so a tempo
    // within the first second would rest on too little history.
    EXPECT_GT (firstTempoSeconds, 1.0);
    EXPECT_LT (firstTempoSeconds, 2.0);

    const auto& last = outputs.back().output;
    EXPECT_NEAR (last.periodicityBpm, 120.0f, 1.5f);
    EXPECT_GT (last.periodicityConfidence, 0.9f);
    ASSERT_GT (last.candidateCount, 0);
    EXPECT_NEAR (last.candidates[0].bpm, 120.0f, 3.0f);

    // Every measured beat is on a click, and (after warm-up) nearly every click gets one.
    const auto beats = measuredBeats (outputs);

    // Checks that no beat lies away from a click. The count below goes the other way, from each
    // click to the beats, as a detector that reports very few beats would pass this check easily.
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

        // Clicks before 2 s are left out because the tempo is still settling; of the others one
        // may be missed.
        ++expected;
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
    // Stops the test before the iterator is used: without a single tempo it would point past the
    // last block.
    ASSERT_NE (first, outputs.end());
    EXPECT_NEAR (first->output.periodicityBpm, 120.0f, 1.5f);
    EXPECT_GT (outputs.back().output.periodicityConfidence, 0.9f);
    EXPECT_NEAR (outputs.back().output.periodicityBpm, 120.0f, 1.5f);
}

TEST (HeuristicTempoDetectorAudio, DrumPatternWithNoise)
{
    for (double bpm : { 96.0, 128.0 })
    {
        // Blocks of 480 samples do not match the hop of 557 at 48000 Hz, so a hop ends at changing
        // places within a block, and some blocks complete none.
        DetectorRun run (48000.0, 480);
        const auto drums = signals::makeDrumPattern (run.sampleRate, bpm, 12.0, 0.02f);
        const auto outputs = run.feed (drums.samples);

        // Two per cent is about 1.9 BPM at 96 and 2.6 BPM at 128.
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

    for (auto i = burstStart; i < burstEnd; ++i)
    {
        // The left channel carries NaN and the right infinities of alternating sign, so mixing the
        // channels or adding neighbouring samples gives no finite value either. One of them in a
        // filter's memory or an envelope would stay there and spoil what follows.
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

    // Looks into the history as well as the outputs: a bad onset value could stay hidden there and
    // upset later correlations until it is overwritten.
    for (int i = 0; i < detector.getOdfFill(); ++i)
        ASSERT_TRUE (std::isfinite (detector.getOdfOldestToNewest (i))) << "onset value " << i;

    EXPECT_NEAR (outputs.back().output.periodicityBpm, 120.0f, 1.5f);
    EXPECT_GT (outputs.back().output.periodicityConfidence, 0.5f);

    // After the burst every click is measured again.
    std::vector<double> beatTimes;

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
    // Together with the count above this rules out extra beats too: as many beats as clicks, and a
    // beat near each click.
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

    const auto drums = signals::makeDrumPattern (44100.0, 110.0, 6.0, 0.02f);
    DetectorRun reference;
    const auto expected = reference.feed (drums.samples);

    // The octaves are held to 1 or 2 and the weight to between 0 and 0.5, so 0 and 0.7 are stored
    // as 1 and 0.5, and 3 and -1 as 2 and 0. The last case stores its values although the setting
    // is switched off.
    for (auto c : { Case { true, 2, 0.5f, 2, 0.5f }, Case { true, 0, 0.7f, 1, 0.5f }, Case { true, 3, -1.0f, 2, 0.0f }, Case { false, 1, 0.25f, 1, 0.25f } })
    {
        DetectorRun run;
        run.detector->setSpectralLiftSettings (c.enabled, c.octaves, c.weight);
        EXPECT_EQ (run.detector->isSpectralLiftEnabled(), c.enabled);
        EXPECT_EQ (run.detector->getSpectralLiftOctaves(), c.storedOctaves);
        EXPECT_FLOAT_EQ (run.detector->getSpectralLiftWeight(), c.storedWeight);

        const auto outputs = run.feed (drums.samples);
        ASSERT_EQ (outputs.size(), expected.size());

        for (size_t i = 0; i < outputs.size(); ++i)
        {
            // Compared exactly, not within a tolerance: the settings are stored but must not touch
            // the calculation, and the same input through the same steps gives the same bits.
            const auto& a = outputs[i].output;
            const auto& b = expected[i].output;
            ASSERT_EQ (a.beatDetected, b.beatDetected) << "block " << i;
            ASSERT_EQ (a.beatMeasured, b.beatMeasured) << "block " << i;
            ASSERT_EQ (a.beatSamplePosition, b.beatSamplePosition) << "block " << i;
            ASSERT_EQ (a.periodicityBpm, b.periodicityBpm) << "block " << i;
            ASSERT_EQ (a.periodicityConfidence, b.periodicityConfidence) << "block " << i;
            ASSERT_EQ (a.candidateCount, b.candidateCount) << "block " << i;
        }

        // The onset histories are compared too, so a difference that was too small to move a beat
        // or the tempo would still show.
        for (int i = 0; i < reference.detector->getOdfFill(); ++i)
            ASSERT_EQ (run.detector->getOdfOldestToNewest (i), reference.detector->getOdfOldestToNewest (i));
    }
}

TEST (HeuristicTempoDetectorAudio, ResetForgetsEverything)
{
    DetectorRun run;
    run.feed (signals::makeClickTrack (run.sampleRate, 120.0, 4.0).samples);
    auto& detector = *run.detector;
    ASSERT_GT (detector.getReportedTempoBpm(), 0.0f);

    // The track before this filled the history, the median, the candidates and the grid, so the
    // checks below cannot pass merely because the detector was new.
    detector.reset();
    EXPECT_EQ (detector.getReportedTempoBpm(), 0.0f);
    EXPECT_EQ (detector.getReportedTempoConfidence(), 0.0f);
    EXPECT_EQ (detector.getTempoCandidateCount(), 0);
    EXPECT_EQ (detector.getOdfFill(), 0);
    EXPECT_EQ (detector.getTempoReading().getTempoMedianBpm(), 0.0f);
    EXPECT_EQ (detector.getBeatTracker().getNextExpectedBeatSeconds(), -1.0);
    EXPECT_EQ (detector.getBeatTracker().getLastAcceptedBeatSeconds(), -1.0);
    // The sample ring has to count as empty as well: a frame taken right after the reset would
    // still contain audio from before it.
    EXPECT_FALSE (detector.getOnsetFunction().processAnalysisFrame());
}
