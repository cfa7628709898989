/*
 * Thins out the window analyses it is told of and passes the rest to the segmenter as estimates
 * with times in seconds. Whether a window is taken depends only on its distance from the last one
 * taken, so windows must arrive in file order.
 */
#include "WindowEstimateRecorder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonlark::analyze
{

namespace
{
    // The mean square of a window in dB (-200 for silence).
    double getLevelDb (const float* window, int numSamples)
    {
        auto sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += static_cast<double> (window[i]) * window[i];

        return 10.0 * std::log10 (std::max (1.0e-20, sum / std::max (1, numSamples)));
    }
} // namespace

// With a steady hop of 1024 and a young one of 512, for instance, the spacing is 513: a window 512
// later is dropped and one 1024 later is taken. Halving the lowest integer lets the first window
// pass without overflowing the subtraction.
WindowEstimateRecorder::WindowEstimateRecorder (PitchSegmenter& segmenterToFeed, double rate, int windowSize, int steadyHopSize)
    : segmenter (segmenterToFeed)
    , partialsMeter (windowSize)
    , sampleRate (rate)
    , minSpacing (std::max (1, steadyHopSize - PitchEngine::defaultYoungNoteHopSize + 1))
    , lastRecordedEnd (std::numeric_limits<int64_t>::min() / 2)
{
}

void WindowEstimateRecorder::windowAnalysed (const PitchWindowReading& reading, const float* window, int numSamples, int64_t endSample)
{
    if (endSample - lastRecordedEnd < minSpacing || window == nullptr || numSamples <= 0)
        return;

    lastRecordedEnd = endSample;

    PitchSegmenter::WindowEstimate estimate;
    estimate.endSeconds = static_cast<double> (endSample) / sampleRate;
    estimate.startSeconds = estimate.endSeconds - numSamples / sampleRate;
    estimate.hasPitch = reading.hasPitch;
    estimate.frequencyHz = reading.frequencyHz;
    estimate.periodicity = reading.confidence;
    estimate.levelDb = getLevelDb (window, numSamples);

    // The meter is built for one window size, so others are left unmeasured; a negative result
    // leaves upperPartials unset.
    if (reading.hasPitch && numSamples == partialsMeter.getWindowSize())
        if (const auto partials = partialsMeter.measure (window, reading.frequencyHz, sampleRate); partials >= 0.0)
            estimate.upperPartials = partials;

    segmenter.addEstimate (estimate);
}

} // namespace tonlark::analyze
