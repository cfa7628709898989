/*
 * Turns the detector's candidate list into a short ring of distinct tempi and steps a selection
 * round it. Each collect rebuilds the ring from the current result with the base tempo in front,
 * and cycle moves the index over what collect left. When no alternate qualifies, a selected one
 * keeps the old ring alive.
 */
#include "plugin/editor/tempo/choices/TempoAlternates.h"

#include "plugin/editor/tempo/DisplayedTempo.h"

#include <algorithm>
#include <cmath>

float TempoAlternates::getTolerance (float a, float b) noexcept
{
    // The floor rules below 62.5 BPM: at 120 the tolerance is 1.44, at 50 it is 0.75 instead of
    // 0.6.
    return std::max (std::max ({ std::abs (a), std::abs (b), 1.0f }) * 0.012f, 0.75f);
}

bool TempoAlternates::isSameTempo (float a, float b) noexcept
{
    return std::abs (a - b) <= getTolerance (a, b);
}

void TempoAlternates::collect (const tonlark::AudioTempoDetectResult& audio, bool followingAudio, bool locked) noexcept
{
    if (! followingAudio || locked)
    {
        index = 0;
        return;
    }

    const auto base = DisplayedTempo::getBaseTempoBpm (audio.result);

    if (! (base > 0.0f))
        return;

    // Only candidates nearly as strong as the strongest count, and never a
    // faint one.
    const auto numCandidates = std::clamp (static_cast<int> (audio.candidateCount), 0, tonlark::maxTempoCandidates);
    auto strongest = 0.0f;

    for (int i = 0; i < numCandidates; ++i)
        if (audio.candidates[i].valid)
            strongest = std::max (strongest, audio.candidates[i].score);

    // A strongest score of 0.5 asks for 0.28; one of 0.1 would ask for 0.056, so the 0.08 floor
    // applies.
    const auto threshold = std::max (0.56f * strongest, 0.08f);
    std::array<float, maxEntries> found { base, 0.0f, 0.0f };
    auto n = 1;

    // Places go in the detector's order, not by score.
    for (int i = 0; i < numCandidates && n < maxEntries; ++i)
    {
        const auto& candidate = audio.candidates[i];
        const auto t = candidate.bpm;

        if (! candidate.valid || ! (t > 0.0f) || ! (candidate.score >= threshold) || isSameTempo (t, found[0])
            || (n == 2 && isSameTempo (t, found[1])))
            continue;

        found[(size_t) n++] = t;
    }

    if (n >= 2)
    {
        entries = found;
        count = n;
        // The ring may have shrunk: index 2 with two entries becomes 1.
        index = index < 1 ? 0 : std::min (index, n - 1);
    }
    else if (index <= 0)
    {
        clear();
    }
}

bool TempoAlternates::cycle (bool followingAudio) noexcept
{
    if (! followingAudio || count <= 1)
        return false;

    index = (index + 1) % count;
    return true;
}

void TempoAlternates::clear() noexcept
{
    entries.fill (0.0f);
    count = 0;
    index = 0;
}
