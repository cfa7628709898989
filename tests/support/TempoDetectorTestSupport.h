/*
 * Runs a HeuristicTempoDetector over whole signals and also probes its parts on their own.
 * DetectorRun cuts audio into blocks and collects a BlockOutput for each; measuredBeats filters
 * these, and distanceToNearest compares a time with known beats. The other path skips audio:
 * makePulses lays out an onset history, makeHistory puts it into a ring, and scoreOf, refineOf and
 * meanOf read that ring.
 */
#pragma once

// Helpers for the tempo detector's tests: feeding a detector block by block,
// onset histories laid out in a ring, filter measurements.

#include "analysis/tempo/HeuristicTempoDetector.h"

#include "RhythmSignals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tonlark::tempotest
{
using tonlark::AnalysisState;
using tonlark::AudioFrame;
using tonlark::HeuristicTempoDetector;
using tonlark::TempoDetectorOutput;
using tonlark::TempoOnsetFunction;
using tonlark::TempoTimestampSource;
namespace signals = tonlark::testsignals;
} // namespace tonlark::tempotest

namespace tonlark::tempotest
{
constexpr double defaultRate = 44100.0;
// 512 samples at 44.1 kHz are about 11.6 ms. Lags from bpmToLag hold only for this hop and rate.
constexpr double defaultHopSeconds = 512.0 / defaultRate;

struct BlockOutput
{
    double startSeconds = 0.0;
    TempoDetectorOutput output;

    // Pass the rate of the run that made the output, as the position is counted in samples.
    double getBeatSeconds (double sampleRate) const { return output.beatSamplePosition / sampleRate; }
};

// Feeds audio to a detector block by block on a running analysis clock, the
// way the engine does.
class DetectorRun
{
public:
    explicit DetectorRun (double rate = defaultRate, int blockSizeToUse = 512, int channels = 2)
        : sampleRate (rate)
        , blockSize (blockSizeToUse)
        , numChannels (channels)
    {
        // The detector member has its own initializer, so it already exists when this body runs.
        detector->prepare (sampleRate, blockSize, numChannels);
    }

    std::vector<BlockOutput> feed (const std::vector<float>& mono)
    {
        return feedStereo (mono, mono);
    }

