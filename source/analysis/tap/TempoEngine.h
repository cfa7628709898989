#pragma once

#include "analysis/core/AnalysisState.h"

namespace tonlark
{

// Turns taps (seconds) or detector pulses (sample positions) into a tempo.
//
// The last eight intervals between accepted events are kept in a ring; bounces,
// gaps and outliers are filtered out, and the result is rebuilt after every
// event. The pulse engine can also hold a persistent tempo hypothesis, which
// outlives single sequences, keeps the confidence from collapsing when a
// sequence restarts, and lets a tempo fade slowly through silence instead of
// timing out. Everything is stored inline: the engine never allocates.
class TempoEngine
{
public:
    TempoEngine() { reset(); }

    void reset() noexcept;
    void setPersistentHypothesisEnabled (bool shouldBeEnabled) noexcept { persistentHypothesisEnabled = shouldBeEnabled; }

    void registerTap (double timeSeconds, uint64_t blockIndex) noexcept;
    void registerSamplePulse (double samplePosition, double sampleRate, int hopSamples,
                              TempoTimestampSource source, uint64_t blockIndex) noexcept;
    void primeNextSamplePulse (double samplePosition, double sampleRate, int hopSamples,
                               TempoTimestampSource source, uint64_t blockIndex) noexcept;
    void update (double elapsedSeconds, uint64_t blockIndex) noexcept;

    TempoResult getResult() const noexcept { return result; }

private:
    static constexpr int ringSize = maxTempoIntervals;

    void clearIntervals() noexcept;
    void clearSequence() noexcept;
    void restartSequence() noexcept;
    void acceptEvent (double eventSeconds, uint64_t blockIndex) noexcept;
    void timeOut() noexcept;

    void rebuildResult (uint64_t blockIndex) noexcept;
    bool shouldIgnoreOutlier (double intervalSeconds) const noexcept;
    void appendInterval (double intervalSeconds, double intervalSamples) noexcept;
    double getMeanIntervalSeconds() const noexcept;
    double getMeanIntervalSamples() const noexcept;
    double getIntervalStandardDeviationSeconds (double meanSeconds) const noexcept;
    double getIntervalOldestToNewest (int index) const noexcept;
    double getSampleIntervalOldestToNewest (int index) const noexcept;
    int getRingSlot (int indexFromOldest) const noexcept;
    void updateHypothesisFromCurrentResult (double meanSeconds) noexcept;
    void decayHypothesisConfidence (double elapsedSeconds) noexcept;

    double intervalsSeconds[ringSize] {};
    double intervalsSamples[ringSize] {};
    TempoResult result {};
    double lastEventSeconds = 0.0;
    double lastPulseSample = 0.0;
    double pulseSampleRate = 0.0;
    double secondsSinceLastEvent = 0.0;
    double hypothesisIntervalSeconds = 0.0;
    float hypothesisConfidence = 0.0f;
    float stability = 0.0f;
    int intervalCount = 0;
    int writeIndex = 0;
    int tapCount = 0;
    bool sequenceRestartPending = true;
    bool persistentHypothesisEnabled = false;
    bool hypothesisValid = false;
    bool sampleMode = false;
};

} // namespace tonlark
