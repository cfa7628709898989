#pragma once

#include "analysis/core/AnalysisState.h"

namespace tonlark
{

// The interface the engine uses for the analyzers that run on every block.
class Analyzer
{
public:
    virtual ~Analyzer() = default;

    virtual const char* getName() const = 0;
    virtual void prepare (double sampleRate, int blockSize, int numChannels) = 0;
    virtual void reset() = 0;
    virtual void setAnalysisMode (AnalysisMode) {}
    virtual void analyze (const AudioFrame& frame, AnalysisState& state) = 0;
};

} // namespace tonlark
