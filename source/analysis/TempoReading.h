#pragma once

#include <array>

namespace tonlark
{

// The tempo the detector reports, steadied over its recent estimates.
//
// Each valid estimate's beat interval goes into a ring of nine; the reading is
// the median of those. A small change is followed at once; a jump (more than
// 12 %) is believed at once only from a confident estimate, else after it has
// been seen four times in a row, and each refused jump costs a little
// confidence.
class TempoReading
{
public:
    static constexpr int intervalRingSize = 9;

    struct Update
    {
        bool taken = false; // the reading follows the estimate
        bool newTempo = false; // a first tempo or a jump: the beat grid starts over
    };

    Update update (double beatIntervalSeconds, float estimateConfidence) noexcept;
    void reset() noexcept;

    float getBpm() const noexcept { return bpm; }
    float getConfidence() const noexcept { return confidence; }

    void pushTempoCandidateInterval (double seconds) noexcept;
    float getTempoMedianBpm() const noexcept;

private:
    std::array<double, intervalRingSize> intervalRing {};
    int intervalWriteIndex = 0;
    int intervalFill = 0;

    float bpm = 0.0f;
    float confidence = 0.0f;
    float pendingBpm = 0.0f;
    int pendingCount = 0;
};

} // namespace tonlark