    // Detector, state and clock carry over between calls, so a second call continues the same
    // stream. With 512-sample blocks, 1000 samples give blocks of 512 and 488, and the next call
    // starts at sample 1000. Input ends with the shorter channel, and the block size must be above
    // zero for the loop to advance.
    std::vector<BlockOutput> feedStereo (const std::vector<float>& left, const std::vector<float>& right)
    {
        std::vector<BlockOutput> outputs;
        const auto total = static_cast<int> (std::min (left.size(), right.size()));

        for (int start = 0; start < total; start += blockSize)
        {
            AudioFrame frame;
            frame.sampleRate = sampleRate;
            frame.numChannels = numChannels;
            frame.numSamples = std::min (blockSize, total - start);
            const float* channelData[2] = { left.data() + start, right.data() + start };

            // Even channels get the left signal and odd ones the right, so a one-channel run hears
            // only the left.
            for (int ch = 0; ch < numChannels; ++ch)
                frame.channels[ch] = { channelData[ch % 2], frame.numSamples };

            // Taken before the clock advances, so it is the time of the block's first sample.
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

    double sampleRate;
    int blockSize;
    int numChannels;
    double elapsedSamples = 0.0;
    AnalysisState state;
    std::unique_ptr<HeuristicTempoDetector> detector = std::make_unique<HeuristicTempoDetector>();
};

inline std::vector<BlockOutput> measuredBeats (const std::vector<BlockOutput>& outputs)
{
    std::vector<BlockOutput> beats;

    // Both conditions must hold: a beat flagged as measured but timed from another source is
    // dropped.
    for (const auto& block : outputs)
        if (block.output.beatMeasured && block.output.beatTimestampKind == TempoTimestampSource::MeasuredSample)
            beats.push_back (block);

    return beats;
}

inline double distanceToNearest (double t, const std::vector<double>& times)
{
    // With no times to compare, this huge value is returned, so a check against a tolerance fails
    // instead of passing.
    auto best = std::numeric_limits<double>::max();

    for (auto x : times)
        best = std::min (best, std::abs (t - x));

    return best;
}

// Steady-state gain of a biquad for a sine of the given frequency.
inline float measureGain (TempoOnsetFunction::Biquad filter, double frequency, double sampleRate)
{
    // The first half second lets the filter's start-up transient die away; only the second half is
    // measured, 22050 samples each at 44.1 kHz.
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

    // The root turns the energy ratio into an amplitude gain. A frequency of 0 would leave no
    // input energy to divide by.
    return static_cast<float> (std::sqrt (outEnergy / inEnergy));
}

inline std::vector<float> impulseResponse (HeuristicTempoDetector& detector, int length)
{
    std::vector<float> response;

    for (int i = 0; i < length; ++i)
        response.push_back (detector.getOnsetFunction().processTempoAnalysisFilters (i == 0 ? 1.0f : 0.0f));

    return response;
}

// The filters are copies, so the caller's keep their state, and the response starts from whatever
// state the copies bring along.
inline std::vector<float> impulseResponse (TempoOnsetFunction::Biquad first, TempoOnsetFunction::Biquad second, int length)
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
    // In a full ring this is the slot of the oldest value.
    int writeIndex = 0;
};

inline HistoryRing makeHistory (const std::vector<float>& oldestFirst, int rotation = 0)
{
    HistoryRing ring;
    const auto n = static_cast<int> (oldestFirst.size());
    ring.fill = std::min (n, HeuristicTempoDetector::odfHistorySize);

    // A history that does not fill the ring starts at slot 0, and `rotation` is ignored.
    if (ring.fill < HeuristicTempoDetector::odfHistorySize)
    {
        std::copy (oldestFirst.begin(), oldestFirst.begin() + ring.fill, ring.values.begin());
        ring.writeIndex = ring.fill;
        return ring;
    }

    ring.writeIndex = rotation % HeuristicTempoDetector::odfHistorySize;

    // With a rotation of 3 the oldest value lands in slot 3 and the newest in slot 2. Input longer
    // than the ring loses its tail.
    for (int i = 0; i < HeuristicTempoDetector::odfHistorySize; ++i)
        ring.values[static_cast<size_t> ((ring.writeIndex + i) % HeuristicTempoDetector::odfHistorySize)] = oldestFirst[static_cast<size_t> (i)];

    return ring;
}

inline std::vector<float> makePulses (double periodFrames, int count = HeuristicTempoDetector::odfHistorySize, double phase = 3.0)
{
    std::vector<float> values (static_cast<size_t> (count), 0.0f);

    // Rounding the running position, not the period, keeps the pulses from drifting: a period of
    // 10.4 gives frames 3, 13, 24, 34. Stopping at `count - 0.5` keeps the rounded index inside
    // the vector. The period must be above zero.
    for (auto position = phase; position < count - 0.5; position += periodFrames)
        values[static_cast<size_t> (std::lround (position))] = 1.0f;

    return values;
}

// The lag is fractional, about 43.07 hops at 120 BPM, so round it before passing it to scoreOf or
// refineOf.
inline double bpmToLag (double bpm) { return 60.0 / (bpm * defaultHopSeconds); }

inline float scoreOf (HeuristicTempoDetector& detector, const HistoryRing& ring, int lag)
{
    auto& estimator = detector.getPeriodicityEstimator();
    // Loaded on every call, so the score belongs to this ring and not to one from an earlier call.
    estimator.loadHistory (ring.values, ring.fill, ring.writeIndex);
    return estimator.getAutocorrelationScore (lag);
}

inline double refineOf (HeuristicTempoDetector& detector, const HistoryRing& ring, int lag)
{
    auto& estimator = detector.getPeriodicityEstimator();
    estimator.loadHistory (ring.values, ring.fill, ring.writeIndex);
    return estimator.refineLag (lag);
}

inline float meanOf (const HistoryRing& ring)
{
    double sum = 0.0;

    for (int i = 0; i < ring.fill; ++i)
        sum += TempoOnsetFunction::getHistoryOldestToNewest (ring.values, ring.fill, ring.writeIndex, i);

    // The ring must hold at least one value, or this is 0 / 0.
    return static_cast<float> (sum / ring.fill);
}

} // namespace tonlark::tempotest
