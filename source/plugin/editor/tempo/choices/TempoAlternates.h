#pragma once

#include "analysis/core/AnalysisState.h"

#include <array>
#include <cstddef>

// Up to two alternate tempi the detector found besides its tempo (often half
// or double of it, or another strong periodicity), for the Alt button to
// cycle through without stopping the analysis. Entry 0 is the detector's own
// tempo. Window-free.
class TempoAlternates
{
public:
    static constexpr int maxEntries = 3;

    // Two tempi closer than this are one: 1.2 %, at least 0.75 BPM.
    static float getTolerance (float a, float b) noexcept;
    static bool isSameTempo (float a, float b) noexcept;

    // Once per refresh. Only while the card follows the audio and no lock
    // holds the display; otherwise the selection goes (the alternates stay).
    // A selected alternate survives snapshots that briefly report none.
    void collect (const tonlark::AudioTempoDetectResult&, bool followingAudio, bool locked) noexcept;

    // The Alt button: the tempo, the first alternate, the second, the tempo
    // again. Says whether there was anything to cycle.
    bool cycle (bool followingAudio) noexcept;

    void clearSelection() noexcept { index = 0; }
    void clear() noexcept;

    int getCount() const noexcept { return count; }
    int getIndex() const noexcept { return index; }
    float getEntry (int i) const noexcept { return i >= 0 && i < count ? entries[(std::size_t) i] : 0.0f; }

    // The selected alternate, 0 while the detector's own tempo is shown.
    float getSelectedBpm() const noexcept { return index > 0 && index < count ? entries[(std::size_t) index] : 0.0f; }

private:
    std::array<float, maxEntries> entries {};
    int count = 0;
    int index = 0;
};
