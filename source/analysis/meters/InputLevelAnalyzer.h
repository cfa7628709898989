#pragma once

#include "analysis/core/Analyzer.h"

#include <atomic>

namespace tonlark
{

// Per-block RMS level over all analysed channels, and the stereo correlation
// of channels 0 and 1. No smoothing: ballistics are the display's business.
class InputLevelAnalyzer final : public Analyzer
{
public:
    const char* getName() const override { return "InputLevelAnalyzer"; }
    void prepare (double sampleRate, int blockSize, int numChannels) override;
    void reset() override {}
    void analyze (const AudioFrame& frame, AnalysisState& state) override;

    // Called from the message thread and from the audio thread.
    void setCorrelationEnabled (bool shouldBeEnabled) noexcept { correlationEnabled.store (shouldBeEnabled); }
    bool isCorrelationEnabled() const noexcept { return correlationEnabled.load(); }

    static InputLevelResult measure (const AudioFrame& frame, bool withCorrelation) noexcept;

private:
    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 0;
    int preparedNumChannels = 0;
    std::atomic<bool> correlationEnabled { true };
};

} // namespace tonlark
