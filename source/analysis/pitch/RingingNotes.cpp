/*
 * Keeps a short list of recently read frequencies in order of last hearing. hear maintains that
 * order by putting each reading at the front, and forgetOlderThan relies on it to trim from the
 * end alone, so the times given to hear must not run backwards.
 */
#include "analysis/pitch/RingingNotes.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

void RingingNotes::hear (float frequencyHz, int64_t nowSamples) noexcept
{
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (! (frequencyHz > 0.0f) || ! std::isfinite (frequencyHz))
        return;

    constexpr double sameNoteCents = 50.0;
    auto found = count;

    for (int i = 0; i < count; ++i)
    {
        const auto& note = notes[static_cast<size_t> (i)];

        if (std::abs (1200.0 * std::log2 (static_cast<double> (frequencyHz) / note.frequencyHz)) < sameNoteCents)
        {
            found = i;
            break;
        }
    }

    // The note moves to the front; a new one pushes the oldest out.
    const auto last = found < count ? found : std::min (count, maxNotes - 1);

    // Runs from the back so that each entry is copied before it is overwritten.
    for (int i = last; i > 0; --i)
        notes[static_cast<size_t> (i)] = notes[static_cast<size_t> (i - 1)];

    notes[0] = { frequencyHz, nowSamples };
    count = found < count ? count : std::min (count + 1, maxNotes);
}

bool RingingNotes::hasMultipleOf (float frequencyHz) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (isMultipleOf (notes[static_cast<size_t> (i)].frequencyHz, frequencyHz))
            return true;

    return false;
}

bool RingingNotes::isMultipleOf (float multipleHz, float frequencyHz) noexcept
{
    constexpr double maxMistuningCents = 25.0;

    if (! (frequencyHz > 0.0f) || ! (multipleHz > 0.0f))
        return false;

    const auto ratio = static_cast<double> (multipleHz) / frequencyHz;
    const auto multiple = std::round (ratio);
    // A ratio of 3.02 rounds to 3 and is 11.5 cents off, so it counts; 2.05 is 43 cents from 2 and
    // does not. Testing the multiple first also avoids dividing by zero when a small ratio rounds
    // to 0.
    return multiple >= 2.0 && std::abs (1200.0 * std::log2 (ratio / multiple)) < maxMistuningCents;
}

void RingingNotes::forgetOlderThan (int64_t nowSamples, int64_t maxAgeSamples) noexcept
{
    // Newest first, so the old ones are at the end.
    while (count > 0 && nowSamples - notes[static_cast<size_t> (count - 1)].lastHeard > maxAgeSamples)
        --count;
}

} // namespace tonlark
