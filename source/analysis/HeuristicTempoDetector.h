#pragma once

#include "analysis/AnalysisState.h"

namespace tonlark
{

// What the engine needs from a tempo detector.
class ITempoDetector
{
public:
    virtual ~ITempoDetector() = default;

    virtual TempoDetectorType getType() const noexcept = 0;
    virtual void prepare (double sampleRate, int samplesPerBlock, int numChannels) = 0;
    virtual void reset() = 0;
    virtual void setTempoAnalysisFilterSettings (bool lowCutEnabled, float lowCutHz,
                                                 bool highCutEnabled, float highCutHz) = 0;
    virtual void setSpectralLiftSettings (bool enabled, int octaves, float weight) = 0;
    virtual TempoDetectorOutput process (const AudioFrame& frame, AnalysisState& state,
                                         double blockStartSeconds, double blockStartSamples) = 0;
};

// Spectral-flux onsets, autocorrelation tempo and sample-accurate beat pulses.
class HeuristicTempoDetector final : public ITempoDetector
{
public:
    TempoDetectorType getType() const noexcept override { return TempoDetectorType::Heuristic; }
    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void reset() override;
    void setTempoAnalysisFilterSettings (bool lowCutEnabled, float lowCutHz,
                                         bool highCutEnabled, float highCutHz) override;
    void setSpectralLiftSettings (bool enabled, int octaves, float weight) override;
    TempoDetectorOutput process (const AudioFrame& frame, AnalysisState& state,
                                 double blockStartSeconds, double blockStartSamples) override;
};

} // namespace tonlark
