// The onset function: input conditioning and spectral flux.
#include "TempoDetectorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

using namespace tonlark::tempotest;
using tonlark::TempoBeatTracker;
using tonlark::TempoCandidate;
using tonlark::TempoPeriodicityEstimator;
using tonlark::TempoReading;

// Checks the path from raw samples to the onset history, stage by stage. The filter tests compare
// gains, coefficients or impulse responses with known or separately built filters, and refresh the
// detector's coefficients after each settings change before any sample is filtered. The onset
// tests then push samples into the ring, take frames from it and read back the flux, the spectrum
// or the stored history. The last test feeds a whole signal through a detector run instead of
// calling the stages one by one.
TEST (TempoOnsetFunctionFilters, ButterworthResponses)
{
    struct Case
    {
        bool highPass;
        float cutoff;
        double frequency;
        // The bounds bracket a second-order response: 1/sqrt(2) = 0.707 at the cut-off, about 0.01
        // a decade away, and about 1/16 = 0.0625 two octaves away.
        float minGain, maxGain;
    };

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

TEST (TempoOnsetFunctionFilters, UnusableCutoffOrRateBypasses)
{
    // Each pair spoils one argument, by zero or a negative value, and keeps the other usable, so
    // the cut-off and the rate are each shown to trigger the bypass alone.
    for (auto [cutoff, rate] : { std::pair { 0.0f, 44100.0 }, std::pair { -5.0f, 44100.0 }, std::pair { 100.0f, 0.0 }, std::pair { 100.0f, -1.0 } })
    {
        TempoOnsetFunction::Biquad high, low;
        high.setHighPass (cutoff, rate);
        low.setLowPass (cutoff, rate);

        for (const auto& f : { high, low })
        {
            // With b0 at 1 and the rest at 0 the output equals the input, so a bypassed filter is
            // an exact pass-through and not merely a flat one.
            EXPECT_EQ (f.b0, 1.0f);
            EXPECT_EQ (f.b1, 0.0f);
            EXPECT_EQ (f.b2, 0.0f);
            EXPECT_EQ (f.a1, 0.0f);
            EXPECT_EQ (f.a2, 0.0f);
        }
    }
}

TEST (TempoOnsetFunctionFilters, CutoffsAreClampedToTheirRanges)
{
    struct Case
    {
        float requestedLow, requestedHigh, appliedLow, appliedHigh;
    };

    // The first two cases land on opposite ends of both ranges, 20 to 200 Hz for the low cut and
    // 2000 to 20000 Hz for the high cut; the third lies inside both and must come back untouched.
    for (auto c : { Case { 10.0f, 1000.0f, 20.0f, 2000.0f }, Case { 500.0f, 30000.0f, 200.0f, 20000.0f }, Case { 80.0f, 5000.0f, 80.0f, 5000.0f } })
    {
        HeuristicTempoDetector detector;
        detector.setTempoAnalysisFilterSettings (true, c.requestedLow, true, c.requestedHigh);
        EXPECT_FLOAT_EQ (detector.getLowCutHz(), c.appliedLow);
        EXPECT_FLOAT_EQ (detector.getHighCutHz(), c.appliedHigh);

        // The getters above only show the stored settings; this brings the coefficients in line
        // with them, so the impulse response tests what is really applied. The references use
        // 44100 Hz, so the match also relies on a new detector running at that rate.
        detector.getOnsetFunction().updateTempoAnalysisFilterCoefficients();
        TempoOnsetFunction::Biquad high, low;
        high.setHighPass (c.appliedLow, 44100.0);
        low.setLowPass (c.appliedHigh, 44100.0);
        EXPECT_EQ (impulseResponse (detector, 256), impulseResponse (high, low, 256)) << "requested " << c.requestedLow << " / " << c.requestedHigh;
    }
}

TEST (TempoOnsetFunctionFilters, LowPassStaysWellBelowNyquist)
{
    // The low-pass cut-off is held at 0.23 of the sample rate.
    TempoOnsetFunction::Biquad atLimit, requested;
    // 0.46 of the 22050 Hz Nyquist frequency is 10143 Hz, the same as 0.23 of 44100. The 20000 Hz
    // request is still below Nyquist, so only the tighter limit can make the two responses equal.
    atLimit.setLowPass (0.46f * 44100.0f / 2.0f, 44100.0);
    requested.setLowPass (20000.0f, 44100.0);
    EXPECT_EQ (impulseResponse (requested, {}, 64), impulseResponse (atLimit, {}, 64));
}

TEST (TempoOnsetFunctionFilters, DisabledFiltersPassTheSignalUnchanged)
{
    HeuristicTempoDetector detector;
    signals::NoiseSource noise (3);
    std::vector<float> input (2000);

    for (auto& x : input)
        x = noise.next();

    // Every call runs through the same detector, so whatever filter memory one pass leaves behind
    // is there when the next begins.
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
    // An exact match straight after a filtering pass shows that no remembered samples leak into
    // the disabled path.
    EXPECT_EQ (filterAll(), input);
}

//==============================================================================
TEST (TempoOnsetFunctionOnsets, NoFrameUntilTheRingIsFull)
{
    HeuristicTempoDetector detector;

    for (int i = 0; i < HeuristicTempoDetector::sampleRingSize - 1; ++i)
        detector.getOnsetFunction().pushMonoSample (0.1f);

    // One sample short, the frame must be refused and must also leave the history empty; the next
    // sample completes the ring.
    EXPECT_FALSE (detector.getOnsetFunction().processAnalysisFrame());
    EXPECT_EQ (detector.getOdfFill(), 0);

    detector.getOnsetFunction().pushMonoSample (0.1f);
    EXPECT_TRUE (detector.getOnsetFunction().processAnalysisFrame());
    EXPECT_EQ (detector.getOdfFill(), 1);
}

TEST (TempoOnsetFunctionOnsets, OdfHistoryReadsOldestFirst)
{
    HeuristicTempoDetector detector;

    for (int i = 0; i < 600; ++i)
        detector.getOnsetFunction().pushOdfValue (static_cast<float> (i));

    EXPECT_EQ (detector.getOdfFill(), HeuristicTempoDetector::odfHistorySize);
    // 600 values into 512 slots overwrite the first 88, so the oldest left is 600 - 512 = 88 and
    // the newest, at index 511, is 599. Indices outside the history read as zero.
    EXPECT_EQ (detector.getOdfOldestToNewest (0), 88.0f);
    EXPECT_EQ (detector.getOdfOldestToNewest (511), 599.0f);
    EXPECT_EQ (detector.getOdfOldestToNewest (512), 0.0f);
    EXPECT_EQ (detector.getOdfOldestToNewest (-1), 0.0f);

    detector.reset();
    detector.getOnsetFunction().pushOdfValue (5.0f);
    EXPECT_EQ (detector.getOdfOldestToNewest (0), 5.0f);
    // The slots were all written before the reset, so a zero here shows that old values do not
    // reappear behind the new one.
    EXPECT_EQ (detector.getOdfOldestToNewest (1), 0.0f);
}

TEST (TempoOnsetFunctionOnsets, SpectrumIsTheWindowedMagnitudeSpectrum)
{
    // Against a plain 2048-point transform of the Hann-windowed ring, oldest
    // sample first, for a ring that has wrapped.
    HeuristicTempoDetector detector;
    signals::NoiseSource noise (9);
    std::vector<float> pushed;

    for (int i = 0; i < 3000; ++i)
    {
        pushed.push_back (0.5f * noise.next() + 0.3f * static_cast<float> (std::sin (0.05 * i)));
        detector.getOnsetFunction().pushMonoSample (pushed.back());
    }

    // Called for the magnitudes it leaves in the detector; the flux it returns is not needed.
    detector.getOnsetFunction().computePositiveSpectralFlux();

    // The JUCE transform works in place and needs a buffer of twice the transform size, though
    // only the first half holds input.
    std::vector<float> reference (2 * HeuristicTempoDetector::sampleRingSize, 0.0f);

    for (int i = 0; i < HeuristicTempoDetector::sampleRingSize; ++i)
        reference[static_cast<size_t> (i)] = pushed[pushed.size() - HeuristicTempoDetector::sampleRingSize + static_cast<size_t> (i)]
                                             * TempoOnsetFunction::getHannWindowValue (i);

    juce::dsp::FFT (TempoOnsetFunction::fftOrder).performFrequencyOnlyForwardTransform (reference.data(), true);
    const auto peak = *std::max_element (reference.begin(), reference.begin() + 1025);

    // The tolerance follows the largest bin because single-precision rounding error scales with
    // the strongest content, not with each bin's own size.
    for (int k = 0; k <= HeuristicTempoDetector::spectrumBins; ++k)
        ASSERT_NEAR (detector.getSpectrumMagnitude (k), reference[static_cast<size_t> (k)], 1.0e-5f * peak) << "bin " << k;
}

TEST (TempoOnsetFunctionOnsets, SteadyToneGivesFluxOnlyAtItsOnset)
{
    HeuristicTempoDetector detector;
    constexpr int hop = 512;
    constexpr int onsetSample = 4 * hop + 100;
    std::vector<float> flux;

    for (int i = 0; i < 40 * hop; ++i)
    {
        const auto tone = i >= onsetSample ? 0.3f * static_cast<float> (std::sin (signals::rhythmTwoPi * 440.0 * i / 44100.0)) : 0.0f;
        detector.getOnsetFunction().pushMonoSample (tone);

        // Asking for the flux directly gives a value at every hop, even before the ring is full,
        // so frame f ends at sample (f + 1) * 512 - 1. The onset at 2148 therefore falls in frame
        // 4, which covers 2048 to 2559.
        if ((i + 1) % hop == 0)
            flux.push_back (detector.getOnsetFunction().computePositiveSpectralFlux());
    }

    // Frames 4 to 8 see the tone enter the window; from frame 9 on the window
    // holds nothing but the tone.
    const auto onsetPeak = *std::max_element (flux.begin() + 4, flux.begin() + 9);
    EXPECT_GT (onsetPeak, 0.001f);

    for (int frame = 0; frame < 4; ++frame)
        EXPECT_EQ (flux[static_cast<size_t> (frame)], 0.0f) << "frame " << frame;

    // Frame 8 is the first window with only tone in it, but its flux is still a rise over frame 7,
    // which holds 100 silent samples. From frame 9 both spectra are pure tone, and only small
    // changes with the tone's phase remain.
    for (size_t frame = 9; frame < flux.size(); ++frame)
        EXPECT_LT (flux[frame], 0.01f * onsetPeak) << "frame " << frame;
}

TEST (TempoOnsetFunctionOnsets, OdfOfASteadyToneReturnsToZero)
{
    DetectorRun run;
    auto audio = run.silence (2.0);

    for (size_t i = audio.size() / 4; i < audio.size(); ++i)
        audio[i] = 0.3f * static_cast<float> (std::sin (signals::rhythmTwoPi * 440.0 * static_cast<double> (i) / run.sampleRate));

    run.feed (audio);
    const auto& detector = *run.detector;
    const auto fill = detector.getOdfFill();
    // Stops the test early, since the last loop starts at fill - 100 and needs frames before it
    // for the onset to fall in.
    ASSERT_GT (fill, 150);

    float peak = 0.0f;

    for (int i = 0; i < fill; ++i)
        peak = std::max (peak, detector.getOdfOldestToNewest (i));

    // Without a clear peak, a history stuck at zero would pass the check of the tail.
    EXPECT_GT (peak, 0.5f);

    for (int i = fill - 100; i < fill; ++i)
        EXPECT_LT (detector.getOdfOldestToNewest (i), 0.02f) << "frame " << i;
}

//==============================================================================
