#pragma once

// What the tuner shows, block by block, for a stretch of mono audio: the
// displayed-pitch detector run as the tuner card runs it, its pitch worker
// driven in the test's own thread.

#include "analysis/pitch/PitchDetector.h"
#include "PitchTestSignals.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tonlark::testing
{

struct ShownReading
{
    double seconds; // at the end of the block, from `startSeconds` into the audio
    bool hasPitch;
    double frequencyHz;
    int midiNote;
};

inline std::vector<ShownReading> readShownPitch (const std::vector<float>& audio, double sampleRate, int blockSize,
                                                 double startSeconds)
{
    auto detector = std::make_unique<PitchDetector>();
    detector->setPitchWorkerMode (PitchWorkerMode::manual);
    detector->prepare (sampleRate, blockSize, 1);

    AnalysisState state;
    uint64_t blockIndex = 0;
    std::vector<ShownReading> readings;

    for (size_t start = 0; start + static_cast<size_t> (blockSize) <= audio.size(); start += static_cast<size_t> (blockSize))
    {
        detector->analyze (makeMonoFrame (audio.data() + start, blockSize, sampleRate, ++blockIndex), state);
        const auto& shown = state.getPitchResult();
        readings.push_back ({ static_cast<double> (start + static_cast<size_t> (blockSize)) / sampleRate - startSeconds, shown.hasPitch,
                              static_cast<double> (shown.frequencyHz), shown.midiNote });
    }

    return readings;
}

} // namespace tonlark::testing
