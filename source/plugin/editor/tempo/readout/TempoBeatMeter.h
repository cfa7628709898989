#pragma once

#include "analysis/core/AnalysisState.h"

#include <array>

// The beat-strength bars under the tempo: one bar per beat the detector
// accepted, as high as that beat was strong, newest on the right, every bar
// sinking a little on each refresh. Window-free.
class TempoBeatMeter
{
public:
    static constexpr int numBars = 18;
    static constexpr float decayPerRefresh = 0.045f;

    // Once per new snapshot: the bars sink, then every beat accepted since
    // the last snapshot adds a bar. All beats of one snapshot share one
    // height, since the snapshot carries only the last beat's strength. A
    // counter that went back (the detection restarted) adds nothing and is
    // taken as the new count.
    void update (const tonlark::AudioTempoDetectResult&) noexcept;
    void reset() noexcept;

    const std::array<float, numBars>& getLevels() const noexcept { return levels; }

private:
    std::array<float, numBars> levels {};
    int lastBeatCounter = 0;
};
