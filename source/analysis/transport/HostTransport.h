#pragma once

#include "analysis/core/AnalysisState.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tonlark
{

struct SmpteTime
{
    bool valid = false;
    bool negative = false;
    int32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};

// Condenses the host's play head into play state, tempo, time signature and
// an SMPTE time code, once per block.
class HostTransport
{
public:
    void reset() noexcept { lastResult = {}; }

    HostTransportResult read (juce::AudioPlayHead* playHead, double sampleRate, uint64_t blockIndex);

    const HostTransportResult& getLastResult() const noexcept { return lastResult; }

    // The time code of a position at `seconds` (edit origin already added).
    // Drop-frame counting is generalised to every base rate: round(base / 15)
    // frame numbers are skipped at each minute that is not a multiple of ten,
    // and the drop-frame code wraps after 24 hours. Non-drop hours keep counting.
    static SmpteTime computeSmpte (double seconds, int baseRate, bool dropFrame, bool pullDown) noexcept;

private:
    HostTransportResult lastResult;
};

} // namespace tonlark
