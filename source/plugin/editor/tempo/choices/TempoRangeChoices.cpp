/*
 * Builds the list of tempo bands on offer and maps between a stored band and its id. The list is
 * made afresh from the stored limits on each call, so a band outside the presets gets an entry of
 * its own and can still be found as selected.
 */
#include "plugin/editor/tempo/choices/TempoRangeChoices.h"

#include <array>

namespace TempoRangeChoices
{
namespace
{
    struct Band
    {
        int minBpm, maxBpm;
    };

    // Slow ballads to drum and bass; each an octave.
    constexpr std::array<Band, 7> presets { { { 50, 100 }, { 60, 120 }, { 70, 140 }, { 80, 160 }, { 90, 180 }, { 100, 200 }, { 120, 240 } } };

    // Zero or negative minimums and empty or reversed bands such as 100-100 all count as
    // automatic.
    bool isAutomatic (int minBpm, int maxBpm) noexcept { return ! (minBpm > 0 && maxBpm > minBpm); }
} // namespace

juce::String formatBandText (int minBpm, int maxBpm)
{
    if (isAutomatic (minBpm, maxBpm))
        return "Auto";

    return juce::String (minBpm) + "-" + juce::String (maxBpm) + " BPM";
}

std::vector<Choice> getChoices (int storedMinBpm, int storedMaxBpm)
{
    std::vector<Choice> choices { { automaticId, 0, 0, formatBandText (0, 0) } };
    bool storedIsListed = isAutomatic (storedMinBpm, storedMaxBpm);

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& band = presets[i];
        // Ids follow the position in presets, automaticId + 1 to + 7, so reordering the table
        // changes what an id means, and storedBandId must stay outside that run.
        choices.push_back ({ automaticId + 1 + static_cast<int> (i), band.minBpm, band.maxBpm, formatBandText (band.minBpm, band.maxBpm) });
        storedIsListed = storedIsListed || (band.minBpm == storedMinBpm && band.maxBpm == storedMaxBpm);
    }

    if (! storedIsListed)
        choices.push_back ({ storedBandId, storedMinBpm, storedMaxBpm, formatBandText (storedMinBpm, storedMaxBpm) });

    return choices;
}

int getSelectedId (int storedMinBpm, int storedMaxBpm)
{
    // Needed before the search: limits such as 0 and 50 are automatic but match no entry's
    // numbers.
    if (isAutomatic (storedMinBpm, storedMaxBpm))
        return automaticId;

    for (const auto& choice : getChoices (storedMinBpm, storedMaxBpm))
        if (choice.minBpm == storedMinBpm && choice.maxBpm == storedMaxBpm)
            return choice.id;

    return automaticId;
}

Choice findChoice (const std::vector<Choice>& choices, int id)
{
    for (const auto& choice : choices)
        if (choice.id == id)
            return choice;

    return choices.empty() ? Choice { automaticId, 0, 0, formatBandText (0, 0) } : choices.front();
}
} // namespace TempoRangeChoices
