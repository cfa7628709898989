#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The tempo bands the analysis settings offer. Each is an octave wide, so
// every steady rhythm has a reading inside it whatever tempo it is played at
// (halving or doubling always lands in an octave). A band stored from
// elsewhere (a state written by hand, a later version) that is none of them
// is offered as well, so the selector never shows a band that is not the one
// in use.
namespace TempoRangeChoices
{
struct Choice
{
    int id = 0; // the selector's item id, never 0
    int minBpm = 0; // both 0: automatic
    int maxBpm = 0;
    juce::String text;

    bool operator== (const Choice& o) const noexcept { return id == o.id && minBpm == o.minBpm && maxBpm == o.maxBpm && text == o.text; }
};

constexpr int automaticId = 1;
constexpr int storedBandId = 100; // the stored band when it is no preset

// "Auto", then the presets from slow to fast, then the stored band if it is
// none of them. The stored band is taken as the processor keeps it (0, 0 or
// 30 <= min < max <= 300).
std::vector<Choice> getChoices (int storedMinBpm, int storedMaxBpm);

// The item of getChoices (storedMinBpm, storedMaxBpm) that shows that band.
int getSelectedId (int storedMinBpm, int storedMaxBpm);

// The band an item stands for, from the list it was chosen in; automatic for
// an id the list does not hold.
Choice findChoice (const std::vector<Choice>& choices, int id);

// "100-200 BPM", or "Auto".
juce::String formatBandText (int minBpm, int maxBpm);
} // namespace TempoRangeChoices
