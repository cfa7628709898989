/*
 * Holds one tempo result, which reset() returns to its defaults and getResult() hands to the
 * caller.
 */
#pragma once

#include "analysis/AnalysisState.h"

namespace tonlark
{

// Turns taps (seconds) or detector pulses (sample positions) into a tempo.
class TempoEngine
{
public:
    // Goes through reset(), so a new engine and a reset one start from the same result.
    TempoEngine() { reset(); }

    void reset() noexcept;
    void setPersistentHypothesisEnabled (bool shouldBeEnabled) noexcept { persistentHypothesisEnabled = shouldBeEnabled; }

    void registerTap (double timeSeconds, uint64_t blockIndex) noexcept;
    void registerSamplePulse (double samplePosition, double sampleRate, int hopSamples,
                              TempoTimestampSource source, uint64_t blockIndex) noexcept;
    void primeNextSamplePulse (double samplePosition, double sampleRate, int hopSamples,
                               TempoTimestampSource source, uint64_t blockIndex) noexcept;
    void update (double elapsedSeconds, uint64_t blockIndex) noexcept;

    // Returns a copy, so a later reset() leaves the caller's result as it was.
    TempoResult getResult() const noexcept { return result; }

private:
    bool persistentHypothesisEnabled = false;
    TempoResult result;
};

} // namespace tonlark
