/*
 * Turns the detector's running count of accepted beats into a scrolling row of bars, by comparing
 * it with the count of the previous snapshot.
 */
#include "plugin/editor/tempo/readout/TempoBeatMeter.h"

#include <algorithm>

void TempoBeatMeter::update (const tonlark::AudioTempoDetectResult& audio) noexcept
{
    for (auto& level : levels)
        level = std::max (level - decayPerRefresh, 0.0f);

    const auto newBeats = audio.acceptedBeatCount - lastBeatCounter;

    if (newBeats > 0)
    {
        // Weak beats still show: a bar never starts lower than 0.18.
        const auto height = std::clamp (audio.lastBeatStrength, 0.18f, 1.0f);
        // Limited to the row's length, so a jump of 25 beats replaces the 18 bars instead of
        // rotating past the end.
        const auto shift = std::min (newBeats, numBars);
        std::rotate (levels.begin(), levels.begin() + shift, levels.end());
        std::fill (levels.end() - shift, levels.end(), height);
    }

    lastBeatCounter = audio.acceptedBeatCount;
}

void TempoBeatMeter::reset() noexcept
{
    levels.fill (0.0f);
    lastBeatCounter = 0;
}
