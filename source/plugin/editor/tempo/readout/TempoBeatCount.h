#pragma once

#include "analysis/core/AnalysisState.h"

// "Beats Analyzed": the beats of the tempo on show since the detector began
// listening, counted on steadily. The detector's own figure switches between
// the beats it heard and the beats its periodicity tempo implies, as its
// result switches between the two (25, 111, 42 a second apart), and jumps
// when a new tempo rescales the whole listening time; the card counts on
// from where it stands instead, at the rate of the tempo it shows, and never
// below the beats actually heard. Window-free.
class TempoBeatCount
{
public:
    // Once per snapshot, at the given time (seconds).
    void update (const tonlark::AudioTempoDetectResult&, double nowSeconds) noexcept;
    void reset() noexcept;

    int getCount() const noexcept { return static_cast<int> (beats); }

    // A gap longer than this between two snapshots (a stalled window) adds
    // no more than this much time.
    static constexpr double maximumStepSeconds = 1.0;

private:
    double beats = 0.0;
    double lastSeconds = -1.0;
    int lastAccepted = 0;
    bool wasListening = false;
};
