#pragma once

#include "analysis/AnalysisState.h"

namespace tonlark
{

// What the engine needs from a tempo detector.
class ITempoDetector
{
public:
    virtual ~ITempoDetector() = default;

    virtual void prepare (double sampleRate, int samplesPerBlock, int numChannels) = 0;
    virtual void reset() = 0;
    virtual TempoDetectorOutput process (const AudioFrame& frame, AnalysisState& state,
                                         double blockStartSeconds, double blockStartSamples) = 0;
    virtual TempoDetectorType getType() const noexcept = 0;
    virtual const char* getName() const noexcept = 0;

    virtual void setTempoAnalysisFilterSettings (bool lowCutEnabled, float lowCutHz,
                                                 bool highCutEnabled, float highCutHz) = 0;
    virtual void setSpectralLiftSettings (bool enabled, int octaves, float weight) = 0;

    // The tempo range the user expects (say 100 to 200 BPM for fast music):
    // of the metrical levels a rhythm offers, the detector reports the one
    // inside it. Callable from the audio thread.
    virtual void setPreferredTempoRange (double /*minBpm*/, double /*maxBpm*/) {}
};

} // namespace tonlark
