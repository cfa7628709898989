#pragma once

#include "analysis/InputLevelAnalyzer.h"

namespace tonlark
{

// Gates and holds the pitch worker's estimates into the pitch the tuner shows.
class PitchDetector final : public Analyzer
{
public:
    const char* getName() const override { return "PitchDetector"; }
    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void reset() override;
    void setAnalysisMode (AnalysisMode mode) override;
    void analyze (const AudioFrame& frame, AnalysisState& state) override;
};

} // namespace tonlark
