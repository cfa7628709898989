#pragma once

#include "analysis/core/AnalysisState.h"
#include "analysis/tempo/PreferredTempoRange.h"

#include <juce_core/juce_core.h>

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

    // The band the player wants the tempo read in: of the readings the rhythm
    // supports, the one between minBpm and maxBpm. Both 0 means no preference
    // (the detector's own choice of level). The engine calls this at the start
    // of every block, on the audio thread, with either 0, 0 or a band with
    // PreferredTempoRange::lowestBpm <= minBpm < maxBpm <= highestBpm; an
    // override must be cheap when the band has not changed and must not
    // allocate. A detector without a choice of level ignores it.
    virtual void setPreferredTempoRange (double minBpm, double maxBpm) { juce::ignoreUnused (minBpm, maxBpm); }
};

} // namespace tonlark
